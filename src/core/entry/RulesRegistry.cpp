/*
 * Resolves a tab code or a register table name to its frame definition and lets that definition's
 * rules factory build the dataset's rules. Entry frames are first filtered to the bookkeeping;
 * register tables are not filtered here.
 */
#include "entry/RulesRegistry.h"

#include "db/Dataset.h"

#include <stdexcept>

namespace vardo {

bool HasFrameRules(int tabCode) {
    const EntryFrameDef* def = EntryFrameByCode(tabCode);
    return def && def->rules;
}

std::unique_ptr<DatasetRules> AttachFrameRules(const EntryFrameDef& def, Dataset& ds,
                                               Interaction& ui, const BookkeepingKey& key) {
    // The filter is applied even when the frame has no rules, so a read-only tab still shows only
    // its own bookkeeping's rows.
    FilterEntryDataset(ds, def, key);
    if (!def.rules) {
        // Clearing the rules leaves the dataset plain, so rules set on it for an earlier frame do
        // not linger.
        ds.setRules(nullptr);
        return nullptr;
    }
    return def.rules(ds, RulesContext{ui, key});
}

std::unique_ptr<DatasetRules> AttachFrameRules(int tabCode, Dataset& ds, Interaction& ui,
                                               const BookkeepingKey& key) {
    const EntryFrameDef* def = EntryFrameByCode(tabCode);
    if (!def) {
        // An unknown tab code gets the same plain dataset, with no filter applied at all.
        ds.setRules(nullptr);
        return nullptr;
    }
    return AttachFrameRules(*def, ds, ui, key);
}

bool HasTableRules(const QString& table) {
    const EntryFrameDef* def = RegisterFrameOfTable(table);
    return def && def->rules;
}

std::unique_ptr<DatasetRules> AttachTableRules(const QString& table, Dataset& ds, Interaction& ui,
                                               int inscMun) {
    const EntryFrameDef* def = RegisterFrameOfTable(table);
    if (!def || !def->rules)
        throw std::invalid_argument("no rules for table " + table.toStdString());
    // The register rules keep the declarant's rows themselves: a new
    // declarant's number is only known once it is saved.
    return def->rules(ds, RulesContext{ui, BookkeepingKey{.inscMun = inscMun}});
}

}  // namespace vardo
