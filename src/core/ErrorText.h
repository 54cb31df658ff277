#pragma once

#include <QString>

#include <functional>

class QFileDevice;

namespace vardo {

class DbError;
class Interaction;

// Runs an operation on register or entry data, telling a refusal (or a
// database failure) to the user; false when it did not go through.
bool TellRefusal(Interaction& ui, const std::function<void()>& operation,
                 const QString& databaseFile);

// The cause of a failed file operation in the user's language: the system's
// own texts ("No such file or directory") are English whatever the machine.
QString FileErrorText(const QString& path, const QFileDevice& file);

// What went wrong with the database file, for the user: a lock held by
// another program, a read-only file, a file that is no database, a full disk.
// Empty when the engine's error is none of the causes a person can act on.
QString DatabaseProblem(const DbError& error, const QString& databaseFile);

// DatabaseProblem when it names a cause, else the given fallback text.
QString DatabaseMessage(const DbError& error, const QString& databaseFile, const QString& fallback);

// The message for a database error during ordinary work: the cause when one
// is known, else the engine's words after "Erro no banco de dados".
QString DatabaseErrorText(const DbError& error, const QString& databaseFile);

// A server's English connection failure in the user's words, keeping the
// original after it for support.
QString ServerErrorText(const QString& engineText);

}  // namespace vardo
