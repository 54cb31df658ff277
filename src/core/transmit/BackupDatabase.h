#pragma once

#include <QString>

namespace vardo {

class Database;
class ProgramHome;

// Safety copy taken before a schema conversion: a copy of the database file
// in Copias/ named VARDO_CS_yyyymmddhhnn.db. A copy never replaces an earlier
// one: when the name is taken (several conversions in one minute), a suffix
// _2, _3, ... keeps the older copy, which is the one closest to the user's data
// before the conversion. When an earlier copy holds the database exactly as it
// is now (a start whose conversion failed, tried again), no new copy is made
// and that copy's path is returned. Rows still in a write-ahead log are in the
// copy. Returns the path of the copy, or empty with *error set.
QString BackupDatabase(Database& db, const ProgramHome& home, QString* error = nullptr);

}  // namespace vardo
