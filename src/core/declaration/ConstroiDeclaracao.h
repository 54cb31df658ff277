#pragma once

#include "model/Declaration.h"

#include <QString>

namespace vardo {

class Database;
class Interaction;

// Where a new declaration's checks and rows are read from.
inline QString DeclarantWhere(int inscMun) {
    return QStringLiteral("ctrInscMun = %1").arg(inscMun);
}
inline QString CompetWhere(int inscMun, int compet) {
    return QStringLiteral("ctrInscMun = %1 and dcmCompet = %2").arg(inscMun).arg(compet);
}

// The outcome of the checks of "&Incluir": where the bookkeepings go and which ones.
struct PlanoNovaDeclaracao {
    int tipo = 0;  // the chosen type
    int seq = 0;
    bool nova = false;        // the competence has no DclMensal row yet
    bool grupoTipos = false;  // only the chosen type; otherwise every enabled type
};

// Builds the rows of the new declaration `key` inside the caller's
// transaction: a rectifying copy of the declaration it rectifies, or the
// DclMensal row (when the competence has none) and the bookkeeping of the
// chosen type, or of every enabled one, with what each carries over from the
// months before. False when the person cancelled a question on the way (the
// caller rolls back). Refuses (Rejeitar) or throws DbError.
bool ConstroiDeclaracao(Database& db, Interaction& ui, const DeclarationKey& key,
                        const PlanoNovaDeclaracao& plano, bool retificadora, bool semMovimento);

}  // namespace vardo
