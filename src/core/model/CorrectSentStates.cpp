#include "CorrectSentStates.h"

#include "Interaction.h"
#include "db/Database.h"
#include "model/Declaration.h"

namespace vardo {

namespace {

// The declarations a step touches are chosen first and changed afterwards, so
// the choice never sees its own changes, whatever the engine does with a
// sub-select on the table being updated.
void SetBookkeepingStates(Database& db, const QString& selectDeclarations, const QString& state) {
    struct Key {
        int inscMun, compet, seq;
    };
    std::vector<Key> keys;
    {
        QSqlQuery q = db.exec(selectDeclarations);
        while (q.next())
            keys.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()});
    }
    if (keys.empty()) return;
    Transaction tx(db);
    QSqlQuery upd = db.prepare(QStringLiteral(
        "update Escrit set escSituacao = ? where ctrInscMun = ? and dcmCompet = ? and dcmSeq = ?"));
    for (const auto& k : keys) Database::run(upd, {state, k.inscMun, k.compet, k.seq});
    tx.commit();
}

const char* const kHasReceipt =
    " exists (select 1 from Recibo r where r.ctrInscMun = d.ctrInscMun and "
    "r.rcbCompet = d.dcmCompet and r.rcbDclSeq = d.dcmSeq) ";

QString HasBookkeepingIn(std::initializer_list<QLatin1String> states) {
    QStringList quoted;
    for (QLatin1String s : states) quoted << QStringLiteral("'%1'").arg(s);
    return QStringLiteral(
               " exists (select 1 from Escrit e where e.ctrInscMun = d.ctrInscMun and "
               "e.dcmCompet = d.dcmCompet and e.dcmSeq = d.dcmSeq and e.escSituacao in (%1)) ")
        .arg(quoted.join(QStringLiteral(", ")));
}

}  // namespace

void CorrectSentStates(Database& db, Interaction& ui) {
    ui.inform(QStringLiteral("ATENÇÃO: Este processo poderá levar alguns minutos... Aguarde..."));
    ui.busy(true);
    struct BusyOff {
        Interaction& ui;
        ~BusyOff() { ui.busy(false); }
    } busyOff{ui};

    // 1. Declarations with a receipt are delivered and sent.
    {
        Transaction tx(db);
        db.exec(QStringLiteral("update DclMensal set dcmEntregue = 'V', dcmSituacao = '%1' where "
                               "exists (select 1 from Recibo r where r.ctrInscMun = "
                               "DclMensal.ctrInscMun and r.rcbCompet = DclMensal.dcmCompet and "
                               "r.rcbDclSeq = DclMensal.dcmSeq) and (dcmEntregue is null or "
                               "dcmEntregue <> 'V' or dcmSituacao is null or dcmSituacao <> '%1')")
                    .arg(Situacao::Enviada));
        tx.commit();
    }
    // 2. Sent declarations that a later rectifying declaration supersedes.
    SetBookkeepingStates(
        db,
        QStringLiteral("select d.ctrInscMun, d.dcmCompet, d.dcmSeq from DclMensal d where") +
            QLatin1String(kHasReceipt) + QStringLiteral("and") +
            HasBookkeepingIn({Situacao::Enviada, Situacao::Preparada}) +
            QStringLiteral(
                "and exists (select 1 from DclMensal n where n.ctrInscMun = d.ctrInscMun "
                "and n.dcmCompet = d.dcmCompet and n.dcmSeq > d.dcmSeq and n.dcmSeq > 20)"),
        Situacao::Retificada);
    // 3. Sent declarations still marked prepared, unless a later rectifying
    //    declaration of the competence was sent too.
    SetBookkeepingStates(
        db,
        QStringLiteral("select d.ctrInscMun, d.dcmCompet, d.dcmSeq from DclMensal d where") +
            QLatin1String(kHasReceipt) + QStringLiteral("and") +
            HasBookkeepingIn({Situacao::Preparada}) +
            QStringLiteral("and not exists (select 1 from Recibo n where n.ctrInscMun = "
                           "d.ctrInscMun and n.rcbCompet = d.dcmCompet and n.rcbDclSeq > "
                           "d.dcmSeq and n.rcbDclSeq > 20)"),
        Situacao::Enviada);
    // 4. Prepared bookkeepings of a declaration that is open again.
    SetBookkeepingStates(
        db,
        QStringLiteral("select d.ctrInscMun, d.dcmCompet, d.dcmSeq from DclMensal d where "
                       "d.dcmSituacao = '%1' and")
                .arg(Situacao::Aberta) +
            HasBookkeepingIn({Situacao::Preparada}),
        Situacao::Aberta);

    ui.inform(QStringLiteral("Correção efetuada. Verifique."));
}

}  // namespace vardo
