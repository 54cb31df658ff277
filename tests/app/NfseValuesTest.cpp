/*
 * Drives the nfse-values and entry-add commands end to end against a local ReceptionStandIn server
 * that answers with fixed NFS-e values and a registration status. One session seeds a declarant
 * with two monthly declarations, and only 202407 gets a bookkeeping of type 20. The ini file then
 * points the command at the server's port. The same run lambda is called three times, with the
 * database changed between calls, so a refusal for a missing bookkeeping and a refusal by the
 * server are told apart. Later entry-add calls edit the fetched row, and the final query shows
 * which of them reached the database.
 */
#include "ReceptionStandIn.h"
#include "TestHome.h"

#include "Cli.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Insert;
using vardo::test::ReceptionStandIn;
using vardo::test::Row;
using vardo::test::SharedTestKey;
using vardo::test::TestHome;

namespace {

// Fetches the values of a declaration with an NFS-e bookkeeping and prints
// what was stored; refuses a declaration without one, and fails (exit 1,
// nothing stored) when the server refuses.
TEST(NfseValuesCommand, StoresAndPrintsTheValues) {
    TestHome home;
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Insert(s->db(), "CadContrib", {{"ctrInscMun", 123420}, {"ctrNome", "Clinica"}});
        for (int compet : {202406, 202407})
            Insert(s->db(), "DclMensal",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", compet},
                    {"dcmSeq", 0},
                    {"dcmSituacao", "A"},
                    {"dcmEntregue", "F"}});
        // Only 202407 gets this bookkeeping, so asking for 202406 is refused for lacking it.
        Insert(s->db(), "Escrit",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202407},
                {"dcmSeq", 0},
                {"escTipoEsc", 20},
                {"escNumSubDecl", 0},
                {"escSituacao", "A"}});
    }
    // The key is copied into the home, so the command and the server use the same shared key.
    ASSERT_TRUE(QFile::copy(SharedTestKey(), home.home().keyFile()));
    ReceptionStandIn server(SharedTestKey(), R"({"default": {"nfse": {"nfsValServPrest": 1234.56,
        "nfsImpProprioNFSE": 61.73, "nfsIssRetidoTerc": 10}},
        "registrations": {"0012342020240699M": {"status": "6"}}})");
    // Points the command's reception settings at the server's port on the loopback address.
    home.writeFile("vardodec.ini",
                   QString("[Recepcao]\nEndereco=127.0.0.1\nPorta=%1\nEspera=3000\n")
                       .arg(server.port())
                       .toUtf8());
    auto run = [&](const char* compet) {
        return Cli(
            {"--home", home.root(), "--today", "2024-08-05", "nfse-values", "123420", compet, "0"});
    };
    // Values print with a dot for thousands and a comma for decimals. The expected 71,73 equals
    // 61.73 plus 10 from the server's reply.
    const CliRun ok = run("202407");
    ASSERT_EQ(ok.rc, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.startsWith("nfsValServPrest: 1.234,56\n")) << ok.out.toStdString();
    EXPECT_TRUE(ok.out.contains("nfsIssRecolher: 71,73\n")) << ok.out.toStdString();
    EXPECT_TRUE(ok.out.contains("nfsPH: F\n")) << ok.out.toStdString();
    // The status note goes to standard error, so standard output carries only the values.
    EXPECT_TRUE(ok.err.contains(QString::fromUtf8("foram atualizados"))) << ok.err.toStdString();

    // 202406 has no type 20 bookkeeping yet, so the command exits 1 and prints nothing on standard
    // output.
    const CliRun none = run("202406");
    EXPECT_EQ(none.rc, 1);
    EXPECT_TRUE(none.err.contains(QString::fromUtf8("não tem escrituração NFSE")))
        << none.err.toStdString();
    EXPECT_TRUE(none.out.isEmpty());

    auto s = home.session();
    ASSERT_TRUE(s->start());
    // With the bookkeeping added, the same call gets past the local check and is refused by the
    // server instead.
    Insert(s->db(), "Escrit",
           {{"ctrInscMun", 123420},
            {"dcmCompet", 202406},
            {"dcmSeq", 0},
            {"escTipoEsc", 20},
            {"escNumSubDecl", 0},
            {"escSituacao", "A"}});
    // The session is released before the command runs against the same database.
    s.reset();
    const CliRun refused = run("202406");
    EXPECT_EQ(refused.rc, 1);
    EXPECT_TRUE(refused.err.contains(QString::fromUtf8("não consta nos cadastros")))
        << refused.err.toStdString();
    auto after = home.session();
    ASSERT_TRUE(after->start());
    // The server's refusal stores no NFSE row for 202406.
    EXPECT_EQ(Row(after->db(), "select count(*) from NFSE where dcmCompet = 202406"), "0");
    after.reset();

    // The tab is a form: entry-add changes its one record, row 1, through the
    // tab's rules; there is no record to change before the values are there.
    auto entry = [&](const char* compet, const char* lines) {
        home.writeFile("nfse.txt", lines);
        return Cli({"--home", home.root(), "entry-add", "123420", compet, "0", "20",
                    home.root() + "/nfse.txt"});
    };
    // Sets the guide value and the justification on row 1, the row that nfse-values stored for
    // 202407.
    const CliRun changed = entry("202407", "29.1.nfsValorGuia=70\n29.1.nfsJustificativa=acordo\n");
    EXPECT_EQ(changed.rc, 0) << changed.err.toStdString();
    const CliRun second = entry("202407", "29.2.nfsJustificativa=outra\n");
    EXPECT_EQ(second.rc, 1);
    EXPECT_TRUE(second.err.contains(QString::fromUtf8("uma linha só"))) << second.err.toStdString();
    // A guide value of 5 is refused, while 70 passed.
    const CliRun below = entry("202407", "29.1.nfsValorGuia=5\n");
    EXPECT_EQ(below.rc, 1);
    EXPECT_TRUE(below.err.contains(QString::fromUtf8("inferior ao valor total do imposto retido")))
        << below.err.toStdString();
    // The refused fetch left 202406 without a row, so entry-add has nothing to change there.
    const CliRun absent = entry("202406", "29.1.nfsJustificativa=acordo\n");
    EXPECT_EQ(absent.rc, 1);
    EXPECT_TRUE(absent.err.contains(QString::fromUtf8("ainda não tem a sua linha")))
        << absent.err.toStdString();
    auto last = home.session();
    ASSERT_TRUE(last->start());
    // There is one row only, and it still holds 70 and acordo, so the three refused entries
    // changed nothing.
    EXPECT_EQ(Row(last->db(), "select nfsValorGuia, nfsJustificativa, count(*) from NFSE group by "
                              "nfsValorGuia, nfsJustificativa"),
              "70/acordo/1");
}

}  // namespace
