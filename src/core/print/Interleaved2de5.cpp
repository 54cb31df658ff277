/*
 * Turns a digit string into Interleaved 2 of 5 bars with the zint library. It encodes without
 * text, border or quiet zone, renders the vector output and rescales the rectangles to module
 * units. Any failure returns an empty symbol.
 */
#include "print/Interleaved2de5.h"

#include <zint.h>

#include <memory>

namespace vardo {

SimboloBarras Interleaved2de5(const QString& digits) {
    SimboloBarras s;
    // The symbol is freed on every return path by ZBarcode_Delete.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) return s;
    symbol->symbology = BARCODE_C25INTER;
    symbol->show_hrt = 0;  // the typed line is printed apart
    symbol->whitespace_width = 0;
    symbol->border_width = 0;
    const QByteArray data = digits.toLatin1();
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                        int(data.size())) >= ZINT_ERROR)
        return s;
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector) return s;
    // The vector output is in X-dimensions times the scale; back to modules.
    const double unit = symbol->vector->width / symbol->width;
    if (unit <= 0) return s;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next)
        s.barras.push_back({r->x / unit, r->width / unit});
    s.modulos = symbol->width;
    return s;
}

}  // namespace vardo
