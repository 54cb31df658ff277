/*
 * Tests GravaDclAnuaisPdf, which writes annual declarations into one PDF. The contributor used has
 * a 2023 declaration with every part filled and a 2024 declaration holding only its key and state.
 * The fixture inserts these rows, write() prints a list of keys into a temporary folder and
 * returns the text of each page through PdfPages, and the tests look for captions, formatted
 * values and month lines. The text checks are skipped when pdftotext is absent, but the page count
 * and the failure for an absent key are checked either way.
 */
#include "EngineFixture.h"
#include "PdfText.h"

#include "Session.h"
#include "db/Database.h"
#include "print/RelatorioDeclaracaoAnual.h"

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

// A complete declaration of 2023 and an empty one of 2024.
class RelatorioDeclaracaoAnualTest : public vardo::test::EngineFixture {
protected:
    // The inscription used in every inserted row; the report prints it formatted as 001234-2-0.
    static constexpr int kInsc = 123420;

    void SetUp() override {
        EngineFixture::SetUp();
        // If the base fixture has stopped the test, no rows are inserted.
        if (stopped()) return;
        // Only 2023 has a CadContribAnual row with the longer name ending in Ltda, and the 2024
        // page must not show that name.
        Insert(db(), "CadContrib", {{"ctrInscMun", kInsc}, {"ctrNome", "Oficina Rio Claro"}});
        // The complete declaration. Its period, its capital of 50000.0 (printed as 50.000,00) and
        // its head office city all reappear in the first test's expectations.
        Insert(db(), "DclAnual",
               {{"ctrInscMun", kInsc},
                {"dcaAnoBase", 2023},
                {"dcaSeq", 0},
                {"dcaSituacao", "P"},
                {"dcaEntregue", "F"},
                {"dcaFinalidade", 2},
                {"dcaEnquadContr", 4},
                {"dcaBaseCalc", 1},
                {"dcaExerc", 2024},
                {"dcaPerIni", QDateTime(QDate(2023, 1, 1), QTime())},
                {"dcaPerFin", QDateTime(QDate(2023, 12, 31), QTime())},
                {"dcaValCapSoc", 50000.0},
                {"dcaNumEmpIni", 7},
                {"dcaCidSedeMatriz", "Pedra Alta"},
                {"dcaEmpInativa", "F"}});
        // The 2024 declaration carries only its key and state, so every optional field and table
        // is empty and the fallback texts are printed instead.
        Insert(db(), "DclAnual",
               {{"ctrInscMun", kInsc},
                {"dcaAnoBase", 2024},
                {"dcaSeq", 0},
                {"dcaSituacao", "A"},
                {"dcaEntregue", "F"}});
        // ctrCNPJCPF and ctrEndCEP are stored as bare digits, and the report must print them as
        // 11222333/0001-81 and 90010-150.
        Insert(db(), "CadContribAnual",
               {{"ctrInscMun", kInsc},
                {"dcaAnoBase", 2023},
                {"dcaSeq", 0},
                {"ctrNome", "Oficina Rio Claro Ltda"},
                {"ctrCNPJCPF", "11222333000181"},
                {"ctrEndCEP", "90010150"},
                {"ctrAtivServ", 2},
                {"ctrAtivEco2", "0702"},
                {"ctrDescAtiv2", "Obras"},
                {"ctrCarImvOcup", 2},
                {"ctrOrgReg", 1}});
        // Services 100 × month; commerce only in January; July left empty.
        for (int mes = 1; mes <= 12; ++mes) {
            // Every month gets a row even when it has no amounts, so July exists with both values
            // null.
            QVariantMap m{
                {"ctrInscMun", kInsc}, {"dcaAnoBase", 2023}, {"dcaSeq", 0}, {"iefMes", mes}};
            if (mes != 7) m.insert("iefValServ", 100.0 * mes);
            if (mes == 1) m.insert("iefValCom", 1234.56);
            Insert(db(), "InfEcoFin", m);
        }
        // The partner's 12345678909 must print as 123456789/09 and the share 60.0 as 60,00.
        Insert(db(), "QuadSocAnual",
               {{"ctrInscMun", kInsc},
                {"dcaAnoBase", 2023},
                {"dcaSeq", 0},
                {"qscCNPJCPF", "12345678909"},
                {"qscNome", "Sócia Primeira"},
                {"qscPartic", 60.0}});
        Insert(db(), "ContRespAnual",
               {{"ctrInscMun", kInsc},
                {"dcaAnoBase", 2023},
                {"dcaSeq", 0},
                {"ctdCNPJCPF", "11222333000181"},
                {"ctdCRC", "RS-12345"},
                {"ctdNome", "Contabilidade Exata"}});
    }
    // Writes the keys to anual.pdf in the temporary folder, records a failed write as a test
    // failure with its reason, and returns the text of each page, which is empty when pdftotext is
    // missing. When paginas is given, it receives the page count.
    QStringList write(const std::vector<DeclaracaoAnualKey>& chaves, int* paginas = nullptr) {
        const QString file = dir.filePath(QStringLiteral("anual.pdf"));
        QString why;
        EXPECT_TRUE(GravaDclAnuaisPdf(db(), session->lists(), chaves, file, paginas, &why))
            << why.toStdString();
        return PdfPages(file);
    }
    // Removed together with the fixture, and with it every PDF written into it.
    QTemporaryDir dir;
};

// The line of a month or total: its name followed by the amounts.
QString LinhaDe(const QString& all, const QString& inicio) {
    // Lines are matched trimmed and returned simplified, so the column spacing of pdftotext
    // -layout becomes single spaces and empty columns leave no trace. The first matching line
    // wins.
    for (const QString& l : all.split('\n'))
        if (l.trimmed().startsWith(inicio)) return l.simplified();
    return {};
}

TEST_F(RelatorioDeclaracaoAnualTest, PrintsTheCaptionsTheMonthsAndTheirTotals) {
    int paginas = 0;
    const QStringList pages = write({{kInsc, 2023, 0}}, &paginas);
    // The page count comes from GravaDclAnuaisPdf itself, so it is checked before the pdftotext
    // skip.
    EXPECT_GE(paginas, 1);
    if (pages.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    SavePictures(dir.filePath(QStringLiteral("anual.pdf")), QStringLiteral("annual-report"));
    const QString all = pages.join('\n');
    for (const char* expected : {"Declaração Fiscal Anual - VARDO",
                                 "001234-2-0",
                                 "Oficina Rio Claro Ltda",
                                 "11222333/0001-81",
                                 "90010-150",
                                 "Dados Cadastrais",
                                 "0702 - Obras",
                                 "Junta Comercial",
                                 "Finalidade",
                                 "Baixa",
                                 "Enquadramento do declarante",
                                 "Microempresa",
                                 "Base de cálculo do imposto",
                                 "Receita bruta",
                                 "Período declarado",
                                 "01/01/2023 a 31/12/2023",
                                 "Informações Econômico-Financeiras",
                                 "Informações Contábeis",
                                 "Capital social",
                                 "50.000,00",
                                 "Empresa esteve inativa durante todo o período",
                                 "Informações Diversas",
                                 "Alugado",
                                 "Pedra Alta",
                                 "Quadro Societário",
                                 "Sócia Primeira",
                                 "123456789/09",
                                 "60,00",
                                 "Contabilista Responsável",
                                 "Contabilidade Exata",
                                 "RS-12345"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                               << all.toStdString();
    // No representative: the section is left out.
    EXPECT_FALSE(all.contains(QStringLiteral("Representantes")));

    // Month by month the sectors and the month's total; then the column
    // totals and the grand total (7.800,00 - 700,00 + 1.234,56).
    struct Caso {
        const char* inicio;
        const char* linha;
    };
    // Empty amounts print nothing, so July shows its name alone and December only its services and
    // month total. In January, 100,00 + 1.234,56 = 1.334,56. 'Total ' also matches 'Total Geral',
    // so that case passes only because LinhaDe returns the column totals line, which comes first.
    const Caso casos[] = {{"Janeiro", "Janeiro 100,00 1.234,56 1.334,56"},
                          {"Julho", "Julho"},
                          {"Dezembro", "Dezembro 1.200,00 1.200,00"},
                          {"Total ", "Total 7.100,00 1.234,56 0,00 0,00 0,00 8.334,56"},
                          {"Total Geral", "Total Geral 8.334,56"}};
    for (const Caso& c : casos)
        EXPECT_EQ(LinhaDe(all, QString::fromUtf8(c.inicio)).toStdString(), c.linha);
}

TEST_F(RelatorioDeclaracaoAnualTest, AnEmptyDeclarationShowsTheFallbacksAndNoTables) {
    const QStringList pages = write({{kInsc, 2024, 0}});
    if (pages.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString all = pages.join('\n');
    // Both spellings of the fallback are expected, one of them without the tilde.
    for (const char* expected : {"Nao informada", "Não informado", "Não informada"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected;
    for (const char* absent : {"Informações Econômico-Financeiras", "Quadro Societário",
                               "Contabilista Responsável", "Total Geral"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(absent))) << absent;
    // Informações Contábeis is printed even for an empty declaration, unlike the tables above.
    EXPECT_TRUE(all.contains(QStringLiteral("Informações Contábeis")));
}

TEST_F(RelatorioDeclaracaoAnualTest, SeveralDeclarationsEachStartAPageAndAMissingOneWritesNothing) {
    int paginas = 0;
    // The empty 2024 key is given first, so the page order follows the key order and not the base
    // year.
    const QStringList pages = write({{kInsc, 2024, 0}, {kInsc, 2023, 0}}, &paginas);
    if (!pages.isEmpty()) {
        // The pages read back must match the count GravaDclAnuaisPdf reports.
        ASSERT_EQ(pages.size(), paginas);
        // The empty one fills its page alone; the other starts the next.
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Nao informada")));
        EXPECT_FALSE(pages[0].contains(QStringLiteral("Oficina Rio Claro Ltda")));
        EXPECT_TRUE(pages[1].contains(QStringLiteral("Oficina Rio Claro Ltda")));
        EXPECT_TRUE(pages[1].contains(QStringLiteral("Pag. 2/%1").arg(paginas)));
    }

    const QString file = dir.filePath(QStringLiteral("falta.pdf"));
    QString why;
    // The 2023 key exists and the 2022 key does not, so the whole write fails and names the absent
    // key.
    EXPECT_FALSE(GravaDclAnuaisPdf(db(), session->lists(), {{kInsc, 2023, 0}, {kInsc, 2022, 0}},
                                   file, nullptr, &why));
    EXPECT_EQ(why.toStdString(),
              "Não existe a declaração anual 001234-2-0 do ano base 2022, "
              "sequência 0.");
    // Nothing is left on disk, even though the first key alone could have been printed.
    EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
