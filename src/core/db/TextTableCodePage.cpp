#include "TextTableCodePage.h"

#include <optional>

namespace vardo::texttable {

namespace {

// The names a schema file may carry, by code page: every charset the text
// driver names is a single-byte one. ANSII850 is the driver's
// "ANSI INTL850": Windows (ANSI) characters with the 850 sort order, which is
// what the receipt schemas are given before the receipt is read. The plain
// "ascii" and "intl" drivers are the DOS code pages.
struct CharsetName {
    const char* name;
    const char* codec;
};
constexpr CharsetName kCharsetNames[] = {
    {"ANSIINTL", "windows-1252"}, {"ANSII850", "windows-1252"}, {"ANSISPAN", "windows-1252"},
    {"ANSISWED", "windows-1252"}, {"DBWINUS0", "windows-1252"}, {"DBWINWE0", "windows-1252"},
    {"BLLT1US0", "windows-1252"}, {"ANSI", "windows-1252"},     {"WINDOWS-1252", "windows-1252"},
    {"CP1252", "windows-1252"},   {"WIN1252", "windows-1252"},  {"intl850", "IBM850"},
    {"DB850US0", "IBM850"},       {"DB850PT0", "IBM850"},       {"DB850BR0", "IBM850"},
    {"CP850", "IBM850"},          {"IBM850", "IBM850"},         {"ascii", "IBM437"},
    {"intl", "IBM437"},           {"DB437US0", "IBM437"},       {"CP437", "IBM437"},
    {"IBM437", "IBM437"},
};

const char kWriteCodec[] = "windows-1252";

std::optional<QString> CodecForCharsetName(const QString& name) {
    for (const auto& n : kCharsetNames)
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(n.codec);
    return std::nullopt;
}

}  // namespace

const char kWriteCharsetEntry[] = "CharSet = \"ANSII850\"";

const CodePage* CharsetCodePage(const QString& charsetName) {
    const auto codec = charsetName.isEmpty() ? std::optional<QString>(QLatin1String(kWriteCodec))
                                             : CodecForCharsetName(charsetName);
    return codec ? CodePage::find(*codec) : nullptr;
}

}  // namespace vardo::texttable
