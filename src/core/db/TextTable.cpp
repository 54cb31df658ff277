#include "TextTable.h"

#include "CodePage.h"
#include "Dataset.h"
#include "ErrorText.h"
#include "IniFile.h"
#include "Schema.h"
#include "TableDef.h"
#include "rules/FieldHandlers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace vardo {

namespace {

// ---------------------------------------------------------------------------
// Character sets. Every charset the text driver names is a single-byte code
// page (CodePage).

// The names a schema file may carry, by code page. ANSII850 is the driver's
// "ANSI INTL850": Windows (ANSI) characters with the 850 sort order, which is
// what the receipt schemas are given before the receipt is read. The plain
// "ascii" and "intl" drivers are the DOS code pages.
struct CharsetName {
    const char* name;
    const char* codec;
};
constexpr CharsetName kCharsetNames[] = {
    {"ANSIINTL", "windows-1252"}, {"ANSII850", "windows-1252"}, {"ANSISPAN", "windows-1252"},
    {"ANSISWED", "windows-1252"}, {"DBWINUS0", "windows-1252"}, {"DBWINWE0", "windows-1252"},
    {"BLLT1US0", "windows-1252"}, {"ANSI", "windows-1252"},     {"WINDOWS-1252", "windows-1252"},
    {"CP1252", "windows-1252"},   {"WIN1252", "windows-1252"},  {"intl850", "IBM850"},
    {"DB850US0", "IBM850"},       {"DB850PT0", "IBM850"},       {"DB850BR0", "IBM850"},
    {"CP850", "IBM850"},          {"IBM850", "IBM850"},         {"ascii", "IBM437"},
    {"intl", "IBM437"},           {"DB437US0", "IBM437"},       {"CP437", "IBM437"},
    {"IBM437", "IBM437"},
};

// The character-set entry an export writes, as the reception server reads it
// in a package and writes it in a receipt: ANSI INTL850, the Windows code
// page. Older files say CHARSET = ANSIINTL, which reads the same. A schema
// without the entry is read as windows-1252 too.
const char kWriteCharsetEntry[] = "CharSet = \"ANSII850\"";
const char kWriteCodec[] = "windows-1252";

std::optional<QString> CodecForCharsetName(const QString& name) {
    for (const auto& n : kCharsetNames)
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(n.codec);
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Field types of the schema file.

enum class FieldType { Char, LongInt, Short, Float, Number, Date, Time, Timestamp, Bool };

struct FieldTypeName {
    const char* name;
    FieldType type;
};
constexpr FieldTypeName kFieldTypeNames[] = {
    {"CHAR", FieldType::Char},       {"LONGINT", FieldType::LongInt},
    {"SHORT", FieldType::Short},     {"FLOAT", FieldType::Float},
    {"NUMBER", FieldType::Number},   {"DATE", FieldType::Date},
    {"TIME", FieldType::Time},       {"TIMESTAMP", FieldType::Timestamp},
    {"BOOL", FieldType::Bool},       {"BOOLEAN", FieldType::Bool},
    {"MONEY", FieldType::Float},     {"BCD", FieldType::Float},
    {"AUTOINC", FieldType::LongInt}, {"INTEGER", FieldType::LongInt},
};

const char* FieldTypeText(FieldType t) {
    for (const auto& n : kFieldTypeNames)
        if (n.type == t) return n.name;
    return "CHAR";
}

struct Field {
    QString name;
    FieldType type = FieldType::Char;
    int width = 0;
    int decimals = 0;
};

Field FieldFromColumn(const ColumnDef& c) {
    switch (c.type) {
        case ColType::Integer:
            return {QString::fromLatin1(c.name), FieldType::LongInt, 11, 0};
        case ColType::SmallInt:
            return {QString::fromLatin1(c.name), FieldType::Short, 6, 0};
        case ColType::Numeric:
            return {QString::fromLatin1(c.name), FieldType::Float, 20, 4};
        case ColType::Char:
        case ColType::VarChar:
            return {QString::fromLatin1(c.name), FieldType::Char, c.size, 0};
        case ColType::Timestamp:
            return {QString::fromLatin1(c.name), FieldType::Timestamp, 23, 0};
    }
    return {QString::fromLatin1(c.name), FieldType::Char, 255, 0};
}

Field FieldFromResult(const QSqlField& f) {
    switch (f.metaType().id()) {
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return {f.name(), FieldType::Short, 6, 0};
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return {f.name(), FieldType::LongInt, 20, 0};
        case QMetaType::Double:
        case QMetaType::Float:
            return {f.name(), FieldType::Float, 20, 4};
        case QMetaType::QDate:
            return {f.name(), FieldType::Date, 10, 0};
        case QMetaType::QTime:
            return {f.name(), FieldType::Time, 12, 0};
        case QMetaType::QDateTime:
            return {f.name(), FieldType::Timestamp, 23, 0};
        case QMetaType::Bool:
            return {f.name(), FieldType::Bool, 1, 0};
        default:
            return {f.name(), FieldType::Char, f.length() > 0 ? int(f.length()) : 255, 0};
    }
}

// ---------------------------------------------------------------------------
// Values: the notation of docs/text-tables.md.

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

struct DateAndTime {
    QDate date;
    QTime time;
};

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

// A timestamp read from a file travels as its date and time until it is
// bound: building a local QDateTime asks the C library for the time zone and
// formatting it again for SQLite costs more than storing the row.
bool IsDateAndTime(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<DateAndTime>();
}

// The text the Qt SQLite driver stores for a local QDateTime.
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

// The timestamps of a row as QDateTime, for Qt SQL and for the record filter.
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

// The field's text in the data file, quoting included; nothing on failure.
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

// The field's value from its text in the data file (quotes already removed);
// nothing when the text is no value of the field's type. `owned`, when given,
// holds the same text as a string of its own, which a text field keeps
// instead of a copy.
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

QString DatabaseFile(Database& db) {
    return db.params().databaseName;
}

TextTableResult Failure(const QString& message) {
    return {false, message, 0};
}

// ---------------------------------------------------------------------------
// Export.

const QRegularExpression kSelectStarFrom(
    QStringLiteral(R"(^\s*select\s+\*\s+from\s+([A-Za-z_][A-Za-z0-9_]*)\b)"),
    QRegularExpression::CaseInsensitiveOption);

const TableDef* QueriedTable(const QString& query) {
    const auto m = kSelectStarFrom.match(query);
    if (!m.hasMatch()) return nullptr;
    const TableDef* t = FindTable(m.captured(1));
    return t ? t : FindTable(TextTableSourceName(m.captured(1)));
}

QByteArray SchemaText(const QString& table, const std::vector<Field>& fields) {
    QByteArray out;
    out += '[' + table.toLatin1() + "]\r\n";
    out += "FILETYPE = VARYING\r\n";
    out += QByteArray(kWriteCharsetEntry) + "\r\n";
    out += "DELIMITER = \"\r\n";
    out += "SEPARATOR = ,\r\n";
    int offset = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        out += QStringLiteral("Field%1 = %2,%3,%4,%5,%6\r\n")
                   .arg(i + 1)
                   .arg(f.name, QLatin1String(FieldTypeText(f.type)))
                   .arg(f.width)
                   .arg(f.decimals, 2, 10, QLatin1Char('0'))
                   .arg(offset, 2, 10, QLatin1Char('0'))
                   .toLatin1();
        offset += f.width;
    }
    return out;
}

QString WriteFailure(const QString& path, const QFileDevice& file) {
    return QStringLiteral("Não foi possível gravar o arquivo %1: %2.")
        .arg(QDir::toNativeSeparators(path), FileErrorText(path, file));
}

// ---------------------------------------------------------------------------
// Import.

struct Schema {
    QString charsetName;
    const CodePage* charset = nullptr;
    QChar delimiter = QLatin1Char('"');
    QChar separator = QLatin1Char(',');
    std::vector<Field> fields;
};

QString Unquoted(const QString& value) {
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2).trimmed();
    return value;
}

// A file of the folder by name, without regard to case: archives made on
// Windows do not keep the case of the names.
QString FindFile(const QString& folder, const QString& name) {
    const QString exact = QDir(folder).filePath(name);
    if (QFileInfo::exists(exact)) return exact;
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return QDir(folder).filePath(e);
    return exact;
}

std::optional<Schema> ReadSchema(const QString& schPath, const QString& table, QString* error) {
    const QString shown = QFileInfo(schPath).fileName();
    if (!QFileInfo::exists(schPath)) {
        *error = QStringLiteral("O arquivo %1 não foi encontrado.").arg(shown);
        return std::nullopt;
    }
    QString why;
    const auto ini = IniFile::load(schPath, &why);
    if (!ini) {
        *error = QStringLiteral("O arquivo %1 está mal formado (%2).").arg(shown, why);
        return std::nullopt;
    }
    if (!ini->hasSection(table)) {
        *error = QStringLiteral("O arquivo %1 não descreve a tabela %2.").arg(shown, table);
        return std::nullopt;
    }
    Schema s;
    const QString fileType = Unquoted(ini->value(table, QStringLiteral("FILETYPE"), {}));
    if (!fileType.isEmpty() && fileType.compare(QLatin1String("VARYING"), Qt::CaseInsensitive)) {
        *error = QStringLiteral("O arquivo %1 é do tipo %2; só o tipo VARYING é aceito.")
                     .arg(shown, fileType);
        return std::nullopt;
    }
    s.charsetName = Unquoted(ini->value(table, QStringLiteral("CHARSET"), {}));
    const auto codec = s.charsetName.isEmpty() ? std::optional<QString>(QLatin1String(kWriteCodec))
                                               : CodecForCharsetName(s.charsetName);
    if (codec) s.charset = CodePage::find(*codec);
    if (!s.charset) {
        *error = QStringLiteral("O conjunto de caracteres \"%1\" do arquivo %2 não é conhecido.")
                     .arg(s.charsetName, shown);
        return std::nullopt;
    }
    const QString delimiter = ini->value(table, QStringLiteral("DELIMITER"), QStringLiteral("\""));
    const QString separator = ini->value(table, QStringLiteral("SEPARATOR"), QStringLiteral(","));
    if (delimiter.size() != 1 || separator.size() != 1 || delimiter == separator) {
        *error = QStringLiteral("O arquivo %1 tem delimitador ou separador inválido.").arg(shown);
        return std::nullopt;
    }
    s.delimiter = delimiter[0];
    s.separator = separator[0];
    // FieldN entries, in the order of N whatever their order in the file.
    std::vector<std::pair<int, QString>> numbered;
    for (const auto& [key, value] : ini->section(table)) {
        if (!key.startsWith(QLatin1String("Field"), Qt::CaseInsensitive)) continue;
        bool ok = false;
        const int n = key.mid(5).toInt(&ok);
        if (!ok || n < 1) continue;
        numbered.emplace_back(n, value);
    }
    std::sort(numbered.begin(), numbered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < numbered.size(); ++i) {
        const auto& [n, value] = numbered[i];
        const QStringList parts = value.split(QLatin1Char(','));
        auto bad = [&](const QString& why) {
            *error = QStringLiteral("O arquivo %1 tem a linha Field%2 inválida: %3.")
                         .arg(shown)
                         .arg(n)
                         .arg(why);
            return std::nullopt;
        };
        if (n != int(i) + 1) return bad(QStringLiteral("falta o campo %1").arg(i + 1));
        if (parts.size() < 2 || parts[0].trimmed().isEmpty())
            return bad(QStringLiteral("esperado nome,tipo,tamanho,decimais,posição"));
        Field f;
        f.name = parts[0].trimmed();
        const QString type = parts[1].trimmed();
        bool known = false;
        for (const auto& t : kFieldTypeNames)
            if (type.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) {
                f.type = t.type;
                known = true;
            }
        if (!known) return bad(QStringLiteral("tipo %1 desconhecido").arg(type));
        f.width = parts.size() > 2 ? parts[2].trimmed().toInt() : 0;
        f.decimals = parts.size() > 3 ? parts[3].trimmed().toInt() : 0;
        s.fields.push_back(f);
    }
    if (s.fields.empty()) {
        *error = QStringLiteral("O arquivo %1 não descreve nenhum campo.").arg(shown);
        return std::nullopt;
    }
    return s;
}

// Reads the data file record by record. A text field may hold line breaks,
// so a record may take several lines of the file; `line()` is the first.
class RecordReader {
public:
    RecordReader(const QString& path, const Schema& schema) : m_file(path), m_schema(schema) {}
    bool open() { return m_file.open(QIODevice::ReadOnly); }
    const QFile& file() const { return m_file; }
    qint64 line() const { return m_firstLine; }

    enum class Next { Record, End, Error };
    // Fills `values` with the record's typed values; on Error `error` says why.
    Next next(QVariantList& values, QString& error) {
        QString text;
        if (!readLine(text)) {
            if (!m_readError) return Next::End;
            error = m_readErrorText;
            return Next::Error;
        }
        m_firstLine = m_lineNo;
        values.clear();
        const auto& fields = m_schema.fields;
        qsizetype pos = 0;
        int index = 0;
        const QChar q = m_schema.delimiter;
        const QChar sep = m_schema.separator;
        while (true) {
            QString owned;  // a quoted field's text
            QStringView raw;
            bool quoted = false;
            if (pos < text.size() && text[pos] == q) {
                quoted = true;
                ++pos;
                const qsizetype close = text.indexOf(q, pos);
                if (close >= 0 && (close + 1 >= text.size() || text[close + 1] != q)) {
                    // The usual text: all of it on this line, no quote inside.
                    owned = text.mid(pos, close - pos);
                    pos = close + 1;
                } else if (!readQuoted(text, pos, owned, error)) {
                    return Next::Error;
                }
                raw = owned;
                if (pos < text.size() && text[pos] != sep) {
                    error = QStringLiteral(
                                "caractere inesperado depois do texto entre aspas no "
                                "campo %1")
                                .arg(index + 1);
                    return Next::Error;
                }
            } else {
                qsizetype end = text.indexOf(sep, pos);
                if (end < 0) end = text.size();
                raw = QStringView(text).mid(pos, end - pos);
                if (raw.contains(q)) {
                    error = QStringLiteral("aspas no meio do campo %1").arg(index + 1);
                    return Next::Error;
                }
                pos = end;
            }
            if (index >= int(fields.size())) {
                error = QStringLiteral("a linha tem mais campos que os %1 da tabela")
                            .arg(fields.size());
                return Next::Error;
            }
            const Field& f = fields[size_t(index)];
            // Text from a DOS code page may hold characters the Windows one
            // lacks; stored, they would block every backup and package.
            if (f.type == FieldType::Char && m_schema.charset != &CodePage::windows1252()) {
                const QString bad = CodePage::windows1252().missing(raw);
                if (!bad.isEmpty()) {
                    error = QStringLiteral(
                                "o campo %1 (%2) tem o caractere \"%3\", que não pode "
                                "ser enviado à Prefeitura")
                                .arg(index + 1)
                                .arg(f.name, bad);
                    return Next::Error;
                }
            }
            const auto value = ParseValue(raw, quoted ? &owned : nullptr, quoted, f);
            if (!value) {
                error = QStringLiteral("o campo %1 (%2) deveria ser %3 e é \"%4\"")
                            .arg(index + 1)
                            .arg(f.name, TypeWord(f.type), raw);
                return Next::Error;
            }
            values.append(std::move(*value));
            ++index;
            if (pos >= text.size()) break;
            ++pos;  // the separator
        }
        if (index != int(fields.size())) {
            error = QStringLiteral("a linha tem %1 campos e a tabela, %2")
                        .arg(index)
                        .arg(fields.size());
            return Next::Error;
        }
        return Next::Record;
    }

private:
    // A quoted text that holds doubled quotes or goes on in the next lines of
    // the file; `pos` is past its opening quote and ends past its closing one.
    bool readQuoted(QString& text, qsizetype& pos, QString& out, QString& error) {
        const QChar q = m_schema.delimiter;
        while (true) {
            const qsizetype close = text.indexOf(q, pos);
            if (close < 0) {
                out += QStringView(text).mid(pos);
                out += m_lastBreak;
                if (m_lastBreak.isEmpty() || !readLine(text)) {
                    error = m_readError ? m_readErrorText
                                        : QStringLiteral("texto sem as aspas de fechamento");
                    return false;
                }
                pos = 0;
                continue;
            }
            out += QStringView(text).mid(pos, close - pos);
            if (close + 1 < text.size() && text[close + 1] == q) {
                out += q;
                pos = close + 2;
                continue;
            }
            pos = close + 1;
            return true;
        }
    }

    // The next line of the file without its line break; the break is kept
    // aside for a text that goes on in the next line.
    bool readLine(QString& out) {
        if (m_file.atEnd()) return false;
        QByteArray bytes = m_file.readLine();
        if (bytes.isEmpty() && m_file.error() != QFileDevice::NoError) {
            m_readError = true;
            m_readErrorText = FileErrorText(m_file.fileName(), m_file);
            return false;
        }
        ++m_lineNo;
        m_lastBreak.clear();
        if (bytes.endsWith('\n')) {
            bytes.chop(1);
            m_lastBreak = QStringLiteral("\n");
            if (bytes.endsWith('\r')) {
                bytes.chop(1);
                m_lastBreak = QStringLiteral("\r\n");
            }
        }
        out = m_schema.charset->decode(bytes);
        return true;
    }

    QFile m_file;
    const Schema& m_schema;
    qint64 m_lineNo = 0;
    qint64 m_firstLine = 0;
    QString m_lastBreak;
    bool m_readError = false;
    QString m_readErrorText;
};

// A value of the file converted, in place, for the column it goes into;
// false, and the value as it was, when it does not fit.
bool ForColumn(QVariant& v, const ColumnDef* c) {
    if (!c || v.isNull()) return true;
    const int type = v.metaType().id();
    bool ok = true;
    switch (c->type) {
        case ColType::Integer:
        case ColType::SmallInt: {
            if (type == QMetaType::LongLong) return true;
            if (type == QMetaType::Double) {
                const double d = v.toDouble();
                if (d != std::floor(d)) return false;
                v = qlonglong(d);
                return true;
            }
            qlonglong n = v.toLongLong(&ok);
            if (!ok) n = v.toString().trimmed().toLongLong(&ok);
            if (!ok) return false;
            v = n;
            return true;
        }
        case ColType::Numeric: {
            if (type == QMetaType::Double) return true;
            const double d =
                type == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
            if (!ok) return false;
            v = d;
            return true;
        }
        case ColType::Char:
        case ColType::VarChar:
            if (type == QMetaType::QString) return true;
            if (type == QMetaType::Double)
                v = DoubleText(v.toDouble());
            else if (type == QMetaType::QDateTime || IsDateAndTime(v))
                v = *ValueText(v, {QString(), FieldType::Timestamp, 0, 0});
            else
                v = v.toString();
            return true;
        case ColType::Timestamp: {
            if (IsDateAndTime(v)) return true;
            const auto dt = ToDateAndTime(v);
            if (!dt) return false;
            v = QVariant::fromValue(*dt);
            return true;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Storing the rows of an import.

// A row the table refused, with the line of the file it came from.
struct RowRefused {
    qint64 line;
    DbError error;
};

// Takes the rows of an import in file order and stores them, perhaps some
// at a time; throws RowRefused for the first row the table refuses and
// DbError for anything else.
class RowWriter {
public:
    virtual ~RowWriter() = default;
    virtual void add(const QVariantList& row, qint64 line) = 0;
    virtual void finish() = 0;
};

// Through Qt SQL, on any engine: a statement per row costs a round trip (and
// Qt's own work per statement), so full chunks of rows go in one multi-row
// insert, prepared once, and the rest in one more at the end. A chunk the
// database refuses is stored again row by row, which finds the line to blame;
// on PostgreSQL that needs a savepoint before each chunk, as a failed
// statement spoils the rest of the transaction. A chunk may also fail where
// its rows one by one go through: an update of the same key twice in one
// statement, which PostgreSQL refuses.
class ChunkedWriter : public RowWriter {
public:
    ChunkedWriter(Database& db, const QString& head, int columns, const QString& tail)
        : m_db(db),
          m_head(head),
          m_columns(columns),
          m_tail(tail),
          m_chunkRows(std::clamp(kMaxParameters / std::max(columns, 1), 1, kMaxChunkRows)) {
        m_single = m_db.prepare(sql(1));
        m_pending.reserve(qsizetype(m_chunkRows) * columns);
        m_lines.reserve(size_t(m_chunkRows));
    }

    void add(const QVariantList& row, qint64 line) override {
        m_pending.append(row);
        m_lines.push_back(line);
        if (int(m_lines.size()) == m_chunkRows) {
            if (!m_chunk) m_chunk = m_db.prepare(sql(m_chunkRows));
            store(*m_chunk);
        }
    }

    void finish() override {
        if (m_lines.empty()) return;
        if (m_lines.size() == 1) {
            storeRowByRow();
            return;
        }
        QSqlQuery rest = m_db.prepare(sql(int(m_lines.size())));
        store(rest);
    }

private:
    // SQLite takes at most 32,766 parameters in a statement, PostgreSQL 65,535.
    static constexpr int kMaxParameters = 32000;
    static constexpr int kMaxChunkRows = 250;

    QString sql(int rows) const {
        QString marks = QStringLiteral("(?");
        for (int c = 1; c < m_columns; ++c) marks += QStringLiteral(", ?");
        marks += QLatin1Char(')');
        QString out = m_head;
        out.reserve(m_head.size() + rows * (marks.size() + 2) + m_tail.size());
        for (int r = 0; r < rows; ++r) {
            if (r) out += QStringLiteral(", ");
            out += marks;
        }
        return out + m_tail;
    }

    void store(QSqlQuery& statement) {
        const bool postgres = m_db.engine() == Engine::PostgreSQL;
        if (postgres) m_db.savepoint(kChunkSavepoint);
        bool stored = true;
        try {
            Database::run(statement, m_pending);
        } catch (const DbError&) {
            stored = false;
        }
        if (stored) {
            if (postgres) m_db.releaseSavepoint(kChunkSavepoint);
        } else {
            // SQLite has already undone the failed statement alone.
            if (postgres) m_db.rollbackToSavepoint(kChunkSavepoint);
            storeRowByRow();
            if (postgres) m_db.releaseSavepoint(kChunkSavepoint);
        }
        m_pending.clear();
        m_lines.clear();
    }

    void storeRowByRow() {
        QVariantList row;
        for (size_t r = 0; r < m_lines.size(); ++r) {
            row = m_pending.mid(qsizetype(r) * m_columns, m_columns);
            try {
                Database::run(m_single, row);
            } catch (const DbError& e) {
                throw RowRefused{m_lines[r], e};
            }
        }
        m_pending.clear();
        m_lines.clear();
    }

    static inline const QString kChunkSavepoint = QStringLiteral("text_table_chunk");

    Database& m_db;
    const QString m_head;  // "insert into T (columns) values "
    const int m_columns;
    const QString m_tail;  // the conflict clause, or nothing
    const int m_chunkRows;
    QSqlQuery m_single;
    std::optional<QSqlQuery> m_chunk;
    QVariantList m_pending;  // the values of the rows not yet stored, row after row
    std::vector<qint64> m_lines;
};

// On SQLite, straight through the library on the connection's own handle,
// inside the transaction the import holds: binding through Qt SQL costs
// several times what SQLite spends storing the row. Values are bound as the
// Qt driver binds them, so the rows are stored exactly as it would store them.
class SqliteWriter : public RowWriter {
public:
    // Nothing when the connection is no SQLite one.
    static std::unique_ptr<SqliteWriter> open(Database& db, const QString& sql) {
        const QVariant h = db.handle().driver()->handle();
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
        sqlite3* handle = *static_cast<sqlite3* const*>(h.constData());
        if (!handle) return nullptr;
        return std::unique_ptr<SqliteWriter>(new SqliteWriter(handle, sql));
    }
    ~SqliteWriter() override { sqlite3_finalize(m_statement); }

    void add(const QVariantList& row, qint64 line) override {
        sqlite3_reset(m_statement);
        for (int i = 0; i < int(row.size()) && i < m_parameters; ++i) {
            const int rc = bind(i + 1, row[i]);
            if (rc != SQLITE_OK) throw RowRefused{line, error()};
        }
        if (sqlite3_step(m_statement) != SQLITE_DONE) {
            // The error of a step is the statement's to report: reset gives it.
            sqlite3_reset(m_statement);
            throw RowRefused{line, error()};
        }
    }

    void finish() override { sqlite3_reset(m_statement); }

private:
    SqliteWriter(sqlite3* handle, const QString& sql) : m_handle(handle), m_sql(sql) {
        if (sqlite3_prepare16_v2(m_handle, m_sql.utf16(), -1, &m_statement, nullptr) != SQLITE_OK) {
            const DbError e = error();
            sqlite3_finalize(m_statement);
            throw e;
        }
        m_parameters = sqlite3_bind_parameter_count(m_statement);
    }

    DbError error() const {
        return DbError(m_sql, QString::fromUtf8(sqlite3_errmsg(m_handle)),
                       QString::number(sqlite3_extended_errcode(m_handle)), Engine::SQLite);
    }

    int bind(int at, const QVariant& v) {
        if (v.isNull()) return sqlite3_bind_null(m_statement, at);
        switch (v.metaType().id()) {
            case QMetaType::QString: {
                // The row outlives the step, so the text need not be copied.
                const QString& s = *static_cast<const QString*>(v.constData());
                return sqlite3_bind_text16(m_statement, at, s.utf16(),
                                           int(s.size() * sizeof(QChar)), SQLITE_STATIC);
            }
            case QMetaType::Int:
            case QMetaType::Bool:
                return sqlite3_bind_int(m_statement, at, v.toInt());
            case QMetaType::UInt:
            case QMetaType::LongLong:
                return sqlite3_bind_int64(m_statement, at, v.toLongLong());
            case QMetaType::Double:
                return sqlite3_bind_double(m_statement, at, v.toDouble());
            case QMetaType::QDateTime:
                return bindText(at, v.toDateTime().toString(Qt::ISODateWithMs));
            case QMetaType::QTime:
                return bindText(at, v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
            default:
                break;
        }
        if (IsDateAndTime(v))
            return bindText(at, IsoText(*static_cast<const DateAndTime*>(v.constData())));
        return bindText(at, v.toString());
    }

    int bindText(int at, const QString& s) {
        return sqlite3_bind_text16(m_statement, at, s.utf16(), int(s.size() * sizeof(QChar)),
                                   SQLITE_TRANSIENT);
    }

    sqlite3* m_handle;
    const QString m_sql;
    sqlite3_stmt* m_statement = nullptr;
    int m_parameters = 0;
};

}  // namespace

// ---------------------------------------------------------------------------

QVariant TextRecord::value(const QString& column) const {
    for (qsizetype i = 0; i < m_columns.size() && i < m_values.size(); ++i)
        if (m_columns[i].compare(column, Qt::CaseInsensitive) == 0) return m_values[i];
    return {};
}

bool IsBufferedTextTable(const QString& localTable) {
    static const char* const kBuffered[] = {
        "ServPrest", "ServTom", "MovCtaServ", "IdProf",    "CtaServ", "CadTomPrest", "EquipDia",
        "CCivObra",  "Escrit",  "CompImp",    "DclMensal", "GuiaPag", "Recibo"};
    for (const char* t : kBuffered)
        if (localTable.compare(QLatin1String(t), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString TextTableSourceName(const QString& localTable) {
    QString name = localTable;
    const qsizetype at = name.indexOf(QLatin1String("_dupla"), 0, Qt::CaseInsensitive);
    if (at >= 0) name.remove(at, 6);
    return name;
}

TextTableResult ExportTableToText(Database& db, const QString& fileName, const QString& folder,
                                  const QString& query, const QVariantList& binds) {
    const QString table = QFileInfo(fileName).completeBaseName();
    const QString txtPath = QDir(folder).filePath(table + QStringLiteral(".txt"));
    const QString schPath = QDir(folder).filePath(table + QStringLiteral(".sch"));
    // An earlier pair goes first: a failed export must not leave an old table
    // behind to be taken for the new one.
    for (const QString& p : {txtPath, schPath})
        if (QFileInfo::exists(p) && !QFile::remove(p))
            return Failure(QStringLiteral("Não foi possível substituir o arquivo %1.")
                               .arg(QDir::toNativeSeparators(p)));

    const CodePage& cs = CodePage::windows1252();

    TextTableResult result;
    try {
        QSqlQuery q = db.exec(query, binds);
        const QSqlRecord rec = q.record();
        const TableDef* def = QueriedTable(query);
        std::vector<Field> fields;
        for (int i = 0; i < rec.count(); ++i) {
            const ColumnDef* c = def ? FindColumn(*def, rec.fieldName(i)) : nullptr;
            Field f = c ? FieldFromColumn(*c) : FieldFromResult(rec.field(i));
            f.name = c ? QString::fromLatin1(c->name) : rec.fieldName(i);
            if (f.width <= 0) f.width = 1;
            fields.push_back(f);
        }

        QSaveFile txt(txtPath);
        if (!txt.open(QIODevice::WriteOnly)) return Failure(WriteFailure(txtPath, txt));
        QByteArray line;
        while (q.next()) {
            line.clear();
            for (int i = 0; i < int(fields.size()); ++i) {
                if (i) line += ',';
                const QVariant v = q.value(i);
                const auto text = ValueText(v, fields[size_t(i)]);
                if (!text)
                    return Failure(QStringLiteral("A tabela %1 tem na coluna %2 um valor que não é "
                                                  "%3: \"%4\".")
                                       .arg(table, fields[size_t(i)].name,
                                            TypeWord(fields[size_t(i)].type), v.toString()));
                if (!cs.encode(*text, line))
                    return Failure(
                        QStringLiteral("A tabela %1 tem na coluna %2 caracteres que o arquivo "
                                       "texto (windows-1252) não aceita: \"%3\".")
                            .arg(table, fields[size_t(i)].name, v.toString()));
            }
            line += "\r\n";
            if (txt.write(line) != line.size()) return Failure(WriteFailure(txtPath, txt));
            ++result.rows;
        }
        if (!txt.commit()) return Failure(WriteFailure(txtPath, txt));

        QSaveFile sch(schPath);
        const QByteArray schema = SchemaText(table, fields);
        if (!sch.open(QIODevice::WriteOnly) || sch.write(schema) != schema.size() ||
            !sch.commit()) {
            QFile::remove(txtPath);
            return Failure(WriteFailure(schPath, sch));
        }
    } catch (const DbError& e) {
        QFile::remove(txtPath);
        return Failure(
            QStringLiteral("Tabela %1: %2").arg(table, DatabaseErrorText(e, DatabaseFile(db))));
    }
    return result;
}

TextTableResult ImportTextTable(Database& db, const QString& textFilePath,
                                const QString& localTable, bool buffered,
                                const TextRecordFilter& filter, ImportMode mode) {
    const QString source = TextTableSourceName(localTable);
    const QString folder = QFileInfo(textFilePath).absolutePath();
    const QString txtPath = FindFile(folder, source + QStringLiteral(".txt"));
    const QString schPath = FindFile(folder, source + QStringLiteral(".sch"));
    const QString txtName = QFileInfo(txtPath).fileName();

    QString why;
    const auto schema = ReadSchema(schPath, source, &why);
    if (!schema) return Failure(QStringLiteral("Tabela %1: %2").arg(localTable, why));

    // Columns by name: every column of the file must have its place in the table.
    const TableDef* def = FindTable(localTable);
    if (!def) def = FindTable(source);
    QStringList columns;
    std::vector<const ColumnDef*> columnDefs;
    std::vector<bool> multiLines;
    try {
        if (!db.tableExists(localTable))
            return Failure(
                QStringLiteral("A tabela %1 não existe no banco de dados.").arg(localTable));
        const QStringList existing = ExistingColumns(db, localTable);
        for (const Field& f : schema->fields) {
            if (!existing.contains(f.name.toLower()))
                return Failure(QStringLiteral("Tabela %1: a coluna %2 do arquivo %3 não existe na "
                                              "tabela.")
                                   .arg(localTable, f.name, txtName));
            if (columns.contains(f.name, Qt::CaseInsensitive))
                return Failure(QStringLiteral("Tabela %1: a coluna %2 aparece duas vezes no "
                                              "arquivo %3.")
                                   .arg(localTable, f.name, QFileInfo(schPath).fileName()));
            columns << f.name;
            columnDefs.push_back(def ? FindColumn(*def, f.name) : nullptr);
            multiLines.push_back(MultiLineColumn(f.name));
        }
    } catch (const DbError& e) {
        return Failure(QStringLiteral("Tabela %1: %2")
                           .arg(localTable, DatabaseErrorText(e, DatabaseFile(db))));
    }

    const QString head = QStringLiteral("insert into %1 (%2) values ")
                             .arg(localTable, columns.join(QStringLiteral(", ")));
    QString tail;
    if (mode == ImportMode::AppendOrUpdate && def && !def->primaryKey.empty()) {
        QStringList key;
        for (const char* k : def->primaryKey) {
            if (!columns.contains(QLatin1String(k), Qt::CaseInsensitive))
                return Failure(QStringLiteral("Tabela %1: o arquivo %2 não tem a coluna %3 da "
                                              "chave.")
                                   .arg(localTable, txtName, QLatin1String(k)));
            key << QString::fromLatin1(k);
        }
        QStringList sets;
        for (const QString& c : columns)
            if (!key.contains(c, Qt::CaseInsensitive))
                sets << QStringLiteral("%1 = excluded.%1").arg(c);
        tail = QStringLiteral(" on conflict (%1) do ").arg(key.join(QStringLiteral(", ")));
        tail += sets.isEmpty() ? QStringLiteral("nothing")
                               : QStringLiteral("update set ") + sets.join(QStringLiteral(", "));
    }

    auto lineFailure = [&](qint64 line, const QString& text) {
        return Failure(QStringLiteral("Tabela %1, linha %2 do arquivo %3: %4.")
                           .arg(localTable)
                           .arg(line)
                           .arg(txtName, text));
    };

    // One pass over the file, every row to the writer; `dateTimes` hands the
    // timestamps over as QDateTime, which Qt SQL and the record filter take.
    auto pass = [&](RowWriter* writer, bool dateTimes, TextTableResult& result) -> bool {
        RecordReader reader(txtPath, *schema);
        if (!reader.open()) {
            result = Failure(QStringLiteral("Tabela %1: não foi possível ler o arquivo %2: %3.")
                                 .arg(localTable, txtName, FileErrorText(txtPath, reader.file())));
            return false;
        }
        QVariantList values;
        QString error;
        while (true) {
            const auto next = reader.next(values, error);
            if (next == RecordReader::Next::End) break;
            if (next == RecordReader::Next::Error) {
                result = lineFailure(reader.line(), error);
                return false;
            }
            for (qsizetype i = 0; i < values.size(); ++i) {
                if (!ForColumn(values[i], columnDefs[size_t(i)])) {
                    result = lineFailure(reader.line(),
                                         QStringLiteral("o valor \"%1\" não cabe na coluna %2")
                                             .arg(IsDateAndTime(values[i])
                                                      ? IsoText(*static_cast<const DateAndTime*>(
                                                            values[i].constData()))
                                                      : values[i].toString(),
                                                  columns[i]));
                    return false;
                }
                // What the program refuses from a person it refuses from a
                // file: a text past its column's length or with control
                // characters, a number past its type's range. Timestamps
                // were read as valid dates and times already.
                const ColumnDef* c = columnDefs[size_t(i)];
                if (c && c->type != ColType::Timestamp &&
                    !FitsColumn(*c, multiLines[size_t(i)], values[i])) {
                    try {
                        values[i] = CheckColumnValue(*def, int(c - def->columns.data()), values[i]);
                    } catch (const ColumnRejection& refused) {
                        QString why = refused.message();
                        if (why.endsWith(QLatin1Char('.'))) why.chop(1);
                        if (!why.isEmpty()) why[0] = why[0].toLower();
                        result = lineFailure(reader.line(), why);
                        return false;
                    }
                }
            }
            if (dateTimes) WithDateTimes(values);
            if (filter && !filter(TextRecord(columns, values))) continue;
            writer->add(values, reader.line());
            ++result.rows;
        }
        writer->finish();
        return true;
    };

    TextTableResult result;
    // The buffered path of the old engine applied its rows at the end; the one
    // transaction below does the same for every table, so the flag needs no
    // reading of its own.
    (void)buffered;
    // Inside a transaction of the caller's, a failed import undoes only
    // itself, and the caller's work (on PostgreSQL, its whole transaction)
    // goes on.
    const bool nested = db.inTransaction();
    const QString savepoint = QStringLiteral("text_table_import");
    auto undo = [&] {
        if (!nested) return;
        db.rollbackToSavepoint(savepoint);
        try {
            db.releaseSavepoint(savepoint);
        } catch (const DbError&) {
        }
    };
    try {
        Transaction tx(db);
        if (nested) db.savepoint(savepoint);
        if (mode == ImportMode::Copy) db.exec(QStringLiteral("delete from %1").arg(localTable));
        bool passed = false;
        {
            std::unique_ptr<RowWriter> writer;
            if (db.engine() == Engine::SQLite) {
                QStringList marks;
                for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
                writer = SqliteWriter::open(
                    db, head + u'(' + marks.join(QStringLiteral(", ")) + u')' + tail);
            }
            const bool direct = writer != nullptr;
            if (!writer)
                writer = std::make_unique<ChunkedWriter>(db, head, int(columns.size()), tail);
            passed = pass(writer.get(), !direct || filter, result);
        }
        if (!passed) {
            undo();
            return result;
        }
        if (nested) db.releaseSavepoint(savepoint);
        tx.commit();
    } catch (const RowRefused& refused) {
        undo();
        const DbError& e = refused.error;
        return lineFailure(refused.line, e.isDuplicateKey()
                                             ? QStringLiteral("a chave já existe na tabela")
                                             : DatabaseErrorText(e, DatabaseFile(db)));
    } catch (const DbError& e) {
        undo();
        return Failure(QStringLiteral("Tabela %1: %2")
                           .arg(localTable, DatabaseErrorText(e, DatabaseFile(db))));
    }
    return result;
}

TextTableResult ReadTextTable(const QString& textFilePath, const QString& table,
                              const std::function<bool(const TextRecord&)>& each) {
    const QString folder = QFileInfo(textFilePath).absolutePath();
    const QString txtPath = FindFile(folder, table + QStringLiteral(".txt"));
    const QString schPath = FindFile(folder, table + QStringLiteral(".sch"));
    const QString txtName = QFileInfo(txtPath).fileName();
    QString why;
    const auto schema = ReadSchema(schPath, table, &why);
    if (!schema) return Failure(QStringLiteral("Tabela %1: %2").arg(table, why));
    QStringList columns;
    for (const Field& f : schema->fields) columns << f.name;
    RecordReader reader(txtPath, *schema);
    if (!reader.open())
        return Failure(QStringLiteral("Tabela %1: não foi possível ler o arquivo %2: %3.")
                           .arg(table, txtName, FileErrorText(txtPath, reader.file())));
    TextTableResult result;
    QVariantList values;
    QString error;
    while (true) {
        const auto next = reader.next(values, error);
        if (next == RecordReader::Next::End) break;
        if (next == RecordReader::Next::Error)
            return Failure(QStringLiteral("Tabela %1, linha %2 do arquivo %3: %4.")
                               .arg(table)
                               .arg(reader.line())
                               .arg(txtName, error));
        ++result.rows;
        WithDateTimes(values);
        if (!each(TextRecord(columns, values))) break;
    }
    return result;
}

TextTableResult SetTextTableSchemaEntry(const QString& schFile, const QString& table,
                                        const QString& key, const QString& value) {
    QByteArray bytes;
    {
        QFile in(schFile);
        if (in.exists()) {
            if (!in.open(QIODevice::ReadOnly))
                return Failure(
                    QStringLiteral("Não foi possível ler o arquivo %1: %2.")
                        .arg(QDir::toNativeSeparators(schFile), FileErrorText(schFile, in)));
            bytes = in.readAll();
        }
    }
    // Schema files are plain ASCII; lines are kept as they are but for the one set.
    QList<QByteArray> lines = bytes.split('\n');
    for (auto& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    const QByteArray entry = key.toLatin1() + " = " + value.toLatin1();
    qsizetype section = -1;
    qsizetype sectionEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = QString::fromLatin1(lines[i]).trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            if (section >= 0) {
                sectionEnd = i;
                break;
            }
            if (t.mid(1, t.size() - 2).trimmed().compare(table, Qt::CaseInsensitive) == 0)
                section = i;
        }
    }
    bool done = false;
    if (section < 0) {
        lines << '[' + table.toLatin1() + ']' << entry;
        done = true;
    }
    for (qsizetype i = section + 1; !done && i < sectionEnd; ++i) {
        const QString t = QString::fromLatin1(lines[i]);
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq > 0 && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) lines.insert(section + 1, entry);
    QSaveFile out(schFile);
    const QByteArray text = lines.join("\r\n") + "\r\n";
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        return Failure(WriteFailure(schFile, out));
    return {};
}

}  // namespace vardo
