#pragma once

#include "entry/EntryFrame.h"

#include <vector>

namespace vardo {

// The frames of a construction work: the units sold and the units committed
// for the land.
std::vector<EntryFrameDef> FramesDaObra();

}  // namespace vardo
