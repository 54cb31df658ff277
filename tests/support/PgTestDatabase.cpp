/*
 * Locates the PostgreSQL test server from the environment and gives each PgTestDatabase a database
 * of its own on it. The constructor opens an admin connection to the server's postgres database,
 * then drops and recreates a uniquely named test database. It records a failure in m_error instead
 * of throwing. The destructor drops the database again through the same admin connection, and
 * netIni renders settings that point at it.
 */
#include "PgTestDatabase.h"

#include <QCoreApplication>

namespace vardo::test {

std::optional<ConnectionParams> PgServer() {
    // An unset or empty VARDO_PG_HOST means no server; an unset VARDO_PG_PORT gives port 0, and an
    // unset user is empty.
    if (qEnvironmentVariableIsEmpty("VARDO_PG_HOST")) return std::nullopt;
    ConnectionParams p;
    p.driver = QStringLiteral("QPSQL");
    p.host = qEnvironmentVariable("VARDO_PG_HOST");
    p.port = qEnvironmentVariableIntValue("VARDO_PG_PORT");
    p.user = qEnvironmentVariable("VARDO_PG_USER");
    p.databaseName = QStringLiteral("postgres");
    return p;
}

bool PgRequired() {
    return qEnvironmentVariable("VARDO_PG_REQUIRED") == QLatin1String("1");
}

PgTestDatabase::PgTestDatabase() {
    // The process id keeps concurrent test programs apart and the counter keeps one program's
    // successive databases apart; the admin connection name carries the same tag, so connection
    // names never repeat within a run.
    static int counter = 0;
    ++counter;
    const auto server = PgServer();
    if (!server) {
        m_error = QStringLiteral("no PostgreSQL test server");
        return;
    }
    m_params = *server;
    const QString tag =
        QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(counter);
    m_admin = std::make_unique<Database>(QStringLiteral("pgadmin_") + tag);
    if (!m_admin->open(m_params, &m_error)) return;
    // From here m_params names the new database, so params() and netIni() reach it while m_admin
    // stays connected to postgres.
    m_params.databaseName = QStringLiteral("vardo_test_") + tag;
    try {
        m_admin->exec(QStringLiteral("drop database if exists ") + m_params.databaseName);
        m_admin->exec(QStringLiteral("create database ") + m_params.databaseName);
    } catch (const DbError& e) {
        m_error = QString::fromStdString(e.what());
    }
}

PgTestDatabase::~PgTestDatabase() {
    // If the admin connection never opened, no database was created, so there is nothing to drop.
    if (!m_admin || !m_admin->isOpen()) return;
    try {
        // With (force), PostgreSQL ends sessions still connected to the database, which a plain
        // drop would refuse.
        m_admin->exec(
            QStringLiteral("drop database if exists %1 with (force)").arg(m_params.databaseName));
    } catch (const DbError& e) {
        ADD_FAILURE() << e.what();
    }
}

QByteArray PgTestDatabase::netIni() const {
    return QStringLiteral(
               "[TIPO_BANCO]\nDRIVER NAME=QPSQL\n[DADOS_BANCO]\nSERVER NAME=%1\n"
               "PORT=%2\nDATABASE NAME=%3\nUSER NAME=%4\n")
        .arg(m_params.host)
        .arg(m_params.port)
        .arg(m_params.databaseName, m_params.user)
        .toUtf8();
}

}  // namespace vardo::test
