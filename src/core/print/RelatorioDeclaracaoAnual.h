#pragma once

#include "declaration/DeclaracaoAnual.h"
#include "print/Relatorio.h"

#include <QString>

#include <optional>
#include <vector>

class QPagedPaintDevice;

namespace vardo {

class Database;
class ListCache;
struct DadosDeclaracaoAnual;

// Lays out one annual declaration from a new page: the declarant's snapshot,
// the declaration's choices and period, the twelve months of revenue with
// their totals, the accounting figures, the diverse information and the
// partners, representatives and accountant. A table without rows is left out.
void MontaDeclaracaoAnual(Relatorio& r, const DadosDeclaracaoAnual& d);

// The printed annual declarations of the keys, in the order given. Nothing,
// with the reason, when a key names no declaration. Throws DbError.
std::optional<Relatorio> RelatorioDclAnuais(Database& db, const ListCache& lists,
                                            const std::vector<DeclaracaoAnualKey>& chaves,
                                            QString* why);

// Paints the declarations on a device: the preview's printer, for one.
// False, with the reason, when a key names no declaration or the device
// cannot be painted. Throws DbError.
bool ImprimeDclAnuais(Database& db, const ListCache& lists,
                      const std::vector<DeclaracaoAnualKey>& chaves, QPagedPaintDevice& device,
                      QString* why);

// Writes them to one PDF file and gives its page count. Nothing is written
// when a key names no declaration. Throws DbError.
bool GravaDclAnuaisPdf(Database& db, const ListCache& lists,
                       const std::vector<DeclaracaoAnualKey>& chaves, const QString& file,
                       int* paginas, QString* why);

}  // namespace vardo
