#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace vardo {

struct TableDef;

// A file of "key=value" lines, each key naming a column of some row: the
// common shape of the files that feed the register and the entry screens.
// Blank lines and lines starting with "#" or ";" are comments. Lines end in
// LF, CR LF or a lone CR. The text is UTF-8 when the whole file is valid
// UTF-8, Windows-1252 when it has no UTF-8 sequence at all; a file that mixes
// both is refused.
//
// The file is read one line at a time and only the values are kept, so a
// large file costs about its own size in memory; no line may be longer than
// a value can be.
class FieldFile {
public:
    // One "key=value" line: the column (index in its table), the file line
    // and where its value lies in the file's value store.
    struct Field {
        int column;
        int line;
        qsizetype offset;
        qsizetype length;
    };
    // The fields given for one row; firstLine is the line of its first field.
    struct Row {
        QString id;
        const TableDef* table = nullptr;
        int firstLine = 0;
        std::vector<Field> fields;
    };
    // Where a key's value goes: the row (any id the caller chooses; one row
    // per id), the table and the column.
    struct Target {
        QString rowId;
        const TableDef* table = nullptr;
        int column = -1;
    };
    // Names the target of a key; throws Rejection with the reason (the reader
    // adds the file and line) when the key names nothing.
    using Resolver = std::function<Target(const QString& key)>;

    // Reads the file. Refuses (Rejection) with "Arquivo <name>, linha <n>: ..."
    // a line that is not "key=value", a key the resolver refuses, a field given
    // twice (naming both lines), a line too long for any value and a file that
    // mixes encodings; an unreadable file with the system's reason.
    static FieldFile read(const QString& path, const Resolver& resolve);

    const QString& name() const { return m_name; }
    // Rows in the order their first field appears.
    const std::vector<Row>& rows() const { return m_rows; }
    // The field's value as typed, decoded and without blanks around it.
    QString value(const Field& field) const;
    // The line of the row's field for this column; 0 when the file gave none.
    static int lineOf(const Row& row, int column);

private:
    QString m_name;
    bool m_windows1252 = false;
    QByteArray m_values;  // every value of the file, one after the other
    std::vector<Row> m_rows;
};

// "Arquivo <name>, linha <n>: <why>"
QString FileLineMessage(const QString& path, int line, const QString& why);

}  // namespace vardo
