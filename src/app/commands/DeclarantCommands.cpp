#include "DeclarantCommands.h"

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
    try {
        insc = AddDeclarantFromFile(s.db(), ui, params[0]);
    } catch (const Rejection& r) {
        ui.error(r.message());
        return 1;
    } catch (const DbError& e) {
        ui.error(DatabaseMessage(
            e, s.db().params().databaseName,
            QStringLiteral("Erro ao gravar no banco de dados: %1").arg(e.engineText())));
        return 1;
    }
    out << "declarant: " << FormatFloat(QStringLiteral("000000'-'0'-'0"), insc) << Qt::endl;
    return 0;
}

}  // namespace vardo
