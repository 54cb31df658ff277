/*
 * Exercises the field handlers that turn typed text into stored values, and stored values into
 * display text. Each test feeds literal strings and compares the QVariant or optional that comes
 * back. Refusals go through the Refusal helper, which turns a thrown Rejection into its message so
 * the exact wording can be compared. Number reading, truncated amounts, dates, registration
 * numbers, series and display formats each have their own test.
 */
#include "PrintQt.h"

#include "Rejection.h"
#include "rules/FieldHandlers.h"
#include "rules/Validacoes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vardo;

namespace {

QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// The message of the refusal, or a note that there was none.
QString Refusal(const std::function<void()>& entry) {
    // Any exception other than Rejection propagates and fails the test; returning the marker makes
    // an accepted entry show up as a mismatch against the expected message.
    try {
        entry();
    } catch (const Rejection& r) {
        return r.message();
    }
    return QStringLiteral("<accepted>");
}

struct NumberCase {
    const char* text;
    double value;
};

class LerNumeroTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(LerNumeroTest, Reads) {
    const NumberCase& c = GetParam();
    // Every listed case must parse; EXPECT_DOUBLE_EQ lets 12345678.9 match within a few ulps
    // instead of exactly.
    const std::optional<double> v = LerNumero(Q(c.text));
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
}

// The cases pin the dot rule: "1.234" reads 1234, while "12.5", "1234.567" and "0.004" stay
// decimal, so any change to how grouping is detected fails here.
INSTANTIATE_TEST_SUITE_P(
    Cases, LerNumeroTest,
    ::testing::Values(NumberCase{"10,567", 10.567}, NumberCase{"-10,567", -10.567},
                      NumberCase{"1.234,567", 1234.567}, NumberCase{"12.345.678,9", 12345678.9},
                      NumberCase{",5", 0.5}, NumberCase{"5,", 5}, NumberCase{" 42 ", 42},
                      NumberCase{"+3", 3},
                      // without a comma a dot is a thousands separator only where it can be
                      NumberCase{"1.234", 1234}, NumberCase{"1.234.567", 1234567},
                      NumberCase{"12.5", 12.5}, NumberCase{"1234.567", 1234.567},
                      NumberCase{"0.0049", 0.0049}, NumberCase{"0.004", 0.004}));

TEST(LerNumeroRefusalTest, RefusesWhatIsNotANumber) {
    // Malformed grouping such as "01.234,5" or "1.23,4", exponent and hex notation, and doubled
    // signs or separators must all yield no value.
    for (const char* text : {"", "  ", "abc", "-", ",", "1,2,3", "1.23,4", "01.234,5", "1 234",
                             "1.2.3", "1e5", "1..2", "12a", "--1", "0x10"})
        EXPECT_FALSE(LerNumero(Q(text)).has_value()) << text;
}

TEST(SetTextGlobalTest, StoresAmountsCutToTheCent) {
    // Amounts are cut toward zero, not rounded: 10,567 stores 10.56 and -10,567 stores -10.56.
    EXPECT_EQ(SetTextGlobal(Q("10,567")), QVariant(10.56));
    EXPECT_EQ(SetTextGlobal(Q("-10,567")), QVariant(-10.56));
    EXPECT_EQ(SetTextGlobal(Q("1.234,999")), QVariant(1234.99));
    EXPECT_EQ(SetTextGlobal(Q("0,29")), QVariant(0.29));
    // Blank or whitespace-only text clears the field to a null QVariant instead of being refused.
    EXPECT_TRUE(SetTextGlobal(Q("")).isNull());
    EXPECT_TRUE(SetTextGlobal(Q("   ")).isNull());
    EXPECT_EQ(Refusal([] { SetTextGlobal(Q("12,3x")); }), Q("'12,3x' não é um valor válido"));
}

TEST(SetTextGlobalTest, FourDecimalAndWholeNumberFields) {
    // Both handlers keep four decimals by cutting: 1,23456 becomes 1.2345 and -1,23456 becomes
    // -1.2345.
    for (auto* handler : {&UFMCUBSetText, &fqualFracIdealSetText}) {
        EXPECT_EQ(handler(Q("0,0049")), QVariant(0.0049));
        EXPECT_EQ(handler(Q("1,23456")), QVariant(1.2345));
        EXPECT_EQ(handler(Q("-1,23456")), QVariant(-1.2345));
        EXPECT_TRUE(handler(Q("")).isNull());
        EXPECT_EQ(Refusal([handler] { handler(Q("x")); }), Q("'x' não é um valor válido"));
    }
    // The whole-number handler still stores a double, with the fraction cut, so 2,9999 gives 2.0.
    EXPECT_EQ(InteiroSetText(Q("3")), QVariant(3.0));
    EXPECT_EQ(InteiroSetText(Q("2,9999")), QVariant(2.0));
    EXPECT_EQ(InteiroSetText(Q("-3")), QVariant(-3.0));
    EXPECT_TRUE(InteiroSetText(Q("")).isNull());
    EXPECT_EQ(Refusal([] { InteiroSetText(Q("três")); }), Q("'três' não é um valor válido"));
}

TEST(DataSetTextTest, ReadsDayMonthYear) {
    // Day comes first; single digits and leading spaces inside the parts are accepted.
    EXPECT_EQ(DataSetText(Q("01/02/2024")), QVariant(QDate(2024, 2, 1)));
    EXPECT_EQ(DataSetText(Q("1/2/2024")), QVariant(QDate(2024, 2, 1)));
    EXPECT_EQ(DataSetText(Q(" 1/ 2/2024")), QVariant(QDate(2024, 2, 1)));
    EXPECT_EQ(DataSetText(Q("29/02/2024")), QVariant(QDate(2024, 2, 29)));
}

TEST(DataSetTextTest, UntouchedMaskClears) {
    // A bare input mask, with spaces or underscores in place of the digits, counts as empty and
    // clears the field.
    for (const char* text : {"", "  /  /    ", "__/__/____"})
        EXPECT_TRUE(DataSetText(Q(text)).isNull()) << text;
}

TEST(DataSetTextTest, RefusesImpossibleDates) {
    // Impossible calendar dates, partly filled masks, other separators and a five-digit year all
    // give the same two-line message.
    for (const char* text : {"29/02/2023", "31/04/2024", "01/13/2024", "00/01/2024", "01/02/24__",
                             "01/02/", "ab/cd/efgh", "01-02-2024", "01/02/20245"})
        EXPECT_EQ(Refusal([text] { DataSetText(Q(text)); }),
                  Q("Data inválida\nInforme a data no formato dd/mm/aaaa."))
            << text;
}

// Eight digits, bare or punctuated as shown; nothing is cut down to eight
// characters to make a registration number.
TEST(RegistrationEntryTest, OnlyEightDigitsAreARegistrationNumber) {
    // fqtpsInscMunSetText refuses with this fixed text instead of echoing the typed value the way
    // Set_Inscricao does.
    const QString kTps =
        Q("Inscrição Municipal não é válida ou é de outro município. Se não for inscrição de "
          "Quelmar, digite apenas o CNPJ/CPF");
    struct Accepted {
        const char* text;
        int value;
    } accepted[] = {
        {"00123420", 123420},   {"001234-2-0", 123420},   {" 00123420 ", 123420},
        {"10000224", 10000224}, {"100002-2-4", 10000224},
    };
    // Each accepted form goes through all three readers; the dashed form 001234-2-0 gives the same
    // 123420 as the bare digits, with the leading zeros dropped.
    for (const auto& c : accepted) {
        EXPECT_EQ(LerInscMun(Q(c.text)), c.value) << c.text;
        EXPECT_EQ(Set_Inscricao(Q(c.text)), QVariant(c.value)) << c.text;
        EXPECT_EQ(fqtpsInscMunSetText(Q(c.text)), QVariant(c.value)) << c.text;
    }
    for (const char* text : {"", "   "}) {
        EXPECT_TRUE(Set_Inscricao(Q(text)).isNull()) << text;
        EXPECT_TRUE(fqtpsInscMunSetText(Q(text)).isNull()) << text;
    }
    // Refused forms include too many or too few digits, misplaced dashes, signs, other
    // punctuation, trailing text and fullwidth digits.
    for (const char* text :
         {"100002241", "10000224xyz", "10000224 or 1=1", "0012342099", "1234a", "123420", "27",
          "001234-20", "00123-42-0", "001234-2-", "001234.2.0", "0012 3420", "+0123420", "-0123420",
          "12.345.678/0001-95", "abc", "99999999999", "-5", "００１２３４２０"}) {
        EXPECT_EQ(LerInscMun(Q(text)), std::nullopt) << text;
        EXPECT_EQ(Refusal([text] { Set_Inscricao(Q(text)); }),
                  Q("'") + Q(text) + Q("' não é um valor válido"))
            << text;
        EXPECT_EQ(Refusal([text] { fqtpsInscMunSetText(Q(text)); }), kTps) << text;
    }
    EXPECT_EQ(Refusal([] { Set_Inscricao(Q("1234a")); }), Q("'1234a' não é um valor válido"));
}

TEST(SetTextUnicaTest, Series) {
    // Any capitalisation of the accented word becomes UNICA; the unaccented "unica" and other
    // series are stored as typed.
    for (const char* text : {"ÚNICA", "única", "Única", "úNICA"})
        EXPECT_EQ(SetTextUnica(Q(text)), QVariant(Q("UNICA"))) << text;
    EXPECT_EQ(SetTextUnica(Q("A1")), QVariant(Q("A1")));
    EXPECT_EQ(SetTextUnica(Q("unica")), QVariant(Q("unica")));
    EXPECT_TRUE(SetTextUnica(Q("")).isNull());
    for (const char* text : {"A'1", "\"B\""})
        EXPECT_EQ(Refusal([text] { SetTextUnica(Q(text)); }),
                  Q("Não utilize Aspas no campo série."))
            << text;
}

TEST(DisplayHandlersTest, CepCompetenceAndCnpjCpf) {
    // Empty or null input gives an empty string; competence 202401 shows as Jan/2024.
    EXPECT_EQ(CEPGetText(Q("90010123")), Q("90010-123"));
    EXPECT_EQ(CEPGetText(Q("")), QString());
    EXPECT_EQ(CEPGetText(QVariant()), QString());
    EXPECT_EQ(CompetGetText(202401), Q("Jan/2024"));
    EXPECT_EQ(CompetGetText(0), QString());
    EXPECT_EQ(CompetGetText(QVariant()), QString());
    // Passing true returns the digits without the separator.
    EXPECT_EQ(CNPJCPFGetText(Q("31415926590")), Q("314159265/90"));
    EXPECT_EQ(CNPJCPFGetText(Q("31415926590"), true), Q("31415926590"));
}

TEST(InserezeroTest, AppendsDecimalOnlyWhenMissing) {
    // The ",0" is appended only when there is no comma; an empty string stays empty.
    EXPECT_EQ(Inserezero(Q("10")), Q("10,0"));
    EXPECT_EQ(Inserezero(Q("10,5")), Q("10,5"));
    EXPECT_EQ(Inserezero(QString()), QString());
}

}  // namespace
