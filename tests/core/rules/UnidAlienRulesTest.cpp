#include "CalcFixture.h"
#include "TestHome.h"

#include "Interaction.h"
#include "calc/RecalculaDeclaracao.h"
#include "db/Dataset.h"
#include "entry/RulesRegistry.h"
#include "model/Bookkeeping.h"
#include "rules/UnidAlienRules.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::Insert;
using vardo::test::RefusalMessage;
using vardo::test::Row;

namespace {

// A real-estate development (work 1, qualification 4) budgeted at
// 1.000.000,00 with the CUB at 1,6000 and 2,0000 this month; the land is 10 %
// of a sale. Its units go through the rules of the units tab and of the
// committed units' grid, as the window and entry-add reach them.
class UnidadesObra : public CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        if (stopped()) return;
        work(kCompet, 2.0);
    }
    BookkeepingKey work(int compet, double cubMes) {
        const BookkeepingKey k = bookkeeping(TipoEsc::CCiv, 1, compet);
        document("CCivObra", k,
                 {{"obrQualif", 4},
                  {"obrTipoDed", "C"},
                  {"obrConc", "F"},
                  {"obrPrimDecl", compet == kCompet ? "V" : "F"},
                  {"obrValOrcObra", 1000000.0},
                  {"obrValCUBPond", 1.6},
                  {"obrValCUBMes", cubMes},
                  {"obrQuotaTerr", 10.0},
                  {"obrSalAdic", 50000.0}});
        return k;
    }
    struct Grid {
        std::unique_ptr<Dataset> ds;
        std::unique_ptr<DatasetRules> rules;
    };
    Grid grid(const EntryFrameDef& def, const BookkeepingKey& k) {
        Grid g{std::make_unique<Dataset>(db(), "UnidAlien"), nullptr};
        g.rules = AttachFrameRules(def, *g.ds, ui, k);
        g.ds->open();
        return g;
    }
    const EntryFrameDef& sold() { return *EntryFrameByCode(Tela::CCivUnidAlien); }
    const EntryFrameDef& committed() { return *EntryFrameByName("TfrDclMensCCivUnidCompr"); }
    QString unit(const char* numero, const char* columns) {
        return Row(db(), QStringLiteral("select %1 from UnidAlien where ualNumUnid = '%2' order "
                                        "by dcmCompet desc")
                             .arg(columns, numero));
    }

    const BookkeepingKey obra{kInsc, kCompet, 0, TipoEsc::CCiv, 1};
    RecordingInteraction ui;
};

// A committed unit's sale value follows the budget at the month's CUB:
// 0,25 × 1.000.000,00 × 2,0000 / 1,6000 = 312.500,00, with no land share; a
// unit sold this month holds its land share and no figures yet. A month later
// the recalculation puts both through the same check: the CUB of 2,5000 gives
// the committed unit 390.625,00, and the sold unit gets its figures.
TEST_F(UnidadesObra, TheUnitCheckOnEntryAndOnRecalculation) {
    {
        Grid c = grid(committed(), obra);
        c.ds->append();
        c.ds->setText("ualNumUnid", " 101a ");
        c.ds->setText("ualFracIdeal", "0,25");
        c.ds->post();
        Grid s = grid(sold(), obra);
        s.ds->append();
        s.ds->setText("ualNumUnid", "201");
        s.ds->setText("ualFracIdeal", "0,1");
        s.ds->setText("ualDtVenda", "15/01/2024");
        s.ds->setText("ualValVenda", "200.000,00");
        s.ds->post();
    }
    EXPECT_EQ(unit("101A", "ualComprom, ualValVenda, ualQtTerr"), "V/312500/0");
    EXPECT_EQ(unit("201", "ualQtTerr, ualEmpTotal, ualEmpReal, ualBaseCalc, ualImpDev"),
              "20000/0/0/0/0");
    // Dated the month before, the committed unit already has its figures.
    EXPECT_EQ(unit("101A", "ualEmpTotal"), "312500");

    const BookkeepingKey feb = work(202402, 2.5);
    db().exec("insert into UnidAlien (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
              "ualNumUnid, ualFracIdeal, ualQtTerr, ualDtVenda, ualValVenda, ualEmpReal, "
              "ualEmpTotal, ualDeducoes, ualBaseCalc, ualImpDev, ualComprom) select ctrInscMun, "
              "202402, dcmSeq, escTipoEsc, escNumSubDecl, ualNumUnid, ualFracIdeal, ualQtTerr, "
              "ualDtVenda, ualValVenda, ualEmpReal, ualEmpTotal, ualDeducoes, ualBaseCalc, "
              "ualImpDev, ualComprom from UnidAlien");
    RecalculaEscrituracao(db(), ui, feb);
    EXPECT_EQ(unit("101A", "ualValVenda"), "390625");
    EXPECT_EQ(unit("201", "ualEmpTotal"), "180000");
    EXPECT_NE(unit("201", "ualEmpReal"), "0");
}

// What the check and the grid refuse, each with its message and nothing
// stored; the sale date outside the month goes back to its first day.
TEST_F(UnidadesObra, RefusalsLeaveNothingStored) {
    Grid s = grid(sold(), obra);
    s.ds->append();
    s.ds->setText("ualNumUnid", "301");
    s.ds->setValue("ualFracIdeal", QVariant());
    EXPECT_EQ(RefusalMessage([&] { s.ds->post(); }), QString::fromUtf8("Fração ideal não foi informado"));
    s.ds->setText("ualFracIdeal", "0,1");
    EXPECT_EQ(RefusalMessage([&] { s.ds->setText("ualDtVenda", "01/02/2024"); }),
              QString::fromUtf8("Não é permitido lançar datas superiores a competência."));
    EXPECT_EQ(s.ds->value("ualDtVenda").toDate(), QDate(2024, 1, 1));
    EXPECT_TRUE(RefusalMessage([&] { s.ds->setText("ualDtVenda", "31/12/2023"); })
                    .startsWith(QString::fromUtf8("Documento de competência anterior")));
    s.ds->setText("ualValVenda", "1.000,00");
    s.ds->post();
    s.ds->append();
    s.ds->setText("ualNumUnid", "301");
    s.ds->setText("ualFracIdeal", "0,2");
    EXPECT_EQ(RefusalMessage([&] { s.ds->post(); }),
              QString::fromUtf8("Esta unidade já foi incluída."));
    s.ds->cancel();
    EXPECT_EQ(db().count("select count(*) from UnidAlien"), 1);

    // A committed unit is deleted where it was entered, not on the units tab;
    // a unit of an earlier month is kept without a word.
    Grid c = grid(committed(), obra);
    c.ds->append();
    c.ds->setText("ualNumUnid", "9");
    c.ds->setText("ualFracIdeal", "0,1");
    c.ds->post();
    db().exec("update UnidAlien set ualDtVenda = ? where ualNumUnid = '301'",
              {QDateTime(QDate(2023, 6, 10), QTime(0, 0))});
    s.ds->refresh();
    ASSERT_TRUE(s.ds->locate("ualNumUnid", "9"));
    EXPECT_TRUE(RefusalMessage([&] { s.ds->remove(); })
                    .startsWith(QString::fromUtf8("Esta unidade foi cadastrada como sendo compromissada")));
    ASSERT_TRUE(s.ds->locate("ualNumUnid", "301"));
    EXPECT_EQ(RefusalMessage([&] { s.ds->remove(); }), QString());
    EXPECT_EQ(db().count("select count(*) from UnidAlien"), 2);
    c.ds->refresh();
    ASSERT_TRUE(c.ds->locate("ualNumUnid", "9"));
    c.ds->remove();
    EXPECT_EQ(db().count("select count(*) from UnidAlien"), 1);
}

}  // namespace
