#pragma once

#include <QString>

#include <optional>

namespace vardo {

class Database;
class Interaction;

// The register checks run before a declaration is verified or prepared: the
// declarant's and the responsible person's rows go through their own rules as
// if saved again, then the rates of the accounts and the partners of a
// professional society or accounting office. The first failing check shows
// its message and gives the register form's page where it is put right
// ("Dados do Declarante", "Responsável", "Contas de Receitas" or "Quadro
// Societário"); nothing when the register is complete.
std::optional<QString> VerifyRegister(Database& db, Interaction& ui, int inscMun);

// After the register form was shown on "Dados do Declarante" and closed, the
// responsible person is checked as well; a failure shows its message and gives
// "Responsável".
std::optional<QString> VerifyResponsible(Database& db, Interaction& ui, int inscMun);

extern const char* const kDeclaracaoVerificada;  // "Declaração verificada!"

}  // namespace vardo
