/*
 * Reads INI text into an ordered list of sections, each an ordered list of key/value pairs, and
 * answers lookups by section and key without regard to case. Parsing stops at the first malformed
 * line and reports it by line number. Every lookup goes through find, which returns the first
 * section with the given name.
 */
#include "IniFile.h"

#include "ErrorText.h"

#include <QFile>
#include <QStringDecoder>

namespace vardo {

namespace {
// Decodes as UTF-8 when the bytes are valid UTF-8, otherwise as Windows-1252, so an older file
// with accented letters still reads correctly.
QString decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    QStringDecoder cp1252("windows-1252");
    return cp1252.decode(bytes);
}
}  // namespace

std::optional<IniFile> IniFile::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = FileErrorText(path, file);
        return std::nullopt;
    }
    return parse(file.readAll(), error);
}

std::optional<IniFile> IniFile::parse(const QByteArray& bytes, QString* error) {
    IniFile ini;
    Section* current = nullptr;
    const QStringList lines = decode(bytes).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i].trimmed();
        // A byte order mark is stripped only from the first line, where an editor would put it.
        if (i == 0 && line.startsWith(QChar(0xFEFF))) line = line.mid(1).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        auto fail = [&](const QString& why) -> std::optional<IniFile> {
            // Line numbers count from 1 and include blank and comment lines, so they match what an
            // editor shows.
            if (error) *error = QStringLiteral("linha %1: %2").arg(i + 1).arg(why);
            return std::nullopt;
        };
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3)
                return fail(QStringLiteral("cabeçalho de seção inválido"));
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A repeated section header continues the earlier section, so its pairs are appended
            // there instead of starting a second one.
            current = const_cast<Section*>(ini.find(name));
            if (!current) {
                ini.m_sections.push_back({name, {}});
                current = &ini.m_sections.back();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // An eq of -1 means there is no "=" and an eq of 0 means an empty key; both are rejected.
        if (eq <= 0) return fail(QStringLiteral("linha sem \"chave=valor\""));
        if (!current) return fail(QStringLiteral("valor fora de uma seção"));
        current->pairs.emplace_back(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return ini;
}

const IniFile::Section* IniFile::find(const QString& name) const {
    for (const auto& s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

bool IniFile::hasSection(const QString& section) const {
    return find(section) != nullptr;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    const Section* s = find(section);
    if (!s) return std::nullopt;
    for (const auto& [k, v] : s->pairs)
        if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const {
    return value(section, key).value_or(fallback);
}

IniFile::Pairs IniFile::section(const QString& section) const {
    const Section* s = find(section);
    return s ? s->pairs : Pairs{};
}

}  // namespace vardo
