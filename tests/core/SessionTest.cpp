#include "OlderDatabase.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::BuildDatabaseAtVersion;
using vardo::test::FileBytes;
using vardo::test::TestHome;

namespace {

const QString kUpgradeFailed = QString::fromUtf8(kUpgradeFailedMessage);
const QString kCreateFailed = QString::fromUtf8(kCreateFailedMessage);

TEST(Session, FirstStartCreatesTheDatabaseAndTheWorkFolders) {
    TestHome home;
    home.writeFile("TempBDE/leftover.tmp", "x");
    auto s = home.session();
    ASSERT_TRUE(s->start());
    EXPECT_EQ(s->mode(), OperatingMode::Contrib);
    EXPECT_EQ(s->modeText(), "CONTRIB");
    EXPECT_TRUE(QFileInfo(home.dbFile()).isFile());
    EXPECT_EQ(s->schemaVersion(), 14);
    EXPECT_EQ(s->currentDeclarant(), 0);
    EXPECT_TRUE(s->restoreAllowed());
    EXPECT_FALSE(QFileInfo::exists(home.home().tempBde() + "/leftover.tmp"));
    EXPECT_TRUE(home.ui().entries().empty());
}

TEST(Session, TheFirstDeclarantIsTheLowestRegistrationNumber) {
    TestHome home;
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        s->db().exec("insert into CadContrib (ctrInscMun) values (500011)");
        s->db().exec("insert into CadContrib (ctrInscMun) values (123420)");
    }
    auto s = home.session();
    ASSERT_TRUE(s->start());
    EXPECT_EQ(s->currentDeclarant(), 123420);
    EXPECT_EQ(s->declarantCount(), 2);
}

TEST(Session, AMissingRateTableIsCreatedAtTheNextStart) {
    TestHome home;
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        s->db().exec("drop table aliquota");
    }
    auto s = home.session();
    ASSERT_TRUE(s->start());
    EXPECT_EQ(s->db().scalar("select count(*) from aliquota").toInt(), 7);
}

// Files that are no database, or that cannot be opened: one clear message and
// nothing written.
TEST(Session, BadDatabaseFilesAreRefusedUntouched) {
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"garbage", QByteArray(4096, 'x')},
        {"truncated header", QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\0')},
    };
    for (const auto& c : cases) {
        TestHome home;
        home.writeFile("Dados/vardo.db", c.bytes);
        auto s = home.session();
        EXPECT_FALSE(s->start()) << c.name;
        EXPECT_EQ(home.ui().texts("error"), QStringList({kUpgradeFailed})) << c.name;
        EXPECT_EQ(FileBytes(home.dbFile()), c.bytes) << c.name;
        EXPECT_EQ(QDir(home.home().dados()).entryList(QDir::Files), QStringList({"vardo.db"}))
            << c.name;
    }
    // A folder where the file should be cannot be opened at all.
    TestHome home;
    QDir().mkpath(home.dbFile());
    auto s = home.session();
    EXPECT_FALSE(s->start());
    EXPECT_EQ(home.ui().texts("error"), QStringList({kUpgradeFailed}));
}

TEST(Session, AnUnusableProgramFolderCreatesNothing) {
    TestHome outer;
    outer.writeFile("not-a-folder", "plain file");
    const ProgramHome home(outer.root() + "/not-a-folder");
    RecordingInteraction ui;
    Session s(home, Settings(), ui);
    EXPECT_FALSE(s.start());
    EXPECT_EQ(ui.texts("error"), QStringList({kCreateFailed}));
    EXPECT_EQ(FileBytes(outer.root() + "/not-a-folder"), "plain file");
}

TEST(Session, WithVARDOnetIniNothingIsCreatedOrUpgraded) {
    TestHome server;  // a back-office database folder at version 13
    QDir().mkpath(server.home().dados());
    {
        auto db = server.openDirect();
        BuildDatabaseAtVersion(*db, 13);
    }
    const QByteArray before = FileBytes(server.dbFile());

    TestHome home;
    home.writeFile("VARDOnet.ini", ("[TIPO_BANCO]\nDRIVER NAME=STANDARD\n[DADOS_BANCO]\nPATH=" +
                                    server.home().dados() + "\nLANGDRIVER=ascii\n")
                                       .toUtf8());
    auto s = home.session();
    ASSERT_TRUE(s->start()) << home.ui().texts().join('\n').toStdString();
    EXPECT_EQ(s->mode(), OperatingMode::Xalm);
    EXPECT_EQ(s->modeText(), "XALM");
    EXPECT_EQ(s->schemaVersion(), 13);
    EXPECT_FALSE(s->db().tableExists("aliquota"));
    s.reset();
    EXPECT_FALSE(QFileInfo::exists(home.home().dados()));
    EXPECT_EQ(FileBytes(server.dbFile()), before);
}

TEST(Session, ABadVARDOnetIniIsRefusedWithItsReason) {
    struct Case {
        const char* name;
        QByteArray ini;
        const char* reason;
    } cases[] = {
        {"syntax", "[TIPO_BANCO]\nDRIVER NAME\n", "linha 2"},
        {"driver", "[TIPO_BANCO]\nDRIVER NAME=ORACLE\n[DADOS_BANCO]\nPATH=x\n", "ORACLE"},
        {"no database", "[TIPO_BANCO]\nDRIVER NAME=QPSQL\n[DADOS_BANCO]\nHOST=x\n",
         "DATABASE NAME"},
        {"bad port", "[TIPO_BANCO]\nDRIVER NAME=QPSQL\n[DADOS_BANCO]\nDATABASE NAME=v\nPORT=abc\n",
         "PORT"},
        {"no path", "[TIPO_BANCO]\nDRIVER NAME=STANDARD\n", "PATH"},
        {"missing folder", "[DADOS_BANCO]\nPATH=/nonexistent/vardo\n", "/nonexistent/vardo"},
    };
    for (const auto& c : cases) {
        TestHome home;
        home.writeFile("VARDOnet.ini", c.ini);
        auto s = home.session();
        EXPECT_FALSE(s->start()) << c.name;
        const QStringList errors = home.ui().texts("error");
        ASSERT_EQ(errors.size(), 1) << c.name;
        EXPECT_TRUE(errors[0].contains(QLatin1String(c.reason)))
            << c.name << ": " << errors[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(home.home().dados())) << c.name;
    }
}

TEST(Session, ProgramHomeResolution) {
    qputenv("VARDO_HOME", "/tmp/from-env");
    EXPECT_EQ(ProgramHome::resolve("/tmp/from-option").root(), "/tmp/from-option");
    EXPECT_EQ(ProgramHome::resolve({}).root(), "/tmp/from-env");
    qunsetenv("VARDO_HOME");
    EXPECT_EQ(ProgramHome("/tmp/x/").databaseFile(), "/tmp/x/Dados/vardo.db");
}

}  // namespace
