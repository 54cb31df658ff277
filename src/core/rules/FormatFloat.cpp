/*
 * Formats a double by a display pattern in two passes over the pattern's tokens. Tokenize turns
 * the pattern into placeholders, one point, grouping commas and literals. FormatFloat then counts
 * integer placeholders, required integer digits and the decimal limits. Digits produces the
 * rounded integer and fraction strings. Finally the tokens are replayed, laying digits into the
 * placeholders with a dot between thousands groups and a comma before the decimals.
 */
#include "rules/FormatFloat.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vardo {

namespace {

enum class Kind { Zero, Hash, Point, Comma, Literal };

struct Token {
    Kind kind;
    // Filled only for Literal tokens.
    QString text;  // Literal only
};

std::vector<Token> Tokenize(const QString& pattern) {
    std::vector<Token> tokens;
    bool pointSeen = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char(';')) break;  // further sections are not used
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quote opens literal text up to the matching quote, or to the end if it is never
            // closed. i lands on the closing quote, so the loop's ++i steps past it.
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            tokens.push_back({Kind::Literal, pattern.mid(i + 1, stop - i - 1)});
            i = stop;
        } else if (c == QLatin1Char('0')) {
            tokens.push_back({Kind::Zero, {}});
        } else if (c == QLatin1Char('#')) {
            tokens.push_back({Kind::Hash, {}});
        } else if (c == QLatin1Char('.') && !pointSeen) {
            pointSeen = true;
            tokens.push_back({Kind::Point, {}});
        } else if (c == QLatin1Char(',')) {
            tokens.push_back({Kind::Comma, {}});
        } else if (c != QLatin1Char('.')) {
            tokens.push_back({Kind::Literal, QString(c)});
        }
    }
    return tokens;
}

bool IsPlaceholder(const Token& t) {
    return t.kind == Kind::Zero || t.kind == Kind::Hash;
}

// Adds one unit in the last place of a string of decimal digits.
QString Increment(QString digits) {
    // Carries from the right: "199" becomes "200", and an all-nines "99" becomes "100" at the
    // return below.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + digits;
}

// The absolute value as decimal integer and fraction digits, rounded half away
// from zero to `decimals` places. The value is first taken to the 15
// significant digits a double holds, so that 1.005 (stored as 1.00499999...)
// shows as the 1,01 the user typed and not as 1,00.
void Digits(double value, int decimals, QString& integer, QString& fraction) {
    // With 14 digits after the point, 'e' format gives 15 significant digits. For 1234.5 this is
    // "1.23450000000000e+03": mantissa "123450000000000", pointAt 4, integer "1234", fraction
    // "50000000000".
    const QString sci = QString::number(std::fabs(value), 'e', 14);  // d.dddddddddddddde+XX
    const qsizetype e = sci.indexOf(QLatin1Char('e'));
    const QString mantissa = sci.left(1) + sci.mid(2, e - 2);
    const int pointAt = sci.mid(e + 1).toInt() + 1;  // digits before the decimal point
    if (pointAt <= 0) {
        integer = QStringLiteral("0");
        // A value below 1 gets leading zeros in front of the mantissa. For 0.0049 the exponent is
        // -3, so pointAt is -2 and the fraction starts "0049".
        fraction = QString(-pointAt, QLatin1Char('0')) + mantissa;
    } else if (pointAt >= mantissa.size()) {
        integer = mantissa + QString(pointAt - mantissa.size(), QLatin1Char('0'));
        fraction.clear();
    } else {
        integer = mantissa.left(pointAt);
        fraction = mantissa.mid(pointAt);
    }
    if (fraction.size() > decimals) {
        // Half away from zero: only the first dropped digit is looked at, and the increment runs
        // over integer and fraction together so the carry can reach the integer. For 9.996 to two
        // places, "999" becomes "1000", giving integer "10" and fraction "00".
        const bool up = fraction[decimals] >= QLatin1Char('5');
        fraction.truncate(decimals);
        if (up) {
            const QString all = Increment(integer + fraction);
            integer = all.left(all.size() - decimals);
            fraction = all.right(decimals);
        }
    }
    // Pads the fraction to exactly `decimals` digits and strips leading integer zeros, keeping at
    // least one digit.
    fraction = fraction.leftJustified(decimals, QLatin1Char('0'));
    while (integer.size() > 1 && integer.front() == QLatin1Char('0')) integer.remove(0, 1);
}

}  // namespace

QString FormatFloat(const QString& pattern, double value) {
    if (!std::isfinite(value)) return QString();
    const std::vector<Token> tokens =
        Tokenize(pattern.isEmpty() ? QStringLiteral("0.##########") : pattern);

    // Without a Point token, point is the token count, so every token is integer and the decimal
    // count loop never runs.
    qsizetype point = static_cast<qsizetype>(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].kind == Kind::Point) point = static_cast<qsizetype>(i);

    int intPlaces = 0;
    int minInt = 0;
    bool grouping = false;
    for (qsizetype i = 0; i < point; ++i) {
        if (IsPlaceholder(tokens[i])) {
            ++intPlaces;
            // Required integer digits count from the first '0' onward. "#,##0" needs 1 digit and
            // "0###" needs 4.
            if (tokens[i].kind == Kind::Zero || minInt > 0) ++minInt;
        } else if (tokens[i].kind == Kind::Comma) {
            grouping = true;
        }
    }
    int maxDec = 0;
    int minDec = 0;
    for (size_t i = point + 1; i < tokens.size(); ++i) {
        if (!IsPlaceholder(tokens[i])) continue;
        ++maxDec;
        // minDec is the position of the last '0' after the point. For "0.0#" maxDec is 2 and
        // minDec is 1.
        if (tokens[i].kind == Kind::Zero) minDec = maxDec;
    }

    QString integer;
    QString fraction;
    Digits(value, maxDec, integer, fraction);
    // The sign depends on the rounded digits. With "0.00", -0.004 rounds to "0" and "00" and shows
    // no minus.
    const bool negative = value < 0 && (integer != QLatin1String("0") ||
                                        fraction.count(QLatin1Char('0')) != fraction.size());
    // With no required integer digit, a zero integer vanishes: "#.00" of 0.5 gives ",50".
    if (integer == QLatin1String("0") && minInt == 0) integer.clear();
    if (integer.size() < minInt) integer = integer.rightJustified(minInt, QLatin1Char('0'));
    while (fraction.size() > minDec && fraction.back() == QLatin1Char('0')) fraction.chop(1);

    // Integer digits are laid into the placeholders from the right; the first
    // placeholder takes every digit the pattern has no room for.
    const qsizetype len = integer.size();
    QString out;
    // With grouping, a dot goes before each digit that leaves a multiple of three digits after it:
    // "1234567" becomes "1.234.567".
    auto putIntegerDigits = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (grouping && i > 0 && (len - i) % 3 == 0) out += QLatin1Char('.');
            out += integer[i];
        }
    };
    if (negative) out += QLatin1Char('-');
    int place = 0;
    int decimalPlace = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        const bool inInteger = static_cast<qsizetype>(i) < point;
        if (IsPlaceholder(t) && inInteger) {
            // last is the digit index this placeholder takes, counted from the right end. The
            // first placeholder starts at 0 and so takes any overflow: integer "123456789" with 8
            // placeholders gives "12" to the first. When digits are fewer than placeholders, last
            // is negative and the range is empty. For "#0" of 5, only the second placeholder
            // writes "5".
            const qsizetype last = len - intPlaces + place;  // digit index of this placeholder
            putIntegerDigits(place == 0 ? 0 : std::max<qsizetype>(last, 0),
                             std::max<qsizetype>(last + 1, 0));
            ++place;
        } else if (IsPlaceholder(t)) {
            // Decimal placeholders take the trimmed fraction in order; once it runs out they write
            // nothing.
            if (decimalPlace < fraction.size()) out += fraction[decimalPlace];
            ++decimalPlace;
        } else if (t.kind == Kind::Point) {
            // A pattern with no integer placeholders writes all integer digits at the point: ".00"
            // of 12.5 gives "12,50".
            if (intPlaces == 0) putIntegerDigits(0, len);
            // The comma appears only if a fraction digit survived trimming: "0.##" of 3 gives "3".
            if (!fraction.isEmpty()) out += QLatin1Char(',');
        } else if (t.kind == Kind::Literal) {
            out += t.text;
        }
    }
    return out;
}

QString FormatDate(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

}  // namespace vardo
