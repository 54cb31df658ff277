#pragma once

#include "entry/EntryFrame.h"

#include <memory>

namespace vardo {

// The rules of an entry frame, made over the open bookkeeping; `args` tell
// the variant where one class serves several frames. Frame definitions name
// it as their rules factory (FrameRules<ServTomNaoDedRules>).
template <typename Rules, auto... args>
std::unique_ptr<DatasetRules> FrameRules(Dataset& ds, const RulesContext& ctx) {
    auto rules = std::make_unique<Rules>(ctx.ui, ctx.key, args...);
    rules->attach(ds);
    return rules;
}

}  // namespace vardo
