#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace vardo {

class Database;
class DbError;

// A statement run many times inside one transaction, straight through the
// SQLite library on the connection's own handle: binding through Qt SQL costs
// several times what SQLite spends storing a row. Values are bound as the Qt
// driver binds them, so rows are stored exactly as Qt SQL would store them.
class SqliteStatement {
public:
    // Nothing when the connection is no SQLite one; throws DbError when the
    // statement does not prepare.
    static std::unique_ptr<SqliteStatement> open(Database& db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Binds the values in order and runs the statement to its end; the
    // values must outlive the call. Throws DbError with SQLite's words.
    void run(const QVariantList& values);
    // Lets go of the last run's bindings and locks.
    void reset();

private:
    SqliteStatement(sqlite3* handle, const QString& sql);
    DbError error() const;
    int bind(int at, const QVariant& v);
    int bindText(int at, const QString& s);

    sqlite3* m_handle;
    const QString m_sql;
    sqlite3_stmt* m_statement = nullptr;
    int m_parameters = 0;
};

}  // namespace vardo
