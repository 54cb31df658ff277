#include "io/FieldFile.h"

#include "ErrorText.h"
#include "Rejection.h"
#include "db/Dataset.h"
#include "db/TableDef.h"
#include "rules/ListaDeErros.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>

namespace vardo {

namespace {

// No register value is longer than a few hundred characters; a line past
// this is refused before more of it is read into memory.
constexpr qsizetype kMaxLine = 4096;

struct ReadFailed {};

[[noreturn]] void RefuseLine(const QString& path, int line, const QString& why) {
    Rejeitar(FileLineMessage(path, line, why));
}

// The lines of a file, read a block at a time. A line ends in LF, CR LF or
// a lone CR (old Macintosh files).
class LineReader {
public:
    explicit LineReader(QIODevice& in) : m_in(in) {}

    // The next line without its ending, at most kMaxLine bytes of it
    // (tooLong tells that more was skipped); false at the end of the file.
    bool next(QByteArray& line, bool& tooLong) {
        line.clear();
        tooLong = false;
        bool any = false;
        for (;;) {
            if (m_pos == m_block.size()) {
                m_block = m_in.read(1 << 16);
                m_pos = 0;
                if (m_block.isEmpty()) {
                    if (!m_in.atEnd()) throw ReadFailed{};
                    return any;
                }
            }
            const char* data = m_block.constData();
            if (m_skipLf) {
                m_skipLf = false;
                if (data[m_pos] == '\n') {
                    ++m_pos;
                    continue;
                }
            }
            any = true;
            qsizetype end = m_pos;
            while (end < m_block.size() && data[end] != '\n' && data[end] != '\r') ++end;
            const qsizetype room = kMaxLine - line.size();
            if (end - m_pos > room) tooLong = true;
            line.append(data + m_pos, std::min(end - m_pos, room));
            if (end == m_block.size()) {
                m_pos = end;
                continue;
            }
            m_skipLf = data[end] == '\r';
            m_pos = end + 1;
            return true;
        }
    }

private:
    QIODevice& m_in;
    QByteArray m_block;
    qsizetype m_pos = 0;
    bool m_skipLf = false;  // a CR ended the last line; an LF right after it belongs to it
};

bool HasHighBytes(const QByteArray& bytes) {
    for (char c : bytes)
        if (uchar(c) >= 0x80) return true;
    return false;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing past U+10FFFF, no sequence cut short.
bool ValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uint code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + length > n) return false;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return false;
        if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace

QString FileLineMessage(const QString& path, int line, const QString& why) {
    return QStringLiteral("Arquivo %1, linha %2: %3").arg(path).arg(line).arg(why);
}

FieldFile FieldFile::read(const QString& path, const Resolver& resolve) {
    FieldFile f;
    f.m_name = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Rejeitar(QStringLiteral("Não foi possível ler o arquivo %1: %2")
                     .arg(path, FileErrorText(path, file)));

    auto refuse = [&](int line, const QString& why) { RefuseLine(path, line, why); };
    QHash<QString, size_t> rowIndex;  // row id -> position in m_rows

    int firstInvalid = 0;   // first line that is not UTF-8
    bool utf8Seen = false;  // some line has UTF-8 beyond ASCII
    LineReader lines(file);
    QByteArray bytes;
    bool tooLong = false;
    int n = 0;
    try {
        while (lines.next(bytes, tooLong)) {
            ++n;
            if (n == 1 && bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
            if (HasHighBytes(bytes)) {
                if (!tooLong && ValidUtf8(bytes))
                    utf8Seen = true;
                else if (!tooLong && firstInvalid == 0)
                    firstInvalid = n;
            }
            const QByteArray line = bytes.trimmed();
            if (line.isEmpty() || line.startsWith('#') || line.startsWith(';')) continue;
            const qsizetype eq = line.indexOf('=');
            if (eq <= 0) refuse(n, QStringLiteral("esperado campo=valor"));
            const QString key = QString::fromLatin1(line.left(eq).trimmed());
            Target t;
            try {
                t = resolve(key);
            } catch (const Rejection& r) {
                refuse(n, r.message());
            }
            auto it = rowIndex.constFind(t.rowId);
            if (it == rowIndex.constEnd()) {
                it = rowIndex.insert(t.rowId, f.m_rows.size());
                f.m_rows.push_back({t.rowId, t.table, n, {}});
            }
            Row& row = f.m_rows[*it];
            if (tooLong) {
                // Refused by the column's own check where the column is text.
                try {
                    CheckColumnText(*t.table, t.column, QString::fromUtf8(line.mid(eq + 1)));
                } catch (const Rejection& r) {
                    refuse(n, r.message());
                }
                refuse(n,
                       QStringLiteral("linha longa demais (mais de %1 caracteres)").arg(kMaxLine));
            }
            for (const Field& other : row.fields)
                if (other.column == t.column)
                    refuse(n, QStringLiteral("campo repetido: %1 (já informado na linha %2)")
                                  .arg(key)
                                  .arg(other.line));
            const QByteArray value = line.mid(eq + 1).trimmed();
            row.fields.push_back({t.column, n, f.m_values.size(), value.size()});
            f.m_values.append(value);
        }
    } catch (const ReadFailed&) {
        Rejeitar(QStringLiteral("Não foi possível ler o arquivo %1: %2")
                     .arg(path, FileErrorText(path, file)));
    }
    if (firstInvalid > 0 && utf8Seen)
        refuse(firstInvalid,
               QStringLiteral("o texto não é UTF-8, mas outras linhas do arquivo são; grave o "
                              "arquivo inteiro em UTF-8 ou em Windows-1252"));
    f.m_windows1252 = firstInvalid > 0;
    f.m_values.squeeze();
    return f;
}

QString FieldFile::value(const Field& field) const {
    const QByteArrayView bytes(m_values.constData() + field.offset, field.length);
    if (!m_windows1252) return QString::fromUtf8(bytes).trimmed();
    QStringDecoder cp1252("windows-1252");
    return QString(cp1252.decode(bytes)).trimmed();
}

int FieldFile::lineOf(const Row& row, int column) {
    for (const Field& f : row.fields)
        if (f.column == column) return f.line;
    return 0;
}

}  // namespace vardo
