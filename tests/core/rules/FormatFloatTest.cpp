/*
 * Checks FormatFloat using patterns written with a dot for decimals and a comma for grouping,
 * while the output uses a comma for decimals and dots for grouping. Cases are gathered into suites
 * by pattern kind, and each pairs a pattern and a value with the exact text expected. FormatDate
 * is checked for day/month/year with zero padding.
 */
#include "PrintQt.h"

#include "rules/FormatFloat.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vardo;

namespace {

struct FormatCase {
    const char* pattern;
    double value;
    const char* shown;
};

class FormatFloatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatFloatTest, Shows) {
    const FormatCase& c = GetParam();
    // The value is streamed on failure so that cases sharing a pattern can be told apart.
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.pattern), c.value), QString::fromUtf8(c.shown))
        << c.pattern << " " << c.value;
}

// Rounding goes half away from zero (0.005 shows 0,01 and 999.995 carries to 1.000,00), and a
// result that rounds to zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Money, FormatFloatTest,
    ::testing::Values(FormatCase{"###,###,###,###,##0.00", 1234567.891, "1.234.567,89"},
                      FormatCase{"###,###,###,###,##0.00", -1234.5, "-1.234,50"},
                      FormatCase{"###,###,###,###,##0.00", 123456789012.34, "123.456.789.012,34"},
                      FormatCase{"###,###,###,###,##0.00", 0, "0,00"},
                      FormatCase{"###,###,###,###,##0.00", 999.995,
                                 "1.000,00"},  // carries into a new group
                      FormatCase{"###,###,###,###,##0.00", 0.005, "0,01"},
                      FormatCase{"###,###,###,###,##0.00", -0.004, "0,00"},  // no "-0,00"
                      // stored just below the typed value; display rounds what the user sees
                      FormatCase{"###,###,###,###,##0.00", 1.005, "1,01"},
                      FormatCase{"###,###,###,###,##0.00", -2.675, "-2,68"},
                      FormatCase{"#,0.00", 1234.5, "1.234,50"}, FormatCase{"#,0.00", -0.5, "-0,50"},
                      FormatCase{"#,0.00", 1e15, "1.000.000.000.000.000,00"},
                      FormatCase{"#,0.00", 12.3, "12,30"},
                      FormatCase{"0.00", 1234567.5, "1234567,50"},
                      FormatCase{"0.00", -7.125, "-7,13"}, FormatCase{"0.00", 0.1, "0,10"}));

// Four places round the same way: -1.23455 shows -1,2346, and -0.00004 shows 0,0000 with no sign.
INSTANTIATE_TEST_SUITE_P(FourDecimals, FormatFloatTest,
                         ::testing::Values(FormatCase{"#,0.0000", 0.0049, "0,0049"},
                                           FormatCase{"#,0.0000", 12345.67891, "12.345,6789"},
                                           FormatCase{"#,0.0000", -1.23455, "-1,2346"},
                                           FormatCase{"0.0000", 3.14159, "3,1416"},
                                           FormatCase{"0.0000", -1234567.00005, "-1234567,0001"},
                                           FormatCase{"0.0000", -0.00004, "0,0000"}));

// 2.5 becomes 3 and -2.5 becomes -3; zero padding fills to the pattern's width but never cuts a
// longer number, and the sign goes before the padding.
INSTANTIATE_TEST_SUITE_P(Integers, FormatFloatTest,
                         ::testing::Values(FormatCase{"0", 2.5, "3"}, FormatCase{"0", -2.5, "-3"},
                                           FormatCase{"0", 1234567, "1234567"},
                                           FormatCase{"0", -0.4, "0"},
                                           FormatCase{"000000000", 42, "000000042"},
                                           FormatCase{"000000000", -42, "-000000042"},
                                           FormatCase{"000000000", 12345678901, "12345678901"}));

// Text in single or double quotes is copied as is between digits; digits beyond the pattern's
// places spill to the left, as in 12345678-9-0.
INSTANTIATE_TEST_SUITE_P(Literals, FormatFloatTest,
                         ::testing::Values(FormatCase{"000000'-'0'-'0", 123420, "001234-2-0"},
                                           FormatCase{"000000'-'0'-'0", 12345628, "123456-2-8"},
                                           FormatCase{"000000'-'0'-'0", 1234567890, "12345678-9-0"},
                                           FormatCase{"000000'-'0'-'0", -123420, "-001234-2-0"},
                                           FormatCase{"\"R$ \"#,0.00", 1234.5, "R$ 1.234,50"},
                                           FormatCase{"0.00' %'", 5, "5,00 %"}));

// A # integer part shows nothing for zero, giving ",5"; with .## the trailing zeros drop, and the
// comma goes too when no decimals remain.
INSTANTIATE_TEST_SUITE_P(OptionalDigits, FormatFloatTest,
                         ::testing::Values(FormatCase{"#.##", 0.5, ",5"},
                                           FormatCase{"0.##", 2.1, "2,1"},
                                           FormatCase{"0.##", 2, "2"}));

// NaN and infinity give an empty string rather than any digits.
TEST(FormatFloatEdgeTest, NotFiniteShowsEmpty) {
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), std::numeric_limits<double>::quiet_NaN()),
              QString());
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), std::numeric_limits<double>::infinity()),
              QString());
}

TEST(FormatDateTest, DayMonthYear) {
    EXPECT_EQ(FormatDate(QDate(2024, 2, 1)), QStringLiteral("01/02/2024"));
    // Year 987 is padded to four digits; an invalid QDate gives an empty string.
    EXPECT_EQ(FormatDate(QDate(987, 12, 31)), QStringLiteral("31/12/0987"));
    EXPECT_EQ(FormatDate(QDate()), QString());
}

}  // namespace
