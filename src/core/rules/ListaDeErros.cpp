#include "rules/ListaDeErros.h"

#include "Rejection.h"

namespace vardo {

void Rejeitar(const QString& message) {
    throw Rejection(message);
}

void ListaDeErros::add(const QString& message) {
    // The heading is written with the first finding only, so an empty list
    // stays empty and rejectIfAny() can tell there is nothing to say.
    if (m_text.isEmpty())
        m_text = QStringLiteral("Corrija os seguintes erros antes de gravar suas alterações:") +
                 QLatin1Char('\n') + QLatin1Char('\n');
    else
        m_text += QLatin1Char('\n');
    m_text += QStringLiteral("  -") + message;
}

void ListaDeErros::rejectIfAny() const {
    if (!m_text.isEmpty()) Rejeitar(m_text);
}

// Concatenated rather than arg()-formatted: a caption is plain text and must
// not be read as a place-holder pattern.
QString NaoInformado(const QString& caption) {
    return caption + QStringLiteral(" não foi informado");
}

}  // namespace vardo
