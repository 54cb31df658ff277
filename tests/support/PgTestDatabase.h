#pragma once

#include "db/Database.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace vardo::test {

// Where the private PostgreSQL server of scripts/test listens, from
// VARDO_PG_HOST / VARDO_PG_PORT / VARDO_PG_USER; nothing when it is not set.
std::optional<ConnectionParams> PgServer();

// scripts/test sets VARDO_PG_REQUIRED=1: there a missing server fails the
// PostgreSQL tests instead of skipping them.
bool PgRequired();

// A throw-away database on the private server, dropped (with its connections)
// when this goes away.
class PgTestDatabase {
public:
    PgTestDatabase();
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    // Empty when the database was made; else why not.
    const QString& error() const { return m_error; }
    const ConnectionParams& params() const { return m_params; }
    const QString& name() const { return m_params.databaseName; }
    // A VARDOnet.ini that puts a program folder in back-office mode on this database.
    QByteArray netIni() const;

private:
    std::unique_ptr<Database> m_admin;
    ConnectionParams m_params;
    QString m_error;
};

}  // namespace vardo::test

// In a fixture's SetUp (or a test): without a PostgreSQL server the test is
// skipped, or fails when scripts/test requires the server.
#define VARDO_NEED_POSTGRES()                                                                 \
    do {                                                                                      \
        if (!::vardo::test::PgServer()) {                                                     \
            if (::vardo::test::PgRequired())                                                  \
                FAIL() << "VARDO_PG_REQUIRED is set but no PostgreSQL test server is "        \
                          "given (VARDO_PG_HOST is empty): the private server did not start"; \
            GTEST_SKIP() << "no PostgreSQL test server (run through scripts/test)";           \
        }                                                                                     \
    } while (0)
