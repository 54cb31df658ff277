/*
 * Recreates databases as older versions left them, so the upgrade ladder can be run on them with
 * data. BuildDatabaseAtVersion derives the old schema from today's table definitions by removing
 * the columns that ColumnsAddedAfter lists for later versions. It then seeds the selection lists
 * with the older variations and writes a Config row carrying the version. FillOlderDatabase is
 * called on such a database afterwards and inserts declarants, declarations, bookkeepings, works,
 * receipts and service documents through prepared statements. It uses only columns present in
 * every version. Each function works inside one transaction that it commits at its end.
 */
#include "OlderDatabase.h"

#include "db/Schema.h"
#include "db/TableDef.h"

#include <QSqlQuery>

#include <algorithm>
#include <map>

namespace vardo::test {

namespace {
// Written out from the release history rather than taken from the upgrade
// code, so that a column the ladder forgets shows up as a difference.
const std::map<int, QStringList>& Added() {
    // Keyed by the version that introduced the columns; a version with no entry added none. The
    // map is built once, on the first call.
    static const std::map<int, QStringList> added{
        {2,
         {"DclMensal.dcmValRecOutGuias", "DclMensal.dcmCentralizadora", "DclMensal.dcmOrigem",
          "DclMensal.dcmRemessa", "ServTom.svtAliqRS"}},
        {4,
         {"CadContrib.ctrEscRBRedBC", "CadContrib.ctrEscSuperSimples", "ServPrest.svpRedBaseCalc",
          "ServPrest.svpImpReduzido", "ServPrest.svpComplImposto", "ServTom.svtRedBaseCalc",
          "ServTom.svtImpReduzido", "ServTom.svtComplImposto"}},
        {5,
         {"Escrit.escAtoCooper", "Escrit.escDedMateriais", "Escrit.escDedProfissionais",
          "CadContrib.ctrEscPlanoSau", "CadContrib.ctrEscSalBel"}},
        {6,
         {"CCivObra.obrMatricula", "CCivObra.obrIdentMatricula", "CCivObra.obrCredMesAnt",
          "CCivObra.obrCredMesAtu", "ServTom.svtMaterial", "ServTom.svtSubEmpreitado",
          "ServTom.svtImpostoPagoSubEmp", "Escrit.escCreditoObra", "CadContrib.ctrEscEscrContSN"}},
        {7, {"Escrit.escSemMovimento"}},
        {10, {"ServTom.svtAliqCPOM", "ServTom.svtValCPOM", "Escrit.escImpRetCPOM"}},
        {12, {"CadContrib.ctrEscNFSE"}},
    };
    return added;
}
}  // namespace

// Collects the columns of every version strictly above `version`: for 6 it returns the entries of
// 7, 10 and 12, five columns in all; for 12 or above it returns nothing, so the full schema is
// built.
QStringList ColumnsAddedAfter(int version) {
    QStringList out;
    for (const auto& [v, cols] : Added())
        if (v > version) out << cols;
    return out;
}

void BuildDatabaseAtVersion(Database& db, int version) {
    // Matching is by exact "Table.column" text, case included, so these names must agree with the
    // schema definitions.
    const QStringList dropped = ColumnsAddedAfter(version);
    Transaction tx(db);
    for (const auto& t : SchemaTables()) {
        const QString name = QLatin1String(t.name);
        if (name == QLatin1String("NFSE") && version < 14) continue;
        // Keeps today's primary key and column order and leaves out only the columns added later.
        TableDef old{t.name, {}, t.primaryKey};
        for (const auto& c : t.columns)
            if (!dropped.contains(name + QLatin1Char('.') + QLatin1String(c.name)))
                old.columns.push_back(c);
        db.exec(CreateTableSql(old));
    }
    for (const auto& row : SeedLists()) {
        QString code = QString::fromUtf8(row.code);
        const QString id = QString::fromUtf8(row.lstId);
        int order = row.order;
        // Below version 12 the two document lists are built without code 88 and with code 99 at
        // order 7; every other seed row keeps its current code and order.
        if (version < 12 &&
            (id == QLatin1String("DOCFISCAUT") || id == QLatin1String("DOCFISCAUTABR"))) {
            if (code == QLatin1String("88")) continue;
            if (code == QLatin1String("99")) order = 7;
        }
        db.exec(
            QStringLiteral(
                "insert into LstSel (lstId, lstCodigo, lstValor, lstOrdem) values (?, ?, ?, ?)"),
            {id, code, QString::fromUtf8(row.text), order});
    }
    // Only databases below version 2 get this extra ALIQISS row on top of the seed.
    if (version < 2)
        db.exec(
            QStringLiteral("insert into LstSel (lstId, lstCodigo, lstValor, lstOrdem) values "
                           "('ALIQISS', '10,0', '10,0', 6)"));
    // One Config row whose cfgVersao is `version`; the other two columns get fixed values.
    db.exec(QStringLiteral(
                "insert into Config (cfgAtuHost, cfgAbreHelp, cfgVersao) values ('x', 'F', %1)")
                .arg(version));
    tx.commit();
}

void FillOlderDatabase(Database& db, int documents) {
    constexpr int kDeclarants = 20;
    constexpr int kMonths = 12;
    // Each declarant-month gets two documents per pass (one provided, one taken), so dividing by 2
    // × 20 × 12 = 480 aims the total near `documents`: 4800 gives 10 passes per month; anything
    // under 960 still gives 1, so at least 480 documents in all.
    const int perBookkeeping = std::max(1, documents / (2 * kDeclarants * kMonths));
    // Closed-and-delivered becomes sent (version 2); prepared with a receipt is
    // put right by the state correction (version 11); open construction
    // bookkeepings get their general part (version 6).
    const struct {
        const char *declaration, *delivered, *bookkeeping;
        bool receipt;
    } states[] = {{"F", "V", "F", false},
                  {"A", "F", "A", false},
                  {"P", "F", "P", true},
                  {"E", "V", "E", true}};

    Transaction tx(db);
    QSqlQuery contrib =
        db.prepare(QStringLiteral("insert into CadContrib (ctrInscMun, ctrNome) values (?, ?)"));
    QSqlQuery declaration = db.prepare(QStringLiteral(
        "insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq, dcmSituacao, dcmEntregue) values "
        "(?, ?, 0, ?, ?)"));
    QSqlQuery bookkeeping = db.prepare(QStringLiteral(
        "insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
        "escSituacao, escValRecBruta) values (?, ?, 0, ?, ?, ?, ?)"));
    QSqlQuery work = db.prepare(QStringLiteral(
        "insert into CCivObra (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, obrEnd) "
        "values (?, ?, 0, 11, ?, ?)"));
    QSqlQuery receipt = db.prepare(QStringLiteral(
        "insert into Recibo (ctrInscMun, rcbTipo, rcbCompet, rcbDclSeq, rcbValRecBruta) values "
        "(?, 'M', ?, 0, ?)"));
    QSqlQuery provided = db.prepare(QStringLiteral(
        "insert into ServPrest (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
        "svpTipoReg, svpSeqDoc, svpEspDoc, svpSerDoc, svpNumDoc, svpValServ, svpImpAliq) values "
        "(?, ?, 0, ?, ?, 'P', ?, 1, 'A', ?, ?, 5)"));
    QSqlQuery taken = db.prepare(QStringLiteral(
        "insert into ServTom (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
        "svtTipoReg, svtSeqDoc, svtEspDoc, svtNumDoc, svtValTot, svtPrestNome) values "
        "(?, ?, 0, ?, ?, 'N', ?, 1, ?, ?, ?)"));
    for (int d = 0; d < kDeclarants; ++d) {
        // Registration numbers run 100000, 100010, … 100190, ten apart.
        const int insc = 100000 + d * 10;
        Database::run(contrib, {insc, QStringLiteral("Declarante %1").arg(d)});
        for (int m = 1; m <= kMonths; ++m) {
            const int compet = 200500 + m;
            // (d + m) % 4 rotates the states, so every declarant and every month sees all four:
            // declarant 0 in month 1 takes state 1 ("A"), and in month 4 it takes state 0 ("F").
            const auto& st = states[(d + m) % 4];
            Database::run(declaration, {insc, compet, QLatin1String(st.declaration),
                                        QLatin1String(st.delivered)});
            if (st.receipt) Database::run(receipt, {insc, compet, 1000.0 * m});
            // Every declaration gets a type 1 bookkeeping on sub 0 with 10.5 gross revenue and two
            // type 11 bookkeepings (subs 0 and 1), each with a work row.
            Database::run(bookkeeping, {insc, compet, 1, 0, QLatin1String(st.bookkeeping), 10.5});
            for (int sub : {0, 1}) {
                Database::run(bookkeeping,
                              {insc, compet, 11, sub, QLatin1String(st.bookkeeping), 0.0});
                Database::run(work, {insc, compet, sub, QStringLiteral("Rua %1").arg(sub)});
            }
            // Every fifth document goes to a type 11 bookkeeping, alternating subs (i = 5 goes to
            // sub 1, i = 10 to sub 0), and the rest go to type 1, sub 0; values stay under 1000
            // plus .25, e.g. d = 1, m = 2, i = 3 gives 7 + 26 + 3 = 36.25.
            for (int i = 1; i <= perBookkeeping; ++i) {
                const int type = i % 5 == 0 ? 11 : 1;
                const int sub = type == 11 ? i % 2 : 0;
                const double value = (d * 7 + m * 13 + i) % 1000 + 0.25;
                Database::run(provided, {insc, compet, type, sub, i, QString::number(i), value});
                Database::run(taken, {insc, compet, type, sub, i, QString::number(i), value,
                                      QStringLiteral("Prestador %1").arg(i % 97)});
            }
        }
    }
    tx.commit();
}

}  // namespace vardo::test
