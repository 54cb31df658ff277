/*
 * Checks a database that a session has just created: every schema table with its columns in order,
 * primary keys refusing duplicates, seed rows in Config, aliquota and the public bodies, the list
 * cache, the rate in force by period and UFM lookups. Each test starts from a new TestHome and
 * session.
 */
#include "TestHome.h"

#include "db/ListCache.h"
#include "db/Schema.h"
#include "db/TableCatalogue.h"
#include "db/TableDef.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::TestHome;

namespace {

class FreshDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        session = home.session();
        ASSERT_TRUE(session->start()) << home.ui().texts().join('\n').toStdString();
    }
    Database& db() { return session->db(); }
    TestHome home;
    std::unique_ptr<Session> session;
};

TEST_F(FreshDatabase, EveryTableExistsWithItsColumnsInOrder) {
    for (const auto& t : SchemaTables()) {
        // Column names are compared in lower case, because the engine may not report them in the
        // definition's case.
        const QSqlRecord rec = db().handle().record(QLatin1String(t.name));
        ASSERT_EQ(rec.count(), int(t.columns.size())) << t.name;
        for (int i = 0; i < rec.count(); ++i)
            EXPECT_EQ(rec.fieldName(i).toLower(), QString::fromLatin1(t.columns[i].name).toLower())
                << t.name << " column " << i;
    }
    // Every catalogue table is among them (NFSe under the create script's NFSE).
    for (const auto& entry : TableCatalogue())
        EXPECT_TRUE(db().tableExists(QLatin1String(entry.name))) << entry.name;
    EXPECT_TRUE(db().tableExists(QStringLiteral("UFM")));
}

// A second identical DclMensal key must throw DbError.
TEST_F(FreshDatabase, PrimaryKeysRefuseDuplicates) {
    db().exec(QStringLiteral(
        "insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq) values (1, 202401, 0)"));
    EXPECT_THROW(
        db().exec(QStringLiteral(
            "insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq) values (1, 202401, 0)")),
        DbError);
    // The kind is part of the key: one number may be a "P" and an "M" document.
    db().exec(QStringLiteral(
        "insert into ServPrest (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
        "escNumSubDecl, svpTipoReg, svpSeqDoc) values (1, 202401, 0, 1, 0, 'P', 1)"));
    EXPECT_NO_THROW(db().exec(QStringLiteral(
        "insert into ServPrest (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
        "svpTipoReg, svpSeqDoc) values (1, 202401, 0, 1, 0, 'M', 1)")));
}

TEST_F(FreshDatabase, SeedRows) {
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from Config")).toInt(), 1);
    QSqlQuery cfg = db().exec(QStringLiteral(
        "select cfgVersao, cfgAbreHelp, cfgMaxDclPend, cfgAliqRespSol, cfgDtAtuSELIC from Config"));
    ASSERT_TRUE(cfg.next());
    // Seed values for the version, help flag, pending-declaration limit and rate; the SELIC update
    // date starts null.
    EXPECT_EQ(cfg.value(0).toDouble(), 14.0);
    EXPECT_EQ(cfg.value(1).toString(), "V");
    EXPECT_EQ(cfg.value(2).toInt(), 3);
    EXPECT_EQ(cfg.value(3).toDouble(), 99.0);
    EXPECT_TRUE(cfg.value(4).isNull());

    EXPECT_EQ(
        Column(db(), QStringLiteral("select aliqEscrit || '/' || aliqCompet || '/' || aliqValor "
                                    "from aliquota order by aliqEscrit, aliqCompet")),
        QStringList({"2/0/5.0", "2/200601/3.0", "3/0/5.0", "17/0/5.0", "17/200801/2.0",
                     "17/201304/3.5", "18/0/5.0"}));

    // The nine public bodies, shared by every declarant.
    EXPECT_EQ(Column(db(), QStringLiteral("select tpsSeq from CadTomPrest where ctrInscMun = 0 and "
                                          "tpsTipo = 'M' order by tpsSeq")),
              QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(
        db().scalar(QStringLiteral("select tpsNome from CadTomPrest where tpsSeq = 9")).toString(),
        Settings().publicBodies[8].nome);
    // A fresh database has no declarant yet.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from CadContrib")).toInt(), 0);
}

TEST_F(FreshDatabase, ListCacheFindsListsByTrimmedNameInDisplayOrder) {
    QStringList codes, texts;
    // The list name is trimmed and matched regardless of case, and codes come in display order.
    session->lists().GetList(QStringLiteral("  docfiscaut "), &codes, &texts);
    EXPECT_EQ(codes, QStringList({"1", "2", "3", "4", "6", "7", "88", "99"}));
    EXPECT_EQ(texts.first(), QString::fromUtf8("Nota Fiscal de Serviço"));
    EXPECT_EQ(texts.last(), "Outros");

    session->lists().GetList(QStringLiteral("REDBC"), &codes, &texts);
    EXPECT_EQ(texts, QStringList({"  ", "40 %"}));

    codes << "stale";
    // An unknown list clears both outputs, even a list that held a leftover entry.
    session->lists().GetList(QStringLiteral("NOSUCHLIST"), &codes, &texts);
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_TRUE(texts.isEmpty());

    // List names match regardless of case, but the rate is matched as text: "5,0" is listed, while
    // "5" and "10,0" are not.
    EXPECT_TRUE(session->lists().IsListedRate(QStringLiteral("ALIQST"), QStringLiteral("2,79")));
    EXPECT_TRUE(session->lists().IsListedRate(QStringLiteral("aliqiss"), QStringLiteral("5,0")));
    EXPECT_FALSE(session->lists().IsListedRate(QStringLiteral("ALIQISS"), QStringLiteral("5")));
    EXPECT_FALSE(session->lists().IsListedRate(QStringLiteral("ALIQISS"), QStringLiteral("10,0")));
}

// The rate is the one from the latest aliquota row whose period is not after the one asked for.
// For type 17, 200712 gets 5 from row 0, and 201303 still gets 2 from 200801. Type 1 has no row
// and gets 0.
TEST_F(FreshDatabase, RateInForce) {
    struct Case {
        int type, compet;
        double rate;
    } cases[] = {
        {17, 200712, 5}, {17, 200801, 2}, {17, 201303, 2}, {17, 201304, 3.5}, {17, 202612, 3.5},
        {2, 200512, 5},  {2, 200601, 3},  {1, 202401, 0},  {18, 190001, 5},   {3, 200601, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RateInForce(db(), c.type, c.compet), c.rate) << c.type << " " << c.compet;
}

TEST_F(FreshDatabase, UFMOfMonthTellsMissingFromZero) {
    db().exec(
        QStringLiteral("insert into UFM (ufmAno, ufmMes, ufmValMes) values (2024, 3, 2.5123)"));
    db().exec(QStringLiteral("insert into UFM (ufmAno, ufmMes, ufmValMes) values (2024, 4, 0)"));
    // A stored zero comes back as 0.0, while a month with no row comes back as nullopt.
    EXPECT_EQ(UFMOfMonth(db(), 2024, 3), std::optional<double>(2.5123));
    EXPECT_EQ(UFMOfMonth(db(), 2024, 4), std::optional<double>(0.0));
    EXPECT_EQ(UFMOfMonth(db(), 2024, 5), std::nullopt);
}

}  // namespace
