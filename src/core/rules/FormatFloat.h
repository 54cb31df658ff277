#pragma once

#include <QDate>
#include <QString>

namespace vardo {

// Formats a number by a display pattern, always with decimal comma and
// thousands dot, whatever the machine's locale. In the pattern:
//   0   a digit, shown even when it is a leading or trailing zero
//   #   a digit, shown only when significant
//   .   the decimal point (the first one counts)
//   ,   anywhere before the point: group the thousands
//   'x' or "x"   literal text; any other character is literal too
// Only the first ";"-separated section is used. The value is rounded half away
// from zero to the digits after the point (display rounds; storage truncates
// through ArredValor); a negative value gets a leading "-" unless it rounds to
// zero. Extra integer digits go to the first placeholder, as in
// "000000'-'0'-'0". A value that is not finite shows empty.
QString FormatFloat(const QString& pattern, double value);

// "dd/mm/yyyy"; empty for an invalid (empty) date.
QString FormatDate(const QDate& date);

}  // namespace vardo
