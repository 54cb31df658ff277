/*
 * Runs import-documents for provided documents with --separator lt on a two-line file, where the
 * second line has one field fewer than the first. It checks the counts printed, where the error
 * list is written, and which inputs are wrong usage (exit 2) or an unreadable file (exit 1).
 */
#include "TestHome.h"

#include "Cli.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// import-documents: the two counts on standard output, the error list beside
// the file unless --errors names one, exit 1 only when the file cannot be read.
TEST(ImportDocumentsCommand, PrintsTheCountsAndWritesTheErrorList) {
    // The declarant, its January 2024 declaration and bookkeeping 1 are all open ("A"), so the
    // importer has somewhere to post the accepted line.
    TestHome home;
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Database& db = s->db();
        Insert(db, "CadContrib", {{"ctrInscMun", 123420}, {"ctrCNPJCPF", "11222333000181"}});
        Insert(db, "DclMensal",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202401},
                {"dcmSeq", 0},
                {"dcmSituacao", "A"},
                {"dcmEntregue", "F"}});
        Insert(db, "Escrit",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202401},
                {"dcmSeq", 0},
                {"escTipoEsc", 1},
                {"escNumSubDecl", 0},
                {"escSituacao", "A"}});
    }
    // The two lines differ in one field, and the second lacks the last field, so exactly one line
    // is rejected.
    home.writeFile("sp.txt",
                   "00123420<202401<1<0<P<N<20240115<99<<5<1000,00<5<0<<<<<<0<0<\r\n"
                   "00123420<202401<1<0<P<N<20240115<99<<6<1000,00<5<0<<<<<<0<\r\n");
    auto run = [&](const QStringList& args) {
        return Cli(QStringList{"--home", home.root(), "import-documents"} + args);
    };

    // Without --errors the list goes beside the input, so sp.txt gives sp.err, and its path is
    // printed.
    const CliRun first = run({"prestados", home.root() + "/sp.txt", "--separator", "lt"});
    EXPECT_EQ(first.rc, 0) << first.err.toStdString();
    EXPECT_EQ(first.out.toStdString(), "importados: 1\nrejeitados: 1\nlista de erros: " +
                                           home.root().toStdString() + "/sp.err\n");
    QFile list(home.root() + "/sp.err");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The list is compared byte for byte, including its CRLF line end.
    EXPECT_TRUE(list.readAll().startsWith(
        "*** A quantidade de campos informados n\xe3o corresponde ao formato a ser importado\r\n"));

    // Again, into another list (kind 99 documents are not looked up as duplicates).
    const CliRun again = run({"prestados", home.root() + "/sp.txt", "--separator=lt", "--errors",
                              home.root() + "/outra.txt"});
    EXPECT_EQ(again.out.toStdString(), "importados: 1\nrejeitados: 1\nlista de erros: " +
                                           home.root().toStdString() + "/outra.txt\n");

    const CliRun missing = run({"contas", home.root() + "/nao-existe.txt"});
    EXPECT_EQ(missing.rc, 1);
    EXPECT_TRUE(missing.err.contains("Não foi possível ler o arquivo"))
        << missing.err.toStdString();
    // "clientes" is not an accepted kind and "virgula" is not an accepted separator; both exit 2.
    EXPECT_EQ(run({"clientes", home.root() + "/sp.txt"}).rc, 2);
    EXPECT_EQ(run({"prestados", home.root() + "/sp.txt", "--separator", "virgula"}).rc, 2);
}

}  // namespace
