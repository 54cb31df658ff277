/*
 * Turns a monthly declaration's bookkeeping rows into its totals and compensation balance, and
 * supports the checks made around closing and rectifying it. CalculaDeclaracao gets the opening
 * balance through PreviousClosingBalance and sums the Escrit and CompImp rows. It then runs
 * Compensa and writes the results back to the DclMensal row. Every query is limited by the same
 * key condition built by Where. WarnRectifyingEffect compares the dcmSaldoFinal values that
 * CalculaDeclaracao writes, so it must run after that calculation.
 */
#include "CalculaDeclaracao.h"

#include "Interaction.h"
#include "calc/CalculaEscrituracao.h"
#include "calc/Compensacao.h"
#include "db/Database.h"
#include "model/Bookkeeping.h"
#include "model/Declaration.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

#include <algorithm>

namespace vardo {

namespace {
// A non-empty alias prefixes each column, so alias "d" gives "d.ctrInscMun = … and d.dcmCompet = …
// and d.dcmSeq = …". The key values are formatted into the text, not bound.
QString Where(const DeclarationKey& k, const QString& alias = {}) {
    const QString p = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("%1ctrInscMun = %2 and %1dcmCompet = %3 and %1dcmSeq = %4")
        .arg(p)
        .arg(k.inscMun)
        .arg(k.compet)
        .arg(k.seq);
}
}  // namespace

std::optional<double> PreviousClosingBalance(Database& db, const DeclarationKey& key) {
    // Finds the latest earlier competence that has a sent original or rectifying declaration
    // (sequence 0, or 21 and up). Complementary sequences 1 to 20 do not count when the month is
    // chosen.
    const QVariant compet =
        db.scalar(QStringLiteral("select max(dcmCompet) from DclMensal where ctrInscMun = %1 "
                                 "and dcmSituacao = '%3' and (dcmSeq = 0 or dcmSeq >= 21) "
                                 "and dcmCompet < %2")
                      .arg(key.inscMun)
                      .arg(key.compet)
                      .arg(Situacao::Enviada));
    // max() over no rows yields NULL, so a declarant with no earlier sent competence gets no
    // balance rather than 0.
    if (compet.isNull()) return std::nullopt;
    // Within the chosen competence any sent sequence qualifies. The descending order makes the
    // first row the highest one, and a NULL balance reads as 0.
    QSqlQuery q = db.exec(
        QStringLiteral("select coalesce(dcmSaldoFinal, 0) from DclMensal where ctrInscMun = %1 "
                       "and dcmCompet = %2 and dcmSituacao = '%3' order by dcmSeq desc")
            .arg(key.inscMun)
            .arg(compet.toInt())
            .arg(Situacao::Enviada));
    if (!q.next()) return std::nullopt;
    return q.value(0).toDouble();
}

Declaracao CalculaDeclaracao(Database& db, Interaction& ui, const DeclarationKey& key) {
    Declaracao d;
    const QString where = Where(key);
    // With no open bookkeeping, the default totals come back with computed false and nothing is
    // written.
    if (db.scalar(QStringLiteral("select count(*) from Escrit where escSituacao = '%1' and ")
                      .arg(Situacao::Aberta) +
                  where)
            .toInt() == 0)
        return d;
    d.computed = true;

    const std::optional<double> previous = PreviousClosingBalance(db, key);
    // Originals and complementaries (below 21) open with the previous closing balance, or with 0
    // when there is none. A rectifying declaration keeps its stored opening balance unless the
    // previous closing balance differs, as in the branch below.
    if (key.seq < 21) {
        d.SaldoAtual = previous.value_or(0);
    } else {
        const double stored =
            db.scalar(QStringLiteral("select coalesce(dcmSaldoAtual, 0) from DclMensal where ") +
                      where)
                .toDouble();
        d.SaldoAtual = stored;
        // The comparison is exact. For example, stored 150.00 against a previous 149.99 replaces
        // the opening balance with 149.99 and warns.
        if (previous && *previous != stored) {
            d.SaldoAtual = *previous;
            ui.warn(QStringLiteral(
                "ATENÇÃO!!!\nO saldo inicial de compensação da competência foi atualizado em "
                "função de divergência em relação ao saldo final da competência anterior."));
        }
    }

    // Construction works keep their own balance: they stay out of this account.
    d.ImpAComp =
        db.scalar(QStringLiteral(
                      "select coalesce(sum(cmpImpComp), 0) from CompImp where escTipoEsc <> %1 "
                      "and ")
                      .arg(TipoEsc::CCiv) +
                  where)
            .toDouble();
    {
        // One pass sums three figures over the non-construction rows: the amount still to collect,
        // the own tax and the substitution. The amount to collect is floored at zero because it
        // sets the compensation cap.
        QSqlQuery q = db.exec(
            QStringLiteral("select coalesce(sum(escSubTotARec), 0), coalesce(sum(escImpRespProp), "
                           "0), coalesce(sum(escImpST), 0) from Escrit where escTipoEsc <> %1 and ")
                .arg(TipoEsc::CCiv) +
            where);
        if (q.next()) {
            d.SubTotARec = std::max(0.0, q.value(0).toDouble());
            d.ImpRespProp = q.value(1).toDouble();
            d.ImpST = q.value(2).toDouble();
        }
    }

    // Sequence 0 and the rectifying sequences compensate. With SubTotARec 1000 the cap is 800. The
    // compensated amount is then taken out of SubTotARec, and Compensa's balance becomes the
    // closing balance.
    if (key.seq == 0 || key.seq > 20) {
        const Compensacao c = Compensa(d.SubTotARec * 80 / 100, d.ImpAComp, d.SaldoAtual, true);
        d.ImpComp = c.ImpComp;
        d.ImpCompExced = c.ImpCompExced;
        d.SaldoFinal = c.Saldo;
        d.SubTotARec -= d.ImpComp;
    } else {
        // Complementary declarations compensate nothing; the balance passes
        // through them untouched.
        d.ImpComp = 0;
        d.SaldoFinal = d.SaldoAtual;
    }

    // This total covers every bookkeeping of the declaration, construction ones included. Vouchers
    // issued elsewhere come from the declaration row in the same query.
    QSqlQuery q =
        db.exec(QStringLiteral("select (select coalesce(sum(escTotRec), 0) from Escrit where %1), "
                               "coalesce(dcmValRecOutGuias, 0) from DclMensal where %1")
                    .arg(where));
    double otherVouchers = 0;
    if (q.next()) {
        d.TotRec = q.value(0).toDouble();
        otherVouchers = FixedPoint4(q.value(1).toDouble());
    }
    // For example, a total of 1500 with 200 compensated and 300 in other vouchers leaves 1000. A
    // negative result is stored as zero.
    d.TotRec -= d.ImpComp;
    d.TotRec = std::max(0.0, d.TotRec - otherVouchers);

    // The opening balance is written back too, so a corrected rectifying balance persists. Each
    // value goes through ArredValor in the order of the placeholders.
    db.exec(
        QStringLiteral(
            "update DclMensal set dcmImpST = ?, dcmSaldoFinal = ?, dcmSaldoAtual = ?, dcmImpComp = "
            "?, dcmImpAComp = ?, dcmImpRespProp = ?, dcmTotRec = ? where ") +
            where,
        {ArredValor(d.ImpST), ArredValor(d.SaldoFinal), ArredValor(d.SaldoAtual),
         ArredValor(d.ImpComp), ArredValor(d.ImpAComp), ArredValor(d.ImpRespProp),
         ArredValor(d.TotRec)});
    return d;
}

void CheckProEsporteLimit(Database& db, const DeclarationKey& key) {
    const QString where = Where(key);
    // Sums the compensations with cmpMotivo 15 over all bookkeepings of the declaration. Both
    // sides go through FixedPoint4, so stray binary fractions cannot tip the comparison.
    const double proEsporte = FixedPoint4(
        db.scalar(
              QStringLiteral(
                  "select coalesce(sum(cmpImpComp), 0) from CompImp where cmpMotivo = 15 and ") +
              where)
            .toDouble());
    const double compensable = FixedPoint4(
        db.scalar(QStringLiteral("select coalesce(sum(escSubTotARec), 0) from Escrit where ") +
                  where)
            .toDouble());
    // The test is strictly greater: with compensable tax of 1000, an amount of 400 passes and
    // 400.01 is refused.
    if (proEsporte > compensable * 0.4)
        Rejeitar(QStringLiteral(
            "Valor de compensação para Pró-Esporte excedeu 40% do imposto compensável. Revise o "
            "valor informado"));
}

bool WarnRectifyingEffect(Database& db, Interaction& ui, const DeclarationKey& key) {
    if (key.seq <= 20) return false;
    // Sequence 21 rectifies the original (sequence 0); each later one rectifies the sequence just
    // before it, so 23 rectifies 22.
    const DeclarationKey rectified{key.inscMun, key.compet, key.seq == 21 ? 0 : key.seq - 1};
    auto closing = [&](const DeclarationKey& k) {
        return db.scalar(QStringLiteral("select dcmSaldoFinal from DclMensal where ") + Where(k));
    };
    const QVariant mine = closing(key);
    const QVariant theirs = closing(rectified);
    // Both values and NULL-ness must match, because a NULL balance reads as 0 and would otherwise
    // equal a stored 0.
    if (mine.toDouble() == theirs.toDouble() && mine.isNull() == theirs.isNull()) return false;
    // Any later DclMensal row of the declarant counts, whatever its sequence or situation.
    const bool later =
        db.scalar(
              QStringLiteral("select count(*) from DclMensal where ctrInscMun = %1 and dcmCompet "
                             "> %2")
                  .arg(key.inscMun)
                  .arg(key.compet))
            .toInt() > 0;
    if (!later) return false;
    ui.warn(QStringLiteral(
        "ATENÇÃO!!!\nA retificação realizada gerou diferença na compensação de competências "
        "posteriores, que também deverão ser retificadas, APÓS O ENVIO DESTA."));
    return true;
}

}  // namespace vardo
