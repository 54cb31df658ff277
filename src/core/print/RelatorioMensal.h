#pragma once

#include "model/Declaration.h"
#include "print/Relatorio.h"

#include <QString>

#include <optional>
#include <vector>

class QPagedPaintDevice;

namespace vardo {

class Database;
class ListCache;
struct DeclaracaoMensalImpressa;

// Lays out one monthly declaration: each bookkeeping on pages of its own under
// the declarant's header, its sections, its calculation summary, and at the
// end the declaration's compensation summary.
void MontaDeclaracaoMensal(Relatorio& r, const DeclaracaoMensalImpressa& d);

// The printed monthly declarations of the keys, in the order given. Nothing,
// with the reason, when a key names no declaration. Throws DbError.
std::optional<Relatorio> RelatorioDclMensais(Database& db, const ListCache& lists,
                                             const std::vector<DeclarationKey>& keys, QString* why);

// Paints the declarations on a device: the preview's printer, for one.
// False, with the reason, when a key names no declaration or the device
// cannot be painted. Throws DbError.
bool ImprimeDclMensais(Database& db, const ListCache& lists,
                       const std::vector<DeclarationKey>& keys, QPagedPaintDevice& device,
                       QString* why);

// Writes them to one PDF file and gives its page count. Nothing is written
// when a key names no declaration. Throws DbError.
bool GravaDclMensaisPdf(Database& db, const ListCache& lists,
                        const std::vector<DeclarationKey>& keys, const QString& file, int* paginas,
                        QString* why);

}  // namespace vardo
