/*
 * Runs the register checks and the responsible-person check while a PreparationScope is held, so
 * rows saved again unchanged leave prepared declarations alone. A failure shows its message
 * through ui and returns the page to open; an empty optional means the check passed.
 */
#include "VerificaCadastro.h"

#include "Interaction.h"
#include "db/Dataset.h"
#include "entry/RulesRegistry.h"
#include "model/Reopen.h"
#include "rules/CadContribRules.h"

namespace vardo {

const char* const kDeclaracaoVerificada = "Declaração verificada!";

std::optional<QString> VerifyRegister(Database& db, Interaction& ui, int inscMun) {
    // The rows are saved again unchanged: that must not send the declarant's
    // prepared declarations back to "A".
    PreparationScope unchanged;
    const std::optional<RegisterProblem> problem = CheckRegisterComplete(db, ui, inscMun);
    if (!problem) return std::nullopt;
    ui.error(problem->message);
    return problem->tab;
}

std::optional<QString> VerifyResponsible(Database& db, Interaction& ui, int inscMun) {
    PreparationScope unchanged;
    Dataset ds(db, QStringLiteral("ContResp"));
    const auto rules = AttachTableRules(QStringLiteral("ContResp"), ds, ui, inscMun);
    // rules stays attached to ds while PostAgain runs, and its refusal text, if any, decides the
    // result.
    if (const auto refusal = PostAgain(ds)) {
        ui.error(*refusal);
        return QStringLiteral("Responsável");
    }
    return std::nullopt;
}

}  // namespace vardo
