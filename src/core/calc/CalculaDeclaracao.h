#pragma once

#include "model/Declaration.h"

#include <optional>

namespace vardo {

class Database;
class Interaction;

// The totals of a declaration and the declarant's compensation account.
struct Declaracao {
    double SaldoAtual = 0, ImpAComp = 0, SubTotARec = 0, ImpRespProp = 0, ImpST = 0, ImpComp = 0,
           ImpCompExced = 0, SaldoFinal = 0, TotRec = 0;
    bool computed = false;  // false when no bookkeeping was open
};

// Totals the declaration's bookkeepings into its DclMensal row, with the
// compensation limited to 80 % of the own tax still to collect and the
// balance carried from the declarant's latest sent competence. A declaration
// with no open bookkeeping is left untouched. Throws DbError before writing.
Declaracao CalculaDeclaracao(Database& db, Interaction& ui, const DeclarationKey& key);

// The closing balance of the declarant's latest sent competence before this
// one (the highest sent sequence of it), or nothing.
std::optional<double> PreviousClosingBalance(Database& db, const DeclarationKey& key);

// Closing refuses (Rejeitar) when the Pró-Esporte compensation exceeds 40 % of
// the declaration's compensable tax.
void CheckProEsporteLimit(Database& db, const DeclarationKey& key);

// After a rectifying declaration is recalculated: warns when its closing
// balance differs from the one it rectifies and later competences exist.
// Returns whether the warning was shown.
bool WarnRectifyingEffect(Database& db, Interaction& ui, const DeclarationKey& key);

}  // namespace vardo
