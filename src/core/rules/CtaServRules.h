#pragma once

#include "db/Dataset.h"

#include <QHash>

#include <optional>

namespace vardo {

class Interaction;

// How many accounts of a declarant have a code, compared without the blanks
// around it: " 1.01" and "1.01" are one account to the bank bookkeeping that
// declares it. Whether a declarant has codes stored with blanks (by an older
// version) is asked once per declarant; codes stored since are trimmed.
class CodigosDoPlano {
public:
    int contas(Database& db, int inscMun, const QString& code);

private:
    QHash<int, bool> m_untrimmedCodes;
};

// An account code or description that may travel in a declaration: no tab,
// no line break (CR LF) and no apostrophe.
bool TextoDeContaAceito(const QString& text);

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
    Interaction& m_ui;
    int m_inscMun;
    QVariant m_editedCode;  // the account code when the edit began; null otherwise
    CodigosDoPlano m_codigos;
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
