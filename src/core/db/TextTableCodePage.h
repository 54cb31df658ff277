#pragma once

// The character sets of text tables: the code page a schema file names, and
// the one every export writes.

#include "CodePage.h"

#include <QString>

namespace vardo::texttable {

// The character-set entry an export writes, as the reception server reads it
// in a package and writes it in a receipt: ANSI INTL850, the Windows code
// page. Older files say CHARSET = ANSIINTL, which reads the same. A schema
// without the entry is read as windows-1252 too.
extern const char kWriteCharsetEntry[];

// The code page of a schema file's CHARSET entry (without regard to case);
// windows-1252 when the entry is empty; nullptr when the name is unknown.
const CodePage* CharsetCodePage(const QString& charsetName);

}  // namespace vardo::texttable
