#pragma once

#include "declaration/DeclaracaoAnual.h"
#include "model/Declaration.h"
#include "rules/ReciboRules.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>
#include <vector>

namespace vardo {

class Session;

// report KIND KEYS... --pdf FILE: printed reports written to a PDF file. The
// kind comes first so each report reads its own keys: "mensal" takes one or
// more INSCMUN AAAAMM SEQ triples, "recibo" INSCMUN AAAAMM SEQ [TIPO] (M by
// default; an annual receipt names its base year), "anual" INSCMUN ANO SEQ.
struct ReportRequest {
    QString kind;
    std::vector<DeclarationKey> keys;  // mensal
    std::vector<ChaveRecibo> recibos;
    std::vector<DeclaracaoAnualKey> anuais;
    QString pdf;
};
std::optional<ReportRequest> ReportArgs(const QStringList& params, QString* why);
int Report(Session& s, const QStringList& params, QTextStream& out);

}  // namespace vardo
