/*
 * Runs an FTP session over one libcurl easy handle. conecta creates and configures the handle and
 * logs in with a request that transfers nothing. lista and baixa then reuse that handle through
 * perform, which resets the per-request options and sends the received data to memory or a file
 * through a Sink. Both need a successful conecta first, and every failure leaves its text in
 * m_erro. desconecta, also run by the destructor, cleans the handle up.
 */
#include "ClienteFtp.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <curl/curl.h>

#include <mutex>

namespace vardo {

// Owns the easy handle and the buffer libcurl fills with error detail; the buffer lives as long as
// the handle that points at it.
struct ClienteFtp::Handle {
    CURL* curl = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    ~Handle() {
        if (curl) curl_easy_cleanup(curl);
    }
};

namespace {

struct Sink {
    QByteArray* memory = nullptr;
    QFile* file = nullptr;
};

// Returning fewer bytes than were given makes libcurl abort the transfer. That happens when the
// file write falls short or no sink is set.
size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const qint64 n = qint64(size * count);
    if (sink->memory) {
        sink->memory->append(data, n);
        return size_t(n);
    }
    return sink->file && sink->file->write(data, n) == n ? size_t(n) : 0;
}

// A slow server must not leave the window frozen: while a transfer goes on
// (or waits), the window repaints. Typing and clicks wait for the end.
int KeepWindowPainted(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Returning 0 lets the transfer go on; without an application object there is nothing to
    // repaint.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return 0;
}

// Percent-encodes the name's UTF-8 bytes for the URL path; if escaping fails, the name is used as
// it is.
QString Escaped(CURL* curl, const QString& name) {
    const QByteArray raw = name.toUtf8();
    char* e = curl_easy_escape(curl, raw.constData(), int(raw.size()));
    const QString out = e ? QString::fromUtf8(e) : name;
    curl_free(e);
    return out;
}

}  // namespace

ClienteFtp::ClienteFtp(const ContaFtp& conta) : m_conta(conta), m_h(std::make_unique<Handle>()) {
    // libcurl's global setup runs once per process, before the first handle, however many clients
    // are made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

ClienteFtp::~ClienteFtp() {
    desconecta();
}

bool ClienteFtp::perform(const QString& url, bool listing, QByteArray* memory,
                         const QString& localPath) {
    CURL* c = m_h->curl;
    // Cleared so that an earlier failure's detail is not reported with this one.
    m_h->error[0] = '\0';
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    // Options stay on the handle between calls, so each call sets the listing, body and sink anew.
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, listing ? 1L : 0L);
    // When there is no sink, no body is asked for; conecta uses this to log in only.
    curl_easy_setopt(c, CURLOPT_NOBODY, (!memory && localPath.isEmpty()) ? 1L : 0L);
    Sink sink;
    QFile file;
    if (memory) {
        sink.memory = memory;
    } else if (!localPath.isEmpty()) {
        file.setFileName(localPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_erro = QStringLiteral("O arquivo %1 não pode ser gravado: %2")
                         .arg(localPath, file.errorString());
            return false;
        }
        sink.file = &file;
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = curl_easy_perform(c);
    // Closed before returning, so baixa can rename the finished file.
    if (file.isOpen()) file.close();
    if (rc != CURLE_OK) {
        const QString detail = QString::fromLocal8Bit(m_h->error).trimmed();
        m_erro = QString::fromUtf8(curl_easy_strerror(rc));
        if (!detail.isEmpty() && detail != m_erro) m_erro += QStringLiteral(" (%1)").arg(detail);
        return false;
    }
    return true;
}

bool ClienteFtp::conecta() {
    // A second call drops the earlier connection first.
    desconecta();
    m_h->curl = curl_easy_init();
    if (!m_h->curl) {
        m_erro = QStringLiteral("a biblioteca de FTP não pôde ser iniciada");
        return false;
    }
    CURL* c = m_h->curl;
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_h->error);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, KeepWindowPainted);
    // libcurl calls the progress callback only with NOPROGRESS off.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_PORT, long(m_conta.port));
    // libcurl copies string options, so these locals may end with the function.
    const QByteArray user = m_conta.user.toUtf8();
    const QByteArray secret = m_conta.secret.toUtf8();
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, secret.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(m_conta.waitMs));
    // The wait is given in whole seconds, rounded up: 30000 ms gives 30 and 1500 ms gives 2.
    curl_easy_setopt(c, CURLOPT_FTP_RESPONSE_TIMEOUT, long((m_conta.waitMs + 999) / 1000));
    // A transfer that stops moving for the waiting time is given up.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long((m_conta.waitMs + 999) / 1000));
    // Connecting and logging in without a transfer: the folder the login lands in.
    if (!perform(QStringLiteral("ftp://%1/").arg(m_conta.host), false, nullptr, {})) {
        desconecta();
        return false;
    }
    // Set only after the login succeeded; lista and baixa refuse to run without it.
    m_conectado = true;
    return true;
}

bool ClienteFtp::lista(const QString& mask, QStringList* names) {
    if (!m_conectado) {
        m_erro = QStringLiteral("não conectado");
        return false;
    }
    QByteArray text;
    // The plain name list: servers differ in whether they take a mask, so the
    // mask is applied here.
    if (!perform(QStringLiteral("ftp://%1/").arg(m_conta.host), true, &text, {})) return false;
    // The mask becomes a case-insensitive pattern for the whole name, so "*.TXT" matches
    // "dados.txt".
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                QRegularExpression::CaseInsensitiveOption);
    names->clear();
    for (const QByteArray& line : text.split('\n')) {
        // trimmed also drops the carriage return of lines ending in CR LF.
        QString name = QString::fromUtf8(line.trimmed());
        // Some servers answer the list with paths.
        if (name.contains(QLatin1Char('/'))) name = name.section(QLatin1Char('/'), -1);
        if (!name.isEmpty() && re.match(name).hasMatch()) names->append(name);
    }
    return true;
}

bool ClienteFtp::baixa(const QString& name, const QString& localPath) {
    if (!m_conectado) {
        m_erro = QStringLiteral("não conectado");
        return false;
    }
    // The download goes to a side file first, so a broken transfer never leaves a partial file at
    // localPath.
    const QString partial = localPath + QStringLiteral(".parcial");
    QFile::remove(partial);
    const QString url = QStringLiteral("ftp://%1/%2").arg(m_conta.host, Escaped(m_h->curl, name));
    if (!perform(url, false, nullptr, partial)) {
        QFile::remove(partial);
        return false;
    }
    // QFile::rename does not overwrite, so the old file is removed first.
    QFile::remove(localPath);
    if (!QFile::rename(partial, localPath)) {
        QFile::remove(partial);
        m_erro = QStringLiteral("O arquivo %1 não pode ser gravado.").arg(localPath);
        return false;
    }
    return true;
}

void ClienteFtp::desconecta() {
    m_conectado = false;
    // Cleaning the handle up says QUIT on the control connection and closes it.
    if (m_h && m_h->curl) {
        curl_easy_cleanup(m_h->curl);
        m_h->curl = nullptr;
    }
}

}  // namespace vardo
