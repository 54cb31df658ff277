/*
 * Moves a declarant, and a sent declaration's receipt, between two homes with export-declarant,
 * import-declarant, export-receipt and import-receipt. Each home is set up by init and seeded with
 * SQL through openDirect. The files pass through a temporary directory and are named from the
 * inscription, competence and sequence. Importing twice is not an error: the second run reports
 * the item as already there and exits 0. Wrong arguments exit 2, and exporting an unregistered
 * declarant exits 1.
 */
#include "TestHome.h"

#include "Cli.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Column;
using vardo::test::TestHome;

namespace {

// Two installations: a declarant and its sent declaration's receipt move
// from the first to the second by the four commands.
TEST(FileTransferCommands, DeclarantAndReceiptMoveBetweenInstallations) {
    TestHome here, there;
    ASSERT_EQ(Cli({"--home", here.root(), "init"}).rc, 0);
    ASSERT_EQ(Cli({"--home", there.root(), "init"}).rc, 0);
    {
        // The declaration is seeded pending ("P") and undelivered ("F"). Only after the receipt
        // import does the second home read it as delivered and sent.
        auto db = here.openDirect();
        db->exec("insert into CadContrib (ctrInscMun, ctrNome) values (123420, 'Loja Um')");
        db->exec(
            "insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq, dcmSituacao, "
            "dcmEntregue, dcmOrigem) values (123420, 202403, 0, 'P', 'F', 'D')");
        db->exec(
            "insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
            "escSituacao) values (123420, 202403, 0, 1, 0, 'P')");
    }
    QTemporaryDir out;

    const CliRun exported =
        Cli({"--home", here.root(), "export-declarant", "123420", "--to", out.path()});
    ASSERT_EQ(exported.rc, 0) << exported.err.toStdString();
    // The printed path uses native separators, so the expected text is converted the same way on
    // every platform.
    const QString file = QDir(out.path()).filePath("Contribuinte_00123420.zip");
    EXPECT_EQ(exported.out, QDir::toNativeSeparators(file) + "\n");
    // Without --delete nothing went.
    EXPECT_EQ(Column(*here.openDirect(), "select ctrNome from CadContrib"), QStringList{"Loja Um"});

    const CliRun imported = Cli({"--home", there.root(), "import-declarant", file});
    ASSERT_EQ(imported.rc, 0) << imported.err.toStdString();
    // The import prints the inscription in its dashed form, 001234-2-0, built from the stored
    // 123420.
    EXPECT_EQ(imported.out, "importado: 001234-2-0 - Loja Um\n");
    const CliRun again = Cli({"--home", there.root(), "import-declarant", file});
    EXPECT_EQ(again.out, QString::fromUtf8("já cadastrado, não importado: 001234-2-0 - Loja Um\n"));

    // The declaration is sent here; its receipt goes there.
    {
        auto db = here.openDirect();
        db->exec("update DclMensal set dcmSituacao = 'E', dcmEntregue = 'V'");
        db->exec(
            "insert into Recibo (ctrInscMun, rcbTipo, rcbCompet, rcbDclSeq, rcbValRecBruta, "
            "rcbValImp, rcbAut, rcbNome) values (123420, 'M', 202403, 0, 10, 0.5, 'AUT', "
            "'Loja Um')");
    }
    const CliRun receipt =
        Cli({"--home", here.root(), "export-receipt", "123420", "202403", "0", "--to", out.path()});
    ASSERT_EQ(receipt.rc, 0) << receipt.err.toStdString();
    const QString rec = QDir(out.path()).filePath("Recibo_00123420_202403_0.zip");
    EXPECT_EQ(receipt.out, QDir::toNativeSeparators(rec) + "\n");

    const CliRun loaded = Cli({"--home", there.root(), "import-receipt", rec});
    ASSERT_EQ(loaded.rc, 0) << loaded.err.toStdString();
    EXPECT_EQ(loaded.out, QString::fromUtf8("importado: Mensal - Inscrição: 123420 - "
                                            "Competência: 03/2024 - Sequência: 0\n"));
    // Importing the receipt marks the copied declaration delivered ("V") and sent ("E") in the
    // second home.
    EXPECT_EQ(Column(*there.openDirect(), "select dcmEntregue || dcmSituacao from DclMensal"),
              QStringList{"VE"});
    const CliRun twice = Cli({"--home", there.root(), "import-receipt", rec});
    EXPECT_EQ(twice.rc, 0);
    EXPECT_TRUE(twice.out.startsWith(QString::fromUtf8("não importado")))
        << twice.out.toStdString();

    // --delete removes the declarant here.
    const CliRun moved =
        Cli({"--home", here.root(), "export-declarant", "123420", "--to", out.path(), "--delete"});
    ASSERT_EQ(moved.rc, 0) << moved.err.toStdString();
    EXPECT_TRUE(Column(*here.openDirect(), "select ctrNome from CadContrib").isEmpty());

    // Covers a missing --to, a non-numeric inscription, a receipt without its sequence,
    // import-receipt without a file and import-declarant with two files. Each is wrong usage.
    for (const QStringList& args :
         {QStringList{"export-declarant", "123420"},
          QStringList{"export-declarant", "x", "--to", "d"},
          QStringList{"export-receipt", "123420", "202403", "--to", "d"},
          QStringList{"import-receipt"}, QStringList{"import-declarant", "a", "b"}}) {
        const CliRun r = Cli(QStringList{"--home", here.root()} + args);
        EXPECT_EQ(r.rc, 2) << args.join(' ').toStdString();
    }
    // The declarant was deleted above, so a further export is refused with exit 1.
    const CliRun missing =
        Cli({"--home", here.root(), "export-declarant", "123420", "--to", out.path()});
    EXPECT_EQ(missing.rc, 1);
    EXPECT_TRUE(missing.err.contains(QString::fromUtf8("Inscrição não cadastrada")));
}

}  // namespace
