#pragma once

#include "db/Dataset.h"

#include <optional>

namespace vardo {

class Interaction;

// The chart of service accounts of a bank. Its accounts are the rows a bank
// bookkeeping declares, so a renamed account is carried into the open ones.
class CtaServRules : public DatasetRules {
public:
    CtaServRules(Interaction& ui, int inscMun) : m_ui(ui), m_inscMun(inscMun) {}

    // Sets up the dataset over the declarant's accounts, with these rules and
    // the field handlers of the account grid.
    void attach(Dataset& ds);

    void onNewRecord(Dataset& ds) override;
    void beforeEdit(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
    void afterPost(Dataset& ds) override;
    void beforeDelete(Dataset& ds) override;
    QString onPostError(Dataset& ds, const DbError& e) override;

private:
    // How many of the declarant's accounts have the code, compared trimmed.
    int accountsWithCode(Database& db, const QString& code);

    Interaction& m_ui;
    int m_inscMun;
    QVariant m_editedCode;  // the account code when the edit began; null otherwise
    // Whether the declarant has codes stored with blanks around them (by an
    // older version), asked once: the rules store codes trimmed.
    std::optional<bool> m_untrimmedCodes;
};

// The current account row of a declarant that keeps a chart of accounts:
// code and description given, a rate above zero and not above the settings'
// ceiling. Refuses (Rejeitar) with the first finding. The row's post and the
// register form, when the accounts tab is left, both hold the row to it.
void ValidaContaDoPlano(Database& db, const Dataset& ds);

// Empties the declarant's chart of accounts ("Exclui todas as Contas"): the
// prepared declarations are reopened and every account row is deleted, in one
// transaction. The caller asks for confirmation first. Throws DbError after
// rolling everything back.
void DeleteAllAccounts(Database& db, Interaction& ui, int inscMun);

}  // namespace vardo
