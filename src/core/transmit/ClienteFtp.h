#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace vardo {

// Where the reference update is fetched from: the authority's FTP server and
// the built-in account (installation settings).
struct ContaFtp {
    QString host;
    int port = 21;
    QString user;
    QString secret;
    int waitMs = 30000;  // connecting, and a transfer that stops moving
};

// A plain FTP client over one control connection: connect with login, list
// the current folder, download files, disconnect. Every failure leaves the
// reason in erro(), in the library's own words.
class ClienteFtp {
public:
    explicit ClienteFtp(const ContaFtp& conta);
    ~ClienteFtp();
    ClienteFtp(const ClienteFtp&) = delete;
    ClienteFtp& operator=(const ClienteFtp&) = delete;

    // Connects and logs in; true when logged in.
    bool conecta();
    bool conectado() const { return m_conectado; }
    // The names of the current folder matching the mask ("*.*": every name
    // with a dot), as the server spells them.
    bool lista(const QString& mask, QStringList* names);
    // Downloads the named file of the current folder to `localPath`,
    // overwriting it. A transfer broken off leaves no file behind.
    bool baixa(const QString& name, const QString& localPath);
    void desconecta();

    const QString& erro() const { return m_erro; }

private:
    struct Handle;
    bool perform(const QString& url, bool listing, QByteArray* memory, const QString& localPath);

    ContaFtp m_conta;
    std::unique_ptr<Handle> m_h;
    bool m_conectado = false;
    QString m_erro;
};

}  // namespace vardo
