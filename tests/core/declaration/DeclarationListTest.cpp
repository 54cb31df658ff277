/*
 * Tests the declaration-list helpers: monthly lines built from bookkeeping and receipts, entry tab
 * codes per kind of declaration, the change-type rule, window captions and summary keys,
 * reference-data checks on opening a line, the UFM prompt, takers and providers, and annual lines
 * with estimate requests. The parameterized tests of `Lines` run once per database engine through
 * `VARDO_ON_EACH_ENGINE` and write their rows with the fixture's `bookkeeping` helper and
 * `Insert`. The plain `TEST`s call pure functions and touch no database. `RecordingInteraction`
 * stands in for the user: it records every message by kind and returns the answers scripted before
 * each call.
 */
#include "CalcFixture.h"

#include "declaration/DeclarationList.h"

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::Insert;
using vardo::test::OnEachEngine;

namespace {

class Lines : public OnEachEngine<CalcFixture> {
protected:
    // Shared by every test of the fixture; `texts(kind)` reads back what was shown, and
    // `answerText` or `answerConfirm` set the next reply.
    RecordingInteraction ui;
};
VARDO_ON_EACH_ENGINE(Lines);

// Six bookkeepings give five lines. Newest competence comes first, and within Jan/2024 type 11
// precedes type 1. The two sent type-11 bookkeepings, sub 1 and sub 2, collapse into one line
// showing sub 1. Sequence 22 is shown as "Retificadora 2".
TEST_P(Lines, OneLinePerCompetenceTypeSequenceAndState) {
    bookkeeping(11, 0, 202401, 0, "A");
    bookkeeping(11, 1, 202401, 0, "E");
    bookkeeping(11, 2, 202401, 0, "E");
    bookkeeping(1, 0, 202401, 0, "E");
    bookkeeping(1, 0, 202401, 22, "A");
    bookkeeping(1, 0, 202312, 0, "E");
    // A monthly receipt for Jan/2024, sequence 0. Its time appears on every line of that
    // competence and sequence, whatever the type, but not on sequence 22 or on Dez/2023.
    Insert(db(), "Recibo",
           {{"ctrInscMun", kInsc},
            {"rcbTipo", "M"},
            {"rcbCompet", 202401},
            {"rcbDclSeq", 0},
            {"rcbDtHrRec", QDateTime(QDate(2024, 2, 10), QTime(9, 30))}});
    QStringList shown;
    for (const auto& l : LoadDeclarationLines(db(), kInsc))
        shown << QStringList{l.competenciaText(),
                             QString::number(l.tipoEsc),
                             QString::number(l.numSubDecl),
                             l.tipoDeclaracaoText(),
                             l.situacaoText(),
                             l.sentAtText()}
                     .join('|');
    EXPECT_EQ(shown, QStringList({
                         "Jan/2024|11|0|Original|Aberta|10/02/2024 09:30:00",
                         "Jan/2024|11|1|Original|Enviada|10/02/2024 09:30:00",
                         "Jan/2024|1|0|Retificadora 2|Aberta|",
                         "Jan/2024|1|0|Original|Enviada|10/02/2024 09:30:00",
                         "Dez/2023|1|0|Original|Enviada|",
                     }));
    // Another declarant's number finds none of these rows.
    EXPECT_EQ(LoadDeclarationLines(db(), 500011).size(), 0u);
}

// Each case maps type, sequence, competence and state to an ordered list of tab codes. For type 2,
// code 5 appears at 200512 but not at 200601. Type 0 yields an empty list.
TEST(EntryTabs, ExceptionsByKindOfDeclaration) {
    struct Case {
        int type, seq, compet;
        const char* state;
        std::vector<int> codes;
    } cases[] = {
        {2, 0, 200512, "A", {1, 25, 5, 2, 3}},
        {2, 0, 200601, "A", {1, 25, 2, 3}},
        {1, 0, 202401, "A", {1, 25, 4, 3}},
        {1, 3, 202401, "A", {1, 25, 4}},          // complementary: no compensation
        {1, 21, 202401, "A", {1, 25, 4, 3, 24}},  // rectifying: other vouchers
        {19, 0, 202401, "R", {12, 25, 4, 9, 3, 24}},
        {19, 0, 202401, "A", {12, 25, 4, 9, 3}},
        {0, 0, 202401, "A", {}},
    };
    // The streamed type and sequence identify the failing case in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(EntryTabCodes(c.type, c.seq, c.compet, c.state), c.codes)
            << c.type << "/" << c.seq;
}

// For type 1, the change is allowed only while the state is "A" or "P" and the flag is true. Type
// 16 becomes allowed from competence 200707, not 200706.
TEST(MainWindowRules, ChangeTypeCaptionAndSummary) {
    struct Case {
        int type, compet;
        const char* sit;
        bool contrib, allowed;
    } cases[] = {
        {1, 202401, "A", true, true},   {1, 202401, "P", true, true},
        {1, 202401, "E", true, false},  {1, 202401, "A", false, false},
        {6, 202401, "A", true, false},  {13, 202401, "A", true, false},
        {16, 200706, "A", true, false}, {16, 200707, "A", true, true},
        {19, 200707, "P", true, true},  {20, 202401, "A", true, false},
    };
    for (const auto& c : cases) {
        DeclarationLine l;
        l.tipoEsc = c.type;
        l.compet = c.compet;
        l.sit = c.sit;
        EXPECT_EQ(ChangeTypeAllowed(l, c.contrib), c.allowed)
            << c.type << "/" << c.compet << "/" << c.sit;
    }
    // With type 0 and sequence 0 the caption has no kind suffix. The version is always appended
    // after "  -  ".
    EXPECT_EQ(WindowCaption(QString::fromUtf8("Relação de Declarantes"), 0, 0, "13.00.00"),
              QString::fromUtf8(
                  "Prefeitura de Quelmar - VARDO - Relação de Declarantes  -  Versão 13.00.00"));
    // Type 8 with sequence 3 adds its kind and "(complementar)", while sequence 21 yields
    // "(retificadora)" in the next check.
    EXPECT_EQ(WindowCaption(QString::fromUtf8("Declaração Mensal"), 8, 3, "13.00.00"),
              QString::fromUtf8(
                  "Prefeitura de Quelmar - VARDO - Declaração Mensal - Táxi e Transporte Escolar "
                  "(complementar)  -  Versão 13.00.00"));
    EXPECT_TRUE(WindowCaption("x", 1, 21, "v").contains("Demais empresas (retificadora)"));
    // The keys of the summary lines differ per type, each key being one letter.
    EXPECT_EQ(SummaryLineKeys(6), "ABCDEHI");
    EXPECT_EQ(SummaryLineKeys(11), "ABPRSQMN");
    EXPECT_EQ(SummaryLineKeys(14), "LI");
}

TEST_P(Lines, OpeningChecksTheReferenceData) {
    // Vehicles of a month missing from the UFM table.
    bookkeeping(8, 0, 202401);
    // A type-8 line for the bookkeeping just written, open ("A").
    DeclarationLine taxi{kInsc, 202401, 0, 8, 0, "Mensal", "A", {}};
    // No UFM row exists for 2024/01 yet, so opening fails and warns once.
    EXPECT_TRUE(OpenDeclarationLine(db(), ui, taxi).failed);
    EXPECT_EQ(ui.texts("warn"),
              QStringList({QString::fromUtf8("A tabela UFM está desatualizada. É necessário "
                                             "atualizar as tabelas antes de prosseguir.")}));

    // With the month present the declaration takes its value.
    Insert(db(), "UFM", {{"ufmAno", 2024}, {"ufmMes", 1}, {"ufmValMes", 2.5}});
    EXPECT_FALSE(OpenDeclarationLine(db(), ui, taxi).failed);
    // Opening an open line copies the month's UFM value into the declaration.
    EXPECT_EQ(db().scalar("select dcmValUFM from DclMensal where dcmCompet = 202401").toDouble(),
              2.5);

    // A sent declaration keeps the UFM it was sent with.
    db().exec("update UFM set ufmValMes = 2.75");
    // Once the line is sent ("E"), the changed table value of 2.75 is not copied.
    taxi.sit = "E";
    EXPECT_FALSE(OpenDeclarationLine(db(), ui, taxi).failed);
    EXPECT_EQ(db().scalar("select dcmValUFM from DclMensal where dcmCompet = 202401").toDouble(),
              2.5);

    // Health plans need the rate table.
    db().exec("delete from aliquota where aliqEscrit = 17");
    bookkeeping(17, 0, 202402);
    EXPECT_TRUE(OpenDeclarationLine(db(), ui, {kInsc, 202402, 0, 17, 0, "Mensal", "A", {}}).failed);
    EXPECT_EQ(ui.texts("warn").last(),
              QString::fromUtf8("Sua tabela Aliquota está desatualizada. É necessário "
                                "atualizar as tabelas antes de prosseguir."));
}

TEST_P(Lines, AMicroEnterpriseWithoutUFMIsAskedForIt) {
    const auto k = bookkeeping(13, 0, 202403);
    // A zero `micValUFM` is what makes opening ask for a value.
    document("OutRecMicEmp", k, {{"micValUFM", 0.0}});
    const DeclarationLine line{kInsc, 202403, 0, 13, 0, "Mensal", "A", {}};
    // A negative answer is rejected with an error.
    ui.answerText(QStringLiteral("-1"));
    OpenDeclarationLine(db(), ui, line);
    EXPECT_EQ(ui.texts("error"), QStringList({QString::fromUtf8("Valor inválido.")}));
    // The comma is accepted as the decimal mark, and 2,56789 is stored as 2.5678, cut to four
    // places rather than rounded.
    ui.answerText(QStringLiteral("2,56789"));
    OpenDeclarationLine(db(), ui, line);
    EXPECT_EQ(db().scalar("select micValUFM from OutRecMicEmp").toDouble(), 2.5678);
    // Counts the questions so far, so the third opening can be shown to ask nothing more.
    const int asked = ui.texts("askText").size();
    OpenDeclarationLine(db(), ui, line);  // no longer zero: nothing asked
    EXPECT_EQ(ui.texts("askText").size(), asked);
}

}  // namespace

namespace {

TEST_P(Lines, TakersAndProvidersOfferedByKind) {
    Insert(db(), "CadTomPrest",
           {{"ctrInscMun", kInsc},
            {"tpsSeq", 1},
            {"tpsTipo", "T"},
            {"tpsNome", "Tomador A"},
            {"tpsCNPJCPF", "11222333000181"}});
    Insert(db(), "CadTomPrest",
           {{"ctrInscMun", kInsc},
            {"tpsSeq", 2},
            {"tpsTipo", "P"},
            {"tpsNome", "Prestador B"},
            {"tpsCNPJCPF", "12345678909"}});
    Insert(db(), "CadTomPrest",
           {{"ctrInscMun", 500011}, {"tpsSeq", 1}, {"tpsTipo", "T"}, {"tpsNome", "Alheio"}});
    auto names = [&](int kind) {
        QStringList out;
        for (const auto& r : LoadTakersProviders(db(), kInsc, kind)) out << r.nome;
        return out;
    };
    // Default settings supply the municipal bodies that kinds 0 and 2 append after the declarant's
    // own rows.
    const Settings defaults;
    EXPECT_EQ(names(0).size(), 10);  // its taker and the nine municipal bodies
    EXPECT_TRUE(names(0).contains("Tomador A"));
    EXPECT_TRUE(names(0).contains(defaults.publicBodies[8].nome));
    // Kind 1 gives only the provider, and kind 3 only the taker.
    EXPECT_EQ(names(1), QStringList({"Prestador B"}));
    EXPECT_EQ(names(3), QStringList({"Tomador A"}));
    // Kind 2 gives both own rows plus the nine bodies: 2 + 9 = 11.
    EXPECT_EQ(names(2).size(), 11);
    EXPECT_FALSE(names(2).contains("Alheio"));
    // Each kind has its own caption; 7 gives the combined one.
    EXPECT_EQ(TakerProviderCaption(0), QString::fromUtf8("VARDO - Seleção de Tomadores"));
    EXPECT_EQ(TakerProviderCaption(3), QString::fromUtf8("VARDO - Prestadores de Serviço"));
    EXPECT_EQ(TakerProviderCaption(7),
              QString::fromUtf8("VARDO - Seleção de Tomadores/Prestadores de Serviço"));
}

}  // namespace

namespace {

// The lists beside the monthly one: newest annual declaration first, and the
// estimate requests by the activity's name (a code the list lacks shows itself).
TEST_P(Lines, AnnualDeclarationsAndEstimateRequestsOfTheDeclarant) {
    Insert(db(), "DclAnual",
           {{"ctrInscMun", kInsc},
            {"dcaAnoBase", 2022},
            {"dcaSeq", 0},
            {"dcaSituacao", "E"},
            {"dcaFinalidade", 2}});
    Insert(db(), "DclAnual",
           {{"ctrInscMun", kInsc},
            {"dcaAnoBase", 2023},
            {"dcaSeq", 1},
            {"dcaSituacao", "A"},
            {"dcaFinalidade", 3}});
    Insert(db(), "DclAnual",
           {{"ctrInscMun", kInsc}, {"dcaAnoBase", 2023}, {"dcaSeq", 0}, {"dcaSituacao", "A"}});
    Insert(db(), "PedEst", {{"ctrInscMun", kInsc}, {"pdeTipoAtiv", 3}, {"pdeAlt", "V"}});
    Insert(db(), "PedEst", {{"ctrInscMun", kInsc}, {"pdeTipoAtiv", 97}, {"pdeAlt", "F"}});
    // The purpose as its list names it; none chosen yet, none shown.
    const auto annual = LoadAnnualLines(db(), session->lists(), kInsc);
    // Ordered newest base year first, and within 2023 sequence 1 before sequence 0.
    ASSERT_EQ(annual.size(), 3u);
    EXPECT_EQ(annual[0].anoBase, 2023);
    EXPECT_EQ(annual[0].tipoDeclaracao, "Retificadora");
    EXPECT_EQ(annual[0].situacao, "Aberta");
    // Sequence 0 of 2023 was inserted without `dcaFinalidade`, so its type text stays empty.
    EXPECT_EQ(annual[1].tipoDeclaracao, "");
    EXPECT_EQ(annual[2].tipoDeclaracao, "Baixa");
    EXPECT_EQ(annual[2].situacao, "Enviada");
    // Both requests are listed whatever their `pdeAlt`.
    EXPECT_EQ(LoadEstimateRequests(db(), session->lists(), kInsc), QStringList({"Motel", "97"}));
    EXPECT_TRUE(LoadAnnualLines(db(), session->lists(), 500011).empty());
}

}  // namespace
