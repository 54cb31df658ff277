#pragma once

#include "model/Declaration.h"

#include <vector>

class QWidget;

namespace vardo {

class Session;

// The printed monthly declarations of the keys in the print preview, from
// which the user prints. A key that names no declaration, or a database
// failure, is told instead.
void PreviewDclMensais(Session& session, const std::vector<DeclarationKey>& keys, QWidget* parent);

}  // namespace vardo
