#include "BackupDatabase.h"

#include "ProgramHome.h"
#include "db/Database.h"
#include "declaration/Preparacao.h"
#include "transmit/CopiaSeguranca.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPair>

#include <zip.h>

namespace vardo {

namespace {

using Digest = QMap<QString, QPair<quint32, quint64>>;

// Each entry's checksum and size, read from the archive's directory alone.
bool Contents(const QString& archive, Digest* out) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!zip) return false;
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_CRC) ||
            !(st.valid & ZIP_STAT_NAME)) {
            zip_discard(zip);
            return false;
        }
        out->insert(QString::fromUtf8(st.name), {st.crc, quint64(st.size)});
    }
    zip_discard(zip);
    return true;
}

// An earlier backup of the folder holding the same tables row for row, or empty.
QString EarlierCopyOf(const QString& fresh, const QString& folder) {
    Digest mine;
    if (!Contents(fresh, &mine)) return {};
    const QFileInfoList copies =
        QDir(folder).entryInfoList({QStringLiteral("VARDO_CS_*.bkp")}, QDir::Files, QDir::Name);
    for (const QFileInfo& copy : copies) {
        if (copy.absoluteFilePath() == QFileInfo(fresh).absoluteFilePath()) continue;
        Digest theirs;
        if (Contents(copy.filePath(), &theirs) && theirs == mine) return copy.filePath();
    }
    return {};
}

}  // namespace

QString BackupDatabase(Database& db, const ProgramHome& home, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return QString();
    };
    if (db.inTransaction()) return fail(QStringLiteral("transação aberta"));
    // The same clean-ups as the menu's backup; an older database's names may
    // carry what the text export cannot.
    CleanTakerNames(db);
    if (!CleanPartnerNames(db)) return fail(QStringLiteral("Quadro Societário"));
    if (!CleanProfessionalNames(db)) return fail(QStringLiteral("Relação de Profissionais"));
    const GravacaoCopia done = GravaCopiaSeguranca(db, home, home.copias(), nullptr);
    if (!done.ok())
        return fail(done.detail.isEmpty() ? QStringLiteral("falha ao gravar a cópia de segurança")
                                          : done.detail);
    // A start that failed after its copy comes back with the same data: the
    // first copy of it is enough.
    const QString earlier = EarlierCopyOf(done.file, home.copias());
    if (!earlier.isEmpty()) {
        QFile::remove(done.file);
        return earlier;
    }
    return done.file;
}

}  // namespace vardo
