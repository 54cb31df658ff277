/*
 * Wraps a named Qt SQL connection to SQLite or PostgreSQL: opening with timeouts, running
 * statements that throw DbError on failure, transactions and savepoints, and copying an SQLite
 * file. Database tracks m_inTransaction and m_writing, so a write outside a transaction, or the
 * commit of a write transaction, emits committed on m_changes. Transaction is a scope guard that
 * begins only when no transaction is open and rolls back unless committed. ExclusiveHold leaves
 * WAL mode and keeps an exclusive SQLite lock while held, and returns to WAL when it is given
 * back.
 */
#include "Database.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

namespace vardo {

// The message is the engine text followed by the statement, with whitespace collapsed and cut to
// 300 characters, e.g. "no such table: X [select * from X]".
DbError::DbError(const QString& sql, const QString& engineText, const QString& nativeCode,
                 Engine engine)
    : std::runtime_error(
          (engineText + QStringLiteral(" [") + sql.simplified().left(300) + QStringLiteral("]"))
              .toStdString()),
      m_engineText(engineText),
      m_nativeCode(nativeCode),
      m_engine(engine) {}

// Any other constraint failure, such as a NOT NULL violation, is not reported as a duplicate key.
bool DbError::isDuplicateKey() const {
    // SQLite: SQLITE_CONSTRAINT_PRIMARYKEY / _UNIQUE; PostgreSQL: unique_violation.
    return m_nativeCode == QLatin1String("1555") || m_nativeCode == QLatin1String("2067") ||
           m_nativeCode == QLatin1String("23505");
}

Database::Database(const QString& connectionName) : m_name(connectionName) {}

// close rolls back an open transaction first; the connection name is then dropped from Qt's
// registry.
Database::~Database() {
    close();
    if (QSqlDatabase::contains(m_name)) QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Database::handle() const {
    // Passing false returns a closed connection as it is instead of reopening it.
    return QSqlDatabase::database(m_name, false);
}

bool Database::isOpen() const {
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

bool Database::open(const ConnectionParams& params, QString* error) {
    // Any earlier connection under this name is closed and removed first, so open can be called
    // again to switch databases.
    close();
    m_openError.reset();
    if (QSqlDatabase::contains(m_name)) QSqlDatabase::removeDatabase(m_name);
    if (!QSqlDatabase::isDriverAvailable(params.driver)) {
        if (error) *error = QStringLiteral("driver %1 indisponível").arg(params.driver);
        return false;
    }
    m_params = params;
    // Any driver other than QPSQL is treated as SQLite.
    m_engine = params.driver == QLatin1String("QPSQL") ? Engine::PostgreSQL : Engine::SQLite;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(params.driver, m_name);
        db.setDatabaseName(params.databaseName);
        if (!params.host.isEmpty()) db.setHostName(params.host);
        if (params.port > 0) db.setPort(params.port);
        if (!params.user.isEmpty()) db.setUserName(params.user);
        if (!params.password.isEmpty()) db.setPassword(params.password);
        QStringList options;
        // Another program's lock is waited for a while instead of failing at once;
        // a server that never answers ends the attempt instead of hanging the program.
        if (m_engine == Engine::SQLite &&
            !params.options.contains(QLatin1String("QSQLITE_BUSY_TIMEOUT")))
            options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(params.lockWaitMs);
        // The default timeout is added only when params.options does not already name the option,
        // so a caller's value is not doubled.
        if (m_engine == Engine::PostgreSQL &&
            !params.options.contains(QLatin1String("connect_timeout")))
            options << QStringLiteral("connect_timeout=%1").arg(params.connectTimeoutSeconds);
        if (!params.options.isEmpty()) options << params.options;
        // Qt's drivers read connect options as one string separated by semicolons.
        db.setConnectOptions(options.join(QLatin1Char(';')));
        if (!db.open()) {
            const QSqlError e = db.lastError();
            // The failure is kept in m_openError as well as returned, with "open" standing where
            // the statement would be.
            m_openError.emplace(QStringLiteral("open"), e.text(), e.nativeErrorCode(), m_engine);
            if (error) *error = e.text();
            // The local handle is released before removeDatabase, which warns while a QSqlDatabase
            // for the name is still alive.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            return false;
        }
    }
    // On PostgreSQL this first statement lowers the server's notices to warnings and also proves
    // that the session works.
    try {
        // SQLite opens lazily: read the schema once so that a file that is no
        // database at all is refused here, not halfway through some later work.
        if (m_engine == Engine::SQLite)
            exec(QStringLiteral("select count(*) from sqlite_master"));
        else
            exec(QStringLiteral("set client_min_messages to warning"));
    } catch (const DbError& e) {
        // The error is kept, the connection is closed while its name is still registered, and only
        // then is the name dropped.
        m_openError = e;
        if (error) *error = e.engineText();
        close();
        QSqlDatabase::removeDatabase(m_name);
        return false;
    }
    return true;
}

void Database::useWriteAheadLog() {
    if (m_engine != Engine::SQLite) return;
    const QString mode = scalar(QStringLiteral("pragma journal_mode = wal")).toString().toLower();
    if (mode != QLatin1String("wal"))
        throw DbError(QStringLiteral("pragma journal_mode = wal"),
                      QStringLiteral("journal mode stays %1").arg(mode), QString(), m_engine);
}

void Database::close() {
    // Returns at once if the name was never registered or has already been removed.
    if (!QSqlDatabase::contains(m_name)) return;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen()) {
        if (m_inTransaction) rollback();
        db.close();
    }
    m_inTransaction = false;
    // m_workTables is emptied on every close, even when the connection was not open.
    m_workTables.clear();
}

namespace {
// A statement that changes stored data (run outside a transaction, it is a
// unit of work of its own).
bool Writes(const QString& sql) {
    const QString verb = sql.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
    for (const char* w : {"insert", "update", "delete", "create", "drop", "alter"})
        if (verb == QLatin1String(w)) return true;
    return false;
}
}  // namespace

QSqlQuery Database::exec(const QString& sql, const QVariantList& binds) {
    // A forward-only query avoids buffering the results, which can then be read only once, front
    // to back.
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    // Without binds the text runs directly; with binds it is prepared and then run, which binds
    // the values by position.
    if (binds.isEmpty()) {
        if (!q.exec(sql))
            throw DbError(sql, q.lastError().text(), q.lastError().nativeErrorCode(), m_engine);
    } else {
        if (!q.prepare(sql))
            throw DbError(sql, q.lastError().text(), q.lastError().nativeErrorCode(), m_engine);
        run(q, binds);
    }
    // Inside a transaction the signal waits for commit; outside one, each write statement notifies
    // at once.
    if (!m_inTransaction && Writes(sql)) emit m_changes->committed();
    return q;
}

QSqlQuery Database::prepare(const QString& sql) {
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(sql, q.lastError().text(), q.lastError().nativeErrorCode(), m_engine);
    return q;
}

void Database::run(QSqlQuery& prepared, const QVariantList& binds) {
    // Binds are positional: value i goes to the i-th placeholder, in the order of the ? marks.
    for (int i = 0; i < binds.size(); ++i) prepared.bindValue(i, binds[i]);
    if (!prepared.exec()) {
        // The engine is read from the query's own driver instead of m_engine, so the error names
        // the engine the query ran on.
        const bool postgres =
            prepared.driver() && prepared.driver()->dbmsType() == QSqlDriver::PostgreSQL;
        throw DbError(prepared.lastQuery(), prepared.lastError().text(),
                      prepared.lastError().nativeErrorCode(),
                      postgres ? Engine::PostgreSQL : Engine::SQLite);
    }
}

QVariant Database::scalar(const QString& sql, const QVariantList& binds) {
    QSqlQuery q = exec(sql, binds);
    // With no row the result is an invalid QVariant, and count then yields 0.
    return q.next() ? q.value(0) : QVariant();
}

int Database::count(const QString& sql, const QVariantList& binds) {
    return scalar(sql, binds).toInt();
}

void Database::copyTo(const QString& file) {
    const QString what = QStringLiteral("copy to ") + file;
    // Qt's SQLite driver exposes its native handle as a QVariant of type "sqlite3*", which is
    // checked before the cast.
    const QVariant h = handle().driver() ? handle().driver()->handle() : QVariant();
    if (m_engine != Engine::SQLite || !h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        throw DbError(what, QStringLiteral("not an SQLite connection"));
    sqlite3* source = *static_cast<sqlite3* const*>(h.constData());
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &target,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* copy = sqlite3_backup_init(target, "main", source, "main");
        if (copy) {
            // Passing -1 copies every remaining page in one step; SQLITE_DONE means success, and
            // the target's own error code is then taken, normally SQLITE_OK.
            rc = sqlite3_backup_step(copy, -1);
            sqlite3_backup_finish(copy);
            if (rc == SQLITE_DONE) rc = sqlite3_errcode(target);
        } else {
            rc = sqlite3_errcode(target);
        }
    }
    const QString text = target ? QString::fromUtf8(sqlite3_errmsg(target)) : QString();
    // This is the target's extended code when a handle exists, and otherwise the return code of
    // the open.
    const int code = target ? sqlite3_extended_errcode(target) : rc;
    // sqlite3_close accepts a null handle, so the target is closed whether or not the open
    // succeeded.
    sqlite3_close(target);
    if (rc != SQLITE_OK) throw DbError(what, text, QString::number(code), Engine::SQLite);
}

// On SQLite the name is compared case-insensitively; on PostgreSQL it is lowered and matched in
// the current schema only.
bool Database::tableExists(const QString& name) {
    if (m_engine == Engine::SQLite)
        return scalar(QStringLiteral("select count(*) from sqlite_master where type = 'table' and "
                                     "lower(name) = lower(?)"),
                      {name})
                   .toInt() > 0;
    return scalar(QStringLiteral("select count(*) from information_schema.tables where "
                                 "table_schema = current_schema() and table_name = lower(?)"),
                  {name})
               .toInt() > 0;
}

void Database::begin(Access access) {
    if (m_engine == Engine::SQLite) {
        // Take the write lock at once: a transaction that reads first and writes
        // later could not wait for another writer and would fail on the spot.
        exec(access == Access::Write ? QStringLiteral("begin immediate") : QStringLiteral("begin"));
        m_inTransaction = true;
        m_writing = access == Access::Write;
        return;
    }
    QSqlDatabase db = handle();
    // On PostgreSQL, Qt's transaction() issues the begin; Access only decides whether commit later
    // emits committed.
    if (!db.transaction())
        throw DbError(QStringLiteral("begin"), db.lastError().text(),
                      db.lastError().nativeErrorCode(), m_engine);
    m_inTransaction = true;
    m_writing = access == Access::Write;
}

void Database::commit() {
    if (m_engine == Engine::SQLite) {
        try {
            exec(QStringLiteral("commit"));
        } catch (const DbError&) {
            // A failed commit, e.g. a busy database, is rolled back so the connection does not
            // stay in a transaction, and the error is then rethrown.
            rollback();
            throw;
        }
    } else {
        QSqlDatabase db = handle();
        if (!db.commit()) {
            const QSqlError e = db.lastError();
            rollback();
            throw DbError(QStringLiteral("commit"), e.text(), e.nativeErrorCode(), m_engine);
        }
    }
    m_inTransaction = false;
    // Only a transaction begun with Access::Write announces its commit.
    if (m_writing) emit m_changes->committed();
}

void Database::rollback() {
    // A second call does nothing; the flag is cleared before the statement, so a failed rollback
    // still leaves the object outside a transaction.
    if (!m_inTransaction) return;
    m_inTransaction = false;
    QSqlDatabase db = handle();
    if (!db.isOpen()) return;
    if (m_engine == Engine::SQLite) {
        QSqlQuery q(db);
        // The result is not checked, so rollback never throws.
        q.exec(QStringLiteral("rollback"));
        return;
    }
    db.rollback();
}

void Database::savepoint(const QString& name) {
    // The name is joined into the statement text as it is, without quoting.
    exec(QStringLiteral("savepoint ") + name);
}

void Database::releaseSavepoint(const QString& name) {
    exec(QStringLiteral("release savepoint ") + name);
}

void Database::rollbackToSavepoint(const QString& name) {
    // Unlike exec, a failure here is not thrown.
    QSqlQuery q(handle());
    q.exec(QStringLiteral("rollback to savepoint ") + name);
}

ExclusiveHold::ExclusiveHold(Database& db) : m_db(db) {
    // Unless this is an open SQLite connection outside a transaction, the hold is refused with an
    // error and nothing is changed.
    if (m_db.engine() != Engine::SQLite || !m_db.isOpen() || m_db.inTransaction()) {
        m_error.emplace(QStringLiteral("hold"), QStringLiteral("no open SQLite connection"));
        return;
    }
    try {
        // The current mode is remembered so giveBack can return to wal.
        m_journalMode = m_db.scalar(QStringLiteral("pragma journal_mode")).toString().toLower();
        // Leaving the log needs the file to itself: SQLite refuses while any
        // other connection still has the database open.
        const QString mode =
            m_db.scalar(QStringLiteral("pragma journal_mode = delete")).toString().toLower();
        if (mode != QLatin1String("delete")) {
            giveBack();
            return;
        }
        // The exclusive lock is kept from the first write on, outside any
        // transaction, so this connection can still copy and attach.
        m_db.exec(QStringLiteral("pragma main.locking_mode = exclusive"));
        // Set before begin so that giveBack undoes the locking mode even when a later step throws.
        m_locking = true;
        // The write transaction takes the lock, and exclusive locking mode keeps it after the
        // commit.
        m_db.begin(Database::Access::Write);
        // Someone may have opened it between the statements and turned the
        // log back on; then it is in use after all.
        const QString now = m_db.scalar(QStringLiteral("pragma journal_mode")).toString().toLower();
        m_db.commit();
        if (now != QLatin1String("delete")) {
            giveBack();
            return;
        }
        m_held = true;
    } catch (const DbError& e) {
        // SQLITE_BUSY and SQLITE_LOCKED mean another connection; anything else is told.
        const int code = e.nativeCode().toInt() & 0xff;
        if (code != 5 && code != 6) m_error = e;
        giveBack();
    }
}

ExclusiveHold::~ExclusiveHold() {
    // Only a held lock is given back here; every failure path in the constructor has already
    // called giveBack.
    if (m_held) giveBack();
}

void ExclusiveHold::giveBack() {
    m_held = false;
    if (!m_db.isOpen()) return;
    m_db.rollback();
    QSqlQuery q(m_db.handle());
    if (m_locking) {
        // The lock goes with the next read after the mode is back to normal.
        q.exec(QStringLiteral("pragma main.locking_mode = normal"));
        // The read lets SQLite drop the exclusive lock; finish then releases the statement.
        q.exec(QStringLiteral("select count(*) from sqlite_master"));
        q.finish();
        m_locking = false;
    }
    // Only wal is restored; if the earlier mode was anything else, the database stays in delete
    // mode.
    if (m_journalMode == QLatin1String("wal")) q.exec(QStringLiteral("pragma journal_mode = wal"));
}

// Meant for after the file has been replaced: the connection is closed without restoring any mode,
// and the destructor then does nothing.
void ExclusiveHold::closeReplaced() {
    m_held = false;
    m_locking = false;
    m_db.close();
}

Transaction::Transaction(Database& db, Database::Access access) : m_db(db) {
    // A nested Transaction joins the outer one, and only the object that began the transaction
    // commits or rolls it back.
    if (!m_db.inTransaction()) {
        m_db.begin(access);
        m_owns = true;
    }
}

Transaction::~Transaction() {
    // An owning transaction destroyed before commit rolls back; a joining one leaves the outer
    // transaction alone.
    if (m_owns && !m_done) m_db.rollback();
}

void Transaction::commit() {
    // m_done is set even for a joining object, so a second commit or the destructor does nothing.
    if (m_owns && !m_done) m_db.commit();
    m_done = true;
}

}  // namespace vardo
