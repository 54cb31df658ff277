#pragma once

#include "model/Declaration.h"

#include <QString>

#include <memory>

namespace vardo {

class Dataset;
class DatasetRules;
class Interaction;
struct EntryFrameDef;

// Where the rules of every dataset come from. The window, the command line
// and the imports ask here, so a table's checks exist once and every way in
// passes through them.
//
// Register tables (CadContrib, ContResp, QuadSoc, DocFisc, CtaServ,
// CadTomPrest) are keyed by the declarant; entry frames by the TRegPasta code
// of their tab and the open bookkeeping.
//
// Adding the rules of an entry frame: write, next to the rules class, a
// factory with the signature of FrameRulesFactory that makes the rules and
// attaches them to the dataset (setRules and the field handlers; the
// registry has already set the frame's key filter), and name it in the
// switch of FrameRulesFactoryFor (RulesRegistry.cpp) for the frame's codes.
// Until then the frame has no rules and the window shows it read-only.

// The context a rules class is made in.
struct RulesContext {
    Interaction& ui;
    BookkeepingKey key;  // for register tables only key.inscMun counts (0: a new declarant)
};

using FrameRulesFactory = std::unique_ptr<DatasetRules> (*)(Dataset& ds, const RulesContext& ctx);

// The factory of an entry tab's rules; nullptr while the frame has none.
FrameRulesFactory FrameRulesFactoryFor(int tabCode);

// Whether the entry tab's frame has rules (and so may be edited).
bool HasFrameRules(int tabCode);

// Sets the dataset up for an entry tab: the frame's key filter (bookkeeping
// and row kind) and its rules, which the caller keeps alive as long as the
// dataset. Returns nullptr (a plain dataset) for a frame without rules.
std::unique_ptr<DatasetRules> AttachFrameRules(int tabCode, Dataset& ds, Interaction& ui,
                                               const BookkeepingKey& key);

// Whether a register table has rules here.
bool HasTableRules(const QString& table);

// Sets the dataset up over the declarant's rows of a register table, with its
// rules and field handlers; inscMun 0 for a declarant still to be included.
// Throws std::invalid_argument for a table without rules.
std::unique_ptr<DatasetRules> AttachTableRules(const QString& table, Dataset& ds, Interaction& ui,
                                               int inscMun);

}  // namespace vardo
