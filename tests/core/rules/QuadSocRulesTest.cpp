#include "CalcFixture.h"

#include "Rejection.h"
#include "db/Dataset.h"
#include "rules/QuadSocRules.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;

namespace {

// The partners of a professional society, through the dataset the register
// form uses, on a started program folder.
class Partners : public vardo::test::CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        db().exec("update CadContrib set ctrEscSocProf = 'V'");
        ds = std::make_unique<Dataset>(db(), "QuadSoc");
        rules.attach(*ds);
        ds->open();
    }
    void fill(const QString& cnpj, const QString& nome, const QString& partic,
              const QString& form = "Contador") {
        ds->append();
        ds->setText("qscCNPJCPF", cnpj);
        ds->setText("qscNome", nome);
        ds->setText("qscPartic", partic);
        ds->setText("qscForm", form);
    }
    QString refusal() {
        return vardo::test::RefusalMessage([&] { ds->post(); });
    }
    QStringList partners() {
        return Column(db(), "select qscCNPJCPF || ':' || qscPartic from QuadSoc order by qscNome");
    }
    QStringList professionals() {
        return Column(db(),
                      "select dcmCompet || '/' || dcmSeq || '/' || escTipoEsc || ' ' || prfCNPJCPF "
                      "|| ' ' || prfNome || ' ' || coalesce(prfNumReg, '-') || ' ' || prfSocio "
                      "from IdProf order by dcmCompet, dcmSeq, escTipoEsc, prfCNPJCPF");
    }

    RecordingInteraction ui;
    QuadSocRules rules{ui, kInsc};
    std::unique_ptr<Dataset> ds;
};

TEST_F(Partners, ChecksRefuseInOrderAndKeepTheTypedRow) {
    fill("11222333000181", "Ana", "50");
    ASSERT_EQ(refusal(), "");

    struct Case {
        const char* cnpj;
        const char* nome;
        const char* partic;
        const char* form;
        QString message;
    } cases[] = {
        {"11222333000180", "", "", "", QStringLiteral("CNPJ/CPF inválido")},
        {"", "Bia", "10", "Contador", QStringLiteral("CNPJ/CPF inválido")},
        {"11111111111", "Bia", "10", "Contador", QStringLiteral("CNPJ/CPF inválido")},
        {"12345678909", "  ", "", "", QStringLiteral("Nome não foi informado")},
        {"12345678909", "Bia", "", "", QStringLiteral("Participação não foi informado")},
        {"12345678909", "Bia", "10", "", QStringLiteral("Formação não foi informado")},
        {"11.222.333/0001-81", "Bia", "10", "Contador",
         QStringLiteral("Já existe registro com este CNPJ/CPF")},
        {"12345678909", "Bia", "0", "Contador",
         QStringLiteral("O percentual de participação deve ser maior do que zero.")},
        {"12345678909", "Bia", "-5", "Contador",
         QStringLiteral("O percentual de participação deve ser maior do que zero.")},
    };
    for (const auto& c : cases) {
        fill(c.cnpj, c.nome, c.partic, c.form);
        EXPECT_EQ(refusal(), c.message) << c.cnpj << "/" << c.nome << "/" << c.partic;
        EXPECT_EQ(ds->state(), Dataset::State::Insert);
        EXPECT_EQ(ds->value("qscNome").toString(), QString::fromUtf8(c.nome));
        ds->cancel();
    }
    EXPECT_EQ(partners(), QStringList({"11222333000181:50.0"}));

    // A CPF typed with its punctuation is stored as digits.
    fill("123.456.789-09", "Bia", "10,567");
    EXPECT_EQ(refusal(), "");
    EXPECT_EQ(partners(), QStringList({"11222333000181:50.0", "12345678909:10.56"}));
}

TEST_F(Partners, ParticipationsMayNotPassAHundredPercent) {
    const QString over = QStringLiteral(
        "Soma das participações societárias maior do que 100%. Percentuais informados somam "
        "120,00%.");
    fill("11222333000181", "Ana", "60");
    ASSERT_EQ(refusal(), "");
    fill("12345678909", "Bia", "60");
    EXPECT_EQ(refusal(), over);
    EXPECT_EQ(ds->state(), Dataset::State::Insert);
    EXPECT_EQ(ds->text("qscPartic"), "60,00");
    ds->cancel();

    // The edited partner's own 60 % is not counted against its new share...
    ASSERT_TRUE(ds->locate("qscCNPJCPF", "11222333000181"));
    ds->setText("qscPartic", "40");
    EXPECT_EQ(refusal(), "");
    fill("12345678909", "Bia", "60");
    EXPECT_EQ(refusal(), "");
    // ... but raising it still is measured against the others.
    ASSERT_TRUE(ds->locate("qscCNPJCPF", "11222333000181"));
    ds->setText("qscPartic", "60");
    EXPECT_EQ(refusal(), over);
    ds->cancel();

    // A corrected number still leaves the row's own share out...
    ds->setText("qscCNPJCPF", "111.444.777-35");
    EXPECT_EQ(refusal(), "");
    // ... and renumbering a partner onto another partner's number is the
    // table's duplicate, named as such.
    ds->setText("qscCNPJCPF", "12345678909");
    EXPECT_EQ(refusal(), QStringLiteral("Já existe registro com este CNPJ/CPF"));
    EXPECT_EQ(ds->state(), Dataset::State::Edit);
    ds->cancel();
    EXPECT_EQ(partners(), QStringList({"11144477735:40.0", "12345678909:60.0"}));
}

TEST_F(Partners, SharesAreAddedInCents) {
    // 0,01 + 65,40 + 34,59 is a hair above 100 in binary arithmetic.
    fill("11222333000181", "Ana", "0,01");
    ASSERT_EQ(refusal(), "");
    fill("12345678909", "Bia", "65,40");
    ASSERT_EQ(refusal(), "");
    fill("98765432100", "Caio", "34,59");
    EXPECT_EQ(refusal(), "");
    // The register form checks the saved rows when its partners tab is saved:
    // it agrees with the rules that let each row in.
    EXPECT_EQ(vardo::test::RefusalMessage([&] { CheckSavedPartnerShares(db(), kInsc); }), "");
    fill("11144477735", "Davi", "0,01");
    const QString over = QStringLiteral(
        "Soma das participações societárias maior do que 100%. Percentuais informados somam "
        "100,01%.");
    EXPECT_EQ(refusal(), over);
    // A share stored past the rules (an older version) is refused by the form alike.
    ds->cancel();
    db().exec(QStringLiteral("update QuadSoc set qscPartic = 0.02 where qscPartic = 0.01"));
    EXPECT_EQ(vardo::test::RefusalMessage([&] { CheckSavedPartnerShares(db(), kInsc); }), over);
}

TEST_F(Partners, APartnerIsListedInTheFirstOpenSocietyBookkeepings) {
    bookkeeping(7, 0, 202312, 0, "E");  // sent: no longer open
    bookkeeping(7, 0, 202401, 0, "P");  // the lowest open first declaration of type 7
    bookkeeping(7, 0, 202402, 0, "A");
    bookkeeping(7, 0, 202401, 1, "A");   // complementary: left to the user
    bookkeeping(7, 0, 202402, 21, "A");  // rectifying
    bookkeeping(19, 0, 202402, 0, "A");
    bookkeeping(1, 0, 202403, 0, "A");  // other types have no professionals list
    // Entered before as an ordinary professional of the first bookkeeping.
    Insert(db(), "IdProf",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", 202401},
            {"dcmSeq", 0},
            {"escTipoEsc", 7},
            {"escNumSubDecl", 0},
            {"prfCNPJCPF", "12345678909"},
            {"prfNome", "Bia antes"},
            {"prfSocio", "F"}});

    fill("12345678909", "Bia", "50");
    ds->setText("qscNumReg", "RS-123");
    ASSERT_EQ(refusal(), "");
    EXPECT_EQ(professionals(), QStringList({"202401/0/7 12345678909 Bia RS-123 V",
                                            "202402/0/19 12345678909 Bia RS-123 V",
                                            "202402/21/7 12345678909 Bia RS-123 V"}));
    // The prepared declaration went back to open.
    EXPECT_EQ(db().scalar("select dcmSituacao from DclMensal where dcmCompet = 202401 and "
                          "dcmSeq = 0")
                  .toString(),
              "A");

    // A corrected number replaces the partner there instead of adding one.
    ASSERT_TRUE(ds->locate("qscCNPJCPF", "12345678909"));
    ds->setText("qscCNPJCPF", "98765432100");
    ASSERT_EQ(refusal(), "");
    EXPECT_EQ(professionals(), QStringList({"202401/0/7 98765432100 Bia RS-123 V",
                                            "202402/0/19 98765432100 Bia RS-123 V",
                                            "202402/21/7 98765432100 Bia RS-123 V"}));

    // Leaving the register takes the partner out; a row the user keeps as an
    // ordinary professional stays.
    db().exec("update IdProf set prfSocio = 'F' where escTipoEsc = 19");
    db().exec("update DclMensal set dcmSituacao = 'P' where dcmSituacao = 'A'");
    db().exec("update Escrit set escSituacao = 'P' where escSituacao = 'A'");
    ds->remove();
    EXPECT_EQ(ds->rowCount(), 0);
    EXPECT_EQ(professionals(), QStringList({"202402/0/19 98765432100 Bia RS-123 F"}));
    EXPECT_EQ(Column(db(), "select distinct dcmSituacao from DclMensal where dcmSituacao = 'P'"),
              QStringList());
}

}  // namespace
