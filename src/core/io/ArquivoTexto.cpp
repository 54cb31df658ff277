#include "io/ArquivoTexto.h"

#include "CodePage.h"
#include "rules/ListaDeErros.h"

#include <QDir>
#include <QFileInfo>

#include <QStringEncoder>

namespace vardo {

namespace {

constexpr qint64 kBloco = 1 << 16;

}  // namespace

LinhasDeArquivo::LinhasDeArquivo(const QString& path) : m_file(path) {
    if (!m_file.open(QIODevice::ReadOnly)) return;
    // One pass to count the lines and to learn how the text is written: a
    // file that is valid UTF-8 with letters beyond ASCII came from a system
    // that writes UTF-8; anything else is the Windows code page.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QStringDecoder check(QStringDecoder::Utf8);
    bool beyondAscii = false;
    char last = '\n';
    qint64 total = 0;
    while (true) {
        const QByteArray chunk = m_file.read(kBloco);
        if (chunk.isEmpty()) break;
        total += chunk.size();
        m_linhas += int(chunk.count('\n'));
        if (!check.hasError()) {
            for (char c : chunk)
                if (static_cast<unsigned char>(c) >= 0x80) {
                    beyondAscii = true;
                    break;
                }
            // decode() only converts when its result is taken as a string.
            const QString decoded = check.decode(chunk);
        }
        last = chunk.back();
    }
    if (m_file.error() != QFileDevice::NoError) return;
    if (total > 0 && last != '\n') ++m_linhas;
    // A sequence cut off at the end of the file is an error too.
    if (!check.hasError()) {
        const QString rest = check.decode(QByteArray());
    }
    m_utf8 = beyondAscii && !check.hasError();
    m_file.seek(0);
    if (m_utf8 && m_file.peek(3) == QByteArray("\xEF\xBB\xBF", 3)) m_file.read(3);
    m_aberto = true;
}

bool LinhasDeArquivo::proxima(QString& line) {
    if (!m_aberto || m_file.atEnd()) return false;
    m_bytes = m_file.readLine();
    if (m_bytes.isEmpty() && m_file.error() != QFileDevice::NoError) {
        m_erro = true;
        return false;
    }
    if (m_bytes.endsWith('\n')) m_bytes.chop(1);
    if (m_bytes.endsWith('\r')) m_bytes.chop(1);
    line = m_utf8 ? QString::fromUtf8(m_bytes) : CodePage::windows1252().decode(m_bytes);
    return true;
}

bool GravadorDeLinhas::abre(const QString& path) {
    m_file.setFileName(path);
    m_erro = false;
    m_buffer.clear();
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void GravadorDeLinhas::escreve(const QString& line) {
    const CodePage& page = CodePage::windows1252();
    const qsizetype before = m_buffer.size();
    if (!page.encode(line, m_buffer)) {
        m_buffer.truncate(before);
        // Encode what the page has, a "?" for each character it lacks.
        for (qsizetype i = 0; i < line.size(); ++i) {
            const qsizetype width = line[i].isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
            const QStringView ch = QStringView(line).mid(i, width);
            if (!page.missing(ch).isEmpty()) {
                m_buffer += '?';
            } else {
                QByteArray one;
                page.encode(ch, one);
                m_buffer += one;
            }
            i += width - 1;
        }
    }
    m_buffer += "\r\n";
    if (m_buffer.size() >= kBloco) {
        if (m_file.write(m_buffer) != m_buffer.size()) m_erro = true;
        m_buffer.clear();
    }
}

bool GravadorDeLinhas::fecha() {
    if (!m_file.isOpen()) return false;
    if (!m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size()) m_erro = true;
    m_buffer.clear();
    if (m_erro) {
        m_file.cancelWriting();
        return false;
    }
    return m_file.commit();
}

QString GravaListaDeErros(const QString& lista, const QString& pasta, const QString& nome) {
    const QString destino = QDir(pasta).absoluteFilePath(nome);
    if (!QDir().mkpath(pasta))
        Rejeitar(QStringLiteral("Não foi possível criar a pasta %1.")
                     .arg(QDir::toNativeSeparators(pasta)));
    if (QFileInfo(lista).absoluteFilePath() == QFileInfo(destino).absoluteFilePath())
        return destino;
    // Copied beside the older list first, so a failed copy loses neither.
    const QString novo = destino + QStringLiteral(".novo");
    QFile::remove(novo);
    if (!QFile::copy(lista, novo) || (QFile::exists(destino) && !QFile::remove(destino)) ||
        !QFile::rename(novo, destino)) {
        QFile::remove(novo);
        Rejeitar(QStringLiteral("Não foi possível gravar a lista de erros em %1.")
                     .arg(QDir::toNativeSeparators(destino)));
    }
    return destino;
}

}  // namespace vardo
