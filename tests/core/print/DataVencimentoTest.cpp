/*
 * Tests DiaUtil, which tells business days, and DataVencimento, which gives the due date of a
 * competence as the 10th of the next month moved forward to a business day. The cases cover
 * weekends, fixed holidays, the days set from Easter, the year end and due dates that differ from
 * that rule.
 */
#include "print/DataVencimento.h"

#include <gtest/gtest.h>

using namespace vardo;

namespace {

TEST(DiaUtil, WeekendsHolidaysYearEndAndTheDaysThatFollowEaster) {
    struct Case {
        const char* date;
        bool util;
        const char* what;
    };
    // 31/12 and 24/12 are never business days. When 31/12 falls on a weekend, the Friday before it
    // is not one either: 30/12/2022 and 29/12/2023.
    const Case cases[] = {
        {"2024-04-10", true, "an ordinary Wednesday"},
        {"2024-08-10", false, "Saturday"},
        {"2024-08-11", false, "Sunday"},
        {"2024-08-12", true, "Monday after the weekend"},
        {"2025-01-01", false, "01/01"},
        {"2024-09-20", false, "20/09 on a Friday"},
        {"2025-04-21", false, "21/04 on a Monday"},
        {"2024-10-14", true, "the Monday after 12/10 is not carried over"},
        {"2024-12-24", false, "24/12 on a Tuesday"},
        {"2024-12-31", false, "31/12 on a Tuesday"},
        {"2025-12-31", false, "31/12 on a Wednesday"},
        {"2024-12-30", true, "30/12 on a Monday"},
        {"2022-12-30", false, "30/12 on a Friday"},
        {"2023-12-29", false, "29/12 on a Friday"},
        {"2023-12-28", true, "28/12 on a Thursday"},
        // Easter 2024 is 31 March.
        {"2024-02-12", false, "carnival Monday 2024"},
        {"2024-02-13", false, "carnival Tuesday 2024"},
        {"2024-02-14", false, "Ash Wednesday 2024"},
        {"2024-02-15", true, "the Thursday after carnival 2024"},
        {"2024-03-29", false, "Good Friday 2024"},
        {"2024-03-28", true, "the Thursday before Good Friday 2024"},
        {"2024-05-30", false, "Corpus Christi 2024"},
        {"2024-05-31", true, "the day after Corpus Christi 2024"},
        // Easter 2025 is 20 April.
        {"2025-03-03", false, "carnival Monday 2025"},
        {"2025-03-05", false, "Ash Wednesday 2025"},
        {"2025-04-18", false, "Good Friday 2025"},
        {"2025-06-19", false, "Corpus Christi 2025"},
        {"2025-02-24", true, "a Monday of 2025 that was carnival in another year"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ASSERT catches a mistyped date in the table before DiaUtil sees an invalid date.
        const QDate d = QDate::fromString(QLatin1String(c.date), Qt::ISODate);
        ASSERT_TRUE(d.isValid());
        EXPECT_EQ(DiaUtil(d), c.util) << c.date;
    }
}

TEST(DataVencimento, TenthOfTheNextMonthMovedToABusinessDay) {
    struct Case {
        int compet;
        const char* due;
        const char* what;
    };
    // For 202401, 10/02/2024 is a Saturday, followed by Sunday, the two carnival days and Ash
    // Wednesday, so the due date is the 15th. The last two competences are due later than the rule
    // gives: 10/05/2011 was a Tuesday and 10/08/2015 a Monday.
    const Case cases[] = {
        {202403, "2024-04-10", "the 10th is a Wednesday"},
        {202407, "2024-08-12", "the 10th is a Saturday"},
        {202401, "2024-02-15", "weekend, carnival and Ash Wednesday"},
        {202412, "2025-01-10", "December is due in January of the next year"},
        {201104, "2011-05-20", "postponed by ten calendar days"},
        {201507, "2015-08-12", "postponed by two calendar days"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DataVencimento(c.compet), QDate::fromString(QLatin1String(c.due), Qt::ISODate))
            << c.compet;
    }
}

}  // namespace
