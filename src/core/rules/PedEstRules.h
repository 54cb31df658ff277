#pragma once

#include "db/Dataset.h"

namespace vardo {

// A typed amount of an estimate request (its proposed revenue, a price line,
// a footer line): no minus sign, as the window's edits keep it out; whole
// numbers for the taxi-sharing activity, cents for every other. Refuses
// (Rejeitar) with "'<text>' não é um valor válido".
QVariant ValorRegEstSetText(const QString& text, bool inteiro);

// Marks the request as changed, so it goes with the next remittance.
void MarcaPedidoAlterado(Database& db, int inscMun, int tipoAtiv);

// The estimate request of one activity of a declarant: its proposed monthly
// revenue. Any change marks the request for the next remittance.
class PedEstRules : public DatasetRules {
public:
    PedEstRules(int inscMun, int tipoAtiv) : m_inscMun(inscMun), m_tipoAtiv(tipoAtiv) {}

    void attach(Dataset& ds);
    void beforePost(Dataset& ds) override;
    void afterPost(Dataset& ds) override;

private:
    int m_inscMun;
    int m_tipoAtiv;
};

}  // namespace vardo
