#include "TestHome.h"

#include "transmit/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <zip.h>

#include <tuple>
#include <vector>

using namespace vardo;
using vardo::test::FileBytes;
using vardo::test::TestHome;

namespace {

struct RawEntry {
    QByteArray name;
    QByteArray data;
    bool symlink = false;
    bool stored = false;  // kept as it is, not deflated
};

// Writes an archive entry by entry with libzip itself, names exactly as given.
void BuildArchive(const QString& path, const std::vector<RawEntry>& entries) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const RawEntry& e : entries) {
        zip_source_t* source = zip_source_buffer(zip, e.data.constData(), e.data.size(), 0);
        const zip_int64_t index = zip_file_add(zip, e.name.constData(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << zip_strerror(zip);
        if (e.stored) {
            ASSERT_EQ(zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        }
        if (e.symlink) {
            ASSERT_EQ(zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                       zip_uint32_t(0120777) << 16),
                      0);
        }
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// Rewrites the uncompressed size the archive declares for the entry, in its
// local header and in the central directory alike, as a forged archive would.
void ForgeDeclaredSize(const QString& path, const QByteArray& name, quint32 size) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const auto u16 = [&](qsizetype at) { return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8; };
    const auto put32 = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = char((size >> (8 * i)) & 0xff);
    };
    int patched = 0;
    // (signature, offset of the size, offset of the name length, offset of the name)
    for (const auto& [signature, sizeAt, lengthAt, nameAt] :
         {std::tuple{QByteArray("PK\x03\x04"), 22, 26, 30},
          std::tuple{QByteArray("PK\x01\x02"), 24, 28, 46}}) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0;
             at = bytes.indexOf(signature, at + 4)) {
            if (bytes.mid(at + nameAt, u16(at + lengthAt)) != name) continue;
            put32(at + sizeAt);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 2);
    f.seek(0);
    f.write(bytes);
}

QStringList FilesUnder(const QString& folder) {
    QStringList found;
    QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden))
        found << info.fileName();
    return found;
}

QByteArray Text(int lines) {
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "\"" + QByteArray::number(i) + "\",\"Serviço prestado\",1234.56\r\n";
    return text;
}

TEST(Zip, PacksAtLevelNineWithoutFoldersAndMovesTheFiles) {
    TestHome home;
    home.writeFile("Temp/ServPrest.txt", Text(5000));
    home.writeFile("Temp/ServPrest.sch", "[ServPrest]\r\nFILETYPE = VARYING\r\n");
    home.writeFile("Temp/sub/Controle.ctl", "0123456720240100M\r\n");
    const QString temp = home.home().temp();
    const QStringList files = {temp + "/ServPrest.txt", temp + "/ServPrest.sch",
                               temp + "/sub/Controle.ctl"};
    const QString archive = home.root() + "/pacote.zip";
    home.writeFile("pacote.zip", "an older archive of that name");

    QStringList labels;
    qint64 lastDone = -1, lastTotal = -1;
    const ArchiveResult packed =
        ZipFiles(files, archive, true, [&](const QString& file, qint64 done, qint64 total) {
            if (labels.isEmpty() || labels.last() != file) labels << file;
            EXPECT_GE(done, lastDone);
            lastDone = done;
            lastTotal = total;
        });
    ASSERT_TRUE(packed.ok) << packed.message.toStdString();
    for (const QString& file : files) EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_EQ(labels.last(), "Controle.ctl");
    EXPECT_EQ(lastDone, lastTotal);

    QStringList names;
    ASSERT_TRUE(ArchiveEntries(archive, &names).ok);
    EXPECT_EQ(names, QStringList({"ServPrest.txt", "ServPrest.sch", "Controle.ctl"}));

    // Deflate, marked as maximum compression (general purpose flag bits 1-2 = 01).
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(zip, 0, 0, &stat), 0);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    EXPECT_LT(stat.comp_size * 10, stat.size);
    zip_discard(zip);
    const QByteArray bytes = FileBytes(archive);
    ASSERT_TRUE(bytes.startsWith("PK\x03\x04"));
    EXPECT_EQ((quint8(bytes[6]) >> 1) & 3, 1);

    const QString out = home.root() + "/out";
    ASSERT_TRUE(ExtractArchive(archive, out).ok);
    EXPECT_EQ(FileBytes(out + "/ServPrest.txt"), Text(5000));
    EXPECT_EQ(FileBytes(out + "/Controle.ctl"), "0123456720240100M\r\n");
}

TEST(Zip, WithoutTheMoveFlagAndOnFailureTheFilesStay) {
    TestHome home;
    home.writeFile("a/T.txt", "1");
    home.writeFile("b/T.txt", "2");
    const QString archive = home.root() + "/x.zip";
    ASSERT_TRUE(ZipFiles({home.root() + "/a/T.txt"}, archive, false).ok);
    EXPECT_TRUE(QFileInfo::exists(home.root() + "/a/T.txt"));

    // Two files of one name cannot both go in without folders.
    const ArchiveResult twice =
        ZipFiles({home.root() + "/a/T.txt", home.root() + "/b/T.txt"}, archive, true);
    EXPECT_FALSE(twice.ok);
    EXPECT_TRUE(twice.message.contains("T.txt")) << twice.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_TRUE(QFileInfo::exists(home.root() + "/a/T.txt"));
    EXPECT_TRUE(QFileInfo::exists(home.root() + "/b/T.txt"));

    const ArchiveResult missing = ZipFiles({home.root() + "/a/nada.txt"}, archive, true);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.message.contains("não foi encontrado"));
}

TEST(Zip, ExtractsOneNamedEntryOverwriting) {
    TestHome home;
    const QString archive = home.root() + "/0123456720240100.zip";
    BuildArchive(archive, {{"ServPrest.txt", "rows"},
                           {"0123456720240100.ctl", "control"},
                           {"pasta/Outro.ctl", "other"}});
    const QString temp = home.home().temp();
    home.writeFile("Temp/0123456720240100.ctl", "old contents, longer than the new ones");

    ASSERT_TRUE(ExtractArchiveEntry(archive, "0123456720240100.ctl", temp).ok);
    EXPECT_EQ(FilesUnder(temp), QStringList({"0123456720240100.ctl"}));
    EXPECT_EQ(FileBytes(temp + "/0123456720240100.ctl"), "control");

    // Matched in any case; the entry's folder is kept.
    ASSERT_TRUE(ExtractArchiveEntry(archive, "outro.CTL", temp).ok);
    EXPECT_EQ(FileBytes(temp + "/pasta/Outro.ctl"), "other");

    const ArchiveResult absent = ExtractArchiveEntry(archive, "9999.ctl", temp);
    EXPECT_FALSE(absent.ok);
    EXPECT_EQ(absent.message,
              QString("O arquivo %1 não contém 9999.ctl.").arg(QDir::toNativeSeparators(archive)));
}

TEST(Zip, ALinkInTheTargetFolderIsReplacedNotFollowed) {
    TestHome home;
    home.writeFile("outside.txt", "keep me");
    const QString temp = home.home().temp();
    QDir().mkpath(temp);
    ASSERT_TRUE(QFile::link(home.root() + "/outside.txt", temp + "/T.txt"));
    const QString archive = home.root() + "/a.zip";
    BuildArchive(archive, {{"T.txt", "new"}});
    ASSERT_TRUE(ExtractArchive(archive, temp).ok);
    EXPECT_FALSE(QFileInfo(temp + "/T.txt").isSymLink());
    EXPECT_EQ(FileBytes(temp + "/T.txt"), "new");
    EXPECT_EQ(FileBytes(home.root() + "/outside.txt"), "keep me");
}

// Every way out of the target folder, and every damaged archive, makes the
// whole archive invalid: listing, full and single extraction all refuse it
// and not one file is left behind, also the harmless entry before it.
TEST(Zip, HostileOrDamagedArchivesAreInvalidAndNothingIsExtracted) {
    const QByteArray ok = Text(200);
    const struct {
        const char* name;
        std::vector<RawEntry> entries;
        const char* detail;  // part of the message
    } cases[] = {
        {"parent folder", {{"ok.txt", ok}, {"../x.txt", "x"}}, "fora da pasta de destino"},
        {"parent inside a path", {{"ok.txt", ok}, {"sub/../../x.txt", "x"}}, "fora da pasta"},
        {"absolute path", {{"ok.txt", ok}, {"/tmp/abs.txt", "x"}}, "fora da pasta"},
        {"backslashes", {{"ok.txt", ok}, {"a\\..\\..\\b.txt", "x"}}, "fora da pasta"},
        {"backslash root", {{"ok.txt", ok}, {"\\x.txt", "x"}}, "fora da pasta"},
        {"drive letter", {{"ok.txt", ok}, {"C:/x.txt", "x"}}, "fora da pasta"},
        {"drive relative", {{"ok.txt", ok}, {"C:x.txt", "x"}}, "fora da pasta"},
        {"only a dot", {{"ok.txt", ok}, {"./", ""}}, "fora da pasta"},
        {"symbolic link", {{"ok.txt", ok}, {"link", "/etc/passwd", true}}, "link simbólico"},
    };
    TestHome home;
    const QString target = home.home().temp();
    const QString invalid = "não é um arquivo compactado válido";
    const auto expectRefused = [&](const QString& archive, const char* detail) {
        const QString shown = QDir::toNativeSeparators(archive);
        QStringList names;
        const ArchiveResult listed = ArchiveEntries(archive, &names);
        EXPECT_FALSE(listed.ok);
        EXPECT_TRUE(listed.message.startsWith("O arquivo " + shown + " " + invalid))
            << listed.message.toStdString();
        EXPECT_TRUE(listed.message.contains(QString::fromUtf8(detail)))
            << listed.message.toStdString();
        const ArchiveResult all = ExtractArchive(archive, target);
        EXPECT_FALSE(all.ok);
        EXPECT_EQ(all.message, listed.message);
        EXPECT_FALSE(ExtractArchiveEntry(archive, "ok.txt", target).ok);
        EXPECT_EQ(FilesUnder(target), QStringList());
        EXPECT_EQ(FilesUnder(home.root()), QStringList({QFileInfo(archive).fileName()}));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.root()).removeRecursively();
        QDir().mkpath(home.root());
        const QString archive = home.root() + "/hostile.zip";
        BuildArchive(archive, c.entries);
        expectRefused(archive, c.detail);
    }

    // Damage: not an archive, a truncated one, and one whose second entry's
    // data no longer match its checksum (found only while extracting, after
    // the first entry was written: that one is removed again).
    const QString archive = home.root() + "/damaged.zip";
    BuildArchive(archive, {{"ok.txt", ok}, {"second.txt", Text(300)}});
    const QByteArray good = FileBytes(archive);
    QByteArray badData = good;
    const qsizetype second = good.indexOf("second.txt") + 10;  // its data follow its name
    badData[second + 40] = char(badData[second + 40] ^ 0x55);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* detail;
    } damaged[] = {
        {"not an archive", "este arquivo não é zip", ""},
        {"truncated", good.left(good.size() - 30), ""},
        {"bad data", badData, ""},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        QDir(home.root()).removeRecursively();
        QDir().mkpath(home.root());
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(d.bytes);
        f.close();
        if (QByteArray(d.name) == "bad data") {
            // Listing reads no data, so only extraction finds this one out.
            EXPECT_TRUE(ArchiveEntries(archive, nullptr).ok);
            QStringList reached;
            const ArchiveResult all = ExtractArchive(
                archive, target, [&](const QString& file, qint64, qint64) { reached << file; });
            EXPECT_FALSE(all.ok);
            EXPECT_TRUE(all.message.contains(invalid)) << all.message.toStdString();
            EXPECT_EQ(reached, QStringList({"ok.txt", "second.txt"}));
            EXPECT_EQ(FilesUnder(target), QStringList());
        } else {
            expectRefused(archive, d.detail);
        }
    }

    const ArchiveResult missing = ExtractArchive(home.root() + "/nada.zip", target);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.message.contains("não foi encontrado"));
}

// An archive that would expand far beyond its own size is refused before a
// byte is written, by every reader: too big an entry, too high a ratio, too
// much in all. An entry whose data run past the size it declares is cut off
// there. Small texts of repeated lines, which compress beyond the ratio
// harmlessly, still go through.
TEST(Zip, ArchiveBombsAreRefusedAndNothingIsExtracted) {
    const QByteArray zeros(50 * 1024 * 1024, '\0');
    QByteArray noise(16 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()),
                                  noise.size() / qsizetype(sizeof(quint32)));
    std::vector<RawEntry> many;
    for (int i = 0; i < 2100; ++i) many.push_back({"t" + QByteArray::number(i) + ".txt", "x"});
    const QByteArray ok = Text(200);
    const quint32 mb = 1024 * 1024;
    const struct {
        const char* name;
        std::vector<RawEntry> entries;
        quint32 forged;          // the size declared instead of the real one (0: real)
        const char* detail;      // part of the message
        bool refusedWhenListed;  // found from the directory alone
    } cases[] = {
        {"ratio",
         {{"ok.txt", ok}, {"zeros.txt", zeros}},
         0,
         "foi recusado: o item \"zeros.txt\" se expandiria de",
         true},
        // 2.5 GB declared over 16 MB of data: a ratio under the limit.
        {"size",
         {{"ok.txt", ok}, {"big.txt", noise, false, true}},
         2560 * mb,
         "foi recusado: o item \"big.txt\" se expandiria em 2.560 MB, além do limite de 2.048 MB",
         true},
        {"total", many, 0, "os seus itens juntos se expandiriam em mais de 2.048 MB", true},
        {"past the declared size",
         {{"ok.txt", ok}, {"zeros.txt", zeros}},
         4 * mb,
         "não é um arquivo compactado válido: o item \"zeros.txt\" tem mais dados do que os 4 MB "
         "que declara",
         false},
    };
    TestHome home;
    const QString target = home.home().temp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.root()).removeRecursively();
        QDir().mkpath(home.root());
        const QString archive = home.root() + "/bomb.zip";
        BuildArchive(archive, c.entries);
        if (QByteArray(c.name) == "total") {
            // Each entry declares a megabyte: no ratio is asked of it.
            for (const RawEntry& e : many) ForgeDeclaredSize(archive, e.name, mb);
        } else if (c.forged) {
            ForgeDeclaredSize(archive, c.entries.back().name, c.forged);
        }
        const QString detail = QString::fromUtf8(c.detail);

        const ArchiveResult listed = ArchiveEntries(archive, nullptr);
        EXPECT_EQ(listed.ok, !c.refusedWhenListed);
        if (c.refusedWhenListed) {
            EXPECT_TRUE(
                listed.message.startsWith("O arquivo " + QDir::toNativeSeparators(archive) + " "))
                << listed.message.toStdString();
            EXPECT_TRUE(listed.message.contains(detail)) << listed.message.toStdString();
        }
        const ArchiveResult all = ExtractArchive(archive, target);
        EXPECT_FALSE(all.ok);
        EXPECT_TRUE(all.message.contains(detail)) << all.message.toStdString();
        EXPECT_FALSE(
            ExtractArchiveEntry(archive, QString::fromLatin1(c.entries.back().name), target).ok);
        EXPECT_EQ(FilesUnder(target), QStringList());
    }

    // Half a megabyte of one repeated line compresses far beyond the ratio.
    const QString archive = home.root() + "/lines.zip";
    const QByteArray lines = QByteArray("0,\"\",0\r\n").repeated(64 * 1024);
    BuildArchive(archive, {{"T.txt", lines}});
    ASSERT_TRUE(ExtractArchive(archive, target).ok);
    EXPECT_EQ(FileBytes(target + "/T.txt"), lines);
}

}  // namespace
