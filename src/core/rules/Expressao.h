#pragma once

#include <QString>

#include <optional>

namespace vardo {

// Evaluates what is typed into the calculator: + - * / and parentheses over
// numbers written as amounts are typed (decimal comma, thousands dots, see
// LerNumero). Nothing for a malformed expression or a division by zero.
std::optional<double> AvaliaExpressao(const QString& text);

}  // namespace vardo
