#pragma once

#include "Database.h"
#include "Script.h"

#include <QString>
#include <QStringList>

namespace vardo {

class Settings;

// Everything a new database holds, in order: the tables, the seed rows (lists,
// settings row, public bodies) and the rate table with its rates. A new local
// database and the back office's server database are made from the same script.
Script NewDatabaseScript(const Settings& settings);

// The program's tables (the schema's and the rate table) that the database
// already has, in the schema's spelling.
QStringList ExistingProgramTables(Database& db);

// The message for a back-office database that start-up cannot use because the
// program's tables are missing (empty or only partly created); empty when the
// tables a database of any schema version has are all there.
QString ServerTablesProblem(Database& db);

// Creates the schema and seed rows on the server database as one unit of work.
// Refuses (Rejection) a database that already has any of the program's
// tables, changing nothing; throws DbError when the server fails, with
// everything undone.
void CreateServerDatabase(Database& db, const Settings& settings);

// NewDatabaseScript as plain SQL text for the engine's own client (psql), with
// the values written as literals, in one transaction.
QString NewDatabaseSql(const Settings& settings, Engine engine);

// A value as an SQL literal: NULL, a number, or a quoted text (quotes doubled).
QString SqlLiteral(const QVariant& value);

}  // namespace vardo
