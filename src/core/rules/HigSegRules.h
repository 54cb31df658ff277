#pragma once

#include "rules/LancamentoRules.h"

#include <QStringList>

namespace vardo {

class Interaction;

// The eight personnel costs of a cleaning and security bookkeeping
// ("Gastos Com Pessoal"): a) to f) make Total I, and the social security and
// FGTS charges are added to it.
const QStringList& GastosComPessoal();

// "Total I": a) to f) of the row.
double TotalGastosI(const Dataset& ds, int row);
// "Total (I + II + III)".
double TotalGastos(const Dataset& ds, int row);

// The bookkeeping's one HigSeg row: a new one starts with every cost at 0,
// a cost left empty is stored as 0.
class HigSegRules : public LancamentoRules {
public:
    HigSegRules(Interaction& ui, const BookkeepingKey& key) : LancamentoRules(ui, key) {}

    void attach(Dataset& ds);
    void onNewRecord(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
};

// Entering the tab of an open bookkeeping gives it its row, all costs at 0,
// when it has none yet. Throws DbError.
void CriaGastosComPessoal(Database& db, const BookkeepingKey& key);

}  // namespace vardo
