/*
 * Builds and caches code-page tables from Qt's decoders and uses them for table-driven decoding
 * and strict encoding. find decodes each of the 256 bytes once, keeping a reverse map for bytes
 * 0x80 and above; decode, encode and missing only read these tables, which live as long as the
 * program.
 */
#include "CodePage.h"

#include <QStringDecoder>

#include <memory>
#include <string>

namespace vardo {

const CodePage* CodePage::find(const QString& codec) {
    // Keyed by the name as given, so two spellings of one code page build two tables; unknown
    // names are not cached.
    static std::unordered_map<std::string, std::unique_ptr<CodePage>> cache;
    const std::string key = codec.toStdString();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    QStringDecoder decoder(codec.toLatin1().constData());
    if (!decoder.isValid()) return nullptr;
    auto page = std::make_unique<CodePage>();
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const QString s = decoder.decode(QByteArrayView(&byte, 1));
        // A byte that does not decode to exactly one UTF-16 unit maps to U+FFFD and stays out of
        // the reverse map.
        const char16_t c = s.size() == 1 ? s[0].unicode() : char16_t(0xFFFD);
        page->m_toUnicode[size_t(b)] = c;
        // When two bytes decode to one character, the first byte wins; bytes below 0x80 encode as
        // themselves.
        if (b >= 0x80 && c != 0xFFFD && !page->m_fromUnicode.count(c))
            page->m_fromUnicode[c] = byte;
    }
    return cache.emplace(key, std::move(page)).first->second.get();
}

const CodePage& CodePage::windows1252() {
    static const CodePage* page = find(QStringLiteral("windows-1252"));
    return *page;
}

QString CodePage::decode(QByteArrayView bytes) const {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) d[i] = QChar(m_toUnicode[uchar(bytes[i])]);
    return out;
}

bool CodePage::encode(QStringView text, QByteArray& out) const {
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            out.append(char(c));
            continue;
        }
        auto it = m_fromUnicode.find(c);
        if (it == m_fromUnicode.end()) return false;
        out.append(it->second);
    }
    return true;
}

QString CodePage::missing(QStringView text) const {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 || m_fromUnicode.count(c)) continue;
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        return text.mid(i, pair ? 2 : 1).toString();
    }
    return {};
}

}  // namespace vardo
