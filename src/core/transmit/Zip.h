#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vardo {

// The outcome of an archive operation: ok, or the reason in the program's
// words for the caller to show or wrap in its own message.
struct ArchiveResult {
    bool ok = true;
    QString message;

    explicit operator bool() const { return ok; }
    static ArchiveResult failure(const QString& message) { return {false, message}; }
};

// Reports the file being packed or unpacked (its name without folders) and the
// bytes done of the whole, for a label such as "Compactando tabela %s" and a
// progress bar.
using ArchiveProgress = std::function<void(const QString& file, qint64 done, qint64 total)>;

// Packs the files into a new ZIP archive (deflate, level 9) under their names
// without folders; an older archive of that name is replaced. With moveFiles
// the files are deleted once the archive is complete. On failure no archive is
// left behind and every file stays where it was.
ArchiveResult ZipFiles(const QStringList& files, const QString& archive, bool moveFiles,
                       const ArchiveProgress& progress = {});

// Every archive the program reads is checked whole before anything is
// written: an entry whose name would land outside the target folder (an
// absolute path, a drive letter, "..", also behind backslashes), a symbolic
// link, an encrypted entry or a damaged archive makes the whole archive
// invalid and nothing is extracted from it. So does an archive bomb: an entry
// declaring more than 2 GB, or more than 200 times its compressed size (above
// a megabyte), or entries declaring more than 2 GB together. An entry whose
// data run past the size it declares is stopped there and refused.

// The names of the archive's entries, folders separated by "/".
ArchiveResult ArchiveEntries(const QString& archive, QStringList* names);

// Extracts every entry into the folder (created if missing), keeping the
// entries' folders and overwriting files of the same name. When extraction
// fails half-way, the files it wrote are removed again.
ArchiveResult ExtractArchive(const QString& archive, const QString& folder,
                             const ArchiveProgress& progress = {});

// Extracts the one entry whose name (without its folders, in any case) is
// entryName, keeping its folders, overwriting a file of the same name.
ArchiveResult ExtractArchiveEntry(const QString& archive, const QString& entryName,
                                  const QString& folder);

}  // namespace vardo
