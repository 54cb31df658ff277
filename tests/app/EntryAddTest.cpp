/*
 * Drives the entry-add command against a fresh home. A fixture registers a declarant and opens its
 * January 2024 declaration through the command line. Each test then writes a text file of
 * QUADRO.N.campo=valor lines, runs the command on it and reads the ServTom, ServPrest or CompImp
 * tables back directly. Exit 0 means the entries were stored, 1 is a refusal that leaves the
 * tables as they were, and 2 is wrong usage. Refusals are checked to name the file and the 1-based
 * line of the offending entry, with comment lines counted.
 */
#include "TestHome.h"

#include "Cli.h"
#include "db/TableDef.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// A declarant of the ordinary type with January 2024 open, as the window
// would have it after "Nova Declaração".
class EntryAdd : public ::testing::Test {
protected:
    // The inner braces end the session that registers the declarant before the command line opens
    // the same home. new-declaration gets --yes and a fixed --today so that its questions and date
    // rules do not depend on the day the test runs.
    void SetUp() override {
        {
            auto s = home.session();
            ASSERT_TRUE(s->start());
            Insert(s->db(), "CadContrib", {{"ctrInscMun", 123420}, {"ctrEscRecBruta", "V"}});
        }
        const CliRun opened =
            Cli(with({"--today", "2024-02-10", "--yes", "new-declaration", "00123420", "202401"}));
        ASSERT_EQ(opened.rc, 0) << opened.err.toStdString();
    }
    // Every command gets --home first, so it works in the test's own directory rather than in a
    // real installation.
    QStringList with(QStringList args) { return QStringList{"--home", home.root()} + args; }
    // Writes the text into the home and posts it to bookkeeping 1 of sequence 0 of the declaration
    // opened in SetUp. The fixed --today keeps January 2024 among the accepted months, and no
    // --yes is passed.
    CliRun add(const QString& name, const QByteArray& text) {
        home.writeFile(name, text);
        return Cli(with({"--today", "2024-02-10", "entry-add", "001234-2-0", "202401", "0", "1",
                         home.home().path(name)}));
    }
    // Lists the stored rows as number:tax. The number is trimmed and the tax goes through
    // QString::number, so 50.0 reads "50". An empty list is how the refusal tests prove nothing
    // was kept.
    QStringList stored() {
        auto s = home.session();
        EXPECT_TRUE(s->start());
        QStringList out;
        QSqlQuery q = s->db().exec("select svtNumDoc, svtValST from ServTom order by svtNumDoc");
        while (q.next())
            out << q.value(0).toString().trimmed() + ':' + QString::number(q.value(1).toDouble());
        return out;
    }
    TestHome home;
};

const QByteArray kTwoDocuments =
    "# serviços tomados com retenção\n"
    "4.1.svtPrestCNPJCPF=11.444.777/0001-61\n4.1.svtDtDoc=15/01/2024\n4.1.svtEspDoc=1\n"
    "4.1.svtSerDoc=A\n4.1.svtNumDoc=123\n4.1.svtValTot=1.000,00\n4.1.svtAliqST=5\n"
    "TfrDclMensSrvTomNaoDed.2.svtPrestCNPJCPF=11.444.777/0001-61\n"
    "TfrDclMensSrvTomNaoDed.2.svtDtDoc=16/01/2024\nTfrDclMensSrvTomNaoDed.2.svtEspDoc=1\n"
    "TfrDclMensSrvTomNaoDed.2.svtSerDoc=A\nTfrDclMensSrvTomNaoDed.2.svtNumDoc=124\n"
    "TfrDclMensSrvTomNaoDed.2.svtValTot=200,00\nTfrDclMensSrvTomNaoDed.2.svtAliqST=5\n";

// Rows typed as a person types them go through the screen's rules and
// computations, and the bookkeeping's tax follows.
TEST_F(EntryAdd, PostsTheRowsThroughTheScreensRules) {
    // 1.000,00 at rate 5 gives a retained tax of 50, and 200,00 at rate 5 gives 10, hence "123:50"
    // and "124:10". recalc then totals the bookkeeping at 50 + 10 = 60,00.
    const CliRun r = add("docs.txt", kTwoDocuments);
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "entries: 2\n");
    EXPECT_EQ(stored(), QStringList({"123:50", "124:10"}));
    const CliRun recalc = Cli(with({"recalc", "00123420", "202401", "0"}));
    EXPECT_TRUE(recalc.out.contains("escrituracao 1 0 escTotRec 60,00"))
        << recalc.out.toStdString();
}

// A construction work is the type-11 bookkeeping whose sub-declaration is
// the work's number: "11/1" reaches work 1's document tabs, and their rows
// pass through the tabs' rules (the retained tax worked out, the SIMPLES
// question answered No without --yes).
TEST_F(EntryAdd, PostsIntoAConstructionWork) {
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        // Adds a type-11 bookkeeping with sub-declaration 1 to the open declaration, plus a
        // DocFisc row for document kind 1, series "01", numbers 1 to 999.
        Insert(s->db(), "Escrit",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202401},
                {"dcmSeq", 0},
                {"escTipoEsc", 11},
                {"escNumSubDecl", 1},
                {"escSituacao", "A"}});
        Insert(s->db(), "DocFisc",
               {{"ctrInscMun", 123420},
                {"dcfEspDoc", 1},
                {"dcfSerie", "01"},
                {"dcfInicial", 1},
                {"dcfFinal", 999},
                {"dcfAut", "1"}});
    }
    // Kept apart because it is posted twice: first inside obra.txt, and later as simples.txt,
    // renumbered 78 and with a rate added.
    const QByteArray subempreitada =
        "18.1.svtDtDoc=15/01/2024\n18.1.svtEspDoc=1\n18.1.svtNumDoc=77\n"
        "18.1.svtValTot=1.000,00\n18.1.svtPrestCNPJCPF=11.444.777/0001-61\n";
    home.writeFile("obra.txt",
                   "17.1.svtPrestCNPJCPF=27.182.818/0001-29\n17.1.svtDtDoc=10/12/2023\n"
                   "17.1.svtEspDoc=1\n17.1.svtNumDoc=123\n17.1.svtValTot=1.000,00\n"
                   "17.1.svtValDed=600,00\n" +
                       subempreitada +
                       "TfrDclMensCCivSrvOutMun.1.svpDtDoc=15/01/2024\n"
                       "TfrDclMensCCivSrvOutMun.1.svpEspDoc=1\n"
                       "TfrDclMensCCivSrvOutMun.1.svpSerDoc=1\n"
                       "TfrDclMensCCivSrvOutMun.1.svpNumDoc=10\n"
                       "TfrDclMensCCivSrvOutMun.1.svpValServ=500,00\n"
                       "TfrDclMensCCivSrvOutMun.1.svpCNPJCPFTom=27182818000129\n"
                       "TfrDclMensCCivSrvOutMun.1.svpMun=Canoas\n"
                       "TfrDclMensCCivSrvOutMun.1.svpUF=rs\n");
    // The optional answer goes before entry-add, so "--yes" can be given to one run only. "11/1"
    // selects bookkeeping type 11, sub-declaration 1.
    const auto run = [&](const char* file, QStringList answer = {}) {
        return Cli(with(
            QStringList{"--today", "2024-02-10"} + answer +
            QStringList{"entry-add", "001234-2-0", "202401", "0", "11/1", home.home().path(file)}));
    };
    const CliRun r = run("obra.txt");
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "entries: 3\n");
    auto rows = [&] {
        auto s = home.session();
        EXPECT_TRUE(s->start());
        return vardo::test::Column(
            s->db(),
            "select svtTipoReg || ':' || svtNumDoc || ':' || cast(svtValDed as integer) || ':' || "
            "cast(svtValST as integer) from ServTom where escTipoEsc = 11 and escNumSubDecl = 1 "
            "union all select svpTipoReg || ':' || svpSerDoc || ':' || svpUF from ServPrest where "
            "escTipoEsc = 11 and escNumSubDecl = 1 order by 1");
    };
    // Rows sort by their text. The provided document stores series "01" for the "1" typed and
    // upper-cases "rs". Document 123 keeps its 600 deduction with no retained tax. Document 77,
    // given no rate, gets 40 worked out.
    EXPECT_EQ(rows(), QStringList({"M:01:RS", "M:123:600:0", "S:77:0:40"}));

    home.writeFile("simples.txt",
                   QByteArray(subempreitada).replace("=77", "=78") + "18.1.svtAliqST=3,5\n");
    const CliRun no = run("simples.txt");
    EXPECT_EQ(no.rc, 1);
    EXPECT_TRUE(no.err.contains("linha 1: lançamento não confirmado")) << no.err.toStdString();
    EXPECT_EQ(rows().size(), 3);
    EXPECT_EQ(run("simples.txt", {"--yes"}).rc, 0);
    EXPECT_EQ(rows().last(), "S:78:0:35");
}

// One refusal anywhere stores nothing, and names the line it came from.
// A row of the compensation tab is a compensation asked for, in the
// compensation table's own terms, stored through the tab's inclusion: a
// document of a sent month cancelled or corrected, another justification.
TEST_F(EntryAdd, CompensatesThroughTheTabsInclusion) {
    {
        // Builds a sent (situation "E") December 2023 declaration holding provided documents 7 and
        // 8, each 1000 at rate 5 with 50 of tax, for the compensations to point at.
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Insert(
            s->db(), "DclMensal",
            {{"ctrInscMun", 123420}, {"dcmCompet", 202312}, {"dcmSeq", 0}, {"dcmSituacao", "E"}});
        Insert(s->db(), "Escrit",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202312},
                {"dcmSeq", 0},
                {"escTipoEsc", 1},
                {"escNumSubDecl", 0},
                {"escSituacao", "E"}});
        for (int n : {7, 8})
            Insert(s->db(), "ServPrest",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", 202312},
                    {"dcmSeq", 0},
                    {"escTipoEsc", 1},
                    {"escNumSubDecl", 0},
                    {"svpSeqDoc", n},
                    {"svpTipoReg", "P"},
                    {"svpDocCanc", "N"},
                    {"svpDtDoc", QDate(2023, 12, n)},
                    {"svpEspDoc", 1},
                    {"svpSerDoc", "A"},
                    {"svpNumDoc", QString::number(n)},
                    {"svpValServ", 1000.0},
                    {"svpImpAliq", 5.0},
                    {"svpImpValor", 50.0}});
    }
    auto compensations = [&] {
        auto s = home.session();
        EXPECT_TRUE(s->start());
        QStringList out;
        QSqlQuery q = s->db().exec("select cmpMotivo, cmpImpComp from CompImp order by cmpSeqDoc");
        while (q.next())
            out << q.value(0).toString() + ':' + QString::number(q.value(1).toDouble());
        return out;
    };
    // The series is typed in lower case, yet in the successful run it still finds the stored "A"
    // document.
    const QByteArray document = "3.1.cmpCompetOrig=202312\n3.1.cmpEspDoc=1\n3.1.cmpSerie=a\n";
    // A document the month does not have: the line is named, nothing stored.
    const CliRun missing = add("nao.txt", "3.1.cmpMotivo=1\n" + document + "3.1.cmpNumDoc=99\n");
    EXPECT_EQ(missing.rc, 1);
    EXPECT_TRUE(missing.err.contains("nao.txt")) << missing.err.toStdString();
    EXPECT_TRUE(missing.err.contains(QString::fromUtf8("Documento não encontrado")))
        << missing.err.toStdString();
    EXPECT_TRUE(compensations().isEmpty());

    // Three compensations in one file. Reason 1 on document 7 takes its whole 50. Reason 2 on
    // document 8, with correct rate 2, takes 50 − 1000 × 2% = 30. Reason 4 takes the paid 120 less
    // the due 100, which is 20.
    const CliRun r = add("comp.txt", "3.1.cmpMotivo=1\n" + document + "3.1.cmpNumDoc=7\n" +
                                         "3.2.cmpMotivo=2\n3.2.cmpCompetOrig=202312\n"
                                         "3.2.cmpEspDoc=1\n3.2.cmpSerie=A\n3.2.cmpNumDoc=8\n"
                                         "3.2.cmpAliqCorreta=2\n"
                                         "3.3.cmpMotivo=4\n3.3.cmpCompetOrig=202312\n"
                                         "3.3.cmpValPago=120\n3.3.cmpValDev=100\n");
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(compensations(), (QStringList{"1:50", "2:30", "4:20"}));
    // The same document again is refused as on the screen.
    const CliRun again = add("de-novo.txt", "3.1.cmpMotivo=1\n" + document + "3.1.cmpNumDoc=7\n");
    EXPECT_TRUE(again.err.contains(QString::fromUtf8("Documento já compensado.")))
        << again.err.toStdString();
}

TEST_F(EntryAdd, ARefusalNamesItsLineAndStoresNothing) {
    // Each case pairs a file text with the expected message tail. The loop prefixes "Arquivo
    // <path>, " to it.
    struct Case {
        const char* name;
        QByteArray text;
        QString message;
    } cases[] = {
        {"a field's own check", QByteArray(kTwoDocuments).replace("16/01/2024", "32/01/2024"),
         "linha 10: "},
        {"the same document twice", QByteArray(kTwoDocuments).replace("=124", "=123"),
         "linha 9: Já foi especificado um documento do mesmo tipo"},
        {"a tab the bookkeeping lacks", kTwoDocuments + "9.1.prfNome=Ana\n",
         "linha 16: o quadro 9 não faz parte desta escrituração"},
        {"a key column", "4.1.dcmSeq=3\n", "linha 1: campo desconhecido: 4.1.dcmSeq"},
        {"a field given twice", kTwoDocuments + "4.1.svtNumDoc=9\n",
         "linha 16: campo repetido: 4.1.svtNumDoc (já informado na linha 6)"},
        // A sign the grid keeps out of an amount or a rate is no sign to drop.
        {"a rate with a minus sign",
         QByteArray(kTwoDocuments).replace("4.1.svtAliqST=5", "4.1.svtAliqST=-5"),
         QString::fromUtf8("linha 8: O campo %1 não aceita o sinal \"-\".")
             .arg(ColumnCaption("svtAliqST"))},
        {"a provided document's rate with a minus sign",
         "1.1.svpValServ=100,00\n1.1.svpImpAliq=-5\n",
         QString::fromUtf8("linha 2: O campo Alíq. não aceita o sinal \"-\".")},
        // An amount its column cannot hold is told as such, before any rule
        // computes with it.
        {"an amount beyond its column",
         QByteArray(kTwoDocuments)
             .replace("4.1.svtValTot=1.000,00", "4.1.svtValTot=1.000.000.000.000.000,00"),
         QString::fromUtf8("linha 7: Valor inválido no campo Valor Serviço.")},
        {"a character the Windows code page lacks",
         QByteArray(kTwoDocuments).replace("4.1.svtSerDoc=A", "4.1.svtSerDoc=\xc5\x81"),
         QString::fromUtf8("linha 5: O campo %1 não aceita o caractere \"Ł\", que não pode ser "
                           "enviado à Prefeitura.")
             .arg(ColumnCaption("svtSerDoc"))},
    };
    for (const auto& c : cases) {
        const CliRun r = add("bad.txt", c.text);
        EXPECT_EQ(r.rc, 1) << c.name;
        EXPECT_TRUE(r.err.contains(
            QStringLiteral("Arquivo %1, %2").arg(home.home().path("bad.txt"), c.message)))
            << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(stored().isEmpty()) << c.name;
    }
}

// A file without a single entry (empty, or comments alone) is most likely the
// wrong file: refused, rather than "entries: 0".
TEST_F(EntryAdd, AFileWithoutEntriesIsRefused) {
    // Covers a zero-byte file and one holding only a "#" comment, a blank line and a ";" comment.
    // Neither may print anything to standard output.
    for (const QByteArray& text : {QByteArray(), QByteArray("# nada\n\n; ainda nada\n")}) {
        const CliRun r = add("vazio.txt", text);
        EXPECT_EQ(r.rc, 1) << text.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err, QString::fromUtf8("O arquivo %1 não tem nenhum lançamento (linhas "
                                           "QUADRO.N.campo=valor).\n")
                             .arg(home.home().path("vazio.txt")));
    }
}

// Marks the bookkeeping and the declaration sent ("E") directly in the database. The file is the
// valid two-row one, so the refusal can only come from that state.
TEST_F(EntryAdd, ASentDeclarationKeepsItsDocuments) {
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        s->db().exec("update Escrit set escSituacao = 'E'");
        s->db().exec("update DclMensal set dcmSituacao = 'E'");
    }
    const CliRun r = add("docs.txt", kTwoDocuments);
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("A declaração está enviada")))
        << r.err.toStdString();
    EXPECT_TRUE(stored().isEmpty());
    // A competence of four digits is wrong usage and exits 2.
    EXPECT_EQ(Cli(with({"entry-add", "001234-2-0", "2024", "0", "1", "x"})).rc, 2);
}

}  // namespace
