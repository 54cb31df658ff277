/*
 * Checks AvaliaExpressao against a table of texts, each paired with the value it should give, or
 * with nullopt where the text must be refused.
 */
#include "rules/Expressao.h"

#include <gtest/gtest.h>

using namespace vardo;

TEST(Calculadora, EvaluatesWithDecimalCommaAndPrecedence) {
    struct Case {
        const char* text;
        // Empty where the text must be refused; EXPECT_EQ compares the optionals, so a refusal
        // must yield nullopt and not zero.
        std::optional<double> value;
    } cases[] = {
        {"1,5 + 2 * 3", 7.5},
        {"(1,5 + 2) * 3", 10.5},
        {"-2 * -3", 6},
        {"10 / 4", 2.5},
        {"1.000", 1000},
        {"1.234,50 * 5 / 100", 61.725},
        {"2,5 * 1.000.000", 2500000},
        {"12.5 + 1", 13.5},
        {"1.23.4", std::nullopt},
        {"1 / 0", std::nullopt},
        {"2 +", std::nullopt},
        {"(2", std::nullopt},
        {"2 x 3", std::nullopt},
        {"", std::nullopt},
        {"1,2,3", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AvaliaExpressao(QString::fromUtf8(c.text)), c.value) << c.text;
}
