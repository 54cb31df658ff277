#include "Zip.h"

#include "ErrorText.h"
#include "rules/FormatFloat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace vardo {

namespace {

// The file type bits of a Unix mode, as the ZIP format stores them in the top
// half of an entry's external attributes whatever system reads the archive.
constexpr zip_uint32_t kUnixTypeMask = 0170000;
constexpr zip_uint32_t kUnixSymLink = 0120000;

// What an archive may expand to. The program's own archives are text tables
// of one database, far below these; an archive beyond them is a bomb that
// would fill the disk under Temp/ before anything else could refuse it. The
// ratio is only asked of entries above a megabyte: a small text of repeated
// lines compresses beyond it and can do no harm, and the total bounds how many
// of those an archive may hold.
constexpr qint64 kMaxExpandedSize = qint64(2) * 1024 * 1024 * 1024;
constexpr qint64 kMaxRatio = 200;
constexpr qint64 kRatioFrom = 1024 * 1024;

QByteArray NativeName(const QString& path) {
    return QFile::encodeName(path);
}

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// A size as a person reads it: bytes, KB or MB, thousands with a dot.
QString Size(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return FormatFloat(QStringLiteral("#,0"), double((bytes + 1023) / 1024)) +
               QStringLiteral(" KB");
    return FormatFloat(QStringLiteral("#,0"), double((bytes + 1024 * 1024 - 1) / (1024 * 1024))) +
           QStringLiteral(" MB");
}

ArchiveResult Refused(const QString& archive, const QString& detail) {
    return ArchiveResult::failure(
        QStringLiteral("O arquivo %1 foi recusado: %2.").arg(Shown(archive), detail));
}

ArchiveResult Invalid(const QString& archive, const QString& detail = {}) {
    QString text =
        QStringLiteral("O arquivo %1 não é um arquivo compactado válido").arg(Shown(archive));
    if (!detail.isEmpty()) text += QStringLiteral(": ") + detail;
    return ArchiveResult::failure(text + QLatin1Char('.'));
}

// The entry's path below the target folder with "/" between folders, or empty
// when the name would reach outside it. Backslashes count as separators, so
// "a\..\b" is caught like "a/../b"; any colon is refused because on Windows it
// names a drive ("C:x") or a hidden stream of a file.
QString SafeRelativeName(QString name) {
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':'))) return {};
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) return {};
        if (part != QLatin1String(".")) parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

struct Entry {
    zip_uint64_t index = 0;
    QString stored;    // the name as the archive holds it
    QString relative;  // where it goes below the target folder
    bool folder = false;
    qint64 size = 0;
};

// An archive open for reading whose every entry has passed the checks.
class CheckedArchive {
public:
    CheckedArchive() = default;
    CheckedArchive(const CheckedArchive&) = delete;
    CheckedArchive& operator=(const CheckedArchive&) = delete;
    ~CheckedArchive() {
        if (m_zip) zip_discard(m_zip);
    }

    ArchiveResult open(const QString& archive) {
        m_path = archive;
        if (!QFileInfo(archive).isFile())
            return ArchiveResult::failure(
                QStringLiteral("O arquivo %1 não foi encontrado.").arg(Shown(archive)));
        int error = 0;
        m_zip = zip_open(NativeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!m_zip) return Invalid(archive);
        const zip_int64_t count = zip_get_num_entries(m_zip, 0);
        if (count < 0) return Invalid(archive);
        m_entries.reserve(size_t(count));
        qint64 expanded = 0;
        for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
            const char* raw = zip_get_name(m_zip, i, ZIP_FL_ENC_GUESS);
            if (!raw) return Invalid(archive);
            Entry entry;
            entry.index = i;
            entry.stored = QString::fromUtf8(raw);
            const QString quoted = QLatin1Char('"') + entry.stored + QLatin1Char('"');
            zip_uint8_t system = 0;
            zip_uint32_t attributes = 0;
            if (zip_file_get_external_attributes(m_zip, i, 0, &system, &attributes) != 0)
                return Invalid(archive);
            if (system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kUnixTypeMask) == kUnixSymLink)
                return Invalid(archive,
                               QStringLiteral("o item %1 é um link simbólico").arg(quoted));
            entry.relative = SafeRelativeName(entry.stored);
            if (entry.relative.isEmpty())
                return Invalid(
                    archive,
                    QStringLiteral("o item %1 seria gravado fora da pasta de destino").arg(quoted));
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(m_zip, i, 0, &stat) != 0) return Invalid(archive);
            if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
                return Invalid(archive,
                               QStringLiteral("o item %1 está protegido por senha").arg(quoted));
            if ((stat.valid & ZIP_STAT_COMP_METHOD) &&
                !zip_compression_method_supported(stat.comp_method, 0))
                return Invalid(archive,
                               QStringLiteral("o item %1 usa um método de compressão desconhecido")
                                   .arg(quoted));
            entry.folder =
                entry.stored.endsWith(QLatin1Char('/')) || entry.stored.endsWith(QLatin1Char('\\'));
            if (!(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE))
                return Invalid(archive);
            // Judged by what the archive declares, before a byte is written;
            // write() holds the entry to that declaration.
            const zip_uint64_t size = stat.size;
            if (size > zip_uint64_t(kMaxExpandedSize))
                return Refused(archive,
                               QStringLiteral("o item %1 se expandiria em %2, além do limite de %3")
                                   .arg(quoted, Size(qint64(qMin(size, zip_uint64_t(LLONG_MAX)))),
                                        Size(kMaxExpandedSize)));
            if (size > zip_uint64_t(kRatioFrom) &&
                (size - 1) / zip_uint64_t(kMaxRatio) >= stat.comp_size)
                return Refused(archive, QStringLiteral("o item %1 se expandiria de %2 para %3, "
                                                       "mais de %4 vezes o seu tamanho compactado")
                                            .arg(quoted, Size(qint64(stat.comp_size)),
                                                 Size(qint64(size)), QString::number(kMaxRatio)));
            entry.size = qint64(size);
            expanded += entry.size;
            if (expanded > kMaxExpandedSize)
                return Refused(archive, QStringLiteral("os seus itens juntos se expandiriam em "
                                                       "mais de %1, o limite de um arquivo")
                                            .arg(Size(kMaxExpandedSize)));
            m_entries.push_back(entry);
        }
        return {};
    }

    const std::vector<Entry>& entries() const { return m_entries; }

    // Writes the entries into the folder. On failure the files written so far
    // are removed again, so a damaged archive leaves nothing half-extracted.
    ArchiveResult extract(const std::vector<const Entry*>& entries, const QString& folder,
                          const ArchiveProgress& progress) {
        if (!QDir().mkpath(folder))
            return ArchiveResult::failure(
                QStringLiteral("Não foi possível criar a pasta %1.").arg(Shown(folder)));
        qint64 total = 0;
        for (const Entry* entry : entries) total += entry->size;
        qint64 done = 0;
        QStringList written;
        for (const Entry* entry : entries) {
            if (progress) progress(QFileInfo(entry->relative).fileName(), done, total);
            const ArchiveResult result = write(*entry, folder, &written);
            if (!result) {
                for (const QString& file : written) QFile::remove(file);
                return result;
            }
            done += entry->size;
        }
        if (progress && !entries.empty())
            progress(QFileInfo(entries.back()->relative).fileName(), total, total);
        return {};
    }

private:
    // Creates the folders of a path below root one by one, never passing
    // through a link that could lead out of it.
    static ArchiveResult makeFolders(const QString& root, const QStringList& parts) {
        QString path = root;
        for (const QString& part : parts) {
            path += QLatin1Char('/') + part;
            const QFileInfo info(path);
            if (info.isSymLink() || (info.exists() && !info.isDir()))
                return ArchiveResult::failure(
                    QStringLiteral("Não foi possível criar a pasta %1: já existe um arquivo "
                                   "com esse nome.")
                        .arg(Shown(path)));
            if (!info.exists() && !QDir().mkdir(path))
                return ArchiveResult::failure(
                    QStringLiteral("Não foi possível criar a pasta %1.").arg(Shown(path)));
        }
        return {};
    }

    ArchiveResult write(const Entry& entry, const QString& folder, QStringList* written) {
        QStringList parts = entry.relative.split(QLatin1Char('/'));
        if (entry.folder) return makeFolders(folder, parts);
        parts.removeLast();
        if (const ArchiveResult made = makeFolders(folder, parts); !made) return made;
        const QString target = folder + QLatin1Char('/') + entry.relative;

        // The old file (or a link in its place) goes first; the new one is
        // created afresh, so a link there is never followed.
        const QFileInfo old(target);
        if (old.isDir() && !old.isSymLink())
            return ArchiveResult::failure(
                QStringLiteral("Não foi possível gravar o arquivo %1: o caminho é uma pasta.")
                    .arg(Shown(target)));
        QFile out(target);
        if (old.exists() || old.isSymLink()) {
            if (!out.remove())
                return ArchiveResult::failure(
                    QStringLiteral("Não foi possível substituir o arquivo %1: %2.")
                        .arg(Shown(target), FileErrorText(target, out)));
        }
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return ArchiveResult::failure(
                QStringLiteral("Não foi possível gravar o arquivo %1: %2.")
                    .arg(Shown(target), FileErrorText(target, out)));
        written->append(target);

        zip_file_t* in = zip_fopen_index(m_zip, entry.index, 0);
        if (!in) return Invalid(m_path);
        QByteArray block(64 * 1024, Qt::Uninitialized);
        qint64 left = entry.size;
        for (;;) {
            // libzip checks the entry's CRC when its end is read.
            const zip_int64_t read = zip_fread(in, block.data(), zip_uint64_t(block.size()));
            if (read < 0) {
                zip_fclose(in);
                return Invalid(m_path,
                               QStringLiteral("o item \"%1\" está danificado").arg(entry.stored));
            }
            if (read == 0) break;
            // The directory may understate what the data inflate to; nothing
            // past the size it declared is written.
            if (read > left) {
                zip_fclose(in);
                return Invalid(m_path, QStringLiteral("o item \"%1\" tem mais dados do que os "
                                                      "%2 que declara")
                                           .arg(entry.stored, Size(entry.size)));
            }
            left -= read;
            if (out.write(block.constData(), read) != read) {
                zip_fclose(in);
                return ArchiveResult::failure(
                    QStringLiteral("Não foi possível gravar o arquivo %1: %2.")
                        .arg(Shown(target), FileErrorText(target, out)));
            }
        }
        if (zip_fclose(in) != 0)
            return Invalid(m_path,
                           QStringLiteral("o item \"%1\" está danificado").arg(entry.stored));
        if (!out.flush())
            return ArchiveResult::failure(
                QStringLiteral("Não foi possível gravar o arquivo %1: %2.")
                    .arg(Shown(target), FileErrorText(target, out)));
        out.close();
        return {};
    }

    QString m_path;
    zip_t* m_zip = nullptr;
    std::vector<Entry> m_entries;
};

struct PackedFile {
    QString path;
    QString name;
    qint64 size = 0;
};

// libzip reports the share of the archive written so far, each entry an equal
// part of it; this turns that back into the file being packed and bytes done.
struct PackProgress {
    const std::vector<PackedFile>* files = nullptr;
    const ArchiveProgress* report = nullptr;
    qint64 total = 0;

    static void callback(zip_t*, double fraction, void* state) {
        const auto* self = static_cast<const PackProgress*>(state);
        const auto& files = *self->files;
        const double position = std::clamp(fraction, 0.0, 1.0) * double(files.size());
        const size_t current = std::min(files.size() - 1, size_t(position));
        qint64 done = 0;
        for (size_t i = 0; i < current; ++i) done += files[i].size;
        done += qint64((position - double(current)) * double(files[current].size));
        (*self->report)(files[current].name, std::min(done, self->total), self->total);
    }
};

}  // namespace

ArchiveResult ZipFiles(const QStringList& files, const QString& archive, bool moveFiles,
                       const ArchiveProgress& progress) {
    if (files.isEmpty())
        return ArchiveResult::failure(
            QStringLiteral("Nenhum arquivo a compactar em %1.").arg(Shown(archive)));
    std::vector<PackedFile> packed;
    packed.reserve(size_t(files.size()));
    qint64 total = 0;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (!info.isFile())
            return ArchiveResult::failure(
                QStringLiteral("O arquivo %1 não foi encontrado.").arg(Shown(file)));
        packed.push_back({file, info.fileName(), info.size()});
        total += info.size();
    }

    const QFileInfo old(archive);
    if ((old.exists() || old.isSymLink()) && !QFile::remove(archive))
        return ArchiveResult::failure(
            QStringLiteral("Não foi possível substituir o arquivo %1.").arg(Shown(archive)));
    int error = 0;
    zip_t* zip = zip_open(NativeName(archive).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!zip)
        return ArchiveResult::failure(QStringLiteral("Não foi possível criar o arquivo %1 (%2).")
                                          .arg(Shown(archive), ZipErrorText(error)));
    // libzip writes nothing before zip_close, so giving up leaves no archive.
    const auto giveUp = [&](const QString& message) {
        zip_discard(zip);
        return ArchiveResult::failure(message);
    };
    const auto zipError = [&]() { return QString::fromUtf8(zip_strerror(zip)); };

    for (const PackedFile& file : packed) {
        zip_source_t* source = zip_source_file(zip, NativeName(file.path).constData(), 0, -1);
        if (!source)
            return giveUp(QStringLiteral("Não foi possível ler o arquivo %1 (%2).")
                              .arg(Shown(file.path), zipError()));
        const zip_int64_t index =
            zip_file_add(zip, file.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            if (zip_error_code_zip(zip_get_error(zip)) == ZIP_ER_EXISTS)
                return giveUp(QStringLiteral("Há dois arquivos de nome %1 para compactar em %2.")
                                  .arg(file.name, Shown(archive)));
            return giveUp(QStringLiteral("Não foi possível compactar o arquivo %1 (%2).")
                              .arg(Shown(file.path), zipError()));
        }
        if (zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0)
            return giveUp(QStringLiteral("Não foi possível compactar o arquivo %1 (%2).")
                              .arg(Shown(file.path), zipError()));
    }

    PackProgress state{&packed, &progress, total};
    if (progress)
        zip_register_progress_callback_with_state(zip, 0.001, &PackProgress::callback, nullptr,
                                                  &state);
    if (zip_close(zip) != 0) {
        const QString why = zipError();
        zip_discard(zip);
        QFile::remove(archive);
        return ArchiveResult::failure(
            QStringLiteral("Não foi possível gravar o arquivo %1 (%2).").arg(Shown(archive), why));
    }
    if (progress) progress(packed.back().name, total, total);

    if (moveFiles) {
        for (const PackedFile& file : packed) {
            QFile source(file.path);
            if (!source.remove())
                return ArchiveResult::failure(
                    QStringLiteral("O arquivo %1 foi compactado mas não pôde ser excluído: %2.")
                        .arg(Shown(file.path), FileErrorText(file.path, source)));
        }
    }
    return {};
}

ArchiveResult ArchiveEntries(const QString& archive, QStringList* names) {
    CheckedArchive zip;
    if (const ArchiveResult opened = zip.open(archive); !opened) return opened;
    if (names) {
        names->clear();
        for (const Entry& entry : zip.entries())
            names->append(entry.folder ? entry.relative + QLatin1Char('/') : entry.relative);
    }
    return {};
}

ArchiveResult ExtractArchive(const QString& archive, const QString& folder,
                             const ArchiveProgress& progress) {
    CheckedArchive zip;
    if (const ArchiveResult opened = zip.open(archive); !opened) return opened;
    std::vector<const Entry*> all;
    for (const Entry& entry : zip.entries()) all.push_back(&entry);
    return zip.extract(all, folder, progress);
}

ArchiveResult ExtractArchiveEntry(const QString& archive, const QString& entryName,
                                  const QString& folder) {
    CheckedArchive zip;
    if (const ArchiveResult opened = zip.open(archive); !opened) return opened;
    // The exact name first; a package renamed on a system that ignores case
    // may hold it in another case.
    const Entry* found = nullptr;
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (const Entry& entry : zip.entries()) {
            if (!entry.folder && QFileInfo(entry.relative).fileName().compare(entryName, cs) == 0) {
                found = &entry;
                break;
            }
        }
        if (found) break;
    }
    if (!found)
        return ArchiveResult::failure(
            QStringLiteral("O arquivo %1 não contém %2.").arg(Shown(archive), entryName));
    return zip.extract({found}, folder, {});
}

}  // namespace vardo
