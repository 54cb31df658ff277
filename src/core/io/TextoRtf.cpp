/*
 * Detects RTF text and extracts its readable text in a single character scan. TextoDeRtf keeps a
 * stack of hide flags, one per open group, and each new group copies its parent's flag, so a
 * hidden destination hides everything nested in it. Hidden lists the words that hide a group when
 * they open it. Paragraph, line and tab words become newlines and tabs, escaped characters are
 * decoded, and every other control word is dropped.
 */
#include "TextoRtf.h"

#include <QStringDecoder>

#include <vector>

namespace vardo {

namespace {

// Groups whose content is never shown.
bool Hidden(const QString& word) {
    static const char* const kHidden[] = {"fonttbl",
                                          "colortbl",
                                          "stylesheet",
                                          "info",
                                          "pict",
                                          "header",
                                          "footer",
                                          "headerl",
                                          "headerr",
                                          "footerl",
                                          "footerr",
                                          "generator",
                                          "listtable",
                                          "listoverridetable",
                                          "rsidtbl",
                                          "themedata",
                                          "colorschememapping",
                                          "datastore",
                                          "latentstyles",
                                          "xmlnstbl",
                                          "object",
                                          "fldinst"};
    // Matching is exact and case-sensitive, and a listed word hides a group only when it is that
    // group's first token.
    for (const char* h : kHidden)
        if (word == QLatin1String(h)) return true;
    return false;
}

}  // namespace

bool EhRtf(const QString& text) {
    // Leading whitespace is ignored, and only the "{\rtf" prefix is checked.
    return text.trimmed().startsWith(QLatin1String("{\\rtf"));
}

QString TextoDeRtf(const QString& rtf) {
    QString out;
    // The bottom entry stands for text outside any group and is never popped, so an unmatched '}'
    // cannot empty the stack.
    std::vector<bool> skip{false};
    QStringDecoder cp1252("windows-1252");
    int ucSkip = 1;       // characters after \uN standing in for readers without Unicode
    int pendingSkip = 0;  // of those, still to drop
    // Set by '{' and cleared by the next token, so 'first' tells whether that token opens its
    // group.
    bool groupStart = false;
    const qsizetype n = rtf.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = rtf[i];
        if (c == u'{') {
            skip.push_back(skip.back());
            groupStart = true;
            continue;
        }
        if (c == u'}') {
            if (skip.size() > 1) skip.pop_back();
            groupStart = false;
            continue;
        }
        const bool first = groupStart;
        groupStart = false;
        // Raw line breaks in RTF carry no content; output breaks come only from \par and \line.
        if (c == u'\r' || c == u'\n') continue;
        // Each emitted piece counts as one character against pendingSkip, so a fallback written as
        // \'xx is dropped as a single character.
        auto put = [&](const QString& s) {
            if (pendingSkip > 0) {
                --pendingSkip;
                return;
            }
            if (!skip.back()) out += s;
        };
        if (c != u'\\') {
            put(QString(c));
            continue;
        }
        if (i + 1 >= n) break;
        const QChar d = rtf[++i];
        if (d == u'\\' || d == u'{' || d == u'}') {
            put(QString(d));
        } else if (d == u'\'') {
            const QString hex = rtf.mid(i + 1, 2);
            // Both hex digits are stepped over even when they fail to parse, in which case nothing
            // is output.
            i += 2;
            bool ok = false;
            const char byte = char(hex.toInt(&ok, 16));
            if (ok) put(cp1252.decode(QByteArray(1, byte)));
        } else if (d == u'*') {
            // The group is hidden when \* opens it, and also when \* appears anywhere inside a
            // nested group.
            if (first || skip.size() > 1) skip.back() = true;  // an optional destination
        } else if (d == u'~') {
            put(QString(QChar(0x00A0)));
        } else if (d.isLetter()) {
            qsizetype j = i;
            while (j < n && rtf[j].isLetter()) ++j;
            const QString word = rtf.mid(i, j - i);
            qsizetype k = j;
            if (k < n && (rtf[k] == u'-' || rtf[k].isDigit())) {
                ++k;
                while (k < n && rtf[k].isDigit()) ++k;
            }
            const QString number = rtf.mid(j, k - j);
            if (k < n && rtf[k] == u' ') ++k;  // the delimiter belongs to the word
            // This is one before the end of the parameter because the for loop adds one.
            i = k - 1;
            if (first && Hidden(word)) {
                skip.back() = true;
            } else if (word == QLatin1String("par") || word == QLatin1String("line")) {
                if (!skip.back()) out += u'\n';
            } else if (word == QLatin1String("tab")) {
                if (!skip.back()) out += u'\t';
            } else if (word == QLatin1String("uc")) {
                ucSkip = number.toInt();
            } else if (word == QLatin1String("u")) {
                int code = number.toInt();
                if (code < 0) code += 65536;
                put(QString(QChar(char16_t(code))));
                // This is set after the put, so the Unicode character itself is kept and the next
                // ucSkip characters are dropped.
                pendingSkip = ucSkip;
            }
        }
    }
    while (out.endsWith(u'\n')) out.chop(1);
    return out;
}

}  // namespace vardo
