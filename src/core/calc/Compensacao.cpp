/*
 * Splits a requested compensation against a limit and a carried balance, rounding through
 * ArredValor wherever the limit caps the result.
 */
#include "calc/Compensacao.h"

#include "rules/Validacoes.h"

namespace vardo {

Compensacao Compensa(double limite, double solicitado, double saldo, bool carryExcess) {
    Compensacao c;
    c.Saldo = saldo;
    if (solicitado > limite) {
        c.ImpComp = ArredValor(limite);
        c.ImpCompExced = solicitado - c.ImpComp;
        if (carryExcess) c.Saldo = saldo + c.ImpCompExced;
        return c;
    }
    c.ImpComp = solicitado;
    const double room = limite - c.ImpComp;
    // Example: limite 80, solicitado 50, saldo 20 gives room 30, which covers the balance, so
    // ImpComp 70, ImpCompExced -20 and Saldo 0.
    if (room >= saldo) {
        c.ImpComp += saldo;
        c.ImpCompExced = -saldo;
        c.Saldo = 0;
    } else {
        c.ImpCompExced = ArredValor(-room);
        c.ImpComp = ArredValor(limite);
        c.Saldo = saldo + c.ImpCompExced;
    }
    return c;
}

}  // namespace vardo
