#include "OlderDatabase.h"
#include "TestHome.h"

#include "db/TableDef.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef VARDODEC_EXECUTABLE
#error "the tests need the path of the vardodec executable"
#endif

using namespace vardo;

namespace {

// Enough documents that the conversion of a version-1 database lasts long
// enough for random kills to land in every step.
constexpr int kDocuments = 60000;
constexpr int kTries = 10;

// Every table with its columns, row count and a digest of its rows in key
// order: two databases with the same lines hold the same rows.
QStringList Contents(const QString& file) {
    QStringList out;
    Database db(QStringLiteral("contents"));
    ConnectionParams p;
    p.databaseName = file;
    if (!db.open(p)) return {QStringLiteral("cannot open ") + file};
    const QStringList tables = test::Column(db,
                                            "select name from sqlite_master where type = 'table' "
                                            "and name not like 'sqlite_%' order by name");
    for (const QString& t : tables) {
        const QSqlRecord rec = db.handle().record(t);
        QStringList cols, order;
        for (int i = 0; i < rec.count(); ++i) {
            cols << rec.fieldName(i);
            order << QString::number(i + 1);
        }
        if (const TableDef* def = FindTable(t); def && !def->primaryKey.empty()) {
            order.clear();
            for (const char* k : def->primaryKey) order << QLatin1String(k);
        }
        QCryptographicHash digest(QCryptographicHash::Md5);
        int rows = 0;
        QSqlQuery q = db.exec("select * from " + t + " order by " + order.join(','));
        while (q.next()) {
            for (int i = 0; i < cols.size(); ++i)
                digest.addData((q.value(i).toString() + QChar(0x1f)).toUtf8());
            digest.addData(QByteArrayView("\x1e"));
            ++rows;
        }
        out << QStringLiteral("%1(%2) %3 %4")
                   .arg(t, cols.join(','))
                   .arg(rows)
                   .arg(QString::fromLatin1(digest.result().toHex()));
    }
    return out;
}

struct Finished {
    int exitCode = -1;
    QString output;
};

// The next start, as a user makes it, to its end.
Finished RunInit(const QString& home) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VARDODEC_EXECUTABLE),
            {QStringLiteral("--home"), home, QStringLiteral("--yes"), QStringLiteral("init")});
    if (!p.waitForFinished(600000)) p.kill();
    p.waitForFinished();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

// A program folder whose database is a copy of the old one.
QString HomeWith(const QString& parent, const QString& name, const QString& oldDatabase) {
    const QString home = parent + QLatin1Char('/') + name;
    QDir().mkpath(home + QStringLiteral("/Dados"));
    EXPECT_TRUE(QFile::copy(oldDatabase, home + QStringLiteral("/Dados/vardo.db")));
    return home;
}

// The program killed at any moment of a conversion: the next start completes
// it, and the data ends exactly as after a conversion nobody interrupted.
TEST(UpgradeCrash, AConversionKilledAnywhereIsCompletedByTheNextStart) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString old = work.path() + QStringLiteral("/old.db");
    {
        Database db(QStringLiteral("generate"));
        ConnectionParams p;
        p.databaseName = old;
        ASSERT_TRUE(db.open(p));
        test::BuildDatabaseAtVersion(db, 1);
        test::FillOlderDatabase(db, kDocuments);
    }

    const QString reference = HomeWith(work.path(), QStringLiteral("reference"), old);
    QElapsedTimer timer;
    timer.start();
    const Finished whole = RunInit(reference);
    const qint64 duration = timer.elapsed();
    ASSERT_EQ(whole.exitCode, 0) << whole.output.toStdString();
    const QStringList expected = Contents(reference + QStringLiteral("/Dados/vardo.db"));
    ASSERT_TRUE(expected.join('\n').contains(QStringLiteral("ServPrest(")));

    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(
        QStringLiteral("seed %1, uninterrupted run %2 ms").arg(seed).arg(duration).toStdString());
    QRandomGenerator random(seed);
    int killed = 0;
    for (int i = 0; i < kTries; ++i) {
        // One kill in each tenth of the uninterrupted run, at a random point of it.
        const qint64 slice = std::max<qint64>(1, duration / kTries);
        const int delay = int(slice * i + random.bounded(int(slice)));
        SCOPED_TRACE(QStringLiteral("killed after %1 ms").arg(delay).toStdString());
        const QString home = HomeWith(work.path(), QStringLiteral("try%1").arg(i), old);

        QProcess p;
        p.start(QStringLiteral(VARDODEC_EXECUTABLE),
                {QStringLiteral("--home"), home, QStringLiteral("--yes"), QStringLiteral("init")});
        ASSERT_TRUE(p.waitForStarted());
        if (!p.waitForFinished(delay)) {
            p.kill();
            p.waitForFinished();
            ++killed;
        }

        const Finished next = RunInit(home);
        EXPECT_EQ(next.exitCode, 0) << next.output.toStdString();
        EXPECT_EQ(Contents(home + QStringLiteral("/Dados/vardo.db")), expected);
        QDir(home).removeRecursively();
    }
    // The kills must have landed inside the conversion for the test to mean anything.
    EXPECT_GE(killed, kTries / 2);
}

}  // namespace
