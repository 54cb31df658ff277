/*
 * Builds, checks and creates the program's database on a server. NewDatabaseScript joins the
 * create, seed and rate-table scripts in one list. ExistingProgramTables finds which program
 * tables a database already holds, and ServerTablesProblem and CreateServerDatabase turn that into
 * a start-up message or a refusal. NewDatabaseSql renders the same script as standalone SQL text,
 * writing each bound value in place through SqlLiteral.
 */
#include "ServerDatabase.h"

#include "Rejection.h"
#include "Schema.h"
#include "TableDef.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSet>

namespace vardo {

namespace {

// The schema's table names followed by the rate table's; ExistingProgramTables reports matches in
// this order and spelling.
QStringList ProgramTableNames() {
    QStringList names;
    for (const auto& t : SchemaTables()) names << QString::fromLatin1(t.name);
    names << QString::fromLatin1(AliquotaTable().name);
    return names;
}

// At most a few names, so that a long list stays readable in one message.
QString NameList(const QStringList& names) {
    constexpr int kShown = 6;
    QString out = names.mid(0, kShown).join(QStringLiteral(", "));
    // With 8 names, the first 6 are joined and " e outras 2" is appended.
    if (names.size() > kShown) out += QStringLiteral(" e outras %1").arg(names.size() - kShown);
    return out;
}

}  // namespace

Script NewDatabaseScript(const Settings& settings) {
    Script s = CreateScript();
    // Seed rows go after CreateScript because they fill the tables it makes.
    for (const Script& part : {SeedScript(settings), AliquotaScript()})
        s.insert(s.end(), part.begin(), part.end());
    return s;
}

QStringList ExistingProgramTables(Database& db) {
    QSet<QString> present;
    // SQLite lists its tables in sqlite_master; other engines are asked through information_schema
    // for the current schema only, so tables in other schemas are not counted.
    QSqlQuery q =
        db.exec(db.engine() == Engine::SQLite
                    ? QStringLiteral("select name from sqlite_master where type = 'table'")
                    : QStringLiteral("select table_name from information_schema.tables "
                                     "where table_schema = current_schema()"));
    while (q.next()) present.insert(q.value(0).toString().toLower());
    QStringList out;
    for (const QString& name : ProgramTableNames())
        if (present.contains(name.toLower())) out << name;
    return out;
}

QString ServerTablesProblem(Database& db) {
    const QStringList existing = ExistingProgramTables(db);
    // No program table at all means the database was never set up for this program.
    if (existing.isEmpty())
        return QStringLiteral(
            "O banco de dados configurado em VARDOnet.ini não contém as tabelas do VARDODec. "
            "Crie-as com: vardodec create-database");
    // The rate table and NFSE came after the first schema, and a back-office
    // database is never converted from here: an older one may lack them.
    QStringList missing;
    for (const auto& t : SchemaTables()) {
        const QString name = QString::fromLatin1(t.name);
        if (name.compare(QLatin1String("NFSE"), Qt::CaseInsensitive) != 0 &&
            !existing.contains(name))
            missing << name;
    }
    // An empty string tells the caller the database is usable.
    if (missing.isEmpty()) return {};
    return QStringLiteral(
               "O banco de dados configurado em VARDOnet.ini está incompleto (faltam as tabelas "
               "%1). Crie as tabelas do VARDODec em um banco de dados vazio com: vardodec "
               "create-database")
        .arg(NameList(missing));
}

void CreateServerDatabase(Database& db, const Settings& settings) {
    // Checked inside the transaction that creates the tables: a second
    // administrator creating them at the same moment makes this one fail whole.
    Transaction tx(db);
    // Any program table already present, even one, refuses the whole creation before a statement
    // runs.
    const QStringList existing = ExistingProgramTables(db);
    if (!existing.isEmpty())
        throw Rejection(QStringLiteral("O banco de dados configurado em VARDOnet.ini já contém "
                                       "tabelas do VARDODec (%1). Nada foi alterado: as tabelas "
                                       "só são criadas em um banco de dados vazio.")
                            .arg(NameList(existing)));
    RunScript(db, NewDatabaseScript(settings), true);
    // Reached only if no statement threw, so a failure leaves the database as it was.
    tx.commit();
}

QString SqlLiteral(const QVariant& value) {
    if (value.isNull()) return QStringLiteral("NULL");
    // Integer types are written bare; floating values, dates and times get their own text;
    // everything else falls through to quoted text.
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return value.toString();
        case QMetaType::Double:
        case QMetaType::Float:
            // FloatingPointShortest gives the shortest text that reads back as the same double, so
            // 0.1 is written 0.1.
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QMetaType::QDate:
            return QLatin1Char('\'') + value.toDate().toString(Qt::ISODate) + QLatin1Char('\'');
        case QMetaType::QDateTime:
            // Written to whole seconds, with no milliseconds or zone.
            return QLatin1Char('\'') +
                   value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                   QLatin1Char('\'');
        default:
            break;
    }
    QString text = value.toString();
    // Embedded quotes are doubled, so it's becomes 'it''s'; this also covers bools and any other
    // type.
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString NewDatabaseSql(const Settings& settings, Engine engine) {
    QString out = QStringLiteral(
        "-- VARDODec: tables and seed rows of a new database, in one transaction.\n"
        "-- Apply it to an empty database, for example:\n");
    if (engine == Engine::PostgreSQL) {
        // ON_ERROR_STOP makes psql halt at the first failing statement, so the final commit is
        // never reached; standard_conforming_strings keeps backslashes literal, matching
        // SqlLiteral, which only doubles quotes.
        out += QStringLiteral(
            "--   psql -v ON_ERROR_STOP=1 -h HOST -U USER -d DATABASE -f THIS_FILE\n"
            "set client_encoding = 'UTF8';\n"
            "set standard_conforming_strings = on;\n");
    } else {
        out += QStringLiteral("--   sqlite3 vardo.db < THIS_FILE\n");
    }
    // The whole script sits between begin and commit so a client applies it as one unit.
    out += QStringLiteral("begin;\n");
    for (const Statement& st : NewDatabaseScript(settings)) {
        // Replaces each "?" by its value; the scripts' SQL has no "?" of its
        // own inside quotes.
        QString sql;
        qsizetype next = 0;
        for (const QChar c : st.sql) {
            // Question marks beyond the binds are copied unchanged; "values (?, ?)" with binds 1
            // and "a" becomes "values (1, 'a')".
            if (c == QLatin1Char('?') && next < st.binds.size())
                sql += SqlLiteral(st.binds[next++]);
            else
                sql += c;
        }
        out += sql + QStringLiteral(";\n");
    }
    out += QStringLiteral("commit;\n");
    return out;
}

}  // namespace vardo
