#include "BackupDatabase.h"

#include "Clock.h"
#include "ProgramHome.h"
#include "db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vardo {

QString BackupDatabase(Database& db, const ProgramHome& home, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return QString();
    };
    if (db.engine() != Engine::SQLite) return fail(QStringLiteral("banco de dados externo"));
    if (db.inTransaction()) return fail(QStringLiteral("transação aberta"));
    if (!QDir().mkpath(home.copias()))
        return fail(QStringLiteral("não foi possível criar %1").arg(home.copias()));

    const QString stem = home.copias() + QStringLiteral("/VARDO_CS_") +
                         Clock::now().toString(QStringLiteral("yyyyMMddHHmm"));
    QString target = stem + QStringLiteral(".db");
    for (int n = 2; QFileInfo::exists(target); ++n) target = stem + QStringLiteral("_%1.db").arg(n);

    // No transaction is open, so the file on disk holds every committed row.
    const QString source = db.params().databaseName;
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(source, partial)) {
        QFile::remove(partial);
        return fail(QStringLiteral("falha ao copiar %1").arg(source));
    }
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return fail(QStringLiteral("falha ao gravar %1").arg(target));
    }
    return target;
}

}  // namespace vardo
