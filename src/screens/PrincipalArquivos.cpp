// The declarant and receipt files, commands of the main window.

#include "Principal.h"

#include "ArquivoForms.h"

namespace vardo {

void TfmPrincipal::exportDeclarant() {
    TfmDclExport form(m_session, this);
    form.exec();
}

void TfmPrincipal::importDeclarants() {
    if (refuseInXalm()) return;
    // The list the new declarants join is the one in view while they load.
    showPage(tsSelContri);
    TfmDclImport form(m_session, this);
    form.exec();
    showPage(tsSelContri);
}

void TfmPrincipal::exportReceipt() {
    TfmExpRecEnt form(m_session, this);
    form.exec();
}

void TfmPrincipal::importReceipts() {
    if (refuseInXalm()) return;
    showPage(tsSelContri);
    TfmImpRcbEnt form(m_session, this);
    form.exec();
    showPage(tsSelContri);
}

}  // namespace vardo
