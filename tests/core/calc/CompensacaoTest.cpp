/*
 * Checks Compensa on its own. It takes the request first, then draws on the balance up to the
 * limit, with limit and room cut to the cent.
 */
#include "calc/Compensacao.h"

#include <gtest/gtest.h>

using namespace vardo;

namespace {

// The compensation rule alone, on the worked cases of declarations and works.
TEST(Compensa, RequestFirstThenTheBalanceUpToTheLimit) {
    struct Case {
        const char* what;
        double limite, solicitado, saldo;
        bool carry;
        double comp, exced, saldoFinal;
    };
    const Case cases[] = {
        {"request and balance fill the limit", 800, 300, 900, true, 800, -500, 400},
        {"request above the limit carries the rest", 800, 1000, 0, true, 800, 200, 200},
        {"request above the limit, carried onto a balance", 800, 1000, 900, true, 800, 200, 1100},
        {"request above the limit, a work keeps its balance", 800, 1000, 900, false, 800, 200, 900},
        {"request and the whole balance fit", 800, 100, 50, true, 150, -50, 0},
        {"nothing to collect: all of the request is carried", 0, 250, 40, true, 0, 250, 290},
        {"the limit is cut to the cent", 80.0 * 0.1234, 100, 0, true, 9.87, 90.13, 90.13},
        {"room cut to the cent takes from the balance", 10.005, 0, 20, true, 10, -10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Excess is the request minus what was compensated. With carry, the new balance is balance
        // plus excess, e.g. 900 + (300 - 800) = 400. Without carry, the positive excess of 200
        // leaves the balance at 900.
        const Compensacao r = Compensa(c.limite, c.solicitado, c.saldo, c.carry);
        EXPECT_NEAR(r.ImpComp, c.comp, 1e-9);
        EXPECT_NEAR(r.ImpCompExced, c.exced, 1e-9);
        EXPECT_NEAR(r.Saldo, c.saldoFinal, 1e-9);
    }
}

}  // namespace
