/*
 * Checks that EhRtf tells RTF from plain text and that TextoDeRtf keeps only the visible text.
 * Header groups and control words go, \par becomes a line break, hex and Unicode escapes become
 * characters and escaped braces stay.
 */
#include "io/TextoRtf.h"

#include <gtest/gtest.h>

using namespace vardo;

TEST(TextoRtf, KeepsTheWordsAndParagraphsAndDropsTheRest) {
    const QString rtf = QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Msftedit 5.41;}"
        "\\viewkind4\\uc1\\pard\\f0\\fs20 Aviso: o prazo de \\b mar\\'e7o\\b0  foi "
        "prorrogado.\\par\r\nConsulte {\\cf1 o site} \\{KFZ\\} \\u8364?10,00.\\par\r\n}");
    EXPECT_TRUE(EhRtf(rtf));
    EXPECT_EQ(TextoDeRtf(rtf),
              QStringLiteral("Aviso: o prazo de março foi prorrogado.\nConsulte o site {KFZ} "
                             "€10,00."));
    EXPECT_FALSE(EhRtf(QStringLiteral("Aviso simples")));
}
