#pragma once

#include <QString>

namespace vardo {

class Database;
class Interaction;

// Registers the declarant a file describes (see FieldFile for the shape of
// the file): the declarant's own columns by name ("ctrNome=Loja Um"),
// "ContResp.<coluna>" for the person responsible, and "QuadSoc.N.<coluna>",
// "DocFisc.N.<coluna>" and "CtaServ.N.<coluna>" for the N-th partner,
// document series or account. Through the same rules as the register form,
// all of it or nothing (one transaction): the declarant row first, then each
// detail row in the order of the file. A refused field is named with its
// file line, and so is a refused detail row (with its first line). Returns
// the new declarant's registration number; throws Rejection or DbError,
// leaving nothing behind.
int AddDeclarantFromFile(Database& db, Interaction& ui, const QString& path);

}  // namespace vardo
