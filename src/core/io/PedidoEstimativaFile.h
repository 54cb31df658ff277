#pragma once

#include <QString>

namespace vardo {

class Database;
class Interaction;

// Fills an existing estimate request from a file of "key=value" lines, as
// typed in the window (decimal comma): "PedEst.pdeValRecEst=...",
// "InfRegEst.SEQ.ireValor=..." and "ValRegEst.SEQ.COLUMN=..." (vreDesc,
// vreQuant, vreValUnit, vreValTot), SEQ being the line's number. Each row
// passes through its table's rules, so totals are computed as in the window.
// A blank value, an unknown key or line, or a refusal names the file line;
// nothing is stored unless every row goes in (one transaction). Throws
// Rejection or DbError.
void AplicaArquivoPedidoEstimativa(Database& db, int inscMun, int tipoAtiv, const QString& path);

}  // namespace vardo
