/*
 * Adds a declarant from the file named by the first argument, inside WritesTelling, and prints its
 * registration with punctuation, so 123420 comes out as 001234-2-0.
 */
#include "DeclarantCommands.h"

#include "Arguments.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Rejection.h"
#include "Session.h"
#include "io/DeclarantFile.h"
#include "rules/FormatFloat.h"

namespace vardo {

int DeclarantAdd(Session& s, const QStringList& params, QTextStream& out) {
    Interaction& ui = s.ui();
    if (s.refuseInXalm()) return 1;
    int insc = 0;
    if (!WritesTelling(s, [&] { insc = AddDeclarantFromFile(s.db(), ui, params[0]); })) return 1;
    out << "declarant: " << FormatFloat(QStringLiteral("000000'-'0'-'0"), insc) << Qt::endl;
    return 0;
}

}  // namespace vardo
