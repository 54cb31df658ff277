#include "Database.h"

#include <QSqlDriver>
#include <QSqlError>

namespace vardo {

DbError::DbError(const QString& sql, const QString& engineText, const QString& nativeCode)
    : std::runtime_error(
          (engineText + QStringLiteral(" [") + sql.simplified().left(300) + QStringLiteral("]"))
              .toStdString()),
      m_engineText(engineText),
      m_nativeCode(nativeCode) {}

bool DbError::isDuplicateKey() const {
    // SQLite: SQLITE_CONSTRAINT_PRIMARYKEY / _UNIQUE; PostgreSQL: unique_violation.
    return m_nativeCode == QLatin1String("1555") || m_nativeCode == QLatin1String("2067") ||
           m_nativeCode == QLatin1String("23505");
}

Database::Database(const QString& connectionName) : m_name(connectionName) {}

Database::~Database() {
    close();
    if (QSqlDatabase::contains(m_name)) QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Database::handle() const {
    return QSqlDatabase::database(m_name, false);
}

bool Database::isOpen() const {
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

bool Database::open(const ConnectionParams& params, QString* error) {
    close();
    if (QSqlDatabase::contains(m_name)) QSqlDatabase::removeDatabase(m_name);
    if (!QSqlDatabase::isDriverAvailable(params.driver)) {
        if (error) *error = QStringLiteral("driver %1 indisponível").arg(params.driver);
        return false;
    }
    m_params = params;
    m_engine = params.driver == QLatin1String("QPSQL") ? Engine::PostgreSQL : Engine::SQLite;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(params.driver, m_name);
        db.setDatabaseName(params.databaseName);
        if (!params.host.isEmpty()) db.setHostName(params.host);
        if (params.port > 0) db.setPort(params.port);
        if (!params.user.isEmpty()) db.setUserName(params.user);
        if (!params.password.isEmpty()) db.setPassword(params.password);
        QString options = params.options;
        if (m_engine == Engine::SQLite && !options.contains(QLatin1String("QSQLITE_BUSY_TIMEOUT")))
            options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000") +
                      (options.isEmpty() ? QString() : QStringLiteral(";") + options);
        db.setConnectOptions(options);
        if (!db.open()) {
            if (error) *error = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            return false;
        }
    }
    try {
        // SQLite opens lazily: read the schema once so that a file that is no
        // database at all is refused here, not halfway through some later work.
        if (m_engine == Engine::SQLite)
            exec(QStringLiteral("select count(*) from sqlite_master"));
        else
            exec(QStringLiteral("set client_min_messages to warning"));
    } catch (const DbError& e) {
        if (error) *error = e.engineText();
        close();
        QSqlDatabase::removeDatabase(m_name);
        return false;
    }
    return true;
}

void Database::close() {
    if (!QSqlDatabase::contains(m_name)) return;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen()) {
        if (m_inTransaction) db.rollback();
        db.close();
    }
    m_inTransaction = false;
}

QSqlQuery Database::exec(const QString& sql, const QVariantList& binds) {
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    if (binds.isEmpty()) {
        if (!q.exec(sql)) throw DbError(sql, q.lastError().text(), q.lastError().nativeErrorCode());
        return q;
    }
    if (!q.prepare(sql)) throw DbError(sql, q.lastError().text());
    run(q, binds);
    return q;
}

QSqlQuery Database::prepare(const QString& sql) {
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw DbError(sql, q.lastError().text());
    return q;
}

void Database::run(QSqlQuery& prepared, const QVariantList& binds) {
    for (int i = 0; i < binds.size(); ++i) prepared.bindValue(i, binds[i]);
    if (!prepared.exec())
        throw DbError(prepared.lastQuery(), prepared.lastError().text(),
                      prepared.lastError().nativeErrorCode());
}

QVariant Database::scalar(const QString& sql, const QVariantList& binds) {
    QSqlQuery q = exec(sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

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

void Database::begin() {
    QSqlDatabase db = handle();
    if (!db.transaction()) throw DbError(QStringLiteral("begin"), db.lastError().text());
    m_inTransaction = true;
}

void Database::commit() {
    QSqlDatabase db = handle();
    if (!db.commit()) {
        const QString why = db.lastError().text();
        rollback();
        throw DbError(QStringLiteral("commit"), why);
    }
    m_inTransaction = false;
}

void Database::rollback() {
    if (!m_inTransaction) return;
    m_inTransaction = false;
    QSqlDatabase db = handle();
    if (db.isOpen()) db.rollback();
}

void Database::savepoint(const QString& name) {
    exec(QStringLiteral("savepoint ") + name);
}

void Database::releaseSavepoint(const QString& name) {
    exec(QStringLiteral("release savepoint ") + name);
}

void Database::rollbackToSavepoint(const QString& name) {
    QSqlQuery q(handle());
    q.exec(QStringLiteral("rollback to savepoint ") + name);
}

Transaction::Transaction(Database& db) : m_db(db) {
    if (!m_db.inTransaction()) {
        m_db.begin();
        m_owns = true;
    }
}

Transaction::~Transaction() {
    if (m_owns && !m_done) m_db.rollback();
}

void Transaction::commit() {
    if (m_owns && !m_done) m_db.commit();
    m_done = true;
}

}  // namespace vardo
