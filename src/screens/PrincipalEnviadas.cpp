// The export and import of sent declarations, commands of the main window.

#include "Principal.h"

#include "ExpDeclEnv.h"
#include "ImportaDeclEnv.h"

namespace vardo {

void TfmPrincipal::exportSent() {
    TfmExpDeclEnv form(m_session, this);
    form.exec();
}

void TfmPrincipal::importSent() {
    if (refuseInXalm()) return;
    // Nothing may stay open on a declaration the import may replace.
    if (!showPage(tsSelContri)) return;
    TfmImportaDeclEnv form(m_session, this);
    form.exec();
    showPage(tsSelContri);
    reloadDeclarants(m_declarant);
}

}  // namespace vardo
