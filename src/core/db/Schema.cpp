/*
 * Turns the table and index definitions into SQL text and gathers statements, each with its bound
 * values, into Scripts that make, seed and extend a database. CreateScript creates every table and
 * then every index. SeedScript adds the seed lists, the single Config row and one CadTomPrest row
 * per configured public body. MissingIndexScript and ExistingColumns read the live catalogue of
 * SQLite or PostgreSQL, so an older database can be compared with the current definitions.
 * CreateDatabase runs the create script and then the seed script, and turns a DbError into false
 * plus its message.
 */
#include "Schema.h"

#include "Settings.h"

#include <QSqlRecord>

namespace vardo {

QString ColumnTypeSql(const ColumnDef& column) {
    switch (column.type) {
        case ColType::Integer:
            return QStringLiteral("integer");
        case ColType::SmallInt:
            return QStringLiteral("smallint");
        // Amounts are binary doubles by design; "double precision" gives
        // SQLite real affinity, so 5.0 is not silently stored as an integer.
        case ColType::Numeric:
            return QStringLiteral("double precision");
        case ColType::Char:
            // Only the text types use size: Chr("ctrEndUF", 2) becomes "char(2)".
            return QStringLiteral("char(%1)").arg(column.size);
        case ColType::VarChar:
            return QStringLiteral("varchar(%1)").arg(column.size);
        case ColType::Timestamp:
            return QStringLiteral("timestamp");
    }
    // Reached only for a type value outside the enumeration; the result is empty text.
    return {};
}

// For CadTomPrest this gives "create table CadTomPrest (ctrInscMun integer, tpsSeq integer, ...,
// primary key (ctrInscMun, tpsSeq))". A table with an empty key, such as Config, gets no key
// clause. nameOverride puts the same columns under another table name.
QString CreateTableSql(const TableDef& table, const QString& nameOverride) {
    QStringList parts;
    for (const auto& c : table.columns)
        parts << QString::fromLatin1(c.name) + QLatin1Char(' ') + ColumnTypeSql(c);
    if (!table.primaryKey.empty()) {
        QStringList key;
        for (const char* k : table.primaryKey) key << QString::fromLatin1(k);
        parts << QStringLiteral("primary key (%1)").arg(key.join(QStringLiteral(", ")));
    }
    return QStringLiteral("create table %1 (%2)")
        .arg(nameOverride.isEmpty() ? QString::fromLatin1(table.name) : nameOverride,
             parts.join(QStringLiteral(", ")));
}

// The match ignores case and returns the first column found; nullptr when no column has the name.
const ColumnDef* FindColumn(const TableDef& table, const QString& column) {
    for (const auto& c : table.columns)
        if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// "if not exists" on both engines, so the same statement makes the index of
// a new database and adds it to one that predates it.
QString CreateIndexSql(const IndexDef& index) {
    QStringList columns;
    for (const char* c : index.columns) columns << QString::fromLatin1(c);
    // ixServTomDoc, for example, becomes "create index if not exists ixServTomDoc on ServTom
    // (ctrInscMun, svtEspDoc, svtSerDoc, svtNumDoc)".
    return QStringLiteral("create index if not exists %1 on %2 (%3)")
        .arg(QLatin1String(index.name), QLatin1String(index.table),
             columns.join(QStringLiteral(", ")));
}

// Every index in SchemaIndexes, with no bound values.
Script IndexScript() {
    Script s;
    for (const auto& i : SchemaIndexes()) s.push_back({CreateIndexSql(i), {}});
    return s;
}

Script MissingIndexScript(Database& db) {
    // Read first: a start-up that writes nothing does not wait for another
    // program's write lock.
    QSqlQuery q = db.exec(
        db.engine() == Engine::SQLite
            ? QStringLiteral("select lower(name) from sqlite_master where type = 'index'")
            : QStringLiteral(
                  "select lower(indexname) from pg_indexes where schemaname = current_schema()"));
    // Both sides are compared in lower case: the query lowers the engine's names, and each defined
    // name is lowered below, so ixServPrestDoc matches ixservprestdoc.
    QStringList present;
    while (q.next()) present << q.value(0).toString();
    Script s;
    for (const auto& i : SchemaIndexes())
        if (!present.contains(QString::fromLatin1(i.name).toLower()))
            s.push_back({CreateIndexSql(i), {}});
    return s;
}

// Tables come in SchemaTables order, then indexes, since an index needs its table. The aliquota
// table is not part of this script.
Script CreateScript() {
    Script s;
    for (const auto& t : SchemaTables()) s.push_back({CreateTableSql(t), {}});
    const Script indexes = IndexScript();
    s.insert(s.end(), indexes.begin(), indexes.end());
    return s;
}

// Inserts the single Config row. The sixteen values bind in order to the sixteen placeholders: the
// SELIC date is null, and cfgVersao gets kSchemaVersion as a double because the column is numeric.
Script ConfigInsertScript() {
    return {{QStringLiteral(
                 "insert into Config (cfgDtAtuSELIC, cfgAtuHost, cfgAtuUser, cfgAtuSenha, "
                 "cfgUFMPorProf, cfgUFMPorVeic, cfgAliqCCiv, cfgMaxDclPend, cfgLimIsenME, "
                 "cfgAliqMaxPerm, cfgAliqRespSol, cfgAliqAgPubli, cfgAliqAgTur, cfgAliqRegEst, "
                 "cfgAbreHelp, cfgVersao) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {QVariant(), QStringLiteral("000.000.000.000"), QStringLiteral("Usuario"),
              QStringLiteral("Qwmzx"), 35.0, 15.0, 4.0, 3, 25000.0, 10.0, 99.0, 5.0, 5.0, 5.0,
              QStringLiteral("V"), double(kSchemaVersion)}}};
}

Script ListInsertScript(const QStringList& lstIds) {
    Script s;
    const QString sql = QStringLiteral(
        "insert into LstSel (lstId, lstCodigo, lstValor, lstOrdem) values (?, ?, ?, ?)");
    for (const auto& row : SeedLists()) {
        const QString id = QString::fromUtf8(row.lstId);
        // An empty lstIds takes every seed row. Otherwise a row is taken only when its id is in
        // the list exactly, with the same case.
        if (!lstIds.isEmpty() && !lstIds.contains(id)) continue;
        s.push_back(
            {sql, {id, QString::fromUtf8(row.code), QString::fromUtf8(row.text), row.order}});
    }
    return s;
}

Script SeedScript(const Settings& settings) {
    Script s = ListInsertScript({});
    const Script config = ConfigInsertScript();
    s.insert(s.end(), config.begin(), config.end());
    // Numbers the public bodies from 1 in their settings order, so (0, seq) is a distinct
    // CadTomPrest key for each. An empty CNPJ is stored as null, not as empty text.
    int seq = 0;
    for (const auto& body : settings.publicBodies) {
        ++seq;
        s.push_back({QStringLiteral("insert into CadTomPrest (ctrInscMun, tpsSeq, tpsCNPJCPF, "
                                    "tpsInscMun, tpsNome, tpsTipo) values (0, ?, ?, ?, ?, 'M')"),
                     {seq, body.cnpj.isEmpty() ? QVariant() : QVariant(body.cnpj), body.inscMun,
                      body.nome}});
    }
    return s;
}

Script AliquotaScript() {
    // aliquota is not among SchemaTables, so this script both creates it and inserts the seed
    // rates.
    Script s{{CreateTableSql(AliquotaTable()), {}}};
    for (const auto& r : SeedRates())
        s.push_back(
            {QStringLiteral(
                 "insert into aliquota (aliqEscrit, aliqCompet, aliqValor) values (?, ?, ?)"),
             {r.aliqEscrit, r.aliqCompet, r.aliqValor}});
    return s;
}

bool CreateDatabase(Database& db, const Settings& settings, bool withSeed, QString* error) {
    try {
        // The tables and indexes come first because the seed inserts need them.
        RunScript(db, CreateScript(), true);
        if (withSeed) RunScript(db, SeedScript(settings), true);
        return true;
    } catch (const DbError& e) {
        if (error) *error = QString::fromStdString(e.what());
        return false;
    }
}

// An unknown table gives an empty record, and so an empty list.
QStringList ExistingColumns(Database& db, const QString& table) {
    QStringList out;
    // PostgreSQL folds unquoted names to lower case, and Qt looks the name up as given.
    const QSqlRecord rec =
        db.handle().record(db.engine() == Engine::PostgreSQL ? table.toLower() : table);
    for (int i = 0; i < rec.count(); ++i) out << rec.fieldName(i).toLower();
    return out;
}

}  // namespace vardo
