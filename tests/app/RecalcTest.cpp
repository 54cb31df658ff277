/*
 * Calls RunCommandLine in-process for recalc on a database file where a trigger makes every
 * DclMensal update abort. The totals are seeded directly, 11 per bookkeeping and 33 for the
 * declaration, rather than computed from the service row. Comparing the figures before and after
 * shows that bookkeeping totals written before the failing declaration update are not kept.
 */
#include "TestHome.h"

#include "CommandLine.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// recalc on a real database file whose last write fails, as a full disk or a
// kill at that moment would make it: nothing of the declaration changes.
TEST(RecalcCommand, AFailureAfterSomeBookkeepingsWereWrittenChangesNothing) {
    TestHome home;
    auto s = home.session();
    ASSERT_TRUE(s->start());
    Database& db = s->db();
    Insert(db, "CadContrib", {{"ctrInscMun", 123420}});
    Insert(db, "DclMensal",
           {{"ctrInscMun", 123420},
            {"dcmCompet", 202401},
            {"dcmSeq", 0},
            {"dcmSituacao", "A"},
            {"dcmTotRec", 33.0}});
    // There are two bookkeepings, types 1 and 4, so more than one is written before the
    // declaration update fails.
    for (int tipo : {1, 4})
        Insert(db, "Escrit",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202401},
                {"dcmSeq", 0},
                {"escTipoEsc", tipo},
                {"escNumSubDecl", 0},
                {"escSituacao", "A"},
                {"escTotRec", 11.0}});
    Insert(db, "ServPrest",
           {{"ctrInscMun", 123420},
            {"dcmCompet", 202401},
            {"dcmSeq", 0},
            {"escTipoEsc", 1},
            {"escNumSubDecl", 0},
            {"svpTipoReg", "P"},
            {"svpSeqDoc", 1},
            {"svpDocCanc", "N"},
            {"svpValServ", 1000.0},
            {"svpImpValor", 50.0}});
    // The totals are the last write of a recalculation.
    db.exec(
        "create trigger fail_totals before update on DclMensal begin select raise(abort, "
        "'falha simulada'); end");
    // Lists the bookkeeping totals as type:total, followed by the declaration total.
    const auto figures = [](Database& db) {
        return vardo::test::Column(db,
                                   "select escTipoEsc || ':' || escTotRec from Escrit order "
                                   "by escTipoEsc") +
               vardo::test::Column(db, "select dcmTotRec from DclMensal");
    };
    const QStringList before = figures(db);
    // The stored reals print as 11.0 for the bookkeepings and as 33 for the declaration.
    ASSERT_EQ(before, QStringList({"1:11.0", "4:11.0", "33"}));
    // Released so that the command opens the file itself.
    s.reset();

    QString out, err;
    QTextStream o(&out), e(&err);
    const int rc = RunCommandLine({"--home", home.root(), "recalc", "123420", "202401", "0"}, o, e);
    // Flushes the buffered stream text into the strings before they are read.
    o.flush();
    e.flush();
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(err.startsWith(
        QString::fromUtf8("Não foi possível recalcular a declaração; nada foi alterado: ")))
        << err.toStdString();
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();

    s = home.session();
    ASSERT_TRUE(s->start());
    // A new session reads the file again, and each figure matches the seeded one.
    EXPECT_EQ(figures(s->db()), before);
}

}  // namespace
