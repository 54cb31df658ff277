#pragma once

#include <QString>

namespace vardo {

class Database;
class Interaction;
struct DeclaracaoAnualKey;

// Types a file of "key=value" lines into an annual declaration as its page
// does: "DclAnual.COLUMN=value" for the fields its forms let a person type,
// "InfEcoFin.MES.COLUMN=value" (MES 1 to 12) for the revenue of a month.
// Values are written as in the window (dates dd/mm/yyyy, decimal comma, a
// pick list's code, V or F for a check box). The declaration is opened as
// the page opens it, so an open one takes the register's snapshot; its own
// row goes first, then the months. A blank value, an unknown key, a sign in
// front of an amount or a refusal of the rules names the file line, and
// nothing is stored unless everything goes in (one transaction). Throws
// Rejection or DbError.
void AplicaArquivoDeclaracaoAnual(Database& db, Interaction& ui, const DeclaracaoAnualKey& key,
                                  const QString& path);

}  // namespace vardo
