/*
 * Tests that backups, restores, reorganizations and table repairs keep every row, refuse bad
 * input, and leave the current database as it was when they fail. FillEveryTable seeds each schema
 * table with distinct values, and Dump turns tables into sorted text lines, so most tests compare
 * dumps taken before and after an operation. The Backups fixture starts a session in a TestHome
 * whose recorded interaction supplies the confirmation answers and collects the inform, error and
 * confirm texts the assertions read. Archives are read through ArchiveEntries and built either by
 * ZipFiles or directly through libzip. The last group repeats a backup and restore on each
 * database engine.
 */
#include "EngineFixture.h"
#include "OlderDatabase.h"
#include "TestHome.h"

#include "Clock.h"
#include "ErrorText.h"
#include "Reorganizacao.h"
#include "db/Schema.h"
#include "db/TableCatalogue.h"
#include "db/TableDef.h"
#include "db/TextTable.h"
#include "db/Upgrade.h"
#include "transmit/CopiaSeguranca.h"
#include "transmit/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <zip.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::FileBytes;
using vardo::test::TestHome;

namespace {

// Two rows in every table of the schema, every column filled with a value of
// its type that differs from row to row (so every key is unique); the texts
// hold the characters the text tables must carry: quotes, commas, accents.
void FillEveryTable(Database& db, int rows = 2, bool apostrophes = true) {
    // Every insert for every table goes into one transaction, which is committed only after the
    // last table.
    Transaction tx(db);
    for (const TableDef& t : SchemaTables()) {
        if (QLatin1String(t.name) == QLatin1String("Config")) continue;  // the start's own row
        QStringList names, marks;
        for (const ColumnDef& c : t.columns) {
            names << QLatin1String(c.name);
            marks << QStringLiteral("?");
        }
        // One prepared statement per table names every column in schema order, so the values list
        // must follow the same order.
        QSqlQuery insert =
            db.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                           .arg(QLatin1String(t.name), names.join(u','), marks.join(u',')));
        // Worked values for row 1: an Integer first column gets 100000 + 1 = 100001, a SmallInt
        // third column gets 10 + 3 = 13, and a Numeric second column gets 1234.5 + 0.5 = 1235.0.
        for (int r = 1; r <= rows; ++r) {
            QVariantList values;
            // Column numbers start at 1 because col is incremented before each use.
            int col = 0;
            for (const ColumnDef& c : t.columns) {
                ++col;
                switch (c.type) {
                    case ColType::Integer:
                        values << 100000 * r + col;
                        break;
                    case ColType::SmallInt:
                        values << 10 * r + col;
                        break;
                    case ColType::Numeric:
                        values << r * 1234.5 + col / 4.0;
                        break;
                    case ColType::Char:
                    case ColType::VarChar: {
                        // The row and column numbers are written side by side, so row 2, column 5
                        // ends in "b25". The apostrophe is left out when apostrophes is false.
                        const QString text = QStringLiteral("Çé\"a, %1b%2%3")
                                                 .arg(apostrophes ? QStringLiteral("'") : QString())
                                                 .arg(r)
                                                 .arg(col);
                        // Texts are cut to the column's declared size when it has one. A
                        // one-character column instead gets the letter after 'A' plus the row: 'B'
                        // in row 1 and 'C' in row 2.
                        values << (c.size > 0 ? text.left(c.size) : text);
                        if (c.size == 1) values.last() = QString(QChar(u'A' + r));
                        break;
                    }
                    case ColType::Timestamp:
                        // The month is the row number, so rows must stay within 1 to 12. The day
                        // cycles from 1 to 28 by column, and the hour is the row number.
                        values << QDateTime(QDate(2020, r, col % 28 + 1), QTime(r, col % 60, 7));
                        break;
                }
            }
            // A null in the middle of the second row.
            if (r == 2 && t.columns.size() > 3 && t.primaryKey.size() < 3) values[3] = QVariant();
            // The values are bound in order to the prepared statement's placeholders.
            Database::run(insert, values);
        }
    }
    tx.commit();
}

// Every row of every table, each as one line of its values, sorted.
QStringList Dump(Database& db, const QStringList& tables) {
    // Tables are dumped in the order given. Within a table the lines are sorted, so the order in
    // which the engine returns rows doesn't affect comparisons.
    QStringList out;
    for (const QString& table : tables) {
        // A missing table becomes a single "missing" line rather than an error, so a failed
        // comparison shows which table vanished.
        if (!db.tableExists(table)) {
            out << table + QStringLiteral(": missing");
            continue;
        }
        QStringList lines;
        QSqlQuery q = db.exec(QStringLiteral("select * from %1").arg(table));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                // Nulls are written as "<null>" so that they never compare equal to empty texts.
                values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            }
            // Values are joined with '|', which Trimmed later splits on.
            lines << table + QStringLiteral(": ") + values.join(u'|');
        }
        lines.sort();
        out << lines;
    }
    return out;
}

QStringList CatalogueTables() {
    QStringList out;
    for (const TRegDefTab& t : TableCatalogue()) out << QLatin1String(t.name);
    return out;
}

// Returns an archive's entry names, sorted so they can be compared with sorted lists. A failed
// read marks the test failed, but whatever was gathered is still returned.
QStringList Entries(const QString& archive) {
    QStringList names;
    EXPECT_TRUE(ArchiveEntries(archive, &names));
    names.sort();
    return names;
}

// Builds a ZIP archive with the given entries, as another program would.
void WriteZip(const QString& archive, const QList<QPair<QString, QByteArray>>& entries) {
    // libzip reports why an open failed through error. ZIP_TRUNCATE replaces any earlier file of
    // that name.
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    // zip_source_buffer doesn't copy the bytes and zip_close reads them, so the arrays are kept
    // here until the function ends. Moving a QByteArray as the vector grows keeps its buffer in
    // place.
    std::vector<QByteArray> keep;
    for (const auto& [name, bytes] : entries) {
        keep.push_back(bytes);
        zip_source_t* src = zip_source_buffer(z, keep.back().constData(), keep.back().size(), 0);
        // Names are stored with the UTF-8 flag, so an entry such as "../Dados/vardo.db" goes in
        // exactly as written.
        ASSERT_GE(zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    // libzip writes the archive only at zip_close, which must succeed for the file to exist.
    ASSERT_EQ(zip_close(z), 0);
}

// Gives each test a fresh TestHome and a session already started on it. If the start fails, the
// test prints every text the interaction recorded.
class Backups : public ::testing::Test {
protected:
    void SetUp() override {
        session = home.session();
        ASSERT_TRUE(session->start()) << home.ui().texts().join('\n').toStdString();
    }
    Database& db() { return session->db(); }
    // Makes a backup into the home's copies folder and returns its path. An empty path fails the
    // test but is still returned.
    QString backup() {
        const QString file = FazCopiaSeguranca(*session, home.home().copias());
        EXPECT_FALSE(file.isEmpty()) << home.ui().texts().join('\n').toStdString();
        return file;
    }
    // The table rows and the database file's bytes, for "nothing changed".
    QStringList everything() { return Dump(db(), CatalogueTables() + QStringList{"UFM"}); }

    // Declared before session, so the home outlives it: members are destroyed in reverse order.
    TestHome home;
    std::unique_ptr<Session> session;
};

TEST_F(Backups, BackupThenRestoreInAFreshHomeGivesBackEveryRowOfEveryTable) {
    FillEveryTable(db());
    // FillEveryTable skips Config, so its text column is given the quote, comma and accents here.
    db().exec("update Config set cfgAtuHost = 'Çé\"a, b'");
    // With a fixed clock, the file name carries that time as year, month, day, hour and minute,
    // which the name check below relies on.
    Clock::setFixed(QDateTime(QDate(2006, 3, 31), QTime(17, 45)));
    const QString file = backup();
    // Clearing the fixed time returns the clock to real time for the rest of the test.
    Clock::setFixed({});
    // As the backup found them, once it had cleaned the names.
    const QStringList before = Dump(db(), CatalogueTables());
    EXPECT_EQ(QFileInfo(file).fileName(), "VARDO_CS_200603311745.bkp");
    EXPECT_EQ(home.ui().texts("inform"), QStringList({"Cópia de segurança gerada sem erros"}));
    // 36 pairs and nothing else; the work folder is left empty.
    QStringList expected;
    for (const QString& t : CatalogueTables()) expected << t + ".sch" << t + ".txt";
    expected.sort();
    EXPECT_EQ(Entries(file), expected);
    EXPECT_TRUE(QDir(home.home().temp()).isEmpty());

    // A second, separate home, so the restore starts from a freshly started database.
    TestHome other;
    auto fresh = other.session();
    ASSERT_TRUE(fresh->start());
    other.ui().answerConfirm(true);
    // The path is given with blanks and quotes around it, which the restore must strip before it
    // opens the file.
    ASSERT_EQ(RestauraCopia(*fresh, "  \"" + file + "\" "), Restauracao::Restaurada)
        << other.ui().texts().join('\n').toStdString();
    EXPECT_EQ(Dump(fresh->db(), CatalogueTables()), before);
    EXPECT_EQ(other.ui().texts("inform"), QStringList({"Cópia restaurada sem erros."}));
    EXPECT_TRUE(other.ui().texts("error").isEmpty());
    // The start-up ran again on the restored database.
    EXPECT_EQ(fresh->currentDeclarant(), 100001);
    EXPECT_EQ(fresh->schemaVersion(), 14);
    // The restore's working file beside the database must be gone once the restore succeeds.
    EXPECT_FALSE(QFileInfo::exists(other.dbFile() + ".restaurando"));
    EXPECT_TRUE(QDir(other.home().temp()).isEmpty());
}

TEST_F(Backups, DatabaseWithoutTheNfseTableStillYieldsABackup) {
    db().exec("drop table NFSE");
    const QString file = backup();
    const QStringList names = Entries(file);
    // Dropping one table removes its two entries, so 72 entries become 70.
    EXPECT_EQ(names.size(), 70);
    // The entry is named "NFSe.txt" although the table was dropped as NFSE; SQLite table names are
    // case-insensitive.
    EXPECT_FALSE(names.contains("NFSe.txt"));
    EXPECT_TRUE(names.contains("Config.txt"));
}

TEST_F(Backups, CleanUpsMakeNamesSafeBeforeTheExport) {
    db().exec(
        "insert into CadTomPrest (ctrInscMun, tpsCNPJCPF, tpsNome) values (1, '1', 'a\r\nb')");
    db().exec("insert into QuadSoc (ctrInscMun, qscCNPJCPF, qscNome) values (1, '1', 'O''Hara')");
    backup();
    // The backup rewrites the stored rows themselves: the carriage return and line feed pair
    // became one blank, and the apostrophe became a blank.
    EXPECT_EQ(Column(db(), "select tpsNome from CadTomPrest where ctrInscMun = 1"),
              QStringList({"a b"}));
    EXPECT_EQ(Column(db(), "select qscNome from QuadSoc"), QStringList({"O Hara"}));
}

TEST_F(Backups, RestoreTakenByAnOlderVersionIsUpgradedTo14) {
    // A backup of a version-5 database, as the earlier program wrote it.
    TestHome old;
    {
        auto odb = old.openDirect();
        vardo::test::BuildDatabaseAtVersion(*odb, 5);
        vardo::test::FillOlderDatabase(*odb, 20);
        QTemporaryDir tables;
        for (const QString& t : CatalogueTables()) {
            // Tables the old schema lacks are skipped, and only .txt files are written. The
            // archive therefore has no .sch entries, and the restore must cope without them.
            if (!odb->tableExists(t)) continue;
            ASSERT_TRUE(ExportTableToText(*odb, t + ".txt", tables.path(), "select * from " + t));
        }
        QStringList files;
        for (const QString& f : QDir(tables.path()).entryList(QDir::Files))
            files << tables.path() + "/" + f;
        ASSERT_TRUE(ZipFiles(files, old.root() + "/old.bkp", false));
    }
    // A new connection, opened after the first one was closed, reads the counts the restored
    // database must match.
    auto odb = old.openDirect("count");
    const int documents = odb->scalar("select count(*) from ServPrest").toInt();
    const int declarations = odb->scalar("select count(*) from DclMensal").toInt();
    // At least one document must exist, or the equal counts below would prove nothing.
    ASSERT_GT(documents, 0);

    home.ui().answerConfirm(true);
    ASSERT_EQ(RestauraCopia(*session, old.root() + "/old.bkp"), Restauracao::Restaurada)
        << home.ui().texts().join('\n').toStdString();
    EXPECT_EQ(session->schemaVersion(), 14);
    EXPECT_EQ(db().scalar("select count(*) from ServPrest").toInt(), documents);
    EXPECT_EQ(db().scalar("select count(*) from DclMensal").toInt(), declarations);
    // After the upgrade the restored database has the current schema's tables, NFSE among them.
    EXPECT_TRUE(db().tableExists("NFSE"));
    // The later versions' columns were given their values.
    EXPECT_EQ(db().scalar("select count(*) from Escrit where escSemMovimento is null").toInt(), 0);
    EXPECT_EQ(db().scalar("select count(*) from CadContrib where ctrEscNFSE is null").toInt(), 0);
}

// Whatever is wrong with the file, the database stays exactly as it was and
// the user is told so; CopiaDados/ holds the copy taken before.
TEST_F(Backups, UnreadableBackupLeavesTheCurrentDatabaseUntouched) {
    FillEveryTable(db());
    // A UFM row is added so that everything() covers a reference table the backup doesn't carry.
    db().exec("insert into UFM (ufmAno, ufmMes, ufmValMes) values (2026, 1, 99.5)");
    const QString good = backup();
    const QString dir = home.root();

    // A backup whose DclMensal table has a broken line.
    QTemporaryDir unpacked;
    // The malformed archive is the good one unpacked, given one appended line and zipped again, so
    // only DclMensal's text is broken.
    ASSERT_TRUE(ExtractArchive(good, unpacked.path()));
    {
        QFile f(unpacked.path() + "/DclMensal.txt");
        ASSERT_TRUE(f.open(QIODevice::Append));
        // An opening quote with no closing one leaves the appended line unreadable as a field.
        f.write("\"sem fim\r\n");
    }
    QStringList files;
    for (const QString& f : QDir(unpacked.path()).entryList(QDir::Files))
        files << unpacked.path() + "/" + f;
    ASSERT_TRUE(ZipFiles(files, dir + "/malformed.bkp", false));

    QFile::copy(good, dir + "/truncated.bkp");
    // Half the archive's bytes are cut off, which loses the ZIP central directory stored at the
    // end of the file.
    QFile::resize(dir + "/truncated.bkp", QFileInfo(good).size() / 2);
    home.writeFile("notzip.bkp", "isto não é um arquivo zip");
    // One entry's path climbs out of the extraction folder towards the data folder; it sits beside
    // an entry that looks like a valid Config table.
    WriteZip(dir + "/hostile.bkp", {{"../Dados/vardo.db", "x"}, {"Config.txt", ""}});
    // An archive whose only entry names no table.
    WriteZip(dir + "/empty.bkp", {{"leiame.doc", "x"}});

    // Taken once: every failed case must leave the database exactly like this.
    const QStringList before = everything();
    const char* const expansion =
        "Atenção! Ocorreu um erro ao tentar expandir a cópia de segurança informada. "
        "Restauração cancelada.";
    const char* const restoring =
        "Atenção! Ocorreu um erro durante a restauração da cópia de segurança, e ela não foi "
        "restaurada:";
    // file is the archive's name in the home root. start is the fixed opening of the single error.
    // detail is a text the error must contain, or null when any detail will do.
    const struct {
        const char* file;
        const char* start;
        const char* detail;
    } cases[] = {
        {"notzip.bkp", expansion, nullptr},
        {"truncated.bkp", expansion, nullptr},
        {"hostile.bkp", expansion, nullptr},
        {"empty.bkp", expansion, "O arquivo não contém nenhuma tabela de uma cópia de segurança."},
        {"malformed.bkp", restoring, "Tabela DclMensal, linha "},
        {"missing.bkp", expansion, nullptr},
    };
    // missing.bkp is never written, so its case covers a path with no file behind it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // One confirmation answer is given per attempt, since each restore asks before it touches
        // anything.
        home.ui().answerConfirm(true);
        // Only entries added by this attempt are searched, which keeps earlier cases' errors out
        // of the count.
        const auto first = home.ui().entries().size();
        EXPECT_EQ(RestauraCopia(*session, dir + "/" + c.file), Restauracao::Falhou);
        QStringList errors;
        for (auto i = first; i < home.ui().entries().size(); ++i)
            if (home.ui().entries()[i].kind == "error") errors << home.ui().entries()[i].text;
        // Each failure must report exactly one error, never a second message.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith(QString::fromUtf8(c.start))) << errors[0].toStdString();
        if (c.detail) {
            EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.detail)));
        }
        EXPECT_TRUE(errors[0].endsWith("O banco de dados atual não foi alterado."));
        // The session's connection must be open after the failed attempt, so the queries that
        // follow still work.
        ASSERT_TRUE(db().isOpen());
        EXPECT_EQ(everything(), before);
        // No working file may be left beside the database after a failure.
        EXPECT_FALSE(QFileInfo::exists(home.dbFile() + ".restaurando"));
        // The copy taken before the attempt is there all the same.
        EXPECT_TRUE(QFileInfo::exists(home.home().copiaDados() + "/vardo.db"));
    }
}

// A backup holding a value the program refuses everywhere else (stored by a
// hand or a tool beside the program) is not restored: the user is told which
// table, line and field, and the current database stays as it was.
TEST_F(Backups, AValueItsColumnCannotHoldIsNotRestored) {
    FillEveryTable(db());
    // The declarant to spoil is the table's only row: line 1 of its file.
    db().exec("delete from CadContrib");
    // The columns each case spoils start from valid values: a short name, month 1 and area 10.
    db().exec(
        "insert into CadContrib (ctrInscMun, ctrNome, ctrMesConstME, ctrAreaFis) values "
        "(1, 'Loja', 1, 10)");
    const struct {
        const char* spoil;
        const char* detail;
    } cases[] = {
        {"update CadContrib set ctrNome = printf('%.500c', 'N') where ctrInscMun = 1",
         "o campo Nome Empresarial / Nome aceita no máximo 60 caracteres."},
        {"update CadContrib set ctrNome = 'Loja' || char(9) || 'Um' where ctrInscMun = 1",
         "o campo Nome Empresarial / Nome não aceita tabulação nem quebra de linha."},
        {"update CadContrib set ctrMesConstME = 70000 where ctrInscMun = 1",
         "valor inválido no campo Mês de Constituição."},
        {"update CadContrib set ctrAreaFis = 1e20 where ctrInscMun = 1",
         "valor inválido no campo Área Física."},
    };
    // Each case spoils the stored row directly with SQL, takes a backup of it, then puts the valid
    // values back before trying the restore.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spoil);
        // SQLite's printf with precision 500 on %c repeats 'N' 500 times, over the 60-character
        // limit. char(9) is a tab. 70000 and 1e20 are values the named fields reject.
        db().exec(c.spoil);
        const QString file = backup();
        // Setting the row right again makes the current database differ from the backup, so a
        // restore that went through would show in the dumps.
        db().exec(
            "update CadContrib set ctrNome = 'Loja', ctrMesConstME = 1, ctrAreaFis = 10 "
            "where ctrInscMun = 1");
        const QStringList before = everything();
        home.ui().answerConfirm(true);
        const auto first = home.ui().entries().size();
        EXPECT_EQ(RestauraCopia(*session, file), Restauracao::Falhou);
        QStringList errors;
        for (auto i = first; i < home.ui().entries().size(); ++i)
            if (home.ui().entries()[i].kind == "error") errors << home.ui().entries()[i].text;
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(
            QString::fromUtf8("Tabela CadContrib, linha 1 do arquivo CadContrib.txt: %1")
                .arg(QString::fromUtf8(c.detail))))
            << errors[0].toStdString();
        EXPECT_TRUE(errors[0].endsWith("O banco de dados atual não foi alterado."));
        ASSERT_TRUE(db().isOpen());
        EXPECT_EQ(everything(), before);
        // No success message may appear alongside the reported failure.
        EXPECT_TRUE(home.ui().texts("inform").filter("restaurada sem erros").isEmpty());
        // Each case's backup is removed, so the next iteration starts with only its own.
        QFile::remove(file);
    }
}

TEST_F(Backups, AnsweringNoChangesNothing) {
    const QString file = backup();
    // The row added after the backup is what a restore would remove.
    db().exec("insert into CadContrib (ctrInscMun, ctrNome) values (7, 'Depois')");
    home.ui().answerConfirm(false);
    EXPECT_EQ(RestauraCopia(*session, file), Restauracao::Cancelada);
    // A count of 1 means the row added after the backup is the only one, and it is still there.
    EXPECT_EQ(db().scalar("select count(*) from CadContrib").toInt(), 1);
    // No copy of the data folder is made unless the user confirms.
    EXPECT_FALSE(QFileInfo::exists(home.home().copiaDados()));
    EXPECT_EQ(home.ui().texts("confirm").size(), 1);
    EXPECT_TRUE(home.ui().texts("confirm")[0].startsWith(
        "Atenção! Ao restaurar uma cópia de segurança você estará substituindo TODOS os dados"));
    // The message ends with a CR LF pair and then the question.
    EXPECT_TRUE(home.ui().texts("confirm")[0].endsWith("restauração.\r\nDeseja prosseguir ?"));
}

TEST_F(Backups, RestoreKeepsTheReferenceTablesTheBackupDoesNotCarry) {
    const QString file = backup();
    db().exec("insert into UFM (ufmAno, ufmMes, ufmValMes) values (2026, 1, 99.5)");
    // Reference rows changed after the backup. If the restore rebuilt these tables from the
    // backup, the two dumps would differ.
    db().exec("update aliquota set aliqValor = 4.5 where aliqEscrit = 2 and aliqCompet = 0");
    const QStringList ufm = Dump(db(), {"UFM", "aliquota"});
    home.ui().answerConfirm(true);
    ASSERT_EQ(RestauraCopia(*session, file), Restauracao::Restaurada)
        << home.ui().texts().join('\n').toStdString();
    EXPECT_EQ(Dump(db(), {"UFM", "aliquota"}), ufm);
    // The copy of the data before the restore holds them too.
    EXPECT_TRUE(QFileInfo::exists(home.home().copiaDados() + "/vardo.db"));
}

TEST_F(Backups, ReorganizationKeepsEveryRowAndLeavesABackup) {
    // Three rows, and texts without apostrophes. The clean-ups can replace apostrophes with
    // blanks, which would make the before and after dumps differ.
    FillEveryTable(db(), 3, false);
    db().exec("insert into UFM (ufmAno, ufmMes, ufmValMes) values (2026, 1, 99.5)");
    const QStringList before = everything();
    home.ui().answerConfirm(true);
    ASSERT_EQ(Reorganiza(*session), Reorganizacao::Reorganizada)
        << home.ui().texts().join('\n').toStdString();
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(home.ui().texts("inform"), QStringList({"Reorganização executada com sucesso!"}));
    // Exactly one backup is left in the copies folder, and it holds all 72 entries.
    const QStringList copies = QDir(home.home().copias()).entryList({"VARDO_CS_*.bkp"});
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(Entries(home.home().copias() + "/" + copies[0]).size(), 72);
    EXPECT_TRUE(QFileInfo::exists(home.home().copiaDados() + "/vardo.db"));
    EXPECT_EQ(session->schemaVersion(), 14);
    QString findings;
    // The rebuilt file must also pass the integrity check; the findings are printed if it doesn't.
    EXPECT_TRUE(CheckIntegrity(db(), &findings)) << findings.toStdString();
}

TEST_F(Backups, ReorganizationThatCannotExportLeavesTheDatabaseAsItWas) {
    FillEveryTable(db(), 2, false);
    // A name the text file cannot hold stops the export of its table.
    db().exec("update CadContrib set ctrNome = 'Łódź' where ctrInscMun = 100001");
    const QStringList before = everything();
    home.ui().answerConfirm(true);
    // The refusal comes before the database is touched, as the unchanged dump and the empty work
    // folder show.
    EXPECT_EQ(Reorganiza(*session), Reorganizacao::Falhou);
    ASSERT_EQ(home.ui().texts("error").size(), 1);
    EXPECT_TRUE(home.ui().texts("error")[0].startsWith(
        "Atenção! Ocorreu um erro na exportação das tabelas, e a reorganização não foi "
        "executada!"));
    EXPECT_EQ(everything(), before);
    EXPECT_TRUE(QDir(home.home().temp()).isEmpty());

    // After the failure the same call still asks first, and answering no gives Cancelada.
    home.ui().answerConfirm(false);
    EXPECT_EQ(Reorganiza(*session), Reorganizacao::Cancelada);
}

// Another program writing the database the way the program's start and a
// command do: the log turned on, one row inserted. Answers "ok" or the
// engine's words.
QString AnotherProcessWrites(const QString& database, int key) {
    QProcess p;
    // The script receives the database path as its argument, with the key built into the insert.
    // It waits at most 0.2 seconds for a lock before giving up.
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sqlite3, sys\n"
                            "try:\n"
                            "    c = sqlite3.connect(sys.argv[1], timeout=0.2)\n"
                            "    c.execute('pragma journal_mode = wal')\n"
                            "    c.execute('insert into CadContrib (ctrInscMun) values (%1)')\n"
                            "    c.commit()\n"
                            "    print('ok', end='')\n"
                            "except sqlite3.Error as e:\n"
                            "    print(e, end='')\n")
                 .arg(key),
             database});
    // The process gets 30 seconds; past that, the answer is "no answer".
    if (!p.waitForFinished(30000)) return QStringLiteral("no answer");
    // The answer is whatever the script printed: "ok", or the sqlite3 error's text, such as
    // "database is locked".
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A progress bar that, once, runs a step of another program in the middle
// of the rebuild.
class MidWay : public RecordingInteraction {
public:
    // The action to run once; when it is empty, the bar only records.
    std::function<void()> step;
    void progress(const QString& label, int value, int max) override {
        RecordingInteraction::progress(label, value, max);
        // Only a label starting with "Restaurando tabela" triggers the step, so it runs while
        // tables are being rebuilt, not during the earlier checks.
        if (step && label.startsWith(QStringLiteral("Restaurando tabela"))) {
            // The step is moved out and cleared before it runs, so a progress call made during it,
            // or any later one, does nothing more.
            const auto run = std::move(step);
            step = nullptr;
            run();
        }
    }
};

// A restore or a reorganization replaces the database file: another
// connection open at the start stops it before anything changes, and one
// that comes during it can neither write then nor, afterwards, into the
// replaced file; so no row another command was told was stored is lost.
TEST_F(Backups, NoOtherConnectionWritesWhileTheDatabaseIsReplaced) {
    FillEveryTable(db(), 2, false);
    const QString file = backup();
    // Opens a second connection to the same file under the given name, waiting at most 100 ms for
    // locks.
    const auto other = [&](const QString& name) {
        auto d = std::make_unique<Database>(name);
        ConnectionParams p;
        p.databaseName = home.dbFile();
        p.lockWaitMs = 100;
        EXPECT_TRUE(d->open(p));
        return d;
    };
    // Each operation is paired with the cancellation text that must end its refusal message.
    const struct {
        const char* name;
        std::function<bool(Interaction*)> run;
        const char* cancelled;
    } operations[] = {
        {"restore",
         [&](Interaction* bar) {
             return RestauraCopia(*session, file, bar) == Restauracao::Restaurada;
         },
         "Restauração cancelada. O banco de dados atual não foi alterado."},
        {"reorganization",
         [&](Interaction* bar) { return Reorganiza(*session, bar) == Reorganizacao::Reorganizada; },
         "Reorganização cancelada. O banco de dados atual não foi alterado."},
    };
    // Every use increments the key first, so no key repeats within or across the two operations.
    int key = 900000;
    for (const auto& op : operations) {
        SCOPED_TRACE(op.name);
        {
            // Another window or command has the database open.
            auto open = other("aberto");
            // A row inserted through the session, so the dump includes a key that must survive the
            // refused run.
            db().exec(QStringLiteral("insert into CadContrib (ctrInscMun) values (%1)").arg(++key));
            const QStringList before = everything();
            const auto errors = home.ui().texts("error").size();
            home.ui().answerConfirm(true);
            MidWay bar;
            // The bar has no step here: the refusal must come before any table is rebuilt.
            EXPECT_FALSE(op.run(&bar));
            ASSERT_EQ(home.ui().texts("error").size(), errors + 1);
            const QString message = home.ui().texts("error").last();
            EXPECT_TRUE(message.startsWith("O banco de dados está em uso por outro programa"))
                << message.toStdString();
            EXPECT_TRUE(message.endsWith(QString::fromUtf8(op.cancelled))) << message.toStdString();
            ASSERT_TRUE(db().isOpen());
            EXPECT_EQ(everything(), before);
            // Both connections go on as before.
            EXPECT_EQ(db().scalar("pragma journal_mode").toString(), "wal");
            // The other connection can still write, and the session sees its row.
            open->exec(
                QStringLiteral("insert into CadContrib (ctrInscMun) values (%1)").arg(++key));
            EXPECT_EQ(db().scalar("select count(*) from CadContrib where ctrInscMun = ?", {key}),
                      1);
        }

        // A command that starts while the database is being rebuilt, in
        // another process and in this one (the system keeps one set of locks
        // per process, which a stray handle of this one could drop): it cannot
        // write then, and one that waits past the swap either reaches the new
        // database or is refused; never told "stored" for a row that is gone.
        const int during = ++key;
        const int waited = ++key;
        std::thread waiting;
        std::optional<DbError> waitedError;
        MidWay bar;
        // Runs at the first table rebuild: another process tries one insert, then a thread starts
        // that waits up to 30 seconds to write.
        bar.step = [&] {
            // While the rebuild runs, the other process's insert must fail with exactly this text.
            EXPECT_EQ(AnotherProcessWrites(home.dbFile(), during), "database is locked");
            waiting = std::thread([&] {
                Database d(QStringLiteral("esperando"));
                ConnectionParams p;
                p.databaseName = home.dbFile();
                p.lockWaitMs = 30000;
                try {
                    // An open failure is thrown as its DbError, so both ways of failing end up in
                    // waitedError.
                    if (!d.open(p)) throw *d.openError();
                    d.exec(QStringLiteral("insert into CadContrib (ctrInscMun) values (%1)")
                               .arg(waited));
                } catch (const DbError& e) {
                    // Written by the thread and read only after the join below, so the main thread
                    // reads it only once the thread has finished.
                    waitedError = e;
                }
            });
            // Let it reach the lock before the rebuild goes on.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        };
        home.ui().answerConfirm(true);
        const bool replaced = op.run(&bar);
        // Joined before any assertion can return, so the thread's references to locals stay valid.
        if (waiting.joinable()) waiting.join();
        ASSERT_TRUE(replaced) << home.ui().texts().join('\n').toStdString();
        // The row tried during the rebuild must be absent from the new database.
        EXPECT_EQ(db().scalar("select count(*) from CadContrib where ctrInscMun = ?", {during}), 0);
        // Either outcome passes: a refusal whose text says the file was replaced, or the waited
        // row stored in the new database.
        if (waitedError)
            EXPECT_TRUE(DatabaseProblem(*waitedError, home.dbFile()).contains("foi substituído"))
                << waitedError->what();
        else
            EXPECT_EQ(db().scalar("select count(*) from CadContrib where ctrInscMun = ?", {waited}),
                      1);
        EXPECT_EQ(db().scalar("pragma journal_mode").toString(), "wal");
    }
}

TEST_F(Backups, RepairOfAHealthyDatabaseRebuildsTheIndexes) {
    FillEveryTable(db());
    // A healthy database still has its indexes rebuilt, and the only text is the message saying
    // so.
    EXPECT_TRUE(ReparaTabelas(*session));
    EXPECT_EQ(home.ui().texts(), QStringList({"Verificação das tabelas concluída: nenhum problema "
                                              "foi encontrado. Os índices das tabelas foram "
                                              "reconstruídos."}));
}

TEST(Repair, IndexOutOfStepWithItsTableIsRebuilt) {
    TestHome home;
    ASSERT_TRUE(home.session()->start());
    {
        auto direct = home.openDirect();
        // In the 50 rows the CNPJCPF values run from 0 to 49 while the names run from 50 down to
        // 1, so ordering by one column differs from ordering by the other.
        for (int i = 0; i < 50; ++i)
            direct->exec(QStringLiteral("insert into CadTomPrest (ctrInscMun, tpsCNPJCPF, tpsNome) "
                                        "values (1, '%1', 'Nome %2')")
                             .arg(i)
                             .arg(50 - i));
        // The index now claims to be over another column than the one it holds.
        direct->exec("pragma writable_schema = on");
        direct->exec(
            "update sqlite_master set sql = replace(sql, 'tpsCNPJCPF', 'tpsNome') where name = "
            "'ixCadTomPrestCNPJCPF'");
    }
    // A new session reads the edited schema.
    auto session = home.session();
    ASSERT_TRUE(session->start());
    QString findings;
    // The check must fail first, or the repair would have nothing to rebuild.
    ASSERT_FALSE(CheckIntegrity(session->db(), &findings));
    EXPECT_TRUE(ReparaTabelas(*session));
    EXPECT_EQ(home.ui().texts(), QStringList({"A verificação das tabelas encontrou problemas nos "
                                              "índices, que foram reconstruídos. As tabelas estão "
                                              "em ordem agora."}));
    EXPECT_TRUE(CheckIntegrity(session->db(), &findings));
}

TEST(Repair, DamagedTablePagesAreReportedWithWhatToDo) {
    TestHome home;
    ASSERT_TRUE(home.session()->start());
    qint64 offset = 0;
    {
        auto direct = home.openDirect();
        // 400 rows of 300 characters come to about 120,000 bytes, so the table spans many pages
        // past its root.
        direct->exec("create table Fita (n integer primary key, t varchar(400))");
        for (int i = 0; i < 400; ++i)
            direct->exec(QStringLiteral("insert into Fita (n, t) values (%1, '%2')")
                             .arg(i)
                             .arg(QString(300, QChar(u'a' + i % 26))));
        // The checkpoint moves all logged pages into the main file and empties the log, so the
        // bytes written next land in the file the next session reads.
        direct->exec("pragma wal_checkpoint(truncate)");
        const int page = direct->scalar("pragma page_size").toInt();
        const int root =
            direct->scalar("select rootpage from sqlite_master where name = 'Fita'").toInt();
        // Pages are numbered from 1, so this offset is the start of page root + 11. With 4096-byte
        // pages and root 2, it is 12 × 4096 = 49152.
        offset = qint64(root + 10) * page;
        direct->exec("pragma journal_mode = delete");
    }
    {
        QFile f(home.dbFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The overwritten bytes must fall inside the file.
        ASSERT_GT(f.size(), offset + 512);
        f.seek(offset);
        // 512 bytes of filler overwrite the start of that page.
        f.write(QByteArray(512, '\xee'));
    }
    auto session = home.session();
    // The session still starts on the damaged file; only the repair reports the damage.
    ASSERT_TRUE(session->start()) << home.ui().texts().join('\n').toStdString();
    EXPECT_FALSE(ReparaTabelas(*session));
    ASSERT_EQ(home.ui().texts("error").size(), 1);
    const QString text = home.ui().texts("error")[0];
    EXPECT_TRUE(
        text.startsWith("A verificação das tabelas encontrou problemas no banco de dados "
                        "que não puderam ser reparados:\r\n\r\n"))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains("Faça uma CÓPIA COMPACTADA do conteúdo do diretório Dados e envie "
                      "para "));
}

// The account texts are cleaned before anything else. A sent declaration whose
// texts changed is named; a changed movement code stops the reorganization.
TEST_F(Backups, ReorganizationCleansTheAccountTextsAndStopsOnAChangedCode) {
    db().exec("insert into CadContrib (ctrInscMun, ctrNome) values (1000, 'Loja')");
    db().exec(
        "insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
        "escSituacao) values (1000, 202401, 0, 9, 0, 'E')");
    // The code has a leading blank and the description an apostrophe; the reorganization cleans
    // both.
    db().exec(
        "insert into CtaServ (ctrInscMun, ctaCod, ctaDesc) values (1000, ' 7.1', 'Tarifa''s')");
    auto movement = [&](const QString& code, const QString& name) {
        db().exec(
            "insert into MovCtaServ (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
            "mcsCodCta, mcsNomeConta) values (1000, 202401, 0, 9, 0, ?, ?)",
            {code, name});
    };
    // A movement whose code matches the cleaned account code and whose name holds a CR LF pair.
    movement("7.1", "Tarifa\r\nbancaria");
    const QString last =
        "\r\n Verifique a necessidade de enviar uma retificadora para a competência.";

    home.ui().answerConfirm(true);
    ASSERT_EQ(Reorganiza(*session), Reorganizacao::Reorganizada)
        << home.ui().texts().join('\n').toStdString();
    // The first inform names the competence and declarant whose codes were changed; the success
    // text comes after it.
    EXPECT_EQ(home.ui().texts("inform"),
              QStringList({"Atenção: A competência 202401 da inscrição 1000 continha códigos em "
                           "desacordo com os padrões da Declaração Eletrônica que foram "
                           "corrigidos automaticamente. " +
                               last,
                           "Reorganização executada com sucesso!"}));
    EXPECT_EQ(Column(db(), "select ctaCod || '/' || ctaDesc from CtaServ"),
              QStringList({"7.1/Tarifa s"}));
    EXPECT_EQ(Column(db(), "select mcsNomeConta from MovCtaServ"),
              QStringList({"Tarifa bancaria"}));

    // A movement code with an apostrophe in it, which makes this run stop instead of completing.
    movement("8'2", "Outra");
    // The backups present before this attempt, used to show that the failed run adds none.
    const QStringList copies = QDir(home.home().copias()).entryList({"*.bkp"});
    home.ui().answerConfirm(true);
    EXPECT_EQ(Reorganiza(*session), Reorganizacao::Falhou);
    EXPECT_EQ(home.ui().texts("inform").last(),
              "Atenção: o(s) código(s) de conta 8'2  da inscrição 1000 competência 202401 "
              "está(ão) em desacordo com os padrões da Declaração Eletrônica e deve(m) ser "
              "corrigido(s). " +
                  last);
    EXPECT_EQ(home.ui().texts("error"),
              QStringList({"Não foi possível efetuar a reorganização por problemas nas contas de "
                           "receita.\r\n\r\nFaça uma CÓPIA COMPACTADA do conteúdo dos "
                           "diretórios Dados e envie para vardo@quelmar.rs.gov.br relatando o "
                           "problema.\r\n\r\nNão faça nenhuma digitação no programa ou envio de "
                           "declarações até receber nova versão de sua base de dados."}));
    EXPECT_EQ(QDir(home.home().copias()).entryList({"*.bkp"}), copies);
}

// The back office works on the authority's database: none of these runs there.
TEST(BackupsInTheBackOffice, RestoreReorganizationAndRepairAreRefused) {
    TestHome home;
    ASSERT_TRUE(home.session()->start());
    // The ini file written after a first start makes the next start choose the XALM mode.
    home.writeFile("VARDOnet.ini",
                   "[TIPO_BANCO]\nDRIVER NAME=STANDARD\n[DADOS_BANCO]\nPATH=Dados\n");
    auto session = home.session();
    ASSERT_TRUE(session->start()) << home.ui().texts().join('\n').toStdString();
    ASSERT_EQ(session->mode(), OperatingMode::Xalm);
    // Two confirmation answers are made ready, one for the restore and one for the reorganization.
    home.ui().answerConfirm(true);
    home.ui().answerConfirm(true);
    EXPECT_EQ(RestauraCopia(*session, home.root() + "/x.bkp"), Restauracao::Cancelada);
    EXPECT_EQ(Reorganiza(*session), Reorganizacao::Cancelada);
    EXPECT_FALSE(ReparaTabelas(*session));
    // Each of the three calls reports the same refusal, and nothing else is shown.
    EXPECT_EQ(home.ui().texts(), QStringList(3, "Função não permitida no modo XALM"));
    // No copy of the data was made, so every refusal came before any work.
    EXPECT_FALSE(QFileInfo::exists(home.home().copiaDados()));
}

// The back office's server keeps the same rows: a backup made there restores
// in a taxpayer's installation with every row of every table.
class BackupEngines : public vardo::test::EngineFixture {};
using BackupOnEachEngine = vardo::test::OnEachEngine<BackupEngines>;

// Texts without the blanks a fixed-width column adds on the server.
QStringList Trimmed(QStringList rows) {
    // Each row is split on '|', each value is trimmed, and the row is joined again. The rows are
    // sorted again because trimming can change their order.
    for (QString& r : rows) {
        QStringList values = r.split(u'|');
        for (QString& v : values) v = v.trimmed();
        r = values.join(u'|');
    }
    rows.sort();
    return rows;
}

TEST_P(BackupOnEachEngine, BackupRestoresInAFreshInstallation) {
    // Returns early when stopped() is true.
    if (stopped()) return;
    FillEveryTable(db(), 2, false);
    const QStringList before = Trimmed(Dump(db(), CatalogueTables()));
    // Works on the database directly, with no session and no interaction. The result carries ok(),
    // the file and a failure detail.
    const GravacaoCopia made = GravaCopiaSeguranca(db(), home.home(), home.root(), nullptr);
    ASSERT_TRUE(made.ok()) << made.detail.toStdString();
    // 72 entries: a .sch and a .txt for each catalogue table.
    EXPECT_EQ(Entries(made.file).size(), 72);

    TestHome other;
    auto fresh = other.session();
    ASSERT_TRUE(fresh->start());
    other.ui().answerConfirm(true);
    ASSERT_EQ(RestauraCopia(*fresh, made.file), Restauracao::Restaurada)
        << other.ui().texts().join('\n').toStdString();
    // Both sides are trimmed, so blanks padding fixed-width texts on the server don't count as
    // differences.
    EXPECT_EQ(Trimmed(Dump(fresh->db(), CatalogueTables())), before);
}

VARDO_ON_EACH_ENGINE(BackupOnEachEngine);

}  // namespace
