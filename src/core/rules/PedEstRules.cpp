/*
 * Ties the estimate request's dataset to one declarant and one activity, and reads its proposed
 * revenue through ValorRegEstSetText. A saved change marks the request as changed twice: on the
 * row before it is written, and again in the table afterwards, so the flag holds whatever the row
 * held when it was read.
 */
#include "PedEstRules.h"

#include "declaration/PedidoEstimativa.h"
#include "rules/FieldHandlers.h"
#include "rules/ListaDeErros.h"
#include "rules/ValRegEstRules.h"

namespace vardo {

QVariant ValorRegEstSetText(const QString& text, bool inteiro) {
    // A minus sign anywhere in the text refuses, not only a leading one.
    if (text.contains(QLatin1Char('-')))
        Rejeitar(QLatin1Char('\'') + text + QStringLiteral("' não é um valor válido"));
    // `inteiro` selects whole numbers (InteiroSetText); otherwise the global number reader
    // applies.
    return inteiro ? InteiroSetText(text) : SetTextGlobal(text);
}

void MarcaPedidoAlterado(Database& db, int inscMun, int tipoAtiv) {
    // Every PedEst row of that declarant and activity is marked. The numbers are formatted into
    // the SQL text, not bound.
    db.exec(QStringLiteral("update PedEst set pdeAlt = '%1' where ctrInscMun = %2 and "
                           "pdeTipoAtiv = %3")
                .arg(QLatin1String(PedidoAlterado::Sim))
                .arg(inscMun)
                .arg(tipoAtiv));
}

void PedEstRules::attach(Dataset& ds) {
    ds.setRules(this);
    // Only the rows of this declarant and activity are shown.
    ds.setFilter(
        {{QStringLiteral("ctrInscMun"), m_inscMun}, {QStringLiteral("pdeTipoAtiv"), m_tipoAtiv}});
    ds.setFieldHandler(
        QStringLiteral("pdeValRecEst"),
        {[](const QString& t) { return ValorRegEstSetText(t, false); },
         [](const QVariant& v, bool editing) { return ValorRegEstGetText(v, editing, false); }});
}

void PedEstRules::beforePost(Dataset& ds) {
    // Written into the row, so the flag goes out with the row's own update.
    ds.setValue(QStringLiteral("pdeAlt"), QLatin1String(PedidoAlterado::Sim));
}

// Stored whatever the row held when it was read: the remittance question may
// have cleared the flag since, and an unchanged field is not written.
void PedEstRules::afterPost(Dataset& ds) {
    MarcaPedidoAlterado(ds.db(), m_inscMun, m_tipoAtiv);
}

}  // namespace vardo
