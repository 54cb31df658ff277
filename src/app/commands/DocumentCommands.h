#pragma once

#include <QStringList>
#include <QTextStream>

namespace vardo {

class Session;

// import-documents: a file of services provided, taken, or account balances
// into the open declarations its lines name.
int ImportDocuments(Session& s, const QStringList& params, QTextStream& out);

}  // namespace vardo
