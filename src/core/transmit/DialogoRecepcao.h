#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vardo {

class Database;
class Interaction;
class ProgramHome;
class Settings;
struct PacoteRemessa;

// The bytes that separate the fields of the headers exchanged with the
// reception server (windows-1252 "¡", "¢", "£" and "¤").
inline constexpr char kS1 = char(0xA1);
inline constexpr char kS2 = char(0xA2);
inline constexpr char kS3 = char(0xA3);
inline constexpr char kS4 = char(0xA4);

extern const char* const kServidorDeTestes;
extern const char* const kServidorNaoRespondeu;
extern const char* const kConexaoInterrompida;

// The connection itself failed (host not found, refused, reset): the run
// reports it with the socket's own words after its "(3.2)" text.
class ErroConexao : public std::runtime_error {
public:
    explicit ErroConexao(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// What the server's status character asks of the run.
struct StatusRecepcao {
    enum class Acao {
        Segue,     // "0": the declaration is accepted, the dialogue goes on
        Proxima,   // refused: the message is shown, the run goes on with the next one
        Para,      // refused: the message is shown, the run ends
        Invalido,  // not a status of the table: a transmission failure "(9)"
    };
    Acao acao = Acao::Segue;
    bool versao = false;  // "1" or "2": the program is out of date or unverified
    QString mensagem;
};

// The status character read, with the declaration's registration, competence
// and sequence as the package carries them (for the message).
StatusRecepcao InterpretaStatus(char status, const QString& inscMun, const QString& compet,
                                const QString& seq, const Settings& settings);

// The request: the control lines (CR LF after each), then the envelope's
// length, the digest of the package file and that of the control file, each
// behind its separator, and the closing S4.
QByteArray CabecalhoPedido(const QStringList& controlLines, qint64 envelopeSize,
                           const QString& pacoteMd5, const QString& controleMd5);

// The reply header split at the first S1 to S4. A missing S1 leaves F1 empty.
struct CabecalhoResposta {
    QByteArray f1, f2, f3, f4;
    bool s2 = false, s3 = false, s4 = false;
    // F2 as a number of bytes; 0 when it is no number.
    qint64 tamanhoRecibo() const;
};
CabecalhoResposta SeparaCabecalhoResposta(const QByteArray& header);

// What one remittance run remembers across its passes.
struct RegistroRemessa {
    bool erro = false;      // a pass failed or the server refused a declaration
    bool recusa = false;    // the server answered a status other than "0"
    bool versao = false;    // the server answered "1" or "2"
    bool aviso = false;     // the authority sent a notice unlike the one held before
    QStringList falhas;     // registrations refused while the run went on
    QByteArray avisoAntes;  // the first eight bytes of the notice held before the run
};

// The first eight bytes of the authority's notice (Dados/Mensagem.txt), empty
// without one.
QByteArray InicioAviso(const ProgramHome& home);

// The authority's notice as the notice board shows it (Dados/Mensagem.txt,
// in the Windows code page), or the board's line for none.
QString TextoAviso(const ProgramHome& home);

// True when the host is not the authority's production host, or is given
// as a numeric address: the user is told that the run goes to a test server.
bool ServidorDeTestes(const QString& host);

// The closing message of a run, with whether it is information (true) or an
// error; empty when none is shown (the program is out of date).
QString MensagemFinal(const RegistroRemessa& registro, bool* informacao);

// How one pass of the dialogue ended.
enum class DesfechoEnvio {
    Entregue,  // the receipt is stored (or saved beside the package file)
    Recusada,  // refused; the message was shown and the run goes on
    Parada,    // refused; the message was shown and the run ends
};

// The program's side of the dialogue with the reception server for one
// package. Everything runs on the calling thread with blocking waits; while
// it waits, pending window events are processed so that progress repaints.
class DialogoRecepcao {
public:
    DialogoRecepcao(Database& db, const ProgramHome& home, const Settings& settings,
                    Interaction& ui, RegistroRemessa& registro);

    // Sends the package, checks and stores the receipt and marks the
    // declaration delivered. `origemArquivo`: the package is a file chosen by
    // the user, whose receipt archive is written beside it and nothing local
    // changes. Failures throw ErroExport (the program's texts), ErroConexao,
    // EnvelopeError or DbError; nothing is stored unless the whole receipt
    // came and was imported. *recibo gets the receipt's authentication (or
    // the receipt archive's path for a package file), or the refusal's message.
    DesfechoEnvio envia(const PacoteRemessa& pacote, bool origemArquivo, QString* recibo = nullptr);

private:
    Database& m_db;
    const ProgramHome& m_home;
    const Settings& m_settings;
    Interaction& m_ui;
    RegistroRemessa& m_registro;
};

}  // namespace vardo
