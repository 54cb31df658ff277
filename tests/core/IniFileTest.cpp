/*
 * Tests IniFile::parse, which turns INI text into sections of key/value pairs or refuses the text
 * with a reason. Lookups by section and key ignore case. section() keeps the keys as written, in
 * file order. Text that is not valid UTF-8 is read in the Windows code page, and malformed lines
 * are reported with their line number.
 */
#include "IniFile.h"

#include <gtest/gtest.h>

using namespace vardo;

TEST(IniFile, ReadsSectionsAndKeysWithoutRegardToCase) {
    QString why;
    // The input mixes a ';' comment line, CRLF line ends, a blank line, spaces around "=" and a
    // value that itself holds "=" and ";".
    const auto ini = IniFile::parse(
        "; comment\r\n[TIPO_BANCO]\r\nDRIVER NAME=QPSQL\r\n\r\n[dados_banco]\r\n"
        "HOST = db.local \r\nPASSWORD=a=b;c\r\n",
        &why);
    ASSERT_TRUE(ini) << why.toStdString();
    EXPECT_EQ(ini->value("tipo_banco", "driver name"), std::optional<QString>("QPSQL"));
    // Only the first "=" splits the line, so the value keeps "a=b;c" whole.
    EXPECT_EQ(ini->value("DADOS_BANCO", "password"), std::optional<QString>("a=b;c"));
    const auto pairs = ini->section("DADOS_BANCO");
    ASSERT_EQ(pairs.size(), 2u);
    // Keys keep their original case, and the spaces around both the key and the value are trimmed.
    EXPECT_EQ(pairs[0].first, "HOST");
    EXPECT_EQ(pairs[0].second, "db.local");
    // The third argument is returned when the section or key is missing.
    EXPECT_EQ(ini->value("NOPE", "x", "fallback"), "fallback");
}

TEST(IniFile, OlderFilesInTheWindowsCodePageAreRead) {
    QString why;
    // The single byte 0xE3 is not valid UTF-8, so the line is decoded as windows-1252.
    const auto ini = IniFile::parse("[S]\nNome=Jo\xe3o\n", &why);  // "João" in windows-1252
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->value("S", "Nome"), std::optional<QString>(QString::fromUtf8("João")));
}

TEST(IniFile, MalformedLinesAreRefusedWithTheirLineNumber) {
    // The cases are: a line with no "=", a key before any section, an unclosed section header, and
    // an empty key.
    const char* bad[] = {"[S]\njust text\n", "key=value\n", "[S\nk=v\n", "[S]\n=v\n"};
    for (const char* text : bad) {
        QString why;
        EXPECT_FALSE(IniFile::parse(text, &why)) << text;
        EXPECT_TRUE(why.startsWith("linha ")) << why.toStdString();
    }
}
