/*
 * Lets the travel-agency deductions grid change existing rows only. Adding and deleting are
 * refused without a message. A post needs an editable declaration, turns blank airfare and per
 * diem into zero and refuses deductions above the service value. After each post the declaration
 * is reopened, and BaseCalculo derives the grid's calculated column from the same three columns.
 */
#include "TurDedLegRules.h"

#include "model/Reopen.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

#include <cmath>

namespace vardo {

namespace {
const QString kValServ = QStringLiteral("svpValServ");
const QString kPassAer = QStringLiteral("svpPassAer");
const QString kDiarias = QStringLiteral("svpDiarias");

// A blank amount counts as zero, so an empty deduction adds nothing to the sums and the base.
double Num(const QVariant& v) {
    return v.isNull() ? 0 : v.toDouble();
}
}  // namespace

void TurDedLegRules::attach(Dataset& ds) {
    ds.setRules(this);
}

// Refused without a word: the screen only offers what may be done here.
void TurDedLegRules::onNewRecord(Dataset&) {
    throw Rejection(QString());
}

void TurDedLegRules::beforeDelete(Dataset&) {
    throw Rejection(QString());
}

void TurDedLegRules::beforePost(Dataset& ds) {
    ExigeEditavel(ds.db(), m_key);
    for (const QString& c : {kPassAer, kDiarias})
        if (ds.value(c).isNull()) ds.setValue(c, 0.0);
    const double deducoes = Num(ds.value(kPassAer)) + Num(ds.value(kDiarias));
    // The sums are compared in whole cents, so float noise cannot refuse an equal sum. For
    // example, 60.05 + 40.05 against 100.10 gives 10010 against 10010, which is accepted.
    if (std::llround(deducoes * 100) > std::llround(Num(ds.value(kValServ)) * 100))
        Rejeitar(
            QStringLiteral("A soma das deduções não pode ser maior do que o valor do serviço."));
}

void TurDedLegRules::afterPost(Dataset& ds) {
    ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
}

double TurDedLegRules::BaseCalculo(const Dataset& ds, int row) {
    auto at = [&](const QString& c) { return Num(ds.valueAt(row, ds.column(c))); };
    return ArredValor(at(kValServ) - at(kDiarias) - at(kPassAer));
}

}  // namespace vardo
