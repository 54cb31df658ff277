/*
 * Answers questions without reading any input. confirm echoes the question with the label of the
 * preset answer (No or Cancelar when none was given) and returns it, and askText always gives no
 * text.
 */
#include "TerminalInteraction.h"

namespace vardo {

bool TerminalInteraction::confirm(const QString& text, Buttons buttons) {
    const bool yes = m_answer.value_or(false);
    const QString answer = buttons != Buttons::OkCancel
                               ? (yes ? QStringLiteral("Sim") : QStringLiteral("Não"))
                               : (yes ? QStringLiteral("OK") : QStringLiteral("Cancelar"));
    m_err << text << QStringLiteral(" [") << answer << QStringLiteral("]") << Qt::endl;
    return yes;
}

std::optional<QString> TerminalInteraction::askText(const QString& prompt, const QString&) {
    m_err << prompt << QStringLiteral(" [sem resposta]") << Qt::endl;
    return std::nullopt;
}

}  // namespace vardo
