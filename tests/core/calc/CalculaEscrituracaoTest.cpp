/*
 * Drives CalculaEscrituracao, the per-bookkeeping calculation, on each database engine and reads
 * the stored Escrit row back column by column. Each test seeds one bookkeeping type with its own
 * documents: services provided and taken, personnel costs, professionals, works, bank accounts,
 * coupon machines or electronic invoices. It then checks the derived base, deductions, own tax and
 * totals, with amounts cut to the cent rather than rounded. Two tests check that a refusal writes
 * nothing, that a failed side write still lets the tax be stored, and that neither leaves a
 * transaction open.
 */
#include "CalcFixture.h"

#include "Rejection.h"

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::Insert;
using vardo::test::OnEachEngine;
using vardo::test::Row;

namespace {

class Calcula : public OnEachEngine<CalcFixture> {};
VARDO_ON_EACH_ENGINE(Calcula);

TEST_P(Calcula, ABookkeepingWithoutDocumentsWritesZerosAndIsOpenAgain) {
    // The bookkeeping starts as 'P' with stale figures, so the test can see both the zeroing and
    // the return to 'A'.
    const auto k = bookkeeping(1, 0, kCompet, 0, "P");
    db().exec("update Escrit set escTotRec = 99, escValRecBruta = 12, escSaldoTranf = 5");
    CalculaEscrituracao(db(), k);
    const QVariantList first = storedRow(k);
    for (const char* col : {"escValRecBruta", "escValBaseCalc", "escImpRespProp", "escTotRec",
                            "escSaldoTranf", "escRestoCCiv", "escAliqEst", "escValRecEst"})
        EXPECT_EQ(stored(k, col), QVariant(0.0)) << col;
    EXPECT_EQ(stored(k, "escSituacao").toString(), "A");
    // A second run over the same data stores an identical row.
    CalculaEscrituracao(db(), k);
    EXPECT_EQ(storedRow(k), first);
}

TEST_P(Calcula, RevenueTypesSumTheirDocuments) {
    const auto k = bookkeeping(1);
    service(
        k,
        {{"svpValServ", 1000.0}, {"svpImpAliq", 5.0}, {"svpImpValor", 50.0}, {"svpSTValor", 20.0}});
    service(
        k,
        {{"svpValServ", 400.0}, {"svpImpAliq", 5.0}, {"svpImpValor", 20.0}, {"svpTipoReg", "M"}});
    service(k, {{"svpValServ", 9999.0}, {"svpImpValor", 999.0}, {"svpDocCanc", "S"}});  // cancelled
    taken(k, {{"svtValST", 7.0}, {"svtValRS", 3.0}, {"svtValCPOM", 1.0}});
    compensation(k, 15);
    const Escrituracao e = CalculaEscrituracao(db(), k);
    // Gross revenue 1400 sums both live services, the 'M' one included, and leaves out the
    // cancelled 9999.
    EXPECT_EQ(stored(k, "escValRecBruta").toDouble(), 1400);
    EXPECT_EQ(stored(k, "escValBaseCalc").toDouble(),
              1000);  // the other municipality's revenue is out
    // Own tax 70 = 50 + 20 counts the 'M' service's tax even though its revenue is outside the
    // base. Taking away the 20 of substitution gives the subtotal of 50.
    EXPECT_EQ(stored(k, "escImpRespProp").toDouble(), 70);
    EXPECT_EQ(stored(k, "escImpST").toDouble(), 20);
    EXPECT_EQ(stored(k, "escSubTotARec").toDouble(), 50);
    // The compensation entry is only recorded here. The total of 61 is not reduced by it.
    EXPECT_EQ(stored(k, "escImpAComp").toDouble(), 15);
    EXPECT_EQ(stored(k, "escTotRec").toDouble(), 61);  // 50 + 7 + 3 + 1
    EXPECT_EQ(e.TotRec, 61);
}

TEST_P(Calcula, AmountsAreCutNotRounded) {
    const auto k = bookkeeping(1);
    // 10.569 is stored as 10.56: the third decimal is dropped, not rounded up to 10.57.
    service(k, {{"svpValServ", 211.38}, {"svpImpValor", 10.569}});
    CalculaEscrituracao(db(), k);
    EXPECT_EQ(stored(k, "escImpRespProp").toDouble(), 10.56);
    EXPECT_EQ(stored(k, "escTotRec").toDouble(), 10.56);
}

TEST_P(Calcula, CleaningAndSecurityDeductByTheShareOfPersonnelCosts) {
    // Costs are gcpTotFolha + gcpEncFGTS, and the share is costs / revenue × 100 cut to cents, so
    // 500.1 / 1000 gives 50.01. In these cases a share of exactly 50 gives no deduction, above 50
    // up to 70 gives 400, and above 70 gives 500. Tax is then 5 % of what remains, so 1000 - 400 =
    // 600 gives 30.
    struct Case {
        double revenue, costs, share, deduction, tax;
    } cases[] = {
        {1000, 500, 50, 0, 50},   {1000, 500.1, 50.01, 400, 30},
        {1000, 700, 70, 400, 30}, {1000, 700.1, 70.01, 500, 25},
        {0, 300, 0, 0, 0},
    };
    // Each case takes the next competence, so every one gets its own bookkeeping.
    int compet = 202401;
    for (const auto& c : cases) {
        const auto k = bookkeeping(6, 0, compet++);
        // With zero revenue no service is added, so the share stays 0 despite 300 of costs, with
        // no deduction and no division by zero.
        if (c.revenue) service(k, {{"svpValServ", c.revenue}});
        document("HigSeg", k, {{"gcpTotFolha", c.costs - 100}, {"gcpEncFGTS", 100.0}});
        CalculaEscrituracao(db(), k);
        EXPECT_EQ(stored(k, "escGastosPes").toDouble(), c.costs) << c.costs;
        EXPECT_EQ(stored(k, "escGastosRecBruta").toDouble(), c.share) << c.costs;
        EXPECT_EQ(stored(k, "escValDedLeg").toDouble(), c.deduction) << c.costs;
        EXPECT_EQ(stored(k, "escImpRespProp").toDouble(), c.tax) << c.costs;
    }
}

TEST_P(Calcula, ProfessionalsPayAFixedNumberOfUFMEach) {
    // The declaration carries the UFM value 2.5. Each professional counts for 35 UFM, so 3 × 35 ×
    // 2.5 = 262.5, while escQtdUFM holds the per-professional 35.
    const auto k = bookkeeping(7, 0, kCompet, 0, "A", {{"dcmValUFM", 2.5}});
    for (const char* cpf : {"12345678909", "98765432100", "11144477735"})
        document("IdProf", k, {{"prfCNPJCPF", cpf}, {"prfNome", "Fulano"}});
    CalculaEscrituracao(db(), k);
    EXPECT_EQ(stored(k, "escImpRespProp").toDouble(), 262.5);
    EXPECT_EQ(stored(k, "escNumVeicProf").toInt(), 3);
    EXPECT_EQ(stored(k, "escQtdUFM").toDouble(), 35);

    // Marking the bookkeeping as without movement drops both own tax and total to 0, even though
    // the professionals remain.
    db().exec("update Escrit set escSemMovimento = 'V'");
    CalculaEscrituracao(db(), k);
    EXPECT_EQ(stored(k, "escImpRespProp").toDouble(), 0);
    EXPECT_EQ(stored(k, "escTotRec").toDouble(), 0);
}

TEST_P(Calcula, APublicityNegativeOwnTaxBecomesTheRemainder) {
    const auto k = bookkeeping(2);  // 3 % from 200601
    service(k, {{"svpValServ", 2000.0}, {"svpImpValor", 30.0}});
    taken(k, {{"svtTipoReg", "P"}, {"svtValTot", 1500.0}});
    CalculaEscrituracao(db(), k);
    // The base is 2000 of services minus 1500 of taken 'P' services.
    EXPECT_EQ(stored(k, "escValBaseCalc").toDouble(), 500);
    // The documents' tax of 30 less the deduction's 45 would be -15, so own tax is stored as 0.
    EXPECT_EQ(stored(k, "escImpRespProp").toDouble(), 0);
    EXPECT_EQ(stored(k, "escRestoCCiv").toDouble(),
              15);  // 45 on the deduction against 30 on the documents
    EXPECT_EQ(stored(k, "escSubTotARec").toDouble(), 0);
}

TEST_P(Calcula, HealthPlansAndBeautySalonsPayAtLeastTwoPercent) {
    // Health plan at 3.5 %: the deductible services exceed the revenue.
    const auto health = bookkeeping(17, 0, 201305);
    service(health, {{"svpValServ", 1000.0}});
    taken(health, {{"svtTipoReg", "P"}, {"svtValTot", 1200.0}});
    CalculaEscrituracao(db(), health);
    // The 1200 deduction is capped at the 1000 of revenue, which leaves base 0. The 2 % floor on
    // 1000 still yields 20.
    EXPECT_EQ(stored(health, "escValBaseCalc").toDouble(), 0);
    EXPECT_EQ(stored(health, "escValDedLeg").toDouble(), 1000);
    EXPECT_EQ(stored(health, "escImpRespProp").toDouble(), 20);

    // Beauty salon at 5 %: 5 from the rate, 20 from the minimum.
    const auto salon = bookkeeping(18, 0, 201306);
    service(salon, {{"svpValServ", 1000.0}});
    db().exec(
        "update Escrit set escDedMateriais = 600, escDedProfissionais = 300 where escTipoEsc = 18");
    CalculaEscrituracao(db(), salon);
    // The base is 1000 - 600 - 300 = 100.
    EXPECT_EQ(stored(salon, "escValBaseCalc").toDouble(), 100);
    EXPECT_EQ(stored(salon, "escImpRespProp").toDouble(), 20);
}

TEST_P(Calcula, TheTwoStopsWriteNothing) {
    struct Case {
        int type;
        const char* update;
        const char* message;
    } cases[] = {
        {17,
         "update Escrit set escAtoCooper = 1000.01, escTotRec = 77, escSituacao = 'P' where "
         "escTipoEsc = 17",
         "O valor do ato cooperativo principal não pode ser maior do que a soma dos valores dos "
         "serviços "
         "prestados."},
        {18,
         "update Escrit set escDedMateriais = 900, escDedProfissionais = 100.01, escTotRec = 77, "
         "escSituacao = 'P' where escTipoEsc = 18",
         "O valor total de deduções (materiais + repasse para profissionais ) não pode ser maior "
         "do que a soma "
         "dos valores dos serviços prestados."},
    };
    for (const auto& c : cases) {
        const auto k = bookkeeping(c.type);
        service(k, {{"svpValServ", 1000.0}});
        // Each update pushes one figure 0.01 past the 1000 of services. It also plants
        // recognisable values (total 77, 'P'), so the later comparison can show that nothing was
        // written.
        db().exec(c.update);
        const QVariantList before = storedRow(k);
        try {
            CalculaEscrituracao(db(), k);
            ADD_FAILURE() << "type " << c.type << " was not stopped";
        } catch (const Rejection& r) {
            EXPECT_EQ(r.message(), QString::fromUtf8(c.message));
        }
        // After the refusal every column is as it was before, and no transaction is left open.
        EXPECT_EQ(storedRow(k), before) << c.type;
        EXPECT_FALSE(db().inTransaction());
    }
}

// Construction by contract: own tax 1000 (25000 at 4 %), a work balance of 900.
TEST_P(Calcula, ConstructionCompensationIsCappedAtEightyPercent) {
    // The limit is 80 % of 1000 = 800. In the first case the request 300 and the balance 900 fill
    // it: excess 300 - 800 = -500, balance 900 - 500 = 400. In the second, 200 over the limit is
    // carried onto the work balance, 900 + 200 = 1100. The subtotal is 1000 - 800 = 200 in both.
    struct Case {
        double requested, compensated, excess, balance, subtotal;
    } cases[] = {{300, 800, -500, 400, 200}, {1000, 800, 200, 1100, 200}};
    int compet = 202401;
    for (const auto& c : cases) {
        const auto k = bookkeeping(11, 1, compet, 0, "P");
        // obrSaldoComp of 900 is the work's compensation balance the calculation starts from.
        document("CCivObra", k, {{"obrQualif", 1}, {"obrTipoDed", "C"}, {"obrSaldoComp", 900.0}});
        service(k, {{"svpValServ", 25000.0}});
        compensation(k, c.requested);
        CalculaEscrituracao(db(), k);
        EXPECT_EQ(stored(k, "escImpRespProp").toDouble(), 1000);
        EXPECT_EQ(stored(k, "escImpComp").toDouble(), c.compensated) << c.requested;
        EXPECT_EQ(stored(k, "escImpCompExced").toDouble(), c.excess) << c.requested;
        EXPECT_EQ(stored(k, "escSaldoTranf").toDouble(), c.balance) << c.requested;
        EXPECT_EQ(stored(k, "escSubTotARec").toDouble(), c.subtotal) << c.requested;
        EXPECT_EQ(stored(k, "escSituacao").toString(), "P");  // construction keeps its state
        ++compet;
    }
}

TEST_P(Calcula, AConstructionBaseBelowZeroBecomesTheWorksCredit) {
    const auto k = bookkeeping(11, 2);
    document(
        "CCivObra", k,
        {{"obrQualif", 1}, {"obrTipoDed", "E"}, {"obrPercEstim", 30.0}, {"obrCredMesAnt", -900.0}});
    service(k, {{"svpValServ", 1000.0}});
    // Of the 500 subcontracted, the 100 of materials is not deducted, which leaves 400.
    taken(k, {{"svtTipoReg", "S"}, {"svtValTot", 500.0}, {"svtMaterial", 100.0}});
    CalculaEscrituracao(db(), k);
    // 1000 - (300 estimated materials + 400 subcontracting) - 900 brought forward.
    EXPECT_EQ(stored(k, "escValDedLeg").toDouble(), 700);
    // The negative result is stored as the work's credit, while base and own tax stay at 0.
    EXPECT_EQ(stored(k, "escCreditoObra").toDouble(), -600);
    EXPECT_EQ(stored(k, "escValBaseCalc").toDouble(), 0);
    EXPECT_EQ(stored(k, "escImpRespProp").toDouble(), 0);
}

TEST_P(Calcula, OtherTypesReadTheirOwnTables) {
    // Bank: the growth of each account at its rate.
    const auto bank = bookkeeping(9, 0, 202401);
    document("MovCtaServ", bank,
             {{"mcsCodCta", "1.01"},
              {"mcsAliq", 5.0},
              {"mcsSldMesAnt", 100.0},
              {"mcsSldMesAtual", 1100.0}});
    document("MovCtaServ", bank,
             {{"mcsCodCta", "1.02"},
              {"mcsAliq", 2.0},
              {"mcsSldMesAnt", 0.0},
              {"mcsSldMesAtual", 333.33}});
    CalculaEscrituracao(db(), bank);
    // The base is the sum of each account's growth: 1000 + 333.33.
    EXPECT_EQ(stored(bank, "escValBaseCalc").toDouble(), 1333.33);
    EXPECT_EQ(stored(bank, "escImpRespProp").toDouble(), 56.66);  // 50 + 6.6666 cut to 6.66

    // Micro-enterprise: taxed only once the status was lost.
    const auto micro =
        bookkeeping(13, 0, 202402, 0, "A",
                    {{"dcmDesenqME", "V"}, {"dcmRecTribME", 2000.0}, {"dcmAliqME", 3.0}});
    // With dcmDesenqME set to 'V', the tax is 3 % of the declaration's 2000 = 60.
    CalculaEscrituracao(db(), micro);
    EXPECT_EQ(stored(micro, "escImpRespProp").toDouble(), 60);
    EXPECT_EQ(stored(micro, "escTotRec").toDouble(), 60);

    // Estimate regime: the estimated revenue at the estimate rate.
    const auto estimate = bookkeeping(14, 0, 202403);
    // 3000 × 5 % = 150.
    db().exec("update Escrit set escValRecEst = 3000, escAliqEst = 5 where escTipoEsc = 14");
    CalculaEscrituracao(db(), estimate);
    EXPECT_EQ(stored(estimate, "escTotRec").toDouble(), 150);

    // Coupon machines: each totalizer at its own rate.
    const auto coupon = bookkeeping(10, 0, 202404);
    // The rates live on the machine row in Equip and are matched by maqNum to its daily figures.
    Insert(db(), "Equip",
           {{"ctrInscMun", kInsc}, {"maqNum", "M1"}, {"maqAliqCtd1", 5.0}, {"maqAliqCtd2", 2.0}});
    document("EquipDia", coupon,
             {{"maqNum", "M1"},
              {"mqdDia", 1},
              {"mqdValCtd1", 1000.0},
              {"mqdDesc1", 100.0},
              {"mqdCanc1", 100.0},
              {"mqdValCtd2", 500.0}});
    CalculaEscrituracao(db(), coupon);
    // Totalizer 1 is 1000 - 100 discounts - 100 cancellations = 800, and totalizer 2 is 500, for a
    // base of 1300. Tax is 800 × 5 % + 500 × 2 % = 40 + 10 = 50.
    EXPECT_EQ(stored(coupon, "escValBaseCalc").toDouble(), 1300);
    EXPECT_EQ(stored(coupon, "escImpRespProp").toDouble(), 50);
}

TEST_P(Calcula, ElectronicInvoicesTakeTheAuthoritysTotals) {
    const auto k = bookkeeping(20);
    document("NFSE", k,
             {{"nfsValServPrest", 5000.0},
              {"nfsValTributMun", 4000.0},
              {"nfsDeducoes", 500.0},
              {"nfsIssRetido", 40.0},
              {"nfsIssRespPropria", 150.0},
              {"nfsIssRetidoTerc", 30.0},
              {"nfsPagoSIAF", "F"},
              {"nfsValorGuia", 0.0},
              {"nfsIssRecolher", 0.0}});
    CalculaEscrituracao(db(), k);
    // The calculation writes back to the invoice row, setting both nfsIssRecolher and nfsValorGuia
    // to 180.
    EXPECT_EQ(Row(db(), "select nfsIssRecolher, nfsValorGuia from NFSE"), "180/180");
    // The base is 4000 taxable - 500 deductions = 3500. Own tax is 40 withheld + 150 own = 190.
    EXPECT_EQ(stored(k, "escValBaseCalc").toDouble(), 3500);
    EXPECT_EQ(stored(k, "escImpRespProp").toDouble(), 190);
    EXPECT_EQ(stored(k, "escImpRetSubst").toDouble(), 30);
    // The total of 180 is 150 own plus 30 withheld for third parties.
    EXPECT_EQ(stored(k, "escTotRec").toDouble(), 180);
}

// The month's figures of a development work are written on the side: when
// that write fails, the bookkeeping's tax is still calculated and written, on
// either engine, and the work's row keeps its earlier figures.
TEST_P(Calcula, AFailedWriteOfTheWorksMonthLeavesTheBookkeepingsTaxWritten) {
    const auto k = bookkeeping(11, 1);
    document("CCivObra", k, {{"obrQualif", 4}, {"obrTipoDed", "C"}});
    taken(k, {{"svtTipoReg", "S"}, {"svtValTot", 1000.0}});
    compensation(k, 50);
    CalculaEscrituracao(db(), k);
    const auto work = [&] {
        return vardo::test::Row(db(), "select obrValTotMes, obrValMatServ from CCivObra");
    };
    // This is the baseline: the 1000 taken service lands in the work's month figures and the 50
    // compensation is counted. If either fails, the test stops here.
    ASSERT_EQ(work(), "1000/1000");
    ASSERT_EQ(stored(k, "escImpAComp").toDouble(), 50);

    taken(k, {{"svtTipoReg", "S"}, {"svtValTot", 500.0}});
    compensation(k, 30);
    // From here on every update of CCivObra fails, so the second run cannot write the work's
    // figures.
    failUpdates("CCivObra");
    EXPECT_NO_THROW(CalculaEscrituracao(db(), k));
    // 80 = 50 + 30: both compensation entries count, which shows the bookkeeping itself was
    // rewritten.
    EXPECT_EQ(stored(k, "escImpAComp").toDouble(), 80);
    // The work still shows the first run's 1000, not the new month's figures.
    EXPECT_EQ(work(), "1000/1000");
    EXPECT_FALSE(db().inTransaction());
}

}  // namespace
