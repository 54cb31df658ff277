#include "CtaServRules.h"

#include "rules/DocumentosFiscais.h"

#include "model/Declaration.h"

#include "model/Reopen.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"

namespace vardo {

void ValidaContaDoPlano(Database& db, const Dataset& ds) {
    if (Blank(ds.value(QStringLiteral("ctaCod"))))
        Rejeitar(NaoInformado(QStringLiteral("Código da conta")));
    if (Blank(ds.value(QStringLiteral("ctaDesc"))))
        Rejeitar(NaoInformado(QStringLiteral("Descrição da conta")));
    const QVariant aliq = ds.value(QStringLiteral("ctaAliq"));
    if (aliq.isNull() || aliq.toDouble() == 0)
        Rejeitar(NaoInformado(QStringLiteral("Campo \"Alíquota\"")));
    const QString acima = AliquotaAcimaDoMaximo(aliq.toDouble(), AliquotaMaxima(db));
    if (!acima.isEmpty()) Rejeitar(acima);
}

void CtaServRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setFilter({{QStringLiteral("ctrInscMun"), m_inscMun}});
    ds.setFieldHandler(QStringLiteral("ctaAliq"),
                       {[](const QString& t) { return SetTextGlobal(t); },
                        [](const QVariant& v, bool) {
                            return v.isNull() ? QString()
                                              : FormatFloat(QStringLiteral("0.00"), v.toDouble());
                        }});
}

void CtaServRules::onNewRecord(Dataset& ds) {
    ds.setValue(QStringLiteral("ctrInscMun"), m_inscMun);
    m_editedCode = QVariant();
}

void CtaServRules::beforeEdit(Dataset& ds) {
    m_editedCode = ds.value(QStringLiteral("ctaCod"));
}

void CtaServRules::beforePost(Dataset& ds) {
    Database& db = ds.db();
    const QString temPlCtas =
        db.scalar(QStringLiteral("select ctrTemPlCtas from CadContrib where ctrInscMun = %1")
                      .arg(m_inscMun))
            .toString()
            .trimmed();
    if (temPlCtas == QLatin1String("V")) ValidaContaDoPlano(db, ds);

    // Codes are compared trimmed: " 1.01" and "1.01" are one account to the
    // bank bookkeeping that declares it.
    // They are also stored trimmed when typed; a code the edit leaves alone
    // is not rewritten.
    const QVariant typed = ds.value(QStringLiteral("ctaCod"));
    const QString code = typed.toString().trimmed();
    const bool codeTyped = ds.state() == Dataset::State::Insert || typed != m_editedCode;
    if (codeTyped && !typed.isNull() && code != typed.toString())
        ds.setValue(QStringLiteral("ctaCod"), code);
    const int same = m_codigos.contas(db, m_inscMun, code);
    bool taken = false;
    if (ds.state() == Dataset::State::Insert)
        taken = same > 0;
    else if (code != m_editedCode.toString().trimmed())
        taken = same > 0;
    else
        taken = same > 1;  // the row itself is one of them
    if (taken) Rejeitar(QStringLiteral("Conta já cadastrada no Plano de Contas"));

    ReopenDeclarant(db, m_ui, m_inscMun);
}

int CodigosDoPlano::contas(Database& db, int inscMun, const QString& code) {
    // With every stored code trimmed the key's index finds the code at once,
    // however large the chart; only codes left untrimmed by an older version
    // need every account of the declarant looked at.
    auto untrimmed = m_untrimmedCodes.find(inscMun);
    if (untrimmed == m_untrimmedCodes.end())
        untrimmed = m_untrimmedCodes.insert(
            inscMun, db.count(QStringLiteral("select count(*) from CtaServ where ctrInscMun = %1 "
                                             "and ctaCod <> trim(ctaCod)")
                                  .arg(inscMun)) > 0);
    const QString match =
        *untrimmed ? QStringLiteral("trim(ctaCod) = ?") : QStringLiteral("ctaCod = ?");
    return db.count(
        QStringLiteral("select count(*) from CtaServ where ctrInscMun = %1 and ").arg(inscMun) +
            match,
        {code});
}

bool TextoDeContaAceito(const QString& text) {
    return !text.contains(QLatin1Char('\t')) && !text.contains(QLatin1String("\r\n")) &&
           !text.contains(QLatin1Char('\''));
}

void CtaServRules::afterPost(Dataset& ds) {
    const QVariant oldCode = m_editedCode;
    m_editedCode = QVariant();
    if (ds.state() != Dataset::State::Edit || oldCode.isNull()) return;
    const QVariant newCode = ds.value(QStringLiteral("ctaCod"));
    if (newCode.toString() == oldCode.toString()) return;
    // Only bookkeepings that can still change follow the new code: sent,
    // delivered and rectifying declarations keep what was declared. The old
    // code is a LIKE pattern, as it always was; the padding of a char column
    // is left out of both sides.
    QString pattern = oldCode.toString();
    while (pattern.endsWith(QLatin1Char(' '))) pattern.chop(1);
    ds.db().exec(
        QStringLiteral(
            "update MovCtaServ set mcsCodCta = ? where ctrInscMun = %1 and dcmSeq < 20 and "
            "rtrim(mcsCodCta) like ? and exists (select 1 from DclMensal d where d.ctrInscMun = "
            "MovCtaServ.ctrInscMun and d.dcmCompet = MovCtaServ.dcmCompet and d.dcmSeq = "
            "MovCtaServ.dcmSeq and d.dcmEntregue = 'F') and exists (select 1 from Escrit e where "
            "e.ctrInscMun = MovCtaServ.ctrInscMun and e.dcmCompet = MovCtaServ.dcmCompet and "
            "e.dcmSeq = MovCtaServ.dcmSeq and e.escTipoEsc = MovCtaServ.escTipoEsc and "
            "e.escNumSubDecl = MovCtaServ.escNumSubDecl and e.escSituacao in ('%2', '%3'))")
            .arg(m_inscMun)
            .arg(Situacao::Aberta, Situacao::Preparada),
        {newCode, pattern});
}

void CtaServRules::beforeDelete(Dataset& ds) {
    ReopenDeclarant(ds.db(), m_ui, m_inscMun);
}

QString CtaServRules::onPostError(Dataset&, const DbError& e) {
    return e.isDuplicateKey() ? QStringLiteral("O Código desta conta já foi informado.")
                              : QString();
}

void DeleteAllAccounts(Database& db, Interaction& ui, int inscMun) {
    Transaction tx(db);
    ReopenDeclarant(db, ui, inscMun);
    db.exec(QStringLiteral("delete from CtaServ where ctrInscMun = %1").arg(inscMun));
    tx.commit();
}

}  // namespace vardo
