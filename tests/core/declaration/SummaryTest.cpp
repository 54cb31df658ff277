/*
 * Tests the per-bookkeeping and general summaries of a declaration on every database engine. Shown
 * turns each SummaryLine into "caption=figure", formatted with FormatFloat and the line's own
 * pattern, or "[caption]" for a heading. The comparisons fix captions, order and decimals,
 * including the taxi figures, the CPOM line and the compensation block, and check that a missing
 * bookkeeping or declaration yields no lines.
 */
#include "CalcFixture.h"

#include "declaration/Summary.h"
#include "rules/FormatFloat.h"

#include <gtest/gtest.h>

using namespace vardo;

namespace {

class Summary : public vardo::test::OnEachEngine<vardo::test::CalcFixture> {
protected:
    // "caption=figure" per line, "[heading]" for headings, as the tab shows them.
    static QStringList Shown(const std::vector<SummaryLine>& lines) {
        // Headings carry no figure, so only the caption is shown between brackets.
        QStringList out;
        for (const auto& l : lines)
            out << (l.heading ? QStringLiteral("[%1]").arg(l.caption)
                              : l.caption + QLatin1Char('=') + FormatFloat(l.pattern, l.value));
        return out;
    }
};
VARDO_ON_EACH_ENGINE(Summary);

// What each kind of bookkeeping shows, read from its stored figures: the
// taxi lines need the month's UFM, and the CPOM line only exists from April 2009.
TEST_P(Summary, EachTypeShowsItsLinesWithTheStoredFigures) {
    // An ordinary (type 1) bookkeeping whose stored figures are read back unchanged.
    const BookkeepingKey ordinary = bookkeeping(1, 0, 202401);
    db().exec(QStringLiteral("update Escrit set escValRecBruta = 1000, escValDedLeg = 100, "
                             "escValBaseCalc = 900, escImpRespProp = 45, escImpST = 5, "
                             "escSubTotARec = 50, escImpRetSubst = 7.5, escImpRetRespSol = 2.5, "
                             "escImpRetCPOM = 1, escTotRec = 61 where ") +
              ordinary.condition());
    // The taken-services subtotal of 10,00 is stored nowhere: it is 7,50 plus 2,50, while the
    // provided subtotal of 50 comes from escSubTotARec.
    EXPECT_EQ(Shown(LoadSummary(db(), ordinary)),
              QStringList({"[Base de cálculo]", "Receita Bruta=1.000,00", "Deduções Legais=100,00",
                           "Base de cálculo=900,00", "[Imposto devido - Serviços Prestados]",
                           "Imposto de responsabilidade própria=45,00",
                           "Imposto retido por substituição tributária=5,00", "Subtotal=50,00",
                           "[Imposto devido - Serviços Tomados]",
                           "Imposto retido de contribuinte substituído=7,50",
                           "Imposto retido por responsabilidade solidária=2,50", "Subtotal=10,00",
                           "Imposto retido por falta de inscrição no CPOM=1,00",
                           "Total do Imposto Devido=61,00"}));

    // A taxi bookkeeping at 200812, before April 2009, with a UFM that must show all four
    // decimals.
    const BookkeepingKey taxi = bookkeeping(8, 0, 200812, 0, "A", {{"dcmValUFM", 1.2345}});
    db().exec(QStringLiteral("update Escrit set escNumVeicProf = 3, escQtdUFM = 15 where ") +
              taxi.condition());
    const QStringList shown = Shown(LoadSummary(db(), taxi));
    EXPECT_TRUE(shown.contains("Nº de Veiculos=3"));
    EXPECT_TRUE(shown.contains("Valor da UFM no mês=1,2345"));
    EXPECT_FALSE(shown.join('|').contains("CPOM"));

    // Type 5 was never added for 202401, so the summary is empty.
    EXPECT_TRUE(LoadSummary(db(), {kInsc, 202401, 0, 5, 0}).empty());  // no such bookkeeping
}

TEST_P(Summary, TheGeneralSummaryTotalsEachTypeAndTheCompensation) {
    // The declaration's total of 70 heads the general summary; each type then shows its escTotRec,
    // 60 and 10, under its own caption.
    const BookkeepingKey a = bookkeeping(1, 0, 202401, 0, "A",
                                         {{"dcmTotRec", 70.0},
                                          {"dcmSaldoAtual", 3.0},
                                          {"dcmImpAComp", 4.0},
                                          {"dcmImpComp", 2.0},
                                          {"dcmSaldoFinal", 5.0},
                                          {"dcmValRecOutGuias", 0.0}});
    const BookkeepingKey b = bookkeeping(4, 0, 202401);
    db().exec(QStringLiteral("update Escrit set escTotRec = 60 where ") + a.condition());
    db().exec(QStringLiteral("update Escrit set escTotRec = 10 where ") + b.condition());
    EXPECT_EQ(Shown(LoadGeneralSummary(db(), a.declaration())),
              QStringList({"Total a recolher=70,00", "Demais empresas=60,00",
                           "Empresa seguradora, companhia de aviação e outras=10,00",
                           "[Resumo da Compensação (exceto Construção Civil)]",
                           "Saldo Transferido do mês anterior=3,00", "Imposto a Compensar=4,00",
                           "Imposto compensado=2,00", "Saldo a transferir=5,00",
                           "Valor recolhido em outras guias=0,00"}));
    // No declaration exists for 202402, so nothing is shown.
    EXPECT_TRUE(LoadGeneralSummary(db(), {kInsc, 202402, 0}).empty());
}

}  // namespace
