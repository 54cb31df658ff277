#pragma once

#include <QString>

namespace vardo {

class Database;
class ProgramHome;

// Safety copy taken before a schema conversion: a backup file in Copias/
// (VARDO_CS_yyyymmddhhnn.bkp), the same the menu's "Fazer cópia de segurança"
// writes, names cleaned as it cleans them, so the user can restore it on any
// installation. A copy never replaces an earlier one: when the name is taken
// (several conversions in one minute), a suffix _2, _3, ... keeps the older
// copy, which is the one closest to the user's data before the conversion.
// When an earlier backup holds the database exactly as it is now (a start
// whose conversion failed, tried again), the new one is dropped and that
// backup's path is returned. The tables are read in one read transaction, so
// rows committed by another connection meanwhile are either all in the copy
// or not at all. Returns the path of the copy, or empty with *error set.
QString BackupDatabase(Database& db, const ProgramHome& home, QString* error = nullptr);

}  // namespace vardo
