#pragma once

#include "db/Database.h"

namespace vardo::test {

// Builds, in an empty database, the schema as it stood at an older version:
// today's tables less the columns (and the NFSE table) that later versions
// added, no aliquota table, the selection lists of that time and a Config row
// carrying the version.
void BuildDatabaseAtVersion(Database& db, int version);

// The columns each version added, as "Table.column".
QStringList ColumnsAddedAfter(int version);

}  // namespace vardo::test
