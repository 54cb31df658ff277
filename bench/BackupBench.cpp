// Backup and restore of a database holding 1,000,000 document rows (or the
// count given as the first argument), each against its baseline in the same
// run: the backup against `zip -9` of the same text tables, the restore
// against `sqlite3 .import` of them into empty tables. Prints the times and
// the ratios; the goal is at most 2 for each.
#include "Interaction.h"
#include "Session.h"
#include "db/Schema.h"
#include "db/TableDef.h"
#include "db/TextTable.h"
#include "transmit/CopiaSeguranca.h"
#include "transmit/Zip.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace vardo;

namespace {

// Gives each column a value derived only from the row number and the column type, so the same run
// always fills the same data. Text values are cut to the column's size and carry a non-ASCII
// letter, a double quote and a comma. Both the backup and the csv import meet those characters.
QVariant Value(const ColumnDef& c, int row) {
    switch (c.type) {
        case ColType::Integer:
            return row;
        case ColType::SmallInt:
            // Wraps at 30000, so a SmallInt never exceeds that range; row 45000 gives 15000.
            return row % 30000;
        case ColType::Numeric:
            return row * 1.37 + 0.01;
        case ColType::Char:
        case ColType::VarChar:
            return QStringLiteral("Descrição nº %1 \"x\", y").arg(row).left(c.size);
        case ColType::Timestamp:
            // Cycles through 365 days at noon, so row 0 and row 365 get the same timestamp.
            return QDateTime(QDate(2024, 1, 1).addDays(row % 365), QTime(12, 0));
    }
    // A type not handled by the switch gets a null QVariant.
    return {};
}

// Builds one parameterised insert that names every column of t in order, then runs it rows times.
// All rows are written under a single transaction and one commit.
void Fill(Database& db, const TableDef& t, int rows) {
    QStringList cols, marks;
    for (const auto& c : t.columns) {
        cols << QString::fromLatin1(c.name);
        marks << QStringLiteral("?");
    }
    Transaction tx(db);
    QSqlQuery insert =
        db.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                       .arg(QLatin1String(t.name), cols.join(u','), marks.join(u',')));
    QVariantList binds;
    // binds is cleared and refilled for each row in the order of t.columns, which matches the
    // order of the placeholders.
    for (int r = 0; r < rows; ++r) {
        binds.clear();
        for (const auto& c : t.columns) binds << Value(c, r);
        Database::run(insert, binds);
    }
    tx.commit();
}

// Converts the elapsed nanoseconds to seconds; 1,500,000,000 ns gives 1.5.
double Seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

// Writes input to the program's standard input and closes it, so a program reading commands from
// stdin (sqlite3) sees the end of them. It then waits with no timeout. The run counts as
// successful only on a normal exit with code 0; otherwise the program's stderr is printed.
bool Run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted()) return false;
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A non-numeric argument makes atoi return 0, which fills no rows.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    RecordingInteraction ui;
    // The source program lives in dir/origem; dir and everything under it go away when main
    // returns.
    Session session(ProgramHome(dir.filePath(QStringLiteral("origem"))), Settings(), ui);
    if (!session.start()) {
        std::fprintf(stderr, "start-up failed\n");
        return 1;
    }
    Fill(session.db(), *FindTable(QStringLiteral("ServPrest")), rows);

    QElapsedTimer timer;
    timer.start();
    // Only the backup call is inside the timer; backup.file is the archive that is later extracted
    // and restored.
    const GravacaoCopia backup =
        GravaCopiaSeguranca(session.db(), session.home(), dir.path(), nullptr);
    const double backupTime = Seconds(timer);
    if (!backup.ok()) {
        std::fprintf(stderr, "backup: %s\n", qPrintable(backup.detail));
        return 1;
    }

    // The same text tables, for the baselines.
    const QString tables = dir.filePath(QStringLiteral("tabelas"));
    // Extracting the archive, outside any timing, gives both baselines the very text tables the
    // backup wrote.
    if (!ExtractArchive(backup.file, tables)) return 1;
    // Sorted by name, so the files reach zip in a stable order.
    const QStringList files = QDir(tables).entryList(QDir::Files, QDir::Name);
    QStringList paths;
    for (const QString& f : files) paths << tables + QLatin1Char('/') + f;
    timer.restart();
    // -j stores the files without their folders and -q silences output; only this zip run is
    // timed.
    if (!Run(QStringLiteral("zip"),
             QStringList{QStringLiteral("-9"), QStringLiteral("-j"), QStringLiteral("-q"),
                         dir.filePath(QStringLiteral("base.zip"))} +
                 paths))
        return 1;
    const double zipTime = Seconds(timer);

    // sqlite3 .import into the same empty tables.
    const QString baseDb = dir.filePath(QStringLiteral("base.db"));
    {
        // The scope closes this connection before sqlite3 opens the file. CreateDatabase leaves
        // the tables empty, so .import fills existing tables instead of creating them.
        Database empty(QStringLiteral("base"));
        ConnectionParams p;
        p.databaseName = baseDb;
        if (!empty.open(p) || !CreateDatabase(empty, Settings(), false)) return 1;
    }
    // Each .txt file goes into the table named by the part before its first dot, e.g.
    // ServPrest.txt into ServPrest; other files are skipped.
    QByteArray script = ".mode csv\n";
    for (const QString& f : files)
        if (f.endsWith(QLatin1String(".txt")))
            script += QStringLiteral(".import '%1/%2' %3\n")
                          .arg(tables, f, f.section(u'.', 0, 0))
                          .toUtf8();
    timer.restart();
    if (!Run(QStringLiteral("sqlite3"), {baseDb}, script)) return 1;
    const double importBaseline = Seconds(timer);

    // Confirmation questions are answered yes, so the restore is not stopped by one.
    RecordingInteraction restoreUi;
    restoreUi.answerConfirm(true);
    Session target(ProgramHome(dir.filePath(QStringLiteral("destino"))), Settings(), restoreUi);
    if (!target.start()) return 1;
    timer.restart();
    const Restauracao restored = RestauraCopia(target, backup.file);
    const double restoreTime = Seconds(timer);
    // On failure the reason shown is whatever messages restoreUi recorded.
    if (restored != Restauracao::Restaurada) {
        std::fprintf(stderr, "restore: %s\n", qPrintable(restoreUi.texts().join('\n')));
        return 1;
    }
    // Counting the restored rows checks that every document came back, not only that the restore
    // reported success.
    const int back = target.db().scalar(QStringLiteral("select count(*) from ServPrest")).toInt();
    if (back != rows) {
        std::fprintf(stderr, "restore gave %d rows of %d\n", back, rows);
        return 1;
    }

    std::printf("document rows: %d\n", rows);
    // A ratio above 1 means slower than the baseline; 3.00 s against 1.50 s prints 2.00.
    std::printf("backup:  %.2f s (zip -9 of the text tables %.2f s, ratio %.2f)\n", backupTime,
                zipTime, backupTime / zipTime);
    std::printf("restore: %.2f s (sqlite3 .import of the text tables %.2f s, ratio %.2f)\n",
                restoreTime, importBaseline, restoreTime / importBaseline);
    return 0;
}
