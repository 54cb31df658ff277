#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vardo {

class IniFile;

// Values the installation supplies, read from vardodec.ini in the program
// folder. A missing file or key takes the default listed in README.
class Settings {
public:
    struct PublicBody {
        int inscMun = 0;
        QString nome;
        QString cnpj;
    };

    Settings();  // all defaults

    // Reads the file when it exists; a malformed file gives nothing and the
    // reason in *error.
    static std::optional<Settings> load(const QString& path, QString* error);

    QString receptionHost;
    int receptionPort = 10000;
    // How long the reception dialogue waits for the server to connect, to take
    // a piece or to answer, in milliseconds.
    int receptionWaitMs = 20000;
    QString supportEmail;
    QString supportPhone;
    QString authorityWebsite;
    std::vector<PublicBody> publicBodies;  // the nine municipal bodies seeded as service takers
    // How long the local database waits for another program's lock, in milliseconds.
    int lockWaitMs = 10000;
    // Opens the private key in the key file of the envelopes (empty: none).
    QString envelopePassPhrase;
    // The authority's FTP server of the reference-table update and the
    // program's built-in account there.
    QString updateHost = QStringLiteral("ftp.quelmar.rs.gov.br");
    int updatePort = 21;
    QString updateUser = QStringLiteral("ftp_vardo");
    QString updateSecret = QStringLiteral("vrd#ftp4");
    // How long the update waits for the server to connect or for a transfer
    // that stopped moving, in milliseconds.
    int updateWaitMs = 30000;

private:
    void apply(const IniFile& ini);
};

}  // namespace vardo
