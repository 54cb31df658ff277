#include "TextTableNotation.h"

#include "rules/FieldHandlers.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vardo::texttable {

namespace {

// Dates and times are read and written digit by digit: the general date
// parser of Qt costs more than the rest of a row put together.
bool Digits(QStringView s, qsizetype at, int count, int& out) {
    out = 0;
    if (at + count > s.size()) return false;
    for (int i = 0; i < count; ++i) {
        const char16_t c = s[at + i].unicode();
        if (c < u'0' || c > u'9') return false;
        out = out * 10 + int(c - u'0');
    }
    return true;
}

QString DateText(const QDate& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return QString::fromLatin1(buf);
}

QString TimeText(const QTime& t) {
    char buf[16];
    if (t.msec())
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", t.hour(), t.minute(), t.second(),
                      t.msec());
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour(), t.minute(), t.second());
    return QString::fromLatin1(buf);
}

// "hh:mm", "hh:mm:ss" or "hh:mm:ss.zzz" (more digits of the fraction are
// cut to the millisecond).
std::optional<QTime> ParseTime(QStringView s) {
    int h = 0, m = 0, sec = 0, ms = 0;
    if (s.size() < 5 || !Digits(s, 0, 2, h) || s[2] != u':' || !Digits(s, 3, 2, m))
        return std::nullopt;
    if (s.size() > 5) {
        if (s.size() < 8 || s[5] != u':' || !Digits(s, 6, 2, sec)) return std::nullopt;
        if (s.size() > 8) {
            if (s[8] != u'.' || s.size() == 9) return std::nullopt;
            int scale = 100;
            for (qsizetype i = 9; i < s.size(); ++i) {
                const char16_t c = s[i].unicode();
                if (c < u'0' || c > u'9') return std::nullopt;
                ms += int(c - u'0') * scale;
                scale /= 10;
            }
        }
    }
    const QTime t(h, m, sec, ms);
    if (!t.isValid()) return std::nullopt;
    return t;
}

// "yyyy-MM-dd", or "dd/MM/yyyy" as the desktop engine writes dates with its
// day/month/year setting (receipts have come that way).
std::optional<QDate> ParseDate(QStringView s) {
    int y = 0, m = 0, d = 0;
    if (s.size() != 10) return std::nullopt;
    const bool iso = Digits(s, 0, 4, y) && s[4] == u'-' && Digits(s, 5, 2, m) && s[7] == u'-' &&
                     Digits(s, 8, 2, d);
    if (!iso && !(Digits(s, 0, 2, d) && s[2] == u'/' && Digits(s, 3, 2, m) && s[5] == u'/' &&
                  Digits(s, 6, 4, y)))
        return std::nullopt;
    const QDate date(y, m, d);
    if (!date.isValid()) return std::nullopt;
    return date;
}

// "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss[.zzz]", or with "T" between them as
// SQLite keeps the timestamps Qt binds; the date may also be "dd/MM/yyyy". Kept apart from
// QDateTime, whose local-time arithmetic would cost more than the whole row.
std::optional<DateAndTime> ParseTimestampParts(QStringView text) {
    const QStringView s = text.trimmed();
    if (s.size() == 10) {
        const auto d = ParseDate(s);
        if (!d) return std::nullopt;
        return DateAndTime{*d, QTime(0, 0)};
    }
    if (s.size() < 16 || (s[10] != u' ' && s[10] != u'T')) return std::nullopt;
    const auto d = ParseDate(s.left(10));
    const auto t = ParseTime(s.mid(11));
    if (!d || !t) return std::nullopt;
    return DateAndTime{*d, *t};
}

// The ASCII text of a number field, for the standard conversions; empty when
// it holds anything else. Numbers are many in a table, so their text stays
// on the stack but for the odd very long one.
class NumberBytes {
public:
    explicit NumberBytes(QStringView s) {
        char* out = m_small;
        if (s.size() > qsizetype(sizeof m_small)) {
            m_large.resize(s.size());
            out = m_large.data();
        }
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t c = s[i].unicode();
            if (c >= 0x80) return;
            out[i] = char(c);
        }
        m_data = out;
        m_size = s.size();
    }
    bool isEmpty() const { return m_size == 0; }
    // Where the number begins: from_chars takes no leading "+", which a person
    // may well have written.
    const char* first() const {
        return m_data + (m_size > 1 && m_data[0] == '+' && m_data[1] != '-');
    }
    const char* last() const { return m_data + m_size; }

private:
    char m_small[64];
    QByteArray m_large;
    const char* m_data = m_small;
    qsizetype m_size = 0;
};

std::optional<double> ParseDouble(QStringView s) {
    const NumberBytes b(s);
    double d = 0;
    const auto r = std::from_chars(b.first(), b.last(), d);
    if (b.isEmpty() || r.ec != std::errc() || r.ptr != b.last() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<qlonglong> ParseInteger(QStringView s) {
    const NumberBytes b(s);
    qlonglong n = 0;
    const auto r = std::from_chars(b.first(), b.last(), n);
    if (b.isEmpty() || r.ec != std::errc() || r.ptr != b.last()) return std::nullopt;
    return n;
}

}  // namespace

QString IsoText(const DateAndTime& p) {
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d",
                                p.date.year(), p.date.month(), p.date.day(), p.time.hour(),
                                p.time.minute(), p.time.second(), p.time.msec());
    return QString::fromLatin1(buf, n);
}

std::optional<DateAndTime> ToDateAndTime(const QVariant& v) {
    if (IsDateAndTime(v)) return *static_cast<const DateAndTime*>(v.constData());
    switch (v.metaType().id()) {
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            if (!dt.isValid()) return std::nullopt;
            return DateAndTime{dt.date(), dt.time()};
        }
        case QMetaType::QDate:
            return DateAndTime{v.toDate(), QTime(0, 0)};
        case QMetaType::QString:
            return ParseTimestampParts(*static_cast<const QString*>(v.constData()));
        default:
            return ParseTimestampParts(v.toString());
    }
}

void WithDateTimes(QVariantList& row) {
    for (QVariant& v : row)
        if (IsDateAndTime(v)) {
            const auto* p = static_cast<const DateAndTime*>(v.constData());
            v = QDateTime(p->date, p->time);
        }
}

QString DoubleText(double d) {
    // The shortest text that reads back as the same double, without exponent.
    char buf[400];  // the longest fixed notation of a double is some 330 characters
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    return QString::fromLatin1(buf, r.ptr - buf);
}

std::optional<QString> ValueText(const QVariant& v, const Field& f) {
    if (v.isNull()) return QString();
    bool ok = true;
    switch (f.type) {
        case FieldType::Char: {
            QString s =
                v.metaType().id() == QMetaType::Double ? DoubleText(v.toDouble()) : v.toString();
            s.replace(QLatin1Char('"'), QLatin1String("\"\""));
            return QLatin1Char('"') + s + QLatin1Char('"');
        }
        case FieldType::LongInt:
        case FieldType::Short: {
            const qlonglong n = v.toLongLong(&ok);
            if (!ok) {
                // SQLite may hand back an integer column's value as a double.
                const double d = v.toDouble(&ok);
                if (!ok || d != std::floor(d) || std::fabs(d) > 9.0e15) return std::nullopt;
                return QString::number(qlonglong(d));
            }
            return QString::number(n);
        }
        case FieldType::Float:
        case FieldType::Number: {
            const double d = v.toDouble(&ok);
            if (!ok || !std::isfinite(d)) return std::nullopt;
            return DoubleText(d);
        }
        case FieldType::Date: {
            const auto dt = ToDateAndTime(v);
            if (!dt) return std::nullopt;
            return DateText(dt->date);
        }
        case FieldType::Time: {
            const auto t = v.metaType().id() == QMetaType::QTime ? std::optional(v.toTime())
                                                                 : ParseTime(v.toString());
            if (!t || !t->isValid()) return std::nullopt;
            return TimeText(*t);
        }
        case FieldType::Timestamp: {
            const auto dt = ToDateAndTime(v);
            if (!dt) return std::nullopt;
            return DateText(dt->date) + QLatin1Char(' ') + TimeText(dt->time);
        }
        case FieldType::Bool: {
            if (v.metaType().id() == QMetaType::QString) {
                const QString s = v.toString().trimmed().toUpper();
                if (s == QLatin1String("T") || s == QLatin1String("V") ||
                    s == QLatin1String("TRUE") || s == QLatin1String("1"))
                    return QStringLiteral("T");
                if (s == QLatin1String("F") || s == QLatin1String("FALSE") ||
                    s == QLatin1String("0"))
                    return QStringLiteral("F");
                return std::nullopt;
            }
            return v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
        }
    }
    return std::nullopt;
}

std::optional<QVariant> ParseValue(QStringView raw, const QString* owned, bool quoted,
                                   const Field& f) {
    if (f.type == FieldType::Char) {
        if (!raw.isEmpty()) return QVariant(owned ? *owned : raw.toString());
        // "" is an empty text, which is not a null.
        return quoted ? QVariant(QStringLiteral("")) : QVariant();
    }
    const QStringView s = raw.trimmed();
    if (s.isEmpty()) return QVariant();
    switch (f.type) {
        case FieldType::Char:
            break;
        case FieldType::LongInt:
        case FieldType::Short: {
            const auto n = ParseInteger(s);
            if (!n) return std::nullopt;
            return QVariant(*n);
        }
        case FieldType::Float:
        case FieldType::Number: {
            // A decimal comma (inside quotes, where the separator cannot cut
            // it) is the engine's own number format: read as every amount
            // typed in the program is.
            const auto d = s.contains(u',') ? LerNumero(s.toString()) : ParseDouble(s);
            if (!d) return std::nullopt;
            return QVariant(*d);
        }
        case FieldType::Date: {
            const auto d = ParseDate(s);
            if (!d) return std::nullopt;
            return QVariant(*d);
        }
        case FieldType::Time: {
            const auto t = ParseTime(s);
            if (!t) return std::nullopt;
            return QVariant(*t);
        }
        case FieldType::Timestamp: {
            const auto dt = ParseTimestampParts(s);
            if (!dt) return std::nullopt;
            return QVariant::fromValue(*dt);
        }
        case FieldType::Bool: {
            auto is = [&](const char16_t* word) {
                return s.compare(QStringView(word), Qt::CaseInsensitive) == 0;
            };
            if (is(u"T") || is(u"TRUE") || is(u"1")) return QVariant(true);
            if (is(u"F") || is(u"FALSE") || is(u"0")) return QVariant(false);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString TypeWord(FieldType t) {
    switch (t) {
        case FieldType::LongInt:
        case FieldType::Short:
            return QStringLiteral("um número inteiro");
        case FieldType::Float:
        case FieldType::Number:
            return QStringLiteral("um número");
        case FieldType::Date:
            return QStringLiteral("uma data");
        case FieldType::Time:
            return QStringLiteral("uma hora");
        case FieldType::Timestamp:
            return QStringLiteral("uma data e hora");
        case FieldType::Bool:
            return QStringLiteral("um valor lógico (T ou F)");
        case FieldType::Char:
            break;
    }
    return QStringLiteral("um texto");
}

}  // namespace vardo::texttable
