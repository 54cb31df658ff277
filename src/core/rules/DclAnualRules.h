#pragma once

#include "db/Dataset.h"
#include "model/Declaration.h"

namespace vardo {

class Interaction;

// The messages of the annual declaration's fields.
extern const char* const kAnoIncorreto;      // "O ano informado esta incorreto."
extern const char* const kDataNaoValida;     // "A data digitado não é uma data válida."
extern const char* const kPeriodoInvertido;  // "A data final é inferior à data inicial."
extern const char* const
    kPeriodoForaDoAno;  // "Os limites do periodo devem estar dentro do ano base."

// A year typed for a base year or an exercise: a whole number above 2002.
// Refuses (Rejeitar) with kAnoIncorreto.
int AnoDeclaracaoAnual(const QString& text);

// Only an open annual declaration ("A") is changed, snapshotted or deleted.
bool DeclaracaoAnualEditavel(const QString& situacao);

// The annual declaration's own row (DclAnual), over the key's declarant,
// base year (key.compet) and sequence (key.seq). The exercise is a year
// after 2002; the declared period lies inside the base year and its start
// is not after its end, checked as each date is typed and again when the row
// is stored; only an open declaration takes changes.
class DclAnualRules : public DatasetRules {
public:
    DclAnualRules(Interaction&, const BookkeepingKey&) {}

    void attach(Dataset& ds);
    void beforeEdit(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
};

// The twelve months of revenue by sector (InfEcoFin) of one annual
// declaration. The months are the declaration's own: none is added or
// taken away, and they change only while it is open and the company was
// not inactive the whole period.
class InfEcoFinRules : public DatasetRules {
public:
    InfEcoFinRules(Interaction&, const BookkeepingKey& key) : m_key(key) {}

    void attach(Dataset& ds);
    void onNewRecord(Dataset& ds) override;
    void beforeEdit(Dataset& ds) override;
    void beforeDelete(Dataset& ds) override;

private:
    BookkeepingKey m_key;
};

// The revenue columns of a month, in the order the page shows them.
const QStringList& ReceitasAnuais();

}  // namespace vardo
