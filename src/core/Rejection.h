#pragma once

#include <QString>

#include <stdexcept>

namespace vardo {

// A rule refused what the user asked for. The message is the program's own
// text, shown once; whatever the operation did so far is rolled back by the
// Transaction guards it unwinds through.
class Rejection : public std::runtime_error {
public:
    explicit Rejection(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

}  // namespace vardo
