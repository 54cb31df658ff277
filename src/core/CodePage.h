#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>
#include <unordered_map>

namespace vardo {

// A single-byte code page as a table of its 256 characters, built once from
// Qt's decoder, so that what decodes is exactly what encodes back. Unlike
// QStringEncoder, which puts the byte 0x1A (SUB) in place of a character the
// page lacks, encoding here refuses such a character: files the authority
// reads never carry a control byte for a letter.
class CodePage {
public:
    // The code page Qt knows by that name ("windows-1252", "IBM850"), or
    // nullptr. Tables are made on first use and live as long as the program.
    static const CodePage* find(const QString& codec);
    // The Windows code page of every file written for the authority.
    static const CodePage& windows1252();

    QString decode(QByteArrayView bytes) const;
    // Appends the text in the code page; false at the first character the
    // page lacks (what came before it is appended).
    bool encode(QStringView text, QByteArray& out) const;
    // The first character of the text that the page lacks (both halves of a
    // character beyond the 16-bit range), or empty when it has them all.
    QString missing(QStringView text) const;

private:
    std::array<char16_t, 256> m_toUnicode{};
    std::unordered_map<char16_t, char> m_fromUnicode;  // characters 0x80 and above only
};

}  // namespace vardo
