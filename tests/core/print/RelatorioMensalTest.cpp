/*
 * Tests monthly declaration printing at three levels. First, Relatorio, the page builder, is
 * driven directly to check that rows break between pages without being cut, that headings repeat
 * and that a section title moves with its first row. Next, DadosDeclaracaoMensal::carrega is
 * checked, on each engine, for the rows and calculated fields it places in each numbered section.
 * Last, RelatorioDclMensais and GravaDclMensaisPdf are checked through the placed items and
 * through the PDF's text; the text checks are skipped without pdftotext, but the layout checks and
 * page counts still run.
 */
#include "CalcFixture.h"
#include "PdfText.h"

#include "Session.h"
#include "model/Bookkeeping.h"
#include "print/DadosDeclaracaoMensal.h"
#include "print/Relatorio.h"
#include "print/RelatorioMensal.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::Insert;
using vardo::test::PdfPages;
using vardo::test::SavePictures;

namespace {

// Joins a row's cell texts with '|' so that a whole row compares as one string, such as
// 'Número|Valor'.
QString Texts(const Linha& l) {
    QStringList out;
    for (const Celula& c : l) out << c.texto;
    return out.join(QLatin1Char('|'));
}

// Every row of every page lies inside the page, and no two rows overlap.
void ExpectNoRowCut(const std::vector<Relatorio::Pagina>& pages) {
    // bottom restarts at 0 on each page, so only rows of the same page are compared; the 1e-9
    // absorbs floating-point error when a row starts exactly at the previous bottom.
    for (size_t n = 0; n < pages.size(); ++n) {
        double bottom = 0;
        for (const Relatorio::Colocada& c : pages[n].itens) {
            EXPECT_GE(c.y + 1e-9, bottom) << "page " << n + 1;
            EXPECT_LE(c.y + c.altura, Relatorio::kAltura) << "page " << n + 1;
            bottom = c.y + c.altura;
        }
    }
}

TEST(Relatorio, ALongSectionBreaksBetweenRowsAndRepeatsItsHeadings) {
    Relatorio r;
    // This header must open every page the report makes.
    r.novaPagina({{{QStringLiteral("Cabeçalho"), 0}}});
    r.linha({{QStringLiteral("antes"), 0}});
    // A section with a title row and a heading row of two columns; its rows follow until fimSecao.
    r.secao({{QStringLiteral("Seção"), 0, Qt::AlignLeft, true}},
            {{{QStringLiteral("Número"), 30}, {QStringLiteral("Valor"), 30}}});
    // 300 rows are more than one page holds, which the check below confirms by requiring more than
    // three pages.
    for (int i = 0; i < 300; ++i) r.linha({{QString::number(i), 30}, {QStringLiteral("x"), 30}});
    r.fimSecao();
    r.linha({{QStringLiteral("depois"), 0}});
    const auto pages = r.paginas();
    ASSERT_GT(pages.size(), 3u);
    ExpectNoRowCut(pages);
    int next = 0;
    for (size_t n = 0; n < pages.size(); ++n) {
        const auto& items = pages[n].itens;
        // Every page, the first one included, must open with the header.
        ASSERT_EQ(items.front().tipo, Relatorio::Colocada::Cabecalho);
        EXPECT_EQ(Texts(items.front().linha), QStringLiteral("Cabeçalho"));
        for (size_t i = 1; i < items.size(); ++i) {
            // Only body rows are numbered. Header and heading items are skipped, and so are the
            // two rows outside the section.
            if (items[i].tipo != Relatorio::Colocada::Corpo) continue;
            const QString first = items[i].linha.front().texto;
            if (first == QLatin1String("antes") || first == QLatin1String("depois")) continue;
            EXPECT_EQ(first, QString::number(next++));
        }
        // A continued page starts with the section's headings.
        if (n > 0 && n + 1 < pages.size()) {
            EXPECT_EQ(Texts(items[1].linha), QStringLiteral("Número|Valor")) << "page " << n + 1;
        }
    }
    EXPECT_EQ(next, 300);  // every row once, in order
    // 'depois', added after fimSecao, must be the last item of the last page.
    EXPECT_EQ(Texts(pages.back().itens.back().linha), QStringLiteral("depois"));
}

TEST(Relatorio, ASectionTitleIsNotLeftAloneAtThePageFoot) {
    Relatorio r;
    // An empty header leaves the page with no header item, so a title moved to page 2 becomes that
    // page's first item.
    r.novaPagina({});
    // Fill the page up to a little less than a title, its headings and a row.
    const double row = AlturaLinha({{QStringLiteral("x"), 0}});
    const int rows = int((Relatorio::kAltura - 2.0 - 1.0) / row) - 1;
    for (int i = 0; i < rows; ++i) r.linha({{QStringLiteral("x"), 0}});
    r.secao({{QStringLiteral("Título"), 0}}, {{{QStringLiteral("Coluna"), 0}}});
    r.linha({{QStringLiteral("primeira"), 0}});
    const auto pages = r.paginas();
    // The title was not left at the foot of page 1, because page 2 opens with it.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Texts(pages[1].itens.front().linha), QStringLiteral("Título"));
}

TEST(Relatorio, AFileThatCannotBeWrittenIsTold) {
    Relatorio r;
    r.novaPagina({});
    QString why;
    // gravaPdf reports the failure through its result and fills why with a message naming the
    // path.
    EXPECT_FALSE(
        r.gravaPdf(QStringLiteral("/nonexistent-folder/r.pdf"), QStringLiteral("t"), &why));
    EXPECT_EQ(why, QStringLiteral("Não foi possível gravar o relatório no arquivo "
                                  "/nonexistent-folder/r.pdf."));
}

class RelatorioMensalData : public CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        if (stopped()) return;
        // The update has no where clause, so every CadContrib row gets the name and CNPJ the
        // reports are checked against.
        db().exec(QStringLiteral("update CadContrib set ctrNome = ?, ctrCNPJCPF = ?"),
                  {QStringLiteral("Oficina Rio Claro Ltda"), QStringLiteral("11222333000181")});
    }
    // carrega returns an empty optional when the key has no declaration. The EXPECT records that,
    // and a default-made DeclaracaoMensalImpressa is returned so that the caller's own asserts
    // fail cleanly.
    DeclaracaoMensalImpressa load(int compet = kCompet, int seq = 0) {
        DadosDeclaracaoMensal dados(db(), session->lists());
        auto d = dados.carrega({kInsc, compet, seq});
        EXPECT_TRUE(d.has_value());
        return d ? *d : DeclaracaoMensalImpressa{};
    }
};

// Runs the data tests through OnEachEngine; VARDO_ON_EACH_ENGINE below instantiates them.
class RelatorioMensalDataTest : public vardo::test::OnEachEngine<RelatorioMensalData> {};

TEST_P(RelatorioMensalDataTest, SectionsHoldTheirRowsWithTheCalculatedFields) {
    const BookkeepingKey publ = bookkeeping(TipoEsc::PublProp);
    service(publ, {{"svpEspDoc", 1}, {"svpNumDoc", "10"}, {"svpValServ", 1000.0}});
    // EspDoc 77 with DocCanc S: the cancelled document lands in section 18 (index 17) and not in
    // section 1.
    service(publ, {{"svpEspDoc", 77}, {"svpNumDoc", "11"}, {"svpDocCanc", "S"}});
    // A taken service of register P at 5 %: 333.33 × 5 / 100 = 16.6665, which is kept as 16.66
    // where rounding would give 16.67.
    taken(publ, {{"svtTipoReg", "P"},
                 {"svtEspDoc", 1},
                 {"svtTipoServ", 2},
                 {"svtAliqST", 5.0},
                 {"svtValTot", 333.33}});
    // Register N with ST at 0 and both CPOM 2 and RS 3 set, so the shown rate has to choose
    // between the two.
    taken(publ,
          {{"svtTipoReg", "N"}, {"svtAliqST", 0.0}, {"svtAliqCPOM", 2.0}, {"svtAliqRS", 3.0}});
    const DeclaracaoMensalImpressa d = load();
    ASSERT_EQ(d.escrituracoes.size(), 1u);
    const EscrituracaoMensal& e = d.escrituracoes[0];
    EXPECT_EQ(e.TipoEscritura.toStdString(), "Agência de Publicidade e Propaganda");
    EXPECT_EQ(e.tituloSecao2.toStdString(), "Outros Serviços Tomados");
    // The cancelled document is listed apart, not with the services provided.
    ASSERT_EQ(e.secoes[0].size(), 1u);
    EXPECT_EQ(e.secoes[0][0].value("EspecieDoc").toString().toStdString(),
              "Nota Fiscal de Serviço");
    ASSERT_EQ(e.secoes[17].size(), 1u);
    EXPECT_EQ(e.secoes[17][0].value("EspecieDoc").toString(), QString());  // not in the list
    ASSERT_EQ(e.secoes[2].size(), 1u);
    EXPECT_DOUBLE_EQ(e.secoes[2][0].value("TotImp").toDouble(), 16.66);  // cut, not rounded
    EXPECT_EQ(e.secoes[2][0].value("TipoServico").toString().toStdString(), "Arte-finalização");
    ASSERT_EQ(e.secoes[20].size(), 1u);
    EXPECT_DOUBLE_EQ(e.secoes[20][0].value("AliqMostrada").toDouble(), 2.0);  // CPOM before RS
    // Sections are numbered from 1 and stored from index 0; every section except 1, 3, 18 and 21
    // must stay empty.
    for (int n : {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 22, 23, 24, 25})
        EXPECT_TRUE(e.secoes[size_t(n - 1)].empty()) << "section " << n;
}

TEST_P(RelatorioMensalDataTest, AWorkComputesItsWithholdingLinesAtPrintTime) {
    // Sub-declaration 3 of sequence 21, which is the sequence load() is given below.
    const BookkeepingKey obra = bookkeeping(TipoEsc::CCiv, 3, kCompet, 21);
    Insert(db(), "CCivObra",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", kCompet},
            {"dcmSeq", 21},
            {"escTipoEsc", TipoEsc::CCiv},
            {"escNumSubDecl", 3},
            {"obrEnd", "Rua A, 1"},
            {"obrQualif", 2},
            {"obrSalAdic", 5.0}});
    // There is no where clause, so every Escrit row gets these stored amounts.
    db().exec(
        QStringLiteral("update Escrit set escImpRetSubst = 100, escImpRetRespSol = 20, "
                       "escImpRetCPOM = 5, escSubTotARec = 1000, escRestoCCiv = 7"));
    // The two ST rows sum to 30 + 12.5 = 42.5, the value expected on line '2'.
    taken(obra, {{"svtTipoReg", "S"}, {"svtValST", 30.0}});
    taken(obra, {{"svtTipoReg", "S"}, {"svtValST", 12.5}});
    const DeclaracaoMensalImpressa d = load(kCompet, 21);
    ASSERT_EQ(d.escrituracoes.size(), 1u);
    const EscrituracaoMensal& e = d.escrituracoes[0];
    EXPECT_EQ(e.TipoEscritura.toStdString(),
              "Construtora e incorporadora imobiliária - Retificadora");
    EXPECT_EQ(e.obrEnd.toStdString(), "Rua A, 1");
    EXPECT_EQ(e.tituloSecao2.toStdString(), "Outros Serviços Tomados");  // not built by own staff
    EXPECT_TRUE(e.secoes[4].empty());  // "Outras Despesas" only for qualification 4
    ASSERT_TRUE(e.impostoDeclaradoAMaior.has_value());
    // Equals the stored escRestoCCiv of 7.
    EXPECT_DOUBLE_EQ(*e.impostoDeclaradoAMaior, 7.0);
    QString keys;
    QHash<QChar, double> values;
    for (const LinhaResumoMensal& l : e.resumo) {
        keys += l.chave;
        values[l.chave] = l.valor;
    }
    // The order of the lines is part of the check, with '8' placed between '3' and '4'.
    EXPECT_EQ(keys.toStdString(), "ABCDKNOPQRSY01238456");
    // The expected values match sums of the inputs. 42.5 is the two ST rows, 57.5 = 100 − 42.5,
    // 125 = 100 + 20 + 5 from the three retained amounts, and 1125 = 1000 + 125.
    EXPECT_DOUBLE_EQ(values['2'], 42.5);
    EXPECT_DOUBLE_EQ(values['3'], 57.5);
    EXPECT_DOUBLE_EQ(values['5'], 125.0);
    EXPECT_DOUBLE_EQ(values['6'], 1125.0);
}

TEST_P(RelatorioMensalDataTest, AKeyWithoutDeclarationGivesNothing) {
    DadosDeclaracaoMensal dados(db(), session->lists());
    // No bookkeeping is created in this test, and carrega must find no declaration for the key.
    EXPECT_FALSE(dados.carrega({kInsc, kCompet, 0}).has_value());
}

VARDO_ON_EACH_ENGINE(RelatorioMensalDataTest);

// The layout, on the embedded database.
class RelatorioMensalTest : public RelatorioMensalData {
protected:
    // Returns the file path so callers can read the file or make pictures of it; when pages is
    // given, it receives the count GravaDclMensaisPdf reports.
    QString write(const std::vector<DeclarationKey>& keys, int* pages = nullptr) {
        const QString file = dir.filePath(QStringLiteral("mensal.pdf"));
        QString why;
        int n = 0;
        EXPECT_TRUE(GravaDclMensaisPdf(db(), session->lists(), keys, file, &n, &why))
            << why.toStdString();
        if (pages) *pages = n;
        return file;
    }
    // Gives the placed items without writing a PDF. A failure is recorded with its reason, and an
    // empty Relatorio is returned.
    Relatorio layout(const std::vector<DeclarationKey>& keys) {
        QString why;
        auto r = RelatorioDclMensais(db(), session->lists(), keys, &why);
        EXPECT_TRUE(r.has_value()) << why.toStdString();
        return r ? *r : Relatorio{};
    }
    // Holds the written PDFs and is removed with the fixture.
    QTemporaryDir dir;
};

TEST_F(RelatorioMensalTest, PrintsEachSectionWithRowsWithItsHeadingsAndAmounts) {
    const BookkeepingKey k = bookkeeping(TipoEsc::RecBruta);
    // A document of 12345.67 at 5 % with tax 617.28. The second service, of register M, carries a
    // municipality and state.
    service(k, {{"svpEspDoc", 1},
                {"svpDtDoc", QDate(2024, 1, 5)},
                {"svpNumDoc", "4711"},
                {"svpValServ", 12345.67},
                {"svpImpAliq", 5.0},
                {"svpImpValor", 617.28}});
    service(k, {{"svpTipoReg", "M"},
                {"svpNumDoc", "88"},
                {"svpValServ", 250.0},
                {"svpMun", "Pedra Alta"},
                {"svpUF", "SC"}});
    compensation(k, 44.4);
    // The stored totals are set by hand: 12595.67 is 12345.67 + 250.0, and it is expected printed
    // as 12.595,67.
    db().exec(QStringLiteral("update Escrit set escValRecBruta = 12595.67, escTotRec = 617.28"));
    db().exec(QStringLiteral("update DclMensal set dcmTotRec = 617.28"));
    // PdfPages returns nothing without pdftotext, which skips the rest of the test.
    const QStringList pages = PdfPages(write({{kInsc, kCompet, 0}}));
    if (pages.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString all = pages.join(QLatin1Char('\n'));
    SavePictures(dir.filePath(QStringLiteral("mensal.pdf")), QStringLiteral("monthly-report"));
    for (const char* expected : {"Prefeitura de Quelmar",
                                 "Declaração Mensal - VARDO",
                                 "Identificação do Declarante",
                                 "001234-2-0",
                                 "Oficina Rio Claro Ltda",
                                 "11222333/0001-81",
                                 "Demais empresas",
                                 "Jan/2024",
                                 "Serviços Prestados",
                                 "Valor Serviço",
                                 "Imposto retido por ST",
                                 "Inscr. Mun.",
                                 "05/01/2024",
                                 "Nota Fiscal de Serviço",
                                 "4711",
                                 "12.345,67",
                                 "617,28",
                                 "Serviços Tributados em Outro Município",
                                 "Tomador CNPJ / CPF",
                                 "Pedra Alta",
                                 "Compensação",
                                 "Imp. a comp.",
                                 "Resumo de Cálculo",
                                 "Escrituração :",
                                 "Receita Bruta",
                                 "12.595,67",
                                 "Total do Imposto Devido",
                                 "Resumo de Compensação (exceto construção civil)",
                                 "Total Geral a Recolher",
                                 "Pag. 1/1"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                               << all.toStdString();
    // Sections without rows must not print their titles.
    for (const char* absent :
         {"Documentos Cancelados", "Identificação dos Veículos", "Unidades Alienadas"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(absent))) << absent;
}

// A declaration with a row of every kind prints every section, each under
// its own title: a bookkeeping of the ordinary kind holds the rows most
// sections draw from, a construction work of a developer the other
// expenses, an electronic-invoice bookkeeping the NFS-e totals.
TEST_F(RelatorioMensalTest, ADeclarationWithEveryKindOfRowPrintsEverySection) {
    const BookkeepingKey k = bookkeeping(TipoEsc::RecBruta);
    service(k, {{"svpNumDoc", "1"}, {"svpValServ", 100.0}});                   // 1
    taken(k, {{"svtTipoReg", "R"}, {"svtNumDoc", "2"}, {"svtValTot", 10.0}});  // 2
    taken(k, {{"svtTipoReg", "P"}, {"svtNumDoc", "3"}, {"svtValTot", 10.0}});  // 3
    Insert(db(), "Equip", {{"ctrInscMun", kInsc}, {"maqNum", "M1"}, {"maqNumCtd1", "C1"}});
    document("EquipDia", k, {{"maqNum", "M1"}, {"mqdDia", 3}, {"mqdValCtd1", 50.0}});  // 4
    document("UnidAlien", k, {{"ualNumUnid", "101"}, {"ualValVenda", 9.0}});           // 6
    taken(k, {{"svtTipoReg", "O"}, {"svtNumDoc", "7"}, {"svtValTot", 10.0}});          // 7
    document("Veiculo", k, {{"vclPrefixo", "ABC1"}});                                  // 8
    document("IdProf", k, {{"prfCNPJCPF", "52998224725"}, {"prfNome", "Ana"}});        // 9
    service(k, {{"svpNumDoc", "10"}, {"svpValServ", 50.0}, {"svpPassAer", 5.0}});      // 10
    compensation(k, 4.0);                                                              // 11
    document("MovCtaServ", k, {{"mcsCodCta", "7.1"}, {"mcsSldMesAtual", 3.0}});        // 12
    document("HigSeg", k, {{"gcpTotFolha", 1000.0}});                                  // 13
    taken(k, {{"svtTipoReg", "M"}, {"svtNumDoc", "14"}, {"svtValTot", 10.0}});         // 14
    taken(k, {{"svtTipoReg", "S"}, {"svtNumDoc", "15"}, {"svtValTot", 10.0}});         // 15
    service(k, {{"svpTipoReg", "S"}, {"svpNumDoc", "16"}, {"svpValServ", 1.0}});       // 16
    service(k, {{"svpTipoReg", "M"}, {"svpNumDoc", "17"}, {"svpValServ", 1.0}});       // 17
    service(k, {{"svpDocCanc", "S"}, {"svpNumDoc", "18"}});                            // 18
    taken(k, {{"svtTipoReg", "T"}, {"svtNumDoc", "19"}, {"svtValTot", 10.0}});         // 19
    document("OutRecMicEmp", k, {{"micRecServ", 20.0}});                               // 20
    taken(k, {{"svtTipoReg", "N"}, {"svtNumDoc", "21"}, {"svtValTot", 10.0}});         // 21
    service(k, {{"svpTipoReg", "C"}, {"svpNumDoc", "22"}, {"svpValServ", 1.0}});       // 22
    // The CCiv work with qualification 4 supplies section 5, which the data test above found empty
    // for qualification 2.
    const BookkeepingKey obra = bookkeeping(TipoEsc::CCiv, 1);
    document("CCivObra", obra, {{"obrQualif", 4}, {"obrSalAdic", 5.0}});  // 5
    bookkeeping(TipoEsc::NFSE);
    // The NFS-e amounts are written straight into the Escrit row of that type only.
    db().exec(QStringLiteral("update Escrit set escValBaseCalc = 10, escValRecBruta = 10, "
                             "escValDedLeg = 1, escImpRetSubst = 2 where escTipoEsc = %1")
                  .arg(TipoEsc::NFSE));  // 23, 24, 25

    const DeclaracaoMensalImpressa d = load();
    QStringList empty;
    // Each section is checked only in the bookkeeping that owns it: 5 in the work, 23 and above in
    // the NFS-e one, and the rest in the ordinary one. Empty sections are collected so that one
    // failure names them all.
    for (const EscrituracaoMensal& e : d.escrituracoes)
        for (int n = 1; n <= kSecoesMensal; ++n) {
            const bool mine = n == 5    ? e.chave.tipoEsc == TipoEsc::CCiv
                              : n >= 23 ? e.chave.tipoEsc == TipoEsc::NFSE
                                        : e.chave.tipoEsc == TipoEsc::RecBruta;
            if (mine && e.secoes[size_t(n - 1)].empty()) empty << QString::number(n);
        }
    EXPECT_TRUE(empty.isEmpty()) << "sections without their row: "
                                 << empty.join(QLatin1Char(' ')).toStdString();

    const QStringList pages = PdfPages(write({{kInsc, kCompet, 0}}));
    if (pages.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString all = pages.join(QLatin1Char('\n'));
    for (const char* title : {"Serviços Prestados",
                              "Serviços Tomados",
                              "Serviços Tomados Dedutíveis",
                              "Serviços Prestados p/Máquina",
                              "Outras Despesas",
                              "Unidades Alienadas",
                              "Outros Serviços Tomados",
                              "Identificação dos Veículos",
                              "Identificação dos Profissionais",
                              "Deduções Legais",
                              "Compensação",
                              "Gastos Com Pessoal",
                              "Deduções de Material",
                              "Deduções de Serviços",
                              "Serviços Prestados Sem Incidência de Imposto",
                              "Serviços Tributados em Outro Município",
                              "Documentos Cancelados",
                              "Outras Receitas",
                              "Totais Serviços Prestados NFSE",
                              "Totais Deduções Legais NFSE",
                              "Totais Serviços Tomados NFSE"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(title))) << title;
}

TEST_F(RelatorioMensalTest, DraftsCarryTheMarkClosedAndSentDoNot) {
    struct Case {
        const char* state;
        bool draft;
    };
    int compet = kCompet;
    // States A and P must print 'Rascunho', and F and E must not.
    for (const Case c : {Case{"A", true}, Case{"P", true}, Case{"F", false}, Case{"E", false}}) {
        SCOPED_TRACE(c.state);
        // ++compet gives each state its own competence, so each case writes a declaration of its
        // own.
        const BookkeepingKey k = bookkeeping(TipoEsc::RecBruta, 0, ++compet, 0, c.state);
        service(k, {{"svpNumDoc", "1"}, {"svpValServ", 10.0}});
        const QStringList pages = PdfPages(write({{kInsc, compet, 0}}));
        if (pages.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        // The pages are joined without a separator only so the whole text can be searched.
        EXPECT_EQ(pages.join(QString()).contains(QStringLiteral("Rascunho")), c.draft);
    }
}

TEST_F(RelatorioMensalTest, ATypeFourSummaryShowsOnlyItsLines) {
    bookkeeping(TipoEsc::STNaoPrest);
    // Only the layout is needed here, so no PDF is written.
    const Relatorio r = layout({{kInsc, kCompet, 0}});
    QStringList captions;
    bool inSummary = false;
    // Walks the block items in page order. Captions are collected between the 'Resumo de Cálculo'
    // block and the first block starting with 'Resumo de Compensação', leaving out the
    // 'Escrituração :' label.
    for (const auto& page : r.paginas())
        for (const auto& item : page.itens) {
            if (item.tipo != Relatorio::Colocada::Bloco) continue;
            const QString first = item.linha.front().texto.trimmed();
            if (first == QStringLiteral("Resumo de Cálculo"))
                inSummary = true;
            else if (first.startsWith(QStringLiteral("Resumo de Compensação")))
                inSummary = false;
            else if (inSummary && first != QStringLiteral("Escrituração :"))
                captions << first;
        }
    // Both the list and its order are exact, so no other summary line may appear for this kind of
    // bookkeeping.
    EXPECT_EQ(captions.join(QLatin1Char('|')).toStdString(),
              "Imposto Devido|Por Serviços Tomados|Imposto Retido de Contribuinte Substituido|"
              "Imposto Retido por CPOM|Imposto Retido por Responsabilidade Solidária|Subtotal|"
              "Total do Imposto Devido");
}

TEST_F(RelatorioMensalTest, EachSubDeclarationOfEachDeclarationStartsAPage) {
    std::vector<DeclarationKey> keys;
    for (int i = 0; i < 3; ++i) {
        const int compet = kCompet + i;
        // Three sub-declarations per competence (0 of the ordinary kind, plus works 1 and 2) over
        // three months give 9 pages.
        bookkeeping(TipoEsc::RecBruta, 0, compet);
        bookkeeping(TipoEsc::CCiv, 1, compet);
        bookkeeping(TipoEsc::CCiv, 2, compet);
        keys.push_back({kInsc, compet, 0});
    }
    int count = 0;
    const QStringList pages = PdfPages(write(keys, &count));
    // The count comes from the writer, so this check holds even when pdftotext is missing.
    EXPECT_EQ(count, 9);
    // The bookkeeping named in each page's header, in order.
    QStringList heads;
    for (const auto& page : layout(keys).paginas())
        heads << Texts(page.itens[4].linha).section(QLatin1Char('|'), 0, 2);
    // The order follows the key order, and within one declaration the sub-declarations follow
    // their number.
    EXPECT_EQ(heads.join(QLatin1Char(';')).toStdString(),
              "Demais empresas|Jan/2024;Construtora e incorporadora imobiliária|Jan/2024|Obra: 1;"
              "Construtora e incorporadora imobiliária|Jan/2024|Obra: 2;"
              "Demais empresas|Fev/2024;Construtora e incorporadora imobiliária|Fev/2024|Obra: 1;"
              "Construtora e incorporadora imobiliária|Fev/2024|Obra: 2;"
              "Demais empresas|Mar/2024;Construtora e incorporadora imobiliária|Mar/2024|Obra: 1;"
              "Construtora e incorporadora imobiliária|Mar/2024|Obra: 2");
    if (!pages.isEmpty()) {
        EXPECT_EQ(pages.size(), 9);
    }
}

TEST_F(RelatorioMensalTest, TwoThousandDocumentsPaginateWithoutCuttingARow) {
    const BookkeepingKey k = bookkeeping(TipoEsc::RecBruta);
    // The 2000 inserts share one transaction and one prepared statement, and the commit comes
    // before the report reads them.
    Transaction t(db());
    QSqlQuery q = db().prepare(QStringLiteral(
        "insert into ServPrest (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
        "svpTipoReg, svpSeqDoc, svpDocCanc, svpEspDoc, svpNumDoc, svpValServ) values "
        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Each row has register P, sequence i, not cancelled, document kind 1, a number that is i
    // zero-padded to six digits (42 becomes 000042), and value i.
    for (int i = 1; i <= 2000; ++i)
        Database::run(q, {k.inscMun, k.compet, k.seq, k.tipoEsc, k.subDecl, QStringLiteral("P"), i,
                          QStringLiteral("N"), 1, QStringLiteral("%1").arg(i, 6, 10, QChar(u'0')),
                          double(i)});
    t.commit();
    const Relatorio r = layout({{kInsc, kCompet, 0}});
    const auto layoutPages = r.paginas();
    ExpectNoRowCut(layoutPages);
    int rows = 0;
    // Body items are counted. Exactly 2000 means no row was dropped or repeated at a page break,
    // and that no other body row is expected on these pages.
    for (const auto& page : layoutPages)
        for (const auto& item : page.itens)
            if (item.tipo == Relatorio::Colocada::Corpo) ++rows;
    EXPECT_EQ(rows, 2000);

    int count = 0;
    const QString file = write({{kInsc, kCompet, 0}}, &count);
    // The PDF must have as many pages as the layout.
    EXPECT_EQ(count, int(layoutPages.size()));
    SavePictures(file, QStringLiteral("monthly-report-2000"));
    const QStringList pages = PdfPages(file);
    if (pages.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ASSERT_EQ(pages.size(), count);
    // Each page n must carry 'Pag. n/count', with the same total on every page.
    for (int n = 0; n < count; ++n)
        EXPECT_TRUE(pages[n].contains(QStringLiteral("Pag. %1/%2").arg(n + 1).arg(count)))
            << "page " << n + 1;
}

TEST_F(RelatorioMensalTest, AKeyWithoutDeclarationWritesNothing) {
    bookkeeping(TipoEsc::RecBruta);
    const QString file = dir.filePath(QStringLiteral("nada.pdf"));
    QString why;
    // The first key exists and the second (Fev/2024, sequence 1) does not. The whole write fails
    // with that key in the message, and no file is created.
    EXPECT_FALSE(GravaDclMensaisPdf(
        db(), session->lists(), {{kInsc, kCompet, 0}, {kInsc, 202402, 1}}, file, nullptr, &why));
    EXPECT_EQ(why.toStdString(),
              "Não existe a declaração mensal 001234-2-0 de Fev/2024, sequência 1.");
    EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
