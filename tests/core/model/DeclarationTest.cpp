/*
 * Tests the fixed tables of bookkeeping types and entry tabs and the texts given to sequence
 * numbers and states; no database is used.
 */
#include "TestHome.h"

#include "model/Bookkeeping.h"
#include "model/Declaration.h"

#include <gtest/gtest.h>

using namespace vardo;

namespace {

// Codes outside 1 to 20 give type 0, and each code 1 to 20 comes back unchanged through Escrit's
// code.
TEST(Bookkeeping, TypeByCode) {
    EXPECT_EQ(TypeByCode(0), 0);
    EXPECT_EQ(TypeByCode(21), 0);
    EXPECT_EQ(TypeByCode(-1), 0);
    EXPECT_EQ(TypeByCode(11), 11);
    for (int code = 1; code <= 20; ++code) EXPECT_EQ(Escrit(TypeByCode(code)).code, code);
}

// Type 0 is the empty entry. Every type 1 to 20 lists at least one screen, every screen is a tab
// Pasta finds, and Pasta knows only codes 1 to 29.
TEST(Bookkeeping, EveryScreenOfEveryTypeIsAnEntryTab) {
    EXPECT_STREQ(Escrit(0).description, "");
    for (int t = 1; t <= 20; ++t) {
        EXPECT_FALSE(Escrit(t).screens.empty()) << t;
        for (int code : Escrit(t).screens) EXPECT_NE(Pasta(code), nullptr) << t << ":" << code;
    }
    for (int code = 1; code <= 29; ++code) EXPECT_EQ(Pasta(code)->code, code);
    EXPECT_EQ(Pasta(0), nullptr);
    EXPECT_EQ(Pasta(30), nullptr);
}

// Sequence 0 is the original and 1 to 20 are complementary ones keeping their number. From 21 on
// they are rectifying ones numbered from 1, so 23 is the third. An unknown state has no text.
TEST(Declaration, SequenceAndStateTexts) {
    struct Case {
        int seq;
        const char* text;
        const char* kind;
    } cases[] = {{0, "Original", "Normal"},
                 {3, "Complementar 3", "Complementar"},
                 {20, "Complementar 20", "Complementar"},
                 {21, "Retificadora 1", "Retificadora"},
                 {22, "Retificadora 2", "Retificadora"},
                 {23, "Retificadora 3", "Retificadora"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SequenceText(c.seq), QString::fromUtf8(c.text)) << c.seq;
        EXPECT_EQ(SequenceKindText(c.seq), QString::fromUtf8(c.kind)) << c.seq;
    }
    EXPECT_EQ(StateText("A"), "Aberta");
    EXPECT_EQ(StateText("F"), "Fechada");
    EXPECT_EQ(StateText("P"), "Preparada");
    EXPECT_EQ(StateText("E"), "Enviada");
    EXPECT_EQ(StateText("R"), "Retificada");
    EXPECT_EQ(StateText("X"), "");
}

}  // namespace
