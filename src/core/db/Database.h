#pragma once

#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace vardo {

enum class Engine { SQLite, PostgreSQL };

// Where a connection goes, in Qt SQL terms.
struct ConnectionParams {
    QString driver = QStringLiteral("QSQLITE");  // QSQLITE or QPSQL
    QString databaseName;  // SQLite: the database file; PostgreSQL: the database
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString options;  // Qt connect options, "key=value;key=value"
    // How long a statement waits for another program's lock before giving up.
    int lockWaitMs = kDefaultLockWaitMs;
    // How long a server may take to accept a connection, unless options say otherwise.
    int connectTimeoutSeconds = kDefaultConnectTimeoutSeconds;

    static constexpr int kDefaultLockWaitMs = 10000;
    static constexpr int kDefaultConnectTimeoutSeconds = 10;
};

// A statement failed. what() carries the statement and the engine's words, for
// logs and tests; users see the operation's own message instead.
class DbError : public std::runtime_error {
public:
    DbError(const QString& sql, const QString& engineText, const QString& nativeCode = {},
            Engine engine = Engine::SQLite);
    const QString& engineText() const { return m_engineText; }
    // SQLite's extended result code, or PostgreSQL's SQLSTATE.
    const QString& nativeCode() const { return m_nativeCode; }
    Engine engine() const { return m_engine; }
    // A primary-key (or unique) violation, on either engine.
    bool isDuplicateKey() const;

private:
    QString m_engineText;
    QString m_nativeCode;
    Engine m_engine;
};

// One named Qt SQL connection (dbISS for ordinary work, dbISS2 beside it).
// Text values always travel as bound parameters ("?" placeholders); integer
// keys may be written into the SQL text.
// Says that stored data changed: a write transaction was committed, or a
// statement wrote outside one. What shows stored data (the lists of the
// window) reads it again on this, so no command has to remember which lists
// its work touched.
class DataChanges : public QObject {
    Q_OBJECT
signals:
    void committed();
};

class Database {
public:
    explicit Database(const QString& connectionName = QStringLiteral("dbISS"));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool open(const ConnectionParams& params, QString* error = nullptr);
    // Why the last open() failed, with the engine's code (nothing after a success).
    const std::optional<DbError>& openError() const { return m_openError; }
    // SQLite only: readers no longer wait for a writer, nor a writer for readers.
    // Throws DbError (a lock held by another program, a read-only file).
    void useWriteAheadLog();
    void close();
    bool isOpen() const;
    Engine engine() const { return m_engine; }
    const ConnectionParams& params() const { return m_params; }
    QSqlDatabase handle() const;
    const QString& connectionName() const { return m_name; }

    // All of these throw DbError on failure.
    QSqlQuery exec(const QString& sql, const QVariantList& binds = {});
    QSqlQuery prepare(const QString& sql);
    static void run(QSqlQuery& prepared, const QVariantList& binds);
    QVariant scalar(const QString& sql, const QVariantList& binds = {});
    // The answer of a "select count(*) ..." (0 when it gives no row).
    int count(const QString& sql, const QVariantList& binds = {});
    bool tableExists(const QString& name);

    // SQLite only: writes a copy of the whole database into `file` (which must
    // not exist) through this connection, as its open transaction sees it.
    // Copying the file itself would open and close it anew, and closing any
    // handle of a file drops every lock this process holds on it.
    // Throws DbError.
    void copyTo(const QString& file);

    bool inTransaction() const { return m_inTransaction; }
    DataChanges& changes() { return *m_changes; }
    // A write transaction takes the write lock at once; a read one only keeps
    // what it reads consistent and lets writers of other connections go on.
    enum class Access { Read, Write };
    void begin(Access access = Access::Write);
    void commit();
    void rollback();  // never throws: it runs while unwinding

    // A named point inside the open transaction. A statement whose failure
    // the caller means to survive runs after one: PostgreSQL refuses every
    // later statement of a transaction once one has failed, until the
    // transaction goes back to a savepoint taken before it.
    void savepoint(const QString& name);
    void releaseSavepoint(const QString& name);
    void rollbackToSavepoint(const QString& name);  // never throws

    // The temporary tables this connection has made (they last as long as it).
    QSet<QString>& workTables() { return m_workTables; }

private:
    QString m_name;
    ConnectionParams m_params;
    Engine m_engine = Engine::SQLite;
    bool m_inTransaction = false;
    bool m_writing = false;  // the open transaction is a write one
    std::unique_ptr<DataChanges> m_changes = std::make_unique<DataChanges>();
    std::optional<DbError> m_openError;
    QSet<QString> m_workTables;
};

// SQLite: keeps the database to one connection while its file is replaced
// (restore, reorganization). It is taken only when no other connection, of
// this program or another, has the database open: the log is written back
// into the file and given up, and SQLite's exclusive lock is taken and kept
// outside any transaction. From then on nobody else reads or writes; a
// connection opened meanwhile waits for the lock and, once the file was
// replaced, finds the old file moved and is refused its writes, so no
// committed row can land in a file that no longer is the database.
// Nothing of this process may open and close the database file by other
// means while it is held: closing any handle of a file drops every lock the
// process holds on it.
class ExclusiveHold {
public:
    explicit ExclusiveHold(Database& db);
    ~ExclusiveHold();  // gives the database back as it was, unless the file was replaced
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

    bool held() const { return m_held; }
    // Why the hold was not taken: empty when another connection has the
    // database open, else the engine's error.
    const std::optional<DbError>& error() const { return m_error; }
    // The file was replaced under the hold: the connection to the old one
    // goes, and the hold with it.
    void closeReplaced();

private:
    void giveBack();
    Database& m_db;
    bool m_held = false;
    bool m_locking = false;  // the connection is in exclusive locking mode
    QString m_journalMode;
    std::optional<DbError> m_error;
};

// Begins a transaction only when none is open; commits when told; rolls back on
// scope exit otherwise. An inner guard that did not begin leaves both to the
// owner, so an error deep inside still undoes the whole unit of work.
class Transaction {
public:
    explicit Transaction(Database& db, Database::Access access = Database::Access::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    bool owns() const { return m_owns; }

private:
    Database& m_db;
    bool m_owns = false;
    bool m_done = false;
};

}  // namespace vardo
