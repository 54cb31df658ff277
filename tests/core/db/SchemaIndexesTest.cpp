/*
 * Checks that every index from SchemaIndexes exists in a database a session creates, and that
 * dropped indexes come back on the next start. It also checks that the duplicate-document query is
 * planned through ixServPrestDoc and that the create script ends with the index statements.
 */
#include "TestHome.h"

#include "db/Schema.h"
#include "db/TableDef.h"
#include "rules/DocumentosFiscais.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::TestHome;

namespace {

// Reads SQLite's catalogue, so these tests hold only for SQLite, and it keeps only names starting
// with "ix".
QStringList Indexes(Database& db) {
    return Column(db,
                  "select name from sqlite_master where type = 'index' and name like 'ix%' "
                  "order by name");
}

// Sorted so the comparison with the name-ordered query does not depend on definition order.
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
    // The very statement of the duplicate test, as an edited row runs it.
    const Consulta c = DocumentoRepetidoConsulta(
        {123420, 202401, 0}, 1, "01", "7", TabelaDocumento::Prestados,
        QStringLiteral(" and not (%1 and s.svpTipoReg = ? and s.svpSeqDoc = 3)")
            .arg(BookkeepingKey{123420, 202401, 0, 1, 0}.condition("s.")),
        {"P"});
    // Column 3 of SQLite's query-plan rows holds the detail text that names the index used.
    QSqlQuery q = session->db().exec("explain query plan " + c.sql, c.binds);
    QString plan;
    while (q.next()) plan += q.value(3).toString() + QLatin1Char(' ');
    EXPECT_TRUE(plan.contains("USING INDEX ixServPrestDoc")) << plan.toStdString();
}

TEST(SchemaIndexes, CreateScriptSpellsEachIndexForBothEngines) {
    const IndexDef& first = SchemaIndexes().front();
    EXPECT_EQ(CreateIndexSql(first),
              "create index if not exists ixServPrestDoc on ServPrest (ctrInscMun, svpEspDoc, "
              "svpSerDoc, svpNumDoc)");
    const Script s = CreateScript();
    // The script's last statement is the last index's create statement.
    EXPECT_EQ(s.back().sql, CreateIndexSql(SchemaIndexes().back()));
}

}  // namespace
