/*
 * End-to-end tests of the backup and restore commands, plus the repair-tables and reorganize
 * maintenance commands, run in-process against a throwaway home. The first test writes a backup to
 * the default copias folder and to a folder given with --to. It then changes a row and checks that
 * restore puts the old value back only with --yes. The second test covers a file that is not a
 * zip, a missing file, wrong usage (exit 2) and the two maintenance commands.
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

TEST(BackupCommand, WritesTheBackupAndRestoreBringsItBackOnlyWhenConfirmed) {
    TestHome home;
    // init must create the database before openDirect can insert the row that the backup will
    // carry.
    ASSERT_EQ(Cli({"--home", home.root(), "init"}).rc, 0);
    home.openDirect()->exec("insert into CadContrib (ctrInscMun, ctrNome) values (42, 'Antes')");

    const CliRun made = Cli({"--home", home.root(), "backup"});
    ASSERT_EQ(made.rc, 0) << made.err.toStdString();
    // Standard output carries only the path of the file written; messages go to standard error.
    const QString file = made.out.trimmed();
    // Absolute paths are compared, so different spellings of the same folder still match.
    EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(home.home().copias()).absolutePath());
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("VARDO_CS_"));
    EXPECT_TRUE(file.endsWith(".bkp"));
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_TRUE(made.err.contains("Cópia de segurança gerada sem erros"));

    QTemporaryDir elsewhere;
    const CliRun to = Cli({"--home", home.root(), "backup", "--to", elsewhere.path()});
    ASSERT_EQ(to.rc, 0) << to.err.toStdString();
    EXPECT_EQ(QFileInfo(to.out.trimmed()).absolutePath(), QDir(elsewhere.path()).absolutePath());

    // The row is changed after the backup, so a successful restore is visible as "Antes" coming
    // back.
    home.openDirect()->exec("update CadContrib set ctrNome = 'Depois'");
    // Without --yes the question is answered No: nothing changes.
    const CliRun no = Cli({"--home", home.root(), "restore", file});
    EXPECT_EQ(no.rc, 1);
    // The refusal text contains the question itself, showing that it was asked and answered No.
    EXPECT_TRUE(no.err.contains("Deseja prosseguir ?")) << no.err.toStdString();
    EXPECT_EQ(Column(*home.openDirect(), "select ctrNome from CadContrib"),
              QStringList({"Depois"}));

    const CliRun yes = Cli({"--home", home.root(), "--yes", "restore", file});
    EXPECT_EQ(yes.rc, 0) << yes.err.toStdString();
    // A restore reports the schema line on standard output, just as init does.
    EXPECT_EQ(yes.out, "schema: 14\n");
    EXPECT_TRUE(yes.err.contains("Cópia restaurada sem erros."));
    EXPECT_EQ(Column(*home.openDirect(), "select ctrNome from CadContrib"), QStringList({"Antes"}));
}

TEST(BackupCommand, RefusalsAndWrongUsage) {
    TestHome home;
    ASSERT_EQ(Cli({"--home", home.root(), "init"}).rc, 0);
    // Any content that cannot be expanded as an archive takes this path. The message also states
    // that the current database was left as it was.
    home.writeFile("lixo.bkp", "não é zip");
    const CliRun bad = Cli({"--home", home.root(), "--yes", "restore", home.root() + "/lixo.bkp"});
    EXPECT_EQ(bad.rc, 1);
    EXPECT_TRUE(
        bad.err.contains("Atenção! Ocorreu um erro ao tentar expandir a cópia de "
                         "segurança informada. Restauração cancelada."))
        << bad.err.toStdString();
    EXPECT_TRUE(bad.err.contains("O banco de dados atual não foi alterado."));

    const CliRun missing =
        Cli({"--home", home.root(), "--yes", "restore", home.root() + "/nada.bkp"});
    EXPECT_EQ(missing.rc, 1);
    EXPECT_TRUE(missing.err.contains("não existe")) << missing.err.toStdString();

    // A --to without a folder, an extra positional argument, and restore without a file are all
    // wrong usage.
    for (const QStringList& args :
         {QStringList{"backup", "--to"}, QStringList{"backup", "x"}, QStringList{"restore"}}) {
        const CliRun r = Cli(QStringList{"--home", home.root()} + args);
        EXPECT_EQ(r.rc, 2) << args.join(' ').toStdString();
    }

    const CliRun repair = Cli({"--home", home.root(), "repair-tables"});
    EXPECT_EQ(repair.rc, 0) << repair.err.toStdString();
    // reorganize is given --yes; repair-tables runs without it.
    const CliRun reorg = Cli({"--home", home.root(), "--yes", "reorganize"});
    EXPECT_EQ(reorg.rc, 0) << reorg.err.toStdString();
    EXPECT_TRUE(reorg.err.contains("Reorganização executada com sucesso!"));
}

}  // namespace
