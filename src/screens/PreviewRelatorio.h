#pragma once

#include "declaration/DeclaracaoAnual.h"
#include "model/Declaration.h"
#include "rules/ReciboRules.h"

#include <vector>

class QWidget;

namespace vardo {

class Session;

// The printed reports of the keys in the print preview, from which the user
// prints. A key that names no report, or a database failure, is told
// instead.
void PreviewDclMensais(Session& session, const std::vector<DeclarationKey>& keys, QWidget* parent);
void PreviewRecibos(Session& session, const std::vector<ChaveRecibo>& chaves, QWidget* parent);
void PreviewDclAnuais(Session& session, const std::vector<DeclaracaoAnualKey>& chaves,
                      QWidget* parent);

}  // namespace vardo
