#pragma once

#include "entry/EntryFrame.h"

#include <vector>

namespace vardo {

// The frames of the annual declaration's page: its header and its own row's
// fields, page by page, the twelve months of revenue, and the snapshot of
// the register, which only shows. Several forms share the declaration's one
// row.
const std::vector<EntryFrameDef>& AnnualFrames();
// By name (frDclAnualDados, dbgInfEcoFin); nullptr when there is none.
const EntryFrameDef* AnnualFrame(const QString& name);

// The principal service activity of a snapshot row (ctrAtivEcoN and
// ctrDescAtivN, N being ctrAtivServ) and its preponderant economic activity
// (ctrAtivEco4, ctrDescAtiv4): code (`descricao` false) or description;
// empty while ctrAtivServ is null.
QString AtividadePrincipal(const Dataset& ds, int row, bool descricao);
QString AtividadePreponderante(const Dataset& ds, int row, bool descricao);

}  // namespace vardo
