#pragma once

#include <QString>
#include <QStringList>

namespace vardo {

class ProgramHome;

// Deletes every file directly in the folder (sub-folders stay), read-only
// files included. A file that cannot go is left in place; the work folders
// only hold scratch files, so that is not worth stopping for. A folder that is
// a symbolic link is not emptied (false): what it points to is not ours.
bool ClearFolder(const QString& folder);

// Makes a work folder of the program folder (Temp, TempBDE, ArqAtu, ...) a
// real folder there, keeping what it holds: a symbolic link standing in its
// place is replaced by an empty folder (what it points to is not touched).
// False when the folder cannot be made so, or does not really lie inside the
// program folder.
bool MakeWorkFolder(const ProgramHome& home, const QString& folder);

// MakeWorkFolder, then empties the folder: nothing is deleted unless the
// folder really lies inside the program folder.
bool PrepareWorkFolder(const ProgramHome& home, const QString& folder);

// Empties Temp/ when it exists, creates it otherwise.
bool PrepareTempFolder(const ProgramHome& home);

// Leaves Temp/ holding nothing, whatever an archive unpacked into it: its
// files and its sub-folders go (a link is removed, never followed). False
// when Temp/ is a link, which is not emptied.
bool EmptyTempFolder(const ProgramHome& home);

// A file or folder name typed or picked by the user: every double quote
// removed (a path copied from a file manager brings them), blanks around it
// trimmed.
QString TiraAspas(const QString& name);

// mask: a folder path followed by a file pattern, e.g. ".../Temp/*.txt".
int CountFiles(const QString& mask);

// Full paths of the files matching mask, less those named in excluded (a name
// ending in "*" excludes every file beginning with what comes before it).
QStringList ListFiles(const QString& mask, const QStringList& excluded = {});

// The folder entry of a rename is on disk only once the folder itself is
// synced: called after a file is renamed into place.
void SyncFolder(const QString& folder);

// Removes a database file together with the journal and write-ahead-log
// files SQLite keeps beside it.
void RemoveDatabaseFiles(const QString& file);

}  // namespace vardo
