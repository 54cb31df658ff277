#pragma once

#include "db/Dataset.h"
#include "entry/EntryFrame.h"
#include "model/Declaration.h"

#include <QString>

namespace vardo {

class Interaction;

// A machine has up to ten counters, each tied to a rate.
inline constexpr int kContadores = 10;

// Whether a counter is in use: its number filled with a whole number other
// than 0.
bool ContadorEmUso(const QVariant& numero);
// The counter's caption on its page (its number), empty when not in use:
// from the current row of the declarant's machines.
QString PaginaDoContador(const Dataset& maquinas, int contador);

// The fiscal-coupon machines of a declarant (Equip), as the machine form
// saves them over the open bookkeeping: the number, each counter with both
// its number and its rate or neither, the accredited firm's CNPJ. A new
// machine gets its day rows in the open fiscal-coupon bookkeeping, one per
// day of the month, and a machine's counters not in use hold nothing there.
class EquipRules : public DatasetRules {
public:
    EquipRules(Interaction& ui, const BookkeepingKey& key) : m_ui(ui), m_key(key) {}

    void attach(Dataset& ds);

    void beforePost(Dataset& ds) override;
    void afterPost(Dataset& ds) override;
    QString onPostError(Dataset& ds, const DbError& e) override;

private:
    Interaction& m_ui;
    BookkeepingKey m_key;
};

// The day rows of the machines (EquipDia): empty figures are 0, and the
// discounts and cancellations of a counter never exceed its value.
class EquipDiaRules : public DatasetRules {
public:
    EquipDiaRules(Interaction& ui, const BookkeepingKey& key) : m_ui(ui), m_key(key) {}

    void attach(Dataset& ds);

    void beforePost(Dataset& ds) override;

private:
    Interaction& m_ui;
    BookkeepingKey m_key;
};

// Deletes a machine of the declarant with its day rows of the open
// declaration, reopening it when prepared, in one transaction. Refused
// (Rejection) when another declaration has day rows of the machine.
void ExcluiMaquina(Database& db, Interaction& ui, const BookkeepingKey& key, const QString& maqNum);
// "&Excluir" on the machines screen: the question, then ExcluiMaquina on the
// selected machine.
FrameOutcome ExcluiMaquinaNaTela(const FrameContext& ctx);

}  // namespace vardo
