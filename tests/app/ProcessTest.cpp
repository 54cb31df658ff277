/*
 * Runs the built vardodec executable as a separate process and checks what happens on disk. It can
 * run the program under the unprivileged user nobody when the test itself runs as root. Vardodec
 * starts the program and collects the exit code and both output streams. IsCompleteDatabase opens
 * a database file on its own connection and compares the seeded row counts and the schema version
 * with the expected ones. The tests kill a first init at random moments, make the database file or
 * the program folder read-only, point a command at a missing folder, and read a missing input
 * file.
 */
#include "TestHome.h"

#include "db/Schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include <unistd.h>

using namespace vardo;
using vardo::test::TestHome;

namespace {

// The exit code is -1 when the process did not end normally, as when it is killed or crashes.
struct ProcessRun {
    int rc;
    QString out, err;
};

// The executable where any user may run it: the build tree may lie in a
// folder only its owner can enter.
QString ExecutableForAnyUser() {
    // Static, so the folder and the copy are made once and live until the test program ends.
    static QTemporaryDir dir;
    static const QString copy = [] {
        const QString path = dir.path() + QStringLiteral("/vardodec");
        // Gives the owner full rights and gives group and others read and execute, so nobody can
        // enter the folder and run the copy but cannot write there.
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
        QFile::copy(QStringLiteral(VARDODEC_EXE), path);
        QFile::setPermissions(path, QFileDevice::Permissions(0x7755));
        return path;
    }();
    return copy;
}

// Runs the real executable; as root, as the unprivileged user "nobody", since
// root may write where the user may not.
ProcessRun Vardodec(const QStringList& args, bool asUser = false) {
    QProcess p;
    QStringList full = args;
    QString program = QStringLiteral(VARDODEC_EXE);
    // The run switches to nobody only as root; otherwise asUser runs the program directly.
    if (asUser && ::geteuid() == 0) {
        // runuser takes the user after -u and the command after --.
        full = QStringList{"-u", "nobody", "--", ExecutableForAnyUser()} + args;
        program = QStringLiteral("runuser");
    }
    p.start(program, full);
    // Waits up to 120000 ms, which is two minutes.
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// What a complete new database holds; false (with the reason) otherwise.
::testing::AssertionResult IsCompleteDatabase(const QString& file) {
    // Uses a connection of its own, named check.
    Database db(QStringLiteral("check"));
    ConnectionParams p;
    p.databaseName = file;
    QString why;
    if (!db.open(p, &why)) return ::testing::AssertionFailure() << why.toStdString();
    try {
        const int lists = db.scalar("select count(*) from LstSel").toInt();
        const int bodies = db.scalar("select count(*) from CadTomPrest").toInt();
        const int rates = db.scalar("select count(*) from aliquota").toInt();
        const int version = db.scalar("select cfgVersao from Config").toInt();
        // The counts must equal the sizes of the seed lists and of the rates, nine bodies, and the
        // current schema version.
        if (lists != int(SeedLists().size()) || bodies != 9 || rates != int(SeedRates().size()) ||
            version != kSchemaVersion)
            return ::testing::AssertionFailure() << "lists " << lists << " bodies " << bodies
                                                 << " rates " << rates << " version " << version;
    } catch (const DbError& e) {
        // A failing query, as on a half-built file, is reported as a failure rather than thrown.
        return ::testing::AssertionFailure() << e.what();
    }
    return ::testing::AssertionSuccess();
}

// Killed at any moment of its first start, the program leaves either no
// database or a whole one, and the next start works.
TEST(Process, AnInterruptedFirstStartLeavesNoDatabaseOrAWholeOne) {
    // One undisturbed init, timed in milliseconds, sets the span over which the kills are spread.
    qint64 whole = 0;
    {
        TestHome home;
        QElapsedTimer t;
        t.start();
        ASSERT_EQ(Vardodec({"--home", home.root(), "init"}).rc, 0);
        whole = t.elapsed();
    }
    // The seed is printed with every failure, so a failing run can be repeated.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // The span is milliseconds times 1000, so an init of 250 ms gives kill moments from 0 to
    // 250000 microseconds.
    std::uniform_int_distribution<qint64> moment(0, whole * 1000);  // microseconds
    int interrupted = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        TestHome home;
        QProcess p;
        p.start(QStringLiteral(VARDODEC_EXE), {"--home", home.root(), "init"});
        ASSERT_TRUE(p.waitForStarted());
        const qint64 at = moment(random);
        std::this_thread::sleep_for(std::chrono::microseconds(at));
        // Counts only the kills that hit the process while it was still running.
        if (p.state() == QProcess::Running) ++interrupted;
        p.kill();
        p.waitForFinished();

        const QString file = home.dbFile();
        // Having no database is allowed, but a file that exists must be complete.
        if (QFileInfo::exists(file)) {
            EXPECT_TRUE(IsCompleteDatabase(file)) << "seed " << seed << ", killed at " << at;
        }
        // A second init must succeed after any kill and leave a complete database.
        const ProcessRun again = Vardodec({"--home", home.root(), "init"});
        EXPECT_EQ(again.rc, 0) << "seed " << seed << ", killed at " << at << ": "
                               << again.err.toStdString();
        EXPECT_TRUE(IsCompleteDatabase(file)) << "seed " << seed;
        // No file with the .novo suffix is left beside the database.
        EXPECT_FALSE(QFileInfo::exists(file + ".novo"));
    }
    // Without at least one kill during a run, the loop would have tested nothing.
    EXPECT_GT(interrupted, 0) << "no attempt was killed while running";
}

// A folder or file the user may not write to is named with its cause, and
// nothing is changed in it.
TEST(Process, ReadOnlyPlacesAreNamedWithTheirCause) {
    TestHome home;
    ASSERT_EQ(Vardodec({"--home", home.root(), "init"}).rc, 0);
    // The root and data folders are writable by all, so only the database file itself is
    // read-only.
    QFile::setPermissions(home.root(), QFileDevice::Permissions(0x7777));
    QFile::setPermissions(home.home().dados(), QFileDevice::Permissions(0x7777));
    QFile::setPermissions(home.dbFile(),
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // The bytes are kept from before, to prove the refused command did not write.
    const QByteArray before = vardo::test::FileBytes(home.dbFile());
    const ProcessRun file = Vardodec({"--home", home.root(), "info"}, true);
    EXPECT_EQ(file.rc, 1);
    EXPECT_TRUE(
        file.err.contains(home.dbFile() + QStringLiteral(" está protegido contra gravação")))
        << file.err.toStdString();
    // The message names write protection, not the disk.
    EXPECT_FALSE(file.err.contains(QStringLiteral("disco")));
    EXPECT_EQ(vardo::test::FileBytes(home.dbFile()), before);

    TestHome empty;
    const QString readOnly = empty.root() + "/vardo";
    QDir().mkpath(readOnly);
    QFile::setPermissions(empty.root(), QFileDevice::Permissions(0x7777));
    // Everyone gets read and execute only, so the folder exists but nobody may create anything in
    // it.
    QFile::setPermissions(readOnly, QFileDevice::Permissions(0x5555));
    const ProcessRun folder = Vardodec({"--home", readOnly, "init"}, true);
    EXPECT_EQ(folder.rc, 1);
    EXPECT_TRUE(folder.err.contains(QStringLiteral("A pasta do programa %1 está protegida contra "
                                                   "gravação")
                                        .arg(readOnly)))
        << folder.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(readOnly + "/Dados"));
}

// Only init makes an installation: any other command refuses a folder that
// is not there, and creates nothing.
TEST(Process, CommandsOtherThanInitRefuseAMissingProgramFolder) {
    TestHome home;
    // The path has two missing levels, so making the path would create both of them.
    const QString typo = home.root() + "/vardo-typo/sub";
    const ProcessRun info = Vardodec({"--home", typo, "info"});
    EXPECT_EQ(info.rc, 1);
    EXPECT_TRUE(info.err.contains(typo + QStringLiteral(" não existe"))) << info.err.toStdString();
    // Not even the first level is made.
    EXPECT_FALSE(QFileInfo::exists(home.root() + "/vardo-typo"));
    // init does create the folder, and info works there afterwards.
    EXPECT_EQ(Vardodec({"--home", typo, "init"}).rc, 0);
    EXPECT_EQ(Vardodec({"--home", typo, "info"}).rc, 0);
}

// System texts reach the user in Portuguese.
TEST(Process, AMissingFileIsReportedInPortuguese) {
    TestHome home;
    ASSERT_EQ(Vardodec({"--home", home.root(), "init"}).rc, 0);
    const QString missing = home.root() + "/nao-existe.txt";
    // The program's own message about the missing file is checked in Portuguese.
    const ProcessRun r = Vardodec({"--home", home.root(), "declarant-add", missing});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Não foi possível ler o arquivo %1: arquivo não "
                                              "encontrado")
                                   .arg(missing)))
        << r.err.toStdString();
}

}  // namespace
