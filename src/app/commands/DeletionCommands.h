#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace vardo {

class Session;

// The deletions of declarations: one line of a declarant's declaration list
// (or one construction work of it), one annual declaration, and the old
// declarations of every declarant. The questions take --yes or --no.

// What is wrong with the arguments of delete-declaration, delete-annual and
// purge-declarations; empty when they may go on.
QString DeleteDeclarationRefusal(const QString& command, const QStringList& params);
QString DeleteAnnualRefusal(const QString& command, const QStringList& params);
QString PurgeDeclarationsRefusal(const QString& command, const QStringList& params);

int DeleteDeclaration(Session& s, const QStringList& params, QTextStream& out);
int DeleteAnnual(Session& s, const QStringList& params, QTextStream& out);
int PurgeDeclarations(Session& s, const QStringList& params, QTextStream& out);

}  // namespace vardo
