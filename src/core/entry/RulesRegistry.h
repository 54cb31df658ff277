#pragma once

#include "entry/EntryFrame.h"
#include "model/Declaration.h"

#include <QString>

#include <memory>

namespace vardo {

class Dataset;
class DatasetRules;
class Interaction;

// Where the rules of every dataset come from. The window, the command line
// and the imports ask here, so a table's checks exist once and every way in
// passes through them.
//
// Each frame definition names its rules (EntryFrameDef::rules): entry frames
// are found by the TRegPasta code of their tab and work over the open
// bookkeeping; register tables (CadContrib, ContResp, QuadSoc, DocFisc,
// CtaServ, CadTomPrest) by their register frame, over the declarant's rows.
// A frame without rules shows its rows read-only.

// Whether the entry tab's frame has rules (and so may be edited).
bool HasFrameRules(int tabCode);

// Sets the dataset up for an entry tab: the frame's filter (bookkeeping, row
// kind, range) and its rules, which the caller keeps alive as long as the
// dataset. Returns nullptr (a plain dataset) for a frame without rules.
std::unique_ptr<DatasetRules> AttachFrameRules(int tabCode, Dataset& ds, Interaction& ui,
                                               const BookkeepingKey& key);
// The same for a frame given by its definition (a detail frame, a form).
std::unique_ptr<DatasetRules> AttachFrameRules(const EntryFrameDef& def, Dataset& ds,
                                               Interaction& ui, const BookkeepingKey& key);

// Whether a register table has rules here.
bool HasTableRules(const QString& table);

// Sets the dataset up over the declarant's rows of a register table, with its
// rules and field handlers; inscMun 0 for a declarant still to be included.
// Throws std::invalid_argument for a table without rules.
std::unique_ptr<DatasetRules> AttachTableRules(const QString& table, Dataset& ds, Interaction& ui,
                                               int inscMun);

}  // namespace vardo
