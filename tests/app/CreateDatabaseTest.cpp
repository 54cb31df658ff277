/*
 * Tests that the back-office commands build the program's tables in a PostgreSQL server database
 * named by VARDOnet.ini, refuse a database that already holds some program tables, and that the
 * generated SQL script gives the same result. The fixture makes a fresh server database for each
 * test and writes its connection file into a test home. Contents turns a database into a sorted
 * list of columns, keys and rows, so two databases can be compared as lists. A SQLite test checks
 * how schema-sql quotes values, and the last test covers a home with no VARDOnet.ini.
 */
#include "PgTestDatabase.h"
#include "TestHome.h"

#include "Cli.h"
#include "db/Schema.h"
#include "db/ServerDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Column;
using vardo::test::PgTestDatabase;
using vardo::test::TestHome;

namespace {

// The exact standard error of a command run against a server database that has none of the
// program's tables.
const QString kNoTables = QString::fromUtf8(
    "O banco de dados configurado em VARDOnet.ini não contém as tabelas do VARDODec. Crie-as "
    "com: vardodec create-database\n");

// Every row of every table of the program, as the server prints it, table by
// table: two databases holding the same schema and rows give the same list.
QStringList Contents(Database& db) {
    // Lists each column with its type, maximum length (0 when it has none) and position, so a
    // changed type or column order shows up.
    QStringList out =
        Column(db,
               "select table_name || '.' || column_name || ' ' || data_type || ' ' || "
               "coalesce(character_maximum_length, 0) || ' ' || ordinal_position from "
               "information_schema.columns where table_schema = current_schema() order by 1");
    // Lists each primary, unique or foreign key with its columns in key order.
    out << Column(db,
                  "select tc.table_name || ' ' || tc.constraint_type || ' ' || "
                  "k.column_name || ' ' || k.ordinal_position from "
                  "information_schema.table_constraints tc join "
                  "information_schema.key_column_usage k on k.constraint_name = "
                  "tc.constraint_name and k.table_schema = tc.table_schema where tc.table_schema "
                  "= current_schema() order by 1");
    // Adds every row of each program table in its text form, sorted, so the order rows are stored
    // in does not matter.
    for (const QString& table : ExistingProgramTables(db))
        out << Column(db,
                      QStringLiteral("select '%1 ' || x::text from %1 x order by 1").arg(table));
    return out;
}

class BackOfficeDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        VARDO_NEED_POSTGRES();
        pg = std::make_unique<PgTestDatabase>();
        ASSERT_EQ(pg->error(), QString());
        // The ini written into the home points the program at this test's server database.
        home.writeFile("VARDOnet.ini", pg->netIni());
    }
    // Each call runs one command against the test home.
    CliRun run(const QString& command) { return Cli({"--home", home.root(), command}); }

    std::unique_ptr<PgTestDatabase> pg;
    TestHome home;
};

TEST_F(BackOfficeDatabase, FillsAnEmptyServerDatabaseOnceAndInfoThenWorks) {
    // Before create-database, info stops with the no-tables message and writes nothing to standard
    // output.
    const CliRun before = run("info");
    EXPECT_EQ(before.rc, 1);
    EXPECT_EQ(before.err, kNoTables);
    EXPECT_TRUE(before.out.isEmpty());

    const CliRun created = run("create-database");
    ASSERT_EQ(created.rc, 0) << created.err.toStdString();
    // The reported table count is one more than SchemaTables() lists.
    EXPECT_EQ(created.out,
              QStringLiteral("schema: 14\ntables: %1\n").arg(SchemaTables().size() + 1));
    const CliRun info = run("info");
    EXPECT_EQ(info.rc, 0) << info.err.toStdString();
    EXPECT_EQ(info.out,
              "mode: XALM\nhome: " + home.home().root() + "\nschema: 14\ndeclarants: 0\n");

    Database db("check");
    ASSERT_TRUE(db.open(pg->params()));
    // A row that the create command fills into a reference table.
    EXPECT_EQ(Column(db, "select tpsNome from CadTomPrest where tpsSeq = 9"),
              QStringList({"Prefeitura Municipal de Quelmar"}));
    // A row the program does not create itself, so the comparison after the second create-database
    // shows that the existing data was kept.
    db.exec("insert into CadContrib (ctrInscMun) values (123420)");
    const QStringList contents = Contents(db);
    // More than 300 lines, so the list covers the schema and the rows and is not an empty result.
    EXPECT_GT(contents.size(), 300);

    // A second run is refused and names the tables it found, starting with CadContrib; the
    // contents stay unchanged.
    const CliRun again = run("create-database");
    EXPECT_EQ(again.rc, 1);
    EXPECT_TRUE(again.out.isEmpty());
    EXPECT_TRUE(
        again.err.startsWith(QString::fromUtf8("O banco de dados configurado em VARDOnet.ini já "
                                               "contém tabelas do VARDODec (CadContrib, ")))
        << again.err.toStdString();
    EXPECT_EQ(Contents(db), contents);
}

TEST_F(BackOfficeDatabase, AnIncompleteServerDatabaseIsNamedAndLeftAlone) {
    {
        // The enclosing scope closes this connection before the program runs.
        Database db("partial");
        ASSERT_TRUE(db.open(pg->params()));
        db.exec("create table CadContrib (ctrInscMun integer)");
        db.exec("create table Config (cfgVersao double precision)");
    }
    const CliRun info = run("info");
    EXPECT_EQ(info.rc, 1);
    // info names tables that are missing and ends its message with the create-database hint.
    EXPECT_TRUE(info.err.startsWith(QString::fromUtf8(
        "O banco de dados configurado em VARDOnet.ini está incompleto (faltam as tabelas "
        "CadContribAnual, CadTomPrest, CCivObra, CompImp, ContResp, ContRespAnual e outras ")))
        << info.err.toStdString();
    EXPECT_TRUE(info.err.endsWith("vardodec create-database\n"));

    // create-database also refuses, naming the two tables present, and afterwards exactly those
    // two remain.
    const CliRun create = run("create-database");
    EXPECT_EQ(create.rc, 1);
    EXPECT_TRUE(create.err.contains("(CadContrib, Config)")) << create.err.toStdString();
    Database db("check");
    ASSERT_TRUE(db.open(pg->params()));
    EXPECT_EQ(ExistingProgramTables(db), QStringList({"CadContrib", "Config"}));
}

// The generated file, applied by psql as an administrator would, gives the
// same tables, keys and rows as the command; quotes in a name survive.
TEST_F(BackOfficeDatabase, TheGeneratedSqlFileGivesTheSameDatabase) {
    // Path of the generated script, fixed when the test is built.
    const QString file = QStringLiteral(VARDO_SCHEMA_SQL);
    ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    // Looks for psql on the PATH, or else in the version directory that sorts last by name under
    // /usr/lib/postgresql.
    QString psql = QStandardPaths::findExecutable("psql");
    if (psql.isEmpty()) {
        const QStringList bins =
            QDir("/usr/lib/postgresql").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        if (!bins.isEmpty()) psql = "/usr/lib/postgresql/" + bins.last() + "/bin/psql";
    }
    ASSERT_TRUE(QFileInfo(psql).isExecutable()) << "psql not found";

    PgTestDatabase other;
    ASSERT_EQ(other.error(), QString());
    QProcess p;
    // -X skips the user's psqlrc, -q quiets the output and ON_ERROR_STOP=1 makes psql exit
    // non-zero at the first failing statement, so exit code 0 means the whole file ran.
    p.start(psql, {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", other.params().host, "-p",
                   QString::number(other.params().port), "-U", other.params().user, "-d",
                   other.name(), "-f", file});
    // Gives the script up to 60 seconds to finish.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    // The command fills the fixture's database while the file filled the second one; their
    // contents must match line for line.
    ASSERT_EQ(run("create-database").rc, 0);
    Database fromFile("fromfile"), fromCommand("fromcommand");
    ASSERT_TRUE(fromFile.open(other.params()));
    ASSERT_TRUE(fromCommand.open(pg->params()));
    EXPECT_EQ(Contents(fromFile), Contents(fromCommand));
}

TEST(SchemaSql, ValuesBecomeLiteralsThatReadBackTheSame) {
    // The public bodies come from vardodec.ini, whatever their names hold.
    TestHome home;
    // The public body's name holds an apostrophe, a backslash and double quotes.
    home.writeFile("vardodec.ini",
                   QString::fromUtf8("[OrgaosPublicos]\nOrgao1=10000127;Escritório D'Avila \\ "
                                     "\"Sul\"; 11222333000181\n")
                       .toUtf8());
    const CliRun r = Cli({"--home", home.root(), "schema-sql", "--engine", "sqlite"});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // Only the apostrophe is doubled in the literal; the backslash and the double quotes stay as
    // written.
    EXPECT_TRUE(r.out.contains(QString::fromUtf8(
        "(0, 1, '11222333000181', 10000127, 'Escritório D''Avila \\ \"Sul\"', 'M')")))
        << r.out.toStdString();

    // Applied statement by statement to an empty SQLite file, as its own
    // client would.
    auto db = home.openDirect();
    // The script holds the new-database statements for default Settings, plus a begin and a commit
    // around them.
    const Script script = SplitScript(r.out);
    ASSERT_EQ(script.size(), NewDatabaseScript(Settings()).size() + 2);  // begin, commit
    RunScript(*db, script, false);
    // Reading the stored name back gives the original text, so the quoting round-trips.
    EXPECT_EQ(Column(*db, "select tpsNome from CadTomPrest where tpsSeq = 1"),
              QStringList({QString::fromUtf8("Escritório D'Avila \\ \"Sul\"")}));
    EXPECT_EQ(db->scalar("select aliqValor from aliquota where aliqEscrit = 17 and aliqCompet = "
                         "201304")
                  .toDouble(),
              3.5);
    EXPECT_EQ(db->scalar("select cfgVersao from Config").toDouble(), 14);
    EXPECT_TRUE(db->scalar("select cfgDtAtuSELIC from Config").isNull());

    // An engine name the command does not take is a usage error, code 2.
    EXPECT_EQ(Cli({"schema-sql", "--engine", "oracle"}).rc, 2);
}

TEST(CreateDatabaseOutsideBackOffice, IsRefusedAndCreatesNothing) {
    TestHome home;
    // With no VARDOnet.ini in the home, create-database is refused and the message names the home.
    const CliRun r = Cli({"--home", home.root(), "create-database"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("não há VARDOnet.ini em ") + home.root()))
        << r.err.toStdString();
    // Not even the home's local data path is created.
    EXPECT_FALSE(QFileInfo::exists(home.home().dados()));
}

}  // namespace
