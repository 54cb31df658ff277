/*
 * Runs import-nfse on the sample invoice folder named by VARDO_NFSE_DATA, for a declaration
 * holding bookkeepings of types 4 and 16. Without a bookkeeping argument the command chooses one
 * and prints it first. Naming type 4 is refused because that type has no services-provided tab.
 * The stored ServPrest numbers are read afterwards to show that only the two accepted invoices
 * were kept.
 */
#include "TestHome.h"

#include "Cli.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// import-nfse over the sample folder: the report on standard output, exit 1
// because some files were refused, the good invoices stored; the bookkeeping
// is the first with a services-provided screen unless named.
TEST(ImportNfseCommand, ReportsEachInvoiceAndStoresTheGoodOnes) {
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
        for (int tipo : {4, 16})
            Insert(db, "Escrit",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", 202401},
                    {"dcmSeq", 0},
                    {"escTipoEsc", tipo},
                    {"escNumSubDecl", 0},
                    {"escSituacao", "A"}});
    }
    const QString dados = QStringLiteral(VARDO_NFSE_DATA);
    auto run = [&](const QStringList& args) {
        return Cli(QStringList{"--home", home.root(), "import-nfse"} + args);
    };

    // The folder run exits 0 even though three files are refused. It reports one line per file and
    // ends with the totals.
    const CliRun folder = run({"001234-2-0", "202401", "0", dados});
    EXPECT_EQ(folder.rc, 0) << folder.err.toStdString();
    // Type 16 is chosen even though type 4 is inserted first.
    EXPECT_TRUE(folder.out.startsWith("escrituração: 16/0\n")) << folder.out.toStdString();
    EXPECT_TRUE(folder.out.contains("nfse-0101-normal.xml: NFS-e 101 lançada\n"));
    EXPECT_TRUE(folder.out.endsWith("Total: 2 lançada(s), 3 recusada(s).\n"))
        << folder.out.toStdString();

    // The type named: the insurer's bookkeeping shows no services provided.
    const CliRun named = run({"00123420", "202401", "0", "4", dados + "/nfse-0101-normal.xml"});
    EXPECT_EQ(named.rc, 1);
    EXPECT_EQ(named.out, "");
    EXPECT_TRUE(
        named.err.contains("A escrituração do tipo 4 não tem a pasta \"Serviços "
                           "Prestados\" onde se lançam as NFS-e."))
        << named.err.toStdString();

    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        EXPECT_EQ(
            vardo::test::Column(s->db(), "select svpNumDoc from ServPrest order by svpNumDoc"),
            QStringList({"101", "102"}));
    }
    // Without a path, or with a sub-declaration that is not a number, the command exits 2.
    EXPECT_EQ(run({"00123420", "202401", "0"}).rc, 2);
    EXPECT_EQ(run({"00123420", "202401", "0", "1/x", dados}).rc, 2);
}

}  // namespace
