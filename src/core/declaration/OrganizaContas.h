#pragma once

namespace vardo {

class Database;
class Interaction;
class Settings;

// What "Organizar Contas de Receita" came to.
enum class OrganizacaoContas {
    Cancelada,   // the user answered No to the question
    Organizada,  // "Contas reorganizadas com sucesso" was shown
    Falhou,      // the failure message was shown
};

// Repairs the chart of accounts and the account movements of every declarant
// so that their codes and names carry no line break nor apostrophe and the
// codes no blanks around them. A movement whose cleaned code already exists
// in its bookkeeping keeps its code and is named to the user when the
// declaration was already sent; so is a sent declaration whose codes were
// corrected. The back-office mode is refused by the caller.
OrganizacaoContas OrganizaContasReceita(Database& db, Interaction& ui, const Settings& settings);

}  // namespace vardo
