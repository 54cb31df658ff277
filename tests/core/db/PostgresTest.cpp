/*
 * Runs against a live PostgreSQL server through a throwaway database from PgTestDatabase, whose
 * connection parameters and name the fixture keeps for each test. One test builds and seeds the
 * schema with the same scripts used for SQLite, then checks column counts, seed lists, the type of
 * amount columns and the padding of fixed-width texts. Another points a session at the database
 * through VARDOnet.ini and checks that it is opened as found, neither upgraded nor extended. The
 * last checks that a database that cannot be reached is reported by exactly one error.
 */
#include "PgTestDatabase.h"
#include "TestHome.h"

#include "db/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::PgTestDatabase;
using vardo::test::TestHome;

namespace {

// The back-office tests run against the real server that scripts/test starts.
class Postgres : public ::testing::Test {
protected:
    void SetUp() override {
        VARDO_NEED_POSTGRES();
        pg = std::make_unique<PgTestDatabase>();
        // The test database must have been created without error before its parameters are copied.
        ASSERT_EQ(pg->error(), QString());
        params = pg->params();
        name = pg->name();
    }
    std::unique_ptr<PgTestDatabase> pg;
    ConnectionParams params;
    QString name;
};

TEST_F(Postgres, TheSameScriptsCreateAndSeedTheSchema) {
    Database db("pg");
    QString why;
    ASSERT_TRUE(db.open(params, &why)) << why.toStdString();
    // The aliquota script runs as a second step; the aliquota table it fills is the one read at
    // the end of this test.
    ASSERT_TRUE(CreateDatabase(db, Settings(), true, &why)) << why.toStdString();
    RunScript(db, AliquotaScript(), true);

    // Each schema table must have exactly as many columns as its definition lists.
    for (const auto& t : SchemaTables())
        EXPECT_EQ(ExistingColumns(db, QLatin1String(t.name)).size(), int(t.columns.size()))
            << t.name;
    EXPECT_EQ(Column(db, "select cfgVersao || '/' || cfgAbreHelp from Config"),
              QStringList({"14/V"}));
    EXPECT_EQ(
        Column(db, "select lstCodigo from LstSel where lstId = 'DOCFISCAUT' order by lstOrdem"),
        QStringList({"1", "2", "3", "4", "6", "7", "88", "99"}));
    // Amounts are binary doubles, fixed-width texts keep their width.
    EXPECT_EQ(Column(db,
                     "select data_type from information_schema.columns where table_name = 'escrit' "
                     "and column_name = 'escvalrecbruta'"),
              QStringList({"double precision"}));
    db.exec("insert into CadContrib (ctrInscMun, ctrEndUF) values (123420, ?)",
            {QStringLiteral("R")});
    // A fixed-width column of 2 keeps one-letter "R" padded to "R ".
    EXPECT_EQ(db.scalar("select ctrEndUF from CadContrib").toString(), "R ");
    EXPECT_EQ(
        db.scalar("select aliqValor from aliquota where aliqEscrit = 17 and aliqCompet = 201304")
            .toDouble(),
        3.5);
}

TEST_F(Postgres, XalmModeOpensTheServerDatabaseAsItIs) {
    {
        Database db("pgsetup");
        ASSERT_TRUE(db.open(params));
        ASSERT_TRUE(CreateDatabase(db, Settings(), true));
        // The schema version is set to 13 so the test can show the session does not upgrade it.
        db.exec("update Config set cfgVersao = 13");
        db.exec("insert into CadContrib (ctrInscMun) values (123439)");
    }
    TestHome home;
    home.writeFile("VARDOnet.ini", pg->netIni());
    auto s = home.session();
    ASSERT_TRUE(s->start()) << home.ui().texts().join('\n').toStdString();
    EXPECT_EQ(s->modeText(), "XALM");
    EXPECT_EQ(s->db().engine(), Engine::PostgreSQL);
    EXPECT_EQ(s->schemaVersion(), 13);  // not upgraded
    EXPECT_EQ(s->currentDeclarant(), 123439);
    EXPECT_FALSE(s->db().tableExists("aliquota"));  // not created either
    EXPECT_FALSE(s->restoreAllowed());
    QStringList codes;
    s->lists().GetList("ALIQST", &codes);
    EXPECT_EQ(codes.size(), 14);
    // In this mode no local data folder is created in the test home.
    EXPECT_FALSE(QFileInfo::exists(home.home().dados()));
}

TEST_F(Postgres, AnUnreachableServerIsReportedOnce) {
    TestHome home;
    // The host, port and user are real, and only the database name does not exist, so the failure
    // lies in opening the database itself.
    home.writeFile("VARDOnet.ini",
                   QStringLiteral("[TIPO_BANCO]\nDRIVER NAME=QPSQL\n[DADOS_BANCO]\n"
                                  "HOST=%1\nPORT=%2\nDATABASE NAME=no_such_db\nUSER=%3\n")
                       .arg(params.host)
                       .arg(params.port)
                       .arg(params.user)
                       .toUtf8());
    auto s = home.session();
    EXPECT_FALSE(s->start());
    const QStringList errors = home.ui().texts("error");
    // Exactly one error is shown, not one per attempt.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(
        errors[0].startsWith(QString::fromUtf8("Não foi possível conectar ao banco de dados")))
        << errors[0].toStdString();
}

}  // namespace
