/*
 * Tests receipt printing: QuebraTexto's line wrapping on its own, then GravaRecibosPdf writing
 * chosen receipts from database rows into a PDF. The fixture inserts one contributor and one
 * annual declaration, and recibo() adds receipt rows keyed by inscription, kind, competence and
 * sequence. The PDF test reads the pages back as text through PdfPages and checks each printed
 * field. The refusal test checks that one missing key fails the whole call, with a message and no
 * file.
 */
#include "EngineFixture.h"
#include "PdfText.h"

#include "db/Database.h"
#include "print/Relatorio.h"
#include "print/RelatorioRecibo.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Insert;
using vardo::test::PdfPages;
using vardo::test::SavePictures;

namespace {

TEST(QuebraTexto, KeepsEveryCharacterAndBreaksAtSpacesWhereItCan) {
    // 10 characters repeated 20 times gives 200 with no space, so every break has to fall inside
    // the code.
    const QString codigo = QString(QStringLiteral("A1B2C3D4E5")).repeated(20);  // no space
    // The phrase ends in a space, so the expected join is simplified(), which drops that trailing
    // space.
    const QString frase = QStringLiteral("Rua das Flores, 120 sala 3 Centro ").repeated(6);
    struct Caso {
        QString texto;
        double largura;
        QString juntas;  // the lines joined back
        bool variasLinhas;
    };
    const Caso casos[] = {
        {codigo, 100, codigo, true},
        {frase, 100, frase.simplified(), true},
        {QStringLiteral("curto"), 100, QStringLiteral("curto"), false},
        {QString(), 100, QString(), false},
    };
    for (const Caso& c : casos) {
        const std::vector<QString> linhas = QuebraTexto(c.texto, c.largura, 9, true);
        QStringList l(linhas.begin(), linhas.end());
        // Text without spaces is rejoined with nothing, so the joined lines match only if no
        // character was lost or added; text with spaces is rejoined with one space.
        EXPECT_EQ(l.join(c.texto.contains(' ') ? QStringLiteral(" ") : QString()).toStdString(),
                  c.juntas.toStdString());
        // "curto" and the empty string must come back as at most one line.
        EXPECT_EQ(linhas.size() > 1, c.variasLinhas) << c.texto.toStdString();
        // A phrase breaks between words, never inside one.
        if (c.texto == frase) {
            const QStringList palavras = frase.split(' ', Qt::SkipEmptyParts);
            for (const QString& x : linhas)
                for (const QString& w : x.split(' '))
                    EXPECT_TRUE(palavras.contains(w)) << "cut word: " << w.toStdString();
        }
    }
    // A narrower cell needs more lines.
    EXPECT_GT(QuebraTexto(codigo, 50, 9).size(), QuebraTexto(codigo, 100, 9).size());
}

class RelatorioReciboTest : public vardo::test::EngineFixture {
protected:
    // One inscription shared by every row; each page prints it as "001234-2-0".
    static constexpr int kInsc = 123420;

    void SetUp() override {
        EngineFixture::SetUp();
        // Nothing is inserted when the base fixture has stopped.
        if (stopped()) return;
        Insert(db(), "CadContrib", {{"ctrInscMun", kInsc}, {"ctrNome", "Oficina Rio Claro"}});
        // Annual declaration 2023 sequence 1 with dcaFinalidade 3 is what makes the annual receipt
        // print "FINALIDADE: RETIFICADORA".
        Insert(db(), "DclAnual",
               {{"ctrInscMun", kInsc},
                {"dcaAnoBase", 2023},
                {"dcaSeq", 1},
                {"dcaSituacao", "E"},
                {"dcaEntregue", "V"},
                {"dcaFinalidade", 3}});
    }
    void recibo(const char* tipo, int compet, int seq, QVariantMap extra = {}) {
        // QMap::insert with a map replaces shared keys, so these fixed fields win over same-named
        // entries in extra; only keys not listed here, such as rcbAut, come from the caller.
        extra.insert({{"ctrInscMun", kInsc},
                      {"rcbTipo", tipo},
                      {"rcbCompet", compet},
                      {"rcbDclSeq", seq},
                      {"rcbValRecBruta", 1234.56},
                      {"rcbValImp", 61.73},
                      {"rcbNome", "Oficina Rio Claro"},
                      {"rcbEndRua", "Rua das Flores 120"},
                      {"rcbEndComplem", "sala 3 Centro Quelmar RS"},
                      {"rcbDtVenc", QDateTime(QDate(2024, 8, 10), QTime())},
                      {"rcbDtHrRec", QDateTime(QDate(2024, 8, 5), QTime(14, 7, 9))}});
        Insert(db(), "Recibo", extra);
    }
    QTemporaryDir dir;
};

// One page per receipt, each with its kind, competence, amounts, dates and
// the whole authentication, however long.
TEST_F(RelatorioReciboTest, EachKindOnAPageOfItsOwn) {
    // 16 characters times 12 is 192, and left(200) keeps all 192, far more than one line of the
    // cell.
    const QString aut = QString(QStringLiteral("9F8E7D6C5B4A3210")).repeated(12).left(200);
    recibo("M", 202407, 21, {{"rcbAut", aut}});
    recibo("P", 202405, 0, {{"rcbAut", "EST-1"}});
    recibo("A", 2023, 1, {{"rcbAut", "ANU-1"}});
    const QString file = dir.filePath(QStringLiteral("recibos.pdf"));
    int paginas = 0;
    QString why;
    // Keys are inscription, kind, competence and sequence, and the pages come out in this order.
    ASSERT_TRUE(GravaRecibosPdf(
        db(), {{kInsc, "M", 202407, 21}, {kInsc, "P", 202405, 0}, {kInsc, "A", 2023, 1}}, file,
        &paginas, &why))
        << why.toStdString();
    // Three keys give three pages, one each.
    EXPECT_EQ(paginas, 3);
    const QStringList pages = PdfPages(file);
    // An empty result means the text extractor is missing, so the page checks are skipped instead
    // of failed.
    if (pages.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    SavePictures(file, QStringLiteral("receipt"));
    ASSERT_EQ(pages.size(), 3);
    struct Caso {
        const char* tipo;
        const char* competencia;
        const char* complementar;  // nullptr: none printed
    };
    const Caso casos[] = {{"DECLARAÇÃO MENSAL", "Jul/2024", "RETIFICADORA"},
                          {"PEDIDO DE ESTIMATIVA", "Mai/2024", nullptr},
                          {"DECLARAÇÃO ANUAL", "2023", "FINALIDADE: RETIFICADORA"}};
    for (int i = 0; i < 3; ++i) {
        const QString& p = pages[i];
        const Caso& c = casos[i];
        const QStringList expected{QStringLiteral("RECIBO DE ENTREGA"),
                                   QString::fromUtf8(c.tipo),
                                   QString::fromUtf8(c.competencia),
                                   QStringLiteral("001234-2-0"),
                                   QStringLiteral("Oficina Rio Claro"),
                                   QStringLiteral("Rua das Flores 120"),
                                   QStringLiteral("sala 3 Centro Quelmar RS"),
                                   QStringLiteral("R$ 1.234,56"),
                                   QStringLiteral("R$ 61,73"),
                                   QStringLiteral("05/08/2024 14:07:09"),
                                   QStringLiteral("10/08/2024"),
                                   QStringLiteral("Pag. %1/3").arg(i + 1)};
        for (const QString& e : expected)
            EXPECT_TRUE(p.contains(e)) << "page " << i + 1 << ": " << e.toStdString() << "\n"
                                       << p.toStdString();
        if (c.complementar)
            EXPECT_TRUE(p.contains(QString::fromUtf8(c.complementar))) << p.toStdString();
        else
            EXPECT_FALSE(p.contains(QStringLiteral("RETIFICADORA")) ||
                         p.contains(QStringLiteral("COMPLEMENTAR")));
    }
    // The authentication is wrapped, not cut: all of it is on the page.
    QString semEspacos = pages[0];
    // Wrapping puts line breaks inside the code, so all whitespace is removed before looking for
    // it whole.
    semEspacos.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(semEspacos.contains(aut)) << pages[0].toStdString();
    // An ellipsis would mean the authentication was truncated to fit.
    EXPECT_FALSE(pages[0].contains(QChar(0x2026)));  // no ellipsis
}

TEST_F(RelatorioReciboTest, AKeyWithoutReceiptIsRefusedAndNothingIsWritten) {
    // Only the monthly receipt for 202407 sequence 0 exists.
    recibo("M", 202407, 0, {{"rcbAut", "AUT"}});
    const QString file = dir.filePath(QStringLiteral("recibos.pdf"));
    QString why;
    // The same competence and sequence of another kind is another receipt.
    EXPECT_FALSE(GravaRecibosPdf(db(), {{kInsc, "M", 202407, 0}, {kInsc, "P", 202407, 0}}, file,
                                 nullptr, &why));
    // The message names the missing kind as "Ped.Est." and writes competence 202407 as "07/2024".
    EXPECT_EQ(why.toStdString(),
              "Não existe o recibo de entrega da declaração Ped.Est. - Inscrição: 123420 - "
              "Competência: 07/2024 - Sequência: 0.");
    // The refused call leaves no file at the path, not even a page for the key that does exist.
    EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
