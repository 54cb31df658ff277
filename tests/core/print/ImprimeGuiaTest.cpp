/*
 * Checks the payment voucher printer in two ways. DesenhaGuia paints a fixed voucher onto a 300
 * dpi raster page; a small Interleaved 2 of 5 reader then reads one row of the bars back, and the
 * result is compared with the voucher's barcode digits. GravaGuiaPdf writes the same voucher to a
 * PDF, whose structure, page size and extracted text are checked. The text checks need pdftotext
 * and are skipped without it, and pictures are left in the working directory for a person to
 * compare. A last test checks the message given for a path that cannot be written.
 */
#include "TestHome.h"

#include "print/CodigoBarras.h"
#include "print/GuiaPagamento.h"
#include "print/ImprimeGuia.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vardo;

namespace {

// The worked example's voucher, as LoadVoucher fills it.
GuiaPagamento Exemplo() {
    GuiaPagamento g;
    g.ctrInscMun = 123420;
    g.dcmCompet = 202403;
    g.NomeContrib = QStringLiteral("Oficina Rio Claro Ltda");
    g.Endereco = QStringLiteral("Rua das Flores");
    g.Complemento = QStringLiteral("120 sala 3");
    g.Atividade = QStringLiteral("4520-0/01");
    g.RecBruta = 24691.2;
    // ImpTot and ValComJuro share one amount, and ValorCodBarras holds the same 1234.56 without
    // its decimal point, as 123456.
    g.ImpTot = g.ValComJuro = 1234.56;
    g.ValorCodBarras = 123456;
    g.ValorRotulo = QStringLiteral("1.234,56");
    // DataFimMes, which is passed to CodigoBarras below, and DtVenc share one date; the text test
    // expects it printed as 10/04/2024.
    g.DataFimMes = g.DtVenc = QDate(2024, 4, 10);
    g.ValSemJuro = QStringLiteral("ATÉ 10/04/2024: R$ 1.234,56");
    g.DescGuiaPag = QStringLiteral("COMPETÊNCIA: MAR/2024    VENCIMENTO: 10/04/2024");
    // Both codes are built from the same inscription 123420 and competence 202403 as the fields
    // above, so the voucher agrees with itself.
    g.CodArrecadacao = CodArrecadacao(123420, 202403, 0);
    g.CodBarras = CodigoBarras(123456, g.DataFimMes, 123420, 202403, 0);
    // LinhaDigitavel is indexed 0 to 3 below, so it must return at least four groups for this
    // barcode.
    const QStringList linha = LinhaDigitavel(g.CodBarras);
    g.TxtCodBar1 = linha[0];
    g.TxtCodBar2 = linha[1];
    g.TxtCodBar3 = linha[2];
    g.TxtCodBar4 = linha[3];
    return g;
}

// Reads an Interleaved 2 of 5 symbol from the widths of the dark and light
// runs of one pixel row; empty when the row does not hold a whole symbol.
QString LeInterleaved2de5(const QImage& image, int row) {
    // Collects the widths of alternating runs, and the first run is always dark; a trailing light
    // run is never pushed, so runs ends on a bar.
    std::vector<int> runs;
    bool dark = false;
    int length = 0;
    for (int x = 0; x < image.width(); ++x) {
        const bool d = qGray(image.pixel(x, row)) < 128;
        if (runs.empty() && length == 0 && !d) continue;  // the margin before the symbol
        // The first dark pixel arrives here with length 0 and opens the first dark run; after
        // that, each change of colour closes the run in progress and starts the next with length
        // 1.
        if (d == dark || length == 0) {
            dark = d;
            ++length;
            continue;
        }
        runs.push_back(length);
        dark = d;
        length = 1;
    }
    if (dark && length) runs.push_back(length);
    // Start (4 narrow), 5 bars and 5 spaces per pair of digits, stop (wide, narrow, narrow).
    if (runs.size() < 7 || (runs.size() - 7) % 10 != 0) return {};
    // The first start bar sets the narrow width, and any run more than twice it counts as wide, so
    // a run of exactly two narrow widths still reads as narrow.
    const int narrow = runs[0];
    const auto wide = [&](int run) { return run > 2 * narrow; };
    static const char* const kPadroes[] = {"00110", "10001", "01001", "11000", "00101",
                                           "10100", "01100", "00011", "10010", "01010"};
    // Reads five runs, two apart, from first: at pair these are the five bars of the pair's first
    // digit, and at pair + 1 the five spaces of its second. The wide/narrow pattern is looked up
    // in kPadroes and its index is the digit; a pattern found nowhere gives '?', which then fails
    // the comparison.
    const auto digito = [&](size_t first) -> QChar {
        QString p;
        for (int i = 0; i < 5; ++i) p += wide(runs[first + 2 * i]) ? u'1' : u'0';
        for (int d = 0; d < 10; ++d)
            if (p == QLatin1String(kPadroes[d])) return QChar(u'0' + d);
        return QChar(u'?');
    };
    QString digits;
    // Worked count: 44 digits make 22 pairs, so runs holds 4 + 220 + 3 = 227 widths. pair takes 4,
    // 14, ..., 214 and then stops, because 224 + 10 passes 224, the index of the stop.
    for (size_t pair = 4; pair + 10 <= runs.size() - 3; pair += 10) {
        digits += digito(pair);
        digits += digito(pair + 1);
    }
    const size_t stop = runs.size() - 3;
    // A misread stop empties the result even when every digit was read.
    if (!wide(runs[stop]) || wide(runs[stop + 1]) || wide(runs[stop + 2])) return {};
    return digits;
}

TEST(ImprimeGuia, ThePaintedBarsReadBackAsTheFortyFourDigits) {
    const GuiaPagamento g = Exemplo();
    // The printable area of the page at 300 dpi.
    QImage page(2331, 3359, QImage::Format_RGB32);
    // 11811 dots per metre is 300 dots per inch, so millimetres become pixels as mm / 25.4 × 300;
    // the 2331 × 3359 page is about 197 × 284 mm.
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    page.fill(Qt::white);
    {
        // The painter is scoped so that it ends before the page is saved and read.
        QPainter painter(&page);
        DesenhaGuia(painter, g);
    }
    page.save(
        QStringLiteral("voucher-page-300dpi.png"));  // beside the test, for a person to look at
    // Halfway down the bars: 29.9 + 174.9 + 6.5 mm from the top margin.
    const int row = int((29.9 + 174.9 + 6.5) / 25.4 * 300);
    EXPECT_EQ(LeInterleaved2de5(page, row), g.CodBarras);
    // Nothing is printed under the bars.
    const int below = int((29.9 + 174.9 + 13.0 + 1.0) / 25.4 * 300);
    bool blank = true;
    for (int y = below; y < below + 60 && blank; ++y)
        for (int x = 0; x < page.width() && blank; ++x) blank = qGray(page.pixel(x, y)) > 200;
    EXPECT_TRUE(blank);
}

TEST(ImprimeGuia, WritesOneA4PageWithTheCaptionsAndTheCodes) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("guia.pdf"));
    QString why;
    // The later checks read the file, so a failed write stops the test here and shows why's
    // message.
    ASSERT_TRUE(GravaGuiaPdf(file, Exemplo(), &why)) << why.toStdString();
    const QByteArray pdf = vardo::test::FileBytes(file);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    // Counts /Type /Page entries. The [^s] keeps the /Pages tree node out of the count, so exactly
    // one page object is expected.
    EXPECT_EQ(
        QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))),
        1);
    // 595 x 842 points: A4 portrait.
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 595") || pdf.contains("/MediaBox [0 0 594"))
        << "not an A4 page";

    // Everything after this needs pdftotext; without it, the test ends as skipped once the
    // structure checks above have run.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // -layout keeps columns on their lines and "-" sends the text to standard output; the tool
    // gets up to 30 seconds to finish.
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* expected :
         {"PREFEITURA DE QUELMAR", "GUIA PARA PAGAMENTO DE VARDO", "INSCRIÇÃO", "CÓD. ARRECADAÇÃO",
          "INSTRUÇÕES PARA PAGAMENTO", "NÃO RECEBER ESTA GUIA APÓS 10/04/2024", "VALOR A PAGAR",
          "VALOR PAGO", "Autenticação Mecânica", "325500001234233",
          "816900000125 345634332026 404100430325 550000123426", "R$1.234,56", "001234-2-0",
          "ATÉ 10/04/2024: R$ 1.234,56", "VARDODEC 13.00.00"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                 << shown.toStdString();
    // The 44 digits appear nowhere as text: the bars carry them alone.
    EXPECT_FALSE(shown.contains(QStringLiteral("81690000012345634332024041004303255000012342")));

    // A picture of the page beside the test, to hold against the layout.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        // pdftoppm is optional: without it no picture is made, and with it a nonzero exit code
        // fails the test.
        EXPECT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                    {QStringLiteral("-png"), QStringLiteral("-r"),
                                     QStringLiteral("100"), QStringLiteral("-singlefile"), file,
                                     QDir::current().filePath(QStringLiteral("voucher-page"))}),
                  0);
    }
}

TEST(ImprimeGuia, AFileThatCannotBeWrittenIsTold) {
    QString why;
    // The path's folder is expected not to exist, so the write must fail and name the path in its
    // message.
    EXPECT_FALSE(GravaGuiaPdf(QStringLiteral("/nonexistent-folder/guia.pdf"), Exemplo(), &why));
    EXPECT_EQ(why, QStringLiteral("Não foi possível gravar a guia de pagamento no arquivo "
                                  "/nonexistent-folder/guia.pdf."));
}

}  // namespace
