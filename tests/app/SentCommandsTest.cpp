/*
 * Checks that a sent declaration moves between two program homes through export-sent and
 * import-sent. The source home is seeded directly with a sent declaration, its bookkeeping row and
 * its receipt. The export writes a declaration archive and a receipt archive. Importing the
 * declaration archive into an empty home brings the receipt and the bookkeeping state along. A
 * repeat import is refused unless --yes answers the overwrite question.
 */
#include "TestHome.h"

#include "Cli.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// A sent declaration goes out of one installation and into another, and a
// second import there asks before it replaces what the first brought.
TEST(SentCommands, CarryASentDeclarationBetweenInstallations) {
    // The rows mimic what a successful send leaves: situation E, delivered V, and a receipt with
    // authorization XYZ.
    TestHome source;
    {
        auto s = source.session();
        ASSERT_TRUE(s->start());
        Insert(s->db(), "CadContrib",
               {{"ctrInscMun", 123420}, {"ctrNome", "Loja Um"}, {"ctrDadosAlt", "V"}});
        Insert(s->db(), "DclMensal",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202406},
                {"dcmSeq", 0},
                {"dcmSituacao", "E"},
                {"dcmEntregue", "V"},
                {"dcmOrigem", "D"}});
        Insert(s->db(), "Escrit",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202406},
                {"dcmSeq", 0},
                {"escTipoEsc", 1},
                {"escNumSubDecl", 0},
                {"escSituacao", "E"}});
        Insert(s->db(), "Recibo",
               {{"ctrInscMun", 123420},
                {"rcbTipo", "M"},
                {"rcbCompet", 202406},
                {"rcbDclSeq", 0},
                {"rcbValRecBruta", 10.0},
                {"rcbValImp", 0.5},
                {"rcbAut", "XYZ"}});
    }
    QTemporaryDir out;
    const CliRun exported =
        Cli({"--home", source.root(), "export-sent", "123420", "202406", "0", "--to", out.path()});
    ASSERT_EQ(exported.rc, 0) << exported.err.toStdString();
    const QString archive = out.path() + "/0012342020240600M.zip";
    // The command prints one path per line: the declaration archive, then the receipt archive with
    // a lowercase _rec suffix.
    EXPECT_EQ(exported.out, archive + "\n" + out.path() + "/0012342020240600M_rec.zip\n");
    // No declaration exists for that competence in the source home, so the export exits 1.
    EXPECT_EQ(
        Cli({"--home", source.root(), "export-sent", "123420", "202407", "0", "--to", out.path()})
            .rc,
        1);

    TestHome target;
    // Only the declaration archive is passed in, yet the receipt row arrives too, as the checks at
    // the end show.
    const CliRun imported = Cli({"--home", target.root(), "import-sent", archive});
    ASSERT_EQ(imported.rc, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, "importada: 123420 202406 0\n");
    // The declaration already exists in the target now, so without an answer the import exits 1
    // with the question's text on standard error.
    const CliRun again = Cli({"--home", target.root(), "import-sent", archive});
    EXPECT_EQ(again.rc, 1);
    EXPECT_TRUE(again.err.contains(QString::fromUtf8("Declaração já existe no banco de dados!")))
        << again.err.toStdString();
    // --yes answers the question, so the import replaces the first import's data and exits 0.
    EXPECT_EQ(Cli({"--home", target.root(), "--yes", "import-sent", archive}).rc, 0);
    auto s = target.session();
    ASSERT_TRUE(s->start());
    EXPECT_EQ(Column(s->db(), "select rcbAut from Recibo"), QStringList{"XYZ"});
    EXPECT_EQ(Column(s->db(), "select escSituacao from Escrit"), QStringList{"E"});
}

}  // namespace
