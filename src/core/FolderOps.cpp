#include "FolderOps.h"

#include "ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vardo {

namespace {
QFileInfoList Matching(const QString& mask) {
    const QFileInfo info(mask);
    QDir dir = info.dir();
    return dir.entryInfoList({info.fileName()}, QDir::Files | QDir::Hidden | QDir::System,
                             QDir::Name);
}
}  // namespace

bool ClearFolder(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists()) return false;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(f.absoluteFilePath());
        if (!file.remove()) {
            file.setPermissions(file.permissions() | QFile::WriteOwner | QFile::WriteUser);
            file.remove();
        }
    }
    return true;
}

bool PrepareTempFolder(const ProgramHome& home) {
    const QString temp = home.temp();
    if (QFileInfo(temp).isDir()) return ClearFolder(temp);
    return QDir().mkpath(temp);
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

}  // namespace vardo
