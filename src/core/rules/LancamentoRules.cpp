/*
 * Shared hooks of the entry-tab rules: posting and deleting first require a bookkeeping that may
 * change, and a post or a delete reopens the declaration. A helper turns a rate above the ceiling
 * into a refusal naming its column.
 */
#include "rules/LancamentoRules.h"

#include "rules/DocumentosFiscais.h"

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

void RecusaAliquotaAcimaDoMaximo(Database& db, const Dataset& ds, const QString& column,
                                 double rate) {
    const QString acima = AliquotaAcimaDoMaximo(rate, AliquotaMaxima(db));
    if (!acima.isEmpty()) throw ColumnRejection(acima, ds.column(column));
}

}  // namespace vardo
