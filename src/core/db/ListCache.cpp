/*
 * Builds an in-memory map of the selection lists stored in LstSel and answers lookups from it. The
 * map is keyed by the trimmed, upper-case list id. Loading takes two queries: a grouped count that
 * sizes each list, then every row ordered by lstId and lstOrdem, so each list's codes and texts
 * stay in display order at matching positions. GetList copies a list out and IsListedRate tests
 * one code. RateInForce and UFMOfMonth read the database directly and do not use the cache.
 */
#include "ListCache.h"

#include "Database.h"

namespace vardo {

void ListCache::LoadListCache(Database& db) {
    QHash<QString, TRegListaSel> lists;
    {
        // This pass only reserves room in each list from its row count. A list it misses is still
        // created by operator[] in the second pass.
        QSqlQuery q = db.exec(QStringLiteral(
            "select lstId, count(lstId) as Quant from   LstSel group by lstId order by lstId"));
        while (q.next()) {
            const QString name = q.value(0).toString().trimmed().toUpper();
            TRegListaSel& l = lists[name];
            l.name = name;
            l.codes.reserve(q.value(1).toInt());
            l.texts.reserve(q.value(1).toInt());
        }
    }
    // Within a list the rows come sorted by lstOrdem, so the n-th code pairs with the n-th text.
    QSqlQuery q = db.exec(QStringLiteral("select * from   LstSel order by lstId, lstOrdem"));
    while (q.next()) {
        TRegListaSel& l = lists[q.value(0).toString().trimmed().toUpper()];
        // char columns come back padded on some engines; the codes are compared as typed.
        l.codes << q.value(1).toString().trimmed();
        l.texts << q.value(2).toString();
    }
    // The map is replaced only after both queries have run. If a query throws, the lists loaded
    // earlier stay as they were.
    m_lists = std::move(lists);
}

void ListCache::GetList(const QString& name, QStringList* codes, QStringList* texts) const {
    if (codes) codes->clear();
    if (texts) texts->clear();
    const auto it = m_lists.constFind(name.trimmed().toUpper());
    if (it == m_lists.constEnd()) return;
    if (codes) *codes = it->codes;
    if (texts) *texts = it->texts;
}

bool ListCache::IsListedRate(const QString& list, const QString& rateText) const {
    QStringList codes;
    GetList(list, &codes);
    // The match is exact and case-sensitive: "2,0" is found in a self-coded rate list, but "2.0"
    // or "2" is not.
    return codes.contains(rateText);
}

double RateInForce(Database& db, int tipoEsc, int compet) {
    QSqlQuery q = db.exec(QStringLiteral("select aliqValor from aliquota where aliqEscrit = %1 and "
                                         "aliqCompet <= %2 order by aliqCompet desc")
                              .arg(tipoEsc)
                              .arg(compet));
    // The newest start comes first, so the first row is the latest start not after compet. With
    // starts 0 and 200601, a compet of 200512 gets the 0 row and 201001 gets the 200601 row.
    return q.next() ? q.value(0).toDouble() : 0.0;
}

std::optional<double> UFMOfMonth(Database& db, int year, int month) {
    QSqlQuery q =
        db.exec(QStringLiteral("select ufmValMes from UFM where ufmAno = %1 and ufmMes = %2")
                    .arg(year)
                    .arg(month));
    // A null ufmValMes counts as missing, not as zero.
    if (!q.next() || q.value(0).isNull()) return std::nullopt;
    return q.value(0).toDouble();
}

}  // namespace vardo
