#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vardo {

// Column types of the local schema. The create script is generated from these
// definitions for each engine, so one list of tables serves SQLite and
// PostgreSQL alike (and later the text-table schemas of exports).
enum class ColType { Integer, SmallInt, Numeric, Char, VarChar, Timestamp };

struct ColumnDef {
    const char* name;
    ColType type;
    int size = 0;  // characters, for Char and VarChar only
};

struct TableDef {
    const char* name;
    std::vector<ColumnDef> columns;       // in the order of the create script
    std::vector<const char*> primaryKey;  // empty only for Config
};

// Every table the create script makes, in creation order (the 36 catalogue
// tables, with NFSE for the catalogue's "NFSe", plus UFM). The aliquota table is
// not among them: it is created by the start-up probe.
const std::vector<TableDef>& SchemaTables();

// An index of a program table, for a rule that looks rows up by something
// other than the primary key (a document number, a CNPJ/CPF).
struct IndexDef {
    const char* name;
    const char* table;
    std::vector<const char*> columns;
};

// Every index of the program tables. A new database gets them with its
// tables; an existing one at start-up, where it lacks them.
const std::vector<IndexDef>& SchemaIndexes();

// The aliquota rate table, created at start-up when the probe query fails.
const TableDef& AliquotaTable();

// Case-insensitive lookup over SchemaTables() and AliquotaTable(); nullptr when unknown.
const TableDef* FindTable(const QString& name);

// How many characters a text column holds (its size), for the dataset's
// check and the edits' maximum length; 0 for a column that is not text or
// that the table does not have.
int MaxLength(const TableDef& table, const QString& column);

// What a person calls the column in the register windows, the entry screens and the
// program's messages ("Nome Empresarial / Nome" for ctrNome); the column's
// own name when it has no caption. Column names carry their table's prefix,
// so one caption serves a table and its annual copy.
QString ColumnCaption(const QString& column);

// Whether the column keeps a text of several lines (the authority's
// authentication of a receipt); every other text column is one line.
bool MultiLineColumn(const QString& column);

// One row of the selection lists seeded into LstSel.
struct ListSeedRow {
    const char* lstId;
    const char* code;
    const char* text;
    int order;
};

// Every seed row of LstSel, grouped by list, each list in display order.
const std::vector<ListSeedRow>& SeedLists();

// One seed row of the aliquota table.
struct RateSeedRow {
    int aliqEscrit;
    int aliqCompet;
    double aliqValor;
};
const std::vector<RateSeedRow>& SeedRates();

}  // namespace vardo
