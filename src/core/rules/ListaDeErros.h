#pragma once

#include <QString>

namespace vardo {

// Refuses the current operation with the program's message. The caller never
// gets control back: the message is shown once by whoever catches the
// Rejection, and the record being edited keeps the user's values.
[[noreturn]] void Rejeitar(const QString& message);

// Gathers every problem of a record so the user sees them all in one message
// instead of fixing them one refusal at a time.
class ListaDeErros {
public:
    void add(const QString& message);
    bool isEmpty() const { return m_text.isEmpty(); }
    QString text() const { return m_text; }
    // Refuses with the whole list when anything was added; does nothing otherwise.
    void rejectIfAny() const;

private:
    QString m_text;
};

// "<caption> não foi informado", the message of every missing mandatory value.
QString NaoInformado(const QString& caption);

}  // namespace vardo
