// Text tables over 200,000 ServPrest rows (or the count given as the first
// argument): export to ServPrest.txt/.sch and import back in copy mode, each
// against its baseline in the same run: reading every row of the same query,
// and inserting the same rows with one reused statement in one transaction.
// Prints rows per second, the ratios and the peak memory, which should not
// grow with the row count (rows are streamed, never held).
#include "Interaction.h"
#include "Session.h"
#include "db/Schema.h"
#include "db/TableDef.h"
#include "db/TextTable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

using namespace vardo;

namespace {

// ru_maxrss is the largest resident set the process has reached so far, which Linux reports in
// kilobytes. It only grows, so reading it once at the end covers the fill, the read, the export
// and the import together.
long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Gives a value for a column that depends only on the row number, so a run is repeatable. For
// example, row 40000 gives 40000 for Integer, 10000 for SmallInt and a date of 2024-01-01 plus 215
// days. Text is cut to the column's size and holds a double quote, a comma and non-ASCII letters.
// A type outside the switch yields a null QVariant.
QVariant Value(const ColumnDef& c, int row) {
    switch (c.type) {
        case ColType::Integer:
            return row;
        case ColType::SmallInt:
            return row % 30000;
        case ColType::Numeric:
            return row * 1.37 + 0.01;
        case ColType::Char:
        case ColType::VarChar:
            return QStringLiteral("Descrição nº %1 \"x\", y").arg(row).left(c.size);
        case ColType::Timestamp:
            return QDateTime(QDate(2024, 1, 1).addDays(row % 365), QTime(12, 0));
    }
    return {};
}

// For a table with columns a and b this builds "insert into ServPrest (a, b) values (?, ?)". The
// columns are in TableDef order, and the binds in Fill follow that same order.
QString InsertSql(const TableDef& t) {
    QStringList cols, marks;
    for (const auto& c : t.columns) {
        cols << QString::fromLatin1(c.name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(QLatin1String(t.name), cols.join(QStringLiteral(", ")),
             marks.join(QStringLiteral(", ")));
}

// Empties the table first, so the export later reads exactly the rows written here, which the
// import count is checked against. The statement is prepared once and the bind list is cleared and
// refilled for each row. Everything commits in a single transaction.
void Fill(Database& db, const TableDef& t, int rows) {
    db.exec(QStringLiteral("delete from %1").arg(QLatin1String(t.name)));
    Transaction tx(db);
    QSqlQuery insert = db.prepare(InsertSql(t));
    QVariantList binds;
    for (int r = 0; r < rows; ++r) {
        binds.clear();
        for (const auto& c : t.columns) binds << Value(c, r);
        Database::run(insert, binds);
    }
    tx.commit();
}

double Seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A count given as text that is no number becomes 0 through atoi.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    QTemporaryDir dir;
    RecordingInteraction ui;
    Session session(ProgramHome(dir.path()), Settings(), ui);
    if (!session.start()) {
        std::fprintf(stderr, "start-up failed\n");
        return 1;
    }
    Database& db = session.db();
    const TableDef& t = *FindTable(QStringLiteral("ServPrest"));
    const QString query = QStringLiteral("select * from ServPrest");

    QElapsedTimer timer;
    timer.start();
    Fill(db, t, rows);
    const double insertBaseline = Seconds(timer);

    timer.restart();
    {
        // Counts the non-null values, so every value of every row is actually fetched from the
        // query, not just stepped over.
        QSqlQuery q = db.exec(query);
        qint64 n = 0;
        const int columns = q.record().count();
        while (q.next())
            for (int i = 0; i < columns; ++i) n += q.value(i).isNull() ? 0 : 1;
        // n only ever grows from 0, so this test never fails. It gives the loop's count an
        // observable use.
        if (n < 0) return 1;
    }
    const double readBaseline = Seconds(timer);

    timer.restart();
    const TextTableResult out =
        ExportTableToText(db, QStringLiteral("ServPrest.txt"), dir.path(), query);
    const double exportTime = Seconds(timer);
    if (!out.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(out.message));
        return 1;
    }
    timer.restart();
    const TextTableResult in =
        ImportTextTable(db, dir.filePath(QStringLiteral("ServPrest.txt")),
                        QStringLiteral("ServPrest"), true, {}, ImportMode::Copy);
    const double importTime = Seconds(timer);
    // The import must report back exactly the number of rows that were filled. Otherwise its
    // message is printed and the run fails.
    if (!in.ok || in.rows != rows) {
        std::fprintf(stderr, "%s\n", qPrintable(in.message));
        return 1;
    }

    std::printf("rows: %d, %zu columns\n", rows, t.columns.size());
    std::printf("export: %.0f rows/s (read-only baseline %.0f rows/s, ratio %.2f)\n",
                rows / exportTime, rows / readBaseline, exportTime / readBaseline);
    std::printf("import (copy, buffered): %.0f rows/s (insert baseline %.0f rows/s, ratio %.2f)\n",
                rows / importTime, rows / insertBaseline, importTime / insertBaseline);
    std::printf("peak memory: %ld kB\n", PeakKb());
    return 0;
}
