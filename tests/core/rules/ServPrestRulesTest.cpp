/*
 * Tests the rules for documents of services provided across five entry variants. Pure calculations
 * come first: tax cut to the cent, reduced-base tax with its two-percent floor, and the equivalent
 * forms of a document number. The fixture then opens a Dataset over ServPrest, filtered like the
 * variant's frame, attaches a fresh ServPrestRules, and types fields as text so every check runs
 * as it does on screen. Posting goes through RefusalMessage, which gives the refusal text or an
 * empty string when the row is accepted. Each test then queries the table to see what was stored.
 * The fixture's UltimoDocumento is handed to every new rules object, so a new row's defaults
 * follow the last document typed.
 */
#include "CalcFixture.h"

#include "db/Dataset.h"
#include "entry/EntryFrame.h"
#include "model/Bookkeeping.h"
#include "rules/DocumentosFiscais.h"
#include "rules/ServPrestRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::RefusalMessage;
using vardo::test::Row;

namespace {

// The entry tab of each variant.
int TelaDaVariante(ServPrestVariante v) {
    // Maps each variant to the screen code whose frame filter open() applies, so the dataset sees
    // only that variant's kind of row.
    switch (v) {
        case ServPrestVariante::Ordinaria:
            return Tela::ServPrest;
        case ServPrestVariante::ReducaoBase:
            return Tela::ServPrestRedBCalc;
        case ServPrestVariante::SemImposto:
            return Tela::SrvPrestSemImp;
        case ServPrestVariante::Cupom:
            return Tela::SrvPrestCupom;
        case ServPrestVariante::ForaMunicipio:
            return Tela::SerPrestOutMun;
    }
    // Reached only by a value outside the five enumerators.
    return 0;
}

// SetUp stores this as the declarant's CNPJ, so a taker typed with it is refused as the declarant
// itself.
constexpr const char* kOwnCnpj = "11222333000181";
// A CNPJ the rules accept as a taker's; it is typed with punctuation in one test and stored as
// bare digits.
constexpr const char* kTakerCnpj = "12345678000195";
// Refusal expected whenever kind, series and number repeat, whether in this declaration or in
// another competence.
const QString kDuplicate = QStringLiteral(
    "Já foi especificado um documento do mesmo tipo, com a mesma série e número, na declaração "
    "atual ou em outra declaração");
// Refusal expected for a series or number outside the authorised ranges that SetUp inserts.
const QString kNotAuthorised = QStringLiteral(
    "Documento não autorizado. Tecle ESC para verificar \"Documentos Fiscais\" no cadastro do "
    "declarante");

// The tax is cut, not rounded. For example, 333.33 × 3 % is 9.9999 and becomes 9.99, 0.01 × 5 % is
// 0.0005 and becomes 0, and 1234.56 × 5 % is 61.728 and becomes 61.72.
TEST(ServPrestTax, ValueTimesRateCutToTheCent) {
    struct Case {
        double valor, aliquota, imposto;
    } cases[] = {
        {1000, 2.5, 25.0}, {333.33, 3, 9.99}, {100, 0, 0}, {0.01, 5, 0}, {1234.56, 5, 61.72}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ImpostoDocumento(c.valor, c.aliquota), c.imposto)
            << c.valor << " × " << c.aliquota;
}

// The reduced tax is the full tax times the reduction percentage: 1000 × 5 % = 50, and 40 % of
// that is 20. The tax is never below 2 % of the value. At 2 %, 1000 gives 8 reduced plus a
// complement of 12, reaching 20. For 333.33 the floor 6.6666 and the complement 2.6666 are kept
// uncut.
TEST(ServPrestTax, ReducedBaseNeverBelowTwoPercentOfTheValue) {
    struct Case {
        double valor, aliquota, reducao, reduzido, complemento, imposto;
    } cases[] = {
        {1000, 5, 40, 20, 0, 20},
        {1000, 2, 40, 8, 12, 20},
        {1000, 10, 40, 40, 0, 40},
        {333.33, 3, 40, 4, 2.6666, 6.6666},
    };
    for (const auto& c : cases) {
        const ImpostoReduzido r = CalculaImpostoReduzido(c.valor, c.aliquota, c.reducao);
        EXPECT_DOUBLE_EQ(r.reduzido, c.reduzido) << c.valor << " " << c.aliquota;
        EXPECT_DOUBLE_EQ(r.complemento, c.complemento) << c.valor << " " << c.aliquota;
        EXPECT_DOUBLE_EQ(r.imposto, c.imposto) << c.valor << " " << c.aliquota;
    }
}

// Leading zeros are stripped first, so "0012" starts from "12". The number is then zero-padded to
// every length from 2 to 15, giving 14 forms up to 000000000000012. A number holding a non-digit
// has only itself as a form.
TEST(ServPrestNumber, FormsEqualAsIntegers) {
    EXPECT_EQ(FormasDoNumero("12").size(), 14);
    EXPECT_EQ(FormasDoNumero("0012").first(), "12");
    EXPECT_TRUE(FormasDoNumero("12").contains("000000000000012"));
    EXPECT_EQ(FormasDoNumero("0"), FormasDoNumero("000"));
    EXPECT_EQ(FormasDoNumero("A12"), QStringList{"A12"});
}

// One bookkeeping's services provided, entered as a person types them.
class ServPrest : public vardo::test::CalcFixture {
protected:
    // Makes kOwnCnpj the declarant's number and authorises kind 1 in series 01 and UNICA for
    // numbers 1 to 999. This is why 1000, series 2 and the number 0000001 are refused later.
    void SetUp() override {
        CalcFixture::SetUp();
        // Skips the declarant's data when the base setup stopped the test.
        if (stopped()) return;
        db().exec(QStringLiteral("update CadContrib set ctrCNPJCPF = '%1'").arg(kOwnCnpj));
        for (const auto& [serie, ini, fin] : {std::tuple{"01", 1, 999}, {"UNICA", 1, 999}})
            Insert(db(), "DocFisc",
                   {{"ctrInscMun", kInsc},
                    {"dcfEspDoc", 1},
                    {"dcfSerie", serie},
                    {"dcfInicial", ini},
                    {"dcfFinal", fin},
                    {"dcfAut", "123420"}});
    }

    // The previous dataset is dropped before the rules object it was attached to is replaced.
    Dataset& open(ServPrestVariante v, const BookkeepingKey& k) {
        ds.reset();
        rules = std::make_unique<ServPrestRules>(ui, k, v);
        // The same UltimoDocumento survives every open(), so a reopened screen starts a new row
        // from the last document typed.
        rules->setUltimoDocumento(last);
        ds = std::make_unique<Dataset>(db(), "ServPrest");
        // The rows of the variant's kind, as its frame shows them.
        FilterEntryDataset(*ds, *EntryFrameByCode(TelaDaVariante(v)), k);
        rules->attach(*ds);
        ds->open();
        return *ds;
    }
    using Fields = std::vector<std::pair<const char*, const char*>>;
    // A new document of the ordinary screen that every check accepts, with
    // some fields typed differently.
    void type(const Fields& changes, Fields fields = {{"svpDtDoc", "15/01/2024"},
                                                      {"svpEspDoc", "1"},
                                                      {"svpSerDoc", "1"},
                                                      {"svpNumDoc", "10"},
                                                      {"svpValServ", "1000,00"},
                                                      {"svpImpAliq", "2,5"}}) {
        // Each change replaces the default of the same column or is appended after it. For
        // example, {{"svpNumDoc", " 10 "}} types " 10 " in place of "10". The defaults are a
        // by-value parameter, so every call starts from the same valid document.
        ds->append();
        for (const auto& [column, text] : changes) {
            bool replaced = false;
            for (auto& f : fields)
                if (qstrcmp(f.first, column) == 0) f.second = text, replaced = true;
            if (!replaced) fields.emplace_back(column, text);
        }
        for (const auto& [column, text] : fields) ds->setText(column, text);
    }
    // Empty when the post is accepted; otherwise the refusal's message, with the row left in its
    // edit state.
    QString post() {
        return RefusalMessage([&] { ds->post(); });
    }
    // Counts rows of every bookkeeping and declarant, not just the open one.
    int stored() { return db().scalar("select count(*) from ServPrest").toInt(); }
    // The number is matched as stored text, so "060" finds only a row whose number was stored as
    // "060".
    QString storedDoc(const char* number, const char* columns) {
        return Row(db(), QStringLiteral("select %1 from ServPrest where svpNumDoc = '%2'")
                             .arg(QLatin1String(columns), QLatin1String(number)));
    }

    RecordingInteraction ui;
    // Kept across open() calls and read by each new rules object for a new row's defaults.
    UltimoDocumento last;
    std::unique_ptr<ServPrestRules> rules;
    std::unique_ptr<Dataset> ds;
};

// The lookups and writes whose SQL both engines must run alike.
class ServPrestOnEachEngine : public vardo::test::OnEachEngine<ServPrest> {};
// Instantiates every TEST_P of this fixture once per database engine.
VARDO_ON_EACH_ENGINE(ServPrestOnEachEngine);

// The tax appears while typing, before any post: 333.33 × 3 % = 9.9999 is shown as 9,99. On
// storing, the blanks around the number go, series "1" becomes "01", the row takes type P and
// sequence 1, and retained tax 0 and not-cancelled N are filled in.
TEST_P(ServPrestOnEachEngine, OrdinaryDocumentGetsItsTaxWhileTypedAndIsStoredNormalised) {
    open(ServPrestVariante::Ordinaria, bookkeeping(TipoEsc::RecBruta));
    type({{"svpValServ", "333,33"}, {"svpImpAliq", "3"}, {"svpNumDoc", " 10 "}});
    EXPECT_EQ(ds->text("svpImpValor"), "9,99");
    EXPECT_EQ(post(), "");
    EXPECT_EQ(storedDoc("10",
                        "svpTipoReg, svpSeqDoc, svpSerDoc, svpValServ, svpImpAliq, "
                        "svpImpValor, svpSTValor, svpDocCanc"),
              "P/1/01/333.33/3/9.99/0/N");
}

// The single stored document is number 77 of series 01, so "0077" is a duplicate of it.
TEST_F(ServPrest, OrdinaryChecksRefuseInOrderKeepTheRowAndWriteNothing) {
    const auto key = bookkeeping(TipoEsc::RecBruta);
    service(key, {{"svpDtDoc", QDate(2024, 1, 3)},
                  {"svpEspDoc", 1},
                  {"svpSerDoc", "01"},
                  {"svpNumDoc", "77"}});
    open(ServPrestVariante::Ordinaria, key);
    const QString kSubst = QStringLiteral(
        "Para informar substituição tributária devem ser informados o valor e a identificação do "
        "substituto (Inscrição Municipal ou CNPJ).");
    struct Case {
        Fields fields;
        QString message;
    } cases[] = {
        {{{"svpImpAliq", "10,01"}},
         QStringLiteral("Alíquota maior do que o máximo permitido (10,00%).")},
        {{{"svpImpAliq", "-10,01"}},
         QStringLiteral("Alíquota maior do que o máximo permitido (10,00%).")},
        {{{"svpImpAliq", ""}}, QStringLiteral("Alíquota não informada.")},
        {{{"svpValServ", "0"}}, QStringLiteral("Valor do documento inválido")},
        {{{"svpValServ", ""}}, QStringLiteral("Valor do documento inválido")},
        {{{"svpSTInscMun", "00123421"}}, QStringLiteral("Inscrição Municipal inválida")},
        {{{"svpSTInscMun", "00123420"}},
         QStringLiteral("A inscrição municipal do tomador do serviço deve ser diferente da "
                        "inscrição municipal do declarante.")},
        {{{"svpSTInscMun", "13744321"}, {"svpSTValor", "1"}},
         QStringLiteral("Não é mais permitido o uso desta inscrição. Caso o substituto "
                        "tributário não seja inscrito no Município de Quelmar, informar CNPJ.")},
        {{{"svpCNPJCPFTom", "12345678909"}}, QStringLiteral("CNPJ inválido")},
        {{{"svpCNPJCPFTom", "12345678000196"}}, QStringLiteral("CNPJ inválido")},
        {{{"svpCNPJCPFTom", kOwnCnpj}},
         QStringLiteral("O CNPJ/CPF do tomador do serviço deve ser diferente do CNPJ/CPF do "
                        "declarante.")},
        {{{"svpSTValor", "5"}}, kSubst},
        {{{"svpCNPJCPFTom", kTakerCnpj}}, kSubst},
        {{{"svpSTInscMun", "00123439"}, {"svpSTValor", "0"}}, kSubst},
        {{{"svpImpAliq", "0"}},
         QStringLiteral("\"Imposto\" e \"Imp. Retido Por Subst. Tributária\" não informados. "
                        "Para continuar preencha um deles.")},
        {{{"svpDtDoc", ""}}, QStringLiteral("Data do documento não foi informado")},
        {{{"svpEspDoc", ""}}, QStringLiteral("Espécie de documento não foi informado")},
        {{{"svpSerDoc", " "}}, QStringLiteral("Série do documento não foi informado")},
        {{{"svpNumDoc", ""}}, QStringLiteral("Número do documento não foi informado")},
        {{{"svpDtDoc", "31/12/2023"}},
         QStringLiteral("Documento de competência anterior não pode ser lançado nesta "
                        "declaração. Para lançá-lo, abra uma declaração retificadora para a "
                        "competência correspondente à data do documento.")},
        {{{"svpDtDoc", "01/02/2024"}},
         QStringLiteral("Documento de competência posterior não pode ser lançado nesta "
                        "declaração.")},
        {{{"svpNumDoc", "1000"}}, kNotAuthorised},
        {{{"svpNumDoc", "0000001"}}, kNotAuthorised},
        {{{"svpSerDoc", "2"}}, kNotAuthorised},
        {{{"svpNumDoc", "12A"}}, QStringLiteral("'12A' não é um valor válido")},
        {{{"svpNumDoc", "0077"}}, kDuplicate},
    };
    // type() starts each case from the valid defaults, so only the case's listed fields differ and
    // its message names the one check that failed.
    for (const auto& c : cases) {
        type(c.fields);
        // Streams the case's first field so a failure shows which case it was.
        EXPECT_EQ(post(), c.message) << c.fields.front().first << "=" << c.fields.front().second;
        EXPECT_EQ(ds->state(), Dataset::State::Insert);
        // The row keeps what was typed.
        QString date = "15/01/2024";
        // The default date is expected unless the case typed its own, as "31/12/2023" does.
        for (const auto& [column, text] : c.fields)
            if (qstrcmp(column, "svpDtDoc") == 0) date = text;
        EXPECT_EQ(ds->text("svpDtDoc"), date);
        // The tax computed while typing stays on the refused row.
        EXPECT_EQ(ds->text("svpImpValor").isEmpty(), false);
        ds->cancel();
    }
    // Only the document inserted through service() is stored; no refused case wrote a row.
    EXPECT_EQ(stored(), 1);
}

// Retained tax equal to the document's tax (1000 × 2.5 % = 25) is accepted with a municipal
// inscription or with a taker's CNPJ.
TEST_F(ServPrest, RetainedTaxWithItsSubstituteIsAccepted) {
    open(ServPrestVariante::Ordinaria, bookkeeping(TipoEsc::RecBruta));
    type({{"svpSTInscMun", "001234-3-9"}, {"svpSTValor", "25"}});
    EXPECT_EQ(post(), "");
    type({{"svpNumDoc", "11"}, {"svpCNPJCPFTom", "12.345.678/0001-95"}, {"svpSTValor", "10"}});
    EXPECT_EQ(post(), "");
    // Typed above the document's tax, the retained value is refused at once.
    type({{"svpNumDoc", "12"}});
    // 25,01 is above the 25 of tax, so setText refuses it before the post.
    EXPECT_EQ(RefusalMessage([&] { ds->setText("svpSTValor", "25,01"); }),
              "Valor informado como Imposto Retido por Substituição Tributária não pode ser "
              "maior do que o valor calculado para o imposto devido para o documento fiscal");
    // setValue gets the too-high value in without the refusal setText gave, so the post-time check
    // fires with its own wording.
    ds->setValue("svpSTValor", 25.01);
    ds->setValue("svpSTInscMun", 123439);
    EXPECT_EQ(post(),
              "Valor de substituição tributária não pode ser maior do que o valor do "
              "imposto sob serviço.");
    // Only the two accepted rows are stored, with the inscription's punctuation and leading zeros
    // dropped and the CNPJ kept as digits.
    EXPECT_EQ(Column(db(),
                     "select coalesce(cast(svpSTInscMun as varchar(8)), '-') || ' ' || "
                     "coalesce(svpCNPJCPFTom, '-') || ' ' || "
                     "svpSTValor from ServPrest order by svpSeqDoc"),
              QStringList({"123439 - 25.0", "- 12345678000195 10.0"}));
}

// A rate exactly at the 10 % limit passes: 1000 × 10 % = 100.
TEST_F(ServPrest, RateAtTheMaximumPassesAndConstructionTakesItsOwnRate) {
    open(ServPrestVariante::Ordinaria, bookkeeping(TipoEsc::RecBruta));
    type({{"svpImpAliq", "10"}});
    EXPECT_EQ(post(), "");
    EXPECT_EQ(storedDoc("10", "svpImpAliq, svpImpValor"), "10/100");

    // On the construction bookkeeping the typed 7 is replaced by the configured rate, giving 1000
    // × 4 % = 40.
    open(ServPrestVariante::Ordinaria, bookkeeping(TipoEsc::CCiv, 1));
    type({{"svpNumDoc", "20"}, {"svpImpAliq", "7"}});
    EXPECT_EQ(post(), "");
    EXPECT_EQ(storedDoc("20", "svpImpAliq, svpImpValor"), "4/40");  // cfgAliqCCiv
}

// Lowercase "s" is shown as "S" while typing and as "Sim" after the post. The stored row has
// value, rate, tax and retained tax zeroed and the substitute's inscription null, whatever was
// typed.
TEST_F(ServPrest, CancelledDocumentIsStoredWithoutAmountsAndStillCountsAsDeclared) {
    open(ServPrestVariante::Ordinaria, bookkeeping(TipoEsc::RecBruta));
    type({{"svpValServ", "100"}, {"svpSTInscMun", "00123439"}, {"svpDocCanc", "s"}});
    EXPECT_EQ(ds->text("svpDocCanc"), "S");
    EXPECT_EQ(post(), "");
    EXPECT_EQ(ds->text("svpDocCanc"), "Sim");
    EXPECT_EQ(storedDoc("10",
                        "svpDocCanc, svpValServ, svpImpAliq, svpImpValor, svpSTValor, "
                        "coalesce(svpSTInscMun, -1)"),
              "S/0/0/0/0/-1");
    // It still needs what identifies the document ...
    type({{"svpNumDoc", "11"}, {"svpDocCanc", "S"}, {"svpSerDoc", ""}});
    EXPECT_EQ(post(), "Série do documento não foi informado");
    ds->cancel();
    // ... and its number is taken.
    type({{"svpNumDoc", "010"}});
    EXPECT_EQ(post(), kDuplicate);
}

// Kind 99 needs no series or number and is never a duplicate, so the same empty row is accepted
// twice. Kind 88 has no authorisation but tests its number: the 15-digit padded form duplicates
// the 12-digit one.
TEST_F(ServPrest, OtherKindsNeedLessAndSeriesAreStoredAsTheAuthorisation) {
    open(ServPrestVariante::Ordinaria, bookkeeping(TipoEsc::RecBruta));
    // 99 "Outros": no series, no number, no authorisation, never repeated.
    for (int i = 0; i < 2; ++i) {
        type({{"svpEspDoc", "99"}, {"svpSerDoc", ""}, {"svpNumDoc", ""}});
        EXPECT_EQ(post(), "");
    }
    // 88 "NFS-e": no series and no authorisation, but a number that is tested.
    type({{"svpEspDoc", "88"}, {"svpSerDoc", ""}, {"svpNumDoc", ""}});
    EXPECT_EQ(post(), "Número do documento não foi informado");
    ds->setText("svpNumDoc", "123456789012");
    EXPECT_EQ(post(), "");
    type({{"svpEspDoc", "88"}, {"svpSerDoc", ""}, {"svpNumDoc", "000123456789012"}});
    EXPECT_EQ(post(), kDuplicate);
    ds->cancel();
    // Series "a" is stored as "0A", uppercased and padded to two characters like "1" to "01".
    type({{"svpEspDoc", "88"}, {"svpSerDoc", "a"}, {"svpNumDoc", "5"}});
    EXPECT_EQ(post(), "");
    // "única" is the authorisation's UNICA.
    type({{"svpSerDoc", "única"}, {"svpNumDoc", "5"}});
    EXPECT_EQ(post(), "");
    EXPECT_EQ(Column(db(),
                     "select svpEspDoc || ':' || coalesce(svpSerDoc, '-') || ':' || "
                     "coalesce(svpNumDoc, '-') from ServPrest order by svpSeqDoc"),
              QStringList({"99:-:-", "99:-:-", "88:-:123456789012", "88:0A:5", "1:UNICA:5"}));
}

// EspeciesAutorizadas filters the codes and texts in place, keeping list order. It keeps kinds
// that have a row in DocFisc plus 99, which stays even with no authorisation at all. Kinds 2 and 4
// are never authorised here, so they are always dropped.
TEST_F(ServPrest, KindChoiceOffersTheAuthorisedKindsAndOthersInListOrder) {
    const QStringList all{"1", "2", "4", "88", "99"};
    const QStringList names{"NF", "NFS", "M1", "NFS-e", "Outros"};
    auto offered = [&] {
        QStringList codes = all, texts = names;
        // The codes and texts must shrink together, or a code would show another kind's name.
        EspeciesAutorizadas(db(), kInsc, &codes, &texts);
        EXPECT_EQ(codes.size(), texts.size());
        return codes.join(QLatin1Char(' ')) + QStringLiteral(" / ") + texts.join(QLatin1Char(' '));
    };
    EXPECT_EQ(offered(), "1 99 / NF Outros");
    Insert(db(), "DocFisc",
           {{"ctrInscMun", kInsc},
            {"dcfEspDoc", 88},
            {"dcfSerie", "01"},
            {"dcfInicial", 1},
            {"dcfFinal", 9},
            {"dcfAut", "1"}});
    EXPECT_EQ(offered(), "1 88 99 / NF NFS-e Outros");
    db().exec(QStringLiteral("delete from DocFisc"));
    EXPECT_EQ(offered(), "99 / Outros");
}

// Only the declarations still current in each competence are searched. December's original,
// replaced by 21, no longer counts, so 30 is free and 31 is found once. November's original and
// its sequence 3 both count. A different series or another declarant's row is no match.
TEST_P(ServPrestOnEachEngine, DuplicatesAreLookedForInTheCurrentDeclarationOfEachCompetence) {
    // December: the original was rectified by 21, and 21 no longer holds 30.
    const auto dec0 = bookkeeping(TipoEsc::RecBruta, 0, 202312, 0, "R");
    const auto dec21 = bookkeeping(TipoEsc::RecBruta, 0, 202312, 21, "E");
    service(dec0, {{"svpEspDoc", 1}, {"svpSerDoc", "01"}, {"svpNumDoc", "30"}});
    service(dec0, {{"svpEspDoc", 1}, {"svpSerDoc", "01"}, {"svpNumDoc", "31"}});
    service(dec21, {{"svpEspDoc", 1}, {"svpSerDoc", "01"}, {"svpNumDoc", "31"}});
    // November: an original and a complementary one, both current.
    service(bookkeeping(TipoEsc::RecBruta, 0, 202311, 0, "E"),
            {{"svpEspDoc", 1}, {"svpSerDoc", "01"}, {"svpNumDoc", "40"}});
    service(bookkeeping(TipoEsc::RecBruta, 0, 202311, 3, "E"),
            {{"svpEspDoc", 1}, {"svpSerDoc", "01"}, {"svpNumDoc", "41"}});
    // Another declarant's documents are its own business.
    Insert(db(), "CadContrib", {{"ctrInscMun", 123439}});
    Insert(db(), "ServPrest",
           {{"ctrInscMun", 123439},
            {"dcmCompet", kCompet},
            {"dcmSeq", 0},
            {"escTipoEsc", 1},
            {"escNumSubDecl", 0},
            {"svpTipoReg", "P"},
            {"svpSeqDoc", 1},
            {"svpEspDoc", 1},
            {"svpSerDoc", "01"},
            {"svpNumDoc", "50"}});

    // The January declaration of this declarant, sequence 0, from which every case below looks for
    // repetitions.
    const DeclarationKey jan{kInsc, kCompet, 0};
    struct Case {
        const char* serie;
        const char* numero;
        int count;
        OndeRepetido onde;
    } cases[] = {
        {"01", "30", 0, OndeRepetido::Nenhum},
        {"01", "31", 1, OndeRepetido::OutraCompetencia},
        {"01", "031", 1, OndeRepetido::OutraCompetencia},
        {"01", "40", 1, OndeRepetido::OutraCompetencia},
        {"01", "41", 1, OndeRepetido::OutraCompetencia},
        {"02", "41", 0, OndeRepetido::Nenhum},
        {"01", "50", 0, OndeRepetido::Nenhum},
    };
    for (const auto& c : cases) {
        const Repeticao r =
            DocumentoRepetido(db(), jan, 1, c.serie, c.numero, TabelaDocumento::Prestados);
        EXPECT_EQ(r.count, c.count) << c.serie << "/" << c.numero;
        EXPECT_EQ(int(r.onde), int(c.onde)) << c.serie << "/" << c.numero;
    }
    // From November's original, the 41 in November's sequence 3 is reported as in another sequence
    // of the same competence, not another competence.
    EXPECT_EQ(
        int(DocumentoRepetido(db(), {kInsc, 202311, 0}, 1, "01", "41", TabelaDocumento::Prestados)
                .onde),
        int(OndeRepetido::OutraSequencia));

    // Editing: the same kind, series and number is no repetition of itself;
    // a number already declared in another competence is.
    const auto key = bookkeeping(TipoEsc::RecBruta);
    open(ServPrestVariante::Ordinaria, key);
    type({{"svpNumDoc", "60"}});
    EXPECT_EQ(post(), "");
    ds->setText("svpValServ", "2000");
    EXPECT_EQ(post(), "");
    // Renumbering the edited row to an equal form of its own number is accepted.
    ds->setText("svpNumDoc", "060");
    EXPECT_EQ(post(), "");
    ds->setText("svpNumDoc", "40");
    // 40 was declared in November, so the edit is refused and the typed number stays on the row.
    EXPECT_EQ(post(), kDuplicate);
    EXPECT_EQ(ds->text("svpNumDoc"), "40");
    ds->cancel();
    // The cancelled edit leaves the last accepted state: number "060" with value 2000.
    EXPECT_EQ(storedDoc("060", "svpValServ"), "2000");
}

// With no RBC option chosen the row is refused. With 40, the tax is 1000 × 5 % = 50, and 40 % of
// that is 20. At 2 % the reduced 8 gets a complement of 12 up to the 20 floor. With reduction 0
// the ordinary 20 is stored, and the reduced and complement columns stay null, listed as -1.
TEST_F(ServPrest, ReducedBaseDocuments) {
    open(ServPrestVariante::ReducaoBase, bookkeeping(TipoEsc::RBRedBC));
    type({{"svpImpAliq", "5"}});
    EXPECT_EQ(post(), "Selecione uma opção RBC.");
    ds->setText("svpRedBaseCalc", "40");
    EXPECT_EQ(ds->text("svpImpValor"), "20,00");
    EXPECT_EQ(post(), "");
    type({{"svpNumDoc", "11"}, {"svpImpAliq", "2"}, {"svpRedBaseCalc", "40"}});
    EXPECT_EQ(post(), "");
    // Without reduction the tax is the ordinary one.
    type({{"svpNumDoc", "12"}, {"svpImpAliq", "2"}, {"svpRedBaseCalc", "0"}});
    EXPECT_EQ(post(), "");
    EXPECT_EQ(
        Column(db(),
               "select svpImpAliq || ' ' || svpRedBaseCalc || ' ' || "
               "coalesce(svpImpReduzido, -1) || ' ' || coalesce(svpComplImposto, -1) "
               "|| ' ' || svpImpValor from ServPrest order by svpSeqDoc"),
        QStringList({"5.0 40.0 20.0 0.0 20.0", "2.0 40.0 8.0 12.0 20.0", "2.0 0.0 -1 -1 20.0"}));
}

TEST_F(ServPrest, OtherScreensAskForWhatTheirDocumentsCarry) {
    // Without own tax: no rate needed; the one-year limit comes first.
    open(ServPrestVariante::SemImposto, bookkeeping(TipoEsc::Isento));
    // The date more than a year past the competence is refused before the missing rate would be.
    type({{"svpImpAliq", ""}, {"svpDtDoc", "01/02/2025"}});
    EXPECT_EQ(post(), "Não é permitido lançar datas superiores a um ano da data de competência.");
    ds->setText("svpDtDoc", "10/01/2024");
    EXPECT_EQ(post(), "");
    // Rows of this screen are stored as type S with no tax.
    EXPECT_EQ(storedDoc("10", "svpTipoReg, svpImpValor"), "S/0");

    // Coupon: the ticket number.
    open(ServPrestVariante::Cupom, bookkeeping(TipoEsc::Cupom));
    type({{"svpNumDoc", "20"}});
    // The double space is part of the expected message.
    EXPECT_EQ(post(), "Número do Tíquete  não foi informado");
    ds->setText("svpNuTiq", "7");
    EXPECT_EQ(post(), "");
    // Coupon rows are type C and keep the ordinary tax: 1000 × 2.5 % = 25.
    EXPECT_EQ(storedDoc("20", "svpTipoReg, svpNuTiq, svpImpValor"), "C/7/25");

    // Taxed elsewhere: where and for whom; no own rate or tax.
    open(ServPrestVariante::ForaMunicipio, bookkeeping(TipoEsc::PublProp));
    // Each case adds one more field, so the messages come out in the order the checks run: state,
    // a valid CNPJ/CPF, one that is present, one that differs from the declarant's, then the
    // municipality. The last case is accepted even dated in February, after the competence.
    struct Case {
        Fields fields;
        QString message;
    } cases[] = {
        {{},
         QStringLiteral("Selecione a Unidade da Federação ou EXTERIOR indicando onde o serviço "
                        "foi prestado")},
        {{{"svpUF", "SP"}, {"svpCNPJCPFTom", "12345678901"}}, QStringLiteral("CNPJ/CPF inválido")},
        {{{"svpUF", "SP"}}, QStringLiteral("CNPJ/CPF não foi informado")},
        {{{"svpUF", "SP"}, {"svpCNPJCPFTom", kOwnCnpj}},
         QStringLiteral("O CNPJ/CPF do tomador do serviço deve ser diferente do CNPJ/CPF do "
                        "declarante.")},
        {{{"svpUF", "SP"}, {"svpCNPJCPFTom", "12345678909"}},
         QStringLiteral("Município não foi informado")},
        {{{"svpUF", "SP"},
          {"svpCNPJCPFTom", "12345678909"},
          {"svpMun", "Campinas"},
          {"svpDtDoc", "01/02/2024"}},
         QStringLiteral("")},
    };
    // Each case gets its own number from 30 up, so a row accepted earlier never makes a later case
    // a duplicate.
    int n = 30;
    for (const auto& c : cases) {
        const QByteArray number = QByteArray::number(n++);
        Fields fields = c.fields;
        fields.emplace_back("svpNumDoc", number.constData());
        type(fields);
        EXPECT_EQ(post(), c.message);
        // An accepted post leaves no row being inserted, so only a refused one needs cancelling.
        if (!c.message.isEmpty()) ds->cancel();
    }
    type({{"svpNumDoc", "40"}, {"svpUF", "exterior"}, {"svpMun", "Lisboa"}});
    EXPECT_EQ(post(), "");
    // "exterior" is stored as EX, and these rows keep a null rate and zero tax.
    EXPECT_EQ(Column(db(),
                     "select svpUF || ' ' || coalesce(svpImpAliq, -1) || ' ' || svpImpValor "
                     "from ServPrest where svpTipoReg = 'M' order by svpSeqDoc"),
              QStringList({"SP -1 0.0", "EX -1 0.0"}));
}

// A mistyped date is refused with the form expected and the date typed
// before stays: nothing the user had is wiped by a slip.
TEST_F(ServPrest, AMistypedDateKeepsTheDateThatWasThere) {
    open(ServPrestVariante::Ordinaria, bookkeeping(TipoEsc::RecBruta));
    type({});
    // An impossible day, dashes, and no separators are each refused with the format expected,
    // leaving 15/01/2024 in place.
    for (const char* text : {"31/02/2024", "15-01-2024", "1501"}) {
        EXPECT_EQ(RefusalMessage([&] { ds->setText("svpDtDoc", text); }),
                  "Data inválida\nInforme a data no formato dd/mm/aaaa.")
            << text;
        EXPECT_EQ(ds->value("svpDtDoc").toDate(), QDate(2024, 1, 15)) << text;
    }
    EXPECT_EQ(post(), "");
    // The stored date is compared by its first ten characters, year-month-day.
    EXPECT_EQ(storedDoc("10", "svpDtDoc").left(10), "2024-01-15");
}

// A series or number longer than its column is told as such, not as a
// document "not authorised"; the row keeps what was typed.
TEST_F(ServPrest, AnOverLongSeriesOrNumberGetsTheLengthRefusal) {
    // Series allow at most 5 characters and numbers at most 15; beyond that the length message
    // comes instead of the authorisation one.
    open(ServPrestVariante::Ordinaria, bookkeeping(TipoEsc::RecBruta));
    struct Case {
        const char* column;
        const char* text;
        const char* message;
    } cases[] = {
        {"svpSerDoc", "ABCDEF", "O campo Série do documento aceita no máximo 5 caracteres."},
        {"svpNumDoc", "1234567890123456",
         "O campo Número do documento aceita no máximo 15 caracteres."},
    };
    for (const auto& c : cases) {
        type({{c.column, c.text}});
        EXPECT_EQ(post(), c.message) << c.column;
        EXPECT_EQ(ds->text(c.column), c.text) << c.column;
        EXPECT_EQ(stored(), 0) << c.column;
        ds->cancel();
    }
}

// The existing row of type M holds sequence 41, and the next sequence, 42, is counted past it even
// though it belongs to another variant.
TEST_F(ServPrest, NewDocumentStartsFromTheLastOne) {
    const auto key = bookkeeping(TipoEsc::RecBruta);
    document("ServPrest", key, {{"svpSeqDoc", 41}, {"svpTipoReg", "M"}});
    open(ServPrestVariante::Ordinaria, key);
    ds->append();
    EXPECT_EQ(ds->value("svpSeqDoc").toInt(), 42);
    EXPECT_EQ(ds->text("svpDocCanc"), "N");
    EXPECT_TRUE(ds->value("svpDtDoc").isNull());
    EXPECT_EQ(ds->value("svpValServ").toDouble(), 0.0);
    ds->cancel();
    // This post takes sequence 43, since 42 was consumed by the cancelled row.
    type({{"svpSerDoc", "única"}, {"svpImpAliq", "3"}});
    ASSERT_EQ(post(), "");
    ds->append();
    EXPECT_EQ(ds->value("svpSeqDoc").toInt(), 44);  // 42 went with the row cancelled
    // These defaults are copied from the document just posted.
    EXPECT_EQ(ds->value("svpDtDoc").toDate(), QDate(2024, 1, 15));
    EXPECT_EQ(ds->value("svpEspDoc").toInt(), 1);
    EXPECT_EQ(ds->value("svpSerDoc").toString(), "UNICA");
    EXPECT_EQ(ds->value("svpImpAliq").toDouble(), 3.0);
    ds->cancel();
    // An empty series remembered becomes UNICA where the kind is authorised so.
    last.serie.clear();
    ds->append();
    EXPECT_EQ(ds->value("svpSerDoc").toString(), "UNICA");
    ds->cancel();
    // Publicity starts from the type's rate, construction from the settings'.
    open(ServPrestVariante::Ordinaria, bookkeeping(TipoEsc::CCiv, 1));
    ds->append();
    EXPECT_EQ(ds->value("svpImpAliq").toDouble(), 4.0);
    ds->cancel();
    open(ServPrestVariante::Ordinaria, bookkeeping(TipoEsc::PublProp));
    ds->append();
    EXPECT_EQ(ds->value("svpImpAliq").toDouble(), AliquotaDoTipo(db(), TipoEsc::PublProp, kCompet));
}

// The declaration and both of its bookkeepings start prepared (P), with a payment-guide row. A
// refused post leaves all of them untouched. An accepted post reopens the declaration and the
// bookkeepings to A and removes the guide row. Deleting a document after they are set back to P
// reopens them the same way.
TEST_P(ServPrestOnEachEngine, StoringOrDeletingADocumentReopensAPreparedDeclaration) {
    const auto key = bookkeeping(TipoEsc::RecBruta, 0, kCompet, 0, "P");
    bookkeeping(TipoEsc::PublProp, 0, kCompet, 0, "P");
    Insert(db(), "GuiaPag",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", kCompet},
            {"dcmSeq", 0},
            {"escTipoEsc", 1},
            {"escNumSubDecl", 0}});
    auto states = [&] {
        return Column(db(),
                      "select dcmSituacao from DclMensal union all select escSituacao from "
                      "Escrit union all select 'G' from GuiaPag");
    };
    open(ServPrestVariante::Ordinaria, key);
    // A refused post changes nothing.
    type({{"svpValServ", "0"}});
    EXPECT_EQ(post(), "Valor do documento inválido");
    EXPECT_EQ(states(), QStringList({"P", "P", "P", "G"}));
    ds->setText("svpValServ", "10");
    EXPECT_EQ(post(), "");
    EXPECT_EQ(states(), QStringList({"A", "A", "A"}));

    db().exec("update DclMensal set dcmSituacao = 'P'");
    db().exec("update Escrit set escSituacao = 'P'");
    ds->remove();
    EXPECT_EQ(states(), QStringList({"A", "A", "A"}));
    EXPECT_EQ(stored(), 0);
}

}  // namespace
