/*
 * Folder and file helpers for the program's work folders. They make those folders real folders
 * inside the program folder, empty them, list files by a mask, flush a folder entry to disk, and
 * remove a SQLite database with its side files. PrepareWorkFolder runs MakeWorkFolder before
 * ClearFolder, so nothing is deleted until the folder is shown to lie under ProgramHome's root.
 */
#include "FolderOps.h"

#include "ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vardo {

namespace {
// The mask's last component becomes the name filter and the rest becomes the folder. Hidden and
// system files count, sub-folders do not, and results come sorted by name.
QFileInfoList Matching(const QString& mask) {
    const QFileInfo info(mask);
    QDir dir = info.dir();
    return dir.entryInfoList({info.fileName()}, QDir::Files | QDir::Hidden | QDir::System,
                             QDir::Name);
}
}  // namespace

bool ClearFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir()) return false;
    QDir dir(folder);
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(f.absoluteFilePath());
        if (file.remove()) continue;
        // Removing a link removes the link; its target's permissions are not ours to change.
        if (f.isSymLink()) continue;
        // A read-only file is retried once with the owner's write bit added. If that remove fails
        // too, the file stays and the folder still counts as cleared.
        file.setPermissions(file.permissions() | QFile::WriteOwner | QFile::WriteUser);
        file.remove();
    }
    return true;
}

bool MakeWorkFolder(const ProgramHome& home, const QString& folder) {
    const QFileInfo info(folder);
    if (info.isSymLink()) {
        // Only the link goes; whatever it points to stays as it is.
        if (!QFile::remove(folder)) return false;
    } else if (info.exists() && !info.isDir()) {
        return false;
    }
    if (!QDir().mkpath(folder)) return false;
    const QString root = QFileInfo(home.root()).canonicalFilePath();
    const QString real = QFileInfo(folder).canonicalFilePath();
    // Both paths are canonical, so links anywhere along the way are resolved before comparing. The
    // appended slash keeps a sibling such as "/opt/vardo2" from passing for a folder under
    // "/opt/vardo". An empty root means the program folder does not exist, which also fails.
    return !root.isEmpty() && real.startsWith(root + QLatin1Char('/'));
}

bool PrepareWorkFolder(const ProgramHome& home, const QString& folder) {
    return MakeWorkFolder(home, folder) && ClearFolder(folder);
}

bool PrepareTempFolder(const ProgramHome& home) {
    return PrepareWorkFolder(home, home.temp());
}

int CountFiles(const QString& mask) {
    return int(Matching(mask).size());
}

QStringList ListFiles(const QString& mask, const QStringList& excluded) {
    QStringList out;
    for (const QFileInfo& f : Matching(mask)) {
        const QString name = f.fileName();
        bool skip = false;
        for (const QString& ex : excluded) {
            // A trailing "*" matches by prefix, otherwise the whole name must match. Both
            // comparisons ignore case, so "rec*" excludes "Recibo1.txt".
            if (ex.endsWith(QLatin1Char('*')) ? name.startsWith(ex.chopped(1), Qt::CaseInsensitive)
                                              : name.compare(ex, Qt::CaseInsensitive) == 0) {
                skip = true;
                break;
            }
        }
        if (!skip) out << f.absoluteFilePath();
    }
    return out;
}

void SyncFolder(const QString& folder) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    Q_UNUSED(folder);
#endif
}

void RemoveDatabaseFiles(const QString& file) {
    // The empty suffix removes the database file itself.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

bool EmptyTempFolder(const ProgramHome& home) {
    const QString temp = home.temp();
    if (!ClearFolder(temp)) return false;
    // Sub-folders are removed only after the files, and only when ClearFolder accepted Temp/ as a
    // real folder.
    for (const QFileInfo& f :
         QDir(temp).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (f.isSymLink())
            QFile::remove(f.absoluteFilePath());
        else
            QDir(f.absoluteFilePath()).removeRecursively();
    }
    return true;
}

QString TiraAspas(const QString& name) {
    QString s = name;
    s.remove(QLatin1Char('"'));
    return s.trimmed();
}

}  // namespace vardo
