#pragma once

#include <QStringList>
#include <QTextStream>

namespace vardo {

class Session;

// Registers a declarant from "column=value" lines, through the same rules as
// the register form, all of it or nothing.
int DeclarantAdd(Session& s, const QStringList& params, QTextStream& out);

}  // namespace vardo
