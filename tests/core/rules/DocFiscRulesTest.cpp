/*
 * Checks the rules of authorised fiscal document ranges: how the authorisation number and year are
 * typed, stored and shown, and the ordered checks on kind, series, numbers, overlap with the
 * declarant's other ranges and the authorisation year. They also check how series are normalised
 * on storage, the digit and integer limits on numbers, edits that must not collide with
 * themselves, and the reopening of prepared declarations. The fixture pins the clock, stores two
 * ranges and attaches the rules before the dataset opens.
 */
#include "CalcFixture.h"

#include "Clock.h"
#include "Rejection.h"
#include "db/Dataset.h"
#include "rules/DocFiscRules.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;

namespace {

// The typed number and year are stored as the number's digits followed by a two-digit year:
// "1234/5" becomes "123405". They are shown as the number right-aligned in six places, a slash,
// and the year: "  1234/05". Blanks are dropped, a missing year becomes 00, and text without a
// slash is taken as already stored.
TEST(DocFiscAut, TypedAsNumberAndYearStoredTogetherShownAligned) {
    struct Case {
        const char* typed;
        const char* stored;
        const char* shown;
    } cases[] = {
        {"1234/5", "123405", "  1234/05"},
        {"  1234/05", "123405", "  1234/05"},
        {"12 34 / 5", "123405", "  1234/05"},
        {"123456/99", "12345699", "123456/99"},
        {"7/", "700", "     7/00"},
        {"123405", "123405", "  1234/05"},  // without the slash, as typed
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const QString stored = DocFiscAutSetText(c.typed);
        EXPECT_EQ(stored, c.stored) << c.typed;
        // An empty stored text is passed as a null QVariant, as an empty column reads.
        EXPECT_EQ(DocFiscAutGetText(stored.isEmpty() ? QVariant() : QVariant(stored)), c.shown)
            << c.typed;
    }
    // A padded char value shows the year typed, not the padding.
    EXPECT_EQ(DocFiscAutGetText(QString("123405    ")), "  1234/05");
}

// The authorised ranges, through the register's dataset. Today is pinned to
// the middle of 2024 so the authorisation year rule has a fixed edge.
class Documents : public vardo::test::CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        // 15 June 2024 makes 2024 the latest authorisation year accepted.
        Clock::setFixed(QDateTime(QDate(2024, 6, 15), QTime(10, 0)));
        // Two ranges of kind 1, series 01: 1-100 and 300-400, authorisation 1234 of year 20.
        Insert(db(), "DocFisc",
               {{"ctrInscMun", kInsc},
                {"dcfEspDoc", 1},
                {"dcfSerie", "01"},
                {"dcfInicial", 1},
                {"dcfFinal", 100},
                {"dcfAut", "123420"}});
        Insert(db(), "DocFisc",
               {{"ctrInscMun", kInsc},
                {"dcfEspDoc", 1},
                {"dcfSerie", "01"},
                {"dcfInicial", 300},
                {"dcfFinal", 400},
                {"dcfAut", "123420"}});
        ds = std::make_unique<Dataset>(db(), "DocFisc");
        rules.attach(*ds);
        ds->open();
    }
    // Clears the pinned time so later tests read the real clock.
    void TearDown() override { Clock::setFixed({}); }
    void fill(const QString& esp, const QString& serie, const QString& ini, const QString& fin,
              const QString& aut) {
        ds->append();
        ds->setText("dcfEspDoc", esp);
        ds->setText("dcfSerie", serie);
        ds->setText("dcfInicial", ini);
        ds->setText("dcfFinal", fin);
        ds->setText("dcfAut", aut);
    }
    QString refusal() {
        return vardo::test::RefusalMessage([&] { ds->post(); });
    }
    // Lists the stored ranges as "kind series first-last authorisation", so a test can see exactly
    // what was written.
    QStringList ranges() {
        return Column(db(),
                      "select dcfEspDoc || ' ' || dcfSerie || ' ' || dcfInicial || '-' || "
                      "dcfFinal || ' ' || dcfAut from DocFisc order by dcfEspDoc, dcfSerie, "
                      "dcfInicial");
    }

    RecordingInteraction ui;
    DocFiscRules rules{ui, kInsc};
    std::unique_ptr<Dataset> ds;
};

// Each row fails only at the check it is built to reach, so the list also fixes the order of the
// checks. A refusal leaves the row in Insert with the typed last number. Series "1" is normalised
// to "01" before the overlap test. Ends are inclusive: 100-299 meets 1-100 at 100. An equal first
// and last number is refused as well.
TEST_F(Documents, ChecksRefuseInOrderAndKeepTheTypedRow) {
    const QString kOverlap = QStringLiteral(
        "A faixa de números informada coincide (parcial ou totalmente) com outra autorização do "
        "declarante");
    const QString kSerie = QStringLiteral("Série do documento inválida");
    struct Case {
        const char* esp;
        const char* serie;
        const char* ini;
        const char* fin;
        const char* aut;
        QString message;
    } cases[] = {
        {"", "01", "1", "10", "1/20",
         QStringLiteral("Preencha a espécie do documento fiscal "
                        "autorizado")},
        {"4", "", "", "", "",
         QStringLiteral("Esta espécie não deve ser utilizada. Selecione as opções \"Modelo 1 ou "
                        "1A Talão\" ou \"Modelo 1 ou 1A Form. Contínuo\". Se estas opções não "
                        "estiverem disponíveis, atualize as tabelas do sistema utilizando as "
                        "funções Ferramentas/Atualizar tabelas...")},
        {"1", "  ", "", "", "", QStringLiteral("Falta série do documento")},
        {"1", "A", "", "", "", kSerie},
        {"1", "100", "", "", "", kSerie},
        {"1", "+1", "", "", "", kSerie},
        {"1", "02", "", "10", "1/20", QStringLiteral("Número inicial inválido")},
        {"1", "02", "0", "10", "1/20", QStringLiteral("Número inicial inválido")},
        {"1", "02", "1", "", "1/20", QStringLiteral("Número final inválido")},
        {"1", "02", "5", "5", "1/20", QStringLiteral("Número inicial maior do que o número final")},
        {"1", "02", "6", "5", "1/20", QStringLiteral("Número inicial maior do que o número final")},
        {"1", "02", "1", "10", "", QStringLiteral("Falta informar o número da autorização")},
        {"1", "1", "50", "150", "1/20", kOverlap},
        {"1", "01", "20", "30", "1/20", kOverlap},
        {"1", "01", "100", "299", "1/20", kOverlap},  // touches both neighbours
        {"1", "01", "150", "500", "1/20", kOverlap},  // wraps the second one
        {"1", "01", "1", "5", "1/25", kOverlap},      // the range is tested before the year
        {"1", "02", "1", "100", "1/25",
         QStringLiteral("O ano da autorização não pode ser superior a data atual.")},
    };
    // The row is cancelled after each case so the next one starts from a fresh append.
    for (const auto& c : cases) {
        fill(c.esp, c.serie, c.ini, c.fin, c.aut);
        EXPECT_EQ(refusal(), c.message) << c.esp << "/" << c.serie << "/" << c.ini << "-" << c.fin;
        EXPECT_EQ(ds->state(), Dataset::State::Insert);
        EXPECT_EQ(ds->text("dcfFinal"), QString::fromUtf8(c.fin));
        ds->cancel();
    }
    // No refused case reached the table.
    EXPECT_EQ(ranges(), QStringList({"1 01 1-100 123420", "1 01 300-400 123420"}));
}

// The series is stored upper-case and two digits wide: "1" becomes 01, " 7 " becomes 07, and
// "única" becomes UNICA. The authorisation keeps the year typed: "1/99" is stored as 199, "77/0"
// as 7700. Kind 2 does not meet the kind-1 ranges.
TEST_F(Documents, AcceptedRangesAreStoredWithTheSeriesNormalised) {
    struct Case {
        const char* esp;
        const char* serie;
        const char* ini;
        const char* fin;
        const char* aut;
    } cases[] = {
        {"1", "1", "101", "200", "1234/5"},  // right after 1-100
        {"1", "02", "1", "100", "1/99"},     // 99 is 1999
        {"1", "única", "1", "100", "1/24"},  // this year
        {"2", "01", "1", "100", "1/00"},     // another kind
        {"1", " 7 ", "50", "60", "77/0"},
    };
    for (const auto& c : cases) {
        fill(c.esp, c.serie, c.ini, c.fin, c.aut);
        EXPECT_EQ(refusal(), "") << c.serie << " " << c.ini << "-" << c.fin;
    }
    EXPECT_EQ(ranges(), QStringList({"1 01 1-100 123420", "1 01 101-200 123405",
                                     "1 01 300-400 123420", "1 02 1-100 199", "1 07 50-60 7700",
                                     "1 UNICA 1-100 124", "2 01 1-100 100"}));
    // The stored 123405 is shown again as "  1234/05".
    ASSERT_TRUE(ds->locate("dcfInicial", 101));
    EXPECT_EQ(ds->text("dcfAut"), "  1234/05");
}

TEST_F(Documents, NumbersAreLimitedToElevenDigitsAndToTheColumn) {
    ds->append();
    // More than 11 digits has its own message. A value past the integer range (99999999999,
    // 2147483648) or one that is not a number is refused as invalid.
    const QString kLong = QStringLiteral("O Campo informado não pode exceder 11 dígitos");
    const struct {
        const char* typed;
        QString message;
    } cases[] = {
        {"123456789012", kLong},
        {"99999999999", QStringLiteral("'99999999999' não é um valor válido")},
        {"2147483648", QStringLiteral("'2147483648' não é um valor válido")},
        {"12a", QStringLiteral("'12a' não é um valor válido")},
    };
    for (const char* column : {"dcfInicial", "dcfFinal"}) {
        ds->setText(column, "7");
        for (const auto& c : cases) {
            try {
                ds->setText(column, c.typed);
                ADD_FAILURE() << column << " took " << c.typed;
            } catch (const Rejection& r) {
                EXPECT_EQ(r.message(), c.message) << column << " " << c.typed;
            }
            // A refused entry leaves the earlier 7 in place; 2147483647, the largest int, is
            // accepted.
            EXPECT_EQ(ds->value(column).toInt(), 7) << column;  // the entry changed nothing
        }
        ds->setText(column, "2147483647");
        EXPECT_EQ(ds->value(column).toInt(), 2147483647);
    }
}

TEST_F(Documents, AnEditedRangeIsNotComparedWithItself) {
    // Moving the end of 1-100 to 120 passes because the edited row is left out of the overlap
    // search.
    ASSERT_TRUE(ds->locate("dcfInicial", 1));
    ds->setText("dcfFinal", "120");
    EXPECT_EQ(refusal(), "");
    // Its first number is part of the key; the old key still leaves it out.
    ds->setText("dcfInicial", "10");
    EXPECT_EQ(refusal(), "");
    // 10-300 meets the other range at 300, so it is refused, while the typed 300 stays in the row.
    ds->setText("dcfFinal", "300");
    EXPECT_EQ(refusal(), QStringLiteral("A faixa de números informada coincide (parcial ou "
                                        "totalmente) com outra autorização do declarante"));
    EXPECT_EQ(ds->state(), Dataset::State::Edit);
    EXPECT_EQ(ds->value("dcfFinal").toInt(), 300);
    ds->cancel();
    EXPECT_EQ(ranges(), QStringList({"1 01 10-120 123420", "1 01 300-400 123420"}));

    // Kind 4 is refused for new rows only: an old row of it may still be corrected.
    Insert(db(), "DocFisc",
           {{"ctrInscMun", kInsc},
            {"dcfEspDoc", 4},
            {"dcfSerie", "01"},
            {"dcfInicial", 1},
            {"dcfFinal", 50},
            {"dcfAut", "120"}});
    ds->refresh();
    ASSERT_TRUE(ds->locate("dcfEspDoc", 4));
    ds->setText("dcfFinal", "60");
    EXPECT_EQ(refusal(), "");
}

// The bookkeeping of kind 1 at kCompet starts prepared ('P'). state() joins the declaration to its
// bookkeeping and reads both situations.
TEST_F(Documents, PostingAndDeletingReopenThePreparedDeclarations) {
    bookkeeping(1, 0, kCompet, 0, "P");
    auto state = [&] {
        return db()
            .scalar(
                "select dcmSituacao || escSituacao from DclMensal d join Escrit e on "
                "e.dcmCompet = d.dcmCompet")
            .toString();
    };
    fill("1", "01", "20", "30", "1/20");
    // The refused overlapping range leaves both situations at 'P'.
    ASSERT_FALSE(refusal().isEmpty());
    EXPECT_EQ(state(), "PP");  // a refused post reopens nothing
    ds->setText("dcfInicial", "101");
    ds->setText("dcfFinal", "200");
    // Once the range is moved to 101-200 it is stored, and both the declaration and its
    // bookkeeping become 'A'.
    EXPECT_EQ(refusal(), "");
    EXPECT_EQ(state(), "AA");

    db().exec("update DclMensal set dcmSituacao = 'P'");
    db().exec("update Escrit set escSituacao = 'P'");
    // Removing the new range reopens them again, leaving the two ranges from SetUp.
    ds->remove();
    EXPECT_EQ(state(), "AA");
    EXPECT_EQ(ds->rowCount(), 2);
}

}  // namespace
