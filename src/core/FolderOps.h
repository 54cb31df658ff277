#pragma once

#include <QString>
#include <QStringList>

namespace vardo {

class ProgramHome;

// Deletes every file directly in the folder (sub-folders stay), read-only
// files included. A file that cannot go is left in place; the work folders
// only hold scratch files, so that is not worth stopping for.
bool ClearFolder(const QString& folder);

// Empties Temp/ when it exists, creates it otherwise.
bool PrepareTempFolder(const ProgramHome& home);

// mask: a folder path followed by a file pattern, e.g. ".../Temp/*.txt".
int CountFiles(const QString& mask);

// Full paths of the files matching mask, less those named in excluded (a name
// ending in "*" excludes every file beginning with what comes before it).
QStringList ListFiles(const QString& mask, const QStringList& excluded = {});

}  // namespace vardo
