// The main window's commands over the authority's reference tables: the
// update and the SELIC viewer.
#include "Principal.h"

#include "AtuTabs.h"
#include "ImpDados.h"
#include "QuadroAviso.h"

#include "Session.h"

namespace vardo {

void TfmPrincipal::importData() {
    if (refuseInXalm()) return;
    // An entry page left open would show the documents as they were.
    if (!showPage(tsSelDec)) return;
    TfmImpDados form(m_session, this);
    form.exec();
    showPage(tsSelDec);
}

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
        showPage(tsSelContri);
        return;
    }
    if (r.desfecho == ResultadoAtualizacao::Desfecho::FalhaCarga) {
        // The failed load was rolled back and the user told so: the window
        // carries on over the tables as they were.
        afterDatabaseReplaced();
        return;
    }
    // The new notice first: with no declarant the start-up that follows
    // opens the register of a new one.
    if (r.avisoNovo) {
        TfmQuadroAviso board(m_session.home(), this);
        board.exec();
    }
    // The session started again on the updated tables.
    afterDatabaseReplaced();
}

void TfmPrincipal::showSelicTable() {
    TfmTabAtuMon viewer(m_session, this);
    viewer.exec();
}

}  // namespace vardo
