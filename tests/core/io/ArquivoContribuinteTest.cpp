/*
 * Tests that a declarant's data, exported to a single archive file, can be loaded into another
 * installation unchanged. It also checks the yes/no questions that follow an export and may delete
 * the declarant locally, and how the inscription search reports bad input. The import tests cover
 * a declarant already registered and damaged files, which must be refused without changing any
 * table. Each test starts from two seeded declarants, exports only kInsc, and compares whole
 * tables through Rows. That comparison shows the exported declarant's rows are reproduced and the
 * other declarant's rows are never touched.
 */
#include "EngineFixture.h"

#include "Settings.h"
#include "db/ServerDatabase.h"
#include "db/TableCatalogue.h"
#include "io/ArquivoContribuinte.h"
#include "transmit/Zip.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace vardo;
using vardo::test::Column;
using vardo::test::EngineFixture;
using vardo::test::Insert;
using vardo::test::OnEachEngine;
using vardo::test::PgTestDatabase;
using vardo::test::TestHome;

namespace {

// kInsc is the declarant every test exports. kOutro is seeded the same way and never exported, so
// a change to its rows would show that an export or deletion reached past its own declarant.
constexpr int kInsc = 123420;
constexpr int kOutro = 777770;

// Source literals with accents are UTF-8 bytes; converting them this way lets the expected
// messages compare equal to the QString texts the code records.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Every row of the declarant's table, each as its values joined by "|", in
// a fixed order: what an exact copy must reproduce column by column.
QStringList Rows(Database& db, const QString& table, int insc) {
    // Both the table name and the inscription are pasted into the SQL; the table names come from
    // the catalogue and the inscription is an int, so no quoting is needed.
    QSqlQuery q =
        db.exec(QStringLiteral("select * from %1 where ctrInscMun = %2").arg(table).arg(insc));
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            // Field names are lowercased so the same row compares equal whatever letter case an
            // engine reports its column names in; NULL gets a marker so it cannot be confused with
            // an empty string.
            values << q.record().fieldName(i).toLower() + QLatin1Char('=') +
                          (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        rows << values.join(QLatin1Char('|'));
    }
    // Sorting makes two tables compare equal regardless of the order the engine returns their rows
    // in.
    rows.sort();
    return rows;
}

// The tables that carry ctrInscMun, in catalogue order; the tests treat these as the full extent
// of one declarant's data.
std::vector<QString> PerDeclarantTables() {
    std::vector<QString> out;
    for (const TRegDefTab& t : TableCatalogue())
        if (t.hasInscMun) out.push_back(QLatin1String(t.name));
    return out;
}

// A declarant with its register, a sent declaration with documents in two
// tables, its voucher and receipt, an open one, and an annual declaration.
void AddDeclarant(Database& db, int insc, const QString& nome) {
    // The register rows (CadContrib, ContResp, QuadSoc, CtaServ, DocFisc) are what must survive
    // when only declarations are deleted; QuadSoc's accented name and the 62.5 share test text and
    // decimal round-tripping.
    Insert(db, "CadContrib",
           {{"ctrInscMun", insc},
            {"ctrNome", nome},
            {"ctrCNPJCPF", "11222333000181"},
            {"ctrTemPlCtas", "F"}});
    Insert(db, "ContResp", {{"ctrInscMun", insc}, {"ctdCNPJCPF", "52998224725"}});
    Insert(db, "QuadSoc",
           {{"ctrInscMun", insc},
            {"qscCNPJCPF", "11144477735"},
            {"qscNome", U("Sócia Ação")},
            {"qscPartic", 62.5}});
    Insert(db, "CtaServ",
           {{"ctrInscMun", insc}, {"ctaCod", "1.01"}, {"ctaDesc", "Tarifas"}, {"ctaAliq", 5.0}});
    Insert(db, "DocFisc",
           {{"ctrInscMun", insc},
            {"dcfEspDoc", 1},
            {"dcfSerie", "A"},
            {"dcfInicial", 1},
            {"dcfFinal", 500}});
    // Two months per declarant: 202403 is sent and delivered ("E", "V") and 202404 is still open
    // ("A", "F"), each with its DclMensal header and one Escrit row keyed by the same competence
    // and sequence.
    for (const auto& [compet, sit, entregue] :
         {std::tuple{202403, "E", "V"}, std::tuple{202404, "A", "F"}}) {
        Insert(db, "DclMensal",
               {{"ctrInscMun", insc},
                {"dcmCompet", compet},
                {"dcmSeq", 0},
                {"dcmSituacao", sit},
                {"dcmEntregue", entregue},
                {"dcmOrigem", "D"},
                {"dcmTotRec", 123.45}});
        Insert(db, "Escrit",
               {{"ctrInscMun", insc},
                {"dcmCompet", compet},
                {"dcmSeq", 0},
                {"escTipoEsc", 1},
                {"escNumSubDecl", 0},
                {"escSituacao", sit},
                {"escValRecBruta", 2469.0}});
    }
    // Two ServPrest documents on 202403, dated March 1 and March 2, so the file must carry more
    // than one row of a table and timestamps must survive.
    for (int doc = 1; doc <= 2; ++doc)
        Insert(db, "ServPrest",
               {{"ctrInscMun", insc},
                {"dcmCompet", 202403},
                {"dcmSeq", 0},
                {"escTipoEsc", 1},
                {"escNumSubDecl", 0},
                {"svpTipoReg", "P"},
                {"svpSeqDoc", doc},
                {"svpDtDoc", QDateTime(QDate(2024, 3, doc), QTime(0, 0))},
                {"svpNumDoc", QString::number(doc)},
                {"svpValServ", 1234.5},
                {"svpImpValor", 61.73}});
    Insert(db, "ServTom",
           {{"ctrInscMun", insc},
            {"dcmCompet", 202403},
            {"dcmSeq", 0},
            {"escTipoEsc", 1},
            {"escNumSubDecl", 0},
            {"svtTipoReg", "O"},
            {"svtSeqDoc", 1},
            {"svtPrestNome", U("Prestação Ltda")},
            {"svtValTot", 99.99}});
    Insert(db, "GuiaPag",
           {{"ctrInscMun", insc},
            {"dcmCompet", 202403},
            {"dcmSeq", 0},
            {"escTipoEsc", 1},
            {"escNumSubDecl", 0},
            {"gpgValImp", 61.73},
            {"gpgDtVenc", QDateTime(QDate(2024, 4, 10), QTime(0, 0))}});
    // The receipt has a time with seconds (14:30:05), so a round trip that dropped seconds would
    // show up in the Rows comparison.
    Insert(db, "Recibo",
           {{"ctrInscMun", insc},
            {"rcbTipo", "M"},
            {"rcbCompet", 202403},
            {"rcbDclSeq", 0},
            {"rcbValRecBruta", 2469.0},
            {"rcbValImp", 61.73},
            {"rcbAut", "AUT-1"},
            {"rcbNome", nome},
            {"rcbDtHrRec", QDateTime(QDate(2024, 4, 2), QTime(14, 30, 5))}});
    Insert(db, "DclAnual",
           {{"ctrInscMun", insc},
            {"dcaAnoBase", 2023},
            {"dcaSeq", 0},
            {"dcaSituacao", "A"},
            {"dcaEntregue", "F"}});
}

// A started program in a second program folder on the same engine: the
// installation a declarant file is carried to.
struct OutraInstalacao {
    // Members are destroyed in reverse order, so the session closes before the test database it
    // connects to is dropped.
    std::unique_ptr<PgTestDatabase> pg;
    TestHome home;
    std::unique_ptr<Session> session;
    bool start(Engine engine) {
        if (engine == Engine::PostgreSQL) {
            pg = std::make_unique<PgTestDatabase>();
            // Any setup failure returns false, and the caller asserts on it, so a test never runs
            // against a half-prepared installation.
            if (!pg->error().isEmpty()) return false;
            Database setup(QStringLiteral("pgsetup2"));
            if (!setup.open(pg->params())) return false;
            // The server schema is created in the new PostgreSQL database first, and VARDOnet.ini
            // then points this program folder at it; for SQLite the session starts on the empty
            // folder alone.
            CreateServerDatabase(setup, Settings());
            home.writeFile(QStringLiteral("VARDOnet.ini"), pg->netIni());
        }
        session = home.session();
        return session->start();
    }
    Database& db() { return session->db(); }
};

class ArquivoContribuinteTest : public OnEachEngine<EngineFixture> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // When the fixture has stopped, nothing is seeded and the test body is expected not to
        // run.
        if (stopped()) return;
        AddDeclarant(db(), kInsc, U("Loja Um"));
        AddDeclarant(db(), kOutro, U("Loja Dois"));
    }
    // The file sits in a subfolder of the root that exporta creates, so the refusal of a missing
    // folder is tested separately.
    QString arquivo() const { return home.root() + QStringLiteral("/saida/contrib.dcl"); }
    // Exports the declarant answering the questions with `answers`.
    ExportacaoContribuinte exporta(std::initializer_list<bool> answers, bool pergunta = true) {
        QDir().mkpath(QFileInfo(arquivo()).path());
        // Answers are queued in order and consumed one per confirm question, e.g. {false, true}
        // answers the first question no and the second yes.
        for (bool a : answers) ui.answerConfirm(a);
        return ExportaContribuinte(db(), home.home(), ui, kInsc, arquivo(), pergunta);
    }
    // The rows of every table of both declarants, to show nothing changed.
    QStringList everything() {
        QStringList all;
        for (const QString& t : PerDeclarantTables())
            all << Rows(db(), t, kInsc) << Rows(db(), t, kOutro);
        return all;
    }
    // The export and import work in the program's temp folder; an empty folder afterwards shows
    // their intermediate files were removed.
    bool tempEmpty() const { return QDir(home.home().temp()).entryList(QDir::Files).isEmpty(); }

    RecordingInteraction ui;
};

TEST_P(ArquivoContribuinteTest, RoundTripReproducesEveryRowInAFreshInstallation) {
    // Both questions answered no, so the local data stays for the comparison with the fresh
    // installation below.
    const ExportacaoContribuinte done = exporta({false, false});
    ASSERT_TRUE(done.ok) << ui.texts().join('\n').toStdString();
    EXPECT_EQ(done.arquivo, arquivo());  // no extension added
    EXPECT_TRUE(tempEmpty());
    EXPECT_EQ(ui.texts("inform"), QStringList{U("Exportação completada sem erros.")});

    // Every per-declarant table is in the file, an empty one too; nothing else.
    QStringList entries;
    // Each per-declarant table contributes a .txt data file and a .sch schema file.
    ASSERT_TRUE(ArchiveEntries(arquivo(), &entries));
    QStringList expected;
    for (const QString& t : PerDeclarantTables())
        expected << t + QStringLiteral(".txt") << t + QStringLiteral(".sch");
    entries.sort();
    expected.sort();
    EXPECT_EQ(entries, expected);

    // A second, fresh installation with no declarants proves the file alone is enough to rebuild
    // the data.
    OutraInstalacao outra;
    ASSERT_TRUE(outra.start(engine()));
    RecordingInteraction ui2;
    const ImportacaoContribuinte loaded =
        ImportaContribuintes(outra.db(), outra.home.home(), ui2, arquivo());
    ASSERT_TRUE(loaded.ok) << ui2.texts().join('\n').toStdString();
    ASSERT_EQ(loaded.importados.size(), 1u);
    EXPECT_EQ(loaded.importados[0].inscMun, kInsc);
    EXPECT_EQ(ui2.texts("inform"), QStringList{U("Declaração(ões) restaurada(s) sem erros.")});
    for (const QString& t : PerDeclarantTables()) {
        EXPECT_EQ(Rows(outra.db(), t, kInsc), Rows(db(), t, kInsc)) << t.toStdString();
        // The other declarant must not appear in the new installation, showing the export filtered
        // every table by inscription.
        EXPECT_TRUE(Rows(outra.db(), t, kOutro).isEmpty()) << t.toStdString();
    }
    EXPECT_TRUE(QDir(outra.home.home().temp()).entryList(QDir::Files).isEmpty());
}

TEST_P(ArquivoContribuinteTest, TheQuestionsAfterTheExportDeleteWhatTheyAskFor) {
    // The other declarant's rows are snapshotted once, before any export, and compared after each
    // later export.
    const QStringList outroAntes = [&] {
        QStringList all;
        for (const QString& t : PerDeclarantTables()) all << Rows(db(), t, kOutro);
        return all;
    }();
    // Lists the tables where kInsc still has rows, in catalogue order, so each answer's effect
    // reads as a list of table names.
    const auto remaining = [&] {
        QStringList left;
        for (const QString& t : PerDeclarantTables())
            if (!Rows(db(), t, kInsc).isEmpty()) left << t;
        return left;
    };
    const auto outroAgora = [&] {
        QStringList all;
        for (const QString& t : PerDeclarantTables()) all << Rows(db(), t, kOutro);
        return all;
    };

    // No, No: nothing goes.
    const QStringList before = remaining();
    ASSERT_TRUE(exporta({false, false}).ok);
    EXPECT_EQ(remaining(), before);
    EXPECT_EQ(ui.texts("confirm"),
              QStringList({U("Deseja EXCLUIR de sua base de dados TODOS OS DADOS do declarante "
                             "exportado?"),
                           U("Deseja EXCLUIR de sua base de dados APENAS OS DADOS DE "
                             "DECLARAÇÕES, MANTENDO OS DADOS CADASTRAIS do declarante "
                             "exportado?")}));

    // At this point the recorder holds only the first export's entries; every confirm it asked
    // must use the warning yes/no buttons.
    for (const auto& e : ui.entries()) {
        if (e.kind == "confirm") {
            EXPECT_EQ(e.buttons, Interaction::Buttons::YesNoWarning);
        }
    }

    // No, then Yes: the register stays, declarations, vouchers and receipts go.
    const ExportacaoContribuinte declaracoes = exporta({false, true});
    EXPECT_EQ(declaracoes.exclusao, ExclusaoContribuinte::Declaracoes);
    EXPECT_EQ(remaining(),
              QStringList({"CadContrib", "ContResp", "CtaServ", "DocFisc", "QuadSoc"}));
    EXPECT_EQ(outroAgora(), outroAntes);

    // Yes: the declarant is gone entirely; the other one is untouched.
    const ExportacaoContribuinte tudo = exporta({true});
    EXPECT_EQ(tudo.exclusao, ExclusaoContribuinte::Tudo);
    EXPECT_TRUE(remaining().isEmpty());
    EXPECT_EQ(outroAgora(), outroAntes);
}

TEST_P(ArquivoContribuinteTest, WithoutTheQuestionsNothingIsAskedNorDeleted) {
    const QStringList before = everything();
    // A yes is queued on purpose: if the export asked anything without being allowed to, that yes
    // would delete data and the comparison below would fail.
    ui.answerConfirm(true);
    ASSERT_TRUE(exporta({}, false).ok);
    EXPECT_TRUE(ui.texts("confirm").isEmpty());
    EXPECT_EQ(everything(), before);
}

TEST_P(ArquivoContribuinteTest, AFailedDeletionDeletesNothing) {
    // The last table walked (CadContrib, first in the catalogue) refuses.
    if (engine() == Engine::SQLite)
        db().exec(
            "create trigger no_delete before delete on CadContrib begin select "
            "raise(abort, 'falha simulada'); end");
    else {
        // PostgreSQL triggers must call a function, so the aborting logic is defined as a plpgsql
        // function first; the SQLite trigger raises directly.
        db().exec(
            "create or replace function vardo_no_delete() returns trigger language "
            "plpgsql as $$ begin raise exception 'falha simulada'; end $$");
        db().exec(
            "create trigger no_delete before delete on CadContrib for each row execute "
            "function vardo_no_delete()");
    }
    const QStringList before = everything();
    const ExportacaoContribuinte done = exporta({true});
    // The export itself still succeeds; only the deletion fails, and it reports Nenhuma with every
    // table unchanged, so rows already removed from other tables were restored too.
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(done.exclusao, ExclusaoContribuinte::Nenhuma);
    EXPECT_EQ(everything(), before);
    ASSERT_EQ(ui.texts("error").size(), 1);
    EXPECT_TRUE(ui.texts("error")[0].startsWith(U("Ocorreu um erro ao excluir")));
}

TEST_P(ArquivoContribuinteTest, ExportRefusesAFolderThatDoesNotExist) {
    // The folder is not created first, and the return value is ignored; the only recorded text
    // must be the missing-folder message.
    ExportaContribuinte(db(), home.home(), ui, kInsc, home.root() + "/nada/x.dcl", true);
    EXPECT_EQ(ui.texts(), QStringList{U("Diretório selecionado não existe")});
}

TEST_P(ArquivoContribuinteTest, LocalizaContribuinteTellsWhatIsWrong) {
    const struct {
        const char* texto;
        const char* erro;
    } cases[] = {
        {"", "Informe a inscrição do contribuinte que deseja exportar"},
        {"12a", "Informe a inscrição do contribuinte que deseja exportar"},
        {"999999", "Inscrição não cadastrada"},
        {"123420", nullptr},
    };
    // A fresh recorder per case keeps each case's messages separate. An empty inscription and one
    // with a letter ("12a") get the same prompt, and an unknown number gets the not-registered
    // message.
    for (const auto& c : cases) {
        RecordingInteraction r;
        const auto found = LocalizaContribuinte(db(), r, QString::fromUtf8(c.texto));
        if (c.erro) {
            EXPECT_FALSE(found) << c.texto;
            EXPECT_EQ(r.texts(), QStringList{U(c.erro)}) << c.texto;
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->nome, "Loja Um");
            EXPECT_TRUE(r.texts().isEmpty());
        }
    }
}

TEST_P(ArquivoContribuinteTest, ImportLeavesOutAndListsADeclarantAlreadyRegistered) {
    // Exported without questions, so the declarant stays registered here.
    ASSERT_TRUE(exporta({}, false).ok);
    // Here the declarant's data changed since: the import must not touch it.
    db().exec("update CadContrib set ctrNome = 'Loja Um Nova' where ctrInscMun = 123420");
    db().exec("delete from ServTom where ctrInscMun = 123420");
    const QStringList before = everything();

    RecordingInteraction r;
    const ImportacaoContribuinte loaded = ImportaContribuintes(db(), home.home(), r, arquivo());
    ASSERT_TRUE(loaded.ok) << r.texts().join('\n').toStdString();
    EXPECT_TRUE(loaded.importados.empty());
    // The declarant lands in existentes, not importados, and the warning names it.
    ASSERT_EQ(loaded.existentes.size(), 1u);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(r.texts("warn"),
              QStringList{U("Os contribuintes relacionados a seguir já existem no cadastro, e "
                            "não foram importados:\n\n001234-2-0 - Loja Um\n")});
    EXPECT_TRUE(tempEmpty());
}

// The broken files: each is refused with a message naming it, and leaves
// every table as it was and the working folder empty.
TEST_P(ArquivoContribuinteTest, ABrokenFileIsRefusedAndChangesNothing) {
    // Answering yes deletes the declarant here, so a good import would insert rows; an unchanged
    // database then shows the broken files were refused.
    ASSERT_TRUE(exporta({true}).ok);  // the declarant leaves this installation
    const QString good = arquivo();
    const QString work = home.root() + QStringLiteral("/work");

    // Rebuilds the file from its tables with `change` applied to the folder.
    const auto variant = [&](const QString& name,
                             const std::function<void(const QString&)>& change) {
        // Each variant starts from a clean copy of the good file's contents in the work folder.
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        EXPECT_TRUE(ExtractArchive(good, work));
        change(work);
        const QString out = home.root() + QLatin1Char('/') + name;
        // The "^" match prefixes each entry name with the work folder, giving the full paths
        // ZipFiles needs.
        EXPECT_TRUE(
            ZipFiles(QDir(work)
                         .entryList(QDir::Files)
                         .replaceInStrings(QRegularExpression("^"), work + QLatin1Char('/')),
                     out, false));
        return out;
    };
    const auto append = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    };
    // With both Veiculo files gone the archive lacks a table; the expected message ends with that
    // table's name.
    const QString semVeiculo = variant("semveiculo.dcl", [](const QString& dir) {
        QFile::remove(dir + "/Veiculo.txt");
        QFile::remove(dir + "/Veiculo.sch");
    });
    // A malformed line in the last table of the catalogue.
    const QString linhaRuim = variant("linharuim.dcl", [&](const QString& dir) {
        // The opening quote is never closed, so the line cannot be parsed as a row.
        append(dir + "/Veiculo.txt", "\"isto não é uma linha\r\n");
    });
    // A row of another declarant than the file registers.
    const QString estranho = variant("estranho.dcl", [&](const QString& dir) {
        QFile f(dir + "/ServTom.txt");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Takes the first line of ServTom.txt and changes every occurrence of the inscription in
        // it to one the file does not register, then appends it as an extra row.
        QByteArray line = f.readAll().split('\n').first();
        f.close();
        line.replace("123420", "555555");
        append(dir + "/ServTom.txt", line + "\n");
    });
    // The file starts like an archive but is not one.
    home.writeFile("naozip.dcl", "PK isto não é um zip");
    QFile::copy(good, home.root() + "/truncado.dcl");
    // Half of a valid archive, so expansion fails partway.
    QFile::resize(home.root() + "/truncado.dcl", QFileInfo(good).size() / 2);

    const struct {
        QString file;
        QString first;  // the error's first line
    } cases[] = {
        {semVeiculo, U("Arquivo de importação incompleto. Restauração cancelada.Veiculo")},
        {linhaRuim, U("Ocorreu um erro durante a restauração das tabelas. Restauração cancelada.")},
        {estranho, U("Ocorreu um erro durante a restauração das tabelas. Restauração cancelada.")},
        {home.root() + "/naozip.dcl",
         U("Atenção! Ocorreu um erro ao tentar expandir o arquivo informado. Importação "
           "cancelada.")},
        {home.root() + "/truncado.dcl",
         U("Atenção! Ocorreu um erro ao tentar expandir o arquivo informado. Importação "
           "cancelada.")},
    };
    const QStringList before = everything();
    for (const auto& c : cases) {
        RecordingInteraction r;
        const ImportacaoContribuinte loaded = ImportaContribuintes(db(), home.home(), r, c.file);
        EXPECT_FALSE(loaded.ok) << c.file.toStdString();
        ASSERT_EQ(r.texts("error").size(), 1) << c.file.toStdString();
        const QString error = r.texts("error")[0];
        // Only the text before the first "\r\n" is compared; the path check below covers the rest
        // of the message.
        EXPECT_EQ(error.section("\r\n", 0, 0), c.first) << error.toStdString();
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(c.file))) << error.toStdString();
        EXPECT_EQ(everything(), before) << c.file.toStdString();
        EXPECT_TRUE(tempEmpty()) << c.file.toStdString();
    }
    // The good file still loads the declarant back.
    RecordingInteraction r;
    // The good file still imports afterwards, so none of the refused attempts left anything behind
    // that blocks it; ServPrest then has its two documents again.
    EXPECT_TRUE(ImportaContribuintes(db(), home.home(), r, good).ok);
    EXPECT_EQ(Rows(db(), "ServPrest", kInsc).size(), 2);
}

VARDO_ON_EACH_ENGINE(ArquivoContribuinteTest);

}  // namespace
