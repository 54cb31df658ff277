/*
 * Checks the package command on a fixture declarant with three monthly declarations in different
 * states, each with one matching bookkeeping. The package helper builds the argument list, so each
 * test varies only the competence, the target folder and the letter. One test pins the archive
 * written for the prepared declaration. The other walks a table of refusals, and each of them must
 * write nothing to standard output or to the target folder.
 */
#include "TestHome.h"

#include "Cli.h"
#include "transmit/Zip.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// A declarant with one prepared declaration (202407), one still open
// (202408) and one already delivered (202406).
class PackageCommand : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Insert(s->db(), "CadContrib",
               {{"ctrInscMun", 123420}, {"ctrNome", "Loja Um"}, {"ctrDadosAlt", "F"}});
        // Each tuple holds competence, state and delivered flag. The bookkeeping below takes the
        // same state as its declaration.
        const std::tuple<int, const char*, const char*> declarations[] = {
            {202407, "P", "F"}, {202408, "A", "F"}, {202406, "E", "V"}};
        for (const auto& [compet, state, delivered] : declarations) {
            Insert(s->db(), "DclMensal",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", compet},
                    {"dcmSeq", 0},
                    {"dcmSituacao", state},
                    {"dcmEntregue", delivered}});
            Insert(s->db(), "Escrit",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", compet},
                    {"dcmSeq", 0},
                    {"escTipoEsc", 1},
                    {"escNumSubDecl", 0},
                    {"escSituacao", state}});
        }
    }
    // The letter defaults to M, and the declarant is passed zero-padded as 00123420.
    CliRun package(const QString& compet, const QString& to, const QString& letter = "M") {
        return Cli({"--home", home.root(), "package", "00123420", compet, "0", letter, "--to", to});
    }
    TestHome home;
    // Each test gets a fresh target folder, so the emptiness check at the end sees only this
    // test's output.
    QTemporaryDir out;
};

TEST_F(PackageCommand, WritesThePackageOfAPreparedDeclaration) {
    const CliRun r = package("202407", out.path());
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QString archive = out.path() + "/0012342020240700M.zip";
    EXPECT_EQ(r.out, "package: " + archive + "\n");
    EXPECT_EQ(r.err, QString::fromUtf8("Declaração remetida sem erros.\n"));
    QStringList entries;
    ASSERT_TRUE(ArchiveEntries(archive, &entries).ok);
    EXPECT_EQ(entries.size(), 31);
    EXPECT_TRUE(entries.contains("0012342020240700M.ctl"));
    // The program's temp folder is left with no files after packaging.
    EXPECT_TRUE(QDir(home.home().temp()).entryList(QDir::Files).isEmpty());
}

TEST_F(PackageCommand, RefusesWhatMayNotBeSent) {
    struct Case {
        QString compet, to, letter;
        int rc;
        const char* message;  // the start of standard error
    };
    // Usage errors exit 2 and other refusals exit 1. 202408 is still open, 202406 is already
    // delivered, and 2024 with A asks for an annual declaration the fixture does not have.
    const Case cases[] = {
        {"202408", out.path(), "M", 1, "Esta declaração não está entre as que podem ser remetidas"},
        {"202406", out.path(), "M", 1, "Esta declaração não está entre as que podem ser remetidas"},
        {"2024", out.path(), "A", 1, "Esta declaração não está entre as que podem ser remetidas"},
        {"202407", out.path() + "/nada", "M", 1, "O Diretório selecionado não existe."},
        {"202407", out.path(), "X", 2,
         "vardodec: uso: package INSCMUN COMPET SEQ M|A|P --to PASTA"},
        {"202407", "", "M", 2, "vardodec: uso: package INSCMUN COMPET SEQ M|A|P --to PASTA"},
    };
    for (const Case& c : cases) {
        const CliRun r = package(c.compet, c.to, c.letter);
        EXPECT_EQ(r.rc, c.rc) << c.compet.toStdString() << " " << c.letter.toStdString();
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // No refused case wrote an archive.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
