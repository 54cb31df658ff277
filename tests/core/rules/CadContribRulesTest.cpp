/*
 * Tests the declarant register's rules as they act on a Dataset. CadContribRules and ContRespRules
 * are attached to a dataset before open(), and the record is then filled and posted. refusal()
 * returns the message a post produced, or an empty string when the record is stored. Other tests
 * call DeleteDeclarant, CheckRegisterComplete and CheckActivityCodes directly on rows written with
 * the test helpers. Checks that fail together are expected as one message: a common heading
 * sentence followed by one "  -" line per finding.
 */
#include "CompleteDeclarant.h"
#include "TestHome.h"

#include "Rejection.h"
#include "db/Dataset.h"
#include "model/Bookkeeping.h"
#include "rules/CadContribRules.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::AddCompleteDeclarant;
using vardo::test::AddResponsible;
using vardo::test::Column;
using vardo::test::FillDeclarant;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// Fixture for every test in this file, including those in the later anonymous namespaces; gtest
// builds a fresh instance, and so a fresh TestHome, for each test.
class Register : public ::testing::Test {
protected:
    void SetUp() override {
        session = home.session();
        // A fatal assertion in SetUp skips the test body, so no test goes on to use db() on a
        // session that failed to start.
        ASSERT_TRUE(session->start());
    }
    Database& db() { return session->db(); }
    QString refusal(Dataset& ds) {
        // Wraps post() so its refusal comes back as text; the tests compare an accepted post
        // against "".
        return vardo::test::RefusalMessage([&] { ds.post(); });
    }
    TestHome home;
    std::unique_ptr<Session> session;
    // Handed to each rules object as its interaction, so the rules record their messages instead
    // of showing them.
    RecordingInteraction ui;
};

TEST_F(Register, ANewDeclarantStartsWithItsDefaults) {
    Dataset ds(db(), "CadContrib");
    CadContribRules rules(ui);
    // The rules are attached before open(), an order every test here keeps.
    rules.attach(ds, 0);
    ds.open();
    FillDeclarant(ds);
    EXPECT_EQ(refusal(ds), "");
    // All the defaults are joined with '/' into one row, so a single comparison checks them
    // together. coalesce turns a null service activity into the text null, because a null operand
    // would make the whole SQL concatenation null.
    EXPECT_EQ(Column(db(),
                     "select ctrEndMun || '/' || ctrEndUF || '/' || ctrDadosAlt || '/' || "
                     "ctrSaldoComp || '/' "
                     "|| coalesce(ctrAtivServ, 'null') || '/' || ctrTemPlCtas || '/' || ctrCNPJCPF "
                     "|| '/' || "
                     "ctrEndCEP from CadContrib"),
              QStringList({"Quelmar/RS/V/0.0/null/V/11222333000181/90000000"}));
    // Each of the 20 type flag columns named by Escrit(t) must start as F; streaming t names the
    // column that failed.
    for (int t = 1; t <= 20; ++t)
        EXPECT_EQ(db().scalar(QStringLiteral("select %1 from CadContrib")
                                  .arg(QLatin1String(Escrit(t).flagColumn)))
                      .toString(),
                  "F")
            << t;
}

TEST_F(Register, ChecksGatherTheirFindingsAndDuplicatesAreNamed) {
    Dataset ds(db(), "CadContrib");
    CadContribRules rules(ui);
    rules.attach(ds, 0);
    ds.open();
    FillDeclarant(ds);
    // The first declarant is stored, so the insert below clashes with it.
    ds.post();

    // The same registration number again: the table refuses it.
    FillDeclarant(ds, {.cnpjCpf = "00000000000000"});
    // This refusal comes alone, without the heading used for gathered findings, and it leaves the
    // dataset in Insert state.
    EXPECT_EQ(refusal(ds), QString::fromUtf8("Esta Inscrição Municipal já foi incluída."));
    EXPECT_EQ(ds.state(), Dataset::State::Insert);
    // Discards the refused insert before the cases run.
    ds.cancel();

    // Each case varies only the registration number and the CNPJ/CPF; an empty message means the
    // record is expected to be stored.
    struct Case {
        int insc;
        const char* cnpj;
        QString message;
    } cases[] = {
        {123439, "00000000000000", QString()},  // all zeros: no check digits, no duplicate test
        {10000224, "11111111111",
         QString::fromUtf8("Corrija os seguintes erros antes de gravar suas alterações:\n\n"
                           "  -CNPJ/CPF inválido")},
        {10000224, "11222333000181",
         QString::fromUtf8("Corrija os seguintes erros antes de gravar suas "
                           "alterações:\n\n  -Já existe registro com este CNPJ/CPF")},
        {500012, "44555666000181",
         QString::fromUtf8("Corrija os seguintes erros antes de gravar suas "
                           "alterações:\n\n  -Inscrição Municipal inválida")},
    };
    for (const auto& c : cases) {
        FillDeclarant(ds, {.inscMun = c.insc, .cnpjCpf = c.cnpj});
        EXPECT_EQ(refusal(ds), c.message) << c.insc << "/" << c.cnpj;
        // Only a refused insert is cancelled. The accepted first case becomes the second stored
        // row, and every later case is refused, so the count at the end is 2.
        if (!c.message.isEmpty()) ds.cancel();
    }

    // Empty name, empty street and a bad e-mail: one dialog, three lines.
    FillDeclarant(ds, {.inscMun = 10000224, .cnpjCpf = "44555666000181"});
    // A name made only of blanks counts as not informed, just as the empty street does.
    ds.setText("ctrNome", "  ");
    ds.setText("ctrEndRua", "");
    ds.setText("ctrEndEMail", "a..b@x");
    EXPECT_EQ(refusal(ds),
              QString::fromUtf8("Corrija os seguintes erros antes de gravar suas alterações:\n\n"
                                "  -Nome não foi informado\n  -Logradouro do endereço não foi "
                                "informado\n  -Endereço de e-mail inválido"));
    EXPECT_EQ(db().scalar("select count(*) from CadContrib").toInt(), 2);
}

TEST_F(Register, TheResponsiblePersonsMessagesSaySo) {
    Dataset ds(db(), "ContResp");
    // The rules are built with 123420, the ctrInscMun used elsewhere in these tests; attach()
    // takes no second argument here.
    ContRespRules rules(ui, 123420);
    rules.attach(ds);
    ds.open();
    ds.append();
    // Only a bad CNPJ/CPF and a phone with area code 05 are set. Every required field left empty
    // adds its own line, and each line names the responsible person.
    ds.setText("ctdCNPJCPF", "111.111.111-11");
    ds.setText("ctdEndFone", "(05)3333-4444");
    EXPECT_EQ(
        refusal(ds),
        QString::fromUtf8("Corrija os seguintes erros antes de gravar suas alterações:\n\n"
                          "  -CNPJ/CPF inválido: do Responsável\n"
                          "  -Nome do Responsável não foi informado\n"
                          "  -Logradouro do endereço do Responsável não foi informado\n"
                          "  -Número do endereço do Responsável não foi informado\n"
                          "  -CEP do endereço do Responsável não foi informado\n"
                          "  -Município do endereço do Responsável não foi informado\n"
                          "  -UF do endereço do Responsável não foi informado\n"
                          "  -DDD do telefone deve ser maior que 10: do Responsável\n"
                          "  -Endereço de correio eletrônico do Responsável não foi informado"));
}

TEST_F(Register, ATelephoneTypedWithoutParenthesesKeepsItsAreaCode) {
    // What people type, and what is stored (or refused) for the declarant; the
    // same text set directly, as declarant-add does, gives the same result.
    struct Case {
        const char* typed;
        const char* stored;  // empty: refused with the area-code message
    } cases[] = {
        {"5133334444", "(51)3333-4444"},
        {"51 3333-4444", "(51)3333-4444"},
        {"051 3333 4444", "(51)3333-4444"},
        {"51 99999-8888", "(51)99999-8888"},
        {"(51) 3333-4444", "(51)3333-4444"},
        {"(51)3333-4444", "(51)3333-4444"},
        {"33334444", ""},  // no area code: not guessed
        {"(05)3333-4444", ""},
    };
    for (const auto& c : cases) {
        // Each typing is tried through setText and through setValue, and both routes must give the
        // same outcome.
        for (bool direct : {false, true}) {
            // A new dataset and rules object for each attempt, so no state from the previous
            // typing carries over.
            Dataset ds(db(), "CadContrib");
            CadContribRules rules(ui);
            rules.attach(ds, 0);
            ds.open();
            FillDeclarant(ds);
            if (direct)
                ds.setValue("ctrEndFone", QString::fromUtf8(c.typed));
            else
                ds.setText("ctrEndFone", QString::fromUtf8(c.typed));
            const QString message = refusal(ds);
            // A non-empty expected value means the post is accepted and stored in normalised form;
            // for example "051 3333 4444" loses its leading zero and becomes "(51)3333-4444".
            if (*c.stored) {
                EXPECT_EQ(message, "") << c.typed;
                EXPECT_EQ(db().scalar("select ctrEndFone from CadContrib").toString(), c.stored)
                    << c.typed;
            } else {
                EXPECT_TRUE(message.contains("DDD do telefone deve ser maior que 10"))
                    << c.typed << ": " << message.toStdString();
            }
            // Removes the stored row so the next attempt's insert does not clash with it as a
            // duplicate.
            db().exec("delete from CadContrib");
        }
    }
}

TEST_F(Register, ADeclarantWithDeclarationsIsNotDeleted) {
    // Two declarants, each with a partner, a service taker and a representative; only 123420 is
    // then given an annual declaration.
    for (int insc : {123420, 500011}) {
        Insert(db(), "CadContrib", {{"ctrInscMun", insc}});
        Insert(db(), "QuadSoc", {{"ctrInscMun", insc}, {"qscCNPJCPF", "12345678909"}});
        Insert(db(), "CadTomPrest", {{"ctrInscMun", insc}, {"tpsSeq", 1}, {"tpsTipo", "T"}});
        Insert(db(), "RepresOrgFaz", {{"ctrInscMun", insc}, {"repCPF", "12345678909"}});
    }
    Insert(db(), "DclAnual", {{"ctrInscMun", 123420}, {"dcaAnoBase", 2023}, {"dcaSeq", 0}});
    // Deleting the declarant that has a declaration must throw a Rejection carrying
    // kDeclarantHasDeclarations; reaching FAIL means the delete went through.
    try {
        DeleteDeclarant(db(), 123420);
        FAIL() << "deleted a declarant with an annual declaration";
    } catch (const Rejection& r) {
        EXPECT_EQ(r.message(), QString::fromUtf8(kDeclarantHasDeclarations));
    }
    // The refused delete leaves the dependent rows in place.
    EXPECT_EQ(db().scalar("select count(*) from QuadSoc where ctrInscMun = 123420").toInt(), 1);

    // Without any declaration, the declarant and its rows in all four tables are removed.
    DeleteDeclarant(db(), 500011);
    for (const char* table : {"CadContrib", "QuadSoc", "CadTomPrest", "RepresOrgFaz"})
        EXPECT_EQ(
            db().scalar(
                    QStringLiteral("select count(*) from %1 where ctrInscMun = 500011").arg(table))
                .toInt(),
            0)
            << table;
    // This test inserts no rows under ctrInscMun 0, and the delete must leave the 9 found there
    // untouched.
    EXPECT_EQ(db().scalar("select count(*) from CadTomPrest where ctrInscMun = 0").toInt(), 9);
    // Only 123420 is left in CadContrib.
    EXPECT_EQ(db().scalar("select count(*) from CadContrib").toInt(), 1);
}

}  // namespace

namespace {

TEST_F(Register, TheRegisterIsCheckedAgainBeforePreparation) {
    // A complete professional-society declarant created without a responsible person.
    AddCompleteDeclarant(db(), {.tiposEsc = {TipoEsc::SocProf}, .responsavel = false});

    // The result is empty when the register is complete; otherwise it names the tab and the
    // message of the problem.
    auto problem = CheckRegisterComplete(db(), ui, 123420);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->tab, QString::fromUtf8("Responsável"));
    EXPECT_TRUE(
        problem->message.contains(QString::fromUtf8("CNPJ/CPF do Responsável não foi informado")));

    AddResponsible(db(), 123420);
    // Each step changes the data, and the check is then run again; an empty message means the
    // register is expected to be complete.
    struct Step {
        std::function<void()> change;
        QString message;  // empty: complete
    } steps[] = {
        {[] {},
         QString::fromUtf8(
             "A sociedade de profissionais deve conter no mínimo dois sócios ou profissionais "
             "relacionados.")},
        {[&] {
             // Two partners whose shares add up to 66.66, and the second has no qscForm.
             Insert(db(), "QuadSoc",
                    {{"ctrInscMun", 123420},
                     {"qscCNPJCPF", "98765432100"},
                     {"qscPartic", 33.33},
                     {"qscForm", "Contador"}});
             Insert(db(), "QuadSoc",
                    {{"ctrInscMun", 123420}, {"qscCNPJCPF", "11144477735"}, {"qscPartic", 33.33}});
         },
         QString::fromUtf8("Formação do sócio deve ser informada.")},
        {[&] { db().exec("update QuadSoc set qscForm = 'Economista' where qscForm is null"); },
         QString::fromUtf8(
             "Soma das participações societárias deve ser de 100%. Percentuais informados somam "
             "66,66%.")},
        {[&] {
             // A third partner with 33.34 brings the shares to 100, so the register becomes
             // complete.
             Insert(db(), "QuadSoc",
                    {{"ctrInscMun", 123420},
                     {"qscCNPJCPF", "12345678909"},
                     {"qscPartic", 33.34},
                     {"qscForm", "Contador"}});
         },
         QString()},
        {[&] {
             // A service account with no rate makes the register incomplete again.
             Insert(db(), "CtaServ", {{"ctrInscMun", 123420}, {"ctaCod", "1.01"}});
         },
         QString::fromUtf8("Existem contas de serviços cuja alíquota não foi informada")},
    };
    // The steps are cumulative: each change stays in place for the steps after it.
    for (auto& step : steps) {
        step.change();
        problem = CheckRegisterComplete(db(), ui, 123420);
        EXPECT_EQ(problem ? problem->message : QString(), step.message);
    }
}

}  // namespace

namespace {

TEST_F(Register, ActivityCodesAreNotRepeatedAndNeedAServiceActivity) {
    Dataset ds(db(), "CadContrib");
    CadContribRules rules(ui);
    rules.attach(ds, 0);
    ds.open();
    FillDeclarant(ds);
    struct Case {
        const char *a1, *a2, *a3, *a4;
        QVariant serv;
        QString message;
    } cases[] = {
        {"", "", "", "", QVariant(), QString()},
        {"", "", "", "1234-5/67.890", QVariant(),
         QString()},  // the fourth alone needs no service activity
        {"1234-5/67.890", "", "", "", QVariant(),
         QString::fromUtf8("Você deve selecionar uma das atividades de serviço.")},
        {"1234-5/67.890", "", "", "", 1, QString()},
        {"1234-5/67.890", "", "", "1234-5/67.890", 1,
         QString::fromUtf8("Um dos códigos de CNAE está duplicado.")},
        {"", "1111", "2222", "", 2, QString()},
    };
    // Each case overwrites all four codes and the service activity on the same record, so no value
    // carries over from the previous case.
    for (const auto& c : cases) {
        ds.setText("ctrAtivEco1", c.a1);
        ds.setText("ctrAtivEco2", c.a2);
        ds.setText("ctrAtivEco3", c.a3);
        ds.setText("ctrAtivEco4", c.a4);
        ds.setValue("ctrAtivServ", c.serv);
        // CheckActivityCodes runs directly on the unposted dataset, and RefusalMessage collects
        // its refusal, if any.
        EXPECT_EQ(vardo::test::RefusalMessage([&] { CheckActivityCodes(ds); }), c.message)
            << c.a1 << "/" << c.a4;
    }
}

}  // namespace
