/*
 * Runs verify, prepare, new-declaration and package through Cli on a declarant whose 202407
 * declaration is opened by the command line itself. The helpers open a short session per query or
 * statement, so none of their sessions is open while a command runs. The tests follow the
 * declaration and bookkeeping states from open through prepared to delivered, and check the
 * voucher row that preparation writes. They show how the NFS-e question changes the outcome with
 * and without --yes. They also show that a lock held by another connection makes prepare fail with
 * nothing changed.
 */
#include "CompleteDeclarant.h"
#include "TestHome.h"

#include "Cli.h"
#include "db/Database.h"
#include "db/TextTable.h"
#include "model/Bookkeeping.h"
#include "transmit/Zip.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::AddCompleteDeclarant;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// A declarant whose register is complete, with a declaration of 202407 opened
// by the command line and one service taxed 1.234,56.
class PrepareCommand : public ::testing::Test {
protected:
    void SetUp() override {
        {
            auto s = home.session();
            ASSERT_TRUE(s->start());
            AddCompleteDeclarant(s->db(), {.tiposEsc = {TipoEsc::RecBruta}});
        }
        // Opening through new-declaration, rather than by an insert, lets the command write the
        // declaration and bookkeeping rows itself.
        const CliRun opened =
            Cli(with({"--today", "2024-08-05", "new-declaration", "00123420", "202407"}));
        ASSERT_EQ(opened.rc, 0) << opened.err.toStdString();
        auto s = home.session();
        ASSERT_TRUE(s->start());
        // A rate of 5 on 24691.20 gives the tax 1234.56, which is the voucher total prepare prints
        // as 1.234,56.
        Insert(s->db(), "ServPrest",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202407},
                {"dcmSeq", 0},
                {"escTipoEsc", 1},
                {"escNumSubDecl", 0},
                {"svpTipoReg", "P"},
                {"svpSeqDoc", 1},
                {"svpDocCanc", "N"},
                {"svpValServ", 24691.2},
                {"svpImpAliq", 5.0},
                {"svpImpValor", 1234.56}});
    }
    // Each statement gets its own session, which closes when the helper returns.
    void sql(const QString& statement) {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        s->db().exec(statement);
    }
    QStringList with(QStringList args) { return QStringList{"--home", home.root()} + args; }
    // The declaration's and its bookkeeping's states, as "AA" for both open.
    QStringList opened() {
        // The join is on the declarant only; with one declaration and one bookkeeping it yields
        // one row.
        auto s = home.session();
        EXPECT_TRUE(s->start());
        return Column(s->db(),
                      "select dcmSituacao || escSituacao from DclMensal d join Escrit e on "
                      "e.ctrInscMun = d.ctrInscMun");
    }
    TestHome home;
};

TEST_F(PrepareCommand, VerifiesThenPreparesAndPrintsTheVoucherAmount) {
    // An account with no rate makes verify fail, and the page to fix is named on standard output.
    sql("insert into CtaServ (ctrInscMun, ctaCod, ctaDesc) values (123420, '101', 'Tarifas')");
    CliRun r = Cli(with({"verify", "00123420", "202407", "0"}));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, QString::fromUtf8("página: Contas de Receitas\n"));
    EXPECT_EQ(r.err,
              QString::fromUtf8("Existem contas de serviços cuja alíquota não foi informada\n"));

    sql("update CtaServ set ctaAliq = 5");
    r = Cli(with({"verify", "00123420", "202407", "0"}));
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString::fromUtf8("Declaração verificada!\n"));

    // Without --no or --yes the NFS-e question is answered No and the preparation goes on.
    r = Cli(with({"prepare", "00123420", "202407", "0"}));
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "gpgImpTot: 1.234,56\n");
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("Deseja complementar sua declaração?")));
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        // Both the declaration and the bookkeeping moved from A to P.
        EXPECT_EQ(Column(s->db(), "select dcmSituacao from DclMensal"), QStringList{"P"});
        EXPECT_EQ(Column(s->db(), "select escSituacao from Escrit"), QStringList{"P"});
    }

    // A second prepare finds the declaration no longer open and prints nothing on standard output.
    r = Cli(with({"prepare", "00123420", "202407", "0"}));
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err, QString::fromUtf8("A declaração não está aberta; somente declarações abertas "
                                       "são preparadas.\n"));

    // The voucher row goes into the package as a voucher not yet printed.
    QTemporaryDir out;
    r = Cli(with({"package", "00123420", "202407", "0", "M", "--to", out.path()}));
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QString unpacked = out.path() + "/aberto";
    // The archive is unpacked into a subfolder of the same temporary directory, which is removed
    // with it.
    ASSERT_TRUE(ExtractArchive(out.path() + "/0012342020240700M.zip", unpacked).ok);
    QStringList impressa;
    // Each GuiaPag row's gpgImpressa is collected, and the callback returns true for every row.
    ASSERT_TRUE(ReadTextTable(unpacked + "/GuiaPag.txt", "GuiaPag", [&](const TextRecord& row) {
                    impressa << row.value("gpgImpressa").toString();
                    return true;
                }).ok);
    // There is exactly one voucher row, and it is marked F.
    EXPECT_EQ(impressa, QStringList{"F"});
}

// A declaration without movement is prepared at once, as the window does;
// a preparation that does not go through leaves it open for `prepare`.
TEST_F(PrepareCommand, ANewDeclarationWithoutMovementIsPreparedAtOnce) {
    // Each row reads competence, the two states and escSemMovimento, then the voucher count. For
    // example, 202408:PPV:1 is prepared, prepared, without movement, with one voucher.
    const auto states = [&] {
        auto s = home.session();
        EXPECT_TRUE(s->start());
        return Column(s->db(),
                      "select d.dcmCompet || ':' || dcmSituacao || escSituacao || escSemMovimento "
                      "|| ':' || (select count(*) from GuiaPag g where g.dcmCompet = d.dcmCompet) "
                      "from DclMensal d join Escrit e on e.dcmCompet = d.dcmCompet and e.dcmSeq = "
                      "d.dcmSeq order by d.dcmCompet");
    };
    // 202407 is prepared first and then marked delivered by hand with E and V.
    ASSERT_EQ(Cli(with({"prepare", "00123420", "202407", "0"})).rc, 0);
    sql("update DclMensal set dcmSituacao = 'E', dcmEntregue = 'V'");
    sql("update Escrit set escSituacao = 'E'");

    // With no movement and the question left unanswered, the new declaration is prepared at once
    // and its zero total is printed.
    CliRun r = Cli(with(
        {"--today", "2024-09-05", "new-declaration", "00123420", "202408", "--without-movement"}));
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "declaration: 001234-2-0 202408 0\ngpgImpTot: 0,00\n");
    // 202407 keeps its one voucher and F for movement.
    EXPECT_EQ(states(), QStringList({"202407:EEF:1", "202408:PPV:1"}));

    sql("update DclMensal set dcmSituacao = 'E', dcmEntregue = 'V'");
    sql("update Escrit set escSituacao = 'E'");
    // --yes answers the question, so the new declaration is made but not prepared. The run exits 1
    // with no total line, the states stay AA and no voucher is written.
    r = Cli(with({"--yes", "--today", "2024-10-05", "new-declaration", "00123420", "202409",
                  "--without-movement"}));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "declaration: 001234-2-0 202409 0\n");
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("Deseja complementar sua declaração?")));
    EXPECT_EQ(states(), QStringList({"202407:EEF:1", "202408:EEV:1", "202409:AAV:0"}));
}

// --yes answers the NFS-e question: the user goes to complete the declaration.
TEST_F(PrepareCommand, YesToTheNfseQuestionLeavesTheDeclarationOpen) {
    const CliRun r = Cli(with({"--yes", "prepare", "00123420", "202407", "0"}));
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.out.isEmpty());
    // Nothing moved to P.
    EXPECT_EQ(opened(), QStringList{"AA"});
    auto s = home.session();
    ASSERT_TRUE(s->start());
    // No voucher row was written.
    EXPECT_EQ(Column(s->db(), "select count(*) from GuiaPag"), QStringList{"0"});
}

// Another program writing: the preparation waits for it and, when its lock
// stays, says so in the words every command uses, and nothing changes.
TEST_F(PrepareCommand, AnotherWritersLockIsToldAsALock) {
    // Limits how long the command waits on a lock.
    home.writeFile("vardodec.ini", "[BancoDeDados]\nEsperaBloqueio=200\n");
    // A second connection, with its own name, on the same database file.
    Database holder(QStringLiteral("holder"));
    ConnectionParams p;
    p.databaseName = home.dbFile();
    ASSERT_TRUE(holder.open(p));
    {
        // The open transaction with a pending insert holds the write lock for the whole command
        // run.
        Transaction held(holder);
        holder.exec("insert into CadContrib (ctrInscMun) values (100021)");
        const CliRun r = Cli(with({"prepare", "00123420", "202407", "0"}));
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(
            r.err.contains(home.dbFile() + QString::fromUtf8(" está bloqueado por outro programa")))
            << r.err.toStdString();
        // The lock message does not carry the restart advice.
        EXPECT_FALSE(r.err.contains("Reinicialize")) << r.err.toStdString();
    }
    // Once the transaction scope ends the lock is gone, and the declaration is still open.
    EXPECT_EQ(opened(), QStringList{"AA"});
}

}  // namespace
