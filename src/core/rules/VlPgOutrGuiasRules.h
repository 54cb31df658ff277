#pragma once

#include "rules/LancamentoRules.h"

namespace vardo {

class Interaction;

// "Valores pagos em outras guias": the tax the declarant paid with the
// vouchers of the competence's other declarations, on the open
// declaration's row. It cannot exceed what those declarations had to pay.
class VlPgOutrGuiasRules : public LancamentoRules {
public:
    VlPgOutrGuiasRules(Interaction& ui, const BookkeepingKey& key) : LancamentoRules(ui, key) {}

    void attach(Dataset& ds);
    void beforePost(Dataset& ds) override;
};

// The other declarations of the key's competence (their list under the value).
QString CondicaoOutrasDeclaracoes(const BookkeepingKey& key);

}  // namespace vardo
