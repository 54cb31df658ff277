#pragma once

#include "entry/EntryFrame.h"

#include <vector>

namespace vardo {

// The smaller entry tabs of a monthly declaration: personnel costs,
// professionals, vehicles, a micro-enterprise's other revenues and its
// disqualification, the estimate, the tax paid with other vouchers and the
// other deductions of health plans and beauty salons.
std::vector<EntryFrameDef> FramesOutros();

}  // namespace vardo
