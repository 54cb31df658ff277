#pragma once

#include <QDate>
#include <QDateTime>

namespace vardo {

// "Today" for every rule that depends on it (due dates, year limits, backup
// names). Tests fix it; the program reads the system clock.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    static void setFixed(const QDateTime& when);  // an invalid value returns to the system clock
};

}  // namespace vardo
