#include "QuadSocRules.h"

#include "model/Declaration.h"
#include "model/Reopen.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

#include <QSqlQuery>

#include <cmath>

namespace vardo {

namespace {

// The open bookkeepings that list the partners among their professionals:
// first declarations and the rectifying ones (sequence above 20) of the
// professional society (7) and of the accounting office (19).
struct PartnerLookup {
    int tipoEsc;
    const char* seqCondition;
};
constexpr PartnerLookup kCopyOrder[] = {
    {7, "dcmSeq = 0"}, {19, "dcmSeq = 0"}, {7, "dcmSeq > 20"}, {19, "dcmSeq > 20"}};
constexpr PartnerLookup kDeleteOrder[] = {
    {7, "dcmSeq = 0"}, {7, "dcmSeq > 20"}, {19, "dcmSeq = 0"}, {19, "dcmSeq > 20"}};

// The key condition of the first open bookkeeping a lookup finds (lowest
// competence first), or empty when there is none. When several are open only
// the first gets the partner; the others receive it when the user opens them.
QString OpenBookkeeping(Database& db, int inscMun, const PartnerLookup& l) {
    QSqlQuery q = db.exec(QStringLiteral("select dcmCompet, dcmSeq, escNumSubDecl from Escrit "
                                         "where ctrInscMun = %1 and escTipoEsc = %2 and %3 and "
                                         "escSituacao in ('%4', '%5') order by dcmCompet, dcmSeq, "
                                         "escTipoEsc, escNumSubDecl")
                              .arg(inscMun)
                              .arg(l.tipoEsc)
                              .arg(QLatin1String(l.seqCondition))
                              .arg(Situacao::Aberta, Situacao::Preparada));
    if (!q.next()) return {};
    return BookkeepingKey{inscMun, q.value(0).toInt(), q.value(1).toInt(), l.tipoEsc,
                          q.value(2).toInt()}
        .condition();
}

}  // namespace

void QuadSocRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setFilter({{QStringLiteral("ctrInscMun"), m_inscMun}});
    ds.setFieldHandler(
        QStringLiteral("qscCNPJCPF"),
        {[](const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); },
         [](const QVariant& v, bool editing) { return CNPJCPFGetText(v, editing); }});
    ds.setFieldHandler(QStringLiteral("qscPartic"),
                       {[](const QString& t) { return SetTextGlobal(t); }, {}});
}

void QuadSocRules::onNewRecord(Dataset& ds) {
    ds.setValue(QStringLiteral("ctrInscMun"), m_inscMun);
    m_editedCnpj.clear();
}

void QuadSocRules::beforeEdit(Dataset& ds) {
    // Trimmed: a char column may come back padded, and the number is compared
    // with others in SQL.
    m_editedCnpj = ds.value(QStringLiteral("qscCNPJCPF")).toString().trimmed();
}

void QuadSocRules::beforePost(Dataset& ds) {
    const QString typed = ds.value(QStringLiteral("qscCNPJCPF")).toString();
    if (!ValidaCNPJCPF(typed, false) || TodosIguais(typed))
        Rejeitar(QStringLiteral("CNPJ/CPF inválido"));
    const QString cnpj = SoNumeros(typed);
    ds.setValue(QStringLiteral("qscCNPJCPF"), cnpj);

    if (Blank(ds.value(QStringLiteral("qscNome")))) Rejeitar(NaoInformado(QStringLiteral("Nome")));
    const QVariant partic = ds.value(QStringLiteral("qscPartic"));
    if (partic.isNull()) Rejeitar(NaoInformado(QStringLiteral("Participação")));
    if (Blank(ds.value(QStringLiteral("qscForm"))))
        Rejeitar(NaoInformado(QStringLiteral("Formação")));

    Database& db = ds.db();
    const bool inserting = ds.state() == Dataset::State::Insert;
    if (inserting &&
        db.scalar(QStringLiteral(
                      "select count(*) from QuadSoc where ctrInscMun = %1 and qscCNPJCPF = ?")
                      .arg(m_inscMun),
                  {cnpj})
                .toInt() > 0)
        Rejeitar(QStringLiteral("Já existe registro com este CNPJ/CPF"));

    // The row's own stored share is left out, so lowering a partner's share
    // is never refused because of the share it replaces.
    const QString own = inserting ? cnpj : m_editedCnpj;
    const double others =
        db.scalar(QStringLiteral("select coalesce(sum(qscPartic), 0) from QuadSoc where "
                                 "ctrInscMun = %1 and qscCNPJCPF <> ?")
                      .arg(m_inscMun),
                  {own})
            .toDouble();
    CheckPartnerShares(others + partic.toDouble());
    if (partic.toDouble() <= 0)
        Rejeitar(QStringLiteral("O percentual de participação deve ser maior do que zero."));
}

void QuadSocRules::afterPost(Dataset& ds) {
    Database& db = ds.db();
    const QString cnpj = ds.value(QStringLiteral("qscCNPJCPF")).toString();
    // A partner whose number was corrected leaves no stale partner row behind:
    // the professionals screen cannot remove rows marked as partners.
    const bool renamed = ds.state() == Dataset::State::Edit && !m_editedCnpj.isEmpty() &&
                         m_editedCnpj != cnpj.trimmed();
    for (const PartnerLookup& l : kCopyOrder) {
        const QString where = OpenBookkeeping(db, m_inscMun, l);
        if (where.isEmpty()) continue;
        db.exec(QStringLiteral("delete from IdProf where ") + where +
                    QStringLiteral(" and prfCNPJCPF = ?"),
                {cnpj});
        if (renamed)
            db.exec(QStringLiteral("delete from IdProf where ") + where +
                        QStringLiteral(" and prfCNPJCPF = ? and prfSocio = 'V'"),
                    {m_editedCnpj});
        db.exec(QStringLiteral("insert into IdProf (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                               "escNumSubDecl, prfCNPJCPF, prfNome, prfNumReg, prfOrgao, prfForm, "
                               "prfSocio) select ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                               "escNumSubDecl, ?, ?, ?, ?, ?, 'V' from Escrit where ") +
                    where,
                {cnpj, ds.value(QStringLiteral("qscNome")), ds.value(QStringLiteral("qscNumReg")),
                 ds.value(QStringLiteral("qscOrgao")), ds.value(QStringLiteral("qscForm"))});
    }
    m_editedCnpj.clear();
    ReopenDeclarant(db, m_ui, m_inscMun);
}

void QuadSocRules::beforeDelete(Dataset& ds) {
    Database& db = ds.db();
    const QString cnpj = ds.value(QStringLiteral("qscCNPJCPF")).toString();
    for (const PartnerLookup& l : kDeleteOrder) {
        const QString where = OpenBookkeeping(db, m_inscMun, l);
        if (where.isEmpty()) continue;
        db.exec(QStringLiteral("delete from IdProf where ") + where +
                    QStringLiteral(" and prfSocio = 'V' and prfCNPJCPF = ?"),
                {cnpj});
    }
    ReopenDeclarant(db, m_ui, m_inscMun);
}

void CheckPartnerShares(double total) {
    if (std::llround(total * 100.0) > 10000)
        Rejeitar(QStringLiteral("Soma das participações societárias maior do que %1. Percentuais "
                                "informados somam %2%3.")
                     .arg(QStringLiteral("100%"), FormatFloat(QStringLiteral("0.00"), total),
                          QStringLiteral("%")));
}

void CheckSavedPartnerShares(Database& db, int inscMun) {
    CheckPartnerShares(
        db.scalar(QStringLiteral(
                      "select coalesce(sum(qscPartic), 0) from QuadSoc where ctrInscMun = %1")
                      .arg(inscMun))
            .toDouble());
}

QString QuadSocRules::onPostError(Dataset&, const DbError& e) {
    // Only a corrected number can reach the table's key twice; new rows are
    // checked before the write.
    return e.isDuplicateKey() ? QStringLiteral("Já existe registro com este CNPJ/CPF") : QString();
}

}  // namespace vardo
