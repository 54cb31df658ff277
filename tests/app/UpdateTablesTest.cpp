/*
 * Checks that update-tables refuses archives it cannot use: it exits 1, prints nothing on standard
 * output and gives its reason on standard error. Two archives are built in the home with ZipFiles.
 * One carries only a readme, and the other carries a Recibo schema and data file, which the update
 * does not load. A direct database check afterwards shows the refused Recibo row was not written.
 */
#include "TestHome.h"

#include "Cli.h"
#include "transmit/Zip.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Column;
using vardo::test::TestHome;

namespace {

// update-tables exits 1 whenever no table was updated, with the program's
// reason on standard error and nothing on standard output.
TEST(UpdateTablesCommand, NothingToLoadOrATableOfTheUsersExits1) {
    TestHome home;
    ASSERT_EQ(Cli({"--home", home.root(), "init"}).rc, 0);
    home.writeFile("in/leiame.doc", "Leia-me");
    // The schema uses CRLF line ends, the same form as the data line written next.
    home.writeFile("in/Recibo.sch",
                   "[Recibo]\r\nFILETYPE = VARYING\r\nField1 = ctrInscMun,LONGINT,11,00,00\r\n");
    home.writeFile("in/Recibo.txt", "123420\r\n");
    const QString in = home.root() + "/in/";
    ASSERT_TRUE(ZipFiles({in + "leiame.doc"}, home.root() + "/nada.zip", false));
    ASSERT_TRUE(
        ZipFiles({in + "Recibo.sch", in + "Recibo.txt"}, home.root() + "/recibos.zip", false));

    // Each archive is paired with a fragment of the expected reason. Containment is checked, not
    // equality.
    const struct {
        const char* archive;
        const char* message;
    } cases[] = {
        {"nada.zip",
         "Nenhuma tabela foi atualizada: o arquivo nada.zip não traz nenhuma das "
         "tabelas SELIC, UFM, CONFIG, LstSel e aliquota nem o aviso (Mensagem.txt)."},
        {"recibos.zip",
         "O arquivo de atualização recibos.zip traz tabelas que a atualização não "
         "altera: Recibo."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const CliRun run =
            Cli({"--home", home.root(), "update-tables", "--file", home.root() + "/" + c.archive});
        EXPECT_EQ(run.rc, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
    }
    // openDirect reads the database without a session and confirms the Recibo row from the archive
    // was not loaded.
    EXPECT_EQ(Column(*home.openDirect(), "select count(*) from Recibo"), QStringList({"0"}));
}

}  // namespace
