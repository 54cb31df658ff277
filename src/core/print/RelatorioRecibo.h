#pragma once

#include "print/Relatorio.h"
#include "rules/ReciboRules.h"

#include <QString>

#include <optional>
#include <vector>

class QPagedPaintDevice;

namespace vardo {

class Database;
struct DadosRecibo;

// Lays out one receipt of delivery on a page of its own: what was delivered,
// by whom, the amounts declared, when the authority received it and its
// authentication, shown whole however long it is.
void MontaRecibo(Relatorio& r, const DadosRecibo& d);

// The printed receipts of the keys, in the order given. Nothing, with the
// reason, when a key names no stored receipt. Throws DbError.
std::optional<Relatorio> RelatorioRecibos(Database& db, const std::vector<ChaveRecibo>& chaves,
                                          QString* why);

// Paints the receipts on a device: the preview's printer, for one. False,
// with the reason, when a key names no receipt or the device cannot be
// painted. Throws DbError.
bool ImprimeRecibos(Database& db, const std::vector<ChaveRecibo>& chaves, QPagedPaintDevice& device,
                    QString* why);

// Writes them to one PDF file and gives its page count. Nothing is written
// when a key names no receipt. Throws DbError.
bool GravaRecibosPdf(Database& db, const std::vector<ChaveRecibo>& chaves, const QString& file,
                     int* paginas, QString* why);

}  // namespace vardo
