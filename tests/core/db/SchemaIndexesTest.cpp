#include "TestHome.h"

#include "db/Schema.h"
#include "db/TableDef.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::TestHome;

namespace {

QStringList Indexes(Database& db) {
    return Column(db,
                  "select name from sqlite_master where type = 'index' and name like 'ix%' "
                  "order by name");
}

QStringList Defined() {
    QStringList names;
    for (const auto& i : SchemaIndexes()) names << QString::fromLatin1(i.name);
    names.sort();
    return names;
}

TEST(SchemaIndexes, NewDatabaseHasThemAndAnOlderOneGetsThemOnItsNextStart) {
    TestHome home;
    {
        auto session = home.session();
        ASSERT_TRUE(session->start());
        EXPECT_EQ(Indexes(session->db()), Defined());
        session->db().exec("drop index ixServPrestDoc");
        session->db().exec("drop index ixCadTomPrestCNPJCPF");
    }
    auto session = home.session();
    ASSERT_TRUE(session->start()) << home.ui().texts().join('\n').toStdString();
    EXPECT_EQ(Indexes(session->db()), Defined());
}

// A document looked up by number goes through the index, not through the
// declarant's whole history.
TEST(SchemaIndexes, DocumentLookupUsesTheIndex) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    QSqlQuery q = session->db().exec(
        "explain query plan select count(*) from ServPrest s where s.ctrInscMun = 1 and "
        "s.svpEspDoc = 1 and s.svpSerDoc = '01' and s.svpNumDoc in ('7', '07', '007')");
    QString plan;
    while (q.next()) plan += q.value(3).toString() + QLatin1Char(' ');
    EXPECT_TRUE(plan.contains("ixServPrestDoc")) << plan.toStdString();
}

TEST(SchemaIndexes, CreateScriptSpellsEachIndexForBothEngines) {
    const IndexDef& first = SchemaIndexes().front();
    EXPECT_EQ(CreateIndexSql(first),
              "create index if not exists ixServPrestDoc on ServPrest (ctrInscMun, svpEspDoc, "
              "svpSerDoc, svpNumDoc)");
    const Script s = CreateScript();
    EXPECT_EQ(s.back().sql, CreateIndexSql(SchemaIndexes().back()));
}

}  // namespace
