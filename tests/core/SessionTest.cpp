/*
 * Tests Session::start, which prepares the program home, opens or creates the database and reports
 * any failure as one error through the interaction object. The tests cover first start and
 * upgrades, refusal of bad, newer or linked database paths, cleanup of interrupted backups and
 * restores, waiting for another program's write lock, the back-office mode chosen by VARDOnet.ini,
 * and how the program home is resolved. Each test uses its own TestHome. Most of them check both
 * the single error text and that the files involved are byte-for-byte unchanged.
 */
#include "OlderDatabase.h"
#include "TestHome.h"

#include "ErrorText.h"
#include "FolderOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
    // On a first start the database file is created at schema version 14 and the leftover in
    // TempBDE is removed. No message reaches the user.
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

// 500011 is inserted first, but the current declarant is the lowest number, 123420, found on the
// next start.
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
        // The table is dropped in one session, and the next start recreates it with its 7 rows.
        s->db().exec("drop table aliquota");
    }
    auto s = home.session();
    ASSERT_TRUE(s->start());
    EXPECT_EQ(s->db().scalar("select count(*) from aliquota").toInt(), 7);
}

// Files and folders that cannot serve as the database: each gets its own
// message naming the path and the cause, and nothing is written.
TEST(Session, BadDatabaseFilesAreRefusedUntouchedWithTheirCause) {
    // QByteArray() is null and marks the folder case. QByteArray("", 0) is empty but not null, so
    // it writes a zero-byte file.
    struct Case {
        const char* name;
        const char* relative;  // what to make in the program folder
        QByteArray bytes;      // empty: make a folder there
        const char* cause;
    } cases[] = {
        {"garbage", "Dados/vardo.db", QByteArray(4096, 'x'), "não é um banco de dados"},
        {"truncated header", "Dados/vardo.db",
         QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\0'), "não é um banco de dados"},
        {"zero bytes", "Dados/vardo.db", QByteArray("", 0), "vazio (0 bytes)"},
        {"Dados is a file", "Dados", QByteArray("not a folder"), "mas é um arquivo"},
        {"database is a folder", "Dados/vardo.db", QByteArray(), "mas é uma pasta"},
    };
    for (const auto& c : cases) {
        TestHome home;
        const QString path = home.home().path(QLatin1String(c.relative));
        if (c.bytes.isNull())
            QDir().mkpath(path);
        else
            home.writeFile(QLatin1String(c.relative), c.bytes);
        auto s = home.session();
        EXPECT_FALSE(s->start()) << c.name;
        const QStringList errors = home.ui().texts("error");
        ASSERT_EQ(errors.size(), 1) << c.name;
        EXPECT_TRUE(errors[0].contains(path)) << c.name << ": " << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.cause)))
            << c.name << ": " << errors[0].toStdString();
        // The message names the real cause and does not blame the disk.
        EXPECT_FALSE(errors[0].contains(QStringLiteral("disco"))) << c.name;
        // Files are compared byte-for-byte, and the folder case has no bytes to compare.
        if (!c.bytes.isNull()) {
            EXPECT_EQ(FileBytes(path), c.bytes) << c.name;
        }
        // Only when Dados is a folder: it must hold nothing beyond the case's own file, so start
        // added no files.
        if (QFileInfo(home.home().dados()).isDir()) {
            EXPECT_EQ(QDir(home.home().dados()).entryList(QDir::Files | QDir::NoDotAndDotDot),
                      c.bytes.isNull() ? QStringList() : QStringList({"vardo.db"}))
                << c.name;
        }
    }
}

TEST(Session, AProgramFolderThatIsAFileCreatesNothing) {
    TestHome outer;
    outer.writeFile("not-a-folder", "plain file");
    // The home is built by hand because TestHome would create a real folder.
    const ProgramHome home(outer.root() + "/not-a-folder");
    RecordingInteraction ui;
    Session s(home, Settings(), ui);
    EXPECT_FALSE(s.start());
    ASSERT_EQ(ui.texts("error").size(), 1);
    EXPECT_TRUE(ui.texts("error")[0].contains(home.root() + " deveria ser a pasta do programa"));
    EXPECT_EQ(FileBytes(outer.root() + "/not-a-folder"), "plain file");
}

// A database written by a newer program is neither used nor changed, in
// either operating mode.
TEST(Session, ADatabaseFromANewerProgramIsRefusedUntouched) {
    // Both versions are above the program's own 14. Each version is tried in the local mode and
    // through VARDOnet.ini.
    for (const int version : {15, 99}) {
        for (const bool backOffice : {false, true}) {
            TestHome server;
            {
                auto s = server.session();
                ASSERT_TRUE(s->start());
                s->db().exec(QStringLiteral("update Config set cfgVersao = %1").arg(version));
            }
            const QByteArray before = FileBytes(server.dbFile());
            TestHome local;
            // In back-office mode a second home reaches the first one's Dados folder through
            // VARDOnet.ini, so the same database file is tested either way.
            TestHome& home = backOffice ? local : server;
            if (backOffice)
                local.writeFile("VARDOnet.ini",
                                ("[DADOS_BANCO]\nPATH=" + server.home().dados() + "\n").toUtf8());
            auto s = home.session();
            EXPECT_FALSE(s->start()) << version << backOffice;
            const QStringList errors = home.ui().texts("error");
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].contains(QStringLiteral("versão %1, gravada por uma versão "
                                                          "mais nova do VARDODec")
                                               .arg(version)))
                << errors[0].toStdString();
            // The session is destroyed before the bytes are compared, so the file is read only
            // after it has been closed.
            s.reset();
            EXPECT_EQ(FileBytes(server.dbFile()), before);
        }
    }
}

// The engine's scratch folder is emptied at every start; a link in its
// place must not take the database (or anything else) with it.
TEST(Session, StartUpNeverDeletesThroughALinkedWorkFolder) {
    TestHome home;
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        s->db().exec("insert into CadContrib (ctrInscMun) values (123420)");
    }
    TestHome outside;
    outside.writeFile("keep.txt", "mine");
    ASSERT_TRUE(QDir(home.home().tempBde()).removeRecursively());
    // TempBDE is replaced by a link to Dados, so emptying it through the link would delete the
    // database.
    ASSERT_TRUE(QFile::link(home.home().dados(), home.home().tempBde()));
    // Temp becomes a link to another home, whose keep.txt must survive.
    ASSERT_TRUE(QFile::link(outside.root(), home.home().temp()));

    auto s = home.session();
    ASSERT_TRUE(s->start());
    EXPECT_EQ(s->declarantCount(), 1);
    // After the start, TempBDE is a real folder instead of the link.
    EXPECT_TRUE(QFileInfo(home.home().tempBde()).isDir());
    EXPECT_FALSE(QFileInfo(home.home().tempBde()).isSymLink());
    // PrepareTempFolder replaces the Temp link the same way, and the linked folder's file is left
    // intact.
    EXPECT_TRUE(PrepareTempFolder(home.home()));
    EXPECT_FALSE(QFileInfo(home.home().temp()).isSymLink());
    EXPECT_EQ(FileBytes(outside.root() + "/keep.txt"), "mine");
    EXPECT_TRUE(QFileInfo(home.dbFile()).isFile());
}

// The database, Dados/ and Copias/ stay inside the program folder: a link in
// their place is refused at the start, before anything is read or written
// through it, and what it points to is left as it was.
TEST(Session, ALinkedDatabaseOrDataOrBackupFolderIsRefusedAtTheStart) {
    // Each case gives a name and a function that picks the path to turn into a link from the home.
    const struct {
        const char* name;
        QString (*path)(const ProgramHome&);
    } cases[] = {
        {"Dados", [](const ProgramHome& h) { return h.dados(); }},
        {"vardo.db", [](const ProgramHome& h) { return h.databaseFile(); }},
        {"Copias", [](const ProgramHome& h) { return h.copias(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHome home;
        {
            auto s = home.session();
            ASSERT_TRUE(s->start());
            s->db().exec("insert into CadContrib (ctrInscMun) values (123420)");
        }
        QDir().mkpath(home.home().copias());
        // A backup under a temporary name is placed in Copias, so the Copias case has a file whose
        // size can be compared.
        home.writeFile("Copias/VARDO_CS_202401011200.bkp.Ab12Cd", "meio");
        // The real thing moves elsewhere; a link takes its place.
        TestHome elsewhere;
        const QString path = c.path(home.home());
        const QString target = elsewhere.root() + "/" + c.name;
        // The real file or folder is moved out, and a link to its new place is made at the old
        // path.
        ASSERT_TRUE(QFile::rename(path, target));
        ASSERT_TRUE(QFile::link(target, path));
        // Lists names with their sizes: inside the target when it is a folder, otherwise in the
        // folder holding the moved database file.
        const auto listing = [&] {
            QStringList out;
            for (const QFileInfo& f : QDir(QFileInfo(target).isDir() ? target : elsewhere.root())
                                          .entryInfoList(QDir::Files, QDir::Name))
                out << f.fileName() + ":" + QString::number(f.size());
            return out;
        };
        const QStringList before = listing();

        auto s = home.session();
        EXPECT_FALSE(s->start());
        const QStringList errors = home.ui().texts("error");
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith(
            QStringLiteral("O caminho %1 é um link para %2.").arg(path, target)))
            << errors[0].toStdString();
        // The refusal happens before the database is opened.
        EXPECT_FALSE(s->db().isOpen());
        EXPECT_EQ(listing(), before);
    }
}

// An interrupted backup leaves its archive under a temporary name, an
// interrupted restore the database it was building: the next start removes
// both, and nothing else.
TEST(Session, TheStartRemovesWhatAnInterruptedBackupOrRestoreLeft) {
    TestHome home;
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
    }
    QDir().mkpath(home.home().copias());
    // Only the backup name with a temporary suffix and the restore's leftovers are removed. A
    // finished backup, a temporary-suffixed file with another name and an unrelated file stay.
    const QStringList left = {"Copias/VARDO_CS_202401011200.bkp.Ab12Cd",
                              "Dados/vardo.db.restaurando", "Dados/vardo.db.restaurando-journal"};
    const QStringList kept = {"Copias/VARDO_CS_202401011200.bkp", "Copias/outro.bkp.Ab12Cd",
                              "Dados/leiame.txt"};
    for (const QString& f : left + kept) home.writeFile(f, "x");

    auto s = home.session();
    ASSERT_TRUE(s->start()) << home.ui().texts().join('\n').toStdString();
    for (const QString& f : left)
        EXPECT_FALSE(QFileInfo::exists(home.root() + "/" + f)) << f.toStdString();
    for (const QString& f : kept)
        EXPECT_TRUE(QFileInfo::exists(home.root() + "/" + f)) << f.toStdString();
}

// Another program's write lock is waited for; one that stays is reported as
// a lock, naming the file, and nothing is written.
TEST(Session, AWriterWaitsForAnotherProgramsLockAndNamesALockThatStays) {
    TestHome home;
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
    }
    Settings settings;
    // With a wait of 3000 ms, the other connection's 300 ms transaction ends well within the wait.
    settings.lockWaitMs = 3000;
    auto s = std::make_unique<Session>(home.home(), settings, home.ui());
    ASSERT_TRUE(s->start());

    // The other program commits within the wait: the write goes through.
    std::thread other([&] {
        Database db(QStringLiteral("other"));
        ConnectionParams p;
        p.databaseName = home.dbFile();
        ASSERT_TRUE(db.open(p));
        Transaction tx(db);
        db.exec("insert into CadContrib (ctrInscMun) values (500011)");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tx.commit();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        Transaction tx(s->db());
        s->db().exec("insert into CadContrib (ctrInscMun) values (123420)");
        tx.commit();
    }
    other.join();
    // Both inserts went through: the one waited for and the one that waited.
    EXPECT_EQ(s->declarantCount(), 2);

    // A lock that outlasts the wait.
    Database holder(QStringLiteral("holder"));
    ConnectionParams p;
    p.databaseName = home.dbFile();
    ASSERT_TRUE(holder.open(p));
    // This transaction is never committed during the test, so its lock stays for the rest of it.
    Transaction held(holder);
    // The wait drops to 200 ms and a new session picks up the changed settings.
    settings.lockWaitMs = 200;
    s = std::make_unique<Session>(home.home(), settings, home.ui());
    ASSERT_TRUE(s->start());
    try {
        Transaction tx(s->db());
        s->db().exec("insert into CadContrib (ctrInscMun) values (100021)");
        tx.commit();
        ADD_FAILURE() << "a held lock was not noticed";
    } catch (const DbError& e) {
        // DatabaseMessage turns the error into the user's text, naming the file as locked rather
        // than giving the fallback.
        const QString message = DatabaseMessage(e, home.dbFile(), "fallback");
        EXPECT_TRUE(message.contains(home.dbFile() + QStringLiteral(" está bloqueado")))
            << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("disco")));
    }
    // The blocked insert left no row, so the count stays at 2.
    EXPECT_EQ(s->declarantCount(), 2);
}

TEST(Session, WithVARDOnetIniNothingIsCreatedOrUpgraded) {
    // The database is built directly at version 13, one below the program's own 14, to check that
    // it is not upgraded.
    TestHome server;  // a back-office database folder at version 13
    QDir().mkpath(server.home().dados());
    {
        auto db = server.openDirect();
        BuildDatabaseAtVersion(*db, 13);
    }
    const QByteArray before = FileBytes(server.dbFile());

    TestHome home;
    // The STANDARD driver with PATH points this home at the other home's Dados folder.
    home.writeFile("VARDOnet.ini", ("[TIPO_BANCO]\nDRIVER NAME=STANDARD\n[DADOS_BANCO]\nPATH=" +
                                    server.home().dados() + "\nLANGDRIVER=ascii\n")
                                       .toUtf8());
    auto s = home.session();
    ASSERT_TRUE(s->start()) << home.ui().texts().join('\n').toStdString();
    EXPECT_EQ(s->mode(), OperatingMode::Xalm);
    EXPECT_EQ(s->modeText(), "XALM");
    EXPECT_EQ(s->schemaVersion(), 13);
    // The missing rate table is not created here, unlike the local start that recreates it.
    EXPECT_FALSE(s->db().tableExists("aliquota"));
    s.reset();
    // No local Dados folder is made, and the remote file is left byte-for-byte unchanged.
    EXPECT_FALSE(QFileInfo::exists(home.home().dados()));
    EXPECT_EQ(FileBytes(server.dbFile()), before);
}

TEST(Session, ABadVARDOnetIniIsRefusedWithItsReason) {
    // Each case pairs a bad VARDOnet.ini with a fragment the single error must contain: a line
    // number, the driver name, the missing key, or the missing path.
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
        // A refused setting must not lead to a local Dados folder being created.
        EXPECT_FALSE(QFileInfo::exists(home.home().dados())) << c.name;
    }
}

TEST(Session, ProgramHomeResolution) {
    // An explicit path wins over the VARDO_HOME variable, which is used only when no path is
    // given.
    qputenv("VARDO_HOME", "/tmp/from-env");
    EXPECT_EQ(ProgramHome::resolve("/tmp/from-option").root(), "/tmp/from-option");
    EXPECT_EQ(ProgramHome::resolve({}).root(), "/tmp/from-env");
    qunsetenv("VARDO_HOME");
    // A trailing slash on the root does not double the separator in derived paths.
    EXPECT_EQ(ProgramHome("/tmp/x/").databaseFile(), "/tmp/x/Dados/vardo.db");
}

}  // namespace
