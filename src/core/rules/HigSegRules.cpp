/*
 * Keeps the personnel-cost row of a bookkeeping. One ordered list of eight cost columns drives the
 * totals, the entry handlers, the zeroing of new and empty costs and the insertion of the first
 * row.
 */
#include "rules/HigSegRules.h"

#include "rules/FieldHandlers.h"

namespace vardo {

const QStringList& GastosComPessoal() {
    static const QStringList columns = {
        QStringLiteral("gcpTotFolha"),   QStringLiteral("gcpDecTerc"),
        QStringLiteral("gcpFerias"),     QStringLiteral("gcpValeTransp"),
        QStringLiteral("gcpValeRef"),    QStringLiteral("gcpRescCTrab"),
        QStringLiteral("gcpEncPrevSoc"), QStringLiteral("gcpEncFGTS")};
    return columns;
}

namespace {
// Sums the first count columns in list order, so the list's order decides which costs each total
// includes. A null cost adds 0.
double Soma(const Dataset& ds, int row, qsizetype count) {
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += ds.valueAt(row, ds.column(GastosComPessoal()[i])).toDouble();
    return sum;
}
}  // namespace

double TotalGastosI(const Dataset& ds, int row) {
    // The first six columns are items a) to f).
    return Soma(ds, row, 6);
}

double TotalGastos(const Dataset& ds, int row) {
    return Soma(ds, row, GastosComPessoal().size());
}

void HigSegRules::attach(Dataset& ds) {
    ds.setRules(this);
    for (const QString& c : GastosComPessoal())
        ds.setFieldHandler(c, {[](const QString& t) { return SetTextGlobal(t); }, {}});
}

void HigSegRules::onNewRecord(Dataset& ds) {
    for (const QString& c : GastosComPessoal()) ds.setValue(c, 0.0);
}

void HigSegRules::beforePost(Dataset& ds) {
    // The base rules run before empty costs are zeroed.
    LancamentoRules::beforePost(ds);
    for (const QString& c : GastosComPessoal())
        if (ds.value(c).isNull()) ds.setValue(c, 0.0);
}

void CriaGastosComPessoal(Database& db, const BookkeepingKey& key) {
    // A row is inserted only when the key has none. The values hold eight literal zeros, one for
    // each column joined into %1, so the list and the zeros must keep the same count.
    if (db.count(QStringLiteral("select count(*) from HigSeg where ") + key.condition()) > 0)
        return;
    db.exec(QStringLiteral("insert into HigSeg (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                           "escNumSubDecl, %1) values (%2, %3, %4, %5, %6, 0, 0, 0, 0, 0, 0, 0, 0)")
                .arg(GastosComPessoal().join(QStringLiteral(", ")))
                .arg(key.inscMun)
                .arg(key.compet)
                .arg(key.seq)
                .arg(key.tipoEsc)
                .arg(key.subDecl));
}

}  // namespace vardo
