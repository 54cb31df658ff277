#include "OlderDatabase.h"

#include "db/Schema.h"
#include "db/TableDef.h"

#include <map>

namespace vardo::test {

namespace {
// Written out from the release history rather than taken from the upgrade
// code, so that a column the ladder forgets shows up as a difference.
const std::map<int, QStringList>& Added() {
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

QStringList ColumnsAddedAfter(int version) {
    QStringList out;
    for (const auto& [v, cols] : Added())
        if (v > version) out << cols;
    return out;
}

void BuildDatabaseAtVersion(Database& db, int version) {
    const QStringList dropped = ColumnsAddedAfter(version);
    Transaction tx(db);
    for (const auto& t : SchemaTables()) {
        const QString name = QLatin1String(t.name);
        if (name == QLatin1String("NFSE") && version < 14) continue;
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
    if (version < 2)
        db.exec(
            QStringLiteral("insert into LstSel (lstId, lstCodigo, lstValor, lstOrdem) values "
                           "('ALIQISS', '10,0', '10,0', 6)"));
    db.exec(QStringLiteral(
                "insert into Config (cfgAtuHost, cfgAbreHelp, cfgVersao) values ('x', 'F', %1)")
                .arg(version));
    tx.commit();
}

}  // namespace vardo::test
