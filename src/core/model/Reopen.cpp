/*
 * Guards and reopens declarations and their bookkeepings through SQL on DclMensal, Escrit and
 * GuiaPag. ExigeEditavel and ExigeDeclaracaoEditavel read a stored state letter and throw
 * Rejection unless it is open or prepared. The reopen functions move prepared rows back to open
 * through Reopening, which skips the work while a PreparationScope is alive, joins a caller's open
 * transaction, or else runs its own transaction and reports DbError to the user. MarkRectified and
 * UnmarkRectified switch bookkeepings between sent and rectified over the sequence range that
 * RectifiedRange picks.
 */
#include "Reopen.h"

#include "Interaction.h"
#include "Rejection.h"
#include "db/Database.h"
#include "model/Declaration.h"

namespace vardo {

const char* const kReopenErrorMessage =
    "Atenção! Houve um erro durante a abertura automática das declarações.Reinicie o programa e, "
    "se o erro ocorrer novamente, entre em contato com o serviço de apoio da Prefeitura para obter "
    "ajuda na resolução deste problema.";

const char* const kNaoEditavelMessage =
    "Esta declaração já foi fechada ou enviada e não pode mais ser alterada.";

namespace {
// A count rather than a flag, so nested scopes keep running() true until the outermost one ends;
// being a function-local static, it is shared by the whole process.
int& preparations() {
    static int count = 0;
    return count;
}

// Runs `work` in a transaction of its own when none is open; an error inside
// a caller's transaction goes to the caller.
template <typename Work>
bool Reopening(Database& db, Interaction& ui, Work work) {
    // During a preparation nothing is reopened and success is reported, so the preparation's own
    // edits leave the declaration prepared.
    if (PreparationScope::running()) return true;
    if (db.inTransaction()) {
        work();
        return true;
    }
    // If work throws DbError, tx is destroyed without commit; exceptions of other types are not
    // caught here.
    try {
        Transaction tx(db);
        work();
        tx.commit();
        return true;
    } catch (const DbError&) {
        ui.error(QString::fromUtf8(kReopenErrorMessage));
        return false;
    }
}

QString Where(const DeclarationKey& k) {
    return k.condition();
}

// Seq range of the bookkeepings a rectification acts on: the originals and
// complementary ones (0..20) while no rectifying declaration exists, else only
// the latest rectifying one.
QString RectifiedRange(Database& db, int inscMun, int compet, const QString& extra = {}) {
    const QVariant maxSeq = db.scalar(
        QStringLiteral("select max(dcmSeq) from Escrit where ctrInscMun = %1 and dcmCompet = %2")
            .arg(inscMun)
            .arg(compet) +
        extra);
    // Null when the competence has no bookkeeping, which counts as 0. A max of 20 gives "dcmSeq
    // between 0 and 20"; a max of 23 gives "dcmSeq = 23".
    const int s = maxSeq.isNull() ? 0 : maxSeq.toInt();
    return s <= 20 ? QStringLiteral("dcmSeq between 0 and 20")
                   : QStringLiteral("dcmSeq = %1").arg(s);
}
}  // namespace

PreparationScope::PreparationScope() {
    ++preparations();
}
PreparationScope::~PreparationScope() {
    --preparations();
}
bool PreparationScope::running() {
    return preparations() > 0;
}

void ExigeEditavel(Database& db, const BookkeepingKey& key) {
    const QString letra =
        db.scalar(QStringLiteral("select escSituacao from Escrit where ") + key.condition())
            .toString();
    // An empty letter is neither open nor prepared, so it refuses as well.
    if (!Situacao(letra).Editavel()) throw Rejection(QString::fromUtf8(kNaoEditavelMessage));
}

void ExigeDeclaracaoEditavel(Database& db, const DeclarationKey& key) {
    const QString letra =
        db.scalar(QStringLiteral("select dcmSituacao from DclMensal where ") + key.condition())
            .toString();
    if (!Situacao(letra).Editavel()) throw Rejection(QString::fromUtf8(kNaoEditavelMessage));
}

bool ReopenDeclaration(Database& db, Interaction& ui, const DeclarationKey& key) {
    return Reopening(db, ui, [&] {
        const QString where = Where(key);
        // Read before the updates below, so the voucher decision sees the state the declaration
        // had before reopening.
        const QString listed =
            db.scalar(QStringLiteral("select dcmSituacao from DclMensal where ") + where)
                .toString();
        db.exec(
            QStringLiteral("update DclMensal set dcmSituacao = '%1' where dcmSituacao = '%2' and ")
                .arg(Situacao::Aberta, Situacao::Preparada) +
            where);
        db.exec(QStringLiteral("update Escrit set escSituacao = '%1' where escSituacao = '%2' and ")
                    .arg(Situacao::Aberta, Situacao::Preparada) +
                where);
        // Only a sent declaration keeps its payment-voucher row; any other state loses it.
        if (listed.trimmed() != Situacao::Enviada)
            db.exec(QStringLiteral("delete from GuiaPag where ") + where);
    });
}

bool ReopenDeclarant(Database& db, Interaction& ui, int inscMun) {
    return Reopening(db, ui, [&] {
        // QString::arg fills the lowest remaining marker first: inscMun goes to %1, then Aberta
        // and Preparada to %2 and %3.
        db.exec(
            QStringLiteral("update DclMensal set dcmSituacao = '%2' where dcmSituacao = '%3' and "
                           "ctrInscMun = %1")
                .arg(inscMun)
                .arg(Situacao::Aberta, Situacao::Preparada));
        db.exec(QStringLiteral("update Escrit set escSituacao = '%2' where escSituacao = '%3' and "
                               "ctrInscMun = %1")
                    .arg(inscMun)
                    .arg(Situacao::Aberta, Situacao::Preparada));
        // Vouchers go for every declaration of the declarant that now has an open bookkeeping,
        // including those already open before this call.
        db.exec(QStringLiteral(
                    "delete from GuiaPag where ctrInscMun = %1 and exists (select 1 from "
                    "Escrit e where e.ctrInscMun = GuiaPag.ctrInscMun and e.dcmCompet = "
                    "GuiaPag.dcmCompet and e.dcmSeq = GuiaPag.dcmSeq and e.escSituacao = '%2')")
                    .arg(inscMun)
                    .arg(Situacao::Aberta));
    });
}

void MarkRectified(Database& db, int inscMun, int compet) {
    const QString range = RectifiedRange(db, inscMun, compet);
    // inscMun, compet and the range fill %1 to %3, then the three letters fill %4 to %6, so only
    // sent or closed rows in the range become rectified.
    db.exec(QStringLiteral(
                "update Escrit set escSituacao = '%4' where ctrInscMun = %1 and dcmCompet = %2 "
                "and %3 and escSituacao in ('%5', '%6')")
                .arg(inscMun)
                .arg(compet)
                .arg(range)
                .arg(Situacao::Retificada, Situacao::Enviada, Situacao::Fechada));
}

void UnmarkRectified(Database& db, int inscMun, int compet, int tipoEsc) {
    // The range comes from the remaining bookkeepings of this type only: the
    // rectifying declaration may keep other types, and those must not hide the
    // one this type had superseded.
    const QString range =
        RectifiedRange(db, inscMun, compet, QStringLiteral(" and escTipoEsc = %1").arg(tipoEsc));
    db.exec(QStringLiteral(
                "update Escrit set escSituacao = '%5' where ctrInscMun = %1 and dcmCompet = %2 "
                "and escTipoEsc = %3 and %4 and escSituacao = '%6'")
                .arg(inscMun)
                .arg(compet)
                .arg(tipoEsc)
                .arg(range)
                .arg(Situacao::Enviada, Situacao::Retificada));
}

}  // namespace vardo
