/*
 * Evaluates calculator text with a recursive-descent parser. sum handles + and -, product handles
 * * and / plus one more character for each, and factor handles unary minus, parentheses and
 * numbers. Each level calls the one below, so products bind tighter than sums and operators of one
 * level group left to right. Numbers are read by LerNumero. AvaliaExpressao runs a fresh Parser
 * over the text and drops any result that is not finite.
 */
#include "Expressao.h"

#include "rules/FieldHandlers.h"

#include <cmath>

namespace vardo {

namespace {
class Parser {
public:
    explicit Parser(const QString& t) : m_t(t) {}

    std::optional<double> parse() {
        auto v = sum();
        skip();
        // Text left after a complete expression fails the whole parse. For "2 3", sum reads 2,
        // skip stops at '3', and m_i is not at the end.
        if (!v || m_i != m_t.size()) return std::nullopt;
        return v;
    }

private:
    void skip() {
        while (m_i < m_t.size() && m_t[m_i].isSpace()) ++m_i;
    }
    bool take(QChar c) {
        skip();
        if (m_i < m_t.size() && m_t[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    std::optional<double> sum() {
        auto v = product();
        while (v) {
            if (take(QLatin1Char('+'))) {
                auto r = product();
                if (!r) return std::nullopt;
                *v += *r;
            } else if (take(QLatin1Char('-'))) {
                auto r = product();
                if (!r) return std::nullopt;
                *v -= *r;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> product() {
        auto v = factor();
        while (v) {
            if (take(QLatin1Char('*')) || take(QChar(0x00D7))) {
                auto r = factor();
                if (!r) return std::nullopt;
                *v *= *r;
            } else if (take(QLatin1Char('/')) || take(QChar(0x00F7))) {
                auto r = factor();
                // Division by zero is refused here rather than left to produce an infinity.
                if (!r || *r == 0) return std::nullopt;
                *v /= *r;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> factor() {
        // Unary minus recurses into factor, so "--2" gives 2 and "-2*3" negates only the 2. A
        // leading '+' reaches the number branch, finds no digits and fails.
        if (take(QLatin1Char('-'))) {
            auto v = factor();
            if (v) *v = -*v;
            return v;
        }
        if (take(QLatin1Char('('))) {
            auto v = sum();
            if (!v || !take(QLatin1Char(')'))) return std::nullopt;
            return v;
        }
        skip();
        // A number is read as a person writes it here: decimal comma and
        // thousands dots ("1.234,50"), the same reading as every amount field.
        QString number;
        // Digits, commas and dots are gathered greedily, and LerNumero alone decides whether they
        // form a number. "1.2.3" is gathered whole and then refused.
        while (m_i < m_t.size() &&
               (m_t[m_i].isDigit() || m_t[m_i] == QLatin1Char(',') || m_t[m_i] == QLatin1Char('.')))
            number += m_t[m_i++];
        if (number.isEmpty()) return std::nullopt;
        return LerNumero(number);
    }

    // Only a reference is held, so the Parser must not outlive the text; AvaliaExpressao uses it
    // within one expression.
    const QString& m_t;
    // The index of the next unread character, shared by every level of the descent.
    qsizetype m_i = 0;
};
}  // namespace

std::optional<double> AvaliaExpressao(const QString& text) {
    auto v = Parser(text).parse();
    // LerNumero refuses non-finite numbers, but a product of huge values can still overflow to
    // infinity; such a result is dropped here.
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace vardo
