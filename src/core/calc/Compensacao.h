#pragma once

namespace vardo {

// The outcome of compensating a tax: what was applied, what is left over and
// the balance carried on.
struct Compensacao {
    double ImpComp = 0;  // compensation applied
    // Requested beyond what could be applied (positive), or the part of the
    // carried balance that was consumed (negative).
    double ImpCompExced = 0;
    double Saldo = 0;  // balance carried to the next competence
};

// The one compensation rule of declarations and construction works: the
// requested compensation reduces the tax by at most the limit (80 % of what
// is to be collected, as each caller computes it); when the request fits, the
// carried balance fills the room left under the limit. A request beyond the
// limit applies the limit cut to the cent; carryExcess adds what was left
// over to the balance (the declaration's account does, a work's own rules
// decide for themselves).
Compensacao Compensa(double limite, double solicitado, double saldo, bool carryExcess);

}  // namespace vardo
