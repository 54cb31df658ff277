/*
 * Checks the competence helpers, which take a month as an integer YYYYMM: its text form, the month
 * before, the limit date after a number of months, where a date falls against a month, and the
 * month names.
 */
#include "PrintQt.h"

#include "rules/Competencia.h"

#include <gtest/gtest.h>

using namespace vardo;

namespace {

// Builds the expected texts from UTF-8, so accented names such as "Março" compare as QString
// values.
QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// The year comes from the leading digits and the month from the last two; a month outside 1 to 12
// gives an empty QString, so 202413, 202400 and 100000 (month 00) all give no text.
TEST(CompetenciaTest, PorExtenso) {
    EXPECT_EQ(CompetPorExtenso(202401), Q("Jan/2024"));
    EXPECT_EQ(CompetPorExtenso(202403), Q("Mar/2024"));
    EXPECT_EQ(CompetPorExtenso(200412), Q("Dez/2004"));
    EXPECT_EQ(CompetPorExtenso(100000), QString());  // no competence
    EXPECT_EQ(CompetPorExtenso(0), QString());
    EXPECT_EQ(CompetPorExtenso(202413), QString());  // damaged month
    EXPECT_EQ(CompetPorExtenso(202400), QString());
}

// January goes back to December of the year before (202401 gives 202312); an invalid month gives
// 0.
TEST(CompetenciaTest, Anterior) {
    EXPECT_EQ(CompetAnterior(202401), 202312);
    EXPECT_EQ(CompetAnterior(202412), 202411);
    EXPECT_EQ(CompetAnterior(202403), 202402);
    EXPECT_EQ(CompetAnterior(100000), 0);
    EXPECT_EQ(CompetAnterior(202400), 0);
}

struct LimiteCase {
    int compet;
    int months;
    QDate date;
    bool beyond;
};

class DataAlemDoLimiteTest : public ::testing::TestWithParam<LimiteCase> {};

// The streamed text prints the competence, the months and the date when a case fails.
TEST_P(DataAlemDoLimiteTest, Checks) {
    const LimiteCase& c = GetParam();
    EXPECT_EQ(DataAlemDoLimite(c.compet, c.months, c.date), c.beyond)
        << c.compet << " + " << c.months << " vs " << c.date.toString(Qt::ISODate).toStdString();
}

// The limit is the last day of the month that lies `months` after the competence: 202311 + 12 is
// November 2024, so 30 Nov is within and 1 Dec is beyond. With 0 months the competence's own month
// is the limit. An empty date is never beyond.
INSTANTIATE_TEST_SUITE_P(Cases, DataAlemDoLimiteTest,
                         ::testing::Values(LimiteCase{202311, 12, QDate(2024, 12, 1), true},
                                           LimiteCase{202311, 12, QDate(2024, 11, 30), false},
                                           LimiteCase{202311, 12, QDate(2025, 1, 15), true},
                                           LimiteCase{202301, 12, QDate(2024, 1, 31), false},
                                           LimiteCase{202301, 12, QDate(2024, 2, 1), true},
                                           LimiteCase{202312, 0, QDate(2023, 12, 31), false},
                                           LimiteCase{202312, 0, QDate(2024, 1, 1), true},
                                           LimiteCase{202311, 12, QDate(), false}));

// Each valid date is exactly one of before, same or after against 202311, judged by its year and
// month alone.
TEST(CompetenciaTest, DocumentDateAgainstCompetence) {
    struct {
        QDate date;
        bool before, after, same;
    } cases[] = {
        {QDate(2023, 10, 31), true, false, false},
        {QDate(2023, 11, 1), false, false, true},
        {QDate(2023, 11, 30), false, false, true},
        {QDate(2023, 12, 1), false, true, false},
        {QDate(2022, 12, 1), true, false, false},
        {QDate(), false, false, false},  // an empty date is none of them
    };
    for (const auto& c : cases) {
        const std::string when = c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(DataAnterior(c.date, 202311), c.before) << when;
        EXPECT_EQ(DataPosterior(c.date, 202311), c.after) << when;
        EXPECT_EQ(DataIgual(c.date, 202311), c.same) << when;
    }
    // The day is dropped: 15 March 2024 gives 202403.
    EXPECT_EQ(AnoMes(QDate(2024, 3, 15)), 202403);
}

// Months count from 1; 0 and 13 give an empty QString.
TEST(CompetenciaTest, MonthNames) {
    EXPECT_EQ(NomeMes(1), Q("Janeiro"));
    EXPECT_EQ(NomeMes(3), Q("Março"));
    EXPECT_EQ(NomeMes(12), Q("Dezembro"));
    EXPECT_EQ(AbrevMes(2), Q("Fev"));
    EXPECT_EQ(AbrevMes(9), Q("Set"));
    EXPECT_EQ(NomeMes(0), QString());
    EXPECT_EQ(AbrevMes(13), QString());
}

}  // namespace
