/*
 * Rewrites declaration data before the preparation's checks. LimpaTexto cleans a string in memory,
 * while LimpaTextoSql, TextoALimparSql and their bind lists build the same clean-up as SQL, which
 * LimpaColuna runs as one update and the Clean* functions apply to the names of takers, partners
 * and professionals. The other functions delete vehicles without a prefix, merge document series
 * that differ only by blanks, copy the month's UFM value into the declaration and tidy the
 * construction works' rows. Most catch DbError and answer false or go on, while LimpaColuna lets
 * it through.
 */
#include "Preparacao.h"

#include "db/Database.h"
#include "declaration/NovaDeclaracao.h"
#include "model/Bookkeeping.h"
#include "model/Declaration.h"

#include <QSqlQuery>

#include <map>
#include <tuple>
#include <vector>

// The preparation's repairs: what it rewrites in the data before the checks
// and the calculation can trust it. The checks and the run itself are in
// Preparacao.cpp.

namespace vardo {

namespace {

// Shared by the in-memory clean-up and the SQL binds, so both replace the same sequence.
const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

// CR LF is replaced before a lone CR, so a pair becomes one blank and not a blank followed by a
// line feed.
QString LimpaTexto(const QString& text, bool loneCarriageReturns) {
    QString s = text;
    s.replace(kCrLf, QStringLiteral(" "));
    s.replace(QLatin1Char('\''), QLatin1Char(' '));
    if (loneCarriageReturns) s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

// The binds come in the order the placeholders do: CR LF, then CR.
QString LimpaTextoSql(const QString& column, bool loneCarriageReturns) {
    // In SQL, '''' is a literal holding one apostrophe. With loneCarriageReturns the result is
    // replace(replace(replace(c, ?, ' '), '''', ' '), ?, ' '), whose binds are CR LF and then CR,
    // so CR LF is still handled first.
    QString sql = QStringLiteral("replace(replace(%1, ?, ' '), '''', ' ')").arg(column);
    if (loneCarriageReturns) sql = QStringLiteral("replace(%1, ?, ' ')").arg(sql);
    return sql;
}
QVariantList LimpaTextoBinds(bool loneCarriageReturns) {
    QVariantList b{kCrLf};
    if (loneCarriageReturns) b << QStringLiteral("\r");
    return b;
}
QString TextoALimparSql(const QString& column) {
    return QStringLiteral("(%1 like ? or %1 like ?)").arg(column);
}
// With loneCarriageReturns the pattern %\r% also matches every CR LF pair. Rows with no line break
// and no apostrophe are left out of the update.
QVariantList TextoALimparBinds(bool loneCarriageReturns) {
    return {loneCarriageReturns ? QStringLiteral("%\r%") : QStringLiteral("%\r\n%"),
            QStringLiteral("%'%")};
}

// The statement reads "update T set c = <clean-up> where <where> and (c like ? or c like ?)". Its
// binds follow the placeholders in that order, so the where text must carry no placeholders of its
// own; "1 = 1" makes it cover every row.
void LimpaColuna(Database& db, const QString& table, const QString& column, const QString& where,
                 bool loneCarriageReturns) {
    db.exec(QStringLiteral("update %1 set %2 = %3 where %4 and %5")
                .arg(table, column, LimpaTextoSql(column, loneCarriageReturns), where,
                     TextoALimparSql(column)),
            LimpaTextoBinds(loneCarriageReturns) + TextoALimparBinds(loneCarriageReturns));
}

// Only the takers' clean-up also turns lone carriage returns into blanks.
void CleanTakerNames(Database& db) {
    try {
        LimpaColuna(db, QStringLiteral("CadTomPrest"), QStringLiteral("tpsNome"),
                    QStringLiteral("1 = 1"), true);
    } catch (const DbError&) {
        // A name that cannot be rewritten goes as it is.
    }
}

bool CleanPartnerNames(Database& db) {
    try {
        LimpaColuna(db, QStringLiteral("QuadSoc"), QStringLiteral("qscNome"),
                    QStringLiteral("1 = 1"), false);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

void CleanProfessionalNames(Database& db, const DeclarationKey& key) {
    try {
        LimpaColuna(db, QStringLiteral("IdProf"), QStringLiteral("prfNome"), key.condition(),
                    false);
    } catch (const DbError&) {
        // As with the takers: the name goes as it is.
    }
}

bool CleanProfessionalNames(Database& db) {
    try {
        LimpaColuna(db, QStringLiteral("IdProf"), QStringLiteral("prfNome"),
                    QStringLiteral("1 = 1"), false);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

int DeduplicateDocumentSeries(Database& db, int inscMun) {
    // One DocFisc row as read. The series, final number and authorisation stay QVariants and are
    // written back unchanged.
    struct Row {
        int kind;
        QVariant serie;
        int first;
        QVariant last, aut;
    };
    // Groups by kind, first number and trimmed series, each in reading order.
    std::map<std::tuple<int, int, QString>, std::vector<Row>> groups;
    // Keeps the groups in the order their first row was read, since the map alone would put the
    // keys in sorted order.
    std::vector<std::tuple<int, int, QString>> order;
    QSqlQuery q = db.exec(QStringLiteral("select dcfEspDoc, dcfSerie, dcfInicial, dcfFinal, dcfAut "
                                         "from DocFisc where ctrInscMun = %1 order by "
                                         "ctrInscMun, dcfEspDoc, dcfInicial, dcfSerie")
                              .arg(inscMun));
    while (q.next()) {
        Row r{q.value(0).toInt(), q.value(1), q.value(2).toInt(), q.value(3), q.value(4)};
        // Example: two rows of kind 1 with first number 1 and series "A" and "A " share the key
        // (1, 1, "A"), so they fall in one group.
        const auto k = std::make_tuple(r.kind, r.first, r.serie.toString().trimmed());
        auto& g = groups[k];
        if (g.empty()) order.push_back(k);
        g.push_back(r);
    }
    int merged = 0;
    // For each group of two or more rows, every row is deleted by its own series and one row is
    // inserted. It keeps the front row's series and takes the back row's final number and
    // authorisation. A DbError before commit skips the count.
    for (const auto& k : order) {
        const std::vector<Row>& g = groups[k];
        if (g.size() < 2) continue;
        try {
            Transaction tx(db);
            for (const Row& r : g)
                db.exec(QStringLiteral("delete from DocFisc where ctrInscMun = %1 and dcfEspDoc = "
                                       "%2 and dcfInicial = %3 and dcfSerie = ?")
                            .arg(inscMun)
                            .arg(r.kind)
                            .arg(r.first),
                        {r.serie});
            db.exec(QStringLiteral("insert into DocFisc (ctrInscMun, dcfEspDoc, dcfSerie, "
                                   "dcfInicial, dcfFinal, dcfAut) values (%1, %2, ?, %3, ?, ?)")
                        .arg(inscMun)
                        .arg(g.front().kind)
                        .arg(g.front().first),
                    {g.front().serie, g.back().last, g.back().aut});
            tx.commit();
            ++merged;
        } catch (const DbError&) {
            // This group stays as it was; the others go on.
        }
    }
    return merged;
}

bool RemoveBlankVehicles(Database& db, const DeclarationKey& key) {
    try {
        // A prefix that is null or made only of blanks counts as missing.
        db.exec(QStringLiteral("delete from Veiculo where %1 and (vclPrefixo is null or "
                               "trim(vclPrefixo) = '')")
                    .arg(key.condition()));
        return true;
    } catch (const DbError&) {
        return false;
    }
}

bool FetchUfmValue(Database& db, const DeclarationKey& key, QString* detail) {
    const QString outdated = QStringLiteral(
        " - A tabela UFM está desatualizada. É necessário atualizar as tabelas antes de "
        "prosseguir.");
    try {
        // The competence is read as year times 100 plus month, so the year is compet / 100 and the
        // month compet % 100.
        QSqlQuery q = db.exec(QStringLiteral("select ufmValMes from UFM where ufmAno = %1 and "
                                             "ufmMes = %2")
                                  .arg(key.compet / 100)
                                  .arg(key.compet % 100));
        if (q.next()) {
            const QVariant value = q.value(0);
            // The select is finished before the update runs on the same database.
            q.finish();
            db.exec(QStringLiteral("update DclMensal set dcmValUFM = ? where ") + key.condition(),
                    {value});
            return true;
        }
    } catch (const DbError&) {
    }
    // A missing row and a database error both give the outdated-table detail.
    if (detail) *detail = outdated;
    return false;
}

bool ConstructionHousekeeping(Database& db, const DeclarationKey& key) {
    try {
        Transaction tx(db);
        if (db.count(QStringLiteral("select count(*) from Escrit where %1 and escTipoEsc = %2")
                         .arg(key.condition())
                         .arg(TipoEsc::CCiv)) > 0)
            IncluiObraGeral(db, key, QStringLiteral("F"));
        // Drops the materials rows of works other than 0 whose deduction type is 'E'.
        db.exec(QStringLiteral(
                    "delete from ServTom where %1 and escTipoEsc = %2 and escNumSubDecl <> 0 and "
                    "svtTipoReg = '%3' and exists (select 1 from CCivObra o where o.ctrInscMun = "
                    "ServTom.ctrInscMun and o.dcmCompet = ServTom.dcmCompet and o.dcmSeq = "
                    "ServTom.dcmSeq and o.escTipoEsc = ServTom.escTipoEsc and o.escNumSubDecl = "
                    "ServTom.escNumSubDecl and o.obrTipoDed = 'E')")
                    .arg(key.condition())
                    .arg(TipoEsc::CCiv)
                    .arg(TipoRegTom::Materiais));
        // The exists clause limits the update to works that have a matching Escrit row. Without
        // it, the subquery would set the credit of the other works to null.
        db.exec(QStringLiteral(
                    "update CCivObra set obrCredMesAtu = (select e.escCreditoObra from Escrit e "
                    "where e.ctrInscMun = CCivObra.ctrInscMun and e.dcmCompet = CCivObra.dcmCompet "
                    "and e.dcmSeq = CCivObra.dcmSeq and e.escTipoEsc = CCivObra.escTipoEsc and "
                    "e.escNumSubDecl = CCivObra.escNumSubDecl) where %1 and escTipoEsc = %2 and "
                    "escNumSubDecl <> 0 and exists (select 1 from Escrit e where e.ctrInscMun = "
                    "CCivObra.ctrInscMun and e.dcmCompet = CCivObra.dcmCompet and e.dcmSeq = "
                    "CCivObra.dcmSeq and e.escTipoEsc = CCivObra.escTipoEsc and e.escNumSubDecl = "
                    "CCivObra.escNumSubDecl)")
                    .arg(key.condition())
                    .arg(TipoEsc::CCiv));
        // Each step runs in the same transaction, and a DbError in any of them skips the commit
        // and answers false.
        tx.commit();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

}  // namespace vardo
