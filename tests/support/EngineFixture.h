#pragma once

#include "PgTestDatabase.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace vardo {
inline void PrintTo(Engine engine, std::ostream* os) {
    *os << (engine == Engine::PostgreSQL ? "PostgreSQL" : "SQLite");
}
}  // namespace vardo

namespace vardo::test {

// A started program in a fresh program folder: on the embedded SQLite
// database, or, when engine() says so, on a throw-away PostgreSQL database
// holding a new schema, reached through VARDOnet.ini as the back office
// reaches its server. A derived SetUp calls EngineFixture::SetUp() first and
// returns when stopped().
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    virtual Engine engine() const { return Engine::SQLite; }
    static bool stopped() { return IsSkipped() || HasFatalFailure(); }
    Database& db() { return session->db(); }
    // From now on every update of the table's rows that meet `when` (a
    // condition on new.*) fails inside the engine, as a broken disk or a lost
    // server would make it fail.
    void failUpdates(const QString& table, const QString& when = QStringLiteral("1 = 1"));

    std::unique_ptr<PgTestDatabase> pg;  // declared first: dropped after the session closes
    TestHome home;
    std::unique_ptr<Session> session;
};

// The fixture's tests (TEST_P) run once on each engine; instantiate with
// VARDO_ON_EACH_ENGINE.
template <class Fixture>
class OnEachEngine : public Fixture, public ::testing::WithParamInterface<Engine> {
protected:
    Engine engine() const override { return this->GetParam(); }
};

std::string EngineName(const ::testing::TestParamInfo<Engine>& info);

}  // namespace vardo::test

#define VARDO_ON_EACH_ENGINE(Fixture)                                                              \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Engines, Fixture, ::testing::Values(::vardo::Engine::SQLite, ::vardo::Engine::PostgreSQL), \
        ::vardo::test::EngineName)
