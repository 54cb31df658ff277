// The export of documents, a command of the main window.

#include "Principal.h"

#include "ExpDados.h"

namespace vardo {

void TfmPrincipal::exportData() {
    TfmExpDados form(m_session, this);
    form.exec();
}

}  // namespace vardo
