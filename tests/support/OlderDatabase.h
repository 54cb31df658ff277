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

// Fills a database built by BuildDatabaseAtVersion with declarants, monthly
// declarations in every state, construction works with legacy numbers, receipts
// and about `documents` service documents, using only the columns every version
// has, so that each step of the ladder has rows to convert.
void FillOlderDatabase(Database& db, int documents);

}  // namespace vardo::test
