/*
 * Tests the ladder that brings an older database up to schema version 14, step by step, with
 * backups and an integrity repair in between. The Ladder fixture builds a database at a chosen
 * version and wraps it in an UpgradeContext. The context's backup, repair and step callbacks all
 * append to one trace, so the order of steps and copies can be checked as a single list. Dump and
 * RowsInBackup turn a database or a backup archive into plain rows, so the tests can compare
 * states before and after a run. The tests cover step order, user messages, data conversion, steps
 * that fail or are ignored, refused versions, imported databases, backup naming and rows still in
 * a write-ahead log.
 */
#include "OlderDatabase.h"
#include "TestHome.h"

#include "Clock.h"
#include "db/Schema.h"
#include "db/TextTable.h"
#include "db/Upgrade.h"
#include "transmit/BackupDatabase.h"
#include "transmit/Zip.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::BuildDatabaseAtVersion;
using vardo::test::Column;
using vardo::test::FileBytes;
using vardo::test::TestHome;

namespace {

// Runs the ladder on a database built at `version`, recording steps and
// backups in one trace so their interleaving can be checked.
struct Ladder {
    // Members are initialised in declaration order, so seed already exists here. It still holds
    // its default no-op, so this call never inserts rows. A test that needs rows assigns seed
    // afterwards and calls it itself.
    explicit Ladder(int version, bool backupWorks = true) {
        db = home.openDirect();
        BuildDatabaseAtVersion(*db, version);
        seed(*db);
        // The context is held by pointer so a test can swap a callback after construction.
        // AnIgnoredStepIsUndoneWholeAndPassedOver replaces stepStarted this way. Every lambda
        // captures this, so everything they record lands in this object's trace.
        ctx = std::make_unique<UpgradeContext>(
            UpgradeContext{*db, ui, settings,
                           [this, backupWorks](QString*) {
                               // The entry is written before the result is returned. A failing
                               // backup therefore still shows as "backup" in the trace, as
                               // AFailedBackupStopsTheConversionBeforeAnyChange expects.
                               trace << "backup";
                               return backupWorks;
                           },
                           [this](QString* f) {
                               // Unlike the backup, the repair runs the real integrity check on
                               // the same connection and hands back its message through f.
                               trace << "repair";
                               return CheckIntegrity(*db, f);
                           },
                           [this](int step) { trace << QString::number(step); }});
    }
    // Every call targets version 14 with the same context. A second run, after a failure has been
    // cleared, starts from whatever version Config then records.
    UpgradeResult run() { return UpgradeDatabase(*ctx, 14); }
    // Default no-op; see the constructor for why assigning it is not enough on its own.
    std::function<void(Database&)> seed = [](Database&) {};

    // Owns the program folder the database lives in for the fixture's lifetime.
    TestHome home;
    std::unique_ptr<Database> db;
    // Collects every message the ladder shows, so the tests can read them back as texts().
    RecordingInteraction ui;
    Settings settings;
    // Step numbers, "backup" and "repair" in the order they happened.
    QStringList trace;
    std::unique_ptr<UpgradeContext> ctx;
};

// For each schema table, compares the column names in order, with both sides lower-cased. A
// missing, extra or misplaced column therefore fails, but a difference of case alone does not.
void ExpectCurrentSchema(Database& db) {
    for (const auto& t : SchemaTables()) {
        const QSqlRecord rec = db.handle().record(QLatin1String(t.name));
        QStringList have, want;
        for (int i = 0; i < rec.count(); ++i) have << rec.fieldName(i).toLower();
        for (const auto& c : t.columns) want << QString::fromLatin1(c.name).toLower();
        EXPECT_EQ(have, want) << t.name;
    }
    // A schema can match while the recorded version lags behind, so the version is checked as
    // well.
    EXPECT_EQ(db.scalar("select cfgVersao from Config").toInt(), 14);
}

// The notice before a conversion that takes a safety copy.
const QString kM1 = QString::fromUtf8(
    "Será feita uma cópia de segurança de seus dados, antes da conversão para a nova versão. "
    "Guarde esta cópia com cuidado.");
// kM1 plus a second line warning that the process may take a few minutes.
const QString kM2 =
    kM1 + QString::fromUtf8("\nATENÇÃO: Este processo poderá levar alguns minutos...");
// Shown once a copy has been taken, before the conversion continues.
const QString kM3 = QString::fromUtf8(
    "Cópia de segurança realizada, aguarde a conversão para a nova versão.\n"
    "ATENÇÃO: Este processo poderá levar alguns minutos...");

// At the target version nothing is traced and nothing is shown, not even a backup.
TEST(Upgrade, CurrentVersionRunsNoStepAndSaysNothing) {
    Ladder l(14);
    EXPECT_EQ(l.run(), UpgradeResult::Ok);
    EXPECT_TRUE(l.trace.isEmpty());
    EXPECT_TRUE(l.ui.entries().empty());
}

// Each step number is traced before its backup, so a step announces itself and then copies before
// changing anything. Numbers 8 and 13 never appear. From 11, step 12 runs its repair before its
// copy.
TEST(Upgrade, StepsRunInOrderWithBackupsBeforeTheRiskyOnes) {
    struct Case {
        int version;
        QStringList trace;
    } cases[] = {
        {5, {"6", "backup", "7", "9", "10", "11", "backup", "12", "repair", "backup", "14"}},
        {11, {"12", "repair", "backup", "14"}},
        {13, {"14"}},
        {1,
         {"2", "backup", "3", "4", "backup", "5", "backup", "6", "backup", "7", "9", "10", "11",
          "backup", "12", "repair", "backup", "14"}},
    };
    // Each case gets a fresh Ladder, so no case sees another's trace or data.
    for (const auto& c : cases) {
        Ladder l(c.version);
        EXPECT_EQ(l.run(), UpgradeResult::Ok) << c.version;
        EXPECT_EQ(l.trace, c.trace) << c.version;
        ExpectCurrentSchema(*l.db);
    }
}

// Ten messages from version 5, each phase's notice followed by its after-copy text. The third
// carries the support address from the settings in use.
TEST(Upgrade, FromVersion5ShowsTheMessagesInOrder) {
    Ladder l(5);
    ASSERT_EQ(l.run(), UpgradeResult::Ok);
    const QStringList texts = l.ui.texts();
    // On failure, the joined texts are printed with a marker per line, so the whole sequence can
    // be read.
    ASSERT_EQ(texts.size(), 10) << texts.join("\n|").toStdString();
    EXPECT_EQ(texts[0], kM2);
    EXPECT_EQ(texts[1], kM3);
    EXPECT_TRUE(
        texts[2].startsWith(QString::fromUtf8("ATENÇÃO ==> O programa executará automaticamente")));
    EXPECT_TRUE(texts[2].contains(l.settings.supportEmail));
    EXPECT_EQ(texts[3], kM3);
    EXPECT_EQ(texts[4], QString::fromUtf8(
                            "ATENÇÃO: Este processo poderá levar alguns minutos... Aguarde..."));
    EXPECT_EQ(texts[5], QString::fromUtf8("Correção efetuada. Verifique."));
    EXPECT_EQ(texts[6],
              QString::fromUtf8("Atualização do programa: Na próxima\ntela pressione o botão "
                                "Iniciar para\nreparar as tabelas do sistema."));
    EXPECT_EQ(texts[7],
              QString::fromUtf8("ATENÇÃO: Somente pressione OK nesta janela após concluir o\n"
                                "processo na janela Verificação e Reparo de Tabelas"));
    EXPECT_EQ(texts[8], kM1);
    EXPECT_EQ(texts[9], kM3);
}

// Rows go in at version 1, so they pass through every step before the checks.
TEST(Upgrade, DataSurvivesAndNewColumnsGetTheirValues) {
    Ladder l(1);
    // Assigned after construction, when the constructor has already run the default.
    l.seed = [](Database& db) {
        db.exec("insert into CadContrib (ctrInscMun, ctrNome) values (123420, 'Loja')");
        db.exec(
            "insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq, dcmSituacao, dcmEntregue) "
            "values (123420, 200401, 0, 'F', 'V')");
        db.exec(
            "insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq, dcmSituacao, dcmEntregue) "
            "values (123420, 200402, 0, 'F', 'F')");
        db.exec(
            "insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
            "escSituacao) values (123420, 200401, 0, 1, 0, 'F')");
        db.exec(
            "insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
            "escSituacao) values (123420, 200402, 0, 1, 0, 'F')");
        db.exec(
            "insert into ServPrest (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
            "svpTipoReg, svpSeqDoc, svpNumDoc, svpValServ) values (123420, 200401, 0, 1, 0, 'P', "
            "1, "
            "'000123', 1500.25)");
        db.exec(
            "insert into ServTom (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
            "svtTipoReg, svtSeqDoc, svtPrestNome) values (123420, 200401, 0, 1, 0, 'N', 1, "
            "'Fulano')");
    };
    // Hence the explicit call, made before the run.
    l.seed(*l.db);
    ASSERT_EQ(l.run(), UpgradeResult::Ok);
    // A worked example of step 2: the closed, delivered declaration ('F','V') becomes 'E','V' with
    // origin 'D' and value 0.0. The undelivered one keeps 'F','F' and gains the same defaults.
    Database& db = *l.db;

    // Version 2: a delivered closed declaration is sent, its bookkeepings too.
    EXPECT_EQ(Column(db,
                     "select dcmSituacao || dcmEntregue || dcmOrigem || dcmValRecOutGuias from "
                     "DclMensal order by dcmCompet"),
              QStringList({"EVD0.0", "FFD0.0"}));
    // The bookkeeping of the delivered declaration follows it to 'E'. New flag and amount columns
    // get 'F' and 0.0.
    EXPECT_EQ(Column(db,
                     "select escSituacao || escSemMovimento || escImpRetCPOM from Escrit order by "
                     "dcmCompet"),
              QStringList({"EF0.0", "FF0.0"}));
    // The rebuilt document tables kept their rows.
    EXPECT_EQ(Column(db, "select svpNumDoc || '/' || svpValServ from ServPrest"),
              QStringList({"000123/1500.25"}));
    // The new rate column of the rebuilt taker table starts at 0.0.
    EXPECT_EQ(Column(db, "select svtPrestNome || '/' || svtAliqRS from ServTom"),
              QStringList({"Fulano/0.0"}));
    // No copy table is left behind once the document tables have been rebuilt.
    EXPECT_FALSE(db.tableExists("ServPrestCopia"));
    EXPECT_FALSE(db.tableExists("ServTomCopia"));
    // All six register flags added across the ladder default to 'F'.
    EXPECT_EQ(Column(db,
                     "select ctrEscRBRedBC || ctrEscSuperSimples || ctrEscPlanoSau || ctrEscSalBel "
                     "|| ctrEscEscrContSN || ctrEscNFSE from CadContrib"),
              QStringList({"FFFFFF"}));
    // Lists as they stand today.
    EXPECT_EQ(
        Column(db, "select lstCodigo from LstSel where lstId = 'DOCFISCAUT' order by lstOrdem"),
        QStringList({"1", "2", "3", "4", "6", "7", "88", "99"}));
    // The DOCFISCAUT list ends with codes 88 and 99 after the earlier codes, in list order.
    EXPECT_EQ(
        Column(db,
               "select lstValor from LstSel where lstId = 'DOCFISCAUTABR' and lstCodigo = '88'"),
        QStringList({"NFS-e"}));
    // The ISS rate list as it stands after all steps.
    EXPECT_EQ(Column(db, "select lstCodigo from LstSel where lstId = 'ALIQISS' order by lstOrdem"),
              QStringList({"2,0", "2,5", "3,0", "4,0", "5,0"}));
}

// Version 12 is not converted at all. The run stops with the support message and the database file
// stays byte for byte the same.
TEST(Upgrade, Version12IsRefusedWithoutTouchingTheFile) {
    TestHome home;
    {
        auto db = home.openDirect();
        BuildDatabaseAtVersion(*db, 12);
    }
    // The raw bytes are taken before any session opens the file.
    const QByteArray before = FileBytes(home.dbFile());
    auto session = home.session();
    EXPECT_FALSE(session->start());
    // The session is destroyed before the checks, so its messages are final and the file is
    // released when its bytes are compared.
    session.reset();
    EXPECT_EQ(
        home.ui().texts("error"),
        QStringList(
            {QString::fromUtf8("Não foi possível atualizar a versão. Envie cópia compactada do "
                               "conteúdo da pasta dados para ") +
             Settings().supportEmail + QString::fromUtf8(" e informe a ocorrência do problema.")}));
    EXPECT_EQ(FileBytes(home.dbFile()), before);
}

// Every table with its columns and rows, in a fixed order: two databases with
// the same dump have the same schema and the same data.
QStringList Dump(Database& db) {
    // The tables come from sqlite_master by name, so the dump does not depend on creation order.
    QStringList out;
    const QStringList tables = Column(db,
                                      "select name from sqlite_master where type = 'table' and "
                                      "name not like 'sqlite_%' order by name");
    for (const QString& t : tables) {
        const QSqlRecord rec = db.handle().record(t);
        // Rows are ordered by every column position, 1 to n, so two equal tables list their rows
        // identically whatever their rowids.
        QStringList cols, order;
        for (int i = 0; i < rec.count(); ++i) {
            cols << rec.fieldName(i);
            order << QString::number(i + 1);
        }
        // The header line carries the column list, so a column added or dropped changes the dump
        // even in an empty table.
        out << t + "(" + cols.join(',') + ")";
        QSqlQuery q = db.exec("select * from " + t + " order by " + order.join(','));
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < cols.size(); ++i) row << q.value(i).toString();
            out << "  " + row.join('|');
        }
    }
    return out;
}

// A step that breaks off part-way leaves the database exactly as it was before
// the step, at the version before it, and the next start takes the step again.
TEST(Upgrade, AStepThatFailsPartWayLeavesThePreviousVersionWhole) {
    // Each case plants data that makes a given step fail, after it has already changed something.
    // The case records the result expected and the trace up to the failure.
    struct Case {
        const char* what;
        int version;
        QStringList setup;  // the failure is injected by the data itself
        UpgradeResult result;
        QStringList trace;
    } cases[] = {
        {"version-2 step, after its new columns",
         1,
         {"insert into ServTom (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
          "svtTipoReg, svtSeqDoc) values (1000, 200401, 0, 1, 0, 'N', 1)",
          "create trigger injected before update on ServTom begin select raise(abort, "
          "'injected'); end"},
         UpgradeResult::Failed,
         {"2", "backup"}},
        {"version-11 state correction, after its first part",
         10,
         {"insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq, dcmSituacao, dcmEntregue) "
          "values (1000, 200401, 0, 'F', 'F')",
          "insert into Recibo (ctrInscMun, rcbTipo, rcbCompet, rcbDclSeq) values (1000, 'M', "
          "200401, 0)",
          "insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
          "escSituacao) values (1000, 200401, 0, 1, 0, 'P')",
          "create trigger injected before update on Escrit begin select raise(abort, "
          "'injected'); end"},
         UpgradeResult::Failed,
         {"11", "backup"}},
        // The electronic-invoice rows are already there, so the insert that
        // follows the rebuilding of the document tables collides.
        {"version-12 step, after rebuilding the document tables",
         11,
         {"insert into ServPrest (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
          "svpTipoReg, svpSeqDoc, svpNumDoc) values (1000, 200401, 0, 1, 0, 'P', 1, '000123')",
          "insert into LstSel (lstId, lstCodigo, lstValor, lstOrdem) values ('DOCFISCAUT', "
          "'88', 'x', 9)"},
         UpgradeResult::Refused,
         {"12", "repair", "backup"}},
    };
    // Each case runs on its own Ladder at its own starting version.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ladder l(c.version);
        for (const QString& sql : c.setup) l.db->exec(sql);
        // The snapshot is taken after the setup rows, so it is the exact state the failed step
        // must restore.
        const QStringList before = Dump(*l.db);

        // The trace must end at the backup of the failing step: nothing after it may run.
        EXPECT_EQ(l.run(), c.result);
        EXPECT_EQ(l.trace, c.trace);
        // The version is still the starting one, so the failing step was not recorded as done.
        EXPECT_EQ(l.db->scalar("select cfgVersao from Config").toInt(), c.version);
        // A dump equal to the snapshot means every table, column and row the step touched came
        // back, including columns it had added.
        EXPECT_EQ(Dump(*l.db), before);
        if (c.result == UpgradeResult::Refused) {
            // Only the refused case shows the version-12 message as an error.
            EXPECT_EQ(l.ui.texts("error"), QStringList({Version12Message(l.settings)}));
        }

        // Once the cause is gone, the next start resumes with the same step.
        l.db->exec("drop trigger if exists injected");
        // Removes the colliding row planted in the third case. For the other cases it matches
        // nothing.
        l.db->exec("delete from LstSel where lstValor = 'x'");
        // Cleared so that the trace's first entry is the step the resumed run starts with.
        l.trace.clear();
        EXPECT_EQ(l.run(), UpgradeResult::Ok);
        // value(0) gives an empty string on an empty list, so a run that traced nothing fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(l.trace.value(0), c.trace.value(0));
        ExpectCurrentSchema(*l.db);
    }
}

// A step whose failure is ignored is undone whole; the ladder goes on past it
// and its version is recorded, so it is not met again at every start.
TEST(Upgrade, AnIgnoredStepIsUndoneWholeAndPassedOver) {
    // The trigger makes step 7 fail at its first update of CCivObra, after it has added its
    // columns. The step is ignored, the run still ends Ok, and steps 9 onward run.
    Ladder l(5);
    l.db->exec(
        "insert into CCivObra (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, obrEnd) "
        "values (1000, 200401, 0, 11, 1, 'Rua')");
    l.db->exec(
        "create trigger injected before update on CCivObra begin select raise(abort, "
        "'injected'); end");
    // Holds the version read when step 7 starts, that is, what step 6 left recorded.
    int versionAfterStep6 = 0;
    // The replacement must keep tracing, or the trace comparison below would miss every step
    // number.
    l.ctx->stepStarted = [&](int step) {
        l.trace << QString::number(step);
        if (step == 7) versionAfterStep6 = l.db->scalar("select cfgVersao from Config").toInt();
    };
    EXPECT_EQ(l.run(), UpgradeResult::Ok);
    EXPECT_EQ(l.trace, QStringList({"6", "backup", "7", "9", "10", "11", "backup", "12", "repair",
                                    "backup", "14"}));
    // 6 shows that each step records its own version when it finishes, not only the last step of
    // the run.
    EXPECT_EQ(versionAfterStep6, 6);
    // The columns the step added before the failing update went with it.
    EXPECT_FALSE(ExistingColumns(*l.db, "CCivObra").contains("obrmatricula"));
    EXPECT_FALSE(ExistingColumns(*l.db, "Escrit").contains("esccreditoobra"));
    // A column from an earlier version is still there, so the undo removed only what step 7 had
    // added.
    EXPECT_TRUE(ExistingColumns(*l.db, "Escrit").contains("escsemmovimento"));
    EXPECT_EQ(l.db->scalar("select cfgVersao from Config").toInt(), 14);
}

TEST(Upgrade, AFailedBackupStopsTheConversionBeforeAnyChange) {
    // The backup callback reports failure while still tracing "backup".
    Ladder l(5, /*backupWorks=*/false);
    EXPECT_EQ(l.run(), UpgradeResult::Failed);
    // Step 6 stops at its copy. No later step starts.
    EXPECT_EQ(l.trace, QStringList({"6", "backup"}));
    EXPECT_EQ(l.db->scalar("select cfgVersao from Config").toInt(), 5);
    // The column that step 7 adds is absent, confirming that no later step touched the schema.
    EXPECT_FALSE(vardo::ExistingColumns(*l.db, "CCivObra").contains("obrmatricula"));
}

// Both register columns already exist before the run, so the version-4 step must complete without
// adding them again and still reach the current schema.
TEST(Upgrade, Version4CompletionRunsWhenTheRegisterColumnsAlreadyExist) {
    Ladder l(3);
    l.db->exec("alter table CadContrib add column ctrEscRBRedBC char(1)");
    l.db->exec("alter table CadContrib add column ctrEscSuperSimples char(1)");
    EXPECT_EQ(l.run(), UpgradeResult::Ok);
    ExpectCurrentSchema(*l.db);
}

// Emptying Config leaves no version to read. The run writes a fresh row and runs no step at all,
// not even a backup.
TEST(Upgrade, EmptyConfigGetsItsRowAndNothingElseRuns) {
    Ladder l(5);
    l.db->exec("delete from Config");
    EXPECT_EQ(l.run(), UpgradeResult::Ok);
    EXPECT_TRUE(l.trace.isEmpty());
    // The concatenation reads the version as 14.0 and cfgAbreHelp as 'V'.
    EXPECT_EQ(Column(*l.db, "select cfgVersao || cfgAbreHelp from Config"), QStringList({"14.0V"}));
}

// Construction works numbered below 1 predate the per-declarant numbering.
TEST(Upgrade, LegacyWorksGetFreshNumbersAndOpenDeclarationsAGeneralPart) {
    Ladder l(5);
    Database& db = *l.db;
    // Every bookkeeping gets escValRecBruta 100, so a 0.0 further down marks a row the run
    // created.
    auto escrit = [&](int insc, int compet, int type, int sub, const char* state) {
        db.exec(QStringLiteral(
                    "insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
                    "escSituacao, escValRecBruta) values (%1, %2, 0, %3, %4, '%5', 100)")
                    .arg(insc)
                    .arg(compet)
                    .arg(type)
                    .arg(sub)
                    .arg(QLatin1String(state)));
    };
    // The address "Rua N" names each work's original number, so the expected rows below show where
    // each work moved.
    auto work = [&](int insc, int compet, int sub) {
        db.exec(
            QStringLiteral(
                "insert into CCivObra (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
                "obrEnd) values (%1, %2, 0, 11, %3, 'Rua %3')")
                .arg(insc)
                .arg(compet)
                .arg(sub));
        db.exec(
            QStringLiteral(
                "insert into ServPrest (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
                "svpTipoReg, svpSeqDoc) values (%1, %2, 0, 11, %3, 'P', 1)")
                .arg(insc)
                .arg(compet)
                .arg(sub));
    };
    // Declarant A: works 0, 1 and 3 in two competences (the first sent), plus a type-1 bookkeeping.
    for (int compet : {200501, 200502}) {
        // The first competence is sent ('E') and the second open ('A'). This decides below which
        // competence gets a new general part.
        const char* state = compet == 200501 ? "E" : "A";
        for (int sub : {0, 1, 3}) {
            escrit(1000, compet, 11, sub, state);
            work(1000, compet, sub);
        }
        escrit(1000, compet, 1, 0, state);
        db.exec(
            QStringLiteral(
                "insert into ServPrest (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
                "svpTipoReg, svpSeqDoc) values (1000, %1, 0, 1, 0, 'P', 1)")
                .arg(compet));
    }
    // Declarant B: a single legacy work numbered 0, prepared.
    escrit(2000, 200502, 11, 0, "P");
    // B's only work is legacy and prepared ('P').
    work(2000, 200502, 0);

    // Worked example for A: numbers 1 and 3 are taken, so its work 0 moves to 2. B has no other
    // work, so its work 0 moves to 1. The freed number 0 then holds a new general part with an
    // empty address and matching registration.
    ASSERT_EQ(l.run(), UpgradeResult::Ok);

    // A's work 0 takes the smallest free number, 2, in every competence; B's takes 1.
    EXPECT_EQ(Column(db,
                     "select ctrInscMun || ':' || dcmCompet || ':' || escNumSubDecl || ':' || "
                     "trim(obrMatricula) || ':[' || obrEnd || ']' from CCivObra order by "
                     "ctrInscMun, dcmCompet, "
                     "escNumSubDecl"),
              QStringList(
                  {"1000:200501:1:1:[Rua 1]", "1000:200501:2:2:[Rua 0]", "1000:200501:3:3:[Rua 3]",
                   "1000:200502:0:0:[ ]", "1000:200502:1:1:[Rua 1]", "1000:200502:2:2:[Rua 0]",
                   "1000:200502:3:3:[Rua 3]", "2000:200502:0:0:[ ]", "2000:200502:1:1:[Rua 0]"}));
    // The documents moved with their works; other types stay at number 0.
    EXPECT_EQ(
        Column(db,
               "select ctrInscMun || ':' || dcmCompet || ':' || escTipoEsc || ':' || escNumSubDecl "
               "from ServPrest order by ctrInscMun, dcmCompet, escTipoEsc, escNumSubDecl"),
        QStringList({"1000:200501:1:0", "1000:200501:11:1", "1000:200501:11:2", "1000:200501:11:3",
                     "1000:200502:1:0", "1000:200502:11:1", "1000:200502:11:2", "1000:200502:11:3",
                     "2000:200502:11:1"}));
    // General parts only where the construction bookkeeping is open or prepared.
    EXPECT_EQ(
        Column(
            db,
            "select ctrInscMun || ':' || dcmCompet || ':' || escSituacao || ':' || escValRecBruta "
            "from Escrit where escTipoEsc = 11 and escNumSubDecl = 0 order by ctrInscMun"),
        QStringList({"1000:200502:A:0.0", "2000:200502:A:0.0"}));
    // The defaults the new general parts get. Both rows, A's and B's, are identical.
    EXPECT_EQ(
        Column(
            db,
            "select obrPrimDecl || obrConc || obrSemServPrest || obrSemTomRet || obrSemOutTom || "
            "obrIdentMatricula || obrTipoDed || obrQualif || obrSaldoComp from CCivObra where "
            "escNumSubDecl = 0"),
        QStringList({"VFFFFI000.0", "VFFFFI000.0"}));
}

TEST(Upgrade, ImportedDatabaseIsBroughtUpToDateSilently) {
    TestHome home;
    auto db = home.openDirect();
    // Creates the database at the current schema, so every later column exists but stays null for
    // the rows inserted below.
    ASSERT_TRUE(CreateDatabase(*db, Settings(), false));
    // Rows as an old backup brings them: the columns of later versions are empty.
    db->exec("insert into Config (cfgVersao) values (1)");
    db->exec(
        "insert into LstSel (lstId, lstCodigo, lstValor, lstOrdem) values ('ALIQISS', '10,0', "
        "'10,0', 6)");
    db->exec("insert into CadContrib (ctrInscMun) values (123420)");
    db->exec(
        "insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq, dcmSituacao, dcmEntregue) values "
        "(123420, 200401, 0, 'P', 'F')");
    db->exec(
        "insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
        "escSituacao) "
        "values (123420, 200401, 0, 1, 0, 'P')");
    db->exec(
        "insert into Recibo (ctrInscMun, rcbTipo, rcbCompet, rcbDclSeq) values (123420, 'M', "
        "200401, 0)");

    QString why;
    // Worked example: the declaration with a receipt goes from 'P','F' to 'E','V'. Its bookkeeping
    // follows to 'E', the null flags become 'F', and the obsolete 10,0 rate row is removed.
    ASSERT_TRUE(UpgradeImportedDatabase(*db, 14, &why)) << why.toStdString();
    EXPECT_EQ(Column(*db, "select cfgVersao from Config"), QStringList({"14"}));
    EXPECT_EQ(Column(*db, "select ctrEscEscrContSN || ctrEscNFSE from CadContrib"),
              QStringList({"FF"}));
    EXPECT_EQ(Column(*db, "select dcmSituacao || dcmEntregue from DclMensal"), QStringList({"EV"}));
    EXPECT_EQ(Column(*db, "select escSituacao || escSemMovimento || escImpRetCPOM from Escrit"),
              QStringList({"EF0.0"}));
    EXPECT_EQ(
        db->scalar("select count(*) from LstSel where lstId = 'ALIQISS' and lstCodigo = '10,0'")
            .toInt(),
        0);
}

// The rows of one table as a backup file holds them, read back through a
// database of the current schema.
QStringList RowsInBackup(const QString& backup, const QString& table, const QString& sql) {
    // Unpacks the archive into a temporary folder that is deleted on return.
    QTemporaryDir unpacked;
    EXPECT_TRUE(ExtractArchive(backup, unpacked.path()));
    Database scratch("scratch");
    ConnectionParams p;
    p.databaseName = unpacked.path() + "/scratch.db";
    EXPECT_TRUE(scratch.open(p));
    // The current schema gives the imported text file a table to load into.
    EXPECT_TRUE(CreateDatabase(scratch, Settings(), false));
    const TextTableResult in =
        ImportTextTable(scratch, unpacked.path() + "/" + table + ".txt", table);
    EXPECT_TRUE(in.ok) << in.message.toStdString();
    const QStringList rows = Column(scratch, sql);
    // The connection is closed before the temporary folder is removed on return.
    scratch.close();
    return rows;
}

TEST(Upgrade, StartUpBacksTheDatabaseUpBeforeConvertingAndCreatesTheRateTable) {
    TestHome home;
    {
        auto db = home.openDirect();
        BuildDatabaseAtVersion(*db, 5);
    }
    // A fixed clock makes every backup name in this run carry the same minute.
    Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(13, 5)));
    auto session = home.session();
    const bool started = session->start();
    // The clock is released before any assertion can end the test, so a failure does not leave it
    // fixed for later tests.
    Clock::setFixed({});
    ASSERT_TRUE(started) << home.ui().texts().join('\n').toStdString();
    EXPECT_EQ(session->schemaVersion(), 14);
    EXPECT_TRUE(session->db().tableExists("aliquota"));
    // The rate table holds seven rows once the conversion is done.
    EXPECT_EQ(session->db().scalar("select count(*) from aliquota").toInt(), 7);

    // Three backups in the same minute: none overwrites the one before, and
    // the first holds the database exactly as the user left it.
    const QStringList copies = QDir(home.home().copias()).entryList(QDir::Files, QDir::Name);
    // Copies taken in the same minute get a suffix, _2 then _3, instead of replacing the first.
    EXPECT_EQ(copies, QStringList({"VARDO_CS_202612121305.bkp", "VARDO_CS_202612121305_2.bkp",
                                   "VARDO_CS_202612121305_3.bkp"}));
    // The first copy still records version 5, so it was taken before any step changed the
    // database.
    EXPECT_EQ(RowsInBackup(home.home().copias() + "/VARDO_CS_202612121305.bkp", "Config",
                           "select cfgVersao from Config"),
              QStringList({"5"}));
    // Each is a backup the restore reads: every catalogue table but NFSe, which
    // version 5 did not have.
    QStringList names;
    ASSERT_TRUE(ArchiveEntries(home.home().copias() + "/VARDO_CS_202612121305.bkp", &names));
    // The count of entries in the archive; NFSe's file is checked separately just below.
    EXPECT_EQ(names.size(), 70);
    EXPECT_FALSE(names.contains("NFSe.txt"));
}

// A start whose conversion fails is often tried again at once: the database is
// the same, and so is its safety copy.
TEST(SafetyCopy, FailedStartsOfTheSameDatabaseLeaveOneCopy) {
    // The trigger makes every start fail at step 2. Starts repeated on an unchanged database must
    // share one safety copy.
    TestHome home;
    {
        auto db = home.openDirect();
        BuildDatabaseAtVersion(*db, 1);
        db->exec(
            "insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq, dcmSituacao, dcmEntregue) "
            "values (1000, 200401, 0, 'F', 'F')");
        // Makes the version-2 step fail, so every start ends in the upgrade failure.
        db->exec(
            "create trigger injected before update on DclMensal begin select raise(abort, "
            "'injected'); end");
    }
    // Reads the folder anew at each call.
    auto copies = [&] { return QDir(home.home().copias()).entryList(QDir::Files, QDir::Name); };
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Each attempt gets a new session, destroyed at the end of the iteration.
        auto session = home.session();
        EXPECT_FALSE(session->start());
    }
    EXPECT_EQ(home.ui().texts("error"), QStringList(2, QString::fromUtf8(kUpgradeFailedMessage)));
    ASSERT_EQ(copies().size(), 1) << copies().join(' ').toStdString();
    // The copy holds the rows as they were before any step ran.
    EXPECT_EQ(RowsInBackup(home.home().copias() + "/" + copies()[0], "DclMensal",
                           "select dcmSituacao || dcmEntregue from DclMensal"),
              QStringList({"FF"}));

    // Once the database has changed, its state has no copy yet.
    home.openDirect()->exec("insert into CadContrib (ctrInscMun, ctrNome) values (1000, 'Loja')");
    // A changed database is a new state, so this start adds a second copy.
    EXPECT_FALSE(home.session()->start());
    EXPECT_EQ(copies().size(), 2);
}

// Committed rows may still be in the write-ahead log when the copy is taken,
// with another connection idle or in the middle of reading.
TEST(SafetyCopy, RowsStillInTheWriteAheadLogAreInTheCopy) {
    // Runs once with the other connection idle and once with it holding a read transaction open.
    for (const bool otherReading : {false, true}) {
        SCOPED_TRACE(otherReading ? "another connection reading" : "another connection idle");
        TestHome home;
        auto writer = home.openDirect("writer");
        // With write-ahead logging, the committed insert can stay in the -wal file rather than the
        // main database file.
        writer->exec("pragma journal_mode=wal");
        ASSERT_TRUE(CreateDatabase(*writer, Settings(), true));
        writer->exec("insert into CadContrib (ctrInscMun, ctrNome) values (42, 'Loja')");
        // A non-empty log confirms there is log content that the copy has to take into account.
        ASSERT_GT(QFileInfo(home.dbFile() + "-wal").size(), 0);

        auto reader = home.openDirect("reader");
        if (otherReading) {
            // Opens a read transaction that stays open while the copy is taken.
            reader->begin(Database::Access::Read);
            ASSERT_EQ(reader->scalar("select ctrInscMun from CadContrib").toInt(), 42);
        }
        Database db("copier");
        ConnectionParams p;
        p.databaseName = home.dbFile();
        p.options = "QSQLITE_BUSY_TIMEOUT=50";  // no long wait for the reader
        ASSERT_TRUE(db.open(p));

        QString why;
        // Returns the path of the new archive, or an empty string with the reason in why.
        const QString copy = BackupDatabase(db, home.home(), &why);
        ASSERT_FALSE(copy.isEmpty()) << why.toStdString();
        EXPECT_EQ(RowsInBackup(copy, "CadContrib", "select ctrInscMun || ctrNome from CadContrib"),
                  QStringList({"42Loja"}));
        // Ends the reader's transaction before this round's home is torn down.
        reader->rollback();
    }
}

}  // namespace
