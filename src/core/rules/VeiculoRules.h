#pragma once

#include "rules/LancamentoRules.h"

namespace vardo {

class Interaction;

// The vehicles of a taxi or school-transport bookkeeping ("Identificação dos
// Veículos", Veiculo rows), known by their prefix: stored trimmed and in
// capitals, once per bookkeeping. A row left without a prefix goes without a
// word.
class VeiculoRules : public LancamentoRules {
public:
    VeiculoRules(Interaction& ui, const BookkeepingKey& key) : LancamentoRules(ui, key) {}

    void attach(Dataset& ds);
    void beforePost(Dataset& ds) override;
    QString onPostError(Dataset& ds, const DbError& e) override;
};

}  // namespace vardo
