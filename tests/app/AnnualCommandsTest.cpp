/*
 * End-to-end tests of the annual-declaration commands, run in-process through Cli against a
 * throwaway home. The fixture seeds one declarant in SetUp. file() writes input files into the
 * home, and stored() reads tables back through a fresh session. run() adds --home and a fixed
 * --today to every call. A single test takes one declaration through creation, editing, a refused
 * edit, an unanswered and then a confirmed close, and the refusals that follow once it is closed.
 * Exit code 2 marks wrong usage, 1 a refusal and 0 success.
 */
#include "Cli.h"
#include "TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

class AnnualCommands : public ::testing::Test {
protected:
    // Each test gets its own empty home. The session must start before the declarant row can be
    // inserted, so a failure stops the test here.
    void SetUp() override {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Insert(s->db(), "CadContrib",
               {{"ctrInscMun", 123420}, {"ctrNome", "Oficina Alfa"}, {"ctrTemPlCtas", "F"}});
    }
    // EXPECT rather than ASSERT, so a failed write does not abort the helper. The path is returned
    // whether or not writing succeeded.
    QString file(const char* name, const char* text) {
        const QString path = home.root() + QLatin1Char('/') + QLatin1String(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // Opens a new session for every query, so it sees whatever the preceding command-line run
    // committed.
    QStringList stored(const char* sql) {
        auto s = home.session();
        EXPECT_TRUE(s->start());
        return Column(s->db(), QString::fromUtf8(sql));
    }
    CliRun run(const QStringList& args) {
        // Pinning --today makes any date-dependent outcome repeatable from run to run.
        return Cli(QStringList{"--home", home.root(), "--today", "2024-03-10"} + args);
    }
    TestHome home;
};

TEST_F(AnnualCommands, CreatesFillsAndClosesAnAnnualDeclaration) {
    // Missing arguments give exit code 2 before anything is opened. An unknown declarant and the
    // year 2002 are refusals (code 1), and the empty select confirms that nothing was stored.
    EXPECT_EQ(run({"annual-new", "123420"}).rc, 2);
    EXPECT_EQ(run({"annual-edit", "123420", "2023", "0"}).rc, 2);
    EXPECT_EQ(run({"annual-new", "999999", "2023"}).rc, 1);
    CliRun r = run({"annual-new", "123420", "2002"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(stored("select dcaAnoBase from DclAnual").isEmpty());

    // Leading zeros are accepted, and the registration is echoed in its formatted form followed by
    // year and sequence.
    r = run({"annual-new", "00123420", "2023"});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "annual: 001234-2-0 2023 0\n");
    // A second declaration for the same declarant and year is refused while the first is still
    // open.
    r = run({"annual-new", "123420", "2023"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("Você deve fechar a declaração anual")))
        << r.err.toStdString();

    // Input lines are Table.field=value or Table.month.field=value, with comma decimals and dotted
    // thousands.
    r = run({"annual-edit", "123420", "2023", "0",
             file("a.txt",
                  "DclAnual.dcaFinalidade=1\nDclAnual.dcaEnquadContr=1\nDclAnual.dcaBaseCalc=2\n"
                  "DclAnual.dcaPerIni=01/01/2023\nDclAnual.dcaPerFin=31/12/2023\n"
                  "DclAnual.dcaValCapSoc=1.500,5\nInfEcoFin.2.iefValServ=100\n"
                  "InfEcoFin.2.iefValFin=0,25\n")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // The echo normalizes values, so 1.500,5 comes back as 1500,50. It also lists dcaExerc and
    // dcaEmpInativa, which the file never set. Fields of InfEcoFin that are not set print as "-".
    EXPECT_EQ(r.out,
              "annual: 001234-2-0 2023 0 situacao A\n"
              "DclAnual.dcaExerc=2024\n"
              "DclAnual.dcaFinalidade=1\n"
              "DclAnual.dcaEnquadContr=1\n"
              "DclAnual.dcaBaseCalc=2\n"
              "DclAnual.dcaPerIni=01/01/2023\n"
              "DclAnual.dcaPerFin=31/12/2023\n"
              "DclAnual.dcaValCapSoc=1500,50\n"
              "DclAnual.dcaEmpInativa=F\n"
              "InfEcoFin.2: 100,00 - - 0,25 -\n");

    // A refused line names its file and line, and the file leaves nothing.
    r = run({"annual-edit", "123420", "2023", "0",
             file("b.txt", "InfEcoFin.3.iefValServ=7\nInfEcoFin.4.iefValCom=-5\n")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains("b.txt, linha 2")) << r.err.toStdString();
    EXPECT_EQ(stored("select iefMes from InfEcoFin where iefValServ is not null"),
              QStringList{"2"});

    // Unanswered, the question closes nothing.
    r = run({"annual-close", "123420", "2023", "0"});
    // Without --yes the confirmation is answered No, so the command exits 1 and the situation
    // stays A.
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("não foi fechada"))) << r.err.toStdString();
    EXPECT_EQ(stored("select dcaSituacao from DclAnual"), QStringList{"A"});

    r = run({"--yes", "annual-close", "123420", "2023", "0"});
    // With --yes the close goes through and the stored situation changes from A to P.
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "annual: 001234-2-0 2023 0 fechada\n");
    EXPECT_EQ(stored("select dcaSituacao from DclAnual"), QStringList{"P"});

    // Closed, it takes no more values and is not closed again.
    r = run({"annual-edit", "123420", "2023", "0", file("c.txt", "DclAnual.dcaNumEmpIni=3\n")});
    // Once closed, the declaration refuses further values, and a second close is refused as well.
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("Somente uma declaração anual aberta")))
        << r.err.toStdString();
    EXPECT_EQ(run({"--yes", "annual-close", "123420", "2023", "0"}).rc, 1);
}

}  // namespace
