/*
 * Prepares a started session on the chosen engine for each test and lets a test make row updates
 * fail inside the engine. For PostgreSQL, SetUp first skips or fails when there is no server. It
 * then makes a throw-away database and creates the server schema in it over a separate connection.
 * Last it writes VARDOnet.ini, so the session started afterwards reaches that database; SQLite
 * needs none of this.
 */
#include "EngineFixture.h"

#include "Settings.h"
#include "db/ServerDatabase.h"

namespace vardo::test {

void EngineFixture::SetUp() {
    if (engine() == Engine::PostgreSQL) {
        VARDO_NEED_POSTGRES();
        pg = std::make_unique<PgTestDatabase>();
        ASSERT_EQ(pg->error(), QString());
        {
            Database setup(QStringLiteral("pgsetup"));
            QString why;
            ASSERT_TRUE(setup.open(pg->params(), &why)) << why.toStdString();
            CreateServerDatabase(setup, Settings());
        }
        home.writeFile(QStringLiteral("VARDOnet.ini"), pg->netIni());
    }
    session = home.session();
    ASSERT_TRUE(session->start()) << home.ui().texts().join('\n').toStdString();
    ASSERT_EQ(session->db().engine(), engine());
}

void EngineFixture::failUpdates(const QString& table, const QString& when) {
    const QString trigger = QStringLiteral("fail_") + table.toLower();
    // SQLite triggers abort through raise() in their body, while PostgreSQL needs a trigger
    // function, so one shared function is created or replaced and each table's trigger calls it;
    // the trigger name comes from the table, e.g. ServTom gives fail_servtom.
    if (db().engine() == Engine::SQLite) {
        db().exec(QStringLiteral("create trigger %1 before update on %2 when %3 begin select "
                                 "raise(abort, 'falha simulada'); end")
                      .arg(trigger, table, when));
        return;
    }
    db().exec(
        QStringLiteral("create or replace function vardo_test_fail() returns trigger "
                       "language plpgsql as $$ begin raise exception 'falha simulada'; "
                       "end $$"));
    db().exec(QStringLiteral("create trigger %1 before update on %2 for each row when (%3) "
                             "execute function vardo_test_fail()")
                  .arg(trigger, table, when));
}

// Gives each instantiated test a readable engine suffix instead of a parameter index.
std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

}  // namespace vardo::test
