#pragma once

#include "Database.h"
#include "Script.h"
#include "TableDef.h"

namespace vardo {

class Settings;

constexpr int kSchemaVersion = 14;

QString ColumnTypeSql(const ColumnDef& column);
QString CreateTableSql(const TableDef& table, const QString& nameOverride = {});
const ColumnDef* FindColumn(const TableDef& table, const QString& column);

QString CreateIndexSql(const IndexDef& index);

// The scripts that make and fill a new database. The create script ends
// with the indexes.
Script CreateScript();
Script IndexScript();
// Creates the indexes the database lacks (none once it has them all); run on
// every start. Throws DbError.
Script MissingIndexScript(Database& db);
Script SeedScript(const Settings& settings);
Script ConfigInsertScript();
Script AliquotaScript();
// Inserts the seed rows of the named selection lists, as they stand today.
Script ListInsertScript(const QStringList& lstIds);

// Creates every table (and, with the seed, the lists, settings row and public
// bodies), each script in its own transaction. False on any failure.
bool CreateDatabase(Database& db, const Settings& settings, bool withSeed,
                    QString* error = nullptr);

// Column names the live table has now, lower-cased (older databases lack
// columns that later versions added).
QStringList ExistingColumns(Database& db, const QString& table);

}  // namespace vardo
