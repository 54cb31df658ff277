#pragma once

#include "TableDef.h"

#include <QString>

namespace vardo {

class Database;

// Tables of what a person is putting together on a screen before it becomes
// rows of the declaration (a compensation being chosen): temporary tables of
// the connection, never part of the database file, its backups or its
// exports. They let such a screen be drawn and checked like any other rows.
const std::vector<TableDef>& WorkTables();
// Case-insensitive lookup over WorkTables(); nullptr when unknown.
const TableDef* FindWorkTable(const QString& name);
// Creates the table in this connection when it is not there yet. Throws DbError.
void EnsureWorkTable(Database& db, const TableDef& table);

}  // namespace vardo
