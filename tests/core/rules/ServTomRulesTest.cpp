/*
 * Tests the entry rules of the services-taken screens: the ordinary grid, the
 * public-administration screen, deductible services and tourism deductions. Each test drives a
 * Dataset the way a user would: it appends a row, types text column by column and posts. It then
 * checks the refusal message, the row left behind and what reached the ServTom or ServPrest table.
 * A Frame filters the dataset to its tab and bookkeeping, attaches the rules and only then opens
 * it. SetUp fixes the clock and the declarant's CNPJ. The last-document memory is cleared before
 * and after each test, because new rows take their defaults from it.
 */
#include "CalcFixture.h"

#include "Clock.h"
#include "Interaction.h"
#include "Rejection.h"
#include "db/Dataset.h"
#include "entry/EntryFrame.h"
#include "model/Bookkeeping.h"
#include "rules/FieldHandlers.h"
#include "rules/ServTomRules.h"
#include "rules/TurDedLegRules.h"

#include <memory>
#include <utility>
#include <vector>

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::Insert;
using vardo::test::OnEachEngine;
using vardo::test::RefusalMessage;
using vardo::test::Row;

namespace {

using Fields = std::vector<std::pair<QString, QString>>;

// What a person types into a row of the services-taken grid, column by column.
void Type(Dataset& ds, const Fields& fields) {
    // Columns are set in list order, so a column listed twice ends with its later text, and rules
    // that react per field see the values in typing order.
    for (const auto& [column, text] : fields) ds.setText(column, text);
}

// A document every check accepts: provider by CNPJ, dated in the competence.
Fields ValidDocument(const QString& number = QStringLiteral("123")) {
    // Dated in January 2024, inside the competence of the default bookkeeping; callers pass
    // another number when a second document must not collide with the first.
    return {{"svtPrestCNPJCPF", "27182818000129"},
            {"svtDtDoc", "15/01/2024"},
            {"svtEspDoc", "1"},
            {"svtSerDoc", "a"},
            {"svtNumDoc", number},
            {"svtValTot", "1000,00"}};
}

// The valid document with some columns typed again afterwards.
Fields With(Fields base, const Fields& changes) {
    // Changes are appended rather than replaced, so With(ValidDocument(), {{"svtNumDoc", ""}})
    // types "123" and then "", and the emptied text is the one that stays.
    base.insert(base.end(), changes.begin(), changes.end());
    return base;
}

// The row whose column holds the text, blanks aside (a char column comes
// back padded from the server).
int RowWith(const Dataset& ds, const QString& column, const QString& text) {
    // Returns -1 when no row matches; trimming lets "500" find a padded "500   ".
    for (int r = 0; r < ds.rowCount(); ++r)
        if (ds.valueAt(r, ds.column(column)).toString().trimmed() == text) return r;
    return -1;
}

class ServTom : public CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        // When the base fixture reports stopped(), the clock and the declarant row are left
        // untouched.
        if (stopped()) return;
        // Rows appended on any screen take date and kind from this shared memory, so a document
        // posted by an earlier test would otherwise leak into this one's defaults.
        UltimoDocumentoTomado() = {};
        // A fixed instant keeps date-dependent checks independent of the day the suite runs.
        Clock::setFixed(QDateTime(QDate(2024, 2, 10), QTime(12, 0)));
        // The declarant's CNPJ that the ProviderIsTheDeclarantByCNPJ case types back in punctuated
        // form.
        db().exec("update CadContrib set ctrCNPJCPF = '11222333000181'");
    }
    void TearDown() override {
        // Clearing the fixed clock and the last-document memory keeps later suites from inheriting
        // them.
        Clock::setFixed({});
        UltimoDocumentoTomado() = {};
        CalcFixture::TearDown();
    }

    // The entry tab each rules class serves.
    template <class Rules>
    static constexpr int kTela = std::is_same_v<Rules, ServTomNaoDedRules> ? Tela::SrvTom
                                 : std::is_same_v<Rules, STAdmMunRules>    ? Tela::STAdmMun
                                 : std::is_same_v<Rules, ServTomPublRules> ? Tela::PublDedLeg
                                                                           : Tela::TurDedLeg;
    // One screen: its dataset with its rules, opened on the bookkeeping.
    template <class Rules>
    struct Frame {
        // The dataset is filtered to the tab's entry frame and the bookkeeping, and the rules are
        // attached, before open is called. The default table suits every screen except tourism,
        // which passes ServPrest.
        Frame(Database& db, Interaction& ui, const BookkeepingKey& k, const char* table = "ServTom")
            : ds(db, QLatin1String(table)), rules(ui, k) {
            FilterEntryDataset(ds, *EntryFrameByCode(kTela<Rules>), k);
            rules.attach(ds);
            ds.open();
        }
        // Declared before rules, so the dataset is built first and destroyed last.
        Dataset ds;
        Rules rules;
    };
    template <class Rules>
    std::unique_ptr<Frame<Rules>> frame(const BookkeepingKey& k, const char* table = "ServTom") {
        return std::make_unique<Frame<Rules>>(db(), ui, k, table);
    }

    // The document typed into a new row and posted; the refusal, if any.
    QString post(Dataset& ds, const Fields& fields) {
        // A refused post leaves the appended row in Insert state, which is why callers cancel
        // before typing the next document.
        return RefusalMessage([&] {
            ds.append();
            Type(ds, fields);
            ds.post();
        });
    }
    // Counts every row in the table, whatever the bookkeeping.
    int stored() { return db().scalar("select count(*) from ServTom").toInt(); }
    // Columns come back joined in the order ST/RS/CPOM/reduced/complement, a null showing as
    // nothing between slashes; callers pass a where once more than one row is stored.
    QString retention(const QString& where = QStringLiteral("1 = 1")) {
        return Row(db(),
                   "select svtValST, svtValRS, svtValCPOM, svtImpReduzido, svtComplImposto from "
                   "ServTom where " +
                       where);
    }

    // Shared with every Frame; tests set its confirm answers with answerConfirm and read the
    // prompts it was shown with texts.
    RecordingInteraction ui;
};

// ---- retained values ----

struct RetentionCase {
    const char* name;
    // Typed after the valid document, so these override its columns.
    Fields typed;
    const char* stored;  // ST/RS/CPOM/reduced/complement
};

class Retention : public ServTom, public ::testing::WithParamInterface<RetentionCase> {};

// Each case posts one document and reads back the single stored row.
TEST_P(Retention, TypedRatesGiveTheRetainedValuesThatAreStored) {
    const auto k = bookkeeping(1);
    auto f = frame<ServTomNaoDedRules>(k);
    EXPECT_EQ(post(f->ds, With(ValidDocument(), GetParam().typed)), "");
    EXPECT_EQ(retention(), GetParam().stored);
}

// Traced on a value of 1000: ST at 5% gives 50. 333,33 at 3% gives 9.9999, stored as 9.99.
// ReducedBaseAt2 stores 20 (2% of 1000), 8 (2% of the 40% base of 400) and 12, the difference. At
// 5% the retained value equals the reduced 20, leaving a complement of 0. ValueTypedLast
// recomputes on 500 to give 10/4/6. A cleared rate stores zeros with null reduced and complement.
INSTANTIATE_TEST_SUITE_P(
    Cases, Retention,
    ::testing::Values(
        RetentionCase{"ST", {{"svtAliqST", "5"}}, "50/0/0//"},
        RetentionCase{"CutToTheCent", {{"svtValTot", "333,33"}, {"svtAliqST", "3"}}, "9.99/0/0//"},
        RetentionCase{"RSWithSTZero", {{"svtAliqST", "0"}, {"svtAliqRS", "2,0"}}, "0/20/0//"},
        RetentionCase{"CPOM", {{"svtAliqCPOM", "2"}}, "0/0/20//"},
        RetentionCase{
            "ReducedBaseAt5", {{"svtAliqST", "5"}, {"svtRedBaseCalc", "40"}}, "20/0/0/20/0"},
        RetentionCase{
            "ReducedBaseAt2", {{"svtAliqST", "2"}, {"svtRedBaseCalc", "40"}}, "20/0/0/8/12"},
        RetentionCase{
            "ReducedBaseOnRS", {{"svtAliqRS", "2"}, {"svtRedBaseCalc", "40"}}, "0/20/0/8/12"},
        // The value typed after the rates still counts.
        RetentionCase{"ValueTypedLast",
                      {{"svtAliqST", "2"}, {"svtRedBaseCalc", "40"}, {"svtValTot", "500"}},
                      "10/0/0/4/6"},
        RetentionCase{"RateClearedAgain", {{"svtAliqST", "5"}, {"svtAliqST", ""}}, "0/0/0//"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- refusals of the services-taken screen ----

struct RefusalCase {
    const char* name;
    Fields typed;
    const char* message;
};

class Refusal : public ServTom, public ::testing::WithParamInterface<RefusalCase> {};

// A refusal must leave nothing in the table and keep the user's row, still in Insert state,
// holding what was typed.
TEST_P(Refusal, APostRefusedKeepsTheRowAndItsValuesAndWritesNothing) {
    const auto k = bookkeeping(1);
    auto f = frame<ServTomNaoDedRules>(k);
    const Fields typed = With(ValidDocument(), GetParam().typed);
    EXPECT_EQ(post(f->ds, typed), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(stored(), 0);
    ASSERT_EQ(f->ds.state(), Dataset::State::Insert);
    EXPECT_EQ(f->ds.rowCount(), 1);
    // The last text typed into each column is still there.
    QMap<QString, QString> last;
    // Keeps only the last text per column, matching what Type left in the row.
    for (const auto& [column, text] : typed) last[column] = text;
    // An emptied date text leaves the column null; any other text leaves it set.
    EXPECT_EQ(f->ds.value("svtDtDoc").isNull(), last["svtDtDoc"].isEmpty());
    EXPECT_EQ(f->ds.value("svtNumDoc").toString().trimmed(), last["svtNumDoc"].trimmed());
    // The value is compared with SetTextGlobal's result for the same text, not with the raw
    // string.
    EXPECT_EQ(f->ds.value("svtValTot"), SetTextGlobal(last["svtValTot"]));
}

// BadCNPJ differs from the valid provider only in its last digit. ProviderIsTheDeclarantByCNPJ
// types the SetUp CNPJ with punctuation and is still caught. NoNumber shows a blank-only number
// counting as none. A seven-character number is refused with the authorisation message.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        RefusalCase{"STAndRS",
                    {{"svtAliqST", "5"}, {"svtAliqRS", "2"}},
                    "Deve ser informada apenas uma alíquota (ST, RS ou CPOM)"},
        RefusalCase{
            "NoProvider", {{"svtPrestCNPJCPF", ""}}, "Inscrição municipal não foi informado"},
        RefusalCase{"RateAboveMaximum",
                    {{"svtAliqST", "10,01"}},
                    "Alíquota maior do que o máximo permitido (10,00%)."},
        RefusalCase{"ValueZero", {{"svtValTot", "0"}}, "Valor do documento inválido"},
        RefusalCase{"ProviderIsTheDeclarantByRegistration",
                    {{"svtPrestInscMun", "00123420"}},
                    "A inscrição municipal do prestador do serviço deve ser diferente da "
                    "inscrição municipal do declarante."},
        RefusalCase{"ProviderIsTheDeclarantByCNPJ",
                    {{"svtPrestCNPJCPF", "11.222.333/0001-81"}},
                    "O CNPJ/CPF do prestador do serviço deve ser diferente do CNPJ/CPF do "
                    "declarante."},
        RefusalCase{"BadCNPJ", {{"svtPrestCNPJCPF", "27182818000128"}}, "CNPJ/CPF inválido"},
        RefusalCase{"NoDate", {{"svtDtDoc", ""}}, "Data do documento não foi informado"},
        RefusalCase{"DateOfAnotherMonth",
                    {{"svtDtDoc", "01/02/2024"}},
                    "Data do documento deve ser igual à data de competência."},
        RefusalCase{"NoKind", {{"svtEspDoc", ""}}, "Espécie de documento não foi informado"},
        RefusalCase{"NoNumber", {{"svtNumDoc", "  "}}, "Número do documento não foi informado"},
        RefusalCase{"NumberLongerThanSix",
                    {{"svtNumDoc", "1234567"}},
                    "Documento não autorizado. Tecle ESC para verificar \"Documentos Fiscais\" no "
                    "cadastro do declarante"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both registrations are refused only at posting, each with its own message.
TEST_F(ServTom, RetiredAndInvalidRegistrationsAreRefusedAtPosting) {
    const auto k = bookkeeping(1);
    auto f = frame<ServTomNaoDedRules>(k);
    // Set past the field handler, as a provider chosen from an old register would be.
    for (const auto& [insc, message] :
         {std::pair{12345629, "Inscrição Municipal inválida"},
          {13744321,
           "Não é mais permitido o uso desta inscrição. Caso o substituto tributário não seja "
           "inscrito no Município de Quelmar, informar CNPJ."}}) {
        // The binding is copied into the lambda as insc because a structured binding cannot be
        // captured directly in C++17.
        const QString refusal = RefusalMessage([&, insc = insc] {
            f->ds.append();
            Type(f->ds, ValidDocument());
            f->ds.setValue("svtPrestInscMun", insc);
            f->ds.post();
        });
        // Each refused row is cancelled so the next pass appends a fresh one.
        f->ds.cancel();
        EXPECT_EQ(refusal, QString::fromUtf8(message)) << insc;
    }
    EXPECT_EQ(stored(), 0);
}

// Kind 99 posts without a number.
TEST_F(ServTom, KindOtherNeedsNoNumberAndPostsItsDocumentFigures) {
    const auto k = bookkeeping(1);
    auto f = frame<ServTomNaoDedRules>(k);
    EXPECT_EQ(post(f->ds, With(ValidDocument(), {{"svtEspDoc", "99"},
                                                 {"svtNumDoc", ""},
                                                 {"svtSerDoc", " b "},
                                                 {"svtPrestCNPJCPF", "27.182.818/0001-29"},
                                                 {"svtAliqST", "5"}})),
              "");
    // The series " b " is stored trimmed and upper-cased, the punctuated CNPJ as digits only, with
    // register type N, sequence 1 and 50 retained from 5% of 1000.
    EXPECT_EQ(Row(db(),
                  "select svtTipoReg, svtSeqDoc, svtEspDoc, svtSerDoc, svtNumDoc, "
                  "svtPrestCNPJCPF, svtValTot, svtValST from ServTom"),
              "N/1/99/B//27182818000129/1000/50");
    // Twice: kind 99 is not tested for duplicates.
    EXPECT_EQ(post(f->ds, With(ValidDocument(), {{"svtEspDoc", "99"}, {"svtNumDoc", ""}})), "");
    EXPECT_EQ(stored(), 2);
}

// The next sequence follows the highest one in the bookkeeping whatever the register type: 7 gives
// 8, then 9 after a post.
TEST_F(ServTom, ANewDocumentStartsFromTheLastPostedAndTheBookkeepingsCounter) {
    const auto k = bookkeeping(1);
    document("ServTom", k, {{"svtSeqDoc", 7}, {"svtTipoReg", "M"}});  // another kind counts too
    auto f = frame<ServTomNaoDedRules>(k);
    f->ds.append();
    EXPECT_EQ(f->ds.value("svtSeqDoc").toInt(), 8);
    EXPECT_TRUE(f->ds.value("svtDtDoc").isNull());
    // A new row starts with zero values and rates and a null date.
    for (const char* c : {"svtValTot", "svtValDed", "svtValST", "svtValRS", "svtValCPOM",
                          "svtAliqST", "svtAliqRS", "svtAliqCPOM"})
        EXPECT_EQ(f->ds.value(c), QVariant(0.0)) << c;
    Type(f->ds, With(ValidDocument(), {{"svtDtDoc", "20/01/2024"}, {"svtEspDoc", "3"}}));
    f->ds.post();
    // The second append copies date and kind from the document just posted.
    f->ds.append();
    EXPECT_EQ(f->ds.value("svtSeqDoc").toInt(), 9);
    EXPECT_EQ(f->ds.value("svtDtDoc").toDate(), QDate(2024, 1, 20));
    EXPECT_EQ(f->ds.value("svtEspDoc").toInt(), 3);
    f->ds.cancel();

    // The public administration's screen starts from it too, without a CPOM value.
    const auto adm = bookkeeping(5);
    auto t = frame<STAdmMunRules>(adm);
    t->ds.append();
    EXPECT_EQ(t->ds.value("svtTipoReg").toString(), "T");
    EXPECT_EQ(t->ds.value("svtDtDoc").toDate(), QDate(2024, 1, 20));
    auto p = frame<ServTomPublRules>(bookkeeping(2));
    p->ds.append();
    // The deductible screen leaves the CPOM value null while its rate starts at zero.
    EXPECT_TRUE(p->ds.value("svtValCPOM").isNull());
    EXPECT_EQ(p->ds.value("svtAliqCPOM"), QVariant(0.0));
}

// ---- CPOM ----

TEST_F(ServTom, CpomRetentionStartsInApril2009) {
    // The third argument is the competence, here one month before CPOM retention is allowed.
    const auto before = bookkeeping(1, 0, 200903);
    auto f = frame<ServTomNaoDedRules>(before);
    f->ds.append();
    Type(f->ds, With(ValidDocument(), {{"svtDtDoc", "10/03/2009"}}));
    // The field handler refuses the typed rate and puts the column back to 0.
    EXPECT_EQ(RefusalMessage([&] { f->ds.setText("svtAliqCPOM", "2"); }),
              "Retenção por falta de cadastramento no CPOM não pode ser informada para "
              "competência anterior a 200904");
    EXPECT_EQ(f->ds.value("svtAliqCPOM"), QVariant(0.0));  // the typed value is not kept
    // Set past the field, the post refuses it as well.
    f->ds.setValue("svtAliqCPOM", 2.0);
    EXPECT_EQ(RefusalMessage([&] { f->ds.post(); }),
              "Retenção por falta de cadastramento no CPOM não pode ser informada para "
              "competência anterior a 200904");
    f->ds.cancel();

    // From 200904 the rate is accepted, and 2% of 1000 stores 20 as CPOM.
    const auto april = bookkeeping(1, 0, 200904);
    auto g = frame<ServTomNaoDedRules>(april);
    EXPECT_EQ(
        post(g->ds, With(ValidDocument(), {{"svtDtDoc", "10/04/2009"}, {"svtAliqCPOM", "2"}})), "");
    EXPECT_EQ(retention(), "0/0/20//");
}

// CPOM retention is checked against the provider identifier from both directions: setting the
// rate, and changing the provider once the rate is set.
TEST_F(ServTom, CpomRetentionNeedsACompanyByItsCNPJ) {
    const auto k = bookkeeping(1);
    const QString onlyCnpj = QString::fromUtf8(
        "Apenas CNPJ pode ser informado para retenção por falta de cadastramento no CPOM");
    auto f = frame<ServTomNaoDedRules>(k);
    f->ds.append();
    Type(f->ds, ValidDocument());
    // No identifier at all gives the 'inform the CNPJ' refusal.
    f->ds.setText("svtPrestCNPJCPF", "");
    EXPECT_EQ(RefusalMessage([&] { f->ds.setText("svtAliqCPOM", "2"); }),
              "Informe o CNPJ para retenção por falta de cadastramento no CPOM");
    // A CPF, typed before or after the rate.
    f->ds.setText("svtPrestCNPJCPF", "31415926590");
    EXPECT_EQ(RefusalMessage([&] { f->ds.setText("svtAliqCPOM", "2"); }), onlyCnpj);
    f->ds.setText("svtPrestCNPJCPF", "27182818000129");
    f->ds.setText("svtAliqCPOM", "2");
    // Once the rate is set, switching to a CPF is refused and the CNPJ stays.
    EXPECT_EQ(RefusalMessage([&] { f->ds.setText("svtPrestCNPJCPF", "31415926590"); }), onlyCnpj);
    EXPECT_EQ(f->ds.value("svtPrestCNPJCPF").toString(), "27182818000129");
    // A municipal registration is refused too, and the column is left null.
    EXPECT_EQ(RefusalMessage([&] { f->ds.setText("svtPrestInscMun", "12345628"); }), onlyCnpj);
    EXPECT_TRUE(f->ds.value("svtPrestInscMun").isNull());
    EXPECT_EQ(RefusalMessage([&] { f->ds.post(); }), "");
}

// ---- the rate reserved for the simplified regime ----

TEST_F(ServTom, AReservedRateIsConfirmedAndNoAbortsThePostSilently) {
    const auto k = bookkeeping(1);
    auto f = frame<ServTomNaoDedRules>(k);
    f->ds.append();
    Type(f->ds, With(ValidDocument(), {{"svtAliqST", "3,84"}}));
    ui.answerConfirm(false);
    bool silent = false;
    try {
        f->ds.post();
    } catch (const Rejection& r) {
        silent = r.message().isEmpty();
    }
    EXPECT_TRUE(silent);
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(f->ds.state(), Dataset::State::Insert);
    EXPECT_EQ(ui.texts("confirm"),
              QStringList{QString::fromUtf8(
                  "A alíquota selecionada é exclusiva para retenção tributária de empresa optante "
                  "pelo SIMPLES NACIONAL.\nConfirma esta alíquota?")});
    ui.answerConfirm(true);
    f->ds.post();
    EXPECT_EQ(retention(), "38.4/0/0//");

    // An ordinary rate asks nothing.
    EXPECT_EQ(post(f->ds, With(ValidDocument("124"), {{"svtAliqST", "3,0"}})), "");
    // Two prompts, one declined and one accepted; the ordinary 3,0 rate added none.
    EXPECT_EQ(ui.texts("confirm").size(), 2);
    // The boundary between 2.79 and 2.8 is checked on both sides.
    EXPECT_TRUE(AliquotaExclusivaSimples(2.79));
    EXPECT_FALSE(AliquotaExclusivaSimples(2.8));
}

// ---- duplicates and carried documents, on both engines ----

class ServTomSql : public OnEachEngine<ServTom> {};
// Runs every ServTomSql test once per database engine.
VARDO_ON_EACH_ENGINE(ServTomSql);

// The document-number comparison ignores leading zeros, counts deductions, and follows the
// provider's registration when one is given.
TEST_P(ServTomSql, ADocumentOfTheSameProviderIsRepeatedOnlyInCurrentDeclarations) {
    const QString repeated = QString::fromUtf8(
        "Já foi especificado um documento do mesmo tipo, com a mesma série e número, na "
        "declaração atual ou em outra declaração ou foi digitado como dedução");
    // December: an original superseded by a rectifying declaration.
    const auto decOriginal = bookkeeping(1, 0, 202312, 0, "R");
    taken(decOriginal, {{"svtEspDoc", 1},
                        {"svtSerDoc", "A"},
                        {"svtNumDoc", "500"},
                        {"svtPrestCNPJCPF", "27182818000129"}});
    const auto decRect = bookkeeping(1, 0, 202312, 21);
    taken(decRect, {{"svtEspDoc", 1},
                    {"svtSerDoc", "A"},
                    {"svtNumDoc", "600"},
                    {"svtPrestCNPJCPF", "27182818000129"},
                    {"svtTipoReg", "S"}});  // a deduction counts as well
    const auto k = bookkeeping(1);
    auto f = frame<ServTomNaoDedRules>(k);
    // Number 500 exists only in the superseded December original, so it is accepted.
    EXPECT_EQ(post(f->ds, ValidDocument("500")), "");  // only in the superseded declaration
    // "0600" equals the deduction's 600 as a number, and a deduction counts as a repeat.
    EXPECT_EQ(post(f->ds, ValidDocument("0600")), repeated);
    f->ds.cancel();
    // "00500" now repeats the 500 just posted in this declaration.
    EXPECT_EQ(post(f->ds, ValidDocument("00500")), repeated);  // equal as numbers
    f->ds.cancel();
    // Another provider's document 500 is another document.
    EXPECT_EQ(post(f->ds, With(ValidDocument("500"), {{"svtPrestCNPJCPF", "14142135000104"}})), "");
    // By registration: the same registration number, whatever the CNPJ.
    EXPECT_EQ(post(f->ds, With(ValidDocument("77"), {{"svtPrestInscMun", "12345628"}})), "");
    EXPECT_EQ(post(f->ds, With(ValidDocument("77"), {{"svtPrestInscMun", "12345628"},
                                                     {"svtPrestCNPJCPF", "14142135000104"}})),
              repeated);
    f->ds.cancel();
    // A different series makes it another document.
    EXPECT_EQ(post(f->ds, With(ValidDocument("77"), {{"svtSerDoc", "b"}})), "");

    // Editing a document without changing kind, series and number passes; a
    // changed number is tested again.
    f->ds.setCurrent(RowWith(f->ds, "svtNumDoc", "500"));
    f->ds.setText("svtValTot", "900");
    EXPECT_EQ(RefusalMessage([&] { f->ds.post(); }), "");
    f->ds.setText("svtNumDoc", "600");
    EXPECT_EQ(RefusalMessage([&] { f->ds.post(); }), repeated);
    f->ds.cancel();
    // The original 500 and the other provider's 500 are both stored in 202401.
    EXPECT_EQ(db().scalar("select count(*) from ServTom where svtNumDoc = '500' and dcmCompet = "
                          "202401")
                  .toInt(),
              2);
}

// A document carried over from the original with a retained value is locked in the rectifying
// declaration. One without retention, or one added only in the rectification, stays editable.
TEST_P(ServTomSql, ARetainedDocumentCarriedIntoARectifyingDeclarationCannotBeChanged) {
    const auto original = bookkeeping(1, 0, kCompet, 0, "R");
    const QVariantMap retained{{"svtEspDoc", 1},
                               {"svtNumDoc", "10"},
                               {"svtPrestInscMun", 12345628},
                               {"svtAliqST", 5.0},
                               {"svtValTot", 100.0},
                               {"svtValST", 5.0},
                               {"svtDtDoc", QDate(2024, 1, 5)}};
    QVariantMap byCnpj = retained;
    byCnpj.remove("svtPrestInscMun");
    byCnpj.insert({{"svtNumDoc", "11"}, {"svtPrestCNPJCPF", "31415926590"}});
    QVariantMap notRetained = retained;
    notRetained.insert({{"svtNumDoc", "12"}, {"svtAliqST", 0.0}, {"svtValST", 0.0}});
    for (const auto& row : {retained, byCnpj, notRetained}) taken(original, row);

    const auto rect = bookkeeping(1, 0, kCompet, 21);
    QVariantMap byCnpjCopy = byCnpj;
    // The same CPF with leading zeros still matches the original's copy, so row 1 is locked as
    // well.
    byCnpjCopy["svtPrestCNPJCPF"] = "00031415926590";  // the same CPF, as a number
    QVariantMap fresh = retained;
    fresh["svtNumDoc"] = "13";
    for (const auto& row : {retained, byCnpjCopy, notRetained, fresh}) taken(rect, row);

    auto f = frame<ServTomNaoDedRules>(rect);
    ASSERT_EQ(f->ds.rowCount(), 4);
    const QString carried = QString::fromUtf8(
        "Documento com retenção trazido da declaração retificada não pode ser alterado nem "
        "excluído.");
    std::vector<bool> editable;
    for (int r = 0; r < f->ds.rowCount(); ++r)
        editable.push_back(f->rules.VerificaSePodeModificar(f->ds, r));
    // Rows 0 and 1 are carried with retention, row 2 retained nothing and row 3 is new.
    EXPECT_EQ(editable, (std::vector<bool>{false, false, true, true}));

    const QString before = Row(db(), "select count(*), sum(svtValTot) from ServTom");
    f->ds.setCurrent(0);
    // The refused edit leaves the dataset in Browse, and the totals below show nothing was
    // written.
    EXPECT_EQ(RefusalMessage([&] { f->ds.setText("svtValTot", "200"); }), carried);
    EXPECT_EQ(f->ds.state(), Dataset::State::Browse);
    EXPECT_EQ(RefusalMessage([&] { f->ds.remove(); }), carried);
    f->ds.setCurrent(1);
    EXPECT_EQ(RefusalMessage([&] { f->ds.remove(); }), carried);
    EXPECT_EQ(Row(db(), "select count(*), sum(svtValTot) from ServTom"), before);

    // The rest may be changed and deleted.
    f->ds.setCurrent(2);
    f->ds.setText("svtValTot", "200");
    EXPECT_EQ(RefusalMessage([&] { f->ds.post(); }), "");
    f->ds.setCurrent(3);
    EXPECT_EQ(RefusalMessage([&] { f->ds.remove(); }), "");
    EXPECT_EQ(f->ds.rowCount(), 3);

    // A second rectifying declaration looks at the first, not at the original.
    QVariantMap onlyInOriginal = retained;
    onlyInOriginal["svtNumDoc"] = "14";
    taken(original, onlyInOriginal);
    const auto second = bookkeeping(1, 0, kCompet, 22);
    taken(second, retained);
    taken(second, onlyInOriginal);
    auto g = frame<ServTomNaoDedRules>(second);
    ASSERT_EQ(g->ds.rowCount(), 2);
    // The second rectification compares with the first one, so "10" is locked and "14" is not.
    EXPECT_FALSE(g->rules.VerificaSePodeModificar(g->ds, 0));  // "10", carried into 21
    EXPECT_TRUE(g->rules.VerificaSePodeModificar(g->ds, 1));   // "14", only in the original
}

// ---- reopening ----

TEST_F(ServTom, AnEntryChangeReopensAPreparedDeclarationAndARefusalLeavesItPrepared) {
    // A prepared ("P") declaration with one unprinted payment guide. states() reads the
    // declaration status, the bookkeeping status and the guide count.
    const auto k = bookkeeping(1, 0, kCompet, 0, "P");
    Insert(db(), "GuiaPag",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", kCompet},
            {"dcmSeq", 0},
            {"escTipoEsc", 1},
            {"escNumSubDecl", 0},
            {"gpgImpressa", "F"}});
    auto states = [&] {
        return Row(db(),
                   "select d.dcmSituacao, e.escSituacao, (select count(*) from GuiaPag) from "
                   "DclMensal d, Escrit e");
    };
    auto f = frame<ServTomNaoDedRules>(k);
    // A refused post leaves the declaration prepared and the guide in place.
    EXPECT_NE(post(f->ds, With(ValidDocument(), {{"svtDtDoc", ""}})), "");
    f->ds.cancel();
    EXPECT_EQ(states(), "P/P/1");
    // An accepted post reopens both statuses to A and removes the guide.
    EXPECT_EQ(post(f->ds, ValidDocument()), "");
    EXPECT_EQ(states(), "A/A/0");

    // Both are marked prepared again to show that a delete reopens them as well.
    db().exec("update DclMensal set dcmSituacao = 'P'");
    db().exec("update Escrit set escSituacao = 'P'");
    f->ds.remove();
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(states(), "A/A/0");
}

// ---- public administration ----

TEST_F(ServTom, APublicBodyDeclaresWhatItPaidInTheCompetence) {
    // The document may predate the competence, 10/12/2023 here, but its payment date must fall
    // within it. The ST 20, reduced 8 and complement 12 match the ServTom reduced-base trace.
    const auto k = bookkeeping(5);
    auto f = frame<STAdmMunRules>(k);
    const Fields paid = With(ValidDocument(), {{"svtDtDoc", "10/12/2023"},
                                               {"svtDtPag", "15/01/2024"},
                                               {"svtAliqST", "2"},
                                               {"svtRedBaseCalc", "40"}});
    EXPECT_EQ(post(f->ds, paid), "");
    EXPECT_EQ(retention(), "20/0/0/8/12");

    const struct {
        Fields changes;
        const char* message;
    } cases[] = {
        {{{"svtDtDoc", "01/02/2024"}}, "Não é permitido lançar datas superiores a competência."},
        {{{"svtDtDoc", ""}}, "Data do documento não foi informado"},
        {{{"svtDtPag", ""}}, "Data de pagamento não foi informado"},
        {{{"svtDtPag", "31/12/2023"}}, "Data de pagamento deve ser igual à data de competência."},
        {{{"svtDtDoc", "31/12/2017"}, {"svtNumDoc", "5"}},
         "Data do documento inválida. Verifique."},
        {{},
         "Já foi especificado um documento do mesmo tipo, com a mesma série e número, na "
         "declaração atual ou em outra declaração ou foi digitado como dedução"},
        {{{"svtAliqRS", "2"}}, "Deve ser informada apenas uma alíquota (ST, RS ou CPOM)"},
        // No value is no document: it would go into the package with no date,
        // kind or number.
        {{{"svtValTot", "0"}, {"svtDtDoc", ""}, {"svtEspDoc", ""}, {"svtNumDoc", ""}},
         "Valor do documento inválido"},
        {{{"svtAliqST", ""}, {"svtRedBaseCalc", ""}, {"svtValTot", ""}, {"svtNumDoc", "9"}},
         "Valor do documento inválido"},
    };
    // The empty change set repeats the posted document and is refused as a duplicate. 31/12/2017
    // is refused while 01/01/2018 passes.
    for (const auto& c : cases) {
        EXPECT_EQ(post(f->ds, With(paid, c.changes)), QString::fromUtf8(c.message)) << c.message;
        f->ds.cancel();
    }
    EXPECT_EQ(post(f->ds, With(paid, {{"svtDtDoc", "01/01/2018"}, {"svtNumDoc", "2"}})), "");
    EXPECT_EQ(stored(), 2);
}

// ---- deductible services ----

TEST_F(ServTom, DeductibleServicesRetainAtPostingAndTheSettingsRateMeansJointResponsibility) {
    // A service of type 3 at 5% retains 50, and ValorRetido reads that value back from the row.
    const auto k = bookkeeping(2);
    auto f = frame<ServTomPublRules>(k);
    const Fields publicity = With(ValidDocument(), {{"svtTipoServ", "3"}, {"svtAliqST", "5"}});
    EXPECT_EQ(post(f->ds, publicity), "");
    EXPECT_EQ(retention(), "50/0/0//");
    EXPECT_EQ(ServTomPublRules::ValorRetido(f->ds, 0), QVariant(50.0));

    // With the settings rate at 5, the same 5% goes to the RS column instead of ST.
    db().exec("update Config set cfgAliqRespSol = 5");
    EXPECT_EQ(post(f->ds, With(publicity, {{"svtNumDoc", "2"}})), "");
    EXPECT_EQ(retention("svtNumDoc = '2'"), "0/50/0//");
    // A typed -3 is stored as 3, retaining 30 as ST because it differs from the settings rate.
    EXPECT_EQ(post(f->ds, With(publicity, {{"svtNumDoc", "3"}, {"svtAliqST", "-3"}})), "");
    EXPECT_EQ(Row(db(), "select svtAliqST, svtValST from ServTom where svtNumDoc = '3'"), "3/30");

    const struct {
        Fields changes;
        const char* message;
    } cases[] = {
        {{{"svtTipoServ", ""}}, "Tipo de serviço não informado"},
        {{{"svtValTot", ""}}, "Valor do documento inválido"},
        {{{"svtPrestCNPJCPF", "31415926590"}}, "CNPJ inválido"},
        {{{"svtPrestCNPJCPF", "27182818000128"}}, "CNPJ/CPF inválido"},
        {{{"svtPrestCNPJCPF", ""}}, "Inscrição Municipal inválida"},
        {{{"svtDtDoc", "01/02/2025"}},
         "Não é permitido lançar datas superiores a um ano da data de competência."},
        {{{"svtNumDoc", "3"}},
         "Já foi especificado um documento do mesmo tipo, com a mesma série e número, na "
         "declaração atual ou em outra declaração"},
        {{{"svtAliqST", "11"}, {"svtNumDoc", "4"}},
         "Alíquota maior do que o máximo permitido (10,00%)."},
    };
    // This screen refuses a CPF outright and limits dates to one year after the competence. Its
    // duplicate message lacks the deduction clause.
    for (const auto& c : cases) {
        EXPECT_EQ(post(f->ds, With(publicity, c.changes)), QString::fromUtf8(c.message))
            << c.message;
        f->ds.cancel();
    }

    // Health plans need no service type; a wider registration is accepted here.
    auto h = frame<ServTomPublRules>(bookkeeping(TipoEsc::PlanoSau));
    EXPECT_EQ(post(h->ds, With(ValidDocument("9"), {{"svtPrestInscMun", "00123439"},
                                                    {"svtPrestCNPJCPF", ""},
                                                    {"svtAliqST", "2"}})),
              "");
    EXPECT_EQ(retention("svtNumDoc = '9'"), "20/0/0//");
}

// Only one of ST, RS or CPOM may hold a rate, whichever was typed first.
TEST_F(ServTom, DeductibleServicesRefuseASecondRateAndACpomRateWithoutCNPJWhileTyping) {
    auto f = frame<ServTomPublRules>(bookkeeping(2));
    f->ds.append();
    Type(f->ds, With(ValidDocument(), {{"svtTipoServ", "1"}}));
    f->ds.setText("svtAliqST", "5");
    EXPECT_EQ(RefusalMessage([&] { f->ds.setText("svtAliqCPOM", "2"); }),
              "Deve ser informada apenas uma alíquota (ST, RS ou CPOM)");
    f->ds.setText("svtAliqST", "");
    f->ds.setText("svtAliqCPOM", "2");
    EXPECT_EQ(RefusalMessage([&] { f->ds.setText("svtAliqST", "5"); }),
              "Deve ser informada apenas uma alíquota (ST, RS ou CPOM)");
    // With a CPOM rate, a registration instead of a CNPJ is refused; the CNPJ typed earlier lets
    // the post pass.
    EXPECT_EQ(RefusalMessage([&] { f->ds.setText("svtPrestInscMun", "12345628"); }),
              "Informe o CNPJ para retenção por falta de cadastramento no CPOM");
    EXPECT_EQ(RefusalMessage([&] { f->ds.post(); }), "");
    EXPECT_EQ(retention(), "0/0/20//");

    // The services-taken screen does not take a registration of type 3: the
    // column is emptied and the provider is to be named by its CNPJ.
    auto n = frame<ServTomNaoDedRules>(bookkeeping(1));
    n->ds.append();
    // The first registration is accepted; the second is refused and the column emptied.
    n->ds.setText("svtPrestInscMun", "12345628");
    EXPECT_EQ(RefusalMessage([&] { n->ds.setText("svtPrestInscMun", "00123439"); }),
              "A inscrição informada não é válida ou é de outro município.\nSe não for "
              "inscrição de Quelmar, informe o CNPJ.");
    EXPECT_TRUE(n->ds.value("svtPrestInscMun").isNull());
}

// Moving the clock past 2009 does not help: the competence, not the clock, decides.
TEST_F(ServTom, DeductibleServicesCpomBeforeApril2009IsRefused) {
    auto f = frame<ServTomPublRules>(bookkeeping(2, 0, 200903));
    f->ds.append();
    Type(f->ds, With(ValidDocument(), {{"svtTipoServ", "1"}, {"svtDtDoc", "10/03/2009"}}));
    const QString message = QString::fromUtf8(
        "Retenção por falta de cadastramento no CPOM não pode ser informada para competência "
        "anterior a 200904");
    EXPECT_EQ(RefusalMessage([&] { f->ds.setText("svtAliqCPOM", "2"); }), message);
    f->ds.setValue("svtAliqCPOM", 2.0);
    Clock::setFixed(QDateTime(QDate(2010, 1, 1), QTime(12, 0)));
    EXPECT_EQ(RefusalMessage([&] { f->ds.post(); }), message);
    EXPECT_EQ(stored(), 0);
}

// ---- tourism deductions ----

TEST_F(ServTom, TourismDeductionsEditTheServicesProvidedWithinTheirValue) {
    // Only the rows of type P from this bookkeeping are shown; the S row is filtered out.
    const auto k = bookkeeping(TipoEsc::Turismo, 0, kCompet, 0, "P");
    service(k, {{"svpValServ", 1000.0}, {"svpNumDoc", "1"}});
    service(k, {{"svpValServ", 50.0}, {"svpNumDoc", "2"}, {"svpTipoReg", "S"}});  // not here
    auto f = frame<TurDedLegRules>(k, "ServPrest");
    ASSERT_EQ(f->ds.rowCount(), 1);

    // Nothing is added or deleted here, and nobody is told.
    bool silent = false;
    // Append throws a Rejection with an empty message and the row count is unchanged.
    try {
        f->ds.append();
    } catch (const Rejection& r) {
        silent = r.message().isEmpty();
    }
    EXPECT_TRUE(silent);
    EXPECT_EQ(f->ds.rowCount(), 1);
    EXPECT_EQ(f->ds.state(), Dataset::State::Browse);
    // Remove reports no message, and the table still holds both rows.
    EXPECT_EQ(RefusalMessage([&] { f->ds.remove(); }), "");
    EXPECT_EQ(db().scalar("select count(*) from ServPrest").toInt(), 2);

    // Deductions of 600 and 400,01 exceed the service value of 1000, so the post is refused and
    // the bookkeeping stays prepared.
    f->ds.setText("svpPassAer", "600");
    f->ds.setText("svpDiarias", "400,01");
    EXPECT_EQ(RefusalMessage([&] { f->ds.post(); }),
              "A soma das deduções não pode ser maior do que o valor do serviço.");
    EXPECT_EQ(db().scalar("select escSituacao from Escrit").toString().trimmed(), "P");
    // With 600 alone, the base is 1000 - 600 = 400 and the bookkeeping reopens to A.
    f->ds.setText("svpDiarias", "");
    f->ds.post();
    EXPECT_EQ(Row(db(), "select svpPassAer, svpDiarias from ServPrest where svpTipoReg = 'P'"),
              "600/0");
    EXPECT_EQ(TurDedLegRules::BaseCalculo(f->ds, 0), 400.0);
    EXPECT_EQ(db().scalar("select escSituacao from Escrit").toString().trimmed(), "A");
}

}  // namespace
