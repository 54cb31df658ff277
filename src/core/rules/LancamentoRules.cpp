#include "rules/LancamentoRules.h"

#include "model/Reopen.h"
#include "rules/FormatFloat.h"

#include <cmath>

namespace vardo {

void LancamentoRules::beforePost(Dataset& ds) {
    ExigeEditavel(ds.db(), m_key);
}

void LancamentoRules::afterPost(Dataset& ds) {
    ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
}

void LancamentoRules::beforeDelete(Dataset& ds) {
    ExigeEditavel(ds.db(), m_key);
    ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
}

double AliquotaMaxima(Database& db) {
    const QVariant max = db.scalar(QStringLiteral("select max(cfgAliqMaxPerm) from Config"));
    return max.isNull() ? HUGE_VAL : max.toDouble();
}

void RecusaAliquotaAcimaDoMaximo(Database& db, const Dataset& ds, const QString& column,
                                 double rate) {
    const double max = AliquotaMaxima(db);
    if (rate > max)
        throw ColumnRejection(QStringLiteral("Alíquota maior do que o máximo permitido (%1%).")
                                  .arg(FormatFloat(QStringLiteral("0.00"), max)),
                              ds.column(column));
}

}  // namespace vardo
