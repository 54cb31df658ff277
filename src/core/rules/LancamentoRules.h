#pragma once

#include "db/Dataset.h"
#include "model/Declaration.h"

namespace vardo {

class Interaction;

// What the rules of the smaller entry tabs share: a row of the open
// bookkeeping (or of its declaration) changes only while the bookkeeping
// may change, whoever asks, and a change or a deletion sends a prepared
// declaration back to open.
class LancamentoRules : public DatasetRules {
public:
    void beforePost(Dataset& ds) override;
    void afterPost(Dataset& ds) override;
    void beforeDelete(Dataset& ds) override;

    const BookkeepingKey& key() const { return m_key; }

protected:
    LancamentoRules(Interaction& ui, const BookkeepingKey& key) : m_ui(ui), m_key(key) {}

    Interaction& m_ui;
    BookkeepingKey m_key;
};

// Refuses a rate above the ceiling with "Alíquota maior do que o máximo
// permitido (5,00%).", naming the column so the keyboard goes back to it.
void RecusaAliquotaAcimaDoMaximo(Database& db, const Dataset& ds, const QString& column,
                                 double rate);

}  // namespace vardo
