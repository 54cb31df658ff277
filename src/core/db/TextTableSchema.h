#pragma once

// The schema file T.sch of a text table: its fields, read and written.

#include "CodePage.h"
#include "TableDef.h"

#include <QByteArray>
#include <QChar>
#include <QSqlField>
#include <QString>

#include <optional>
#include <vector>

namespace vardo::texttable {

// Field types of the schema file.
enum class FieldType { Char, LongInt, Short, Float, Number, Date, Time, Timestamp, Bool };

// One FieldN entry: name, type, width and decimals.
struct Field {
    QString name;
    FieldType type = FieldType::Char;
    int width = 0;
    int decimals = 0;
};

// The field an export describes for a column of the program's table
// definition, or for a column of a query result.
Field FieldFromColumn(const ColumnDef& c);
Field FieldFromResult(const QSqlField& f);

// What a schema file says of its table.
struct Schema {
    QString charsetName;
    const CodePage* charset = nullptr;
    QChar delimiter = QLatin1Char('"');
    QChar separator = QLatin1Char(',');
    std::vector<Field> fields;
};

// The section `table` of the schema file; nothing, and `error` in the
// program's words, when the file is missing or says something the reader
// cannot follow.
std::optional<Schema> ReadSchema(const QString& schPath, const QString& table, QString* error);

// The schema file an export writes for its fields.
QByteArray SchemaText(const QString& table, const std::vector<Field>& fields);

}  // namespace vardo::texttable
