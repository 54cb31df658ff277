#pragma once

#include "rules/LancamentoRules.h"

namespace vardo {

class Interaction;

// "Imposto Devido" of an estimate: the whole part of rate × estimated
// value, then divided by 100, so the tax is cut to the cent, never rounded
// (12345,67 at 5 % owes 617,28).
double ImpostoEstimado(double valorEstimado, double aliquota);

// "Estimativa": the estimated revenue and its rate, on the bookkeeping's
// row. A rate above the ceiling is refused as it is typed.
class RegEstRules : public LancamentoRules {
public:
    RegEstRules(Interaction& ui, const BookkeepingKey& key) : LancamentoRules(ui, key) {}

    void attach(Dataset& ds);
    void beforePost(Dataset& ds) override;
};

}  // namespace vardo
