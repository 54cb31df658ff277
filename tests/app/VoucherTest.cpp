/*
 * Tests the voucher command, which prints a payment slip's fields for a sent declaration. The
 * fixture seeds one sent declaration with its payment row and receipt. Each test runs the command
 * with a fixed --today, because the due date, the charges and the wording depend on it. The tests
 * cover an on-time slip, a late one within the next month, a slip refused for lack of up-to-date
 * SELIC rows, usage errors, and PDF output from the real executable.
 */
#include "Cli.h"
#include "TestHome.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// A home holding the worked example: declaration 123420 / 202403 / 0, sent,
// with its voucher row and its receipt, as preparation and sending leave them.
class VoucherCommand : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Database& db = s->db();
        // The name, street and activity seeded here come back in the printed fields NomeContrib
        // and Atividade.
        Insert(db, "CadContrib",
               {{"ctrInscMun", 123420},
                {"ctrNome", "Oficina Rio Claro Ltda"},
                {"ctrEndRua", "Rua das Flores"},
                {"ctrEndNum", "120"},
                {"ctrDescAtiv4", "Consertos"}});
        Insert(db, "DclMensal",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202403},
                {"dcmSeq", 0},
                {"dcmSituacao", "E"},
                {"dcmEntregue", "T"}});
        // The payment row carries tax and total 1.234,56. Its printed flag gpgImpressa is F, and
        // the first test checks it stays F.
        Insert(db, "GuiaPag",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202403},
                {"dcmSeq", 0},
                {"escTipoEsc", 0},
                {"escNumSubDecl", 0},
                {"gpgImpressa", "F"},
                {"gpgRecBruta", 24691.2},
                {"gpgAliq", 0.0},
                {"gpgValImp", 1234.56},
                {"gpgImpTot", 1234.56}});
        Insert(db, "Recibo",
               {{"ctrInscMun", 123420}, {"rcbTipo", "M"}, {"rcbCompet", 202403}, {"rcbDclSeq", 0}});
    }
    // Builds the argument list for this declaration. The extra args come after it, so options like
    // --today are placed after the key.
    QStringList voucher(const QStringList& extra) {
        return QStringList{"--home", home.root(), "voucher", "123420", "202403", "0"} + extra;
    }
    TestHome home;
};

TEST_F(VoucherCommand, PrintsTheWorkedExample) {
    // On this day the slip is on time, so ValComJuro equals ImpTot, 1.234,56, and DataFimMes
    // matches DtVenc.
    const auto r = Cli(voucher({"--today", "2024-04-05"}));
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    for (const char* line :
         {"CodArrecadacao: 325500001234233\n",
          "CodBarras: 81690000012345634332024041004303255000012342\n",
          "LinhaDigitavel: 816900000125 345634332026 404100430325 "
          "550000123426\n",
          "ValComJuro: 1.234,56\n", "ImpTot: 1.234,56\n", "DataFimMes: 10/04/2024\n",
          "DtVenc: 10/04/2024\n", "DescGuiaPag: COMPETÊNCIA: MAR/2024    VENCIMENTO: 10/04/2024\n",
          "NomeContrib: Oficina Rio Claro Ltda\n", "Atividade: Consertos\n"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(line))) << line << r.out.toStdString();
    // Printing writes nothing: the voucher row keeps its flag.
    auto s = home.session();
    ASSERT_TRUE(s->start());
    // Row returns a single value, which is enough here because the fixture has only one payment
    // row.
    EXPECT_EQ(vardo::test::Row(s->db(), "select gpgImpressa from GuiaPag"), QStringLiteral("F"));
}

TEST_F(VoucherCommand, LateInTheNextMonthAndRefusals) {
    // Paying late within the next month raises ValComJuro from 1.234,56 to 1.370,36. DataFimMes
    // moves to the end of the month of --today.
    auto r = Cli(voucher({"--today", "2024-05-02"}));
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("ValComJuro: 1.370,36\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("DataFimMes: 31/05/2024\n")) << r.out.toStdString();
    // When the slip is late, the description carries only the competence, with no VENCIMENTO part.
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("DescGuiaPag: COMPETÊNCIA: MAR/2024\n")));

    // Two months late without the SELIC rows: the window's question, and no
    // voucher whatever the answer.
    for (const char* answer : {"--no", "--yes"}) {
        // The answer is given as a leading option, before --home. Both answers end in exit 1 with
        // nothing on standard output.
        r = Cli(QStringList{answer} + voucher({"--today", "2024-06-10"}));
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // The check stops at the opening "[" of the answer prompt, so the prompt's choices are not
        // fixed by the test.
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(
            "Uma ou mais das guias selecionadas está(ão) atrasada(s), sendo necessário incluir "
            "multa e juros, mas sua tabela SELIC está desatualizada e é necessário atualizá-la "
            "antes de imprimir estas guias de pagamento. Entretanto, se algumas guias estiverem "
            "em dia, é possível imprimi-las, protelando a impressão das guias em atraso para "
            "depois da atualização da tabela SELIC. Deseja imprimir as guias que estão em dia ? "
            "[")))
            << r.err.toStdString();
    }

    // No payment row exists for that competence, so the command refuses with "not available" and
    // exits 1.
    r = Cli({"--home", home.root(), "voucher", "123420", "202402", "0"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Guia de Pagamento não disponível.")))
        << r.err.toStdString();

    // Leaving out the sequence, or giving --pdf with no path, is a usage error with exit 2.
    r = Cli({"--home", home.root(), "voucher", "123420", "202403"});
    EXPECT_EQ(r.rc, 2);
    r = Cli(voucher({"--pdf"}));
    EXPECT_EQ(r.rc, 2);
}

// The real executable draws the page: it needs fonts, which the in-process
// command line of these tests does not load.
TEST_F(VoucherCommand, WritesThePageAsPdf) {
    const QString pdf = home.root() + QStringLiteral("/guia.pdf");
    QProcess p;
    // VARDODEC_EXE is a build-time path to the program executable, started as a separate process
    // with the same arguments.
    p.start(QStringLiteral(VARDODEC_EXE), voucher({"--today", "2024-04-05", "--pdf", pdf}));
    // The long wait allows for a slow first start of the executable while it draws the page.
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("pdf: " + pdf));
    // A PDF file begins with the bytes "%PDF", which is enough to show a PDF was written.
    EXPECT_TRUE(vardo::test::FileBytes(pdf).startsWith("%PDF"));
}

}  // namespace
