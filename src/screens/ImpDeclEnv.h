#pragma once

#include "ImpDclMensal.h"

namespace vardo {

// "VARDO - Impressão de Declarações Enviadas": the declarant's sent monthly
// declarations, the open one's line chosen; several may be chosen for the
// printed monthly declaration.
class TfmImpDeclEnv : public TfmImpDclMensal {
    Q_OBJECT
public:
    // `compet`, `seq`: the declaration open in the main window (0: none).
    TfmImpDeclEnv(Session& session, int inscMun, int compet, int seq, QWidget* parent = nullptr);
};

}  // namespace vardo
