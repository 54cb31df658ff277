/*
 * Tests the annual declaration on each engine: creating it with its twelve months and prompting
 * for the base year. It covers the period and exercise rules enforced once DclAnualRules is
 * attached to a Dataset, and closing with its confirmation, required fields and purpose checks. It
 * also covers the register snapshot kept while the declaration is open, and monthly revenue entry.
 * The clock is fixed for each test. Helpers create, fill and close a declaration through a
 * recording interaction shared by a test's calls.
 */
#include "EngineFixture.h"

#include "Clock.h"
#include "Interaction.h"
#include "Rejection.h"
#include "Session.h"
#include "db/Dataset.h"
#include "declaration/DeclaracaoAnual.h"
#include "rules/DclAnualRules.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::EngineFixture;
using vardo::test::Insert;
using vardo::test::OnEachEngine;

namespace {

constexpr int kInsc = 123420;

class DeclaracaoAnualTest : public OnEachEngine<EngineFixture> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // When the base setup has stopped the test, neither the clock nor the register row is set
        // up.
        if (stopped()) return;
        // Fixed at 10 March 2024; the first declaration for base year 2023 comes out with exercise
        // 2024.
        Clock::setFixed(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        Insert(db(), "CadContrib",
               {{"ctrInscMun", kInsc},
                {"ctrCNPJCPF", "11222333000181"},
                {"ctrNome", "Oficina Alfa"},
                {"ctrAtivServ", 2},
                {"ctrAtivEco2", "1401"},
                {"ctrDescAtiv2", "Conserto"},
                {"ctrAtivEco4", "4520"},
                {"ctrDescAtiv4", "Manutenção"},
                {"ctrNatJur", 12},
                {"ctrTemPlCtas", "F"}});
    }
    void TearDown() override {
        // Clears the fixed clock with an empty time before the base teardown.
        Clock::setFixed({});
        EngineFixture::TearDown();
    }
    // A failed creation is reported, but a default key is returned so the test can continue.
    DeclaracaoAnualKey cria(int ano) {
        const auto key = CriaDeclaracaoAnual(db(), ui, kInsc, ano);
        EXPECT_TRUE(key.has_value());
        return key.value_or(DeclaracaoAnualKey{});
    }
    // Raw SQL bypasses the rules, so tests can put a declaration into any state or field value.
    void set(const DeclaracaoAnualKey& k, const QString& assignments) {
        db().exec(QStringLiteral("update DclAnual set ") + assignments + QStringLiteral(" where ") +
                  k.condition());
    }
    // The five required fields, filled for a "Normal" of the base year.
    void preenche(const DeclaracaoAnualKey& k, int finalidade) {
        set(k, QStringLiteral("dcaFinalidade = %1, dcaEnquadContr = 1, dcaBaseCalc = 1")
                   .arg(finalidade));
        // The period instead goes through a rules-attached dataset as text dates, so it is checked
        // against the base year like a user's entry.
        Dataset ds(db(), QStringLiteral("DclAnual"));
        DclAnualRules rules(ui, k.frames());
        rules.attach(ds);
        ds.setFilter({{QStringLiteral("ctrInscMun"), k.inscMun},
                      {QStringLiteral("dcaAnoBase"), k.anoBase},
                      {QStringLiteral("dcaSeq"), k.seq}});
        ds.open();
        ds.setText(QStringLiteral("dcaPerIni"), QStringLiteral("01/01/%1").arg(k.anoBase));
        ds.setText(QStringLiteral("dcaPerFin"), QStringLiteral("31/12/%1").arg(k.anoBase));
        ds.post();
    }
    // Answers yes to the question first. Returns the rejection's text, or empty when closing threw
    // nothing, which includes a close that returned false.
    QString fechaRecusa(const DeclaracaoAnualKey& k) {
        ui.answerConfirm(true);
        try {
            FechaDeclaracaoAnual(db(), ui, k);
        } catch (const Rejection& r) {
            return r.message();
        }
        return {};
    }
    QString situacao(const DeclaracaoAnualKey& k) { return SituacaoDeclaracaoAnual(db(), k); }
    RecordingInteraction ui;
};
VARDO_ON_EACH_ENGINE(DeclaracaoAnualTest);

TEST_P(DeclaracaoAnualTest, SequencesOfOneBaseYearAndTheOpenOneFirst) {
    const DeclaracaoAnualKey primeira = cria(2023);
    EXPECT_EQ(primeira.seq, 0);
    // Seq 0, and the row reads exercise 2024, state A, not delivered, not inactive.
    EXPECT_EQ(Column(db(), QStringLiteral("select dcaExerc || dcaSituacao || dcaEntregue || "
                                          "dcaEmpInativa from DclAnual")),
              QStringList{"2024AFF"});
    EXPECT_EQ(Column(db(), QStringLiteral("select iefMes from InfEcoFin order by iefMes")).size(),
              12);
    // While it is open no other comes in.
    EXPECT_FALSE(CriaDeclaracaoAnual(db(), ui, kInsc, 2023).has_value());
    EXPECT_EQ(ui.texts("error"), QStringList{QString::fromUtf8(kAnualAberta)});
    preenche(primeira, FinalidadeAnual::Normal);
    ui.answerConfirm(true);
    ASSERT_TRUE(FechaDeclaracaoAnual(db(), ui, primeira));
    // After closing, the next 2023 declaration gets seq 1 and its own twelve months, 24 rows in
    // all.
    EXPECT_EQ(cria(2023).seq, 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from InfEcoFin")).toInt(), 24);
}

// The base year is asked until it is a year after 2002; Cancel creates nothing.
TEST_P(DeclaracaoAnualTest, TheBaseYearPrompt) {
    // Three answers are refused, each with kAnoIncorreto, before 2023 is accepted.
    for (const char* wrong : {"", "abc", "2002"}) ui.answerText(QString::fromLatin1(wrong));
    ui.answerText(QStringLiteral("2023"));
    const auto key = NovaDeclaracaoAnual(db(), ui, kInsc);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->anoBase, 2023);
    EXPECT_EQ(ui.texts("error"), QStringList(3, QString::fromUtf8(kAnoIncorreto)));
    EXPECT_EQ(ui.texts("askText").first().toStdString(), "Ano Base (ex.2003):");

    // Setting the first to 'P' keeps it from blocking a new one, so Cancel is the only reason
    // nothing is created.
    db().exec(QStringLiteral("update DclAnual set dcaSituacao = 'P'"));
    ui.answerText(std::nullopt);
    EXPECT_FALSE(NovaDeclaracaoAnual(db(), ui, kInsc).has_value());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from DclAnual")).toInt(), 1);
}

TEST_P(DeclaracaoAnualTest, ThePeriodLiesInsideTheBaseYear) {
    const DeclaracaoAnualKey k = cria(2023);
    Dataset ds(db(), QStringLiteral("DclAnual"));
    DclAnualRules rules(ui, k.frames());
    rules.attach(ds);
    // The cases run in order on one row, and each refusal keeps the previous value. With
    // 10/10/2023 as the end, 11/10/2023 is an inverted start, and after post the start still reads
    // 01/01/2023.
    ds.setFilter({{QStringLiteral("ctrInscMun"), kInsc}});
    ds.open();
    struct Case {
        const char* column;
        const char* text;
        const char* refusal;  // nullptr: taken
    } cases[] = {
        {"dcaPerIni", "01/01/2023", nullptr},
        {"dcaPerFin", "31/12/2023", nullptr},
        {"dcaPerIni", "31/12/2022", kPeriodoForaDoAno},
        {"dcaPerFin", "01/01/2024", kPeriodoForaDoAno},
        {"dcaPerIni", "32/01/2023", kDataNaoValida},
        {"dcaPerFin", "10/10/2023", nullptr},
        {"dcaPerIni", "11/10/2023", kPeriodoInvertido},
        {"dcaExerc", "2002", kAnoIncorreto},
        {"dcaExerc", "", kAnoIncorreto},
        {"dcaExerc", "2025", nullptr},
    };
    for (const Case& c : cases) {
        QString refused;
        try {
            ds.setText(QLatin1String(c.column), QLatin1String(c.text));
        } catch (const Rejection& r) {
            refused = r.message();
        }
        EXPECT_EQ(refused, c.refusal ? QString::fromUtf8(c.refusal) : QString())
            << c.column << " " << c.text;
    }
    ds.post();
    EXPECT_EQ(Column(db(), QStringLiteral("select dcaExerc from DclAnual")), QStringList{"2025"});
    EXPECT_EQ(ds.text(QStringLiteral("dcaPerIni")).toStdString(), "01/01/2023");
}

TEST_P(DeclaracaoAnualTest, ClosingAsksThenWantsTheFieldsInOrder) {
    const DeclaracaoAnualKey k = cria(2023);
    ui.answerConfirm(false);
    EXPECT_FALSE(FechaDeclaracaoAnual(db(), ui, k));
    EXPECT_EQ(ui.texts("confirm"), QStringList{QString::fromUtf8(kPerguntaFechamentoAnual)});
    // Each round, closing is refused naming the first missing field, then that field is set. Both
    // period ends give the same message, so each end is checked on its own.
    const char* const steps[][2] = {
        {"dcaFinalidade = 1", "Campo \"Finalidade\" não foi informado"},
        {"dcaEnquadContr = 2", "Campo \"Enquadramento do declarante\" não foi informado"},
        {"dcaBaseCalc = 1", "Campo \"Base de cálculo do imposto\" não foi informado"},
        {"dcaPerIni = '2023-01-01'", "Campo \"Periodo Declarado\" não foi informado"},
        {"dcaPerFin = '2023-12-31'", "Campo \"Periodo Declarado\" não foi informado"},
    };
    for (const auto& [assignment, message] : steps) {
        EXPECT_EQ(fechaRecusa(k).toStdString(), message);
        set(k, QString::fromLatin1(assignment));
    }
    // Every refused close left it open ('A'); the final close makes it 'P'.
    EXPECT_EQ(situacao(k).toStdString(), "A");
    EXPECT_EQ(fechaRecusa(k), QString());
    EXPECT_EQ(situacao(k).toStdString(), "P");
}

// A rectifying declaration needs a closed (or sent) one of its base year; a
// normal one may not follow one.
TEST_P(DeclaracaoAnualTest, PurposeAgainstTheClosedDeclarationsOfTheYear) {
    // Both texts are compared verbatim, including their different line breaks.
    const std::string retificadoraSemFechada =
        "Não é possível fechar uma declaração anual para finalidade \"Retificadora\" se não "
        "houver outra declaração com o mesmo ano base e finalidade \"Normal\" ou \"Baixa\".\r\n"
        "Para fechar esta declaração, selecione outra finalidade.";
    const std::string normalComFechada =
        "Não é possível fechar uma declaração anual para finalidade normal ou baixa com um "
        "mesmo ano base de uma declaração já fechada.\rPara fechar esta declaração, selecione "
        "uma outra finalidade.";
    const DeclaracaoAnualKey primeira = cria(2023);
    preenche(primeira, FinalidadeAnual::Retificadora);
    EXPECT_EQ(fechaRecusa(primeira).toStdString(), retificadoraSemFechada);
    set(primeira, QStringLiteral("dcaFinalidade = 1"));
    // With purpose 1 the first closes, since no other declaration of 2023 is closed.
    EXPECT_EQ(fechaRecusa(primeira), QString());
    // Once sent it still counts as closed.
    set(primeira, QStringLiteral("dcaSituacao = 'E', dcaEntregue = 'V'"));

    // Even sent ('E', delivered), it still blocks a second Baixa of the same base year; purpose 3
    // then closes.
    const DeclaracaoAnualKey segunda = cria(2023);
    preenche(segunda, FinalidadeAnual::Baixa);
    EXPECT_EQ(fechaRecusa(segunda).toStdString(), normalComFechada);
    set(segunda, QStringLiteral("dcaFinalidade = 3"));
    EXPECT_EQ(fechaRecusa(segunda), QString());
    EXPECT_EQ(situacao(segunda).toStdString(), "P");
    // Another base year has nothing closed.
    const DeclaracaoAnualKey outroAno = cria(2022);
    preenche(outroAno, FinalidadeAnual::Retificadora);
    EXPECT_EQ(fechaRecusa(outroAno).toStdString(), retificadoraSemFechada);
}

// The snapshot follows the register while the declaration is open; a person
// since removed from the register stays in it, and a closed declaration's
// snapshot no longer changes.
TEST_P(DeclaracaoAnualTest, TheSnapshotOfTheRegister) {
    Insert(db(), "QuadSoc",
           {{"ctrInscMun", kInsc}, {"qscCNPJCPF", "52998224725"}, {"qscNome", "Ana"}});
    Insert(db(), "QuadSoc",
           {{"ctrInscMun", kInsc}, {"qscCNPJCPF", "11144477735"}, {"qscNome", "Bruno"}});
    Insert(db(), "ContResp",
           {{"ctrInscMun", kInsc}, {"ctdCNPJCPF", "11444777000161"}, {"ctdNome", "Contábil"}});
    const DeclaracaoAnualKey k = cria(2023);
    DeclaracaoAnual anual(db(), ui);
    anual.abre(k);
    Dataset& cad = anual.dados(QStringLiteral("CadContribAnual"));
    ASSERT_EQ(cad.rowCount(), 1);
    EXPECT_EQ(cad.text(QStringLiteral("ctrNome")).toStdString(), "Oficina Alfa");
    // The snapshot shows the CNPJ formatted, from the digits stored in the register.
    EXPECT_EQ(cad.text(QStringLiteral("ctrCNPJCPF")).toStdString(), "11222333/0001-81");
    EXPECT_EQ(cad.value(QStringLiteral("ctrNatJur")).toInt(), 12);
    EXPECT_EQ(anual.dados(QStringLiteral("QuadSocAnual")).rowCount(), 2);
    EXPECT_EQ(anual.dados(QStringLiteral("ContRespAnual")).rowCount(), 1);

    db().exec(QStringLiteral("update CadContrib set ctrNome = 'Oficina Beta'"));
    db().exec(QStringLiteral("update QuadSoc set qscNome = 'Ana Maria' where qscNome = 'Ana'"));
    db().exec(QStringLiteral("delete from QuadSoc where qscNome = 'Bruno'"));
    // Reopening while open copies the new name and the rename, and keeps Bruno even though he was
    // deleted from the register.
    anual.abre(k);
    EXPECT_EQ(Column(db(), QStringLiteral("select ctrNome from CadContribAnual")),
              QStringList{"Oficina Beta"});
    EXPECT_EQ(Column(db(), QStringLiteral("select qscNome from QuadSocAnual order by qscNome")),
              QStringList({"Ana Maria", "Bruno"}));

    set(k, QStringLiteral("dcaSituacao = 'P'"));
    // With the state now 'P', a register change no longer reaches the snapshot, and both datasets
    // refuse edits.
    db().exec(QStringLiteral("update CadContrib set ctrNome = 'Oficina Gama'"));
    anual.abre(k);
    EXPECT_FALSE(anual.editavel());
    EXPECT_EQ(Column(db(), QStringLiteral("select ctrNome from CadContribAnual")),
              QStringList{"Oficina Beta"});
    // Nor do its fields or months take changes.
    EXPECT_THROW(anual.declaracao().setText(QStringLiteral("dcaExerc"), QStringLiteral("2024")),
                 Rejection);
    EXPECT_THROW(anual.receitas().setText(QStringLiteral("iefValServ"), QStringLiteral("1,00")),
                 Rejection);
}

TEST_P(DeclaracaoAnualTest, MonthsTakeRevenueUnlessTheCompanyWasInactive) {
    const DeclaracaoAnualKey k = cria(2023);
    DeclaracaoAnual anual(db(), ui);
    anual.abre(k);
    Dataset& meses = anual.receitas();
    ASSERT_EQ(meses.rowCount(), 12);
    // Index 2 is the third row, iefMes 3. "1.234,567" is stored as 1234.56, the third decimal
    // dropped rather than rounded.
    meses.setCurrent(2);
    meses.setText(QStringLiteral("iefValServ"), QStringLiteral("1.234,567"));
    anual.grava();
    EXPECT_EQ(
        db().scalar(QStringLiteral("select iefValServ from InfEcoFin where iefMes = 3")).toDouble(),
        1234.56);
    // Months can be neither added nor removed, so a declaration always keeps its twelve.
    EXPECT_THROW(meses.append(), Rejection);
    EXPECT_THROW(meses.remove(), Rejection);

    // Once the company is marked inactive, the months refuse revenue.
    anual.declaracao().setValue(QStringLiteral("dcaEmpInativa"), QStringLiteral("V"));
    anual.grava();
    meses.setCurrent(4);
    EXPECT_THROW(meses.setText(QStringLiteral("iefValCom"), QStringLiteral("5,00")), Rejection);
}

}  // namespace
