#include "BackupDatabase.h"

#include "Clock.h"
#include "ProgramHome.h"
#include "db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vardo {

namespace {

const QString kPrefix = QStringLiteral("VARDO_CS_");

// True when both files hold the same bytes; reading stops at the first difference.
bool SameBytes(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
    if (fa.size() != fb.size()) return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(kChunk);
        if (x.isEmpty() || x != fb.read(kChunk)) return false;
    }
    return fb.atEnd();
}

// An earlier safety copy holding exactly these bytes, or empty. Only copies of
// the same size are read, so a start that follows a successful one, whose
// database has changed, costs no more than a directory listing.
QString EarlierCopyOf(const QString& source, const QString& folder) {
    const qint64 size = QFileInfo(source).size();
    const QFileInfoList copies =
        QDir(folder).entryInfoList({kPrefix + QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    for (const QFileInfo& copy : copies)
        if (copy.size() == size && SameBytes(source, copy.filePath())) return copy.filePath();
    return {};
}

// With a write-ahead log, committed rows may sit in the log rather than in the
// database file. A checkpoint that empties the log moves them into the file;
// it cannot when another connection is reading, and then the log is not empty.
bool LogIsEmpty(const QString& source) {
    const QFileInfo log(source + QStringLiteral("-wal"));
    return !log.exists() || log.size() == 0;
}

}  // namespace

QString BackupDatabase(Database& db, const ProgramHome& home, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return QString();
    };
    if (db.engine() != Engine::SQLite) return fail(QStringLiteral("banco de dados externo"));
    if (db.inTransaction()) return fail(QStringLiteral("transação aberta"));
    const QString folder = home.copias();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("não foi possível criar %1").arg(folder));

    // A copy broken off by a crash is no copy at all.
    for (const QString& name :
         QDir(folder).entryList({kPrefix + QStringLiteral("*.part")}, QDir::Files))
        QFile::remove(folder + QLatin1Char('/') + name);

    const QString stem =
        folder + QLatin1Char('/') + kPrefix + Clock::now().toString(QStringLiteral("yyyyMMddHHmm"));
    QString target = stem + QStringLiteral(".db");
    for (int n = 2; QFileInfo::exists(target); ++n) target = stem + QStringLiteral("_%1.db").arg(n);
    const QString source = db.params().databaseName;
    const QString partial = target + QStringLiteral(".part");
    auto publish = [&]() {
        if (QFile::rename(partial, target)) return target;
        QFile::remove(partial);
        return fail(QStringLiteral("falha ao gravar %1").arg(target));
    };

    try {
        db.exec(QStringLiteral("pragma wal_checkpoint(truncate)"));
        {
            // While this read lasts the file cannot change: a writer waits for it
            // to end (rollback journal), and a checkpoint cannot write into the
            // file while a reader uses none of the log.
            Transaction reading(db, Database::Access::Read);
            db.scalar(QStringLiteral("select count(*) from sqlite_master"));
            if (LogIsEmpty(source)) {
                // The file is the database as committed. A start that failed
                // after its copy comes back with the same file: the first copy
                // of it is enough.
                const QString earlier = EarlierCopyOf(source, folder);
                if (!earlier.isEmpty()) return earlier;
                if (!QFile::copy(source, partial)) {
                    QFile::remove(partial);
                    return fail(QStringLiteral("falha ao copiar %1").arg(source));
                }
                return publish();
            }
        }
        // Another connection keeps the log in use: the engine writes a
        // consistent copy of the committed rows itself.
        db.exec(QStringLiteral("vacuum into ?"), {partial});
        return publish();
    } catch (const DbError& e) {
        QFile::remove(partial);
        return fail(QStringLiteral("falha ao copiar %1: %2").arg(source, e.engineText()));
    }
}

}  // namespace vardo
