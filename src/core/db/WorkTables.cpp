#include "db/WorkTables.h"

#include "db/Database.h"
#include "db/Schema.h"

#include <QSet>

namespace vardo {

namespace {

ColumnDef Col(const char* name, ColType type, int size = 0) {
    return {name, type, size};
}

std::vector<ColumnDef> WithBookkeepingKey(std::vector<ColumnDef> columns) {
    std::vector<ColumnDef> out = {
        Col("ctrInscMun", ColType::Integer), Col("dcmCompet", ColType::Integer),
        Col("dcmSeq", ColType::SmallInt), Col("escTipoEsc", ColType::SmallInt),
        Col("escNumSubDecl", ColType::Integer)};
    out.insert(out.end(), columns.begin(), columns.end());
    return out;
}

std::vector<const char*> BookkeepingKeyAnd(std::vector<const char*> extra) {
    std::vector<const char*> key = {"ctrInscMun", "dcmCompet", "dcmSeq", "escTipoEsc",
                                    "escNumSubDecl"};
    key.insert(key.end(), extra.begin(), extra.end());
    return key;
}

std::vector<TableDef> Build() {
    using T = ColType;
    std::vector<TableDef> t;
    // The compensation being chosen: the competence whose documents are
    // listed, the justification and its figures.
    t.push_back(
        {"CompImpPedido",
         WithBookkeepingKey({Col("cpdCompet", T::Integer), Col("cpdCancelado", T::Char, 1),
                             Col("cpdErro", T::Char, 1), Col("cpdOutras", T::Char, 1),
                             Col("cpdCorrAliq", T::Char, 1), Col("cpdAliqCorreta", T::Numeric),
                             Col("cpdCorrValor", T::Char, 1), Col("cpdValCorreto", T::Numeric),
                             Col("cpdMotivo", T::SmallInt), Col("cpdMes", T::SmallInt),
                             Col("cpdAno", T::SmallInt), Col("cpdPago", T::Numeric),
                             Col("cpdDevido", T::Numeric)}),
         BookkeepingKeyAnd({})});
    // The documents of that competence, the ones to compensate ticked.
    t.push_back(
        {"CompImpDocumento",
         WithBookkeepingKey({Col("cdcCompetOrig", T::Integer), Col("cdcSeqOrig", T::SmallInt),
                             Col("cdcSeqDocOrig", T::Integer), Col("cdcCompensar", T::Char, 1),
                             Col("cdcDtDoc", T::Timestamp), Col("cdcEspDoc", T::SmallInt),
                             Col("cdcSerie", T::Char, 5), Col("cdcNumDoc", T::Char, 15),
                             Col("cdcValor", T::Numeric), Col("cdcAliq", T::Numeric),
                             Col("cdcImposto", T::Numeric)}),
         BookkeepingKeyAnd({"cdcCompetOrig", "cdcSeqOrig", "cdcSeqDocOrig"})});
    // A document of a month before the first one declared here, typed by hand.
    t.push_back({"CompImpManual",
                 WithBookkeepingKey({Col("cmnDtDoc", T::Timestamp), Col("cmnEspDoc", T::SmallInt),
                                     Col("cmnSerie", T::Char, 5), Col("cmnNumDoc", T::Char, 6),
                                     Col("cmnValor", T::Numeric), Col("cmnAliq", T::Numeric),
                                     Col("cmnImposto", T::Numeric)}),
                 BookkeepingKeyAnd({})});
    return t;
}

}  // namespace

const std::vector<TableDef>& WorkTables() {
    static const std::vector<TableDef> tables = Build();
    return tables;
}

const TableDef* FindWorkTable(const QString& name) {
    for (const TableDef& table : WorkTables())
        if (QString::compare(name, QLatin1String(table.name), Qt::CaseInsensitive) == 0)
            return &table;
    return nullptr;
}

void EnsureWorkTable(Database& db, const TableDef& table) {
    // Made once per connection: a statement that creates is a write, and
    // whoever follows what is written would read everything again.
    const QString name = QLatin1String(table.name);
    if (db.workTables().contains(name)) return;
    db.exec(CreateTableSql(table).replace(QStringLiteral("create table "),
                                          QStringLiteral("create temporary table if not exists ")));
    // Inside a transaction the table goes if it is rolled back.
    if (!db.inTransaction()) db.workTables().insert(name);
}

}  // namespace vardo
