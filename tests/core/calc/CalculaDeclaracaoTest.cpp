/*
 * Exercises the declaration-level calculation on each database engine. The fixture seeds sent
 * competences and bookkeepings whose figures are set by hand, runs CalculaDeclaracao, and reads
 * the declaration's five figures back as one slash-joined string. The cases pin down how the
 * opening balance is found, how compensation is capped at 80 % while the balance fills what the
 * request leaves, how other vouchers lower the total, and when the recorded interaction gets a
 * warning. CheckProEsporteLimit and WarnRectifyingEffect are checked on their own, without the
 * full calculation.
 */
#include "CalcFixture.h"

#include "Rejection.h"
#include "calc/CalculaDeclaracao.h"

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::Insert;
using vardo::test::OnEachEngine;
using vardo::test::Row;

namespace {

class Totals : public OnEachEngine<CalcFixture> {
protected:
    // A sent competence whose closing balance opens the next ones.
    void sent(int inscMun, int compet, int seq, double closing) {
        // The row is marked "E" and delivered, so it can serve as the source of the opening
        // balance, unlike the prepared row in a later test.
        Insert(db(), "DclMensal",
               {{"ctrInscMun", inscMun},
                {"dcmCompet", compet},
                {"dcmSeq", seq},
                {"dcmSituacao", "E"},
                {"dcmEntregue", "V"},
                {"dcmSaldoFinal", closing}});
    }
    // An open bookkeeping with its figures already calculated.
    BookkeepingKey calculated(int tipo, double subTotal, double total, int compet = 202403,
                              int seq = 0, int sub = 0) {
        const auto k = bookkeeping(tipo, sub, compet, seq);
        // Own tax is set to the same value as the subtotal, so in these cases either can act as
        // the base of the compensation limit; escTotRec is the amount the declaration sums before
        // compensation.
        db().exec(
            QStringLiteral(
                "update Escrit set escSubTotARec = %1, escTotRec = %2, escImpRespProp = %1 where "
                "escTipoEsc = %3 and escNumSubDecl = %4 and dcmCompet = %5 and dcmSeq = %6")
                .arg(subTotal)
                .arg(total)
                .arg(tipo)
                .arg(sub)
                .arg(compet)
                .arg(seq));
        return k;
    }
    QString row(int compet = 202403, int seq = 0) {
        // Columns in order are opening balance, requested, compensated, closing balance and total,
        // read for the declarant kInsc only.
        return Row(db(), QStringLiteral("select dcmSaldoAtual, dcmImpAComp, dcmImpComp, "
                                        "dcmSaldoFinal, dcmTotRec from DclMensal where ctrInscMun "
                                        "= %1 and dcmCompet = %2 and dcmSeq = %3")
                             .arg(kInsc)
                             .arg(compet)
                             .arg(seq));
    }
    RecordingInteraction ui;
};
VARDO_ON_EACH_ENGINE(Totals);

TEST_P(Totals, CompensationIsLimitedToEightyPercentAndTheBalanceFillsTheRoom) {
    // In the first case the limit is 80 % of 1000 = 800, and request 300 plus opening 900 exceed
    // it. So 800 is compensated, the closing balance is 300 + 900 - 800 = 400, and the total is
    // 1000 + 200 - 800 = 400. In the last case the limit is 0, so nothing is compensated and
    // request plus opening, 400, is carried.
    struct Case {
        double subTotal, requested, opening;
        const char* row;  // opening / requested / compensated / closing / total
    } cases[] = {
        {1000, 300, 900, "900/300/800/400/400"},
        {1000, 1000, 0, "0/1000/800/200/400"},
        {1000, 100, 50, "50/100/150/0/1050"},
        {0, 300, 100, "100/300/0/400/1200"},
    };
    int compet = 202402;
    for (const auto& c : cases) {
        sent(kInsc, compet, 0, c.opening);
        const int current = compet + 1;
        const auto k = calculated(1, c.subTotal, 1000, current);
        calculated(11, 0, 200, current, 0, 1);  // construction counts in the total only
        compensation(k, c.requested);
        const Declaracao d = CalculaDeclaracao(db(), ui, k.declaration());
        EXPECT_TRUE(d.computed);
        EXPECT_EQ(row(current), QString::fromLatin1(c.row)) << c.subTotal << "/" << c.requested;
        // Stepping by two gives each case a fresh previous/current pair, so no case's sent row
        // lands on a competence an earlier case already calculated.
        compet += 2;
    }
    // No case warns or asks anything through the interaction.
    EXPECT_TRUE(ui.entries().empty());
}

TEST_P(Totals, OtherVouchersAreDeductedButNeverBelowZero) {
    const auto k = calculated(1, 100, 100);
    // Other vouchers of 150 exceed the total of 100, and the total stops at 0 instead of going
    // negative. With 30.5 the total becomes 100 - 30.5 = 69.5.
    db().exec("update DclMensal set dcmValRecOutGuias = 150");
    CalculaDeclaracao(db(), ui, k.declaration());
    EXPECT_EQ(row(), "0/0/0/0/0");
    db().exec("update DclMensal set dcmValRecOutGuias = 30.5");
    CalculaDeclaracao(db(), ui, k.declaration());
    EXPECT_EQ(db().scalar("select dcmTotRec from DclMensal where dcmCompet = 202403").toDouble(),
              69.5);
}

TEST_P(Totals, TheBalanceComesFromTheDeclarantsOwnLatestSentCompetence) {
    sent(kInsc, 202312, 0, 10);
    sent(kInsc, 202401, 0, 40);
    sent(kInsc, 202401, 21, 70);  // the rectified balance of 202401 is the one that counts
    Insert(db(), "DclMensal",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", 202402},
            {"dcmSeq", 0},
            {"dcmSituacao", "P"},
            {"dcmSaldoFinal", 999.0}});  // prepared, never sent
    sent(500011, 202402, 0, 555);        // another declarant
    const auto k = calculated(1, 0, 0, 202403);
    CalculaDeclaracao(db(), ui, k.declaration());
    // The opening is 70 because 202401 is the latest sent competence and its seq 21 row outranks
    // seq 0. The prepared 202402 row and the other declarant's 202402 row are both skipped.
    EXPECT_EQ(row(), "70/0/0/70/0");
}

TEST_P(Totals, ARectifyingDeclarationKeepsItsOpeningBalanceUnlessThePreviousOneChanged) {
    sent(kInsc, 202402, 0, 300);
    const auto k = calculated(1, 0, 0, 202403, 21);
    // The stored opening balance equals the previous closing balance of 300, so it is kept and no
    // warning is raised.
    db().exec("update DclMensal set dcmSaldoAtual = 300 where dcmSeq = 21");
    CalculaDeclaracao(db(), ui, k.declaration());
    EXPECT_TRUE(ui.entries().empty());
    EXPECT_EQ(row(202403, 21), "300/0/0/300/0");

    // Moving the previous closing to 250 makes the stored opening stale. The calculation replaces
    // it and warns exactly once.
    db().exec("update DclMensal set dcmSaldoFinal = 250 where dcmCompet = 202402");
    CalculaDeclaracao(db(), ui, k.declaration());
    EXPECT_EQ(ui.texts("warn"),
              QStringList({QString::fromUtf8(
                  "ATENÇÃO!!!\nO saldo inicial de compensação da competência foi "
                  "atualizado em função de divergência em relação ao saldo final da "
                  "competência anterior.")}));
    EXPECT_EQ(row(202403, 21), "250/0/0/250/0");
}

TEST_P(Totals, ADeclarationWithNoOpenBookkeepingIsLeftAlone) {
    const auto k = calculated(1, 100, 100);
    db().exec("update Escrit set escSituacao = 'P'");
    db().exec("update DclMensal set dcmTotRec = 7");
    // With the only bookkeeping set to 'P' there is nothing open, so computed is false and the
    // stored total of 7 is not touched.
    EXPECT_FALSE(CalculaDeclaracao(db(), ui, k.declaration()).computed);
    EXPECT_EQ(db().scalar("select dcmTotRec from DclMensal").toDouble(), 7);
}

TEST_P(Totals, ProEsporteMayTakeAtMostFortyPercent) {
    const auto k = calculated(1, 1000, 1000);
    // Entries made with 15 are measured against 40 % of 1000 = 400. Exactly 400 passes, while the
    // second entry of 0.01 brings the sum to 400.01, which is refused.
    compensation(k, 400, 15);
    EXPECT_NO_THROW(CheckProEsporteLimit(db(), k.declaration()));
    compensation(k, 0.01, 15);
    try {
        CheckProEsporteLimit(db(), k.declaration());
        FAIL() << "not refused";
    } catch (const Rejection& r) {
        EXPECT_EQ(r.message(),
                  QString::fromUtf8("Valor de compensação para Pró-Esporte excedeu 40% do imposto "
                                    "compensável. Revise o valor informado"));
    }
}

TEST_P(Totals, ARectificationThatChangesTheBalanceWarnsOnlyWhenLaterCompetencesExist) {
    sent(kInsc, 202403, 0, 100);
    calculated(1, 0, 0, 202403, 21);
    db().exec("update DclMensal set dcmSaldoFinal = 80 where dcmSeq = 21");
    // No later competence exists yet, so a changed closing balance (80 against the sent 100)
    // returns false without a warning.
    EXPECT_FALSE(WarnRectifyingEffect(db(), ui, {kInsc, 202403, 21}));
    sent(kInsc, 202404, 0, 100);
    // Once a later sent competence exists, the same difference returns true and warns.
    EXPECT_TRUE(WarnRectifyingEffect(db(), ui, {kInsc, 202403, 21}));
    EXPECT_EQ(ui.texts("warn"),
              QStringList({QString::fromUtf8(
                  "ATENÇÃO!!!\nA retificação realizada gerou diferença na compensação de "
                  "competências posteriores, que também deverão ser retificadas, APÓS O "
                  "ENVIO DESTA.")}));
    db().exec("update DclMensal set dcmSaldoFinal = 100 where dcmSeq = 21");
    // When the rectified closing balance equals the original again, there is no difference to warn
    // about.
    EXPECT_FALSE(WarnRectifyingEffect(db(), ui, {kInsc, 202403, 21}));
}

}  // namespace
