/*
 * Exercises the report command with a fixture of two open monthly declarations of one declarant.
 * Runs that must draw a PDF go through the real executable by QProcess, while runs refused before
 * any drawing use Cli. Each key is three arguments: inscription, competence and sequence. Several
 * keys may follow the report kind. The tests check page counts, the refusal of unknown keys and
 * wrong arguments, and that a PDF file exists only when the command succeeds.
 */
#include "Cli.h"
#include "TestHome.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// Two monthly declarations of one declarant, each with one bookkeeping.
class ReportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Database& db = s->db();
        Insert(db, "CadContrib", {{"ctrInscMun", 123420}, {"ctrNome", "Oficina Rio Claro Ltda"}});
        for (int compet : {202403, 202404}) {
            Insert(db, "DclMensal",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", compet},
                    {"dcmSeq", 0},
                    {"dcmSituacao", "A"},
                    {"dcmEntregue", "F"}});
            Insert(db, "Escrit",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", compet},
                    {"dcmSeq", 0},
                    {"escTipoEsc", 1},
                    {"escNumSubDecl", 0},
                    {"escSituacao", "A"}});
        }
    }
    // Prepends --home and the command name; callers pass the kind, the keys and the options.
    QStringList report(const QStringList& rest) {
        return QStringList{"--home", home.root(), "report"} + rest;
    }
    TestHome home;
};

TEST_F(ReportCommand, WritesOneDocumentPerKeyInOneFile) {
    const QString pdf = home.root() + QStringLiteral("/mensal.pdf");
    QProcess p;
    // There are two keys, and the second uses the formatted 001234-2-0 form; both name the
    // fixture's declarant.
    p.start(QStringLiteral(VARDODEC_EXE),
            report({"mensal", "123420", "202403", "0", "001234-2-0", "202404", "0", "--pdf", pdf}));
    // Allows up to 120000 ms for the child to finish.
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString shown = QString::fromUtf8(p.readAllStandardOutput());
    // Standard output names the written file and the page count.
    EXPECT_TRUE(shown.contains(pdf + QStringLiteral("\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("páginas: 2\n"))) << shown.toStdString();
    const QByteArray bytes = vardo::test::FileBytes(pdf);
    // The [^s] keeps the /Pages tree node out of the count, so each match is one page object.
    EXPECT_EQ(
        QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))),
        2);
}

TEST_F(ReportCommand, RefusesUnknownKeysAndWrongArguments) {
    const QString pdf = home.root() + QStringLiteral("/nada.pdf");
    // The second key asks for 202405, which the fixture does not have, so the whole report is
    // refused and no file is made.
    const auto missing =
        Cli(report({"mensal", "123420", "202403", "0", "123420", "202405", "0", "--pdf", pdf}));
    EXPECT_EQ(missing.rc, 1);
    EXPECT_TRUE(missing.err.contains(
        QStringLiteral("Não existe a declaração mensal 001234-2-0 de Mai/2024, sequência 0.")))
        << missing.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));

    struct Case {
        QStringList args;
        const char* message;
    };
    // Each case exits 2 with the usage of the matching kind, and the unknown kind semanal shows
    // the mensal usage. The other cases are a month 13, anual given a month, a missing --pdf, and
    // mensal without a sequence.
    for (const Case& c :
         {Case{{"recibo", "123420", "202413", "0", "--pdf", pdf}, "uso: report recibo"},
          // An annual receipt names its base year, not a month.
          Case{{"recibo", "123420", "202403", "0", "A", "--pdf", pdf}, "uso: report recibo"},
          Case{{"anual", "123420", "202403", "0", "--pdf", pdf}, "uso: report anual"},
          Case{{"anual", "123420", "2024", "0"}, "uso: report anual"},
          Case{{"semanal", "123420", "2024", "0", "--pdf", pdf}, "uso: report mensal"},
          Case{{"mensal", "123420", "202403", "--pdf", pdf}, "uso: report mensal"},
          Case{{"mensal", "123420", "202403", "0"}, "uso: report mensal"}}) {
        const auto r = Cli(report(c.args));
        EXPECT_EQ(r.rc, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
    // None of the argument errors left a file.
    EXPECT_FALSE(QFile::exists(pdf));
}

// Receipts of two kinds, the monthly one by default, then an annual
// declaration: one page each; a key without receipt writes nothing.
TEST_F(ReportCommand, ReceiptsAndAnnualDeclarationsOfTheKeys) {
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Database& db = s->db();
        // Adds one monthly receipt for 202403 and one annual receipt for base year 2023.
        for (auto [tipo, compet] : {std::pair{"M", 202403}, std::pair{"A", 2023}})
            Insert(db, "Recibo",
                   {{"ctrInscMun", 123420},
                    {"rcbTipo", tipo},
                    {"rcbCompet", compet},
                    {"rcbDclSeq", 0},
                    {"rcbValRecBruta", 1234.56},
                    {"rcbValImp", 10.0},
                    {"rcbAut", "AUT"}});
        // Adds an open annual declaration for 2023, which the anual case prints.
        Insert(db, "DclAnual",
               {{"ctrInscMun", 123420},
                {"dcaAnoBase", 2023},
                {"dcaSeq", 0},
                {"dcaSituacao", "A"},
                {"dcaEntregue", "F"}});
    }
    struct Case {
        QStringList args;
        int rc;
        const char* shown;  // on stdout for 0, on stderr otherwise
    };
    const QString pdf = home.root() + QStringLiteral("/r.pdf");
    // The first case asks for both receipts, one page each. A trailing letter picks the receipt
    // kind, and M is used when it is absent.
    const Case cases[] = {
        {{"recibo", "123420", "202403", "0", "123420", "2023", "0", "A"}, 0, "páginas: 2"},
        {{"anual", "123420", "2023", "0"}, 0, "páginas: 1"},
        {{"recibo", "123420", "202403", "0", "P"},
         1,
         "Não existe o recibo de entrega da declaração Ped.Est. - Inscrição: 123420"},
        {{"anual", "123420", "2023", "0", "123420", "2022", "0"},
         1,
         "Não existe a declaração anual 001234-2-0 do ano base 2022, sequência 0."},
    };
    for (const Case& c : cases) {
        // The file is removed before each case, so the existence check reflects only that run.
        QFile::remove(pdf);
        // The program itself: drawing text needs the GUI application it makes.
        QProcess p;
        p.start(QStringLiteral(VARDODEC_EXE), report(c.args + QStringList{"--pdf", pdf}));
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.rc) << c.args.join(' ').toStdString() << err.toStdString();
        // Success text is looked for on standard output, and refusal text on standard error.
        EXPECT_TRUE((c.rc == 0 ? out : err).contains(QString::fromUtf8(c.shown)))
            << out.toStdString() << err.toStdString();
        // A PDF is left only by a successful run, so a key without a receipt or declaration leaves
        // none, even when another key in the same call exists.
        EXPECT_EQ(QFile::exists(pdf), c.rc == 0) << c.args.join(' ').toStdString();
    }
}

}  // namespace
