/*
 * Tests the check digits and the payment code, barcode and typed line built from a declaration,
 * with numbers that tie together across the cases. The two mod 11 digits of the payment code, the
 * mod 10 digit at the fourth barcode place and the mod 10 digit after each 11-digit block of the
 * typed line all appear among them. LimitesCodigoBarras says in words when a value, competence or
 * sequence does not fit.
 */
#include "print/CodigoBarras.h"

#include <gtest/gtest.h>

using namespace vardo;

namespace {

TEST(DigitoMod10, DoublesOddPositionsFromTheLeft) {
    struct Case {
        const char* digits;
        char check;
    };
    // The check brings the sum up to a multiple of ten. For "5", 10 - 9 = 1 gives 9; "18" sums 2 +
    // 8 = 10 and gives 0.
    const Case cases[] = {
        {"0", '0'},
        {"5", '9'},
        {"9", '1'},
        {"18", '0'},
        {"81", '2'},  // 8 doubled is 16 - 9 = 7, plus 1: 8
        {"81690000012", '5'},
        {"34563433202", '6'},
        {"8160000012345634332024041004303255000012342", '9'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigitoMod10(QLatin1String(c.digits)), QLatin1Char(c.check)) << c.digits;
}

TEST(DigitoMod11, WeightsTwoToNineFromTheRightAndZeroBelowTwo) {
    struct Case {
        const char* digits;
        int check;
    };
    // The check is 11 less the sum mod 11, with remainders 0 and 1 giving 0: "5" weighs 2, 10 mod
    // 11 is 10, so the check is 1. The last two rows are the payment code's first 13 and 14
    // digits, whose checks, 3 and 3, end it.
    const Case cases[] = {
        {"0", 0},
        {"1", 9},  // 2 mod 11 = 2: 11 - 2
        {"5", 1},
        {"6", 0},          // remainder 1 gives 0
        {"10", 8},         // 1 weighs 3
        {"10000000", 2},   // the eighth digit weighs 9
        {"100000000", 9},  // the ninth weighs 2 again
        {"3255000012342", 3},
        {"32550000123423", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigitoMod11(QLatin1String(c.digits)), c.check) << c.digits;
}

TEST(CodigoBarras, TheWorkedExample) {
    // Months are counted from 200301 as 1: (2024 - 2003) × 12 + 3 = 255.
    EXPECT_EQ(IndiceMes(202403), 255);
    EXPECT_EQ(IndiceMes(200301), 1);
    // The code is built from 3, the month index 255, sequence 00, the registration less its last
    // digit as 0012342, then the two mod 11 checks 3 and 3.
    EXPECT_EQ(CodArrecadacao(123420, 202403, 0), QStringLiteral("325500001234233"));
    const QString bar = CodigoBarras(123456, QDate(2024, 4, 10), 123420, 202403, 0);
    // Places 4 to 14 hold the amount in cents, 00000123456, places 19 to 26 the date 20240410, and
    // the last 13 the payment code's first 13 digits. Place 3 holds 9, the mod 10 check of the
    // other 43.
    EXPECT_EQ(bar, QStringLiteral("81690000012345634332024041004303255000012342"));
    EXPECT_EQ(LinhaDigitavel(bar),
              QStringList({QStringLiteral("816900000125"), QStringLiteral("345634332026"),
                           QStringLiteral("404100430325"), QStringLiteral("550000123426")}));
}

TEST(CodigoBarras, SequenceAndRegistrationFillTheirPlaces) {
    const QString code = CodArrecadacao(98765432, 208603, 21);
    // 208603 is month 999, seq 21 fills places 4 and 5, and 98765432 gives 9876543.
    EXPECT_EQ(code.left(13), QStringLiteral("3999219876543"));
    const QString bar = CodigoBarras(1, QDate(2086, 4, 10), 98765432, 208603, 21);
    EXPECT_EQ(bar.size(), 44);
    EXPECT_EQ(bar.mid(4, 11), QStringLiteral("00000000001"));
    EXPECT_EQ(bar.mid(31), code.left(13));
}

TEST(CodigoBarras, LimitsOfTheEncodingAreRefusedInWords) {
    // An empty text means the values fit: up to 2147483647 cents, competences 200301 to 208603
    // (months 1 to 999) and sequences up to 99.
    EXPECT_EQ(LimitesCodigoBarras(2147483647, 200301, 99), QString());
    EXPECT_EQ(LimitesCodigoBarras(0, 208603, 0), QString());
    EXPECT_EQ(LimitesCodigoBarras(2147483648, 202403, 0),
              QStringLiteral("O valor a pagar de R$ 21.474.836,48 excede o maior valor que o "
                             "código de barras da guia comporta (R$ 21.474.836,47). Procure a "
                             "Secretaria de Fazenda para obter a guia."));
    EXPECT_EQ(LimitesCodigoBarras(100, 200212, 0),
              QStringLiteral("Não é possível emitir guia de pagamento para a competência 12/2002: "
                             "o código de arrecadação comporta apenas as competências de Jan/2003 "
                             "a Mar/2086."));
    EXPECT_FALSE(LimitesCodigoBarras(100, 208604, 0).isEmpty());
    EXPECT_EQ(LimitesCodigoBarras(100, 202403, 100),
              QStringLiteral("Não é possível emitir guia de pagamento para a declaração de "
                             "sequência 100: o código de arrecadação comporta apenas as "
                             "sequências de 0 a 99."));
}

}  // namespace
