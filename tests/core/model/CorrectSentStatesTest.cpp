/*
 * Tests CorrectSentStates, which brings declaration and bookkeeping states in line with the stored
 * receipts. The fixture starts a session on a test home. declaration() adds a DclMensal row for
 * declarant 123420 with one Escrit row per given state, and receipt() adds a Recibo row. states()
 * and declarationState() read the results back. Each test builds its rows, runs the correction
 * once and compares states.
 */
#include "TestHome.h"

#include "model/CorrectSentStates.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::TestHome;

namespace {

class CorrectSentStatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = home.session();
        // The ASSERT ends the test if the session cannot start, before any insert runs.
        ASSERT_TRUE(session->start());
    }
    void declaration(int compet, int seq, const char* state, const char* delivered,
                     std::initializer_list<const char*> bookkeepingStates) {
        db().exec(
            QStringLiteral("insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq, dcmSituacao, "
                           "dcmEntregue) values (123420, %1, %2, '%3', '%4')")
                .arg(compet)
                .arg(seq)
                .arg(QLatin1String(state), QLatin1String(delivered)));
        // Bookkeeping types count from 1 in the order given, so states() returns them in that same
        // order.
        int type = 0;
        for (const char* s : bookkeepingStates)
            db().exec(
                QStringLiteral("insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                               "escNumSubDecl, escSituacao) values (123420, %1, %2, %3, 0, '%4')")
                    .arg(compet)
                    .arg(seq)
                    .arg(++type)
                    .arg(QLatin1String(s)));
    }
    void receipt(int compet, int seq, const char* kind = "M") {
        db().exec(
            QStringLiteral("insert into Recibo (ctrInscMun, rcbTipo, rcbCompet, rcbDclSeq) values "
                           "(123420, '%1', %2, %3)")
                .arg(QLatin1String(kind))
                .arg(compet)
                .arg(seq));
    }
    QStringList states(int compet, int seq) {
        return Column(
            db(), QStringLiteral("select escSituacao from Escrit where dcmCompet = %1 and dcmSeq = "
                                 "%2 order by escTipoEsc")
                      .arg(compet)
                      .arg(seq));
    }
    QString declarationState(int compet, int seq) {
        // Joins state and delivered flag, for example "EV"; value(0) gives an empty string when no
        // row exists.
        return Column(db(), QStringLiteral(
                                "select dcmSituacao || dcmEntregue from DclMensal where dcmCompet "
                                "= %1 and dcmSeq = %2")
                                .arg(compet)
                                .arg(seq))
            .value(0);
    }
    Database& db() { return session->db(); }
    TestHome home;
    std::unique_ptr<Session> session;
};

TEST_F(CorrectSentStatesTest, BringsStatesBackInLineWithTheReceipts) {
    // Prepared, but its receipt is stored: it was sent (whatever the receipt's kind).
    declaration(202401, 0, "P", "F", {"P", "P"});
    receipt(202401, 0, "A");
    // Sent, then rectified by seq 21 (itself sent): the original is superseded.
    declaration(202402, 0, "E", "V", {"E", "P"});
    receipt(202402, 0);
    declaration(202402, 21, "E", "V", {"P"});
    receipt(202402, 21);
    // Open again, with bookkeepings left prepared.
    declaration(202403, 0, "A", "F", {"P", "A"});
    // Prepared without a receipt: left alone.
    declaration(202404, 0, "P", "F", {"P"});

    RecordingInteraction ui;
    // Expected: 202401 becomes sent, with dcmEntregue V and both bookkeepings E. Both bookkeepings
    // of the rectified 202402 original become R, while those of seq 21 become E. The open 202403
    // has its bookkeepings set to A, and 202404, with no receipt, keeps its rows.
    CorrectSentStates(db(), ui);

    EXPECT_EQ(declarationState(202401, 0), "EV");
    EXPECT_EQ(states(202401, 0), QStringList({"E", "E"}));
    EXPECT_EQ(states(202402, 0), QStringList({"R", "R"}));
    EXPECT_EQ(states(202402, 21), QStringList({"E"}));
    EXPECT_EQ(states(202403, 0), QStringList({"A", "A"}));
    EXPECT_EQ(declarationState(202404, 0), "PF");
    EXPECT_EQ(states(202404, 0), QStringList({"P"}));
    // The user sees a warning before the work and a notice after it.
    EXPECT_EQ(ui.texts(),
              QStringList({QString::fromUtf8("ATENÇÃO: Este processo poderá levar alguns "
                                             "minutos... Aguarde..."),
                           QString::fromUtf8("Correção efetuada. Verifique.")}));
}

TEST_F(CorrectSentStatesTest, APreparedOriginalStaysPreparedWhenALaterRectifyingOneWasSent) {
    // Receipt for seq 0 and for rectifying seq 22, but no DclMensal row for 22:
    // step 2 cannot see the rectifying declaration, and step 3 must not mark it sent.
    declaration(202405, 0, "E", "V", {"P"});
    receipt(202405, 0);
    receipt(202405, 22);
    RecordingInteraction ui;
    CorrectSentStates(db(), ui);
    // Only the bookkeeping is checked. It keeps P, neither superseded through the receipt for seq
    // 22 nor marked sent, although seq 0 has a receipt of its own.
    EXPECT_EQ(states(202405, 0), QStringList({"P"}));
}

}  // namespace
