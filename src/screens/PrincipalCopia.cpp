// The main window's commands over the whole database: backup, restore, the
// reorganization and the table repair.
#include "Principal.h"

#include "CriaCopia.h"
#include "PaginaDeclarantes.h"
#include "Progresso.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Reorganizacao.h"
#include "Session.h"

namespace vardo {

void TfmPrincipal::makeBackup() {
    TfmCriaCopia form(m_session, this);
    form.exec();
}

bool TfmPrincipal::canRestore() const {
    return m_session.restoreAllowed();
}

void TfmPrincipal::restoreBackup() {
    if (refuseInXalm()) return;
    // Nothing may stay open on the database that is about to go.
    showPage(tsSelContri);
    TfmRestCopia form(m_session, this);
    form.exec();
    if (form.replaced()) afterDatabaseReplaced();
    showPage(tsSelContri);
}

void TfmPrincipal::reorganize() {
    if (refuseInXalm()) return;
    showPage(tsSelContri);
    Reorganizacao r;
    {
        DialogoProgresso progress(m_ui, this, QStringLiteral("Reorganização"));
        r = Reorganiza(m_session, &progress);
    }
    if (r == Reorganizacao::Reorganizada || r == Reorganizacao::Recarga) afterDatabaseReplaced();
}

void TfmPrincipal::repairTables() {
    if (refuseInXalm()) return;
    ReparaTabelas(m_session);
    showPage(tsSelContri);
}

void TfmPrincipal::afterDatabaseReplaced() {
    // The session started again on the new database; what the window showed
    // of the old one goes.
    releaseEntryPages();
    m_aberta.fecha();
    m_declarant = m_session.currentDeclarant();
    if (!m_session.db().isOpen()) {
        updateCommands();
        return;
    }
    reloadDeclarants(m_declarant);
    if (m_declarants->rowCount() == 0) {
        showStarted();  // the register of a new declarant takes over
        return;
    }
    showPage(tsSelContri);
}

}  // namespace vardo
