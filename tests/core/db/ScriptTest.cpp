/*
 * Checks how a SQL script is split into statements and run on a direct database from a TestHome,
 * with and without a wrapping transaction. It also checks nested Transaction guards and bound
 * parameters. Each ScriptRun test starts from a fresh table t whose integer primary key makes a
 * repeated insert fail.
 */
#include "TestHome.h"

#include "db/Script.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::TestHome;

namespace {

// The semicolon of the second statement sits inside single quotes and that of the third inside
// double quotes, so neither splits. The empty statement between ";;" and the trailing blanks yield
// nothing. That leaves three statements, trimmed and without their semicolons.
TEST(Script, SplitsOnSemicolonsOutsideQuotes) {
    const Script s = SplitScript(
        "create table t (a varchar(10));\n insert into t values ('x;y');;"
        "insert into t values (\"q;\");  ");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].sql, "create table t (a varchar(10))");
    EXPECT_EQ(s[1].sql, "insert into t values ('x;y')");
    EXPECT_EQ(s[2].sql, "insert into t values (\"q;\")");
}

class ScriptRun : public ::testing::Test {
protected:
    void SetUp() override {
        db = home.openDirect();
        db->exec("create table t (a integer primary key)");
    }
    QStringList rows() { return Column(*db, "select a from t order by a"); }
    TestHome home;
    std::unique_ptr<Database> db;
};

// The third insert repeats key 1. Run as one transaction, the whole script is undone. Run without
// one, the first two inserts stay.
TEST_F(ScriptRun, ATransactionalScriptIsUndoneWholeAndTheOtherKeepsItsEarlierStatements) {
    const Script failing =
        SplitScript("insert into t values (1); insert into t values (2); insert into t values (1)");
    EXPECT_THROW(RunScript(*db, failing, true), DbError);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(db->inTransaction());
    EXPECT_THROW(RunScript(*db, failing, false), DbError);
    EXPECT_EQ(rows(), QStringList({"1", "2"}));
}

// Committing the inner guard, which does not own the transaction, ends nothing, and neither does a
// transactional script run inside it. Only the outer guard's destruction rolls back both inserts,
// and a fresh guard afterwards owns and commits.
TEST_F(ScriptRun, AnInnerGuardLeavesCommitAndRollbackToTheOuterOne) {
    {
        Transaction outer(*db);
        {
            Transaction inner(*db);
            EXPECT_FALSE(inner.owns());
            db->exec("insert into t values (1)");
            inner.commit();  // not the owner: nothing is committed yet
        }
        EXPECT_TRUE(db->inTransaction());
        RunScript(*db, SplitScript("insert into t values (2)"), true);
        EXPECT_TRUE(db->inTransaction());
        // outer goes out of scope without commit
    }
    EXPECT_FALSE(db->inTransaction());
    EXPECT_TRUE(rows().isEmpty());

    Transaction tx(*db);
    db->exec("insert into t values (?)", {3});
    tx.commit();
    EXPECT_EQ(rows(), QStringList({"3"}));
}

// The quotes and semicolon in the value would break a statement built as text. Bound as a
// parameter, the value comes back unchanged and table s survives.
TEST_F(ScriptRun, TextValuesTravelAsParameters) {
    db->exec("create table s (v varchar(40))");
    const QString hostile = QString::fromUtf8("O'Brien\"; drop table s; --");
    db->exec("insert into s values (?)", {hostile});
    EXPECT_EQ(db->scalar("select v from s").toString(), hostile);
}

}  // namespace
