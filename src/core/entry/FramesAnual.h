#pragma once

#include "entry/EntryFrame.h"

#include <functional>
#include <vector>

namespace vardo {

// The frames of the annual declaration's page: its header and its own row's
// fields, page by page, the twelve months of revenue, and the snapshot of
// the register, which only shows. Several forms share the declaration's one
// row.
const std::vector<EntryFrameDef>& AnnualFrames();
// By name (frDclAnualDados, dbgInfEcoFin); nullptr when there is none.
const EntryFrameDef* AnnualFrame(const QString& name);

// A snapshot row's value by column name (null for a column it lacks).
using ColunaDoCadastro = std::function<QVariant(const QString& coluna)>;
// The columns of a dataset's row, as the functions below read them.
ColunaDoCadastro ColunasDaLinha(const Dataset& ds, int row);

// The principal service activity of a snapshot row (ctrAtivEcoN and
// ctrDescAtivN, N being ctrAtivServ) and its preponderant economic activity
// (ctrAtivEco4, ctrDescAtiv4): code (`descricao` false) or description;
// empty while ctrAtivServ is null. The annual page shows them and the
// printed annual declaration joins them.
QString AtividadePrincipal(const ColunaDoCadastro& coluna, bool descricao);
QString AtividadePreponderante(const ColunaDoCadastro& coluna, bool descricao);

}  // namespace vardo
