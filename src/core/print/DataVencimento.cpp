#include "print/DataVencimento.h"

namespace vardo {

namespace {

// Easter Sunday of a Gregorian year (anonymous algorithm of Meeus, Jones and Butcher).
QDate Pascoa(int year) {
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

}  // namespace

bool DiaUtil(const QDate& date) {
    const int weekDay = date.dayOfWeek();  // Monday 1 .. Sunday 7
    if (weekDay == Qt::Saturday || weekDay == Qt::Sunday) return false;

    static constexpr int kFixos[][2] = {{1, 1},   {2, 2},  {21, 4},  {1, 5},   {7, 9},  {20, 9},
                                        {12, 10}, {2, 11}, {15, 11}, {24, 12}, {25, 12}};
    for (const auto& f : kFixos)
        if (date.day() == f[0] && date.month() == f[1]) return false;

    // The banks close the year on the last weekday of December.
    if (date.month() == 12) {
        if (date.day() == 31) return false;
        if ((date.day() == 29 || date.day() == 30) && weekDay == Qt::Friday) return false;
    }

    const QDate pascoa = Pascoa(date.year());
    for (int offset : {-48, -47, -46, -2, 60})
        if (date == pascoa.addDays(offset)) return false;
    return true;
}

QDate DataVencimento(int compet) {
    const int year = compet / 100;
    const int month = compet % 100;
    if (month < 1 || month > 12) return {};
    QDate due = QDate(year, month, 1).addMonths(1);
    due.setDate(due.year(), due.month(), 10);
    while (!DiaUtil(due)) due = due.addDays(1);
    // Two competences whose due dates the authority postponed by decree; the
    // extra days are counted as calendar days.
    if (compet == 201104) due = due.addDays(10);
    if (compet == 201507) due = due.addDays(2);
    return due;
}

}  // namespace vardo
