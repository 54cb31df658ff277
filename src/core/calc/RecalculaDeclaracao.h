#pragma once

#include "calc/CalculaDeclaracao.h"
#include "calc/CalculaEscrituracao.h"

#include <vector>

namespace vardo {

class Database;
class Interaction;

// What a recalculation wrote: each bookkeeping's figures, in the order they
// were calculated, and the declaration's totals.
struct Recalculo {
    struct Item {
        BookkeepingKey key;
        Escrituracao figures;
    };
    std::vector<Item> escrituracoes;
    Declaracao declaracao;
};

// Recalculates every bookkeeping of an open declaration, in type and
// sub-declaration order, and then the declaration's totals, as one unit of
// work: a stop of the rules (Rejection) or a database failure (DbError)
// anywhere leaves every figure of the declaration as it was. Refuses a
// declaration that does not exist or is not open.
Recalculo RecalculaDeclaracao(Database& db, Interaction& ui, const DeclarationKey& key);

// The window's "Recalcula": the bookkeeping shown and then the declaration's
// totals, as one unit of work.
Recalculo RecalculaEscrituracao(Database& db, Interaction& ui, const BookkeepingKey& key);

}  // namespace vardo
