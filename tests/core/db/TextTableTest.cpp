/*
 * Checks the text-table pair of a data file and its .sch schema. This covers exporting a query to
 * a folder, importing into a table in three modes, reading records through a callback, and editing
 * one schema entry. TextTables gives each test a Temp folder under the test home, plus helpers
 * that write files, insert Recibo rows and read them back in a fixed column order.
 * TextTablesOnEachEngine reruns the parameterized tests on each database engine. Most tests either
 * write a schema and data file by hand or export first, then import and compare the stored rows or
 * the exact refusal message, which names table, file line and field.
 */
#include "EngineFixture.h"

#include "db/Schema.h"
#include "db/TextTable.h"

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

using namespace vardo;
using vardo::test::EngineFixture;
using vardo::test::FileBytes;
using vardo::test::Insert;
using vardo::test::OnEachEngine;

namespace {

// The twelve Recibo columns in the order the tests compare them. Both receipts() and the direct
// inserts use this list, so values line up by index: 4 is rcbValRecBruta, 5 rcbValImp, 7 rcbNome,
// 9 rcbEndComplem, and 10 and 11 the two timestamps.
const QString kReciboColumns = QStringLiteral(
    "ctrInscMun, rcbTipo, rcbCompet, rcbDclSeq, rcbValRecBruta, rcbValImp, rcbAut, rcbNome, "
    "rcbEndRua, rcbEndComplem, rcbDtHrRec, rcbDtVenc");

// Every row of the query, each value as the engine gives it back.
std::vector<QVariantList> Rows(Database& db, const QString& sql) {
    std::vector<QVariantList> rows;
    QSqlQuery q = db.exec(sql);
    while (q.next()) {
        QVariantList row;
        // Values stay QVariant, so a null remains distinguishable from an empty text when rows are
        // compared later.
        for (int i = 0; i < q.record().count(); ++i) row << q.value(i);
        rows.push_back(row);
    }
    return rows;
}

class TextTables : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // When the base fixture has stopped the test, no folder is made and the test body is not
        // expected to use it.
        if (stopped()) return;
        folder = home.root() + QStringLiteral("/Temp");
        // mkpath also creates missing parents and succeeds when the folder already exists, so
        // repeated SetUp calls under the same home are harmless.
        QDir().mkpath(folder);
    }
    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }
    // WriteOnly truncates an existing file, so each call replaces the whole content. A failed open
    // ends only this helper through ASSERT_TRUE, not the calling test.
    void writeFile(const QString& name, const QByteArray& bytes) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Inserts one Recibo row with rcbTipo "M", competence 202405 and sequence 0 fixed. Rows
    // therefore differ only by ctrInscMun, name, rcbValImp and rcbDtHrRec, and every other column
    // stays null.
    void receipt(int inscMun, const QString& nome, double valImp, const QVariant& dtHrRec) {
        Insert(db(), QStringLiteral("Recibo"),
               {{QStringLiteral("ctrInscMun"), inscMun},
                {QStringLiteral("rcbTipo"), QStringLiteral("M")},
                {QStringLiteral("rcbCompet"), 202405},
                {QStringLiteral("rcbDclSeq"), 0},
                {QStringLiteral("rcbValImp"), valImp},
                {QStringLiteral("rcbNome"), nome},
                {QStringLiteral("rcbDtHrRec"), dtHrRec}});
    }
    // Ordered by ctrInscMun, then rcbTipo, so two rows with the same ctrInscMun come out with "A"
    // before "M".
    std::vector<QVariantList> receipts() {
        return Rows(db(), QStringLiteral("select %1 from Recibo order by ctrInscMun, rcbTipo")
                              .arg(kReciboColumns));
    }
    QString folder;
};

class TextTablesOnEachEngine : public OnEachEngine<TextTables> {};
// Instantiates every TEST_P of TextTablesOnEachEngine once per engine.
VARDO_ON_EACH_ENGINE(TextTablesOnEachEngine);

// The first row fills every column with hard values: the largest LONGINT seen here, a third that
// is not exact in decimal, text with CR LF, commas and quotes, accented letters, an empty text, a
// text of two quotes, and milliseconds. The second row uses range limits and leaves the last six
// columns null. After export and a Copy import, each value and its nullness must come back.
TEST_P(TextTablesOnEachEngine, EveryColumnTypeComesBackExactly) {
    const QVariantList tricky = {1234567,
                                 QStringLiteral("M"),
                                 202405,
                                 21,
                                 0.1,
                                 1.0 / 3.0,
                                 QStringLiteral("Autenticação\r\nlinha 2, com \"aspas\""),
                                 QStringLiteral("Padaria \"Pão, Açúcar & Cia\" Ltda. – ÀÉÎÕÜçñ"),
                                 QStringLiteral(""),
                                 QStringLiteral("\"\""),
                                 QDateTime(QDate(2024, 6, 10), QTime(14, 35, 7, 125)),
                                 QDateTime(QDate(2024, 6, 20), QTime(0, 0))};
    db().exec(QStringLiteral("insert into Recibo (%1) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                  .arg(kReciboColumns),
              tricky);
    db().exec(QStringLiteral("insert into Recibo (%1) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                  .arg(kReciboColumns),
              {2147483647, QStringLiteral("A"), 2005, -32768, -123456789012.345, 1e-7, QVariant(),
               QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    // Captured in the same order receipts() gives later, so rows and columns compare by index.
    const auto before = receipts();

    const TextTableResult out = ExportTableToText(db(), QStringLiteral("Recibo.txt"), folder,
                                                  QStringLiteral("select * from Recibo"));
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    EXPECT_EQ(out.rows, 2);
    // Emptying the table first makes the comparison show only what the import brings back.
    db().exec(QStringLiteral("delete from Recibo"));
    const TextTableResult in =
        ImportTextTable(db(), path(QStringLiteral("Recibo.txt")), QStringLiteral("Recibo"), true,
                        {}, ImportMode::Copy);
    ASSERT_TRUE(in.ok) << in.message.toStdString();
    EXPECT_EQ(in.rows, 2);

    const auto after = receipts();
    ASSERT_EQ(after.size(), before.size());
    for (size_t r = 0; r < after.size(); ++r)
        for (qsizetype c = 0; c < after[r].size(); ++c) {
            EXPECT_EQ(after[r][c], before[r][c]) << "row " << r << " column " << c;
            // Nullness is compared on its own, so an empty text cannot come back as null, nor a
            // null as an empty text. Row one holds an empty rcbEndRua (column 8), and row two
            // holds null there.
            EXPECT_EQ(after[r][c].isNull(), before[r][c].isNull())
                << "row " << r << " column " << c;
        }
    // Amounts come back bit for bit, not merely close.
    const double third = after[0][5].toDouble();
    const double expected = 1.0 / 3.0;
    EXPECT_EQ(std::memcmp(&third, &expected, sizeof third), 0);
}

TEST_P(TextTablesOnEachEngine, ModesAppendUpdateOrReplaceTheTable) {
    struct Case {
        ImportMode mode;
        QString refusal;   // empty when the import goes through
        QStringList rows;  // ctrInscMun:rcbNome after the import
        QString valImp2;   // rcbValImp of the row with the key of both
    };
    const Case cases[] = {
        {ImportMode::Append,
         QStringLiteral(
             "Tabela Recibo, linha 1 do arquivo Recibo.txt: a chave já existe na tabela."),
         {QStringLiteral("1:um"), QStringLiteral("2:dois")},
         QStringLiteral("2")},
        {ImportMode::AppendOrUpdate,
         {},
         {QStringLiteral("1:um"), QStringLiteral("2:dois novo"), QStringLiteral("3:três")},
         QStringLiteral("5")},
        {ImportMode::Copy,
         {},
         {QStringLiteral("2:dois novo"), QStringLiteral("3:três")},
         QStringLiteral("5")},
    };
    // The file is exported once from these two rows. The loop then resets the table to other
    // contents before each import.
    receipt(2, QStringLiteral("dois novo"), 5, QVariant());
    receipt(3, QStringLiteral("três"), 6, QVariant());
    ASSERT_TRUE(ExportTableToText(db(), QStringLiteral("Recibo.txt"), folder,
                                  QStringLiteral("select * from Recibo"))
                    .ok);
    for (const Case& c : cases) {
        db().exec(QStringLiteral("delete from Recibo"));
        receipt(1, QStringLiteral("um"), 1, QVariant());
        receipt(2, QStringLiteral("dois"), 2, QVariant());
        const TextTableResult r = ImportTextTable(db(), path(QStringLiteral("Recibo.txt")),
                                                  QStringLiteral("Recibo"), false, {}, c.mode);
        EXPECT_EQ(r.message, c.refusal) << int(c.mode);
        // ok is false exactly when a refusal is expected, and a successful import leaves the
        // message empty.
        EXPECT_EQ(r.ok, c.refusal.isEmpty());
        QStringList rows;
        for (const auto& row : Rows(db(), QStringLiteral("select ctrInscMun, rcbNome from Recibo "
                                                         "order by ctrInscMun")))
            rows << row[0].toString() + QLatin1Char(':') + row[1].toString();
        EXPECT_EQ(rows, c.rows) << int(c.mode);
        // A replaced row takes every column of the file, not only the name.
        EXPECT_EQ(vardo::test::Row(db(), QStringLiteral("select rcbValImp from Recibo where "
                                                        "ctrInscMun = 2")),
                  c.valImp2)
            << int(c.mode);
    }
}

TEST_P(TextTablesOnEachEngine, FailedImportInsideACallersTransactionUndoesOnlyItself) {
    receipt(1, QStringLiteral("um"), 1, QVariant());
    ASSERT_TRUE(ExportTableToText(db(), QStringLiteral("Recibo.txt"), folder,
                                  QStringLiteral("select * from Recibo"))
                    .ok);
    // The caller's transaction is already open, so the import can neither commit nor roll back the
    // whole of it. It must undo only its own delete and insert, keeping row 2, which was inserted
    // before the import.
    Transaction tx(db());
    receipt(2, QStringLiteral("dois"), 2, QVariant());
    // The same key again: the copy empties the table first, so only the
    // second file row fails, after the delete and the first insert.
    QByteArray data = FileBytes(path(QStringLiteral("Recibo.txt")));
    writeFile(QStringLiteral("Recibo.txt"), data + data);
    const TextTableResult r =
        ImportTextTable(db(), path(QStringLiteral("Recibo.txt")), QStringLiteral("Recibo"), false,
                        {}, ImportMode::Copy);
    EXPECT_EQ(r.message, QStringLiteral("Tabela Recibo, linha 2 do arquivo Recibo.txt: a chave já "
                                        "existe na tabela."));
    // After the refusal the caller's transaction is still usable. Row 3 goes in, and commit keeps
    // the restored row 1 along with 2 and 3; sorted by name these are dois, três, um.
    receipt(3, QStringLiteral("três"), 3, QVariant());
    tx.commit();
    EXPECT_EQ(vardo::test::Column(db(), QStringLiteral("select rcbNome from Recibo order by 1")),
              (QStringList{QStringLiteral("dois"), QStringLiteral("três"), QStringLiteral("um")}));
}

TEST_P(TextTablesOnEachEngine, TwinTableIsFilledFromThePackagesOwnTable) {
    // Exactly one trailing "_dupla" is removed: "X_dupla_dupla" keeps one, and a name without it
    // is unchanged.
    EXPECT_EQ(TextTableSourceName(QStringLiteral("DclMensal_dupla")), QStringLiteral("DclMensal"));
    EXPECT_EQ(TextTableSourceName(QStringLiteral("X_dupla_dupla")), QStringLiteral("X_dupla"));
    EXPECT_EQ(TextTableSourceName(QStringLiteral("Recibo")), QStringLiteral("Recibo"));

    // Recibo_dupla is created from Recibo's table definition under the other name, so the column
    // lists match.
    db().exec(CreateTableSql(*FindTable(QStringLiteral("Recibo")), QStringLiteral("Recibo_dupla")));
    receipt(7, QStringLiteral("gêmeo"), 3.25, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    ASSERT_TRUE(ExportTableToText(db(), QStringLiteral("Recibo.txt"), folder,
                                  QStringLiteral("select * from Recibo"))
                    .ok);
    // "qualquer.txt" is never written. The import still succeeds with Recibo's exported row,
    // because the twin's source name is Recibo, and its rows equal Recibo's.
    const TextTableResult r =
        ImportTextTable(db(), path(QStringLiteral("qualquer.txt")), QStringLiteral("Recibo_dupla"),
                        true, {}, ImportMode::AppendOrUpdate);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(Rows(db(), QStringLiteral("select %1 from Recibo_dupla").arg(kReciboColumns)),
              receipts());
}

// The example of docs/text-tables.md, byte for byte: read, then written
// again. A schema of an older version, with its CHARSET = ANSIINTL, reads the
// same; what is written carries the entry the reception server reads.
TEST_F(TextTables, DocumentedExampleReadsAndIsWrittenTheSame) {
    // The last number of each Field entry is the previous entry's last number plus its width. For
    // example, 0 plus 11 gives 11, 11 plus 1 gives 12, 12 plus 11 gives 23, and so on up to 449
    // plus 23 giving 472.
    const QByteArray schema =
        "[Recibo]\r\nFILETYPE = VARYING\r\nCharSet = \"ANSII850\"\r\nDELIMITER = \"\r\n"
        "SEPARATOR = ,\r\nField1 = ctrInscMun,LONGINT,11,00,00\r\n"
        "Field2 = rcbTipo,CHAR,1,00,11\r\nField3 = rcbCompet,LONGINT,11,00,12\r\n"
        "Field4 = rcbDclSeq,SHORT,6,00,23\r\nField5 = rcbValRecBruta,FLOAT,20,04,29\r\n"
        "Field6 = rcbValImp,FLOAT,20,04,49\r\nField7 = rcbAut,CHAR,200,00,69\r\n"
        "Field8 = rcbNome,CHAR,60,00,269\r\nField9 = rcbEndRua,CHAR,60,00,329\r\n"
        "Field10 = rcbEndComplem,CHAR,60,00,389\r\n"
        "Field11 = rcbDtHrRec,TIMESTAMP,23,00,449\r\n"
        "Field12 = rcbDtVenc,TIMESTAMP,23,00,472\r\n";
    // Text values are quoted, with inner quotes doubled, while numbers and timestamps are bare. A
    // null is nothing between commas, an empty text is "", and every line ends in CR LF.
    const QByteArray data =
        "1234567,\"M\",202405,0,1500.5,30.01,,\"Padaria \"\"P\xe3o, A\xe7\xfa"
        "car\"\" Ltda.\","
        "\"Rua A, 10\",\"\",2024-06-10 14:35:07.125,2024-06-20 00:00:00\r\n"
        "1234567,\"A\",2005,0,0,0,,\"Jos\xe9"
        " da Silva\",,,,\r\n";
    // The older schema differs only in its charset line. The import must read it the same way,
    // while the export below writes the newer line, which is compared byte for byte with schema.
    QByteArray older = schema;
    older.replace("CharSet = \"ANSII850\"", "CHARSET = ANSIINTL");
    writeFile(QStringLiteral("Recibo.sch"), older);
    writeFile(QStringLiteral("Recibo.txt"), data);
    const TextTableResult in =
        ImportTextTable(db(), path(QStringLiteral("Recibo.txt")), QStringLiteral("Recibo"), false,
                        {}, ImportMode::Copy);
    ASSERT_TRUE(in.ok) << in.message.toStdString();
    EXPECT_EQ(in.rows, 2);
    const auto rows = receipts();
    ASSERT_EQ(rows.size(), 2u);
    // Both file lines share ctrInscMun 1234567, and receipts() sorts by rcbTipo, so the file's "M"
    // line is rows[1] and its "A" line is rows[0].
    const QVariantList& m = rows[1];
    EXPECT_EQ(m[4].toDouble(), 1500.5);
    EXPECT_TRUE(m[6].isNull());
    EXPECT_EQ(m[7].toString(), QStringLiteral("Padaria \"Pão, Açúcar\" Ltda."));
    EXPECT_EQ(m[9].toString(), QString());
    // The "" written for rcbEndComplem is stored as an empty text, not as null.
    EXPECT_FALSE(m[9].isNull());
    EXPECT_EQ(m[10].toDateTime(), QDateTime(QDate(2024, 6, 10), QTime(14, 35, 7, 125)));
    EXPECT_EQ(rows[0][7].toString(), QStringLiteral("José da Silva"));
    EXPECT_TRUE(rows[0][11].isNull());
    // Reading the file without storing it gives the timestamps as QDateTime too.
    QList<QDateTime> stamps;
    ASSERT_TRUE(ReadTextTable(path(QStringLiteral("Recibo.txt")), QStringLiteral("Recibo"),
                              [&](const TextRecord& r) {
                                  stamps << r.value(QStringLiteral("rcbDtHrRec")).toDateTime();
                                  return true;
                              })
                    .ok);
    EXPECT_EQ(stamps, (QList<QDateTime>{QDateTime(QDate(2024, 6, 10), QTime(14, 35, 7, 125)),
                                        QDateTime()}));

    // Descending rcbTipo writes the "M" row first, as in data, which makes the byte comparison
    // with the original file possible.
    ASSERT_TRUE(ExportTableToText(db(), QStringLiteral("Recibo.txt"), folder,
                                  QStringLiteral("select * from Recibo order by rcbTipo desc"))
                    .ok);
    EXPECT_EQ(FileBytes(path(QStringLiteral("Recibo.txt"))), data);
    EXPECT_EQ(FileBytes(path(QStringLiteral("Recibo.sch"))), schema);
}

// Receipts come in the notation of whoever wrote them: ISO dates and decimal
// points, or the desktop engine's day/month/year and decimal comma (between
// quotes, where the separator cannot cut it). Either reads as the same row.
TEST_P(TextTablesOnEachEngine, DatesAndAmountsReadInBothNotations) {
    // Only the amounts and timestamps follow the first four fields. That is why the refusals below
    // name field 5 rcbValRecBruta and field 7 rcbDtHrRec.
    const QByteArray schema =
        "[Recibo]\r\nFILETYPE = VARYING\r\nCharSet = \"ANSII850\"\r\nDELIMITER = \"\r\n"
        "SEPARATOR = ,\r\nField1 = ctrInscMun,LONGINT,11,00,00\r\n"
        "Field2 = rcbTipo,CHAR,1,00,11\r\nField3 = rcbCompet,LONGINT,11,00,12\r\n"
        "Field4 = rcbDclSeq,SHORT,6,00,23\r\nField5 = rcbValRecBruta,FLOAT,20,04,29\r\n"
        "Field6 = rcbValImp,FLOAT,20,04,49\r\nField7 = rcbDtHrRec,TIMESTAMP,23,00,69\r\n"
        "Field8 = rcbDtVenc,TIMESTAMP,23,00,92\r\n";
    struct Case {
        const char* row;  // ctrInscMun, rcbTipo and rcbCompet come before it
        double bruta, imp;
        QDateTime recebido, vencimento;
    };
    const QDateTime recebido(QDate(2024, 6, 10), QTime(14, 35, 7));
    const QDateTime vencimento(QDate(2024, 6, 20), QTime(0, 0));
    // Case 1 is ISO with decimal points. Case 2 uses quoted decimal commas and day/month/year.
    // Case 3 adds a thousands dot, a negative, a quoted timestamp and a date alone, read as
    // midnight. Case 4 has a comma with no integer part, milliseconds and an ISO date. Case 5 has
    // a quoted point, a time without seconds, and an empty vencimento that must come back null.
    const Case cases[] = {
        {"0,1500.5,30.01,2024-06-10 14:35:07,2024-06-20 00:00:00", 1500.5, 30.01, recebido,
         vencimento},
        {"0,\"1500,5\",\"30,01\",10/06/2024 14:35:07,20/06/2024 00:00:00", 1500.5, 30.01, recebido,
         vencimento},
        {"0,\"1.500,5\",\"-0,01\",\"10/06/2024 14:35:07\",20/06/2024", 1500.5, -0.01, recebido,
         vencimento},
        {"0,\",5\",0,10/06/2024 14:35:07.125,2024-06-20", 0.5, 0,
         QDateTime(QDate(2024, 6, 10), QTime(14, 35, 7, 125)), vencimento},
        {"0,\"1500.5\",\"2\",10/06/2024 14:35,", 1500.5, 2,
         QDateTime(QDate(2024, 6, 10), QTime(14, 35)), QDateTime()},
    };
    writeFile(QStringLiteral("Recibo.sch"), schema);
    // Every case carries the same key and uses AppendOrUpdate, so the table always holds one row,
    // and that row holds the current case's values.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        writeFile(QStringLiteral("Recibo.txt"),
                  QByteArray("1234567,\"M\",202405,") + c.row + "\r\n");
        const TextTableResult r =
            ImportTextTable(db(), path(QStringLiteral("Recibo.txt")), QStringLiteral("Recibo"),
                            true, {}, ImportMode::AppendOrUpdate);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        const auto rows = receipts();
        ASSERT_EQ(rows.size(), 1u);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so parsing "30,01" and "30.01"
        // need only agree that closely.
        EXPECT_DOUBLE_EQ(rows[0][4].toDouble(), c.bruta);
        EXPECT_DOUBLE_EQ(rows[0][5].toDouble(), c.imp);
        EXPECT_EQ(rows[0][10].toDateTime(), c.recebido);
        EXPECT_EQ(rows[0][11].toDateTime(), c.vencimento);
    }

    // What is neither notation is still refused, naming the field.
    const struct {
        const char* row;
        const char* why;
    } refused[] = {
        {"0,\"1,500,5\",0,,", "o campo 5 (rcbValRecBruta) deveria ser um número e é \"1,500,5\""},
        {"0,\"15.00,5\",0,,", "o campo 5 (rcbValRecBruta) deveria ser um número e é \"15.00,5\""},
        {"0,1,0,31/06/2024 10:00:00,",
         "o campo 7 (rcbDtHrRec) deveria ser uma data e hora e é \"31/06/2024 10:00:00\""},
        {"0,1,0,1/6/2024,", "o campo 7 (rcbDtHrRec) deveria ser uma data e hora e é \"1/6/2024\""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.row);
        writeFile(QStringLiteral("Recibo.txt"),
                  QByteArray("1234567,\"M\",202405,") + c.row + "\r\n");
        // A refusal message is "Tabela T, linha N do arquivo F: " followed by the reason and a
        // final period.
        EXPECT_EQ(ImportTextTable(db(), path(QStringLiteral("Recibo.txt")),
                                  QStringLiteral("Recibo"), true, {}, ImportMode::AppendOrUpdate)
                      .message,
                  QStringLiteral("Tabela Recibo, linha 1 do arquivo Recibo.txt: %1.")
                      .arg(QString::fromUtf8(c.why)));
    }
}

// A time that the machine's zone skips (the clocks went forward that night)
// is still the time the file holds: it is stored as written, never refused
// as no timestamp.
TEST_F(TextTables, TimestampInADaylightSavingGapIsStoredAsWritten) {
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "America/Sao_Paulo");  // clocks went from 00:00 to 01:00 on 2018-11-04
    // tzset makes the C library read the changed TZ, so the import below sees the new zone.
    tzset();
    writeFile(QStringLiteral("Recibo.sch"),
              "[Recibo]\r\nFILETYPE = VARYING\r\nCHARSET = ANSIINTL\r\nDELIMITER = \"\r\n"
              "SEPARATOR = ,\r\nField1 = ctrInscMun,LONGINT,11,00,00\r\n"
              "Field2 = rcbTipo,CHAR,1,00,11\r\nField3 = rcbCompet,LONGINT,11,00,12\r\n"
              "Field4 = rcbDclSeq,SHORT,6,00,23\r\n"
              "Field5 = rcbDtHrRec,TIMESTAMP,23,00,29\r\n");
    writeFile(QStringLiteral("Recibo.txt"), "1234567,\"M\",201810,0,2018-11-04 00:30:00\r\n");
    const TextTableResult in =
        ImportTextTable(db(), path(QStringLiteral("Recibo.txt")), QStringLiteral("Recibo"), false,
                        {}, ImportMode::Copy);
    // The stored value is read while the zone is still set.
    const QString stored = db().scalar(QStringLiteral("select rcbDtHrRec from Recibo")).toString();
    // The zone is restored before any ASSERT. A failed assertion returns from the test and would
    // otherwise leave the zone set for the tests that follow.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    ASSERT_TRUE(in.ok) << in.message.toStdString();
    // Stored as written means the wall time 00:30 is kept, with no shift into the hour after the
    // gap.
    EXPECT_EQ(stored, QStringLiteral("2018-11-04T00:30:00.000"));
}

TEST_F(TextTables, RecordFilterMovesOnlyTheRowsItAccepts) {
    for (int i = 1; i <= 5; ++i) receipt(i, QStringLiteral("n%1").arg(i), i * 1.5, QVariant());
    // The bound parameter keeps ctrInscMun above 1, so the file holds rows 2 to 5 with rcbValImp
    // 3, 4.5, 6 and 7.5.
    ASSERT_TRUE(ExportTableToText(db(), QStringLiteral("Recibo.txt"), folder,
                                  QStringLiteral("select * from Recibo where ctrInscMun > ?"), {1})
                    .ok);
    // Recibo is one of the buffered tables: the filter sees each row once either way.
    for (bool buffered : {false, true}) {
        db().exec(QStringLiteral("delete from Recibo"));
        QStringList seen;
        const TextTableResult r = ImportTextTable(
            db(), path(QStringLiteral("Recibo.txt")), QStringLiteral("Recibo"), buffered,
            [&](const TextRecord& rec) {
                seen << rec.value(QStringLiteral("RCBNOME")).toString();
                // The filter sees all four file rows but accepts only those with rcbValImp above
                // 4, which are n3, n4 and n5, and r.rows counts only those three. Looking up
                // "RCBNOME" finds rcbNome, so field names match without regard to case.
                return rec.value(QStringLiteral("rcbValImp")).toDouble() > 4;
            },
            ImportMode::Append);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(r.rows, 3);
        EXPECT_EQ(seen, (QStringList{"n2", "n3", "n4", "n5"})) << buffered;
        EXPECT_EQ(
            vardo::test::Column(db(), QStringLiteral("select rcbNome from Recibo order by 1")),
            (QStringList{"n3", "n4", "n5"}));
    }
}

// Two SHORT fields and one FLOAT. The duplicate-key cases later show that ufmAno with ufmMes
// identifies a row.
const QByteArray kUfmSchema =
    "[UFM]\r\nFILETYPE = VARYING\r\nCHARSET = ANSIINTL\r\nDELIMITER = \"\r\nSEPARATOR = ,\r\n"
    "Field1 = ufmAno,SHORT,6,00,00\r\nField2 = ufmMes,SHORT,6,00,06\r\n"
    "Field3 = ufmValMes,FLOAT,20,04,12\r\n";

TEST_F(TextTables, MalformedLineIsRefusedWithTableAndLineAndChangesNothing) {
    struct Case {
        QByteArray badLine;
        QString why;
    };
    // The cases cover too few fields and too many. In "1,5" an unquoted decimal comma cuts an
    // extra field. They also cover a word for a SHORT, text after a closing quote, a quote inside
    // a bare field, an unclosed quote, and a float beyond the double range.
    const Case cases[] = {
        {"2024,3", "a linha tem 2 campos e a tabela, 3"},
        {"2024,3,1.5,7", "a linha tem mais campos que os 3 da tabela"},
        {"2024,3,1,5", "a linha tem mais campos que os 3 da tabela"},
        {"2024,marco,1.5", "o campo 2 (ufmMes) deveria ser um número inteiro e é \"marco\""},
        {"2024,3,\"1.5\"x", "caractere inesperado depois do texto entre aspas no campo 3"},
        {"2024,3,1\"5", "aspas no meio do campo 3"},
        {"2024,3,\"1.5", "texto sem as aspas de fechamento"},
        {"2024,3,1e999", "o campo 3 (ufmValMes) deveria ser um número e é \"1e999\""},
    };
    writeFile(QStringLiteral("UFM.sch"), kUfmSchema);
    const QStringList before =
        vardo::test::Column(db(), QStringLiteral("select ufmAno || '/' || ufmMes || '/' || "
                                                 "ufmValMes from UFM order by ufmAno, ufmMes"));
    for (const Case& c : cases) {
        writeFile(QStringLiteral("UFM.txt"), "2024,1,1.25\r\n2024,2,1.5\r\n" + c.badLine + "\r\n");
        for (bool buffered : {false, true}) {
            const TextTableResult r =
                ImportTextTable(db(), path(QStringLiteral("UFM.txt")), QStringLiteral("UFM"),
                                buffered, {}, ImportMode::Copy);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.message,
                      QStringLiteral("Tabela UFM, linha 3 do arquivo UFM.txt: %1.").arg(c.why))
                << c.badLine.toStdString();
        }
    }
    // Copy would empty UFM first, so unchanged contents show that the delete was undone as well.
    EXPECT_EQ(vardo::test::Column(db(), QStringLiteral("select ufmAno || '/' || ufmMes || '/' || "
                                                       "ufmValMes from UFM order by ufmAno, "
                                                       "ufmMes")),
              before);
}

// A file is held to what the program takes from a person: a value its column
// cannot hold (too long, a control character, past its type's range) fails
// the import, named by table, line and the column's caption, and nothing of
// the file is stored.
TEST_P(TextTablesOnEachEngine, AValueItsColumnCannotHoldIsRefusedAndNothingStored) {
    // The schema allows 600 for ctrNome and 6 for ctrEndUF, yet the refusals cite 60 and 2. The
    // limits therefore come from the table's columns, not from the schema widths.
    writeFile(QStringLiteral("CadContrib.sch"),
              "[CadContrib]\r\nFILETYPE = VARYING\r\nCHARSET = ANSIINTL\r\nDELIMITER = \"\r\n"
              "SEPARATOR = ,\r\nField1 = ctrInscMun,LONGINT,11,00,00\r\n"
              "Field2 = ctrNome,CHAR,600,00,11\r\nField3 = ctrMesConstME,SHORT,6,00,611\r\n"
              "Field4 = ctrAreaFis,FLOAT,20,04,617\r\nField5 = ctrEndUF,CHAR,6,00,637\r\n");
    const QString line1 = QStringLiteral("Tabela CadContrib, linha 2 do arquivo CadContrib.txt: ");
    const struct {
        QByteArray line;
        QString why;
    } cases[] = {
        {"100002,\"" + QByteArray(500, 'N') + "\",1,10,\"RS\"",
         "o campo Nome Empresarial / Nome aceita no máximo 60 caracteres"},
        {"100002,\"Loja\tDois\",1,10,\"RS\"",
         "o campo Nome Empresarial / Nome não aceita tabulação nem quebra de linha"},
        {QByteArray("100002,\"Loja") + '\0' + "Dois\",1,10,\"RS\"",
         "o campo Nome Empresarial / Nome contém um caractere de controle não permitido"},
        {"100002,\"Loja\",1,10,\"RSXXXX\"", "o campo UF aceita no máximo 2 caracteres"},
        {"100002,\"Loja\",70000,10,\"RS\"", "valor inválido no campo Mês de Constituição"},
        {"5000000000,\"Loja\",1,10,\"RS\"", "valor inválido no campo Inscrição Municipal"},
        {"100002,\"Loja\",1,1e20,\"RS\"", "valor inválido no campo Área Física"},
        {"100002,\"Loja\",1," + QByteArray(300, '9') + ",\"RS\"",
         "valor inválido no campo Área Física"},
    };
    for (const auto& c : cases) {
        writeFile(QStringLiteral("CadContrib.txt"),
                  "100001,\"Loja Um\",1,10,\"RS\"\r\n" + c.line + "\r\n");
        // Append and Copy must both refuse, and Copy must also leave the table as it was before
        // its delete.
        for (ImportMode mode : {ImportMode::Append, ImportMode::Copy}) {
            const TextTableResult r = ImportTextTable(db(), path(QStringLiteral("CadContrib.txt")),
                                                      QStringLiteral("CadContrib"), true, {}, mode);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.message.toStdString(), (line1 + c.why + '.').toStdString())
                << c.line.left(60).toStdString();
            EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from CadContrib")).toInt(), 0);
        }
    }
    // Blanks past the column's end are dropped, as a person's typing would be.
    writeFile(QStringLiteral("CadContrib.txt"),
              "100001,\"" + QByteArray(60, 'N') + "   \",12,1250.5,\"SC\"\r\n");
    // The remaining arguments take their defaults here.
    const TextTableResult r =
        ImportTextTable(db(), path(QStringLiteral("CadContrib.txt")), QStringLiteral("CadContrib"));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // The name was 60 letters plus three blanks. Dropping the blanks brings it within the
    // 60-character limit, so the row is accepted with exactly 60.
    EXPECT_EQ(vardo::test::Column(db(), QStringLiteral("select ctrNome || '|' || ctrMesConstME || "
                                                       "'|' || ctrEndUF from CadContrib")),
              QStringList({QString(60, 'N') + "|12|SC"}));
}

// Rows go to the database many at a time; a file of several such batches
// keeps every guarantee of a one-row-at-a-time import, the line of a refused
// row included.
TEST_P(TextTablesOnEachEngine, LargeTableKeepsEveryRowAndTheLineOfARefusal) {
    struct Case {
        ImportMode mode;
        QByteArray line400;  // what replaces line 400 (row 399)
        QByteArray line20;   // what replaces line 20, when not empty
        QString refusal;     // empty when the import goes through
        QString rowKey;      // "ano/mes/valor" of a row to find afterwards
        int count;           // rows in the table afterwards (one was there before)
    };
    const Case cases[] = {
        {ImportMode::Copy, {}, {}, {}, QStringLiteral("2033/4/399.5"), 600},
        {ImportMode::Copy,
         "2033,4,x",
         {},
         QStringLiteral("Tabela UFM, linha 400 do arquivo UFM.txt: o campo 3 (ufmValMes) deveria "
                        "ser um número e é \"x\"."),
         {},
         1},
        // The key of line 300 again.
        {ImportMode::Copy,
         "2024,12,1",
         {},
         QStringLiteral("Tabela UFM, linha 400 do arquivo UFM.txt: a chave já existe na tabela."),
         {},
         1},
        // The key of line 10 again in the same batch: the later row wins.
        {ImportMode::AppendOrUpdate, {}, "2000,10,77.25", {}, QStringLiteral("2000/10/77.25"), 600},
    };
    writeFile(QStringLiteral("UFM.sch"), kUfmSchema);
    for (const Case& c : cases) {
        db().exec(QStringLiteral("delete from UFM"));
        db().exec(
            QStringLiteral("insert into UFM (ufmAno, ufmMes, ufmValMes) values (1999, 1, 1)"));
        QByteArray data;
        for (int i = 0; i < 600; ++i) {
            QByteArray line = QByteArray::number(2000 + i / 12) + ',' +
                              QByteArray::number(1 + i % 12) + ',' + QByteArray::number(i) + ".5";
            if (i == 399 && !c.line400.isEmpty()) line = c.line400;
            if (i == 19 && !c.line20.isEmpty()) line = c.line20;
            data += line + "\r\n";
        }
        writeFile(QStringLiteral("UFM.txt"), data);
        // The second pass runs on the first pass's result. Copy empties the table again, and
        // AppendOrUpdate only rewrites the same keys, so the expected count holds for both passes.
        for (bool buffered : {false, true}) {
            const TextTableResult r = ImportTextTable(db(), path(QStringLiteral("UFM.txt")),
                                                      QStringLiteral("UFM"), buffered, {}, c.mode);
            EXPECT_EQ(r.message, c.refusal) << int(c.mode) << ' ' << c.line400.toStdString();
            EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from UFM")).toInt(), c.count);
            if (!c.refusal.isEmpty()) continue;
            EXPECT_EQ(r.rows, 600);
            EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from UFM where ufmAno || '/' || "
                                                 "ufmMes || '/' || ufmValMes = ?"),
                                  {c.rowKey})
                          .toInt(),
                      1)
                << c.rowKey.toStdString();
        }
    }
}

TEST_F(TextTables, ReadsLastLineWithOrWithoutLineBreak) {
    writeFile(QStringLiteral("UFM.sch"), kUfmSchema);
    // The last line ends in an empty field, stored as null and shown as -1 by coalesce. It must be
    // read whether or not a final CR LF follows.
    for (const QByteArray& data :
         {QByteArray("1999,1,2.5\r\n1999,2,\r\n"), QByteArray("1999,1,2.5\r\n1999,2,")}) {
        writeFile(QStringLiteral("UFM.txt"), data);
        const TextTableResult r =
            ImportTextTable(db(), path(QStringLiteral("UFM.txt")), QStringLiteral("UFM"), false, {},
                            ImportMode::Copy);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(
            vardo::test::Column(
                db(), QStringLiteral("select coalesce(ufmValMes, -1) from UFM order by ufmMes")),
            (QStringList{"2.5", "-1"}));
    }
}

TEST_F(TextTables, CharacterSetOfTheSchemaDecidesHowTextIsRead) {
    struct Case {
        QByteArray charset;
        QByteArray name;  // the bytes of the name in the data file
        QString expected;
    };
    // "ç" is 0xE7 in the Windows code page and 0x87 in the DOS code page 850;
    // ANSII850 is an ANSI driver.
    const Case cases[] = {
        {"ANSIINTL", "Associa\xe7\xe3o", QStringLiteral("Associação")},
        {"ANSII850", "Associa\xe7\xe3o", QStringLiteral("Associação")},
        {"\"ANSII850\"", "Associa\xe7\xe3o", QStringLiteral("Associação")},
        {"intl850", "Associa\x87\xc6o", QStringLiteral("Associação")},
        {"DB850US0", "Associa\x87\xc6o", QStringLiteral("Associação")},
        {"ascii", "Associa\x87\x84o", QStringLiteral("Associaçäo")},
        {"windows-1252", "Associa\xe7\xe3o", QStringLiteral("Associação")},
    };
    // Each case is a Copy import, replacing the row of the case before it.
    for (const Case& c : cases) {
        writeFile(
            QStringLiteral("Recibo.sch"),
            "[Recibo]\r\nFILETYPE = VARYING\r\nCHARSET = " + c.charset +
                "\r\nDELIMITER = \"\r\nSEPARATOR = ,\r\nField1 = ctrInscMun,LONGINT,11,00,00\r\n"
                "Field2 = rcbTipo,CHAR,1,00,11\r\nField3 = rcbCompet,LONGINT,11,00,12\r\n"
                "Field4 = rcbDclSeq,SHORT,6,00,23\r\nField5 = rcbNome,CHAR,60,00,29\r\n");
        writeFile(QStringLiteral("Recibo.txt"), "1,\"M\",202405,0,\"" + c.name + "\"\r\n");
        const TextTableResult r =
            ImportTextTable(db(), path(QStringLiteral("Recibo.txt")), QStringLiteral("Recibo"),
                            true, {}, ImportMode::Copy);
        ASSERT_TRUE(r.ok) << c.charset.toStdString() << ": " << r.message.toStdString();
        EXPECT_EQ(vardo::test::Column(db(), QStringLiteral("select rcbNome from Recibo")),
                  QStringList{c.expected})
            << c.charset.toStdString();
    }
    // A DOS letter the Windows code page lacks ("ı", 0xD5 in code page 850)
    // would block every backup and package: the file is refused.
    writeFile(QStringLiteral("Recibo.sch"),
              "[Recibo]\r\nCHARSET = intl850\r\nField1 = ctrInscMun,LONGINT,11,00,00\r\n"
              "Field2 = rcbTipo,CHAR,1,00,11\r\nField3 = rcbCompet,LONGINT,11,00,12\r\n"
              "Field4 = rcbDclSeq,SHORT,6,00,23\r\nField5 = rcbNome,CHAR,60,00,29\r\n");
    writeFile(QStringLiteral("Recibo.txt"), "1,\"M\",202405,0,\"Ayd\xd5n\"\r\n");
    EXPECT_EQ(ImportTextTable(db(), path(QStringLiteral("Recibo.txt")), QStringLiteral("Recibo"),
                              true, {}, ImportMode::Copy)
                  .message,
              QString::fromUtf8("Tabela Recibo, linha 1 do arquivo Recibo.txt: o campo 5 (rcbNome) "
                                "tem o caractere \"ı\", que não pode ser enviado à Prefeitura."));
    // An unknown charset fails before any line is read, so the message names the table and the
    // schema file but no line.
    writeFile(QStringLiteral("Recibo.sch"),
              "[Recibo]\r\nCHARSET = KOI8R\r\nField1 = ctrInscMun,LONGINT,11,00,00\r\n");
    EXPECT_EQ(ImportTextTable(db(), path(QStringLiteral("Recibo.txt")), QStringLiteral("Recibo"),
                              true, {}, ImportMode::Copy)
                  .message,
              QStringLiteral("Tabela Recibo: O conjunto de caracteres \"KOI8R\" do arquivo "
                             "Recibo.sch não é conhecido."));
    // Both refusals left the table as the last successful case stored it.
    EXPECT_EQ(vardo::test::Column(db(), QStringLiteral("select rcbNome from Recibo")),
              QStringList{QStringLiteral("Associação")});
}

TEST_F(TextTables, ReceiptSchemaGivenItsCharacterSetStillReadsTheExport) {
    receipt(9, QStringLiteral("Construções São João"), 0, QVariant());
    ASSERT_TRUE(ExportTableToText(db(), QStringLiteral("Recibo.txt"), folder,
                                  QStringLiteral("select * from Recibo"))
                    .ok);
    // The entry is written exactly as given, as its own CR LF line, and the Field lines of the
    // exported schema stay in place.
    ASSERT_TRUE(SetTextTableSchemaEntry(path(QStringLiteral("Recibo.sch")),
                                        QStringLiteral("Recibo"), QStringLiteral("CharSet"),
                                        QStringLiteral("\"ANSII850\""))
                    .ok);
    const QByteArray sch = FileBytes(path(QStringLiteral("Recibo.sch")));
    EXPECT_TRUE(sch.contains("\r\nCharSet = \"ANSII850\"\r\n")) << sch.toStdString();
    EXPECT_FALSE(sch.contains("ANSIINTL"));
    EXPECT_TRUE(sch.contains("Field12 = rcbDtVenc,TIMESTAMP,23,00,"));
    db().exec(QStringLiteral("delete from Recibo"));
    // After the delete, AppendOrUpdate inserts the exported row.
    const TextTableResult r =
        ImportTextTable(db(), path(QStringLiteral("Recibo.txt")), QStringLiteral("Recibo"), true,
                        {}, ImportMode::AppendOrUpdate);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(vardo::test::Column(db(), QStringLiteral("select rcbNome from Recibo")),
              QStringList{QStringLiteral("Construções São João")});

    // A schema file that is missing is made with the entry alone.
    ASSERT_TRUE(SetTextTableSchemaEntry(path(QStringLiteral("Novo.sch")), QStringLiteral("Novo"),
                                        QStringLiteral("CharSet"), QStringLiteral("\"ANSII850\""))
                    .ok);
    // A missing schema file is created holding only the section header and the entry.
    EXPECT_EQ(FileBytes(path(QStringLiteral("Novo.sch"))),
              QByteArray("[Novo]\r\nCharSet = \"ANSII850\"\r\n"));
}

TEST_F(TextTables, EmptyResultGivesHeaderOnlyPairAndEmptiesTheTableOnCopy) {
    // This old content must be replaced by an empty data file.
    writeFile(QStringLiteral("Recibo.txt"), "velho");
    const TextTableResult out =
        ExportTableToText(db(), QStringLiteral("Recibo.txt"), folder,
                          QStringLiteral("select * from Recibo where ctrInscMun = 0"));
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    EXPECT_EQ(out.rows, 0);
    EXPECT_EQ(FileBytes(path(QStringLiteral("Recibo.txt"))), QByteArray());
    // The schema is still written in full from the table's columns, although no row was exported.
    EXPECT_EQ(FileBytes(path(QStringLiteral("Recibo.sch"))),
              QByteArray("[Recibo]\r\nFILETYPE = VARYING\r\nCharSet = \"ANSII850\"\r\n"
                         "DELIMITER = \"\r\nSEPARATOR = ,\r\n"
                         "Field1 = ctrInscMun,LONGINT,11,00,00\r\n"
                         "Field2 = rcbTipo,CHAR,1,00,11\r\n"
                         "Field3 = rcbCompet,LONGINT,11,00,12\r\n"
                         "Field4 = rcbDclSeq,SHORT,6,00,23\r\n"
                         "Field5 = rcbValRecBruta,FLOAT,20,04,29\r\n"
                         "Field6 = rcbValImp,FLOAT,20,04,49\r\n"
                         "Field7 = rcbAut,CHAR,200,00,69\r\n"
                         "Field8 = rcbNome,CHAR,60,00,269\r\n"
                         "Field9 = rcbEndRua,CHAR,60,00,329\r\n"
                         "Field10 = rcbEndComplem,CHAR,60,00,389\r\n"
                         "Field11 = rcbDtHrRec,TIMESTAMP,23,00,449\r\n"
                         "Field12 = rcbDtVenc,TIMESTAMP,23,00,472\r\n"));
    // A row inserted after the export. The Copy import of the empty file must remove it while
    // reporting 0 rows.
    receipt(1, QStringLiteral("a"), 1, QVariant());
    const TextTableResult in =
        ImportTextTable(db(), path(QStringLiteral("Recibo.txt")), QStringLiteral("Recibo"), true,
                        {}, ImportMode::Copy);
    ASSERT_TRUE(in.ok) << in.message.toStdString();
    EXPECT_EQ(in.rows, 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from Recibo")).toInt(), 0);
}

TEST_F(TextTables, ExportRefusesWhatTheFileCannotHold) {
    // The name has letters that windows-1252 lacks. The export refuses and leaves neither the data
    // file nor the schema behind.
    receipt(1, QStringLiteral("Łódź Serviços"), 1, QVariant());
    const TextTableResult r = ExportTableToText(db(), QStringLiteral("Recibo.txt"), folder,
                                                QStringLiteral("select * from Recibo"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("A tabela Recibo tem na coluna rcbNome caracteres que o "
                                        "arquivo texto (windows-1252) não aceita: \"Łódź "
                                        "Serviços\"."));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Recibo.txt"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Recibo.sch"))));

    // The export does not create a missing folder. Its message starts with the target path in
    // native separators.
    const QString missing = folder + QStringLiteral("/nao/existe");
    const TextTableResult w = ExportTableToText(db(), QStringLiteral("Recibo.txt"), missing,
                                                QStringLiteral("select * from Recibo"));
    EXPECT_FALSE(w.ok);
    EXPECT_TRUE(
        w.message.startsWith(QStringLiteral("Não foi possível gravar o arquivo ") +
                             QDir::toNativeSeparators(missing + QStringLiteral("/Recibo.txt"))))
        << w.message.toStdString();
}

TEST_F(TextTables, QueryOtherThanATableTakesTheResultsTypes) {
    receipt(4, QStringLiteral("x"), 2.5, QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)));
    const TextTableResult r = ExportTableToText(
        db(), QStringLiteral("Resumo.txt"), folder,
        QStringLiteral("select r.ctrInscMun, r.rcbValImp * 2 as dobro, r.rcbNome from Recibo r"));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // The computed column 2.5 times 2 is written as "5", without decimals, and the name is quoted.
    // rcbDtHrRec is not selected, so no timestamp appears.
    EXPECT_EQ(FileBytes(path(QStringLiteral("Resumo.txt"))), QByteArray("4,5,\"x\"\r\n"));
    const QByteArray sch = FileBytes(path(QStringLiteral("Resumo.sch")));
    EXPECT_TRUE(sch.startsWith("[Resumo]\r\n"));
    // Column types come from the query's result, so ctrInscMun is still written as LONGINT.
    EXPECT_TRUE(sch.contains("Field1 = ctrInscMun,LONGINT,")) << sch.toStdString();
}

}  // namespace
