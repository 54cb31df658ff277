#include "CalcFixture.h"

#include "Session.h"
#include "db/Dataset.h"
#include "entry/EntryFrame.h"
#include "entry/RulesRegistry.h"
#include "model/Bookkeeping.h"
#include "rules/MovCtaServRules.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::OnEachEngine;

namespace {

// A bank with an open bookkeeping of January 2024 and a chart of two accounts.
class ContasServico : public OnEachEngine<vardo::test::CalcFixture> {
protected:
    void SetUp() override {
        OnEachEngine<CalcFixture>::SetUp();
        if (stopped()) return;
        key = bookkeeping(TipoEsc::RegEsp);
        conta("1.01", "Tarifas", 5);
        conta("1.02", "Comissões", 2);
    }
    void conta(const QString& cod, const QString& desc, double aliq) {
        Insert(db(), "CtaServ",
               {{"ctrInscMun", kInsc}, {"ctaCod", cod}, {"ctaDesc", desc}, {"ctaAliq", aliq}});
    }
    void movimento(const BookkeepingKey& k, const QString& cod, double anterior, double atual,
                   const QString& desc = "Antiga", double aliq = 3) {
        document("MovCtaServ", k,
                 {{"mcsCodCta", cod},
                  {"mcsNomeConta", desc},
                  {"mcsAliq", aliq},
                  {"mcsSldMesAnt", anterior},
                  {"mcsSldMesAtual", atual}});
    }
    // Each row: code|description|rate|previous|current, as stored (a code's
    // trailing blanks are no part of it, and a char column of PostgreSQL
    // gives none back).
    QStringList linhas(const BookkeepingKey& k) {
        return Column(db(),
                      QStringLiteral("select rtrim(mcsCodCta) || '|' || mcsNomeConta || '|' || "
                                     "cast(mcsAliq as integer) || '|' || "
                                     "cast(mcsSldMesAnt as integer) || '|' || "
                                     "cast(mcsSldMesAtual as integer) from MovCtaServ "
                                     "where ") +
                          k.condition() + QStringLiteral(" order by mcsCodCta"));
    }
    // The frame's dataset over the bookkeeping, or the inclusion form's.
    std::unique_ptr<Dataset> frame(const char* name, const BookkeepingKey& k) {
        auto ds = std::make_unique<Dataset>(db(), "MovCtaServ");
        rules = AttachFrameRules(*EntryFrameByName(name), *ds, ui, k);
        ds->open();
        return ds;
    }

    BookkeepingKey key;
    RecordingInteraction ui;
    std::unique_ptr<DatasetRules> rules;
};

// An account added to the chart comes in with zero balances, one that left
// it goes with its balances, one that stayed takes the chart's description
// and rate and keeps its balances, even stored with a trailing blank. A
// prepared declaration that changed is open again; a rectifying one keeps
// its accounts as typed.
TEST_P(ContasServico, TheAccountsFollowTheChartWhenTheScreenIsEntered) {
    movimento(key, "1.01 ", 100, 300);
    movimento(key, "9.99", 50, 80);
    const BookkeepingKey retificadora = bookkeeping(TipoEsc::RegEsp, 0, kCompet, 21);
    movimento(retificadora, "9.99", 50, 80);
    db().exec("update DclMensal set dcmSituacao = 'P' where dcmSeq = 0");
    db().exec("update Escrit set escSituacao = 'P' where dcmSeq = 0");

    auto ds = frame("TfrDclMensSrvPrestRegEsp", key);
    EXPECT_EQ(EntraContasServico(FrameContext{*session, ui, key, true, *ds}), -1);
    EXPECT_EQ(linhas(key), QStringList({"1.01|Tarifas|5|100|300", "1.02|Comissões|2|0|0"}));
    EXPECT_EQ(db().scalar("select dcmSituacao from DclMensal where dcmSeq = 0").toString(), "A");
    EXPECT_FALSE(SincronizaContas(db(), ui, key));  // nothing left to change

    EntraContasServico(FrameContext{*session, ui, retificadora, true, *ds});
    EXPECT_EQ(linhas(retificadora), QStringList({"9.99|Antiga|3|50|80"}));
}

// Without movement this month's balance is the month before's: no base, no
// tax, whatever was typed.
TEST_P(ContasServico, WithoutMovementEveryAccountHasNoBase) {
    db().exec("update Escrit set escSemMovimento = 'V'");
    movimento(key, "1.01", 1000, 1500);
    auto ds = frame("TfrDclMensSrvPrestRegEsp", key);
    EntraContasServico(FrameContext{*session, ui, key, true, *ds});
    ds->refresh();
    ASSERT_EQ(ds->rowCount(), 2);
    for (int row = 0; row < ds->rowCount(); ++row) {
        EXPECT_EQ(BaseCalculoConta(*ds, row), 0);
        EXPECT_EQ(ImpostoConta(*ds, row), 0);
    }
    EXPECT_EQ(linhas(key).first(), "1.01|Tarifas|5|1000|1000");
}

VARDO_ON_EACH_ENGINE(ContasServico);

class ContasServicoSQLite : public vardo::test::CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        key = bookkeeping(TipoEsc::RegEsp, 0, kCompet, 21);
        document("MovCtaServ", key,
                 {{"mcsCodCta", "1.01"},
                  {"mcsNomeConta", "Tarifas"},
                  {"mcsAliq", 5},
                  {"mcsSldMesAnt", 100},
                  {"mcsSldMesAtual", 300}});
    }
    std::unique_ptr<Dataset> frame(const char* name) {
        auto ds = std::make_unique<Dataset>(db(), "MovCtaServ");
        rules = AttachFrameRules(*EntryFrameByName(name), *ds, ui, key);
        ds->open();
        return ds;
    }
    // The refusal's message and the column it puts the keyboard in.
    static QString refusal(Dataset& ds) {
        try {
            ds.post();
        } catch (const ColumnRejection& r) {
            return r.message() + " @" + ds.table().columns[size_t(r.column())].name;
        } catch (const Rejection& r) {
            return r.message();
        }
        return {};
    }
    QStringList stored() {
        return Column(db(),
                      "select mcsCodCta || ':' || cast(mcsSldMesAnt as integer) || ':' || "
                      "cast(mcsSldMesAtual as integer) from MovCtaServ order by mcsCodCta");
    }

    BookkeepingKey key;
    RecordingInteraction ui;
    std::unique_ptr<DatasetRules> rules;
};

// The inclusion form asks for each value in turn, with the field to put
// right; then every row's checks: no balance going down, no account twice
// (blanks around the code do not make another). Nothing refused is stored.
TEST_F(ContasServicoSQLite, TheInclusionFormRefusesWhatIsMissingOrRepeated) {
    const QString negativo = QString::fromUtf8(
        "Saldo das contas de serviço não pode ser negativo. Verifique se você digitou "
        "corretamente o saldo do mês atual ou se não houve um ajuste de saldo das contas de "
        "receita em relação ao mês anterior. @mcsSldMesAtual");
    struct Case {
        const char *cod, *desc, *aliq, *anterior, *atual;
        QString message;
    } cases[] = {
        {"", "Juros", "5,0", "1", "2", "Código da conta deve ser informado. @mcsCodCta"},
        {"2.01", " ", "5,0", "1", "2", "Descrição da conta deve ser informada. @mcsNomeConta"},
        {"2.01", "Juros", "", "1", "2", "Selecione a Alíquota. @mcsAliq"},
        {"2.01", "Juros", "5,0", "", "2",
         "Saldo do mês anterior inválido ou não informado. @mcsSldMesAnt"},
        {"2.01", "Juros", "5,0", "1", "",
         "Saldo do mês atual inválido ou não informado. @mcsSldMesAtual"},
        {"2.01", "Juros", "5,0", "1000", "900", negativo},
        {"1.01 ", "Juros", "5,0", "1", "2", "Conta já cadastrada no Plano de Contas @mcsCodCta"},
    };
    auto ds = frame("TfmIncluiMovCtaServ");
    for (const Case& c : cases) {
        ds->append();
        for (auto [column, text] : {std::pair{"mcsCodCta", c.cod},
                                    {"mcsNomeConta", c.desc},
                                    {"mcsAliq", c.aliq},
                                    {"mcsSldMesAnt", c.anterior},
                                    {"mcsSldMesAtual", c.atual}})
            ds->setText(column, text);
        EXPECT_EQ(refusal(*ds), c.message) << c.cod << "/" << c.desc << "/" << c.aliq;
        ds->cancel();
    }
    // A balance that is no number is refused as it is typed.
    ds->append();
    EXPECT_EQ(vardo::test::RefusalMessage([&] { ds->setText("mcsSldMesAnt", "12a"); }),
              QString::fromUtf8("Saldo do mês anterior inválido ou não informado."));
    ds->cancel();
    EXPECT_EQ(stored(), QStringList({"1.01:100:300"}));

    ds->append();
    for (auto [column, text] : {std::pair{"mcsCodCta", " 2.01 "},
                                {"mcsNomeConta", "Juros"},
                                {"mcsAliq", "2,5"},
                                {"mcsSldMesAnt", "40"},
                                {"mcsSldMesAtual", "40"}})
        ds->setText(column, text);
    EXPECT_EQ(refusal(*ds), "");
    EXPECT_EQ(stored(), QStringList({"1.01:100:300", "2.01:40:40"}));
}

// A row of the grid: balances going down are refused, equal ones are no
// base; a code changed to another account's is refused, changed only in its
// blanks it is still the row's own.
TEST_F(ContasServicoSQLite, TheGridRefusesBalancesGoingDownAndAnotherAccountsCode) {
    document("MovCtaServ", key,
             {{"mcsCodCta", "1.02"}, {"mcsAliq", 5}, {"mcsSldMesAnt", 0}, {"mcsSldMesAtual", 0}});
    auto ds = frame("TfrDclMensSrvPrestRegEsp");
    ASSERT_EQ(ds->rowCount(), 2);
    ds->setCurrent(0);
    ds->setText("mcsSldMesAnt", "1.000,00");
    ds->setText("mcsSldMesAtual", "900,00");
    EXPECT_TRUE(refusal(*ds).startsWith("Saldo das contas de serviço não pode ser negativo."));
    ds->setText("mcsSldMesAtual", "1.000,00");
    EXPECT_EQ(refusal(*ds), "");
    EXPECT_EQ(BaseCalculoConta(*ds, 0), 0);

    ds->setText("mcsCodCta", "1.02");
    EXPECT_EQ(refusal(*ds), "Conta já cadastrada no Plano de Contas @mcsCodCta");
    ds->setText("mcsCodCta", "1.01 ");
    EXPECT_EQ(refusal(*ds), "");
}

// "Limpar Mês Anterior" empties every balance of the month before, only
// when the question is answered Yes.
TEST_F(ContasServicoSQLite, ClearingTheMonthBeforeAsksFirst) {
    auto ds = frame("TfrDclMensSrvPrestRegEsp");
    for (const bool yes : {false, true}) {
        ui.answerConfirm(yes);
        const FrameOutcome o = LimpaMesAnterior(FrameContext{*session, ui, key, true, *ds});
        EXPECT_EQ(o.stored, yes);
        EXPECT_EQ(stored(), QStringList({yes ? "1.01:0:300" : "1.01:100:300"}));
    }
}

// "Excluir" of a rectifying declaration's accounts takes the chosen one
// after the question; a sent declaration keeps its accounts.
TEST_F(ContasServicoSQLite, DeletingAnAccountAsksAndKeepsASentDeclarationsRows) {
    auto ds = frame("TfrDclMensSrvPrestRegEsp");
    for (const bool yes : {false, true}) {
        ui.answerConfirm(yes);
        const FrameOutcome o = ExcluiContaNaTela(FrameContext{*session, ui, key, true, *ds, {0}});
        EXPECT_EQ(o.stored, yes);
        EXPECT_EQ(stored(), yes ? QStringList() : QStringList({"1.01:100:300"}));
    }
    const BookkeepingKey enviada = bookkeeping(TipoEsc::RegEsp, 0, 202312, 0, "E");
    document("MovCtaServ", enviada,
             {{"mcsCodCta", "1.01"}, {"mcsAliq", 5}, {"mcsSldMesAnt", 0}, {"mcsSldMesAtual", 0}});
    Dataset sent(db(), "MovCtaServ");
    const auto sentRules =
        AttachFrameRules(*EntryFrameByName("TfrDclMensSrvPrestRegEsp"), sent, ui, enviada);
    sent.open();
    ui.answerConfirm(true);
    EXPECT_FALSE(vardo::test::RefusalMessage([&] {
                     ExcluiContaNaTela(FrameContext{*session, ui, enviada, true, sent, {0}});
                 }).isEmpty());
    EXPECT_EQ(db().count("select count(*) from MovCtaServ where dcmCompet = 202312"), 1);
}

// The totals under the grid: the balances, the bases and the taxes, each
// row's figure cut to the cent before it is summed.
TEST_F(ContasServicoSQLite, TheTotalsSumEachRowCutToTheCent) {
    document(
        "MovCtaServ", key,
        {{"mcsCodCta", "1.02"}, {"mcsAliq", 3}, {"mcsSldMesAnt", 0}, {"mcsSldMesAtual", 0.33}});
    auto ds = frame("TfrDclMensSrvPrestRegEsp");
    const auto totals = EntryTotals(*EntryFrameByName("TfrDclMensSrvPrestRegEsp"), *ds);
    ASSERT_EQ(totals.size(), 4u);
    EXPECT_DOUBLE_EQ(totals[0].second, 100);
    EXPECT_DOUBLE_EQ(totals[1].second, 300.33);
    EXPECT_DOUBLE_EQ(totals[2].second, 200.33);
    // 10,00 and 0,0099 cut to 0,00.
    EXPECT_DOUBLE_EQ(totals[3].second, 10);
}

}  // namespace
