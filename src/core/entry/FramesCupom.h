#pragma once

#include "entry/EntryFrame.h"

#include <vector>

namespace vardo {

// The frames of a fiscal-coupon bookkeeping: the declarant's machines over
// the day rows of the selected one, a page per counter in use, and the
// machine form.
std::vector<EntryFrameDef> FramesCupom();

}  // namespace vardo
