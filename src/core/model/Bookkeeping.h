#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace vardo {

// One bookkeeping type: its code (stored in escTipoEsc), the CadContrib flag
// column that enables it, the description shown wherever the type is named,
// and the entry tabs (screen codes into TRegPasta) it shows, in display order.
struct TRegEscrit {
    int code;
    const char* flagColumn;
    const char* description;
    std::vector<int> screens;
};

// One entry tab of the monthly declaration page: caption and frame class.
struct TRegPasta {
    int code;
    const char* caption;
    const char* frame;
};

// Records 0..20; record 0 is empty.
const std::array<TRegEscrit, 21>& BookkeepingTypes();
// Records for screen codes 1..29, at index code - 1.
const std::array<TRegPasta, 29>& EntryTabs();

const TRegEscrit& Escrit(int index);     // index 0..20; anything else gives record 0
const TRegPasta* Pasta(int screenCode);  // nullptr outside 1..29

// Index 1..20 of the type with this code, 0 when none has it.
int TypeByCode(int code);

}  // namespace vardo
