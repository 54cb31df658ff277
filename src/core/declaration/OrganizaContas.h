#pragma once

#include <QString>

#include <functional>

namespace vardo {

class Database;
class DbError;
struct DeclarationKey;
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

// Which account codes the clean-up takes: those with a line break or an
// apostrophe (what the text export cannot carry), or also those with blanks
// around them. The clean-up turns line breaks and apostrophes into blanks and
// drops the blanks around the code.
enum class CodigosALimpar { Sujos, SujosOuComBrancos };

// The chart's codes, in one statement. Throws DbError.
void LimpaCodigosDoPlano(Database& db, CodigosALimpar quais);

// The movements' codes, one row at a time in declaration order, as a cleaned
// code may already exist in the row's bookkeeping: `feito` is told of every
// row whose code changes, with the code as it was and the update's failure
// (null when stored). A failure of the reading throws DbError.
void LimpaCodigosDosMovimentos(
    Database& db, CodigosALimpar quais,
    const std::function<void(const DeclarationKey& declaracao, const QString& antigo,
                             const DbError* falha)>& feito);

}  // namespace vardo
