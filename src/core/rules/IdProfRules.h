#pragma once

#include "rules/LancamentoRules.h"

namespace vardo {

class Interaction;

extern const char* const kSocioPeloCadastro;
// A partner is taken off in the register's partner list, not on the professionals screen.
extern const char* const kSocioNaoExcluivel;

// Whether the partner mark of the professionals may be typed: only in a
// rectifying declaration; elsewhere partners come from the declarant's
// register.
bool SocioEditavel(const BookkeepingKey& key);

// The professionals of a professional society or accounting office
// ("Profissionais", IdProf rows). A partner's row of a first declaration
// belongs to the register: changing, posting again or deleting it is
// refused and the row put back. A professional needs a valid CNPJ/CPF, a
// name and a formation, and is listed once.
class IdProfRules : public LancamentoRules {
public:
    IdProfRules(Interaction& ui, const BookkeepingKey& key) : LancamentoRules(ui, key) {}

    void attach(Dataset& ds);
    void onNewRecord(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
    void beforeDelete(Dataset& ds) override;
    QString onPostError(Dataset& ds, const DbError& e) override;
};

}  // namespace vardo
