#pragma once

#include <array>

namespace vardo {

// One entry of the fixed, ordered list of tables walked wherever every table
// must be visited (backup, reorganization, declarant file import, deletion).
struct TRegDefTab {
    const char* name;
    bool monthly;  // part of a monthly declaration
    bool annual;   // part of an annual declaration
    bool declarantRegister;
    bool estimate;    // part of an estimate request
    bool hasInscMun;  // rows belong to one declarant
};

const std::array<TRegDefTab, 36>& TableCatalogue();

}  // namespace vardo
