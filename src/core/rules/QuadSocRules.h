#pragma once

#include "db/Dataset.h"

namespace vardo {

class Interaction;

// The partners of a professional society or accounting office. Each partner
// is also kept in the professionals list of the declarant's open
// bookkeepings of types 7 and 19, marked as a partner there.
class QuadSocRules : public DatasetRules {
public:
    QuadSocRules(Interaction& ui, int inscMun) : m_ui(ui), m_inscMun(inscMun) {}

    // Sets up the dataset over the declarant's partners, with these rules and
    // the field handlers of the partner grid.
    void attach(Dataset& ds);

    void onNewRecord(Dataset& ds) override;
    void beforeEdit(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
    void afterPost(Dataset& ds) override;
    void beforeDelete(Dataset& ds) override;
    QString onPostError(Dataset& ds, const DbError& e) override;

private:
    Interaction& m_ui;
    int m_inscMun;
    QString m_editedCnpj;  // the partner's CNPJ/CPF when the edit began
};

// The partners' shares of a declarant may add up to 100 % at most. The sum is
// compared in cents, so 0,01 + 65,40 + 34,59 makes 100 even when the binary
// sum lands a hair above it. Refuses (Rejeitar) with the program's message.
void CheckPartnerShares(double total);

// The same check over the declarant's saved partners (the register form,
// when its partners tab is saved).
void CheckSavedPartnerShares(Database& db, int inscMun);

}  // namespace vardo
