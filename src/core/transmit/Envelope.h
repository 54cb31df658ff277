#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace vardo {

class ProgramHome;
class Settings;

// A digest or envelope call failed. The message names the call and the cause
// ("AbreEnvelope: mac verify failure"); the sending code wraps it in its own
// message for the user.
class EnvelopeError : public std::runtime_error {
public:
    explicit EnvelopeError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Without the key file nothing can be enveloped or opened: this is the text
// EnvelopaArquivo and AbreEnvelope throw then.
QString ArquivoChaveAusente();

// The MD5 digest of a file as the reception server compares it: each of the
// 16 bytes as "%3.2x" (a blank and two lower-case hex digits), 48 characters.
// A missing or unreadable file throws.
QString ResumoMD5(const QString& file);

// Wraps the bytes in CMS EnvelopedData (DER, AES-256-CBC content, the
// content key under RSA PKCS #1 v1.5), the form the reception server opens,
// for the certificate "MyKey" of the key file TestKey.p15 in the program
// folder, opened with the pass phrase of the settings ([Envelope] Senha).
QByteArray EnvelopaArquivo(const QByteArray& data, const ProgramHome& home,
                           const Settings& settings);

// Opens an envelope made for "MyKey" with its private key from the same key
// file: EnvelopedData, and AuthEnvelopedData (AES-GCM, RSA-OAEP) as older
// versions of the program wrote it. An envelope that does not open (wrong
// pass phrase, made for another key, cut short, not CMS) throws; nothing is
// returned half-opened. A changed byte inside CBC content may open as other
// bytes: the digest or the archive inside is what tells.
QByteArray AbreEnvelope(const QByteArray& envelope, const ProgramHome& home,
                        const Settings& settings);

}  // namespace vardo
