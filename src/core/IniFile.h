#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vardo {

// A plain INI file: [section] headers and key=value lines, ";" or "#" comments.
// Section and key names compare without regard to case; keys keep their order,
// since a section may be handed on whole (the database parameters of
// VARDOnet.ini). Files may be UTF-8 or the Windows code page of older installs.
class IniFile {
public:
    using Pairs = std::vector<std::pair<QString, QString>>;

    // Reads the file; on a syntax error or read failure returns nothing and
    // puts the reason (line number included) in *error.
    static std::optional<IniFile> load(const QString& path, QString* error);
    static std::optional<IniFile> parse(const QByteArray& bytes, QString* error);

    bool hasSection(const QString& section) const;
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback) const;
    Pairs section(const QString& section) const;

private:
    struct Section {
        QString name;
        Pairs pairs;
    };
    const Section* find(const QString& name) const;
    std::vector<Section> m_sections;
};

}  // namespace vardo
