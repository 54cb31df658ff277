#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace vardo {

class Database;
class Interaction;

// A declarant's register written as "campo=valor" lines: the declarant's own
// columns by name ("ctrNome=Loja Um"), "ContResp.<coluna>" for the person
// responsible, and "QuadSoc.N.<coluna>", "DocFisc.N.<coluna>" and
// "CtaServ.N.<coluna>" for the N-th partner, document series or account.
// Blank lines and lines starting with "#" or ";" are comments. Lines end in
// LF, CR LF or a lone CR. The text is UTF-8 when the whole file is valid
// UTF-8, Windows-1252 when it has no UTF-8 sequence at all; a file that mixes
// both is refused.
//
// The file is read one line at a time and only the values are kept, so a
// large file costs about its own size in memory; no line may be longer than
// a register value can be.
class DeclarantFile {
public:
    // One "campo=valor" line: the column (index in its table), the file line
    // and where its value lies in the file's value store.
    struct Field {
        int column;
        int line;
        qsizetype offset;
        qsizetype length;
    };
    // One register row: the declarant's, the responsible person's or a
    // numbered detail; firstLine is the line of its first field.
    struct Row {
        QString table;
        int firstLine = 0;
        std::vector<Field> fields;
    };

    // Reads the file. Refuses (Rejection) with "Arquivo <name>, linha <n>: ..."
    // a line that is not "campo=valor", an unknown field, a field given twice
    // (naming both lines), a line too long for any value and a file that
    // mixes encodings; an unreadable file with the system's reason.
    static DeclarantFile read(const QString& path);

    const QString& name() const { return m_name; }
    const Row& declarant() const { return m_declarant; }
    const std::vector<Row>& details() const { return m_details; }
    // The field's value as typed, decoded and without blanks around it.
    QString value(const Field& field) const;

private:
    QString m_name;
    bool m_windows1252 = false;
    QByteArray m_values;  // every value of the file, one after the other
    Row m_declarant;
    std::vector<Row> m_details;
};

// Registers the declarant a file describes, through the same rules as the
// register form, all of it or nothing (one transaction): the declarant row
// first, then each detail row in the order of the file. A refused field is
// named with its file line, and so is a refused detail row (with its first
// line). Returns the new declarant's registration number; throws Rejection
// or DbError, leaving nothing behind.
int AddDeclarantFromFile(Database& db, Interaction& ui, const QString& path);

}  // namespace vardo
