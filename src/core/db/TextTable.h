#pragma once

#include "Database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace vardo {

// Text tables: one table as a data file T.txt beside its schema file T.sch,
// in the desktop-database text driver format the authority's reception
// server reads and writes. The exact notation is in docs/text-tables.md.
//
// Remittance packages, receipts, backups and the reorganization all move
// their rows through these two functions.

// What an export or import did. On failure `message` holds the reason in the
// program's words (table, line and column where they matter), ready to be
// shown after the operation's own text.
struct TextTableResult {
    bool ok = true;
    QString message;
    qint64 rows = 0;  // rows written to the file, or stored in the table
    explicit operator bool() const { return ok; }
};

// Runs `query` and writes every row and every column of its result, in result
// order, into `fileName` (the table's name plus ".txt", such as
// "ServPrest.txt") in `folder`, with its schema file beside it; an earlier
// pair of that name is replaced. A result with no rows gives a data file with
// no lines. Column types come from the program's table definition when the
// query is "select * from <table> ...", else from the result itself. Rows are
// streamed: the table is never held in memory. On failure neither file is left.
TextTableResult ExportTableToText(Database& db, const QString& fileName, const QString& folder,
                                  const QString& query, const QVariantList& binds = {});

// One row of a text table as the record filter of an import sees it: the
// values already converted to their column types.
class TextRecord {
public:
    TextRecord(const QStringList& columns, const QVariantList& values)
        : m_columns(columns), m_values(values) {}
    const QStringList& columns() const { return m_columns; }
    const QVariantList& values() const { return m_values; }
    // The value of the named column (without regard to case); an invalid
    // QVariant when the file has no such column.
    QVariant value(const QString& column) const;

private:
    const QStringList& m_columns;
    const QVariantList& m_values;
};

// True to keep the row.
using TextRecordFilter = std::function<bool(const TextRecord&)>;

enum class ImportMode {
    Append,          // adds the rows; a row whose key is already there fails the import
    AppendOrUpdate,  // adds new rows, replaces the rows with the same primary key
                     // (a table without one is appended to)
    Copy,            // the table becomes exactly the text table's rows
};

// Whether the import of the table works on pending updates (the tables that
// are large or are moved in bulk). Without regard to case.
bool IsBufferedTextTable(const QString& localTable);

// The text table read for `localTable`: its name with the first "_dupla"
// removed, so a server's twin table is filled from the package's own table.
QString TextTableSourceName(const QString& localTable);

// Moves the rows of the text table in the folder of `textFilePath` (only the
// folder is used; the file is TextTableSourceName(localTable) + ".txt" with
// its ".sch") into `localTable` of the database, columns matched by name.
// Every import is one transaction: it stores every row or, on any failure
// (a malformed line, a refused row), none, and the table stays as it was.
// Called inside a transaction already open, it works under a savepoint, so a
// failure undoes the import alone and the caller's transaction goes on.
// `buffered` (pending updates applied at the end, for the tables of the
// buffered set) needs no pass of its own: the single transaction already
// applies all rows at its end or none. Rows the filter refuses are skipped.
TextTableResult ImportTextTable(Database& db, const QString& textFilePath,
                                const QString& localTable, bool buffered = false,
                                const TextRecordFilter& filter = {},
                                ImportMode mode = ImportMode::Append);

// Reads the text table `table` (its .txt and .sch in the folder of
// `textFilePath`, names without regard to case) record by record, each value
// of the type its schema gives, without a database: for tables whose rows
// the caller turns into something else. `each` answers false to stop early.
// `rows` counts the records read; a malformed line fails, naming it.
TextTableResult ReadTextTable(const QString& textFilePath, const QString& table,
                              const std::function<bool(const TextRecord&)>& each);

// Sets `key` of the section `table` in the schema file `schFile` (made when
// missing, the section added when absent), keeping every other line: a
// receipt's schema gets its character set this way before it is read.
TextTableResult SetTextTableSchemaEntry(const QString& schFile, const QString& table,
                                        const QString& key, const QString& value);

}  // namespace vardo
