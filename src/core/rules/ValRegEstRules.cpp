/*
 * Wires the price-line dataset of an estimate request. attach registers this object, filters rows
 * by registration, activity and row kind, orders them by vreSeq and installs the text handlers of
 * the amount and description fields. onNewRecord numbers a new row, beforePost derives the total
 * unless it is typed, and afterPost and afterDelete both call MarcaPedidoAlterado. The handlers
 * capture copies of the activity and the integer flag plus a pointer to the dataset, not this
 * object.
 */
#include "ValRegEstRules.h"

#include "declaration/PedidoEstimativa.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"
#include "rules/PedEstRules.h"
#include "rules/Validacoes.h"

namespace vardo {

namespace {

// Ends the edit through Rejeitar, so a setText handler that calls this stores nothing; the message
// names the column by its caption.
[[noreturn]] void SomenteLeitura(const Dataset& ds, const QString& column) {
    Rejeitar(QStringLiteral("O campo %1 não pode ser alterado.").arg(ds.caption(column)));
}

}  // namespace

// Null gives empty text, not "0". Whole-number mode uses "0" in both modes; otherwise editing
// drops the thousands grouping so the typed text can be read back.
QString ValorRegEstGetText(const QVariant& value, bool editing, bool inteiro) {
    if (value.isNull()) return {};
    return FormatFloat(inteiro   ? QStringLiteral("0")
                       : editing ? QStringLiteral("0.00")
                                 : QStringLiteral("#,0.00"),
                       value.toDouble());
}

void ValRegEstRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setFilter({{QStringLiteral("ctrInscMun"), m_inscMun},
                  {QStringLiteral("pdeTipoAtiv"), m_tipoAtiv},
                  {QStringLiteral("vreTipoReg"), QLatin1String(m_tipoReg)}});
    ds.setOrder({QStringLiteral("vreSeq")});
    // Worked out once here; each handler keeps its own copy of the flag.
    const bool inteiro = ValoresInteirosRegEst(m_tipoAtiv);
    const auto getText = [inteiro](const QVariant& v, bool editing) {
        return ValorRegEstGetText(v, editing, inteiro);
    };
    for (const char* column : {"vreQuant", "vreValUnit"})
        ds.setFieldHandler(
            QLatin1String(column),
            {[inteiro](const QString& t) { return ValorRegEstSetText(t, inteiro); }, getText});
    const int tipoAtiv = m_tipoAtiv;
    Dataset* view = &ds;
    ds.setFieldHandler(QStringLiteral("vreValTot"),
                       {[inteiro, tipoAtiv, view](const QString& t) {
                            // A total that is not typed is refused here, matching beforePost,
                            // which would overwrite it anyway.
                            if (!TotalDigitadoRegEst(tipoAtiv))
                                SomenteLeitura(*view, QStringLiteral("vreValTot"));
                            return ValorRegEstSetText(t, inteiro);
                        },
                        getText});
    // The description passes through unchanged, but only for activities where IncluiLinhasRegEst
    // holds.
    ds.setFieldHandler(QStringLiteral("vreDesc"), {[tipoAtiv, view](const QString& t) {
                                                       if (!IncluiLinhasRegEst(tipoAtiv))
                                                           SomenteLeitura(
                                                               *view, QStringLiteral("vreDesc"));
                                                       return QVariant(t);
                                                   },
                                                   {}});
}

void ValRegEstRules::onNewRecord(Dataset& ds) {
    // QLatin1String compares the kinds by content, so any string equal to TipoRegEst::Tabela
    // qualifies.
    if (!IncluiLinhasRegEst(m_tipoAtiv) ||
        QLatin1String(m_tipoReg) != QLatin1String(TipoRegEst::Tabela))
        Rejeitar(QStringLiteral("Não é possível incluir itens nesta tabela."));
    // The query does not filter by vreTipoReg, so numbers are shared by both row kinds of this
    // registration and activity. With no rows it gives 1; with rows 1, 2 and 5 it gives 6.
    const int seq = ds.db()
                        .scalar(QStringLiteral("select coalesce(max(vreSeq), 0) + 1 from "
                                               "ValRegEst where ctrInscMun = %1 and "
                                               "pdeTipoAtiv = %2")
                                    .arg(m_inscMun)
                                    .arg(m_tipoAtiv))
                        .toInt();
    ds.setValue(QStringLiteral("vreSeq"), seq);
}

void ValRegEstRules::beforePost(Dataset& ds) {
    // A typed total is kept as entered.
    if (TotalDigitadoRegEst(m_tipoAtiv)) return;
    const QVariant quant = ds.value(QStringLiteral("vreQuant"));
    // ArredValor cuts to the cent: 2.5 × 1.99 = 4.975 gives 4.97.
    const QVariant unit = ds.value(QStringLiteral("vreValUnit"));
    // A row not yet priced keeps no total rather than a made-up zero.
    ds.setValue(QStringLiteral("vreValTot"),
                quant.isNull() || unit.isNull()
                    ? QVariant()
                    : QVariant(ArredValor(quant.toDouble() * unit.toDouble())));
}

// Posts and deletes both call MarcaPedidoAlterado, so every stored change reaches the request.
void ValRegEstRules::afterPost(Dataset& ds) {
    MarcaPedidoAlterado(ds.db(), m_inscMun, m_tipoAtiv);
}

void ValRegEstRules::afterDelete(Dataset& ds) {
    MarcaPedidoAlterado(ds.db(), m_inscMun, m_tipoAtiv);
}

}  // namespace vardo
