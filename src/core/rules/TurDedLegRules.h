#pragma once

#include "db/Dataset.h"
#include "model/Declaration.h"

namespace vardo {

class Interaction;

// The legal deductions of a travel agency (frame TfrDclMensTurDedLeg, entry
// tab 6): airfare and per diem passed on to others, entered against the
// bookkeeping's own services provided. The documents themselves belong to
// the services-provided screen: here they are neither added nor deleted.
class TurDedLegRules : public DatasetRules {
public:
    TurDedLegRules(Interaction& ui, const BookkeepingKey& key) : m_ui(ui), m_key(key) {}

    // Gives the dataset these rules; the frame has already chosen the
    // bookkeeping's services provided.
    void attach(Dataset& ds);

    void onNewRecord(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
    void afterPost(Dataset& ds) override;
    void beforeDelete(Dataset& ds) override;

    // The screen's "Base de Cálculo": the value less per diem and airfare.
    static double BaseCalculo(const Dataset& ds, int row);

private:
    Interaction& m_ui;
    BookkeepingKey m_key;
};

}  // namespace vardo
