/*
 * Checks the amount paid with other vouchers on an open declaration's row. attach makes the
 * dataset use these rules and strips dots from the typed amount. beforePost runs the base checks,
 * then rejects the column when the amount exceeds the summed dcmTotRec of the competence's other
 * declarations for the same municipal registration.
 */
#include "rules/VlPgOutrGuiasRules.h"

#include "rules/FieldHandlers.h"
#include "rules/ListaDeErros.h"

#include <cmath>

namespace vardo {

namespace {
const QString kValor = QStringLiteral("dcmValRecOutGuias");
}

// The open declaration is left out by its sequence, so its own total never counts toward the
// ceiling.
QString CondicaoOutrasDeclaracoes(const BookkeepingKey& key) {
    return QStringLiteral("dcmCompet = %1 and dcmSeq <> %2").arg(key.compet).arg(key.seq);
}

void VlPgOutrGuiasRules::attach(Dataset& ds) {
    ds.setRules(this);
    // Dots typed in the amount are dropped, whatever they meant.
    ds.setFieldHandler(kValor, {[](const QString& text) {
                                    // Typed "1.234,56" reaches SetTextGlobal as "1234,56".
                                    return SetTextGlobal(QString(text).remove(QLatin1Char('.')));
                                },
                                {}});
}

void VlPgOutrGuiasRules::beforePost(Dataset& ds) {
    LancamentoRules::beforePost(ds);
    // coalesce makes the sum 0 when no other declaration exists, so any positive amount is then
    // rejected; 10.004 against 10.00 compares 1000 with 1000 cents and passes.
    const double totais =
        ds.db()
            .scalar(QStringLiteral("select coalesce(sum(dcmTotRec), 0) from DclMensal where "
                                   "ctrInscMun = %1 and ")
                        .arg(m_key.inscMun) +
                    CondicaoOutrasDeclaracoes(m_key))
            .toDouble();
    // Amounts are cut to the cent: they compare as whole cents.
    if (std::llround(ds.value(kValor).toDouble() * 100) > std::llround(totais * 100))
        throw ColumnRejection(QStringLiteral("Valor Recolhido em Outras Guias não pode exceder à "
                                             "soma dos Totais a Recolher."),
                              ds.column(kValor));
}

}  // namespace vardo
