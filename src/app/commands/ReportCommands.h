#pragma once

#include "model/Declaration.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>
#include <vector>

namespace vardo {

class Session;

// report KIND KEYS... --pdf FILE: printed reports written to a PDF file. The
// kind comes first so each report reads its own keys; "mensal" takes one or
// more INSCMUN AAAAMM SEQ triples. "recibo" and "anual" are known names whose
// layouts are not built yet.
struct ReportRequest {
    QString kind;
    std::vector<DeclarationKey> keys;
    QString pdf;
};
std::optional<ReportRequest> ReportArgs(const QStringList& params, QString* why);
int Report(Session& s, const QStringList& params, QTextStream& out);

}  // namespace vardo
