/*
 * Checks the rules of a bank's chart of service accounts as they run on a dataset's post and
 * delete. The rules check code, description and rate against the configured maximum and refuse
 * duplicate codes, compared trimmed. They map a unique-key error to their own message. A changed
 * code is carried into the movements of some bookkeepings, and saving or deleting reopens prepared
 * declarations. Each test types fields as text into a dataset whose rules were attached in SetUp,
 * then reads back the refusal and the stored rows.
 */
#include "CalcFixture.h"

#include "Rejection.h"
#include "db/Dataset.h"
#include "rules/CtaServRules.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;

namespace {

// The chart of service accounts of a bank, through the register's dataset.
class Accounts : public vardo::test::CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        // Every contributor is given a chart ('V'), so the full set of chart checks applies unless
        // a test turns it off.
        db().exec("update CadContrib set ctrTemPlCtas = 'V', ctrEscRegEsp = 'V'");
        ds = std::make_unique<Dataset>(db(), "CtaServ");
        // The rules are attached before the dataset is opened.
        rules.attach(*ds);
        ds->open();
    }
    // Appends a new row and types each field as text, so the dataset parses it as a person's entry
    // would; "5" is then shown as "5,00".
    void fill(const QString& cod, const QString& desc, const QString& aliq) {
        ds->append();
        ds->setText("ctaCod", cod);
        ds->setText("ctaDesc", desc);
        ds->setText("ctaAliq", aliq);
    }
    QString refusal() {
        // Gives the message of the rejection that post raises, or an empty string when the row was
        // stored.
        return vardo::test::RefusalMessage([&] { ds->post(); });
    }
    QStringList accounts() {
        // A null description shows as '-' and a null rate as 0, so the rows written without them
        // can still be compared.
        return Column(db(),
                      "select ctrInscMun || ' ' || ctaCod || ' ' || coalesce(ctaDesc, '-') || ' ' "
                      "|| coalesce(ctaAliq, 0) from CtaServ order by ctrInscMun, ctaCod");
    }
    void movement(const BookkeepingKey& k, const QString& cod) {
        // Adds a movement of the bookkeeping that points at the account code.
        document("MovCtaServ", k, {{"mcsCodCta", cod}, {"mcsNomeConta", "Tarifas"}});
    }

    RecordingInteraction ui;
    // Bound to kInsc, which is why every stored row carries 123420 as its municipal registration.
    CtaServRules rules{ui, kInsc};
    std::unique_ptr<Dataset> ds;
};

TEST_F(Accounts, AChartOfAccountsNeedsCodeDescriptionAndAPermittedRate) {
    fill("1.01", "Tarifas", "5");
    ASSERT_EQ(refusal(), "");
    EXPECT_EQ(ds->text("ctaAliq"), "5,00");

    // An empty rate and a zero rate both count as not given.
    const QString kRate = QStringLiteral("Campo \"Alíquota\" não foi informado");
    struct Case {
        const char* cod;
        const char* desc;
        const char* aliq;
        double maxPerm;
        QString message;
    } cases[] = {
        {"", "Tarifas", "5", 10, QStringLiteral("Código da conta não foi informado")},
        {"  ", "Tarifas", "5", 10, QStringLiteral("Código da conta não foi informado")},
        {"1.02", "", "5", 10, QStringLiteral("Descrição da conta não foi informado")},
        {"1.02", "Tarifas", "", 10, kRate},
        {"1.02", "Tarifas", "0", 10, kRate},
        {"1.02", "Tarifas", "10,01", 10,
         QStringLiteral("Alíquota maior do que o máximo permitido (10,00%).")},
        {"1.02", "Tarifas", "6", 5.5,
         QStringLiteral("Alíquota maior do que o máximo permitido (5,50%).")},
        {" 1.01 ", "Outra", "5", 10, QStringLiteral("Conta já cadastrada no Plano de Contas")},
    };
    // The maximum is set before each case, and the message shows it with two decimals (5.5 gives
    // "5,50%"). After a refusal the row stays in Insert with the typed description. The row is
    // then cancelled, so the next case starts from a fresh append. " 1.01 " is refused as 1.01
    // because codes are compared trimmed.
    for (const auto& c : cases) {
        db().exec("update Config set cfgAliqMaxPerm = ?", {c.maxPerm});
        fill(c.cod, c.desc, c.aliq);
        EXPECT_EQ(refusal(), c.message) << c.cod << "/" << c.desc << "/" << c.aliq;
        EXPECT_EQ(ds->state(), Dataset::State::Insert);
        EXPECT_EQ(ds->value("ctaDesc").toString(), QString::fromUtf8(c.desc));
        ds->cancel();
    }
    // The maximum is inclusive: with it at 10, a rate of 10 is stored while 10,01 above was
    // refused.
    db().exec("update Config set cfgAliqMaxPerm = 10");
    fill("1.02", "Juros", "10");
    EXPECT_EQ(refusal(), "");
    EXPECT_EQ(accounts(), QStringList({"123420 1.01 Tarifas 5.0", "123420 1.02 Juros 10.0"}));

    // An edit that keeps its code is no duplicate of itself; one that takes
    // another account's code is.
    ASSERT_TRUE(ds->locate("ctaCod", "1.02"));
    // The located row is now in Edit, and its own code does not count against it.
    ds->setText("ctaDesc", "Juros ativos");
    EXPECT_EQ(refusal(), "");
    ds->setText("ctaCod", "1.01 ");
    EXPECT_EQ(refusal(), QStringLiteral("Conta já cadastrada no Plano de Contas"));
    EXPECT_EQ(ds->state(), Dataset::State::Edit);
    ds->cancel();
}

// With no chart ('F') the description and rate may be left empty and are stored as null; only the
// second 1.01 is refused.
TEST_F(Accounts, WithoutAChartOnlyDuplicatesAreRefused) {
    db().exec("update CadContrib set ctrTemPlCtas = 'F'");
    fill("1.01", "", "");
    EXPECT_EQ(refusal(), "");
    fill("1.01", "Tarifas", "5");
    EXPECT_EQ(refusal(), QStringLiteral("Conta já cadastrada no Plano de Contas"));
    EXPECT_EQ(accounts(), QStringList({"123420 1.01 - 0"}));
}

// Codes are stored trimmed; one stored with blanks by an older version still
// counts as the same account.
TEST_F(Accounts, CodesAreStoredTrimmedAndOldUntrimmedCodesStillCount) {
    // The blanks around the code are removed before the row is written.
    fill(" 1.03 ", "Tarifas", "5");
    ASSERT_EQ(refusal(), "");
    EXPECT_EQ(accounts(), QStringList({"123420 1.03 Tarifas 5.0"}));
    fill("1.03", "Outra", "5");
    EXPECT_EQ(refusal(), QStringLiteral("Conta já cadastrada no Plano de Contas"));
    ds->cancel();

    // Written straight to the table, past the rules, so the stored code keeps its leading blank. A
    // new rules object and dataset are opened after it so the row is present from the start.
    Insert(db(), "CtaServ",
           {{"ctrInscMun", kInsc}, {"ctaCod", " 1.05"}, {"ctaDesc", "Antiga"}, {"ctaAliq", 5.0}});
    CtaServRules fresh(ui, kInsc);
    Dataset other(db(), "CtaServ");
    fresh.attach(other);
    other.open();
    other.append();
    other.setText("ctaCod", "1.05");
    other.setText("ctaDesc", "Nova");
    other.setText("ctaAliq", "5");
    EXPECT_EQ(vardo::test::RefusalMessage([&] { other.post(); }),
              QStringLiteral("Conta já cadastrada no Plano de Contas"));
}

TEST_F(Accounts, ADuplicateKeyFromTheTableHasItsOwnMessage) {
    // The checks catch duplicates first; this is the message for a write the
    // engine refuses all the same.
    const DbError dup("insert into CtaServ", "UNIQUE constraint failed", "1555");
    // The unique-constraint failure gets the rules' own message; any other engine error gives an
    // empty string.
    EXPECT_EQ(rules.onPostError(*ds, dup),
              QStringLiteral("O Código desta conta já foi informado."));
    EXPECT_EQ(rules.onPostError(*ds, DbError("insert into CtaServ", "disk I/O error", "10")), "");
}

// Renaming 1.01 to 1.02 is carried only into the movements of kInsc at 202401 (sequences 0 and 1).
// The delivered 202402 and both rows of 202403 keep 1.01, 1.011 is not matched as a prefix, and
// registration 500011 is untouched.
TEST_F(Accounts, ARenamedAccountFollowsIntoTheOpenBankBookkeepings) {
    Insert(db(), "CtaServ",
           {{"ctrInscMun", kInsc}, {"ctaCod", "1.01"}, {"ctaDesc", "Tarifas"}, {"ctaAliq", 5.0}});
    ds->refresh();
    const BookkeepingKey first = bookkeeping(9, 0, 202401, 0, "P");
    const BookkeepingKey complementary = bookkeeping(9, 0, 202401, 1, "A");
    const BookkeepingKey delivered = bookkeeping(9, 0, 202402, 0, "A");
    db().exec("update DclMensal set dcmEntregue = 'V' where dcmCompet = 202402");
    const BookkeepingKey sent = bookkeeping(9, 0, 202403, 0, "E");
    const BookkeepingKey rectifying = bookkeeping(9, 0, 202403, 21, "A");
    for (const BookkeepingKey& k : {first, complementary, delivered, sent, rectifying})
        movement(k, "1.01");
    movement(first, "1.011");  // another account that merely starts alike
    Insert(db(), "MovCtaServ",
           {{"ctrInscMun", 500011},
            {"dcmCompet", 202401},
            {"dcmSeq", 0},
            {"escTipoEsc", 9},
            {"escNumSubDecl", 0},
            {"mcsCodCta", "1.01"}});

    ASSERT_TRUE(ds->locate("ctaCod", "1.01"));
    ds->setText("ctaCod", "1.02");
    ASSERT_EQ(refusal(), "");
    EXPECT_EQ(Column(db(),
                     "select ctrInscMun || ' ' || dcmCompet || '/' || dcmSeq || ' ' || "
                     "mcsCodCta from MovCtaServ order by ctrInscMun, dcmCompet, dcmSeq, "
                     "mcsCodCta"),
              QStringList({"123420 202401/0 1.011", "123420 202401/0 1.02", "123420 202401/1 1.02",
                           "123420 202402/0 1.01", "123420 202403/0 1.01", "123420 202403/21 1.01",
                           "500011 202401/0 1.01"}));
    // The prepared declaration was reopened by the post.
    EXPECT_EQ(Column(db(), "select distinct dcmSituacao from DclMensal where dcmSituacao = 'P'"),
              QStringList());

    // A later edit of the description alone carries nothing.
    ds->setText("ctaDesc", "Tarifas bancárias");
    // Only the two rows of 202401 carry 1.02, so the description edit changed no movement.
    ASSERT_EQ(refusal(), "");
    EXPECT_EQ(db().scalar("select count(*) from MovCtaServ where mcsCodCta = '1.02'").toInt(), 2);
}

// Removing one account turns the prepared ('P') declaration back to 'A'. DeleteAllAccounts then
// removes every account of kInsc and keeps registration 500011's, and it reopens both the
// declaration and its bookkeeping.
TEST_F(Accounts, DeletingReopensTheDeclarations) {
    fill("1.01", "Tarifas", "5");
    ASSERT_EQ(refusal(), "");
    fill("1.02", "Juros", "5");
    ASSERT_EQ(refusal(), "");
    Insert(db(), "CtaServ", {{"ctrInscMun", 500011}, {"ctaCod", "1.01"}, {"ctaDesc", "Outro"}});
    bookkeeping(9, 0, kCompet, 0, "P");

    ds->remove();
    EXPECT_EQ(db().scalar("select dcmSituacao from DclMensal").toString(), "A");

    db().exec("update DclMensal set dcmSituacao = 'P'");
    db().exec("update Escrit set escSituacao = 'P'");
    DeleteAllAccounts(db(), ui, kInsc);
    EXPECT_EQ(accounts(), QStringList({"500011 1.01 Outro 0"}));
    EXPECT_EQ(db().scalar("select dcmSituacao || escSituacao from DclMensal d join Escrit e on "
                          "e.dcmCompet = d.dcmCompet")
                  .toString(),
              "AA");
}

}  // namespace
