#pragma once

#include <QString>

namespace vardo {

// True when the text is a rich-text (RTF) document.
bool EhRtf(const QString& text);

// The readable text of an RTF document: paragraphs and line breaks kept,
// formatting, font and colour tables, pictures and other hidden groups
// dropped, \'xx escapes read in the Windows code page and \uN as Unicode.
// The authority's notices come in either plain or rich text.
QString TextoDeRtf(const QString& rtf);

}  // namespace vardo
