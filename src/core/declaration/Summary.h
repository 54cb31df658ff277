#pragma once

#include "model/Declaration.h"

#include <QString>

#include <vector>

namespace vardo {

class Database;

// One line of a summary tab: a heading, or a caption with its figure. `field`
// names where the figure comes from (the window names its label after it).
struct SummaryLine {
    bool heading = false;
    QString caption;
    QString field;
    double value = 0;
    QString pattern;  // FormatFloat pattern of the figure
};

// The "Cálculo do Imposto" tab of a bookkeeping, in display order: the lines
// its type shows, with the figures stored by the last calculation.
std::vector<SummaryLine> LoadSummary(Database& db, const BookkeepingKey& key);

// The "Resumo Geral" tab of a declaration: its total, the total of each
// bookkeeping type, and the compensation balance. Empty when there is no such
// declaration.
std::vector<SummaryLine> LoadGeneralSummary(Database& db, const DeclarationKey& key);

}  // namespace vardo
