/*
 * Runs a query and writes its result as a text table: a data file of comma-separated lines in
 * windows-1252, then its schema file. Column types come from the program's table definition when
 * the query reads a whole known table, and from the result record otherwise. The data file goes
 * through QSaveFile and is committed before the schema is written. A schema or database failure
 * removes the data file again.
 */
#include "TextTable.h"

#include "CodePage.h"
#include "Schema.h"
#include "TextTableFailure.h"
#include "TextTableNotation.h"
#include "TextTableSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlRecord>

namespace vardo {

using namespace texttable;

namespace {

// Captures the table name of a query that opens with "select * from T"; any clause after the name
// may follow, but a column list or join before it does not match.
const QRegularExpression kSelectStarFrom(
    QStringLiteral(R"(^\s*select\s+\*\s+from\s+([A-Za-z_][A-Za-z0-9_]*)\b)"),
    QRegularExpression::CaseInsensitiveOption);

// The definition is looked up by the name as written first, then by its TextTableSourceName, so a
// "_dupla" table can borrow its source table's columns.
const TableDef* QueriedTable(const QString& query) {
    const auto m = kSelectStarFrom.match(query);
    if (!m.hasMatch()) return nullptr;
    const TableDef* t = FindTable(m.captured(1));
    return t ? t : FindTable(TextTableSourceName(m.captured(1)));
}

}  // namespace

TextTableResult ExportTableToText(Database& db, const QString& fileName, const QString& folder,
                                  const QString& query, const QVariantList& binds) {
    // completeBaseName drops only the last suffix: "ServPrest.txt" gives "ServPrest".
    const QString table = QFileInfo(fileName).completeBaseName();
    const QString txtPath = QDir(folder).filePath(table + QStringLiteral(".txt"));
    const QString schPath = QDir(folder).filePath(table + QStringLiteral(".sch"));
    // An earlier pair goes first: a failed export must not leave an old table
    // behind to be taken for the new one.
    for (const QString& p : {txtPath, schPath})
        if (QFileInfo::exists(p) && !QFile::remove(p))
            return Failure(QStringLiteral("Não foi possível substituir o arquivo %1.")
                               .arg(QDir::toNativeSeparators(p)));

    // The data file is always encoded in windows-1252, whatever characters the database holds.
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
            // A column found in the definition is written under the definition's spelling of its
            // name.
            f.name = c ? QString::fromLatin1(c->name) : rec.fieldName(i);
            // A zero or negative width becomes 1, so the schema never declares a column without
            // width.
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
                // ValueText is empty when the value cannot be written as the field's type, and the
                // export stops there.
                const auto text = ValueText(v, fields[size_t(i)]);
                if (!text)
                    return Failure(QStringLiteral("A tabela %1 tem na coluna %2 um valor que não é "
                                                  "%3: \"%4\".")
                                       .arg(table, fields[size_t(i)].name,
                                            TypeWord(fields[size_t(i)].type), v.toString()));
                // encode appends the bytes to `line` and fails on a character that has no
                // windows-1252 byte.
                if (!cs.encode(*text, line))
                    return Failure(
                        QStringLiteral("A tabela %1 tem na coluna %2 caracteres que o arquivo "
                                       "texto (windows-1252) não aceita: \"%3\".")
                            .arg(table, fields[size_t(i)].name, v.toString()));
            }
            // Every row ends in CRLF, the last one too.
            line += "\r\n";
            if (txt.write(line) != line.size()) return Failure(WriteFailure(txtPath, txt));
            ++result.rows;
        }
        // Until commit, nothing exists at txtPath.
        if (!txt.commit()) return Failure(WriteFailure(txtPath, txt));

        QSaveFile sch(schPath);
        const QByteArray schema = SchemaText(table, fields);
        if (!sch.open(QIODevice::WriteOnly) || sch.write(schema) != schema.size() ||
            !sch.commit()) {
            // A data file without its schema would be read as a broken table, so it is removed.
            QFile::remove(txtPath);
            return Failure(WriteFailure(schPath, sch));
        }
    } catch (const DbError& e) {
        // The data file is removed whether it was committed yet or not.
        QFile::remove(txtPath);
        return Failure(
            QStringLiteral("Tabela %1: %2").arg(table, DatabaseErrorText(e, DatabaseFile(db))));
    }
    return result;
}

}  // namespace vardo
