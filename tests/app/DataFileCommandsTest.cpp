/*
 * Tests the export-documents and import-accounts commands on a home prepared in SetUp with two
 * declarants. The first holds one provided and one taken service document in January 2024, and the
 * second a one-account chart. run adds the home to each command, and accounts reads back every
 * chart line as inscription and code. Each test checks exit codes, the exact standard output and
 * error, and the files or rows the commands leave behind.
 */
#include "TestHome.h"

#include "Cli.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Column;
using vardo::test::FileBytes;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// Literals with accented text are read as UTF-8 so they match the program's messages.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Two registered declarants, the first with a document of each kind in
// January 2024.
class DataFileCommands : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Database& db = s->db();
        for (int insc : {123420, 12345628}) Insert(db, "CadContrib", {{"ctrInscMun", insc}});
        const QVariantMap key{{"ctrInscMun", 123420},
                              {"dcmCompet", 202401},
                              {"dcmSeq", 0},
                              {"escTipoEsc", 1},
                              {"escNumSubDecl", 0}};
        QVariantMap prestado = key;
        prestado.insert(
            {{"svpTipoReg", "P"}, {"svpSeqDoc", 1}, {"svpNumDoc", "10"}, {"svpValServ", 1500.75}});
        Insert(db, "ServPrest", prestado);
        QVariantMap tomado = key;
        tomado.insert({{"svtTipoReg", "N"}, {"svtSeqDoc", 1}, {"svtNumDoc", "11"}});
        Insert(db, "ServTom", tomado);
        Insert(db, "CtaServ",
               {{"ctrInscMun", 12345628},
                {"ctaCod", "1.01"},
                {"ctaDesc", "Tarifas"},
                {"ctaAliq", 5.0}});
    }
    CliRun run(QStringList args) { return Cli(QStringList{"--home", home.root()} + args); }
    QStringList accounts() {
        auto s = home.session();
        EXPECT_TRUE(s->start());
        // trim drops any padding in ctaCod so the lines compare exactly.
        return Column(s->db(), "select ctrInscMun || ' ' || trim(ctaCod) from CtaServ order by 1");
    }

    TestHome home;
};

TEST_F(DataFileCommands, ExportDocumentsWritesBothFilesAndNamesThem) {
    const QString pasta = home.home().path("saida");
    // Two inscriptions are given separated by a comma; the separator named lt puts the < between
    // fields that the files show.
    const CliRun r = run({"export-documents", "123420,12345628", "202401", "202401", "--to", pasta,
                          "--separator", "lt"});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // The twelve digits of each file name are matched rather than fixed, and captured so the files
    // can be opened.
    static const QRegularExpression shape(
        QStringLiteral("^(SP\\d{12}\\.txt): 1 linha\n(ST\\d{12}\\.txt): 1 linha\n$"));
    const auto m = shape.match(r.out);
    ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
    // The value 1500.75 is written with a decimal comma, as 1500,75.
    EXPECT_TRUE(FileBytes(QDir(pasta).filePath(m.captured(1)))
                    .startsWith("123420<202401<1<0<P<<<0<<10<1500,75<0<0<<"));
    EXPECT_TRUE(
        FileBytes(QDir(pasta).filePath(m.captured(2))).startsWith("123420<202401<1<0<N< < <"));

    // Wrong usage, and a declarant that is not registered.
    EXPECT_EQ(run({"export-documents", "123420", "202402", "202401"}).rc, 2);
    // Month 13 is rejected as usage.
    EXPECT_EQ(run({"export-documents", "123420", "202401", "202413", "--to", pasta}).rc, 2);
    const CliRun reversed = run({"export-documents", "123420", "202402", "202401", "--to", pasta});
    EXPECT_EQ(reversed.rc, 1);
    EXPECT_EQ(reversed.err.toStdString(),
              "A competência final deve ser maior ou igual à competência inicial\n");
    // The unknown inscription is shown punctuated: 12345636 becomes 123456-3-6.
    const CliRun unknown = run({"export-documents", "12345636", "202401", "202401", "--to", pasta});
    EXPECT_EQ(unknown.rc, 1);
    EXPECT_EQ(unknown.err, U("Inscrição Municipal não cadastrada: 123456-3-6\n"));
}

TEST_F(DataFileCommands, ImportAccountsCopiesAChartOrReadsAFileKeepingItsErrorsBesideIt) {
    const CliRun copy = run({"import-accounts", "123420", "--from", "12345628"});
    ASSERT_EQ(copy.rc, 0) << copy.err.toStdString();
    EXPECT_EQ(copy.out, U("001234-2-0  1.01  Tarifas  5,00\n1 registro incluído com sucesso!\n"));

    // A fixed-width chart line: the inscription fills 8 columns, the code 25 and the description
    // 66, so the rate starts at column 100.
    const auto line = [](const char* insc, const char* cod, const char* aliq) {
        return QString(insc).leftJustified(8) + QString(cod).leftJustified(25) +
               QStringLiteral("Conta").leftJustified(66) + aliq;
    };
    const QString good = line("12345628", "2.01", "2,5");
    const QString bad = line("12345628", "2.02", "9,9");
    home.writeFile("in/plano.txt", (good + "\r\n" + bad + "\r\n").toLatin1());
    // The target named is 123420, but the file's lines carry 12345628, and the accounts check
    // below shows the accepted account stored under 12345628.
    const CliRun file = run({"import-accounts", "123420", home.home().path("in/plano.txt")});
    // A refused line still gives code 0; the count of refused lines and the path of the error list
    // go to standard error.
    EXPECT_EQ(file.rc, 0);
    EXPECT_EQ(file.out,
              U("123456-2-8  2.01  Conta  2,50\n1 registro(s) incluído(s) com sucesso!\n"));
    // The error list sits beside the input: plano.txt gives plano.err.
    const QString err = home.home().path("in/plano.err");
    EXPECT_EQ(file.err, U("Carga do arquivo com erro: 1 linha(s) recusada(s). Lista de erros "
                          "gravada em ") +
                            QDir::toNativeSeparators(err) + "\n");
    // Each refused line follows its message, with CRLF line ends and a blank line after it.
    EXPECT_EQ(QString::fromLatin1(FileBytes(err)),
              U("*** Percentual da alíquota ISS inválida\r\n") + bad + "\r\n\r\n");
    EXPECT_EQ(accounts(), QStringList({"123420 1.01", "12345628 1.01", "12345628 2.01"}));

    // Giving neither a file nor --from, or giving --from a non-numeric inscription, is a usage
    // error.
    EXPECT_EQ(run({"import-accounts", "123420"}).rc, 2);
    EXPECT_EQ(run({"import-accounts", "123420", "--from", "x"}).rc, 2);
    const CliRun noChart = run({"import-accounts", "12345628", "--from", "123420"});
    EXPECT_EQ(noChart.rc, 0);  // 123420 now has the copied account, already in 12345628
    EXPECT_EQ(noChart.out, U("0 registros incluídos com sucesso!\n"));
    const CliRun unknown = run({"import-accounts", "123420", "--from", "12345636"});
    EXPECT_EQ(unknown.rc, 1);
    EXPECT_EQ(unknown.err, U("Inscrição Municipal não cadastrada ou sem plano de contas\n"));
}

}  // namespace
