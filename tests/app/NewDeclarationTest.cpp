/*
 * Exercises new-declaration and the global --today option on a declarant with two flags set to
 * "V". escrit() lists each Escrit row as competence:sequence:type:no-movement flag, which shows
 * which bookkeepings each run opened. The usage test checks that every malformed command exits 2
 * with a "uso: " message and opens nothing.
 */
#include "TestHome.h"

#include "Cli.h"
#include "Clock.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

class NewDeclarationCommand : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Insert(s->db(), "CadContrib",
               {{"ctrInscMun", 123420}, {"ctrEscRecBruta", "V"}, {"ctrEscSTNaoPrest", "V"}});
    }
    QStringList escrit() {
        auto s = home.session();
        EXPECT_TRUE(s->start());
        return Column(s->db(),
                      "select dcmCompet || ':' || dcmSeq || ':' || escTipoEsc || ':' || "
                      "escSemMovimento from Escrit order by dcmCompet, dcmSeq, escTipoEsc");
    }
    QStringList with(QStringList args) { return QStringList{"--home", home.root()} + args; }
    TestHome home;
};

// --today goes before or after the command's arguments and is the date the
// rules see; nothing of it stays for the next run.
TEST_F(NewDeclarationCommand, OpensOnTheDayGiven) {
    // With today set in December 2024, January 2025 is a later competence. It is refused with exit
    // 1 and nothing on standard output.
    const CliRun refused =
        Cli(with({"--today", "2024-12-15", "new-declaration", "001234-2-0", "202501"}));
    EXPECT_EQ(refused.rc, 1);
    EXPECT_EQ(refused.err, QString::fromUtf8("Não são aceitas declarações para competências "
                                             "posteriores a Dezembro/2024\n"));
    EXPECT_TRUE(refused.out.isEmpty());

    // Options may follow the positional arguments. The declaration opens with bookkeepings 1 and
    // 4, even though --type names only 1.
    const CliRun opened = Cli(
        with({"new-declaration", "001234-2-0", "202501", "--type", "1", "--today", "2025-01-02"}));
    EXPECT_EQ(opened.rc, 0) << opened.err.toStdString();
    EXPECT_EQ(opened.out, "declaration: 001234-2-0 202501 0\n");
    EXPECT_EQ(escrit(), QStringList({"202501:0:1:F", "202501:0:4:F"}));
    // After the run the clock again reports the real date, so --today does not carry over into
    // later code in the same process.
    EXPECT_EQ(Clock::today(), QDate::currentDate());

    // Sent, then rectified.
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        s->db().exec("update DclMensal set dcmSituacao = 'E', dcmEntregue = 'V'");
        s->db().exec("update Escrit set escSituacao = 'E'");
    }
    // Rectifying the sent declaration adds a new sequence, 21 here, with its own rows for types 1
    // and 4, and leaves those of sequence 0 in place. The "--today=" form with an equals sign is
    // accepted too.
    const CliRun rect = Cli(with({"--today=2025-02-10", "new-declaration", "00123420", "202501",
                                  "--rectifying", "--type", "4"}));
    EXPECT_EQ(rect.rc, 0) << rect.err.toStdString();
    EXPECT_EQ(rect.out, "declaration: 001234-2-0 202501 21\n");
    EXPECT_EQ(escrit(),
              QStringList({"202501:0:1:F", "202501:0:4:F", "202501:21:1:F", "202501:21:4:F"}));
}

TEST_F(NewDeclarationCommand, WrongUsageExits2AndChangesNothing) {
    // Covers an impossible date, a two-digit year, a missing competence, a short inscription,
    // month 13, an unknown type and an unknown option.
    for (const QStringList& args : {
             QStringList{"--today", "2024-02-30", "info"},
             QStringList{"info", "--today", "24-01-01"},
             QStringList{"new-declaration", "001234-2-0"},
             QStringList{"new-declaration", "001234-2", "202401"},
             QStringList{"new-declaration", "001234-2-0", "202413"},
             QStringList{"new-declaration", "001234-2-0", "202401", "--type", "21"},
             QStringList{"new-declaration", "001234-2-0", "202401", "--frobnicate"},
         }) {
        const CliRun r = Cli(with(args));
        EXPECT_EQ(r.rc, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("uso: ")) << r.err.toStdString();
    }
    EXPECT_EQ(escrit(), QStringList());
}

}  // namespace
