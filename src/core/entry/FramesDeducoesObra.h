#pragma once

#include "entry/EntryFrame.h"

#include <vector>

namespace vardo {

// The document tabs of a construction work (type-11 bookkeeping, one per
// work): the invoices of materials bought for it ("Dedução Materiais"), the
// subcontractors' invoices ("Dedução Subempreitadas") and its services taxed
// in another municipality ("Serv. Tribut. em Outro Munic.").
std::vector<EntryFrameDef> DeducoesDaObra();

}  // namespace vardo
