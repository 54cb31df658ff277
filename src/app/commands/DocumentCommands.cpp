/*
 * Imports a file of documents through ImportaDocumentos inside WritesTelling, then prints how many
 * lines were imported and rejected, and names the error list file only when some line was
 * rejected.
 */
#include "commands/DocumentCommands.h"

#include "Session.h"
#include "commands/Arguments.h"
#include "io/ImportaDocumentos.h"

namespace vardo {

int ImportDocuments(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const std::optional<ImportDocumentsRequest> r = ImportDocumentsArgs(params, &why);
    // Arguments that do not parse and the back-office refusal both end with exit 1, before
    // anything is written.
    if (!r || s.refuseInXalm()) return 1;
    ResultadoImportacao result;
    if (!WritesTelling(
            s, [&] { result = ImportaDocumentos(s, r->tipo, r->arquivo, r->separador, r->erros); }))
        return 1;
    out << "importados: " << result.importados << Qt::endl;
    out << "rejeitados: " << result.rejeitados << Qt::endl;
    if (result.rejeitados > 0) out << "lista de erros: " << r->erros << Qt::endl;
    return 0;
}

}  // namespace vardo
