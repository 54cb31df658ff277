/*
 * Wraps one prepared SQLite statement reached through the raw handle beneath a Qt SQL connection,
 * so it can run many times with new values. open returns null when the connection is not SQLite;
 * the constructor prepares the SQL and throws DbError on failure. run rebinds, steps once and
 * expects no result row; error builds a DbError from the connection's last message and extended
 * code.
 */
#include "SqliteStatement.h"

#include "Database.h"
#include "TextTableNotation.h"

#include <QSqlDriver>

#include <sqlite3.h>

namespace vardo {

using namespace texttable;

std::unique_ptr<SqliteStatement> SqliteStatement::open(Database& db, const QString& sql) {
    if (!db.handle().driver()) return nullptr;
    const QVariant h = db.handle().driver()->handle();
    // The type name is checked before casting the variant's data, since only a sqlite3* can be
    // read this way.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    sqlite3* handle = *static_cast<sqlite3* const*>(h.constData());
    if (!handle) return nullptr;
    return std::unique_ptr<SqliteStatement>(new SqliteStatement(handle, sql));
}

SqliteStatement::SqliteStatement(sqlite3* handle, const QString& sql)
    : m_handle(handle), m_sql(sql) {
    // A length of -1 reads the text up to its terminating null.
    if (sqlite3_prepare16_v2(m_handle, m_sql.utf16(), -1, &m_statement, nullptr) != SQLITE_OK) {
        const DbError e = error();
        sqlite3_finalize(m_statement);
        throw e;
    }
    // Cached so run can ignore values beyond the statement's placeholders.
    m_parameters = sqlite3_bind_parameter_count(m_statement);
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

void SqliteStatement::run(const QVariantList& values) {
    // Reset lets the statement run again; it keeps earlier bindings, so placeholders beyond
    // values.size() keep their previous values.
    sqlite3_reset(m_statement);
    for (int i = 0; i < int(values.size()) && i < m_parameters; ++i)
        if (bind(i + 1, values[i]) != SQLITE_OK) throw error();
    // A returned row counts as failure too, since only SQLITE_DONE is accepted.
    if (sqlite3_step(m_statement) != SQLITE_DONE) {
        // The error of a step is the statement's to report: reset gives it.
        sqlite3_reset(m_statement);
        throw error();
    }
}

void SqliteStatement::reset() {
    sqlite3_reset(m_statement);
}

DbError SqliteStatement::error() const {
    return DbError(m_sql, QString::fromUtf8(sqlite3_errmsg(m_handle)),
                   QString::number(sqlite3_extended_errcode(m_handle)), Engine::SQLite);
}

int SqliteStatement::bind(int at, const QVariant& v) {
    if (v.isNull()) return sqlite3_bind_null(m_statement, at);
    switch (v.metaType().id()) {
        case QMetaType::QString: {
            // The values outlive the step, so the text need not be copied.
            const QString& s = *static_cast<const QString*>(v.constData());
            // The length is in bytes: a 3-character string passes 6.
            return sqlite3_bind_text16(m_statement, at, s.utf16(), int(s.size() * sizeof(QChar)),
                                       SQLITE_STATIC);
        }
        case QMetaType::Int:
        case QMetaType::Bool:
            // A bool binds as 1 or 0.
            return sqlite3_bind_int(m_statement, at, v.toInt());
        case QMetaType::UInt:
        case QMetaType::LongLong:
            // UInt goes through int64 because values such as 4000000000 exceed int.
            return sqlite3_bind_int64(m_statement, at, v.toLongLong());
        case QMetaType::Double:
            return sqlite3_bind_double(m_statement, at, v.toDouble());
        case QMetaType::QDateTime:
            return bindText(at, v.toDateTime().toString(Qt::ISODateWithMs));
        case QMetaType::QTime:
            return bindText(at, v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
        default:
            break;
    }
    if (IsDateAndTime(v))
        return bindText(at, IsoText(*static_cast<const DateAndTime*>(v.constData())));
    return bindText(at, v.toString());
}

int SqliteStatement::bindText(int at, const QString& s) {
    // SQLITE_TRANSIENT makes SQLite copy the text, because s is a temporary that ends when this
    // returns.
    return sqlite3_bind_text16(m_statement, at, s.utf16(), int(s.size() * sizeof(QChar)),
                               SQLITE_TRANSIENT);
}

}  // namespace vardo
