#pragma once

#include "rules/LancamentoRules.h"

#include <QString>
#include <QVariant>

namespace vardo {

class Interaction;

// The deductions of a beauty salon typed as the tab takes them: a number of
// four decimals at most (rounded to them); anything else, an empty text
// included, refuses with the field's own message.
QVariant LeDeducaoSalao(const QString& text, const char* column);

// "Outras Deduções", on the bookkeeping's row: a health plan's main
// cooperative act (type 17), a beauty salon's materials and the amounts
// passed on to its professionals (type 18).
class OutrasDeducRules : public LancamentoRules {
public:
    OutrasDeducRules(Interaction& ui, const BookkeepingKey& key) : LancamentoRules(ui, key) {}

    void attach(Dataset& ds);
};

}  // namespace vardo
