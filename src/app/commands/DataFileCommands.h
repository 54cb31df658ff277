#pragma once

#include "io/ExportaDocumentos.h"

#include <QStringList>
#include <QTextStream>

#include <optional>

namespace vardo {

class Session;

// The commands over the text files exchanged with other systems: the export
// of documents and the import of charts of accounts. Each runs on the opened
// program with arguments the dispatch has checked.

// export-documents INSCMUN[,INSCMUN...] AAAAMM AAAAMM --to DIR
// [--separator tab|lt]: what to export; nothing, and `why`, when wrong.
std::optional<PedidoExportacao> ExportDocumentsArgs(const QStringList& params, QString* why);
int ExportDocuments(Session& s, const QStringList& params, QTextStream& out);

// import-accounts INSCMUN (--from INSCMUN | FILE).
struct ImportAccountsRequest {
    int inscMun = 0;      // the declarant whose register the import starts from
    int origem = 0;       // the chart copied, with --from
    QString origemTexto;  // as typed, for the messages
    QString arquivo;      // the account file, without --from
};
std::optional<ImportAccountsRequest> ImportAccountsArgs(const QStringList& params, QString* why);
int ImportAccounts(Session& s, const QStringList& params, QTextStream& out);

}  // namespace vardo
