#pragma once

#include <QPageLayout>
#include <QString>

class QPainter;
class QPagedPaintDevice;

namespace vardo {

struct GuiaPagamento;

// The voucher's page: A4 portrait with 6.35 mm margins.
QPageLayout LayoutGuia();

// Paints one voucher. The painter's device gives the resolution; its origin is
// the top-left corner inside the page margins, as on a printer or a PDF writer
// whose page layout is LayoutGuia().
void DesenhaGuia(QPainter& painter, const GuiaPagamento& guia);

// Gives the device the voucher's page layout and paints the voucher on it (the
// print preview's printer, for one).
void ImprimeGuia(QPagedPaintDevice& device, const GuiaPagamento& guia);

// Writes the voucher as a one-page PDF file. False, with the reason in the
// program's words, when the file cannot be written.
bool GravaGuiaPdf(const QString& file, const GuiaPagamento& guia, QString* why = nullptr);

}  // namespace vardo
