#pragma once

#include "entry/EntryFrame.h"

#include <vector>

namespace vardo {

// The compensation tab: the compensation being put together (the
// competence, the justification and its figures, the documents to tick, a
// document typed by hand) above the bookkeeping's compensations.
std::vector<EntryFrameDef> FramesDaCompensacao();

}  // namespace vardo
