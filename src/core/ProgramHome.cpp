/*
 * Fixes the program folder's absolute, cleaned path once and builds every other path by appending
 * a relative name to it. resolve picks that root from the command line, the environment or the
 * executable's folder.
 */
#include "ProgramHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vardo {

ProgramHome::ProgramHome(const QString& root)
    : m_root(QDir::cleanPath(QDir(root).absolutePath())) {}

QString ProgramHome::path(const QString& relative) const {
    // m_root is already clean and absolute, so a plain join is enough for every derived path.
    return m_root + QLatin1Char('/') + relative;
}

QString ProgramHome::databaseFileIn(const QString& folder) {
    return QDir::cleanPath(folder) + QStringLiteral("/vardo.db");
}

ProgramHome ProgramHome::resolve(const QString& commandLineHome) {
    if (!commandLineHome.isEmpty()) return ProgramHome(commandLineHome);
    const QString env = qEnvironmentVariable("VARDO_HOME");
    if (!env.isEmpty()) return ProgramHome(env);
    const QString exeDir = QCoreApplication::applicationDirPath();
    // An executable folder the user cannot write to is passed over in favour of the per-user data
    // folder.
    if (!exeDir.isEmpty() && QFileInfo(exeDir).isWritable()) return ProgramHome(exeDir);
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
    return ProgramHome(data + QStringLiteral("/vardodec"));
}

}  // namespace vardo
