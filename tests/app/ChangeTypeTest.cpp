/*
 * End-to-end tests of change-type, which converts one bookkeeping of a monthly declaration to
 * another type. lay() seeds a declarant with three bookkeeping flags and a declaration for 202401,
 * sequence 0, in the given state. For each requested type it adds one Escrit row and one ServPrest
 * document. types() reports "type:situation" from Escrit followed by "type:register" from
 * ServPrest, so a single list shows what a conversion changed in both tables. Confirmation comes
 * through the warnings: without --yes nothing changes.
 */
#include "Cli.h"
#include "TestHome.h"

#include "declaration/AlteraTipoEscrituracao.h"
#include "model/Reopen.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// A declarant with types 1, 2 and 8 enabled and one declaration of 202401
// holding the bookkeepings given, each with one document.
class ChangeTypeCommand : public ::testing::Test {
protected:
    // The state is applied to both the declaration and each bookkeeping. It defaults to A.
    void lay(std::initializer_list<int> types, const char* state = "A") {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Database& db = s->db();
        Insert(db, "CadContrib",
               {{"ctrInscMun", 123420},
                {"ctrEscRecBruta", "V"},
                {"ctrEscPublProp", "V"},
                {"ctrEscTaxi", "V"}});
        Insert(
            db, "DclMensal",
            {{"ctrInscMun", 123420}, {"dcmCompet", 202401}, {"dcmSeq", 0}, {"dcmSituacao", state}});
        for (int t : types) {
            const QVariantMap key{{"ctrInscMun", 123420},
                                  {"dcmCompet", 202401},
                                  {"dcmSeq", 0},
                                  {"escTipoEsc", t},
                                  {"escNumSubDecl", 0}};
            // The document shares the bookkeeping's five key columns, so it belongs to that
            // bookkeeping.
            QVariantMap escrit = key;
            escrit.insert("escSituacao", state);
            Insert(db, "Escrit", escrit);
            QVariantMap doc = key;
            // Type 8 documents get register kind "S" and all others "P". Using the type as
            // svpSeqDoc keeps document keys distinct within one declaration.
            doc.insert({{"svpTipoReg", t == 8 ? "S" : "P"},
                        {"svpSeqDoc", t},
                        {"svpDocCanc", "N"},
                        {"svpValServ", 100.0}});
            Insert(db, "ServPrest", doc);
        }
    }
    QStringList types() {
        auto s = home.session();
        EXPECT_TRUE(s->start());
        // Each query is sorted on its own text, and the Escrit part always comes first. For types
        // 2 and 8 in state A the result is 2:A, 8:A, 2:P, 8:S.
        return Column(s->db(), "select escTipoEsc || ':' || escSituacao from Escrit order by 1") +
               Column(s->db(), "select escTipoEsc || ':' || svpTipoReg from ServPrest order by 1");
    }
    CliRun run(const QStringList& args) { return Cli(QStringList{"--home", home.root()} + args); }
    TestHome home;
};

TEST_F(ChangeTypeCommand, ConvertsTheDeclarationsOnlyBookkeeping) {
    // Seeded in state P. The expected 2:A shows the converted bookkeeping comes back as A, while
    // its document keeps register P.
    lay({1}, "P");
    const auto r = run({"change-type", "123420", "202401", "0", "2"});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "bookkeeping: 001234-2-0 202401 0 type 1 -> 2\n");
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(kAlteracaoConcluidaMessage)));
    EXPECT_EQ(types(), QStringList({"2:A", "2:P"}));
}

// The warnings are the question: unanswered it is No and nothing changes;
// --yes converts. With two bookkeepings the one to convert is named.
TEST_F(ChangeTypeCommand, TheWarningsAreTheQuestion) {
    lay({2, 8});
    const QStringList before = types();

    // With two bookkeepings and no --from, the command cannot pick one, so it exits 1 and names
    // the option.
    auto r = run({"change-type", "123420", "202401", "0", "1"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains("--from")) << r.err.toStdString();

    r = run({"change-type", "123420", "202401", "0", "1", "--from", "8"});
    EXPECT_EQ(r.rc, 1);
    // The warning text from AvisoAlteracao(8, 1) is the question itself. Answered No, it leaves
    // standard output empty and both tables unchanged.
    EXPECT_TRUE(r.err.startsWith(AvisoAlteracao(8, 1))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(types(), before);

    r = run({"--yes", "change-type", "123420", "202401", "0", "1", "--from", "8"});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "bookkeeping: 001234-2-0 202401 0 type 8 -> 1\n");
    // After conversion, the type-8 document's register changes from S to P, and type 2 is
    // untouched.
    EXPECT_EQ(types(), QStringList({"1:A", "2:A", "1:P", "2:P"}));
}

TEST_F(ChangeTypeCommand, RefusedWithTheProgramsMessage) {
    // State E makes the declaration non-editable. The refusal prints exactly kNaoEditavelMessage
    // and changes nothing, even with --yes.
    lay({1}, "E");
    const auto r = run({"--yes", "change-type", "123420", "202401", "0", "2"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err.trimmed(), QString::fromUtf8(kNaoEditavelMessage));
    EXPECT_EQ(types(), QStringList({"1:E", "1:P"}));
    // Type 21 is rejected as wrong usage (exit 2), before any declaration is looked at.
    EXPECT_EQ(run({"change-type", "123420", "202401", "0", "21"}).rc, 2);
}

}  // namespace
