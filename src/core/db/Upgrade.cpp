/*
 * Brings an existing database up to the current schema version through a ladder of numbered steps,
 * each step a Script of Statements or a function run through RunScript. UpgradeDatabase reads
 * cfgVersao from Config and takes every step above it in order. For each step it shows the step's
 * messages, takes the safety copy through the context's callback, and runs the step with RunStep
 * or Tolerant, which commit the step's changes together with its version number.
 * UpgradeImportedDatabase walks the same versions for a database built by the current script, so
 * it only fills values the old data lacks. RenumberLegacyWorks and AddConstructionGeneralRows
 * serve both paths.
 */
#include "Upgrade.h"

#include "Interaction.h"
#include "Schema.h"
#include "Settings.h"
#include "db/Database.h"
#include "model/Bookkeeping.h"
#include "model/CorrectSentStates.h"
#include "model/Declaration.h"

#include <QSet>

#include <map>
#include <set>

namespace vardo {

namespace {

// Messages shown around the safety copies: M2 before a step's backup and M3 once it is done, while
// M1 precedes the backups of steps 2 and 12.
const QString M1 = QStringLiteral(
    "Será feita uma cópia de segurança de seus dados, antes da conversão para a nova versão. "
    "Guarde esta cópia com cuidado.");
const QString M2 = M1 + QStringLiteral("\nATENÇÃO: Este processo poderá levar alguns minutos...");
const QString M3 = QStringLiteral(
    "Cópia de segurança realizada, aguarde a conversão para a nova versão.\n"
    "ATENÇÃO: Este processo poderá levar alguns minutos...");

// The column's SQL type comes from the program's table definition, so the added column matches
// what CreateTableSql would build for the current schema; the assert stops debug builds when the
// table or column is not defined.
Statement AddColumn(const char* table, const char* column) {
    const TableDef* t = FindTable(QLatin1String(table));
    const ColumnDef* c = t ? FindColumn(*t, QLatin1String(column)) : nullptr;
    Q_ASSERT(c);
    return {QStringLiteral("alter table %1 add column %2 %3")
                .arg(QLatin1String(table), QLatin1String(column), ColumnTypeSql(*c)),
            {}};
}

// Wraps literal SQL as a Statement with no bound values.
Statement Sql(const char* sql) {
    return {QString::fromLatin1(sql), {}};
}

void Append(Script& s, const Script& more) {
    s.insert(s.end(), more.begin(), more.end());
}

// Empties one selection list and refills it from the seed rows through ListInsertScript, so the
// list ends as the current program seeds it, whatever it held before.
Script ReplaceList(const QString& lstId) {
    Script s{{QStringLiteral("delete from LstSel where lstId = ?"), {lstId}}};
    Append(s, ListInsertScript({lstId}));
    return s;
}

// The two document-kind lists as they were before the electronic invoice (code 88).
Script DocumentListsBeforeNfse() {
    // Each list is rebuilt from the seed rows of its own id, without code 88, and numbered in seed
    // order; e.g. seed rows A, 88, B give A order 1 and B order 2. Version12Script later adds 88
    // back at order 7.
    Script s;
    for (const char* id : {"DOCFISCAUT", "DOCFISCAUTABR"}) {
        s.push_back({QStringLiteral("delete from LstSel where lstId = ?"), {QLatin1String(id)}});
        int order = 0;
        for (const auto& row : SeedLists()) {
            if (qstrcmp(row.lstId, id) != 0 || qstrcmp(row.code, "88") == 0) continue;
            s.push_back({QStringLiteral("insert into LstSel (lstId, lstCodigo, lstValor, lstOrdem) "
                                        "values (?, ?, ?, ?)"),
                         {QLatin1String(id), QString::fromUtf8(row.code),
                          QString::fromUtf8(row.text), ++order}});
        }
    }
    return s;
}

// Puts every Escrit row whose monthly declaration (same declarant, competence and sequence) has
// dcmSituacao 'E' into escSituacao 'E'; shared by step 2 and the imported-database path.
const char* const kEscritOfSentDeclaration =
    "update Escrit set escSituacao = 'E' where exists (select 1 from DclMensal d where "
    "d.ctrInscMun = Escrit.ctrInscMun and d.dcmCompet = Escrit.dcmCompet and d.dcmSeq = "
    "Escrit.dcmSeq and d.dcmSituacao = 'E')";

// Columns are added before the updates that fill them, since the updates name them; the last
// statement removes one entry from the ALIQISS list.
Script Version2Script() {
    return {
        AddColumn("DclMensal", "dcmValRecOutGuias"),
        AddColumn("DclMensal", "dcmCentralizadora"),
        AddColumn("DclMensal", "dcmOrigem"),
        AddColumn("DclMensal", "dcmRemessa"),
        AddColumn("ServTom", "svtAliqRS"),
        Sql("update DclMensal set dcmValRecOutGuias = 0"),
        Sql("update DclMensal set dcmOrigem = 'D'"),
        Sql("update ServTom set svtAliqRS = 0"),
        Sql("update DclMensal set dcmSituacao = 'E' where dcmSituacao = 'F' and dcmEntregue = 'V'"),
        Sql(kEscritOfSentDeclaration),
        Sql("delete from LstSel where lstId = 'ALIQISS' and lstCodigo = '10,0'")};
}

// withCadContribColumns decides whether the two CadContrib columns are added. UpgradeDatabase
// first tries with them and, when that step is rolled back, tries again without them. The update
// of those columns runs in both cases, so it needs the columns to exist by then.
Script Version4Script(bool withCadContribColumns) {
    Script s;
    if (withCadContribColumns)
        s = {AddColumn("CadContrib", "ctrEscRBRedBC"),
             AddColumn("CadContrib", "ctrEscSuperSimples")};
    Append(s, {Sql("update CadContrib set ctrEscRBRedBC = 'F', ctrEscSuperSimples = 'F'"),
               AddColumn("ServPrest", "svpRedBaseCalc"), AddColumn("ServPrest", "svpImpReduzido"),
               AddColumn("ServPrest", "svpComplImposto"), AddColumn("ServTom", "svtRedBaseCalc"),
               AddColumn("ServTom", "svtImpReduzido"), AddColumn("ServTom", "svtComplImposto")});
    Append(s, ReplaceList(QStringLiteral("REDBC")));
    return s;
}

// Same pattern as step 4: add the columns, set the new CadContrib flags to 'F', then reseed the
// TIPOSERVPLANSAU list.
Script Version5Script() {
    Script s{AddColumn("Escrit", "escAtoCooper"),
             AddColumn("Escrit", "escDedMateriais"),
             AddColumn("Escrit", "escDedProfissionais"),
             AddColumn("CadContrib", "ctrEscPlanoSau"),
             AddColumn("CadContrib", "ctrEscSalBel"),
             Sql("update CadContrib set ctrEscPlanoSau = 'F', ctrEscSalBel = 'F'")};
    Append(s, ReplaceList(QStringLiteral("TIPOSERVPLANSAU")));
    return s;
}

// The CCivObra columns must exist before RenumberLegacyWorks and AddConstructionGeneralRows run in
// the same version-6 step, because both write obrMatricula and obrIdentMatricula.
Script Version6Script() {
    return {
        AddColumn("CCivObra", "obrMatricula"),
        AddColumn("CCivObra", "obrIdentMatricula"),
        AddColumn("CCivObra", "obrCredMesAnt"),
        AddColumn("CCivObra", "obrCredMesAtu"),
        Sql("update CCivObra set obrIdentMatricula = 'I', obrCredMesAnt = 0, obrCredMesAtu = 0"),
        AddColumn("ServTom", "svtMaterial"),
        AddColumn("ServTom", "svtSubEmpreitado"),
        AddColumn("ServTom", "svtImpostoPagoSubEmp"),
        AddColumn("Escrit", "escCreditoObra"),
        AddColumn("CadContrib", "ctrEscEscrContSN"),
        Sql("update CadContrib set ctrEscEscrContSN = 'F'")};
}

Script Version7Script() {
    return {AddColumn("Escrit", "escSemMovimento"), Sql("update Escrit set escSemMovimento = 'F'")};
}

Script Version10Script() {
    return {AddColumn("ServTom", "svtAliqCPOM"), AddColumn("ServTom", "svtValCPOM"),
            AddColumn("Escrit", "escImpRetCPOM"), Sql("update Escrit set escImpRetCPOM = 0")};
}

// ServPrest and ServTom are rebuilt through copies so that both end with the
// current columns and keys; the copies carry whatever columns the old tables had.
Script Version12Script(Database& db) {
    Script s;
    QStringList carried[2];
    int i = 0;
    for (const char* name : {"ServPrest", "ServTom"}) {
        const TableDef* t = FindTable(QLatin1String(name));
        // A column is carried only when the definition has it and the database has it too. The
        // definition's name is lowered before the lookup, so a column whose stored name differs
        // only in case still counts.
        const QStringList existing = ExistingColumns(db, QLatin1String(name));
        for (const auto& c : t->columns)
            if (existing.contains(QString::fromLatin1(c.name).toLower()))
                carried[i] << QLatin1String(c.name);
        // The copy is built from the current definition under the name plus Copia, so it has the
        // current columns and keys while the insert moves only the carried ones.
        s.push_back({CreateTableSql(*t, QLatin1String(name) + QStringLiteral("Copia")), {}});
        s.push_back({QStringLiteral("insert into %1Copia (%2) select %2 from %1")
                         .arg(QLatin1String(name), carried[i].join(QStringLiteral(", "))),
                     {}});
        ++i;
    }
    // The originals are dropped only after both copies are filled, so a failure before this point
    // leaves them untouched.
    s.push_back(Sql("drop table ServTom"));
    s.push_back(Sql("drop table ServPrest"));
    i = 0;
    // Each table is recreated from its current definition and refilled from its copy with the same
    // carried column list, then the copy is dropped.
    for (const char* name : {"ServPrest", "ServTom"}) {
        s.push_back({CreateTableSql(*FindTable(QLatin1String(name))), {}});
        s.push_back({QStringLiteral("insert into %1 (%2) select %2 from %1Copia")
                         .arg(QLatin1String(name), carried[i].join(QStringLiteral(", "))),
                     {}});
        s.push_back({QStringLiteral("drop table %1Copia").arg(QLatin1String(name)), {}});
        ++i;
    }
    // In both document lists, code 99 moves to order 8 and code 88 is inserted at order 7, undoing
    // what step 3 removed.
    for (const char* id : {"DOCFISCAUTABR", "DOCFISCAUT"}) {
        s.push_back(
            {QStringLiteral("update LstSel set lstOrdem = 8 where lstId = ? and lstCodigo = '99'"),
             {QLatin1String(id)}});
        s.push_back(
            {QStringLiteral("insert into LstSel (lstId, lstCodigo, lstValor, lstOrdem) values "
                            "(?, '88', ?, 7)"),
             {QLatin1String(id), QStringLiteral("NFS-e")}});
    }
    s.push_back(AddColumn("CadContrib", "ctrEscNFSE"));
    s.push_back(Sql("update CadContrib set ctrEscNFSE = 'F'"));
    return s;
}

// Creates the NFSE table from its current definition.
Script Version14Script() {
    return {{CreateTableSql(*FindTable(QStringLiteral("NFSE"))), {}}};
}

// The update has no where clause, so it sets the version in every Config row.
Script SetVersionScript(int version) {
    return {{QStringLiteral("update Config set cfgVersao = %1").arg(version), {}}};
}

// An older program set 12 before its version-12 conversion and left it there
// when that conversion broke off, so 12 on disk means "broken" and is refused.
// This program never leaves 12 behind: version 13 brought no conversion of its
// own, so the version-12 step records 13 and a later start resumes at 14.
constexpr int kAfterVersion12Step = 13;

// One rung of the ladder: the step's changes and its version number commit in
// one transaction (both engines change schemas transactionally), so a crash or
// an error leaves the database exactly at the version before the step and the
// next start simply takes the step again. False when the step was rolled back.
bool RunStep(Database& db, int version, const std::function<void()>& body) {
    // An exception from body or from the version update leaves tx uncommitted. Only DbError is
    // caught here; any other exception passes to the caller.
    try {
        Transaction tx(db);
        body();
        RunScript(db, SetVersionScript(version), false);
        tx.commit();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// Script form: runs every statement of the script as the step's body.
bool RunStep(Database& db, int version, const Script& script) {
    return RunStep(db, version, [&] { RunScript(db, script, false); });
}

// A step whose failure the ladder ignores is rolled back as a whole and its
// version is then recorded by itself: the ladder goes on past it as it always
// did, and a start after a crash does not run into the same failure forever.
// Throws DbError when even the version cannot be written.
void Tolerant(Database& db, int version, const std::function<void()>& body) {
    // When the step was rolled back, only the version update runs, outside the step's transaction.
    if (!RunStep(db, version, body)) RunScript(db, SetVersionScript(version), true);
}

void Tolerant(Database& db, int version, const Script& script) {
    Tolerant(db, version, [&] { RunScript(db, script, false); });
}

// Runs a script whose failure is ignored (imported databases).
void Tolerant(Database& db, const Script& s) {
    try {
        RunScript(db, s, false);
    } catch (const DbError&) {
    }
}

// Every table that carries the bookkeeping key and exists in this database.
QStringList BookkeepingTables(Database& db) {
    // A table counts when its schema definition has escNumSubDecl. Tables not yet created in this
    // database are left out, so RenumberLegacyWorks prepares no update against a missing table.
    QStringList out;
    for (const auto& t : SchemaTables()) {
        if (!FindColumn(t, QStringLiteral("escNumSubDecl"))) continue;
        if (db.tableExists(QLatin1String(t.name))) out << QLatin1String(t.name);
    }
    return out;
}

}  // namespace

// Shown both when the stored version is 12 and when the version-12 step cannot finish.
QString Version12Message(const Settings& settings) {
    return QStringLiteral(
               "Não foi possível atualizar a versão. Envie cópia compactada do conteúdo da pasta "
               "dados para ") +
           settings.supportEmail + QStringLiteral(" e informe a ocorrência do problema.");
}

void RenumberLegacyWorks(Database& db) {
    // Works numbered 1 and up keep their number and record it as their identification.
    db.exec(QStringLiteral("update CCivObra set obrMatricula = cast(escNumSubDecl as varchar(17)) "
                           "where escTipoEsc = %1 and escNumSubDecl >= 1")
                .arg(TipoEsc::CCiv));

    // A legacy number (0 or negative) names the same work in every competence
    // of its declarant, so each (declarant, number) pair gets one new number:
    // the smallest positive number the declarant's works do not use yet.
    std::map<int, std::set<int>> used;
    {
        // Collects, per declarant, the positive numbers already in use, so a new number never
        // lands on an existing work.
        QSqlQuery q =
            db.exec(QStringLiteral("select distinct ctrInscMun, escNumSubDecl from CCivObra "
                                   "where escTipoEsc = %1 and escNumSubDecl >= 1")
                        .arg(TipoEsc::CCiv));
        while (q.next()) used[q.value(0).toInt()].insert(q.value(1).toInt());
    }
    struct Move {
        int inscMun, from, to;
    };
    std::vector<Move> moves;
    {
        // Ordered by declarant, then by number descending. Example: a declarant using 1 and 3 with
        // legacy numbers 0 and -1 gets 0 moved to 2, then -1 moved to 4.
        QSqlQuery q =
            db.exec(QStringLiteral("select distinct ctrInscMun, escNumSubDecl from CCivObra where "
                                   "escTipoEsc = %1 and escNumSubDecl < 1 order by ctrInscMun, "
                                   "escNumSubDecl desc")
                        .arg(TipoEsc::CCiv));
        while (q.next()) {
            const int insc = q.value(0).toInt();
            // operator[] creates an empty set for a declarant with no positive numbers, whose
            // works then get 1, 2 and so on.
            std::set<int>& taken = used[insc];
            int n = 1;
            while (taken.count(n)) ++n;
            // Marking n as taken keeps the declarant's later legacy numbers from getting the same
            // value.
            taken.insert(n);
            moves.push_back({insc, q.value(1).toInt(), n});
        }
    }
    // Nothing to move: the prepared updates below are never built.
    if (moves.empty()) return;
    // One prepared update per bookkeeping table, built once and bound again for each move.
    std::vector<QSqlQuery> updates;
    for (const QString& table : BookkeepingTables(db))
        updates.push_back(
            db.prepare(QStringLiteral("update %1 set escNumSubDecl = ? where ctrInscMun = ? "
                                      "and escTipoEsc = %2 and escNumSubDecl = ?")
                           .arg(table)
                           .arg(TipoEsc::CCiv)));
    QSqlQuery ident = db.prepare(
        QStringLiteral("update CCivObra set obrMatricula = ?, obrIdentMatricula = 'I' where "
                       "ctrInscMun = ? and escTipoEsc = %1 and escNumSubDecl = ?")
            .arg(TipoEsc::CCiv));
    // Each move first moves the declarant's rows from m.from to m.to in every bookkeeping table.
    // The ident update then matches on m.to, the number those rows have just received, and stores
    // it as text in obrMatricula.
    for (const Move& m : moves) {
        for (QSqlQuery& u : updates) Database::run(u, {m.to, m.inscMun, m.from});
        Database::run(ident, {QString::number(m.to), m.inscMun, m.to});
    }
}

void AddConstructionGeneralRows(Database& db) {
    // %1 is the table each insert fills.
    const QString open = QStringLiteral(
        " from Escrit e where e.escTipoEsc = %2 and e.escSituacao in ('%3', '%4') and not exists "
        "(select 1 from %1 x where x.ctrInscMun = e.ctrInscMun and x.dcmCompet = e.dcmCompet and "
        "x.dcmSeq = e.dcmSeq and x.escTipoEsc = %2 and x.escNumSubDecl = 0)");

    // Only the columns this database has now; later steps add (and fill) the rest.
    auto insert = [&](const char* table, const std::map<QString, QString>& fixed) {
        // The five key columns always come first, filled from the Escrit row with the construction
        // type and number 0.
        const TableDef* def = FindTable(QLatin1String(table));
        const QStringList existing = ExistingColumns(db, QLatin1String(table));
        QStringList cols{QStringLiteral("ctrInscMun"), QStringLiteral("dcmCompet"),
                         QStringLiteral("dcmSeq"), QStringLiteral("escTipoEsc"),
                         QStringLiteral("escNumSubDecl")};
        QStringList values{QStringLiteral("e.ctrInscMun"), QStringLiteral("e.dcmCompet"),
                           QStringLiteral("e.dcmSeq"), QString::number(TipoEsc::CCiv),
                           QStringLiteral("0")};
        // Every other column the database has gets its value from `fixed`, or 0 when numeric; the
        // remaining columns are not named in the insert.
        for (const auto& c : def->columns) {
            const QString name = QLatin1String(c.name);
            if (cols.contains(name) || !existing.contains(name.toLower())) continue;
            const auto f = fixed.find(name);
            if (f != fixed.end()) {
                cols << name;
                values << f->second;
            } else if (c.type == ColType::Numeric || c.type == ColType::SmallInt ||
                       c.type == ColType::Integer) {
                cols << name;
                values << QStringLiteral("0");
            }
        }
        // select distinct collapses the several open Escrit rows of one declaration (one per work)
        // into one new row. The not-exists test skips declarations that already have number 0, so
        // running this twice adds nothing.
        db.exec(QStringLiteral("insert into %1 (%2) select distinct %3")
                    .arg(QLatin1String(table), cols.join(QStringLiteral(", ")),
                         values.join(QStringLiteral(", "))) +
                open.arg(QLatin1String(table))
                    .arg(TipoEsc::CCiv)
                    .arg(Situacao::Aberta, Situacao::Preparada));
    };
    // CCivObra first: it looks at Escrit's open construction rows, which the
    // Escrit insert below must not have changed yet.
    insert("CCivObra", {{QStringLiteral("obrEnd"), QStringLiteral("' '")},
                        {QStringLiteral("obrPrimDecl"), QStringLiteral("'V'")},
                        {QStringLiteral("obrConc"), QStringLiteral("'F'")},
                        {QStringLiteral("obrSemServPrest"), QStringLiteral("'F'")},
                        {QStringLiteral("obrSemTomRet"), QStringLiteral("'F'")},
                        {QStringLiteral("obrSemOutTom"), QStringLiteral("'F'")},
                        {QStringLiteral("obrMatricula"), QStringLiteral("'0'")},
                        {QStringLiteral("obrIdentMatricula"), QStringLiteral("'I'")},
                        {QStringLiteral("obrTipoDed"), QStringLiteral("'0'")}});
    // The new Escrit general row is itself opened, whatever situation the declaration's other
    // construction rows have.
    insert("Escrit",
           {{QStringLiteral("escSituacao"), QStringLiteral("'%1'").arg(Situacao::Aberta)}});
}

// Only SQLite is checked; any other engine answers true without a query.
bool CheckIntegrity(Database& db, QString* findings) {
    if (db.engine() != Engine::SQLite) return true;
    try {
        // SQLite's integrity_check returns the single row "ok" when it finds no damage, otherwise
        // one row per problem; those rows, joined by newlines, become the findings.
        QSqlQuery q = db.exec(QStringLiteral("pragma integrity_check"));
        QStringList lines;
        while (q.next()) lines << q.value(0).toString();
        if (lines == QStringList{QStringLiteral("ok")}) return true;
        if (findings) *findings = lines.join(QLatin1Char('\n'));
        return false;
    } catch (const DbError& e) {
        if (findings) *findings = e.engineText();
        return false;
    }
}

UpgradeResult UpgradeDatabase(UpgradeContext& ctx, int target) {
    Database& db = ctx.db;
    Interaction& ui = ctx.ui;
    // The step callback is optional; without it step numbers are not reported.
    auto step = [&](int n) {
        if (ctx.stepStarted) ctx.stepStarted(n);
    };
    // The backup's error text is collected and dropped. With no backup callback the safety copy
    // counts as done.
    auto backup = [&]() {
        QString why;
        return ctx.backup ? ctx.backup(&why) : true;
    };

    int v = 0;
    try {
        // An empty Config means a database just created: its Config row is inserted and no step
        // runs.
        if (db.scalar(QStringLiteral("select count(*) from Config")).toInt() == 0) {
            RunScript(db, ConfigInsertScript(), true);
            return UpgradeResult::Ok;
        }
        // cfgVersao is read as a double and truncated, so a stored 11.0 gives 11.
        v = int(db.scalar(QStringLiteral("select cfgVersao from Config")).toDouble());
    } catch (const DbError&) {
        return UpgradeResult::Failed;
    }

    // A conversion never starts without its safety copy: a failed backup stops
    // the upgrade whatever the step's own failure rule. Backups run between
    // steps, never inside a step's transaction.
    try {
        // Step 2 is required: a failed backup or a rolled-back step stops the upgrade.
        if (v < 2) {
            step(2);
            ui.inform(M1);
            if (!backup()) return UpgradeResult::Failed;
            if (!RunStep(db, 2, Version2Script())) return UpgradeResult::Failed;
        }
        if (v < 3) {
            step(3);
            // Step 3 only reseeds two lists, and its failure is ignored.
            Tolerant(db, 3, DocumentListsBeforeNfse());
        }
        if (v < 4) {
            step(4);
            ui.inform(M2);
            if (!backup()) return UpgradeResult::Failed;
            ui.inform(M3);
            // The completion is for databases that already have the register columns.
            if (!RunStep(db, 4, Version4Script(true)) && !RunStep(db, 4, Version4Script(false)))
                return UpgradeResult::Failed;
        }
        if (v < 5) {
            step(5);
            ui.inform(M2);
            if (!backup()) return UpgradeResult::Failed;
            ui.inform(M3);
            // Step 5's failure is ignored, but its backup is still required.
            Tolerant(db, 5, Version5Script());
        }
        if (v < 6) {
            step(6);
            ui.inform(M2);
            if (!backup()) return UpgradeResult::Failed;
            ui.inform(M3);
            // The new columns, the renumbering and the general rows share one transaction, in this
            // order, because the later two write columns that Version6Script adds.
            Tolerant(db, 6, [&] {
                RunScript(db, Version6Script(), false);
                RenumberLegacyWorks(db);
                AddConstructionGeneralRows(db);
            });
        }
        if (v < 7) {
            step(7);
            Tolerant(db, 7, Version7Script());
        }
        // Uses <= and records 9, so a database at 7, 8 or 9 takes this step, and no separate step
        // 8 exists.
        if (v <= 9) {
            step(9);
            Tolerant(db, 9, ReplaceList(QStringLiteral("ALIQST")));
        }
        if (v < 10) {
            step(10);
            Tolerant(db, 10, Version10Script());
        }
        // Step 11 is required: its backup and its correction must both succeed.
        if (v < 11) {
            step(11);
            ui.inform(
                QStringLiteral(
                    "ATENÇÃO ==> O programa executará automaticamente uma correção na situação "
                    "das declarações já enviadas. Antes disso, será feita uma cópia de segurança "
                    "de seus dados. Guarde esta cópia com cuidado.\n\n"
                    "ATENÇÃO ==> Se ocorrer erro em qualquer ponto deste processo, envie cópia "
                    "compactada do conteúdo da pasta Dados para ") +
                ctx.settings.supportEmail +
                QStringLiteral(" relatando a situação e aguarde retorno.\n\n"
                               "Este processo poderá levar alguns minutos..."));
            if (!backup()) return UpgradeResult::Failed;
            ui.inform(M3);
            // busy(false) always follows, since RunStep returns false rather than throwing on
            // DbError.
            ui.busy(true);
            const bool corrected = RunStep(db, 11, [&] { CorrectSentStates(db, ui); });
            ui.busy(false);
            if (!corrected) return UpgradeResult::Failed;
        }
        // Checked after the lower steps, which all skip for v == 12, so a database left at 12 is
        // refused before step 12 can run.
        if (v == 12) {
            ui.error(Version12Message(ctx.settings));
            return UpgradeResult::Refused;
        }
        if (v < 12) {
            step(12);
            ui.inform(
                QStringLiteral("Atualização do programa: Na próxima\ntela pressione o botão "
                               "Iniciar para\nreparar as tabelas do sistema."));
            QString findings;
            // With no repair callback the tables count as repaired; the findings are not used
            // here.
            const bool repaired = ctx.repairTables ? ctx.repairTables(&findings) : true;
            ui.inform(
                QStringLiteral("ATENÇÃO: Somente pressione OK nesta janela após concluir o\n"
                               "processo na janela Verificação e Reparo de Tabelas"));
            // Repair, backup and conversion run in order, and the first false skips the rest.
            bool ok = repaired;
            if (ok) {
                ui.inform(M1);
                ok = backup();
            }
            if (ok) {
                ui.inform(M3);
                // Records 13, not 12, through kAfterVersion12Step.
                ok = RunStep(db, kAfterVersion12Step,
                             [&] { RunScript(db, Version12Script(db), false); });
            }
            // The step was rolled back, so the next start tries it again.
            if (!ok) {
                ui.error(Version12Message(ctx.settings));
                return UpgradeResult::Refused;
            }
        }
        // Also taken by a database at 13, which is where step 12 leaves it.
        if (v < 14) {
            step(14);
            Tolerant(db, 14, Version14Script());
        }
        // When the version read at start is below target, kSchemaVersion is written outside any
        // step.
        if (v < target) RunScript(db, SetVersionScript(kSchemaVersion), true);
    } catch (const DbError&) {
        return UpgradeResult::Failed;
    }
    return UpgradeResult::Ok;
}

bool UpgradeImportedDatabase(Database& db, int target, QString* error) {
    try {
        // With no Config row the version counts as 0, so every fill below runs, and the Config row
        // is inserted at the end.
        const int rows = db.scalar(QStringLiteral("select count(*) from Config")).toInt();
        const int v =
            rows ? int(db.scalar(QStringLiteral("select cfgVersao from Config")).toDouble()) : 0;
        // Only the fills of step 2: the columns already exist, since the current script created
        // the database.
        if (v < 2) {
            RunScript(db,
                      {Sql("update DclMensal set dcmValRecOutGuias = 0"),
                       Sql("update DclMensal set dcmOrigem = 'D'"),
                       Sql("update ServTom set svtAliqRS = 0"),
                       Sql("update DclMensal set dcmSituacao = 'E' where dcmSituacao = 'F' and "
                           "dcmEntregue = 'V'"),
                       Sql(kEscritOfSentDeclaration),
                       Sql("delete from LstSel where lstId = 'ALIQISS' and lstCodigo = '10,0'")},
                      false);
        }
        if (v < 4) {
            Script s{Sql("update CadContrib set ctrEscRBRedBC = 'F', ctrEscSuperSimples = 'F'")};
            Append(s, ReplaceList(QStringLiteral("REDBC")));
            RunScript(db, s, false);
        }
        if (v < 5) {
            Script s{Sql("update CadContrib set ctrEscPlanoSau = 'F', ctrEscSalBel = 'F'")};
            Append(s, ReplaceList(QStringLiteral("TIPOSERVPLANSAU")));
            RunScript(db, s, false);
        }
        // Renumbering and general rows share a transaction. A DbError leaves it uncommitted and is
        // dropped, so the import goes on.
        if (v < 6) {
            try {
                Transaction tx(db);
                RenumberLegacyWorks(db);
                db.exec(QStringLiteral(
                    "update CCivObra set obrIdentMatricula = 'I', obrCredMesAnt = 0, "
                    "obrCredMesAtu = 0"));
                db.exec(QStringLiteral(
                    "update CadContrib set ctrEscEscrContSN = 'F' where ctrEscEscrContSN is null"));
                AddConstructionGeneralRows(db);
                tx.commit();
            } catch (const DbError&) {
            }
        }
        // escSemMovimento becomes 'F' wherever it is null or any value other than 'V'.
        if (v < 7)
            db.exec(
                QStringLiteral("update Escrit set escSemMovimento = 'F' where escSemMovimento is "
                               "null or escSemMovimento <> 'V'"));
        if (v < 10)
            db.exec(
                QStringLiteral("update Escrit set escImpRetCPOM = 0 where escImpRetCPOM is null"));
        // CorrectSentStates reports to a RecordingInteraction, so nothing is shown to the user.
        if (v < 11) {
            RecordingInteraction silent;
            CorrectSentStates(db, silent);
        }
        // Version 12 is written here, before the NFSE flag update below runs.
        if (v < 12) {
            RunScript(db, SetVersionScript(12), true);
            db.exec(
                QStringLiteral("update CadContrib set ctrEscNFSE = 'F' where ctrEscNFSE is null"));
        }
        // NFSE is created only when missing, and a failure to create it is ignored.
        if (v < 14 && !db.tableExists(QStringLiteral("NFSE"))) Tolerant(db, Version14Script());
        // The version is written only when Config already had rows; an empty Config instead gets
        // the current script's Config row on the next line.
        if (rows && v < target) RunScript(db, SetVersionScript(kSchemaVersion), true);
        if (!rows) RunScript(db, ConfigInsertScript(), true);
        return true;
    } catch (const DbError& e) {
        // The error text is the DbError's what() string.
        if (error) *error = QString::fromStdString(e.what());
        return false;
    }
}

}  // namespace vardo
