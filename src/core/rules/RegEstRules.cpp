/*
 * Sets up the estimate tab's handlers on the bookkeeping's row. The estimated value is read as a
 * plain number. The rate is checked against the ceiling twice: as it is typed, and again before
 * the row is written, after LancamentoRules' own checks.
 */
#include "rules/RegEstRules.h"

#include "rules/FieldHandlers.h"

#include <cmath>

namespace vardo {

namespace {
const QString kValor = QStringLiteral("escValRecEst");
const QString kAliq = QStringLiteral("escAliqEst");
}  // namespace

double ImpostoEstimado(double valorEstimado, double aliquota) {
    // The nudge keeps a product such as 99,999999... from losing its last cent.
    const double produto = aliquota * valorEstimado;
    // The nudge moves the product 1e-7 away from zero before truncating: 9999,99999999 becomes
    // 10000,00000009, truncates to 10000 and gives 100,00 instead of 99,99.
    return std::trunc(produto + (produto >= 0 ? 1e-7 : -1e-7)) / 100;
}

void RegEstRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setFieldHandler(kValor, {[](const QString& t) { return SetTextGlobal(t); }, {}});
    // The rate handler reaches the dataset's database and current row through this pointer at the
    // moment a rate is typed.
    Dataset* d = &ds;
    ds.setFieldHandler(kAliq, {[d](const QString& t) {
                                   const QVariant rate = SetTextGlobal(t);
                                   // Runs before the typed rate is stored, so a rate above the
                                   // ceiling never reaches the row.
                                   RecusaAliquotaAcimaDoMaximo(d->db(), *d, kAliq, rate.toDouble());
                                   return rate;
                               },
                               {}});
}

void RegEstRules::beforePost(Dataset& ds) {
    // The base class's checks run first; the ceiling is checked again for a rate that was not
    // typed on this screen.
    LancamentoRules::beforePost(ds);
    RecusaAliquotaAcimaDoMaximo(ds.db(), ds, kAliq, ds.value(kAliq).toDouble());
}

}  // namespace vardo
