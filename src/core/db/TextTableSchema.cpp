/*
 * Reads a table's layout from an INI-style schema file into a Schema, writes a fresh schema text
 * from a list of fields, maps SQL column definitions and Qt result fields to Field, and sets one
 * key of an existing schema file. ReadSchema loads the file through IniFile, then checks FILETYPE,
 * CHARSET, DELIMITER and SEPARATOR before it collects the FieldN entries in number order. The name
 * table below is shared by both directions: reading matches any listed name case-insensitively,
 * while writing uses the first name listed for a type.
 */
#include "TextTableSchema.h"

#include "IniFile.h"
#include "TextTableCodePage.h"
#include "TextTableFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace vardo {

namespace texttable {

namespace {

struct FieldTypeName {
    const char* name;
    FieldType type;
};
// Several names map to one type, so the order matters: FieldTypeText returns the first match, and
// a Float field is written as FLOAT, never as MONEY or BCD, and a LongInt as LONGINT.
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
    // Reached only for a type with no entry in the table.
    return "CHAR";
}

// Strips one pair of surrounding double quotes and trims what they held, so `" VARYING "` gives
// `VARYING`; a value without both quotes, or a lone quote, comes back untouched and untrimmed.
QString Unquoted(const QString& value) {
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2).trimmed();
    return value;
}

}  // namespace

// Widths are fixed per column type (Integer 11, SmallInt 6, Numeric 20 with 4 decimals, Timestamp
// 23); only Char and VarChar keep the declared size, and a type the switch does not handle becomes
// Char of 255.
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

// Chosen by the Qt meta type the driver reports for a result column; any type not listed falls to
// Char, taking the driver's length when it is positive and 255 otherwise.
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

// On every failure a message naming only the file's base name goes to *error, so error must point
// to a string, and nothing is returned.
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
    // A missing FILETYPE is accepted as VARYING; compare gives nonzero for any other name, in any
    // letter case.
    if (!fileType.isEmpty() && fileType.compare(QLatin1String("VARYING"), Qt::CaseInsensitive)) {
        *error = QStringLiteral("O arquivo %1 é do tipo %2; só o tipo VARYING é aceito.")
                     .arg(shown, fileType);
        return std::nullopt;
    }
    s.charsetName = Unquoted(ini->value(table, QStringLiteral("CHARSET"), {}));
    s.charset = CharsetCodePage(s.charsetName);
    // A charset name that CharsetCodePage does not know stops the read here, before any field is
    // looked at.
    if (!s.charset) {
        *error = QStringLiteral("O conjunto de caracteres \"%1\" do arquivo %2 não é conhecido.")
                     .arg(s.charsetName, shown);
        return std::nullopt;
    }
    const QString delimiter = ini->value(table, QStringLiteral("DELIMITER"), QStringLiteral("\""));
    const QString separator = ini->value(table, QStringLiteral("SEPARATOR"), QStringLiteral(","));
    // Both default to one character when absent; each must be exactly one character and the two
    // must differ, otherwise a separator could not be told from a delimiter.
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
        // The text after "Field" must be a whole number of at least 1: "Field3" gives 3, while
        // "Field0" or "FieldX" are skipped rather than refused.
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
        // After sorting, the numbers must run 1, 2, 3 with no gap: with Field1 and Field3 only, i
        // = 1 meets n = 3 and the error says field 2 is missing.
        if (n != int(i) + 1) return bad(QStringLiteral("falta o campo %1").arg(i + 1));
        if (parts.size() < 2 || parts[0].trimmed().isEmpty())
            return bad(QStringLiteral("esperado nome,tipo,tamanho,decimais,posição"));
        Field f;
        f.name = parts[0].trimmed();
        const QString type = parts[1].trimmed();
        bool known = false;
        // No break is needed: the names are distinct, so at most one matches.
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

// The offset is the running sum of the widths before each field, padded to two digits like the
// decimals: widths 10 and 5 give "A,CHAR,10,00,00" and "B,LONGINT,5,00,10". Lines end in CRLF and
// names go through toLatin1.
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

}  // namespace texttable

using namespace texttable;

// A missing file counts as empty. The key's line in the table's section is replaced when found,
// inserted after the section header when not, and a missing section is appended with the entry at
// the end. QSaveFile leaves the old file in place unless the whole text is written and committed;
// success returns an empty result.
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
    // Chopping the carriage return lets both LF and CRLF files be read; dropping trailing blank
    // lines keeps an appended section from following a gap, and the output is always CRLF.
    for (auto& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    const QByteArray entry = key.toLatin1() + " = " + value.toLatin1();
    qsizetype section = -1;
    qsizetype sectionEnd = lines.size();
    // The scan stops at the first header after the matched one, so a section repeated later in the
    // file is never touched; when the matched section is the last, sectionEnd stays at the end of
    // the list.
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
        // Only the first line whose key matches in any letter case is replaced; later duplicates
        // are left as they are because done ends the loop.
        if (eq > 0 && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = entry;
            done = true;
        }
    }
    // The entry goes directly under the header, before the section's existing keys.
    if (!done) lines.insert(section + 1, entry);
    QSaveFile out(schFile);
    const QByteArray text = lines.join("\r\n") + "\r\n";
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        return Failure(WriteFailure(schFile, out));
    return {};
}

}  // namespace vardo
