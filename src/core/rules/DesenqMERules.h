#pragma once

#include "rules/LancamentoRules.h"

namespace vardo {

class Interaction;

// Whether the declaration's row says the micro-enterprise was disqualified
// ("Desenquadramento efetuado"): only then are its date, reason, revenue
// and rate typed.
bool Desenquadrada(const Dataset& dclMensal);

// "Desenquadramento": the micro-enterprise's disqualification, on the
// declaration's row. Clearing the box empties its details; ticking it warns
// that closing such a declaration is final, and a date outside the
// competence is warned about.
class DesenqMERules : public LancamentoRules {
public:
    DesenqMERules(Interaction& ui, const BookkeepingKey& key) : LancamentoRules(ui, key) {}

    void attach(Dataset& ds);
};

}  // namespace vardo
