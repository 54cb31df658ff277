#include "CalcFixture.h"
#include "TestHome.h"

#include "Interaction.h"
#include "db/Dataset.h"
#include "entry/RulesRegistry.h"
#include "model/Bookkeeping.h"
#include "model/Declaration.h"
#include "rules/CCivObraRules.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::Insert;
using vardo::test::RefusalMessage;
using vardo::test::Row;

namespace {

// The tabs a work shows follow its qualification and deduction kind; the
// general part (work 0) shows only what belongs to no work.
TEST(AbasDaObra, FollowTheQualificationAndTheDeductionKind) {
    const std::vector<int> tabs = {15, 1, 19, 16, 17, 18, 2, 20, 3, 24};
    struct Case {
        int qualif;
        const char* tipoDed;
        std::vector<int> shown;
    } cases[] = {
        {0, "0", {15, 2, 20, 3, 24}},
        {1, "C", {15, 1, 17, 18, 2, 20, 3, 24}},
        {3, "E", {15, 1, 18, 2, 20, 3, 24}},
        {4, "C", {15, 19, 16, 17, 3, 24}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AbasDaObra(tabs, c.qualif, c.tipoDed), c.shown) << c.qualif << c.tipoDed;
}

// A declaration of competence 202401 with its general part (work 0) and work
// 1, whose row the works screen edits.
class Obras : public CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        if (stopped()) return;
        for (int sub : {0, 1}) {
            const BookkeepingKey k = bookkeeping(TipoEsc::CCiv, sub);
            document("CCivObra", k,
                     {{"obrPrimDecl", "V"},
                      {"obrTipoDed", sub == 0 ? "0" : "C"},
                      {"obrQualif", sub == 0 ? QVariant(0) : QVariant()},
                      {"obrMatricula", QString::number(sub)}});
        }
    }
    struct Tela {
        std::unique_ptr<Dataset> ds;
        std::unique_ptr<DatasetRules> rules;
    };
    // The form of one work, as the works screen shows it under its list.
    Tela obra(int sub) {
        Tela t{std::make_unique<Dataset>(db(), "CCivObra"), nullptr};
        t.rules = AttachFrameRules(*EntryFrameByName("TfrDclMensCCivObra"), *t.ds, ui, key(0));
        t.ds->setFilter({{"ctrInscMun", kInsc},
                         {"dcmCompet", kCompet},
                         {"dcmSeq", 0},
                         {"escTipoEsc", TipoEsc::CCiv},
                         {"escNumSubDecl", sub}});
        t.ds->open();
        return t;
    }
    static BookkeepingKey key(int sub) { return {kInsc, kCompet, 0, TipoEsc::CCiv, sub}; }
    QString work(int sub, const char* columns) {
        return Row(db(), QStringLiteral("select %1 from CCivObra where escNumSubDecl = %2")
                             .arg(QLatin1String(columns))
                             .arg(sub));
    }
    RecordingInteraction ui;
};

// The qualification and the deduction kind follow one another; the estimate
// is 60 % or 70 %; the dates are checked as they are typed.
TEST_F(Obras, TheWorkRowFollowsItsRules) {
    Tela t = obra(1);
    t.ds->setText("obrQualif", "1");
    t.ds->setText("obrTipoDed", "E");
    EXPECT_EQ(RefusalMessage([&] { t.ds->setText("obrPercEstim", "65,00"); }),
              QString::fromUtf8(
                  "Valor de percentual de dedução de materias deve ser igual a 60% ou 70%"));
    t.ds->setText("obrPercEstim", "70,00");
    t.ds->post();
    EXPECT_EQ(work(1, "obrQualif, obrTipoDed, obrPercEstim"), "1/E/70");
    // An administrator's materials are proven: no estimate is left.
    t.ds->setText("obrQualif", "2");
    t.ds->post();
    EXPECT_EQ(work(1, "obrQualif, obrTipoDed, obrPercEstim, obrSalAdic"), "2/C/0/0");

    const struct {
        const char* column;
        const char* text;
        const char* message;
    } dates[] = {
        {"obrDtInicio", "31/02/2024", "A data digitado não é uma data válida."},
        {"obrDtInicio", "", "A data digitado não é uma data válida."},
        {"obrDtFim", "01/12/2023", "A data final é inferior à data inicial."},
    };
    t.ds->setText("obrDtInicio", "10/01/2024");
    for (const auto& d : dates)
        EXPECT_EQ(RefusalMessage([&] { t.ds->setText(d.column, d.text); }),
                  QString::fromUtf8(d.message))
            << d.column << " " << d.text;
    // With a committed unit the start stays in the competence month.
    Insert(db(), "UnidAlien",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", kCompet},
            {"dcmSeq", 0},
            {"escTipoEsc", TipoEsc::CCiv},
            {"escNumSubDecl", 1},
            {"ualNumUnid", "1"},
            {"ualComprom", "V"}});
    EXPECT_TRUE(RefusalMessage([&] { t.ds->setText("obrDtInicio", "10/02/2024"); })
                    .startsWith(QString::fromUtf8("Esta obra já possui Unidade Compromissada")));

    // The credit carried over is a negative base.
    EXPECT_EQ(RefusalMessage([&] { t.ds->setText("obrCredMesAnt", "100,00"); }),
              QString::fromUtf8("Crédito da obra no mês anterior deve ser negativo"));
    t.ds->setText("obrCredMesAnt", "-100,00");
    t.ds->post();
    EXPECT_EQ(work(1, "obrCredMesAnt"), "-100");
}

// Before the works screen is left: the qualification, and a development's
// budget, each refusal naming the field to put right.
TEST_F(Obras, LeavingTheScreenNeedsTheWorksData) {
    Tela t = obra(1);
    auto refusal = [&]() -> std::pair<QString, QString> {
        try {
            ConfereObraAoSair(*t.ds);
        } catch (const ColumnRejection& r) {
            return {r.message(), QLatin1String(t.ds->table().columns[size_t(r.column())].name)};
        }
        return {};
    };
    EXPECT_EQ(refusal(),
              std::pair(QString::fromUtf8("O Campo \"Qualificação do declarante\" não foi informado"),
                        QString("obrQualif")));
    t.ds->setValue("obrQualif", 4);
    EXPECT_EQ(refusal().second, "obrValCUBMes");
    t.ds->setValue("obrValCUBMes", 2.0);
    EXPECT_EQ(refusal(),
              std::pair(QString::fromUtf8(
                            "O Campo \"Área de Construção Global (m²)\"  não foi informado"),
                        QString("obrAreaConst")));
    const std::pair<const char*, QVariant> filled[] = {
        {"obrAreaConst", 1000.0},
        {"obrMatRI", "RI-1"},
        {"obrNumUnid", 10},
        {"obrQuotaTerr", 10.0},
        {"obrDtInicio", QDateTime(QDate(2024, 1, 1), QTime(0, 0))},
        {"obrDtFim", QDateTime(QDate(2026, 1, 1), QTime(0, 0))},
        {"obrValCUBPond", 1.6}};
    for (const auto& [column, value] : filled) t.ds->setValue(column, value);
    EXPECT_EQ(refusal(), std::pair(QString::fromUtf8(
                                       "O Campo \"Valor Orçado (R$)\" deve ser maior que Zero."),
                                   QString("obrValOrcObra")));
    t.ds->setValue("obrValOrcObra", 1000000.0);
    EXPECT_EQ(refusal(), (std::pair<QString, QString>{}));
}

// Works are added under the next free number and deleted with all they
// hold; the general part stays; a declaration left without an open
// bookkeeping is prepared.
TEST_F(Obras, AddingAndDeletingWorks) {
    const DeclarationKey decl{kInsc, kCompet, 0};
    EXPECT_EQ(IncluiObra(db(), ui, decl, "123", "Rua B", "I"), 2);
    EXPECT_EQ(work(2, "obrMatricula, obrEnd, obrPrimDecl, obrTipoDed, obrIdentMatricula"),
              "123/Rua B/V/C/I");
    EXPECT_EQ(RefusalMessage([&] { IncluiObra(db(), ui, decl, "000", "Rua C", "I"); }),
              QString::fromUtf8("O número da matrícula da obra não pode ser zero."));

    EXPECT_EQ(RefusalMessage([&] { ExcluiObra(db(), key(0)); }),
              QString::fromUtf8("Obra 0 (zero) não pode ser excluída"));
    db().exec("update Escrit set escSituacao = 'E' where escNumSubDecl = 2");
    EXPECT_EQ(RefusalMessage([&] { ExcluiObra(db(), key(2)); }),
              QString::fromUtf8("Não é permitido excluir uma escrituração fechada."));

    service(key(1), {{"svpValServ", 100.0}});
    db().exec("update Escrit set escSituacao = 'P' where escNumSubDecl <> 1");
    ExcluiObra(db(), key(1));
    EXPECT_EQ(db().count("select count(*) from ServPrest"), 0);
    EXPECT_EQ(db().count("select count(*) from CCivObra where escNumSubDecl = 1"), 0);
    EXPECT_EQ(Row(db(), "select dcmSituacao from DclMensal"), "P");
}

// A work's later rows follow the initial data of its first declaration;
// a declaration that may no longer change and differs needs rectifying.
TEST_F(Obras, LaterRowsFollowTheFirstDeclaration) {
    const BookkeepingKey first = bookkeeping(TipoEsc::CCiv, 1, 202312);
    document("CCivObra", first,
             {{"obrPrimDecl", "V"},
              {"obrEnd", "Rua A"},
              {"obrQualif", 1},
              {"obrTipoDed", "E"},
              {"obrPercEstim", 60.0}});
    db().exec("update CCivObra set obrPrimDecl = 'F', obrEnd = 'Rua X', obrQualif = 3 where "
              "dcmCompet = 202401 and escNumSubDecl = 1");
    const DeclarationKey decl{kInsc, kCompet, 0};
    EXPECT_TRUE(AlinhaDadosIniciais(db(), decl, false));
    EXPECT_EQ(work(1, "obrEnd, obrQualif"), "Rua X/3");
    db().exec("update Escrit set escSituacao = 'R' where dcmCompet = 202401");
    EXPECT_FALSE(AlinhaDadosIniciais(db(), decl, false));
    EXPECT_FALSE(AlinhaDadosIniciais(db(), decl, true));
    EXPECT_EQ(Row(db(), "select obrEnd, obrQualif, obrTipoDed, obrPercEstim from CCivObra where "
                        "dcmCompet = 202401 and escNumSubDecl = 1"),
              "Rua A/1/E/60");
}

}  // namespace
