#pragma once

#include "model/Declaration.h"

#include <QString>

namespace vardo {

class Database;
class Interaction;

// Posts the documents of a file into one bookkeeping, through the rules of
// each entry screen, as if typed in the window: "TAB.N.column=value" lines,
// TAB being the entry tab's code ("4") or its frame's name
// ("TfrDclMensSrvTomNaoDed") and N the row (1 for a form, or for a frame
// whose one changeable row is the declaration's own); values as a person types them
// (dates dd/mm/yyyy, amounts with the decimal comma). Rows are posted in the
// order they first appear, all in one transaction: a refusal names the file
// line (a field's own line, or the row's first line) and stores nothing.
// A sign in an amount, a rate, a number or a date is refused, as the grid
// keeps it out, and so is a file without any row. Returns the number of rows
// posted; throws Rejection or DbError.
int AddEntriesFromFile(Database& db, Interaction& ui, const BookkeepingKey& key,
                       const QString& path);

}  // namespace vardo
