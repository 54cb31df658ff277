#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <stdexcept>

namespace vardo {

class Database;
class Interaction;
class ProgramHome;
class Settings;
struct ChaveRecibo;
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

// The package file wrapped in the authority's envelope; a missing key file
// throws ErroExport with its own words.
QByteArray EnvelopaPacote(const QString& path, const ProgramHome& home, const Settings& settings);

// Keeps the bytes of a receipt the server sent in Recibos/ as `nome` (the
// receipt package's name, the key plus "_Rec.zip"), before anything else is
// done with them: once acknowledged the server counts the receipt delivered,
// so one the program then fails to read must stay where it can be imported
// again. A different receipt kept under that name is never overwritten: the
// new one gets a number ("_Rec_2.zip"); the very same bytes are kept once.
// Returns the file, or empty with `why` when it could not be written.
QString GuardaRecibo(const ProgramHome& home, const QString& nome, const QByteArray& bytes,
                     QString* why);

// Saves the opened receipt archive in the working folder as `nome`, extracts
// it there and takes over a notice that came with it (true when that notice
// is new, see AssumeAviso). Throws ErroExport(semRecibo) when the archive
// does not extract or neither Recibo.txt nor Recibo.sch came.
bool ExtraiRecibo(const ProgramHome& home, const QString& nome, const QByteArray& archive,
                  const QByteArray& avisoAntes, const QString& semRecibo);

// Copies a notice that came with a receipt (Mensagem.txt in the working
// folder) over the one held in Dados/; true when its first eight bytes differ
// from `antes`. A notice that cannot be copied is no reason to lose a receipt:
// it is skipped.
bool AssumeAviso(const ProgramHome& home, const QByteArray& antes);

// The declaration the receipt is for is delivered: its states follow the
// receipt (a monthly one and its bookkeepings sent, an annual one sent, an
// estimate request no longer waiting). Inside the caller's transaction.
// Throws DbError.
void MarcaEntregue(Database& db, const ChaveRecibo& chave);

// One connection to the reception server and the steps of the dialogue that
// every request shares. Each step throws the program's texts (ErroExport) or
// ErroConexao; the connection goes when the object does. While it waits,
// pending window events are processed so that progress repaints.
class ConexaoRecepcao {
public:
    ConexaoRecepcao(const Settings& settings, Interaction& ui);
    ~ConexaoRecepcao();
    ConexaoRecepcao(const ConexaoRecepcao&) = delete;
    ConexaoRecepcao& operator=(const ConexaoRecepcao&) = delete;

    // "Conectando ...": the host and port of the settings.
    void conecta();
    // "Iniciando transmissão ...": the request header in pieces.
    void enviaPedido(const QByteArray& header);
    // The server's first answer, read with one read of up to `maximo` bytes;
    // its first byte is the status ('\0' for an empty read).
    char leStatus(qint64 maximo);
    // "Transmitindo arquivo": the envelope in pieces.
    void enviaEnvelope(const QByteArray& envelope);
    // The reply header up to S4, with its checks; F1 is written to `base` plus
    // ".MD5" and F4 must be `controlMd5` followed by that file's digest.
    CabecalhoResposta recebeResposta(const QString& base, const QString& controlMd5);
    // The receipt's bytes, then the acknowledgement of what came.
    QByteArray recebeRecibo(qint64 tamanho);

private:
    const Settings& m_settings;
    Interaction& m_ui;
    QTcpSocket m_socket;
};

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
    // GuardaRecibo; a copy that cannot be written is told, and the receipt
    // still goes on to be stored.
    void guardaRecibo(const QString& nome, const QByteArray& bytes);

    Database& m_db;
    const ProgramHome& m_home;
    const Settings& m_settings;
    Interaction& m_ui;
    RegistroRemessa& m_registro;
};

}  // namespace vardo
