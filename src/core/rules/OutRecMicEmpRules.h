#pragma once

#include "rules/LancamentoRules.h"

#include <QStringList>

namespace vardo {

class Interaction;

// The five revenues of a micro-enterprise's month ("Serviço" to "Outros").
const QStringList& ReceitasMicroEmpresa();

// "Total": the row's five revenues.
double TotalReceitas(const Dataset& ds, int row);
// "Total UFM": the total in UFM of the month, cut to the cent; 0 while the
// month has no UFM value.
double TotalEmUFM(double total, double valorUFM);
// "Total de UFM acumulada": the year's rows as they stand.
double UFMAcumulada(const Dataset& ds);

// The rows of "Outras Receitas": the micro-enterprise's revenues of the
// twelve competences of the open declaration's year (every sequence), of
// which only the open declaration's own row changes and at most one is
// added. Storing it stores its total in UFM, and the month's UFM becomes the
// declaration's.
class OutRecMicEmpRules : public LancamentoRules {
public:
    OutRecMicEmpRules(Interaction& ui, const BookkeepingKey& key) : LancamentoRules(ui, key) {}

    void attach(Dataset& ds);
    void onNewRecord(Dataset& ds) override;
    void beforeEdit(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
    void afterPost(Dataset& ds) override;
};

// The rows the tab shows: the bookkeeping's type and sub-declaration in the
// twelve competences of the key's year.
QString CondicaoOutrasReceitas(const BookkeepingKey& key);

// Entering the tab: an open bookkeeping gets its own row (every value 0)
// when it has none, and its "Serviço" becomes the sum of its services
// provided that are not cancelled (with its total in UFM); then, when the
// year's UFM add up to more than cfgLimIsenME, the user is warned. Throws
// DbError.
void EntraOutrasReceitas(Database& db, Interaction& ui, const BookkeepingKey& key, bool editable);

}  // namespace vardo
