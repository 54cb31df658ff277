/*
 * A monthly print list fixed to the sent state. A compet of 0 gives no starting key; otherwise the
 * key is built from inscMun, compet and seq.
 */
#include "ImpDeclEnv.h"

#include "model/Declaration.h"

namespace vardo {

TfmImpDeclEnv::TfmImpDeclEnv(Session& session, int inscMun, int compet, int seq, QWidget* parent)
    : TfmImpDclMensal(session, inscMun,
                      compet ? std::optional(DeclarationKey{inscMun, compet, seq}) : std::nullopt,
                      "fmImpDeclEnv", QStringLiteral("VARDO - Impressão de Declarações Enviadas"),
                      QString(Situacao::Enviada), parent) {}

}  // namespace vardo
