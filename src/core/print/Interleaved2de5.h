#pragma once

#include <QString>

#include <vector>

namespace vardo {

// One bar of a linear bar code, in modules (narrow-bar widths) from the left.
struct Barra {
    double x = 0;
    double largura = 0;
};

// The bars of an Interleaved 2 of 5 symbol of an even number of digits, with
// no check digit added and no text, and the symbol's width in modules. Empty
// when the text cannot be encoded.
struct SimboloBarras {
    std::vector<Barra> barras;
    double modulos = 0;
};
SimboloBarras Interleaved2de5(const QString& digits);

}  // namespace vardo
