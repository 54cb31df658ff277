/*
 * Keeps an optional fixed time in a function-local static; now returns it when valid, otherwise
 * the system clock.
 */
#include "Clock.h"

namespace vardo {

namespace {
QDateTime& fixedNow() {
    static QDateTime value;
    return value;
}
}  // namespace

QDateTime Clock::now() {
    const QDateTime& fixed = fixedNow();
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime& when) {
    fixedNow() = when;
}

}  // namespace vardo
