/*
 * Deletes declarations: one monthly bookkeeping chosen from the list, one annual declaration, or a
 * batch of old ones. Each single deletion asks for confirmation, then runs its checks and
 * deletions inside Telling, which turns a Rejection into a shown message. Deletion walks
 * TableCatalogue and removes the declaration's rows from every table flagged monthly or annual.
 * For purging, LimitesDeclaracoesAntigas computes the age limits, LoadPurgeList lists the
 * candidates, and PurgeOldDeclarations deletes the chosen ones with statements prepared once, all
 * in one transaction.
 */
#include "ExcluiDeclaracao.h"

#include "Clock.h"
#include "Interaction.h"
#include "Rejection.h"
#include "db/Database.h"
#include "db/TableCatalogue.h"
#include "declaration/DeclarationList.h"
#include "entry/EntryFrame.h"
#include "model/Bookkeeping.h"
#include "model/Reopen.h"
#include "rules/Competencia.h"

namespace vardo {

const char* const kDeclaracaoJaEnviada = "Não é possível excluir uma declaração que já foi enviada";

const char* const kObrasJaFechadas =
    "Esta escrituração possui obras já fechadas, para excluir alguma das obras abertas, vá para "
    "tela de construção civil.";

const char* const kConfirmaApagarDeclaracoes =
    "Atenção! Todas as declarações selecionadas serão apagadas definitivamente e não será "
    "possível recuperá-las, a menos que você tenha alguma cópia de segurança do seu banco de "
    "dados.\r\n\nSe você não tem certeza, cancele esta operação e faça uma cópia de segurança do "
    "banco de dados, antes de apagar declarações.\r\n\nDeseja prosseguir e apagar as declarações "
    "selecionadas?";

namespace {

// Declarations stay six years: the limit is that far behind the newest one
// delivered (or, before any was, behind today).
constexpr int kAnosGuardados = 6;

// The states in which what was declared belongs to the authority: sent,
// closed by an older version, or superseded by a rectifying declaration.
QString EstadosEntregues() {
    // The three state codes quoted as an SQL in (...) list, for example 'F', 'E', 'R' style
    // one-letter values.
    return QStringLiteral("'%1', '%2', '%3'")
        .arg(Situacao::Fechada, Situacao::Enviada, Situacao::Retificada);
}

QString DeclaracaoAnual(int inscMun, int anoBase, int seq) {
    return QStringLiteral("ctrInscMun = %1 and dcaAnoBase = %2 and dcaSeq = %3")
        .arg(inscMun)
        .arg(anoBase)
        .arg(seq);
}

// Runs a deletion that tells its own refusals: the message is shown and the
// transaction, begun inside, is already rolled back.
template <typename Work>
Exclusao Telling(Interaction& ui, Work work) {
    // Only a Rejection is caught; a DbError or any other exception reaches the caller.
    try {
        work();
        return Exclusao::Excluida;
    } catch (const Rejection& r) {
        ui.error(r.message());
        return Exclusao::Recusada;
    }
}

}  // namespace

Exclusao DeleteDeclarationLine(Database& db, Interaction& ui, const DeclarationLine& line) {
    if (!ui.confirm(QString::fromUtf8(kConfirmaExclusao), Interaction::Buttons::OkCancel))
        return Exclusao::Cancelada;
    const DeclarationKey decl{line.inscMun, line.compet, line.seq};
    const QString doTipo = QStringLiteral(" and escTipoEsc = %1").arg(line.tipoEsc);
    // A construction declaration some of whose works were delivered keeps
    // them: its open works go one by one on the works screen.
    if (line.tipoEsc == TipoEsc::CCiv &&
        db.count(QStringLiteral("select count(*) from Escrit where ") + decl.condition() + doTipo +
                 QStringLiteral(" and escSituacao in ('%1', '%2')")
                     .arg(Situacao::Fechada, Situacao::Enviada)) > 0) {
        ui.error(QString::fromUtf8(kObrasJaFechadas));
        return Exclusao::Recusada;
    }
    return Telling(ui, [&] {
        Transaction tx(db);
        // The states as stored now, not as the list showed them.
        if (db.count(QStringLiteral("select count(*) from Escrit where ") + decl.condition() +
                     doTipo) == 0)
            throw Rejection(QStringLiteral("Escrituração não encontrada: inscrição %1, "
                                           "competência %2, sequência %3, tipo %4.")
                                .arg(line.inscMun)
                                .arg(line.compet)
                                .arg(line.seq)
                                .arg(line.tipoEsc));
        // Any bookkeeping of this type in a delivered state refuses the deletion. The throw leaves
        // the transaction without its commit.
        if (db.count(QStringLiteral("select count(*) from Escrit where ") + decl.condition() +
                     doTipo + QStringLiteral(" and escSituacao in (%1)").arg(EstadosEntregues())) >
            0)
            throw Rejection(QString::fromUtf8(kDeclaracaoJaEnviada));
        // The DclMensal row is shared by every type of the declaration, so it is deleted only when
        // no other type remains.
        const bool outrosTipos =
            db.count(QStringLiteral("select count(*) from Escrit where ") + decl.condition() +
                     QStringLiteral(" and escTipoEsc <> %1").arg(line.tipoEsc)) > 0;
        for (const TRegDefTab& t : TableCatalogue()) {
            if (!t.monthly) continue;
            const QString table = QLatin1String(t.name);
            if (table == QLatin1String("DclMensal")) {
                if (!outrosTipos)
                    db.exec(QStringLiteral("delete from DclMensal where ") + decl.condition());
                continue;
            }
            // Every other monthly table loses only the rows of this bookkeeping type.
            db.exec(QStringLiteral("delete from %1 where ").arg(table) + decl.condition() + doTipo);
        }
        UnmarkRectified(db, line.inscMun, line.compet, line.tipoEsc);
        if (outrosTipos) {
            ReopenDeclaration(db, ui, decl);
            // What is left, if none of it is open, is as prepared as it was.
            if (db.count(QStringLiteral("select count(*) from Escrit where ") + decl.condition() +
                         QStringLiteral(" and escSituacao = '%1'").arg(Situacao::Aberta)) == 0)
                db.exec(QStringLiteral("update DclMensal set dcmSituacao = '%1' where ")
                            .arg(Situacao::Preparada) +
                        decl.condition() +
                        QStringLiteral(" and dcmSituacao = '%1'").arg(Situacao::Aberta));
        }
        tx.commit();
    });
}

// The annual declaration's state is read inside the transaction. A closed, sent or rectified
// declaration is refused; otherwise every annual table, DclAnual included, loses the rows of that
// key.
Exclusao DeleteAnnualDeclaration(Database& db, Interaction& ui, int inscMun, int anoBase, int seq) {
    if (!ui.confirm(QString::fromUtf8(kConfirmaExclusao), Interaction::Buttons::OkCancel))
        return Exclusao::Cancelada;
    const QString where = DeclaracaoAnual(inscMun, anoBase, seq);
    return Telling(ui, [&] {
        Transaction tx(db);
        QSqlQuery q = db.exec(QStringLiteral("select dcaSituacao from DclAnual where ") + where);
        if (!q.next())
            throw Rejection(QStringLiteral("Declaração anual não encontrada: inscrição %1, "
                                           "ano-base %2, sequência %3.")
                                .arg(inscMun)
                                .arg(anoBase)
                                .arg(seq));
        const QString estado = q.value(0).toString().trimmed();
        if (estado == Situacao::Fechada || estado == Situacao::Enviada ||
            estado == Situacao::Retificada)
            throw Rejection(QString::fromUtf8(kDeclaracaoJaEnviada));
        for (const TRegDefTab& t : TableCatalogue())
            if (t.annual)
                db.exec(QStringLiteral("delete from %1 where ").arg(QLatin1String(t.name)) + where);
        tx.commit();
    });
}

QString DeclaracaoAntiga::tipoText() const {
    return mensal() ? QStringLiteral("Mensal") : QStringLiteral("Anual ");
}

// periodo is a yyyymm competence for a monthly declaration and a base year for an annual one.
QString DeclaracaoAntiga::periodoText() const {
    return mensal() ? CompetPorExtenso(periodo) : QString::number(periodo);
}

LimitesExclusao LimitesDeclaracoesAntigas(Database& db) {
    const QString entregues =
        QStringLiteral("in ('%1', '%2')").arg(Situacao::Fechada, Situacao::Enviada);
    const QDate hoje = Clock::today();
    LimitesExclusao l;
    const QVariant mensal = db.scalar(
        QStringLiteral("select max(dcmCompet) from DclMensal where dcmSituacao ") + entregues);
    // Subtracting 600 from a yyyymm value keeps the month: a newest delivered 202405 gives 201805.
    // With nothing delivered, today's March 2025 gives 202503 - 600 = 201903. Only closed and sent
    // states count here, not rectified.
    l.competencia = (mensal.isNull() ? hoje.year() * 100 + hoje.month() : mensal.toInt()) -
                    kAnosGuardados * 100;
    const QVariant anual = db.scalar(
        QStringLiteral("select max(dcaAnoBase) from DclAnual where dcaSituacao ") + entregues);
    // The same rule for base years: a newest delivered 2023 gives 2017.
    l.anoBase = (anual.isNull() ? hoje.year() : anual.toInt()) - kAnosGuardados;
    return l;
}

// A declaration is listed when it is older than its limit, or when it is still open whatever its
// age. The left join keeps declarations whose declarant is no longer registered.
std::vector<DeclaracaoAntiga> LoadPurgeList(Database& db) {
    const LimitesExclusao l = LimitesDeclaracoesAntigas(db);
    std::vector<DeclaracaoAntiga> out;
    // The fields are taken in the order the selects give them: kind, registration, name, period,
    // sequence.
    const auto read = [&](const QString& tipo, const QString& sql) {
        QSqlQuery q = db.exec(sql);
        while (q.next())
            out.push_back({tipo, q.value(0).toInt(), q.value(1).toString().trimmed(),
                           q.value(2).toInt(), q.value(3).toInt()});
    };
    read(TipoDeclaracao::Mensal,
         QStringLiteral("select d.ctrInscMun, c.ctrNome, d.dcmCompet, d.dcmSeq from DclMensal d "
                        "left join CadContrib c on c.ctrInscMun = d.ctrInscMun where d.dcmCompet "
                        "< %1 or d.dcmSituacao = '%2' order by d.ctrInscMun, d.dcmCompet, "
                        "d.dcmSeq")
             .arg(l.competencia)
             .arg(Situacao::Aberta));
    read(TipoDeclaracao::Anual,
         QStringLiteral("select d.ctrInscMun, c.ctrNome, d.dcaAnoBase, d.dcaSeq from DclAnual d "
                        "left join CadContrib c on c.ctrInscMun = d.ctrInscMun where d.dcaAnoBase "
                        "< %1 or d.dcaSituacao = '%2' order by d.ctrInscMun, d.dcaAnoBase, "
                        "d.dcaSeq")
             .arg(l.anoBase)
             .arg(Situacao::Aberta));
    return out;
}

Exclusao PurgeOldDeclarations(Database& db, Interaction& ui,
                              const std::vector<DeclaracaoAntiga>& escolhidas) {
    // An empty selection returns Cancelada without asking anything.
    if (escolhidas.empty()) return Exclusao::Cancelada;
    if (!ui.confirm(QString::fromUtf8(kConfirmaApagarDeclaracoes))) return Exclusao::Cancelada;
    // The destructor clears the busy state on every way out, a DbError included.
    struct BusyScope {
        Interaction& ui;
        explicit BusyScope(Interaction& u) : ui(u) { ui.busy(true); }
        ~BusyScope() { ui.busy(false); }
    } busy(ui);
    // A single transaction covers the whole batch, so a failing statement means no commit is
    // reached for any declaration.
    Transaction tx(db);
    // One statement per table, prepared once and run for every declaration.
    std::vector<QSqlQuery> mensais, anuais;
    for (const TRegDefTab& t : TableCatalogue()) {
        const QString table = QLatin1String(t.name);
        if (t.monthly)
            mensais.push_back(db.prepare(QStringLiteral("delete from %1 where ctrInscMun = ? and "
                                                        "dcmCompet = ? and dcmSeq = ?")
                                             .arg(table)));
        if (t.annual)
            anuais.push_back(db.prepare(QStringLiteral("delete from %1 where ctrInscMun = ? and "
                                                       "dcaAnoBase = ? and dcaSeq = ?")
                                            .arg(table)));
    }
    // The receipt of a declaration names its kind and its competence, or its
    // base year: an estimate request's receipt of the same month and sequence
    // is not this declaration's.
    QSqlQuery recibos = db.prepare(
        QStringLiteral("delete from Recibo where ctrInscMun = ? and rcbCompet = ? and rcbDclSeq = "
                       "? and rcbTipo = ?"));
    for (const DeclaracaoAntiga& d : escolhidas) {
        const QVariantList chave{d.inscMun, d.periodo, d.seq};
        // Each chosen declaration runs every prepared statement of its own kind with the same
        // three-value key.
        for (QSqlQuery& q : d.mensal() ? mensais : anuais) Database::run(q, chave);
        // The receipt is matched by kind as well, so only the receipt of this kind of declaration
        // is removed.
        Database::run(recibos, chave + QVariantList{QString(d.mensal() ? TipoDeclaracao::Mensal
                                                                       : TipoDeclaracao::Anual)});
    }
    tx.commit();
    return Exclusao::Excluida;
}

}  // namespace vardo
