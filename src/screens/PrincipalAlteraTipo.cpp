#include "AlteraTpEscrit.h"
#include "PaginaDeclaracoes.h"
#include "Principal.h"

#include "Session.h"
#include "declaration/DeclarationList.h"

namespace vardo {

// An open or prepared line of a type that converts, in the contributor's
// mode only.
bool TfmPrincipal::canChangeBookkeepingType() const {
    if (currentPage() != Pagina::Declaracoes) return false;
    const int row = m_declarations->currentRow();
    if (m_declarations->kind() != TipoDeclaracao::Mensal || row < 0) return false;
    return ChangeTypeAllowed(m_declarations->line(row), m_session.mode() == OperatingMode::Contrib);
}

void TfmPrincipal::changeBookkeepingType() {
    if (refuseInXalm() || !canChangeBookkeepingType()) return;
    const DeclarationLine line = m_declarations->line(m_declarations->currentRow());
    const OrigemAlteracao origem{{line.inscMun, line.compet, line.seq}, line.tipoEsc};
    const int novo = RunAlteraTpEscrit(m_session.db(), m_ui, origem, this);
    if (novo == 0) return;
    // The line now shows the new type, open again.
    reloadDeclarations();
    m_declarations->selectLine(line.compet, line.seq, novo);
    updateCommands();
}

}  // namespace vardo
