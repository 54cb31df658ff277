// The main window's commands over the authority's reference tables: the
// update and the SELIC viewer.
#include "Principal.h"

#include "AtuTabs.h"
#include "QuadroAviso.h"

#include "Session.h"

namespace vardo {

void TfmPrincipal::updateTables() {
    if (refuseInXalm()) return;
    // Nothing may stay open on tables that are about to be replaced.
    showPage(tsSelContri);
    ResultadoAtualizacao r;
    {
        TfmAtuTabs form(m_session, m_ui, this);
        form.exec();
        r = form.resultado();
    }
    if (r.desfecho == ResultadoAtualizacao::Desfecho::Cancelada) {
        reloadDeclarants(m_declarant);
        showPage(tsSelContri);
        return;
    }
    // The session started again on the updated tables.
    afterDatabaseReplaced();
    if (r.desfecho == ResultadoAtualizacao::Desfecho::FalhaCarga) {
        // The user was told to put the copy back before going on.
        quit();
        return;
    }
    if (r.avisoNovo) {
        TfmQuadroAviso board(m_session.home(), this);
        board.exec();
    }
}

void TfmPrincipal::showSelicTable() {
    TfmTabAtuMon viewer(m_session, this);
    viewer.exec();
}

}  // namespace vardo
