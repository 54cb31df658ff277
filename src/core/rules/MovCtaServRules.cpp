/*
 * Rules for the service-account rows of a bookkeeping, and the screen actions around them. attach
 * installs the field handlers. The DatasetRules hooks keep the code a row had when an edit began,
 * so beforePost can tell whether the code changed before it looks for duplicates. Every post and
 * delete first requires an editable bookkeeping, then reopens the declaration. SincronizaContas
 * aligns the rows with the CtaServ chart in one transaction, through an update, an insert and a
 * delete. The entry hook runs it only for an editable bookkeeping that is not rectifying, and two
 * free functions give a row's base and tax.
 */
#include "rules/MovCtaServRules.h"

#include "Interaction.h"
#include "Session.h"
#include "calc/CalculaEscrituracao.h"
#include "model/Reopen.h"
#include "rules/FieldHandlers.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

#include <cmath>

namespace vardo {

namespace {

const QString kCodigo = QStringLiteral("mcsCodCta");
const QString kNome = QStringLiteral("mcsNomeConta");
const QString kAliq = QStringLiteral("mcsAliq");
const QString kAnterior = QStringLiteral("mcsSldMesAnt");
const QString kAtual = QStringLiteral("mcsSldMesAtual");

// Throws a ColumnRejection carrying the column's index in the dataset, so the refusal points at
// that field; control never returns to the caller.
[[noreturn]] void Recusa(const Dataset& ds, const QString& message, const QString& column) {
    throw ColumnRejection(message, ds.column(column));
}

// A balance typed into the inclusion form: a number, or the form's own
// message.
FieldHandler SaldoDaInclusao(const QString& message) {
    // Empty or blank text stores null, which confereInclusao later refuses. Text that LerNumero
    // cannot read refuses with the form's own message, and readable text goes through the global
    // parser.
    return {.setText = [message](const QString& text) -> QVariant {
        if (text.trimmed().isEmpty()) return {};
        if (!LerNumero(text)) Rejeitar(message);
        return SetTextGlobal(text);
    }};
}

const char* const kSaldoAnteriorInvalido = "Saldo do mês anterior inválido ou não informado.";
const char* const kSaldoAtualInvalido = "Saldo do mês atual inválido ou não informado.";
const char* const kSaldoNegativo =
    "Saldo das contas de serviço não pode ser negativo. Verifique se você digitou corretamente o "
    "saldo do mês atual ou se não houve um ajuste de saldo das contas de receita em relação ao "
    "mês anterior.";
const char* const kContaRepetida = "Conta já cadastrada no Plano de Contas";

double Valor(const Dataset& ds, int row, const QString& column) {
    return ds.valueAt(row, ds.column(column)).toDouble();
}

// The cents of an amount: balances are compared as the cents they hold.
long long Centavos(const QVariant& v) {
    // Rounding to whole cents keeps float noise out of comparisons: 12.34 * 100 may come out as
    // 1233.9999999, and llround gives 1234. A null gives 0.
    return std::llround(v.toDouble() * 100);
}

}  // namespace

// Rows sort by account code. Only the inclusion form gets the strict balance handlers; elsewhere
// both balances use the global parser, as the rate does.
void MovCtaServRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setOrder({kCodigo});
    ds.setFieldHandler(kAliq, {.setText = SetTextGlobal});
    if (m_inclusao) {
        ds.setFieldHandler(kAnterior, SaldoDaInclusao(QString::fromUtf8(kSaldoAnteriorInvalido)));
        ds.setFieldHandler(kAtual, SaldoDaInclusao(QString::fromUtf8(kSaldoAtualInvalido)));
    } else {
        ds.setFieldHandler(kAnterior, {.setText = SetTextGlobal});
        ds.setFieldHandler(kAtual, {.setText = SetTextGlobal});
    }
}

void MovCtaServRules::onNewRecord(Dataset&) {
    // A new record has no original code, so beforePost's comparison with the edited code always
    // sees a change.
    m_editedCode = QVariant();
}

void MovCtaServRules::beforeEdit(Dataset& ds) {
    // Keeps the stored code before any typing, so beforePost can tell a real code change from an
    // untouched one.
    m_editedCode = ds.value(kCodigo);
}

// Checks run in field order and stop at the first gap, so the keyboard lands there. Code and
// description must not be Blank, while the rate and the balances only need to be non-null.
void MovCtaServRules::confereInclusao(const Dataset& ds) const {
    if (Blank(ds.value(kCodigo)))
        Recusa(ds, QString::fromUtf8("Código da conta deve ser informado."), kCodigo);
    if (Blank(ds.value(kNome)))
        Recusa(ds, QString::fromUtf8("Descrição da conta deve ser informada."), kNome);
    if (ds.value(kAliq).isNull()) Recusa(ds, QString::fromUtf8("Selecione a Alíquota."), kAliq);
    if (ds.value(kAnterior).isNull())
        Recusa(ds, QString::fromUtf8(kSaldoAnteriorInvalido), kAnterior);
    if (ds.value(kAtual).isNull()) Recusa(ds, QString::fromUtf8(kSaldoAtualInvalido), kAtual);
}

void MovCtaServRules::beforePost(Dataset& ds) {
    Database& db = ds.db();
    ExigeEditavel(db, m_key);
    // The inclusion checks apply only to an insert made in the inclusion form; editing an existing
    // row in that form skips them.
    if (m_inclusao && ds.state() == Dataset::State::Insert) confereInclusao(ds);
    // A current balance below the previous one would make the growth negative. For example,
    // previous 100.00 (10000 cents) and current 99.99 (9999) refuses on the current balance. Null
    // balances count as 0.
    if (Centavos(ds.value(kAnterior)) > Centavos(ds.value(kAtual)))
        Recusa(ds, QString::fromUtf8(kSaldoNegativo), kAtual);

    // Codes are one account whatever blanks surround them, across every
    // bookkeeping of the declaration.
    const QVariant typed = ds.value(kCodigo);
    // The trimmed code is the one looked up in the database, and the one an insert stores.
    const QString code = typed.toString().trimmed();
    const bool inserting = ds.state() == Dataset::State::Insert;
    // Only an insert gets its code stored trimmed; an edited row keeps whatever blanks it had.
    if (inserting && !typed.isNull() && code != typed.toString()) ds.setValue(kCodigo, code);
    // An edit whose code text is unchanged skips the query, while every insert checks.
    const bool changed = inserting || typed.toString() != m_editedCode.toString();
    if (changed) {
        // Counts rows across the whole declaration, not only this bookkeeping. The edited row is
        // still stored with its old code, so it is counted when its trimmed old code equals the
        // new one.
        const int same = db.count(
            QStringLiteral("select count(*) from MovCtaServ where %1 and trim(mcsCodCta) = ?")
                .arg(m_key.declaration().condition()),
            {code});
        // A code changed only in its blanks is the row itself once.
        const bool sameAccount = !inserting && code == m_editedCode.toString().trimmed();
        // Example: editing " 101" to "101" finds the row itself once, which sameAccount allows.
        // Another "101" elsewhere brings the count to 2 and refuses. An insert allows no match at
        // all.
        if (same > (sameAccount ? 1 : 0)) Recusa(ds, QString::fromUtf8(kContaRepetida), kCodigo);
    }
    ReopenDeclaration(db, m_ui, m_key.declaration());
}

void MovCtaServRules::beforeDelete(Dataset& ds) {
    // Deleting is held to the same editability as posting, and it reopens a prepared declaration.
    ExigeEditavel(ds.db(), m_key);
    ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
}

QString MovCtaServRules::onPostError(Dataset&, const DbError& e) {
    // A duplicate-key error from the database shows the same message as the count check; any other
    // error gives an empty string.
    return e.isDuplicateKey() ? QString::fromUtf8(kContaRepetida) : QString();
}

double BaseCalculoConta(const Dataset& ds, int row) {
    // Example: previous 100 and current 150.5 give 50.5, which goes through FixedPoint4 and then
    // ArredValor.
    return ArredValor(FixedPoint4(Valor(ds, row, kAtual) - Valor(ds, row, kAnterior)));
}

double ImpostoConta(const Dataset& ds, int row) {
    // The rate multiplies the unrounded growth. Base 50.5 at rate 5 gives 2.525 before FixedPoint4
    // and ArredValor, so the tax does not carry the base's rounding.
    const double base = Valor(ds, row, kAtual) - Valor(ds, row, kAnterior);
    return ArredValor(FixedPoint4(base * Valor(ds, row, kAliq) / 100));
}

bool SincronizaContas(Database& db, Interaction& ui, const BookkeepingKey& key) {
    // The engines differ on aliases in updates and deletes: the rows are
    // named by their table.
    const QString where = key.condition(QStringLiteral("MovCtaServ."));
    // A correlated tail that matches the outer MovCtaServ row to its chart account by
    // right-trimmed code. It is reused in the set subselects, in the exists test and in the
    // delete.
    const QString noPlano = QStringLiteral(
                                "from CtaServ c where c.ctrInscMun = %1 and rtrim(c.ctaCod) = "
                                "rtrim(MovCtaServ.mcsCodCta)")
                                .arg(key.inscMun);
    // A flag of "V" marks a bookkeeping without movement.
    const bool semMovimento =
        db.scalar(QStringLiteral("select escSemMovimento from Escrit where ") + key.condition())
            .toString()
            .trimmed() == QLatin1String("V");
    // Commit is reached only when all three statements and the reopen succeed.
    Transaction t(db);
    int changed = 0;
    // The chart's description and rate; without movement, no growth either.
    QString differs = QStringLiteral(
        "coalesce(c.ctaDesc, '') <> coalesce(MovCtaServ.mcsNomeConta, '') or "
        "coalesce(c.ctaAliq, -1) <> coalesce(MovCtaServ.mcsAliq, -1)");
    QString sets =
        QStringLiteral("mcsNomeConta = (select c.ctaDesc %1), mcsAliq = (select c.ctaAliq %1)")
            .arg(noPlano);
    // Without movement, this month's balance copies the month before's, and rows whose balances
    // differ also count as differing.
    if (semMovimento) {
        sets += QStringLiteral(", mcsSldMesAtual = mcsSldMesAnt");
        differs += QStringLiteral(
            " or coalesce(MovCtaServ.mcsSldMesAtual, -1) <> coalesce(MovCtaServ.mcsSldMesAnt, -1)");
    }
    // Only rows that really differ are updated, so `changed` counts real changes, and a sync that
    // finds nothing to change does not reopen the declaration.
    changed += db.exec(QStringLiteral("update MovCtaServ set %1 where %2 and exists (select 1 %3 "
                                      "and (%4))")
                           .arg(sets, where, noPlano, differs))
                   .numRowsAffected();
    // Adds the chart accounts that no row of this bookkeeping matches, with both balances 0 and
    // the key fields formatted into the SQL.
    changed += db.exec(QStringLiteral("insert into MovCtaServ (ctrInscMun, dcmCompet, dcmSeq, "
                                      "escTipoEsc, escNumSubDecl, mcsCodCta, mcsNomeConta, "
                                      "mcsAliq, mcsSldMesAnt, mcsSldMesAtual) select %1, %2, %3, "
                                      "%4, %5, c.ctaCod, c.ctaDesc, c.ctaAliq, 0, 0 from CtaServ "
                                      "c where c.ctrInscMun = %1 and not exists (select 1 from "
                                      "MovCtaServ where %6 and rtrim(MovCtaServ.mcsCodCta) = "
                                      "rtrim(c.ctaCod))")
                           .arg(key.inscMun)
                           .arg(key.compet)
                           .arg(key.seq)
                           .arg(key.tipoEsc)
                           .arg(key.subDecl)
                           .arg(where))
                   .numRowsAffected();
    // Removes rows whose code no longer matches any account of the declarant's chart.
    changed += db.exec(QStringLiteral("delete from MovCtaServ where %1 and not exists (select 1 "
                                      "%2)")
                           .arg(where, noPlano))
                   .numRowsAffected();
    // The reopen runs inside the transaction, so it is committed together with the changes.
    if (changed > 0) ReopenDeclaration(db, ui, key.declaration());
    t.commit();
    return changed > 0;
}

bool ContaDigitavel(const BookkeepingKey& key) {
    return IsRectifying(key.seq);
}

int EntraContasServico(const FrameContext& ctx) {
    // Non-editable screens and rectifying declarations skip the sync, because their accounts are
    // typed by hand.
    if (ctx.editable && !IsRectifying(ctx.key.seq))
        SincronizaContas(ctx.session.db(), ctx.ui, ctx.key);
    return -1;
}

FrameOutcome LimpaMesAnterior(const FrameContext& ctx) {
    // A screen that may not change, or a declined question, returns an empty outcome and stores
    // nothing.
    if (!ctx.editable) return {};
    if (!ctx.ui.confirm(QString::fromUtf8(
            "Esta operação irá zerar os valores acumulados do mes anterior em todas as "
            "contas.Deseja realmente limpar todos os valores do mês anterior ?")))
        return {};
    Database& db = ctx.session.db();
    Transaction t(db);
    // Editability is checked again inside the transaction, so the zeroing and the reopen are
    // committed only together.
    ExigeEditavel(db, ctx.key);
    db.exec(QStringLiteral("update MovCtaServ set mcsSldMesAnt = 0 where ") + ctx.key.condition());
    ReopenDeclaration(db, ctx.ui, ctx.key.declaration());
    t.commit();
    return {.stored = true};
}

FrameOutcome ExcluiContaNaTela(const FrameContext& ctx) {
    if (!ctx.editable || ctx.selected.empty()) return {};
    if (!ctx.ui.confirm(QString::fromUtf8(kConfirmaExclusao))) return {};
    // Only the first selected row becomes current and is removed; any other selected rows stay.
    ctx.rows.setCurrent(ctx.selected.front());
    ctx.rows.remove();  // through the rules: refused when the declaration may not change
    return {.stored = true};
}

}  // namespace vardo
