#pragma once

#include "db/Dataset.h"

#include <optional>

namespace vardo {

class Interaction;

// The declarant row itself: defaults of a new declarant and the checks that
// gather every finding into one message.
class CadContribRules : public DatasetRules {
public:
    explicit CadContribRules(Interaction& ui) : m_ui(ui) {}
    // The dataset over one declarant (0 for a new one).
    void attach(Dataset& ds, int inscMun);

    void onNewRecord(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
    QString onPostError(Dataset& ds, const DbError& e) override;

private:
    Interaction& m_ui;
};

// The person responsible for the declarant (one row per declarant).
class ContRespRules : public DatasetRules {
public:
    ContRespRules(Interaction& ui, int inscMun) : m_ui(ui), m_inscMun(inscMun) {}
    void attach(Dataset& ds);
    void beforePost(Dataset& ds) override;

private:
    Interaction& m_ui;
    int m_inscMun;
};

// Representatives before the tax office. Their rows do not enter the
// declarations, so posting them reopens nothing.
class RepresOrgFazRules : public DatasetRules {
public:
    explicit RepresOrgFazRules(int inscMun) : m_inscMun(inscMun) {}
    void attach(Dataset& ds);
    void beforePost(Dataset& ds) override;

private:
    int m_inscMun;
};

extern const char* const kDeclarantHasDeclarations;

// A telephone typed without parentheses ("5133334444", "51 3333-4444",
// "051 3333 4444") gets its area code written as the checks read it:
// "(51)3333-4444". Any other text is returned as it came, for the checks to judge.
QString NormalizaTelefone(const QString& text);

// The 27 state codes a declarant's address may hold, in alphabetical order.
const QStringList& SiglasUF();

// Entry rules of the declarant's fields, whoever types them (the register
// form, declarant-add); each refuses (Rejeitar) what the field cannot hold
// and gives the value to store, null for an empty text. (The CEP's is
// CEPSetText.)
// The declarant's UF: one of SiglasUF, in either case; stored upper-case.
QVariant UFSetText(const QString& text);
// Physical area in square metres: an amount from 0 to a thousand square
// kilometres.
QVariant AreaFisicaSetText(const QString& text);
// Month of constitution of a micro-enterprise: 1 to 12, or 0 for none.
QVariant MesConstMESetText(const QString& text);

// Deletes the declarant with every row of its register, in one transaction;
// refused (Rejeitar) while it has monthly or annual declarations. Throws
// DbError when the deletion fails, after rolling it all back.
void DeleteDeclarant(Database& db, int inscMun);

}  // namespace vardo

namespace vardo {

// What keeps a declarant's register from entering a prepared declaration, and
// the tab of the register form where it is put right.
struct RegisterProblem {
    QString message;
    QString tab;
};

// The register checks run again before a declaration is prepared: the
// declarant's and the responsible person's rows, the rates of the accounts
// and the partners of a professional society or accounting office.
// The dataset's row goes through its own checks as if the user had saved it
// again (a new row when there is none); the refusal's message, if any, with
// the row left as it was.
std::optional<QString> PostAgain(Dataset& ds);

std::optional<RegisterProblem> CheckRegisterComplete(Database& db, Interaction& ui, int inscMun);

}  // namespace vardo

namespace vardo {

// The economic-activity codes of a declarant being saved: no code repeated,
// and a principal service activity chosen once any of the first three is given.
void CheckActivityCodes(const Dataset& declarant);

// A declarant keeps at least one kind of bookkeeping: a register without one
// could never open a declaration.
bool TemTipoEscrituracao(const Dataset& declarant);
void CheckTipoEscrituracao(const Dataset& declarant);  // refuses without one

}  // namespace vardo
