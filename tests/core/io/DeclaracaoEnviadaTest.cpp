/*
 * Tests moving a sent monthly declaration between installations. The export writes a declaration
 * package and a companion receipt package. The import reads them back into a database, replacing a
 * local copy only when the user confirms. SetUp gives one contributor two sent declarations,
 * 201503/0 and 201502/0, each with bookkeeping, documents, a voucher and a receipt. Rows, Snapshot
 * and Everything turn tables into sorted, engine-neutral text, so a whole database compares as two
 * string lists. Rewrite and Edit tamper with archives to show that every refused import, whatever
 * breaks it, leaves all tables and the temporary folder as they were.
 */
#include "EngineFixture.h"

#include "Interaction.h"
#include "db/TableCatalogue.h"
#include "io/DeclaracaoEnviada.h"
#include "transmit/Zip.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::EngineFixture;
using vardo::test::FileBytes;
using vardo::test::Insert;
using vardo::test::OnEachEngine;
using vardo::test::TestHome;

namespace {

constexpr int kInsc = 123420;
// Competence of the declaration every export carries; 201502 is the one it must leave out.
constexpr int kCompet = 201503;

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Every row of the query, each value as text the same whatever engine stored
// it: numbers shortest, timestamps in ISO form, texts trimmed. Sorted, so two
// tables compare row by row, column by column.
QStringList Rows(Database& db, const QString& sql) {
    QStringList rows;
    QSqlQuery q = db.exec(sql);
    while (q.next()) {
        QStringList row;
        // Each column becomes "name=value", with the name lowercased so the case an engine reports
        // does not matter.
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            QString text = v.toString().trimmed();
            bool number = false;
            // Read as a number before the checks below, so the null test wins for NULL, and a
            // numeric text is never taken as a date.
            const double d = text.toDouble(&number);
            if (v.isNull())
                text = QStringLiteral("<null>");
            else if (number)
                text = QString::number(d, 'g', 15);
            else if (const QDateTime t = v.toDateTime(); t.isValid())
                text = t.toString(Qt::ISODate);
            row << q.record().fieldName(i).toLower() + QLatin1Char('=') + text;
        }
        rows << row.join(QLatin1Char('|'));
    }
    // Sorting removes any dependence on the order the engine returns rows in.
    rows.sort();
    return rows;
}

// The declaration's rows in every table a package carries, its declarant's
// register and its receipt (without the due date, which does not travel).
QStringList Snapshot(Database& db, int seq = 0) {
    QStringList all;
    const QString key = QStringLiteral("ctrInscMun = %1 and dcmCompet = %2 and dcmSeq = %3")
                            .arg(kInsc)
                            .arg(kCompet)
                            .arg(seq);
    // Only catalogue tables flagged monthly are filtered by the declaration key.
    for (const TRegDefTab& t : TableCatalogue())
        if (t.monthly)
            for (const QString& r :
                 Rows(db, QStringLiteral("select * from %1 where %2").arg(t.name, key)))
                all << QLatin1String(t.name) + QLatin1Char(':') + r;
    all << Rows(db, QStringLiteral("select * from CadContrib"));
    // The columns are listed so that rcbDtVenc is left out.
    all << Rows(db, QStringLiteral("select ctrInscMun, rcbTipo, rcbCompet, rcbDclSeq, "
                                   "rcbValRecBruta, rcbValImp, rcbAut, rcbNome, rcbEndRua, "
                                   "rcbEndComplem, rcbDtHrRec from Recibo"));
    return all;
}

// Every row of every table of the database, to show a refused import changed nothing.
QStringList Everything(Database& db) {
    QStringList all;
    // Every catalogue table, without any filter, so a change to any row shows up.
    for (const TRegDefTab& t : TableCatalogue())
        for (const QString& r : Rows(db, QStringLiteral("select * from %1").arg(t.name)))
            all << QLatin1String(t.name) + QLatin1Char(':') + r;
    return all;
}

// Unpacks the archive, lets `edit` change its files, and packs it again.
void Rewrite(const QString& archive, const std::function<void(const QString& folder)>& edit) {
    QTemporaryDir dir;
    // ASSERT returns only from this helper, so a failed unpack is recorded and the edit is
    // skipped.
    ASSERT_TRUE(ExtractArchive(archive, dir.path()).ok);
    edit(dir.path());
    QStringList files;
    // Only top-level files are repacked, replacing the archive at its original path.
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files)) files << dir.filePath(f);
    ASSERT_TRUE(ZipFiles(files, archive, false).ok);
}

// Reads the whole file, lets `change` rewrite the bytes, then writes them back over the truncated
// file.
void Edit(const QString& file, const std::function<void(QByteArray&)>& change) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    change(bytes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A declarant with the sent declaration 201503/0 (documents in several
// tables, its voucher and its receipt) and, beside it, the sent declaration
// of the month before, which no export of 201503 may carry.
class DeclaracaoEnviadaTest : public OnEachEngine<EngineFixture> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        if (stopped()) return;
        Insert(db(), "CadContrib",
               {{"ctrInscMun", kInsc},
                {"ctrCNPJCPF", "11222333000181"},
                {"ctrNome", U("Padaria São João")},
                {"ctrEndRua", U("Rua Açores")},
                {"ctrEndNum", "12"},
                {"ctrDadosAlt", "V"}});
        // The month before is built the same way, so any leak of its rows into an export or import
        // would show.
        addDeclaration(kCompet, 0);
        addDeclaration(201502, 0);
    }

    void addDeclaration(int compet, int seq, const QString& state = QStringLiteral("E")) {
        Insert(db(), "DclMensal",
               {{"ctrInscMun", kInsc},
                {"dcmCompet", compet},
                {"dcmSeq", seq},
                {"dcmSituacao", state},
                {"dcmEntregue", "V"},
                {"dcmOrigem", "D"},
                {"dcmTotRec", 15.5}});
        // Two bookkeeping rows, types 1 and 2; services provided hang off type 1, services taken
        // off type 2.
        for (int tipo : {1, 2})
            Insert(db(), "Escrit",
                   {{"ctrInscMun", kInsc},
                    {"dcmCompet", compet},
                    {"dcmSeq", seq},
                    {"escTipoEsc", tipo},
                    {"escNumSubDecl", 0},
                    {"escSituacao", state}});
        // Documents 1 and 2, dated 4 and 5 March with values 100.25 and 200.5. Document 2 is
        // cancelled.
        for (int doc : {1, 2})
            Insert(db(), "ServPrest",
                   {{"ctrInscMun", kInsc},
                    {"dcmCompet", compet},
                    {"dcmSeq", seq},
                    {"escTipoEsc", 1},
                    {"escNumSubDecl", 0},
                    {"svpTipoReg", "P"},
                    {"svpSeqDoc", doc},
                    {"svpDtDoc", QDateTime(QDate(2015, 3, doc + 3), QTime(0, 0))},
                    {"svpNumDoc", QString::number(100 + doc)},
                    {"svpValServ", 100.25 * doc},
                    {"svpImpValor", 5.01 * doc},
                    {"svpDocCanc", doc == 2 ? "S" : "N"}});
        Insert(db(), "ServTom",
               {{"ctrInscMun", kInsc},
                {"dcmCompet", compet},
                {"dcmSeq", seq},
                {"escTipoEsc", 2},
                {"escNumSubDecl", 0},
                {"svtTipoReg", "O"},
                {"svtSeqDoc", 1},
                {"svtPrestNome", U("Serviços Ávila")},
                {"svtValTot", 300.0}});
        Insert(db(), "GuiaPag",
               {{"ctrInscMun", kInsc},
                {"dcmCompet", compet},
                {"dcmSeq", seq},
                {"escTipoEsc", 1},
                {"escNumSubDecl", 0},
                {"gpgRecBruta", 300.75},
                {"gpgImpTot", 15.5},
                {"gpgDtVenc", QDateTime(QDate(2015, 4, 10), QTime(0, 0))}});
        // The authentication text differs per declaration, e.g. "AUT-201503-0".
        Insert(db(), "Recibo",
               {{"ctrInscMun", kInsc},
                {"rcbTipo", "M"},
                {"rcbCompet", compet},
                {"rcbDclSeq", seq},
                {"rcbValRecBruta", 300.75},
                {"rcbValImp", 15.5},
                {"rcbAut", QStringLiteral("AUT-%1-%2").arg(compet).arg(seq)},
                {"rcbNome", U("Padaria São João")},
                {"rcbEndRua", U("Rua Açores 12")},
                {"rcbEndComplem", "Centro"},
                {"rcbDtHrRec", QDateTime(QDate(2015, 4, 2), QTime(14, 5, 6))},
                {"rcbDtVenc", QDateTime(QDate(2015, 4, 10), QTime(0, 0))}});
    }

    // Looks the receipt up among the listed sent ones. A miss is a non-fatal failure that returns
    // a default receipt.
    ReciboEnviado recibo(int compet, int seq) {
        for (const ReciboEnviado& r : LoadRecibosEnviados(db(), kInsc))
            if (r.chave.compet == compet && r.chave.seq == seq) return r;
        ADD_FAILURE() << "no receipt " << compet << "/" << seq;
        return {};
    }
    QStringList exporta(int seq = 0) {
        return ExportaDeclaracaoEnviada(db(), home.home(), ui, {recibo(kCompet, seq)}, out.path());
    }
    // Insc padded to eight digits, competence, two-digit seq and M; seq 21 gives
    // "0012342020150321M.zip".
    QString arquivo(int seq = 0) const {
        return out.filePath(
            QStringLiteral("00123420201503%1M.zip").arg(seq, 2, 10, QLatin1Char('0')));
    }
    QString arquivoRecibo(int seq = 0) const {
        return out.filePath(
            QStringLiteral("00123420201503%1M_rec.zip").arg(seq, 2, 10, QLatin1Char('0')));
    }
    // Hidden entries count too, so a leftover temporary file anywhere fails the check.
    bool tempVazio(const ProgramHome& h) const {
        return QDir(h.temp())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
            .isEmpty();
    }

    RecordingInteraction ui;
    QTemporaryDir out;
};

TEST_P(DeclaracaoEnviadaTest, ListsTheSentMonthlyDeclarationsLatestFirst) {
    // An estimate request's receipt of the same month and sequence names no declaration.
    Insert(db(), "Recibo",
           {{"ctrInscMun", kInsc}, {"rcbTipo", "P"}, {"rcbCompet", kCompet}, {"rcbDclSeq", 0}});
    // A declaration loaded by the back office is not listed.
    addDeclaration(201501, 0);
    db().exec("update DclMensal set dcmOrigem = 'I' where dcmCompet = 201501");
    QStringList listed;
    for (const ReciboEnviado& r : LoadRecibosEnviados(db(), kInsc))
        listed << QStringLiteral("%1 %2 %3")
                      .arg(TipoReciboTexto(r.chave.tipo))
                      .arg(r.chave.compet)
                      .arg(r.chave.seq);
    // Newest competence first. The P receipt and the back-office 201501 are both absent, and an
    // unknown registration lists nothing.
    EXPECT_EQ(listed, (QStringList{"Mensal 201503 0", "Mensal 201502 0"}));
    EXPECT_TRUE(LoadRecibosEnviados(db(), 999999).empty());
}

TEST_P(DeclaracaoEnviadaTest, CarriesTheDeclarationAndItsReceiptToAnotherInstallation) {
    const QStringList written = exporta();
    ASSERT_EQ(written, (QStringList{arquivo(), arquivoRecibo()}))
        << ui.texts().join("\n").toStdString();
    EXPECT_EQ(ui.texts(), QStringList{U(kExportacaoRealizada)});
    EXPECT_TRUE(tempVazio(home.home()));

    // The package is the remittance's but for the version its control file names.
    QTemporaryDir unpacked;
    ASSERT_TRUE(ExtractArchive(arquivo(), unpacked.path()).ok);
    const QString ctl = QString::fromLatin1(FileBytes(unpacked.filePath("0012342020150300M.ctl")));
    // Read as a double and formatted with QString::number, so the expected text matches however
    // the engine returns it.
    const QString versao = QString::number(db().scalar("select cfgVersao from Config").toDouble());
    // The control file uses CRLF line ends, so the line is matched with its terminators.
    EXPECT_TRUE(ctl.contains("\r\nrcbVersao=" + versao + "\r\n")) << ctl.toStdString();
    EXPECT_FALSE(versao.isEmpty());
    QStringList entries;
    ASSERT_TRUE(ArchiveEntries(arquivoRecibo(), &entries).ok);
    entries.sort();
    EXPECT_EQ(entries, (QStringList{"Recibo.sch", "Recibo.txt"}));

    // Another installation, with nothing of the declarant yet; the companion
    // as a sending from a file names it.
    ASSERT_TRUE(QFile::rename(arquivoRecibo(), out.filePath("0012342020150300M_Rec.zip")));
    TestHome other;
    auto session = other.session();
    ASSERT_TRUE(session->start());
    RecordingInteraction otherUi;
    const auto loaded = ImportaDeclaracaoEnviada(session->db(), other.home(), otherUi, arquivo());
    ASSERT_TRUE(loaded.has_value()) << otherUi.texts().join("\n").toStdString();
    EXPECT_EQ(loaded->inscMun, kInsc);
    EXPECT_EQ(loaded->compet, kCompet);
    EXPECT_EQ(loaded->seq, 0);
    EXPECT_EQ(otherUi.texts(), QStringList{U(kImportacaoConcluida)});
    // The fresh installation now holds exactly what the source holds for 201503/0.
    EXPECT_EQ(Snapshot(session->db()), Snapshot(db()));
    EXPECT_EQ(session->db().count("select count(*) from DclMensal where dcmCompet = 201502"), 0);
    // The one receipt imported lacks its due date, since that column is not exported.
    EXPECT_EQ(session->db().count("select count(*) from Recibo where rcbDtVenc is null"), 1);
    EXPECT_TRUE(tempVazio(other.home()));
}

TEST_P(DeclaracaoEnviadaTest, ExportRefusesAChoiceItCannotTake) {
    struct Case {
        int marked;
        QString folder;
        const char* message;
    };
    const Case cases[] = {
        {0, out.path(), kNenhumaDeclaracaoSelecionada},
        {2, out.path(), kSelecioneApenasUma},
        {1, QStringLiteral("  "), kInformeDiretorio},
        {1, out.filePath("nada"), kDiretorioDestinoNaoExiste},
    };
    for (const Case& c : cases) {
        RecordingInteraction told;
        std::vector<ReciboEnviado> marked;
        // The first marked receipt is 201503/0 and the second is 201502/0, so two marks are a real
        // double choice.
        for (int i = 0; i < c.marked; ++i) marked.push_back(recibo(i == 0 ? kCompet : 201502, 0));
        EXPECT_TRUE(ExportaDeclaracaoEnviada(db(), home.home(), told, marked, c.folder).isEmpty());
        EXPECT_EQ(told.texts("error"), QStringList{U(c.message)}) << c.message;
        // Every refusal happens before anything is written to the folder.
        EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty()) << c.message;
    }
}

TEST_P(DeclaracaoEnviadaTest, AsksBeforeReplacingAReceiptPackage) {
    ASSERT_EQ(exporta().size(), 2);
    // Shrunk to 10 bytes so the test can see whether the declaration package is written again.
    QFile::resize(arquivo(), 10);
    const QByteArray older = FileBytes(arquivoRecibo());
    // Changes the receipt so a rewritten receipt package differs from the older bytes.
    db().exec("update Recibo set rcbAut = 'NOVA' where rcbCompet = 201503");

    ui.answerConfirm(false);  // Cancel: the declaration package is rewritten all the same
    EXPECT_EQ(exporta(), QStringList{arquivo()});
    EXPECT_EQ(ui.entries().back().kind, "confirm");
    EXPECT_EQ(ui.entries().back().text, U(kReciboJaExiste));
    EXPECT_EQ(ui.entries().back().buttons, Interaction::Buttons::OkCancel);
    EXPECT_EQ(FileBytes(arquivoRecibo()), older);
    EXPECT_GT(QFileInfo(arquivo()).size(), 10);

    ui.answerConfirm(true);
    // Confirming replaces the receipt package too, and both paths are returned.
    EXPECT_EQ(exporta(), (QStringList{arquivo(), arquivoRecibo()}));
    EXPECT_NE(FileBytes(arquivoRecibo()), older);
    EXPECT_TRUE(tempVazio(home.home()));
}

TEST_P(DeclaracaoEnviadaTest, ImportRefusesAFileByItsNameAndChangesNothing) {
    ASSERT_EQ(exporta().size(), 2);
    const QStringList before = Everything(db());
    QFile::copy(arquivo(), out.filePath("foo.zip"));
    QFile::copy(arquivoRecibo(), out.filePath("foo_rec.zip"));
    QFile::copy(arquivo(), out.filePath("0012342020150300M_x.zip"));
    QFile::copy(arquivo(), out.filePath("0012342020150300M.txt"));
    QFile::copy(arquivo(), out.filePath("0012342020159900M.zip"));
    QFile::copy(arquivoRecibo(), out.filePath("0012342020159900M_rec.zip"));
    // Without its companion, the well-named package is refused for the missing receipt.
    QFile::remove(arquivoRecibo());
    struct Case {
        QString file;
        const char* kind;
        const char* message;
    };
    const Case cases[] = {
        {QString(), "warn", kSelecioneArquivo},
        {out.filePath("0012342020150300M.txt"), "warn", kReciboIncorreto},
        {out.filePath("0012342020150300M_x.zip"), "error", kArquivoInvalido},
        {out.filePath("foo.zip"), "error", kArquivoInvalido},
        {out.filePath("0012342020159900M.zip"), "error", kArquivoInvalido},
        {arquivo(), "warn", kReciboAusente},
    };
    for (const Case& c : cases) {
        RecordingInteraction told;
        EXPECT_FALSE(ImportaDeclaracaoEnviada(db(), home.home(), told, c.file).has_value());
        ASSERT_EQ(told.entries().size(), 1u) << c.message;
        EXPECT_EQ(told.entries()[0].kind, c.kind) << c.message;
        EXPECT_EQ(told.entries()[0].text, U(c.message));
    }
    // No case touched the database.
    EXPECT_EQ(Everything(db()), before);
}

TEST_P(DeclaracaoEnviadaTest, ReplacesALocalCopyOnlyWhenTheUserSaysSo) {
    ASSERT_EQ(exporta().size(), 2);
    const QStringList exported = Snapshot(db());
    // The local copy moves on: a document changed, one more, another receipt.
    db().exec("update ServPrest set svpValServ = 1 where dcmCompet = 201503");
    Insert(db(), "ServPrest",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", kCompet},
            {"dcmSeq", 0},
            {"escTipoEsc", 1},
            {"escNumSubDecl", 0},
            {"svpTipoReg", "P"},
            {"svpSeqDoc", 3}});
    db().exec("update Recibo set rcbAut = 'LOCAL' where rcbCompet = 201503");
    const QStringList local = Everything(db());

    ui.answerConfirm(false);
    // Declining the replacement keeps every local change.
    EXPECT_FALSE(ImportaDeclaracaoEnviada(db(), home.home(), ui, arquivo()).has_value());
    EXPECT_EQ(ui.entries().back().text, U(kDeclaracaoJaExiste));
    EXPECT_EQ(Everything(db()), local);

    ui.answerConfirm(true);
    EXPECT_TRUE(ImportaDeclaracaoEnviada(db(), home.home(), ui, arquivo()).has_value())
        << ui.texts().join("\n").toStdString();
    EXPECT_EQ(ui.texts().back(), U(kImportacaoConcluida));
    // Accepting makes the declaration equal to the exported one again, so the extra document 3 is
    // gone.
    EXPECT_EQ(Snapshot(db()), exported);
    // The month before is untouched.
    EXPECT_EQ(db().count("select count(*) from ServPrest where dcmCompet = 201502"), 2);
    EXPECT_TRUE(tempVazio(home.home()));
}

TEST_P(DeclaracaoEnviadaTest, ARectifyingDeclarationWaitsUntilTheCompetenceIsAllSent) {
    // Seq 21 is a second declaration of the same competence, exported from the same database.
    addDeclaration(kCompet, 21);
    ASSERT_EQ(exporta(21).size(), 2);
    // All bookkeeping of 201503/0 is set to 'R'; the next statement sets type 2 back to 'A'.
    db().exec("update Escrit set escSituacao = 'R' where dcmCompet = 201503 and dcmSeq = 0");
    // One bookkeeping of the competence still open: whatever the others are.
    db().exec(
        "update Escrit set escSituacao = 'A' where dcmCompet = 201503 and dcmSeq = 0 and "
        "escTipoEsc = 2");
    const QStringList before = Everything(db());
    RecordingInteraction told;
    // Refused with a situation message while any bookkeeping of the competence is still 'A'.
    EXPECT_FALSE(ImportaDeclaracaoEnviada(db(), home.home(), told, arquivo(21)).has_value());
    EXPECT_EQ(told.texts(), QStringList{U(kSituacaoNaoPermite)});
    EXPECT_EQ(Everything(db()), before);

    // With every bookkeeping back at 'R' and the replacement confirmed, the import goes through.
    db().exec("update Escrit set escSituacao = 'R' where dcmCompet = 201503 and dcmSeq = 0");
    ui.answerConfirm(true);
    EXPECT_TRUE(ImportaDeclaracaoEnviada(db(), home.home(), ui, arquivo(21)).has_value())
        << ui.texts().join("\n").toStdString();
}

// A broken file, whatever breaks it, leaves the local copy and every other
// table exactly as they were, and the message names the file.
TEST_P(DeclaracaoEnviadaTest, ABrokenFileLeavesEveryTableAsItWas) {
    ASSERT_EQ(exporta().size(), 2);
    // Intact copies, restored before each case, since every case breaks the real packages.
    const QString good = out.filePath("good.zip");
    const QString goodRec = out.filePath("good_rec.zip");
    QFile::copy(arquivo(), good);
    QFile::copy(arquivoRecibo(), goodRec);
    // The local copy is made to differ from the package, so a partly applied import would change a
    // value.
    db().exec("update ServPrest set svpValServ = 1 where dcmCompet = 201503");
    const QStringList before = Everything(db());

    struct Case {
        const char* name;
        std::function<void()> breakIt;
        const char* message;  // the start of the error
        QString names;        // the file the error names
    };
    const Case cases[] = {
        {"truncated", [&] { QFile::resize(arquivo(), QFileInfo(arquivo()).size() / 2); },
         kErroExpandirDeclaracao, arquivo()},
        {"not a zip", [&] { Edit(arquivo(), [](QByteArray& b) { b = "texto qualquer"; }); },
         kErroExpandirDeclaracao, arquivo()},
        {"row of another declarant",
         [&] {
             Rewrite(arquivo(), [](const QString& dir) {
                 // Overwrites the first six bytes of the ServPrest rows with 999999.
                 Edit(dir + "/ServPrest.txt", [](QByteArray& b) { b.replace(0, 6, "999999"); });
             });
         },
         "Não foi possível importar o arquivo", arquivo()},
        {"row of another competence",
         [&] {
             Rewrite(arquivo(), [](const QString& dir) {
                 Edit(dir + "/Escrit.txt", [](QByteArray& b) { b.replace("201503", "201502"); });
             });
         },
         "Não foi possível importar o arquivo", arquivo()},
        {"malformed line in the last table",
         [&] {
             Rewrite(arquivo(), [](const QString& dir) {
                 // Sorted by name, so the last table file is fixed whatever the catalogue holds.
                 QStringList tables = QDir(dir).entryList({"*.txt"}, QDir::Files, QDir::Name);
                 // Appends a line whose quoted field never closes.
                 Edit(dir + "/" + tables.last(), [](QByteArray& b) { b += "1,2,\"x\r\n"; });
             });
         },
         "Não foi possível importar o arquivo", arquivo()},
        {"a table of no declaration",
         [&] {
             Rewrite(arquivo(), [](const QString& dir) {
                 // The ServTom rows now arrive under Config, a table that is not part of a
                 // declaration.
                 QFile::rename(dir + "/ServTom.txt", dir + "/Config.txt");
                 QFile::rename(dir + "/ServTom.sch", dir + "/Config.sch");
             });
         },
         "Não foi possível importar o arquivo", arquivo()},
        {"receipt of another declaration",
         [&] {
             Rewrite(arquivoRecibo(), [](const QString& dir) {
                 // The error must name the receipt archive, not the declaration package.
                 Edit(dir + "/Recibo.txt", [](QByteArray& b) { b.replace("201503", "201502"); });
             });
         },
         kErroImportarRecibo, arquivoRecibo()},
    };
    for (const Case& c : cases) {
        QFile::remove(arquivo());
        QFile::remove(arquivoRecibo());
        QFile::copy(good, arquivo());
        QFile::copy(goodRec, arquivoRecibo());
        c.breakIt();
        RecordingInteraction told;
        // Replacement is confirmed, so the refusal comes from the broken content and not from the
        // user declining.
        told.answerConfirm(true);
        EXPECT_FALSE(ImportaDeclaracaoEnviada(db(), home.home(), told, arquivo()).has_value())
            << c.name;
        const QStringList errors = told.texts("error");
        ASSERT_EQ(errors.size(), 1) << c.name << ": " << told.texts().join("\n").toStdString();
        EXPECT_TRUE(errors[0].startsWith(U(c.message)))
            << c.name << ": " << errors[0].toStdString();
        // The message shows the path with native separators.
        EXPECT_TRUE(errors[0].contains(QDir::toNativeSeparators(c.names)))
            << c.name << ": " << errors[0].toStdString();
        // Compared with the changed local copy, so a rollback that kept the package's rows would
        // fail.
        EXPECT_EQ(Everything(db()), before) << c.name;
        EXPECT_TRUE(tempVazio(home.home())) << c.name;
    }
}

}  // namespace

VARDO_ON_EACH_ENGINE(DeclaracaoEnviadaTest);
