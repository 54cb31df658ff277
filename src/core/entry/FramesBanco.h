#pragma once

#include "entry/EntryFrame.h"

#include <vector>

namespace vardo {

// The frames of a bank bookkeeping: its revenue accounts with their
// balances, and the form that adds an account by hand.
std::vector<EntryFrameDef> FramesBanco();

}  // namespace vardo
