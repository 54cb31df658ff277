/*
 * Sends one packaged declaration to the reception server over TCP and stores the receipt that
 * comes back. DialogoRecepcao::envia drives a pass: it wraps the package in an envelope, connects
 * through ConexaoRecepcao, sends a header of control lines, envelope size and digests, and reads a
 * one-character status that InterpretaStatus turns into a message and an action. When the server
 * accepts, the envelope goes out, the reply header is read up to S4, and then the receipt of the
 * size the header names. The receipt is opened, a copy is kept, it is checked against the
 * declaration and imported in one transaction with the delivered states. Temp/ is the shared work
 * folder and is emptied whenever a pass ends after its envelope was built.
 */
#include "DialogoRecepcao.h"

#include "FolderOps.h"
#include "Interaction.h"
#include "ProgramHome.h"
#include "Settings.h"
#include "db/Database.h"
#include "db/TextTable.h"
#include "model/Declaration.h"
#include "rules/ReciboRules.h"
#include "transmit/Envelope.h"
#include "transmit/RemessaDeclaracao.h"
#include "transmit/Zip.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTcpSocket>

#include <algorithm>

// The authority's reception host; an installation that talks to another one
// (a test server, the stand-in of the tests) is warned before every run.
#ifndef VARDO_HOST_PRODUCAO
#define VARDO_HOST_PRODUCAO "vardonet.quelmar.rs.gov.br"
#endif

namespace vardo {

// These three messages sit outside the unnamed namespace, so other files can show them; the
// constants below are for this file only.
const char* const kServidorDeTestes = "Enviando declaração para servidor de testes!!!!";
const char* const kServidorNaoRespondeu = "Servidor não respondeu. Tente novamente mais tarde.";
const char* const kConexaoInterrompida = "Conexão interrompida. Tente novamente mais tarde.";

namespace {

// Shown when the connection attempt timed out or failed without a specific socket error.
const char* const kNaoConectou =
    "Não foi possível conectar com o servidor VARDOnet. Remessa cancelada. (1.1)";
// %1 is the step code FalhaTransmissao is given, such as "2.1" for the envelope.
const char* const kErroTransmissao =
    "Ocorreu um erro durante a transmissão. Remessa cancelada. (%1)";
const char* const kErroRecibo = "Erro de transmissão. Remessa cancelada. (10)";
const char* const kErroImportacaoRecibo = "Erro na importação do recibo. Remessa cancelada.";
const char* const kRemessaCancelada = "Remessa cancelada.";
const char* const kFalhaBuscaValores =
    "Falha no serviço de Busca de Valores. Tente novamente mais tarde.\r\nCaso o erro persista, "
    "informe o suporte.";
const char* const kNaoLiberada =
    "A Inscrição selecionada não está mais liberada para transmitir Declarações Eletrônicas por "
    "este programa. Utilizar o ambiente da NETDCL.";
const char* const kDuplicidade = "Problemas na verificação de duplicidade. Tente mais tarde.";
const char* const kBancoKfz = "Problemas no acesso ao banco de dados da KFZ. Tente mais tarde.";
// %1 is the status character exactly as the server sent it.
const char* const kStatusInvalido = "Erro de transmissão -->    %1    (9)";
const char* const kNaoRemetidas =
    "As seguintes inscrições não tiveram suas declarações remetidas: ";
const char* const kDemaisRemetidas =
    "As demais inscrições tiveram suas declarações remetidas sem erros.";

// Size of each piece written, the most read in one call, and the byte limit for the status answer.
constexpr qint64 kPedaco = 1024;
// Slices of a wait, so the window repaints while the server takes its time.
constexpr int kFatiaMs = 50;

// The message constants are UTF-8 source text, so the accented letters need fromUtf8.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

const QString kCrLf = QStringLiteral("\r\n");

// For example, the step "7.1" gives "Ocorreu um erro durante a transmissão. Remessa cancelada.
// (7.1)".
ErroExport FalhaTransmissao(const char* step) {
    return ErroExport(U(kErroTransmissao).arg(QLatin1String(step)));
}

void Repinta() {
    // Events are processed only when an application object exists, so these helpers also run
    // without one.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

bool Conectado(const QTcpSocket& s) {
    return s.state() == QAbstractSocket::ConnectedState;
}

enum class Espera { Dados, Tempo, Queda };

// Waits up to `ms` for incoming bytes.
Espera AguardaDados(QTcpSocket& s, int ms) {
    QElapsedTimer t;
    t.start();
    // Bytes already buffered return Dados at once. A drop is checked before the deadline, so a
    // closed socket with nothing buffered gives Queda even when the time is also up.
    while (s.bytesAvailable() == 0) {
        if (!Conectado(s)) return Espera::Queda;
        const qint64 left = ms - t.elapsed();
        if (left <= 0) return Espera::Tempo;
        // Each wait is capped at the time left. With ms 120 and 100 ms gone, it waits 20 ms, not
        // 50.
        s.waitForReadyRead(int(std::min<qint64>(left, kFatiaMs)));
        Repinta();
    }
    return Espera::Dados;
}

// Writes the bytes in pieces of at most 1024, each one on its way before the
// next; `done` hears the bytes sent so far. False when the connection dropped
// or a piece could not leave within the wait.
bool EnviaEmPartes(QTcpSocket& s, const QByteArray& data, int ms,
                   const std::function<void(qint64)>& done) {
    qint64 sent = 0;
    while (sent < data.size()) {
        if (!Conectado(s)) return false;
        // Each piece is at most kPedaco bytes. For 2500 bytes that means 1024, 1024 and then 452.
        const qint64 n = s.write(data.constData() + sent, std::min(kPedaco, data.size() - sent));
        if (n <= 0) return false;
        QElapsedTimer t;
        t.start();
        // Waits until Qt's buffer holds nothing of this piece. The `ms` limit therefore applies to
        // each piece, not to the whole data.
        while (s.bytesToWrite() > 0) {
            if (!Conectado(s) || t.elapsed() >= ms) return false;
            s.waitForBytesWritten(kFatiaMs);
            Repinta();
        }
        sent += n;
        done(sent);
    }
    // Checked once more, so a drop right after the last piece still counts as a failure.
    return Conectado(s);
}

void GravaArquivo(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and renames it on commit. An existing file is therefore
    // replaced only by a complete one, and any failure throws with the path and Qt's error text.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw ErroConexao(QStringLiteral("%1: %2").arg(path, f.errorString()));
}

QByteArray LeArquivo(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ErroConexao(QStringLiteral("%1: %2").arg(path, f.errorString()));
    return f.readAll();
}

// The plain registration number: no leading zeros.
QString Inscricao(const QString& inscMun) {
    bool ok = false;
    const qint64 n = inscMun.toLongLong(&ok);
    // "000123" becomes "123". Text that is not a number is returned unchanged.
    return ok ? QString::number(n) : inscMun;
}

// Reads the receipt the server sent before anything of it is stored: it must
// hold the receipt of this declaration, every value fitting its column. A
// receipt for another declaration would mark this one sent and replace the
// other's genuine receipt.
void ConfereReciboRecebido(const QString& txt, const PacoteRemessa& p) {
    // The key comes from the package's own fields. A field that is not a number becomes 0 through
    // toLongLong.
    const ChaveRecibo remessa{p.inscMun.toLongLong(), p.letra, p.compet.toLongLong(),
                              p.seq.toLongLong()};
    try {
        // ConfereRecibo runs on every row, so any one row that is not this declaration's rejects
        // the whole receipt.
        const TextTableResult read =
            ReadTextTable(txt, QStringLiteral("Recibo"), [&](const TextRecord& row) {
                ConfereRecibo(row, remessa);
                return true;
            });
        if (!read) throw ErroExport(U(kErroImportacaoRecibo), read.message);
        // A receipt that reads correctly but has no rows is refused as well.
        if (read.rows == 0)
            throw ErroExport(U(kErroImportacaoRecibo),
                             QStringLiteral("O recibo não traz nenhuma declaração."));
    } catch (const ReciboDeOutraDeclaracao& e) {
        // A receipt of another declaration is shown with its own words, followed by "Remessa
        // cancelada.". Other rule failures become the import error, with the rule's message as
        // detail.
        throw ErroExport(e.message() + kCrLf + U(kRemessaCancelada));
    } catch (const Rejection& e) {
        throw ErroExport(U(kErroImportacaoRecibo), e.message());
    }
}

}  // namespace

void MarcaEntregue(Database& db, const ChaveRecibo& chave) {
    // Numbers go into the SQL as plain integers, so keys lose leading zeros. The situation is
    // quoted as text.
    const QString insc = QString::number(chave.inscMun);
    const QString compet = QString::number(chave.compet);
    const QString seq = QString::number(chave.seq);
    // A monthly declaration updates its own row and the Escrit rows of the same key. An annual one
    // takes compet as its base year. An estimate clears pdeAlt on every PedEst row of the
    // registration, whatever compet and seq are. Any other type changes nothing.
    if (chave.tipo == TipoDeclaracao::Mensal) {
        db.exec(QStringLiteral("update DclMensal set dcmEntregue = 'V', dcmSituacao = '%4' where "
                               "ctrInscMun = %1 and dcmCompet = %2 and dcmSeq = %3")
                    .arg(insc, compet, seq, Situacao::Enviada));
        db.exec(QStringLiteral("update Escrit set escSituacao = '%4' where ctrInscMun = %1 and "
                               "dcmCompet = %2 and dcmSeq = %3")
                    .arg(insc, compet, seq, Situacao::Enviada));
    } else if (chave.tipo == TipoDeclaracao::Anual) {
        db.exec(QStringLiteral("update DclAnual set dcaEntregue = 'V', dcaSituacao = '%4' where "
                               "ctrInscMun = %1 and dcaAnoBase = %2 and dcaSeq = %3")
                    .arg(insc, compet, seq, Situacao::Enviada));
    } else if (chave.tipo == TipoDeclaracao::Estimativa) {
        db.exec(QStringLiteral("update PedEst set pdeAlt = 'F' where ctrInscMun = %1").arg(insc));
    }
}

StatusRecepcao InterpretaStatus(char status, const QString& inscMun, const QString& compet,
                                const QString& seq, const Settings& settings) {
    StatusRecepcao r;
    const QString insc = Inscricao(inscMun);
    int value = -1;
    // '0'..'9' map to 0..9 and 'a'..'z' to 10..35. Every other character stays -1 and falls
    // through to the fixed codes below.
    if (status >= '0' && status <= '9') value = status - '0';
    if (status >= 'a' && status <= 'z') value = status - 'a' + 10;
    // '0' answers the default StatusRecepcao unchanged.
    if (value == 0) return r;
    if (value >= 1 && value <= 23) {
        // Values 1..23 pack three fields: v (version, 0..2), c (competence, 0..1) and reg
        // (registration, 0..3). For example, 'd' is 13: v=1, c=4%2=0, reg=2, which means an
        // outdated version and a CNPJ/CPF mismatch.
        const int v = value % 3, c = (value / 3) % 2, reg = value / 6;
        QStringList parts;
        if (v == 1)
            parts << QString(32, QLatin1Char(' ')) + QStringLiteral("ATENÇÃO") + kCrLf + kCrLf +
                         QStringLiteral(
                             "Declaração NÃO ENVIADA, pois a versão do programa "
                             "instalada em seu computador está desatualizada.") +
                         kCrLf + kCrLf +
                         QStringLiteral(
                             "Faça uma cópia de segurança, depois atualize a versão "
                             "do programa a partir do site da Declaração Eletrônica "
                             "na página da KFZ:") +
                         kCrLf + QString(16, QLatin1Char(' ')) + settings.authorityWebsite;
        if (v == 2)
            parts << QStringLiteral("Não foi possível fazer a verificação da versão do sistema.");
        // Compares yyyymm as text. A six-digit competence before "200407" is too early; any other
        // is taken as later than the current month.
        if (c == 1)
            parts << (compet < QLatin1String("200407")
                          ? QStringLiteral("Não são aceitas declarações para competências "
                                           "anteriores a julho/2004.")
                          : QStringLiteral("Não são aceitas declarações para competências "
                                           "posteriores a do mês/ano corrente."));
        if (reg == 1)
            parts << QStringLiteral("Inscrição do declarante não consta nos cadastros da XALM.") +
                         kCrLf + QStringLiteral("Inscrição: ") + insc;
        if (reg == 2)
            parts << QStringLiteral(
                         "CNPJ/CPF do declarante difere do constante nos cadastros da "
                         "XALM.") +
                         kCrLf + QStringLiteral("Inscrição: ") + insc;
        if (reg == 3)
            parts << QStringLiteral(
                "Esta declaração já se encontra na base de dados da KFZ e não "
                "pode ser reenviada. Verifique. Se for necessário, envie "
                "retificadora.");
        r.mensagem = parts.join(kCrLf);
        // The identification line is added for reg 3, and for reg 0 only when c is set. Value 3
        // (c=1) gets it, while value 1 (version only) does not.
        if ((reg == 0 || reg == 3) && (c != 0 || reg != 0)) {
            // Competence "202405" is shown as "05/2024". Sequence "22" is shown as 2. A sequence
            // that is "0" or not a number is shown as given.
            const int s = seq.toInt();
            r.mensagem += kCrLf + QStringLiteral("Inscrição: ") + insc +
                          QStringLiteral(" - Competência: ") + compet.mid(4, 2) + QLatin1Char('/') +
                          compet.left(4) + QStringLiteral(" - Sequência: ") +
                          (s == 0 ? seq : QString::number(s - 20));
        }
        // Only the version field chooses the action: v 0 moves on to the next declaration, and v 1
        // or 2 stops the run.
        r.acao = v == 0 ? StatusRecepcao::Acao::Proxima : StatusRecepcao::Acao::Para;
        // The version flag is set only when the version is the sole problem reported (values 1 and
        // 2).
        r.versao = value == 1 || value == 2;
        return r;
    }
    // 'o' (24) and 'p' (25) have fixed meanings here rather than being decoded. Of these four
    // codes, only 'p' lets the run move on.
    if (status == 'o') return {StatusRecepcao::Acao::Para, false, U(kFalhaBuscaValores)};
    if (status == 'p') return {StatusRecepcao::Acao::Proxima, false, U(kNaoLiberada)};
    if (status == '$') return {StatusRecepcao::Acao::Para, false, U(kDuplicidade)};
    if (status == '!') return {StatusRecepcao::Acao::Para, false, U(kBancoKfz)};
    // Every other character gets Invalido, which envia raises as an error with the character
    // shown.
    return {StatusRecepcao::Acao::Invalido, false,
            U(kStatusInvalido).arg(QString::fromLatin1(QByteArray(1, status)))};
}

QByteArray CabecalhoPedido(const QStringList& controlLines, qint64 envelopeSize,
                           const QString& pacoteMd5, const QString& controleMd5) {
    // The control lines come first, then the envelope size, the package digest and the control
    // file's digest, each closed by its separator. The server's reply uses the same kS1..kS4
    // separators.
    QByteArray h = BytesControle(controlLines);
    h += kS1;
    h += QByteArray::number(envelopeSize);
    h += kS2;
    h += pacoteMd5.toLatin1();
    h += kS3;
    h += controleMd5.toLatin1();
    h += kS4;
    return h;
}

qint64 CabecalhoResposta::tamanhoRecibo() const {
    bool ok = false;
    // F2 carries the receipt size. A value that is not a number, or is zero or negative, gives 0,
    // and then recebeRecibo waits for nothing.
    const qint64 n = f2.trimmed().toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

CabecalhoResposta SeparaCabecalhoResposta(const QByteArray& header) {
    CabecalhoResposta r;
    // Each separator is taken at its first position anywhere in the header. A field is filled only
    // when its bounds are in order; otherwise it stays empty.
    const qsizetype p1 = header.indexOf(kS1);
    const qsizetype p2 = header.indexOf(kS2);
    const qsizetype p3 = header.indexOf(kS3);
    const qsizetype p4 = header.indexOf(kS4);
    r.s2 = p2 >= 0;
    r.s3 = p3 >= 0;
    r.s4 = p4 >= 0;
    if (p1 >= 0) r.f1 = header.left(p1);
    // Without S1, F2 starts at the beginning and F1 stays empty. Otherwise the +1 skips the
    // separator character.
    const qsizetype f2Start = p1 >= 0 ? p1 + 1 : 0;
    if (p2 >= f2Start) r.f2 = header.mid(f2Start, p2 - f2Start);
    if (p2 >= 0 && p3 > p2) r.f3 = header.mid(p2 + 1, p3 - p2 - 1);
    if (p3 >= 0 && p4 > p3) r.f4 = header.mid(p3 + 1, p4 - p3 - 1);
    return r;
}

// The first 8 bytes of the held notice, or empty when there is none. AssumeAviso compares them to
// tell whether a new notice arrived.
QByteArray InicioAviso(const ProgramHome& home) {
    QFile f(home.dados() + QStringLiteral("/Mensagem.txt"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(8);
}

QString TextoAviso(const ProgramHome& home) {
    QFile f(home.dados() + QStringLiteral("/Mensagem.txt"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("Não há avisos na caixa de mensagens.");
    QStringDecoder decoder("windows-1252");
    // The notice is read as windows-1252 text.
    return decoder.decode(f.readAll());
}

bool ServidorDeTestes(const QString& host) {
    // Any literal IP address counts as a test server, even one that belongs to production. A host
    // name counts unless it equals the production name, ignoring case.
    return !QHostAddress(host).isNull() ||
           host.compare(QLatin1String(VARDO_HOST_PRODUCAO), Qt::CaseInsensitive) != 0;
}

QString MensagemFinal(const RegistroRemessa& registro, bool* informacao) {
    *informacao = true;
    if (!registro.erro) return U(kRemetidaSemErros);
    if (!registro.recusa) {
        *informacao = false;
        return U(kNaoPodeSerRemetida);
    }
    // After a version refusal the text is empty; envia already showed that refusal's message when
    // it happened.
    if (registro.versao) return {};
    return U(kNaoRemetidas) + registro.falhas.join(QStringLiteral(", ")) + QLatin1Char('.') +
           kCrLf + kCrLf + U(kDemaisRemetidas);
}

QByteArray EnvelopaPacote(const QString& path, const ProgramHome& home, const Settings& settings) {
    try {
        return EnvelopaArquivo(LeArquivo(path), home, settings);
    } catch (const EnvelopeError& e) {
        // A missing key file is told in its own words, not as a connection failure.
        if (e.message() == ArquivoChaveAusente()) throw ErroExport(e.message());
        // Any other envelope error propagates unchanged.
        throw;
    }
}

QString GuardaRecibo(const ProgramHome& home, const QString& nome, const QByteArray& bytes,
                     QString* why) {
    // Answers the path where the receipt is kept, or empty with *why when it could not be kept.
    const QString folder = home.recibos();
    if (!QDir().mkpath(folder)) {
        *why = QStringLiteral("não foi possível criar a pasta");
        return {};
    }
    const QFileInfo name(nome);
    const QString stem = name.completeBaseName();
    const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    // A file with the same name and the same bytes is reused without writing again, so keeping the
    // same receipt twice leaves one file. If "X_Rec.zip" holds other bytes, the next tried is
    // "X_Rec_2.zip", then "_3", and so on. A file that cannot be opened is passed over.
    for (int n = 1;; ++n) {
        const QString path = folder + QLatin1Char('/') + stem +
                             (n == 1 ? QString() : QLatin1Char('_') + QString::number(n)) + suffix;
        if (QFileInfo::exists(path)) {
            QFile kept(path);
            if (kept.open(QIODevice::ReadOnly) && kept.size() == bytes.size() &&
                kept.readAll() == bytes)
                return path;
            continue;
        }
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
            *why = f.errorString();
            return {};
        }
        return path;
    }
}

bool ExtraiRecibo(const ProgramHome& home, const QString& nome, const QByteArray& archive,
                  const QByteArray& avisoAntes, const QString& semRecibo) {
    // The archive is written into Temp/ under its receipt name and expanded there, beside it.
    const QString temp = home.temp();
    const QString path = temp + QLatin1Char('/') + nome;
    GravaArquivo(path, archive);
    if (const ArchiveResult x = ExtractArchive(path, temp); !x)
        throw ErroExport(semRecibo, x.message);
    // The notice is taken over before the receipt is looked for, so it stays in Dados/ even when
    // the call then throws.
    const bool aviso = AssumeAviso(home, avisoAntes);
    // Throws only when both Recibo.txt and Recibo.sch are missing.
    if (!QFileInfo(temp + QStringLiteral("/Recibo.txt")).isFile() &&
        !QFileInfo(temp + QStringLiteral("/Recibo.sch")).isFile())
        throw ErroExport(semRecibo);
    return aviso;
}

bool AssumeAviso(const ProgramHome& home, const QByteArray& antes) {
    const QString notice = home.temp() + QStringLiteral("/Mensagem.txt");
    if (!QFileInfo(notice).isFile()) return false;
    const QString held = home.dados() + QStringLiteral("/Mensagem.txt");
    // QFile::copy does not overwrite an existing file, so the held notice is removed first.
    QFile::remove(held);
    // True only when the copy worked and its first 8 bytes differ from those held before the run.
    return QFile::copy(notice, held) && InicioAviso(home) != antes;
}

ConexaoRecepcao::ConexaoRecepcao(const Settings& settings, Interaction& ui)
    : m_settings(settings), m_ui(ui) {}

ConexaoRecepcao::~ConexaoRecepcao() {
    // abort drops the connection at once without flushing. Every way out of envia therefore closes
    // the socket.
    m_socket.abort();
}

void ConexaoRecepcao::conecta() {
    m_ui.progress(QStringLiteral("Conectando ..."), 0, 100);
    m_socket.connectToHost(m_settings.receptionHost, quint16(m_settings.receptionPort));
    QElapsedTimer t;
    t.start();
    // Waits in 50 ms slices until the socket connects, fails back to unconnected, or
    // receptionWaitMs has passed.
    while (m_socket.state() != QAbstractSocket::ConnectedState &&
           m_socket.state() != QAbstractSocket::UnconnectedState &&
           t.elapsed() < m_settings.receptionWaitMs) {
        m_socket.waitForConnected(kFatiaMs);
        Repinta();
    }
    if (!Conectado(m_socket)) {
        // A real socket error is reported in Qt's words. A timeout, or no error at all, gives the
        // program's own message.
        if (m_socket.error() != QAbstractSocket::UnknownSocketError &&
            m_socket.error() != QAbstractSocket::SocketTimeoutError)
            throw ErroConexao(m_socket.errorString());
        throw ErroExport(U(kNaoConectou));
    }
}

void ConexaoRecepcao::enviaPedido(const QByteArray& header) {
    // Header progress is counted in bytes. A failure here is step 1.1.
    m_ui.progress(QStringLiteral("Iniciando transmissão ..."), 0, int(header.size()));
    if (!EnviaEmPartes(m_socket, header, m_settings.receptionWaitMs, [&](qint64 done) {
            m_ui.progress(QStringLiteral("Iniciando transmissão ..."), int(done),
                          int(header.size()));
        }))
        throw FalhaTransmissao("1.1");
}

char ConexaoRecepcao::leStatus(qint64 maximo) {
    // No byte within the wait, or a dropped connection, both count as the server not answering.
    if (AguardaDados(m_socket, m_settings.receptionWaitMs) != Espera::Dados)
        throw ErroExport(U(kServidorNaoRespondeu));
    const QByteArray answer = m_socket.read(maximo);
    // Up to `maximo` bytes are read, but only the first one counts as the status; the rest are
    // discarded.
    return answer.isEmpty() ? '\0' : answer[0];
}

void ConexaoRecepcao::enviaEnvelope(const QByteArray& envelope) {
    // Progress by kilobytes: an envelope may outgrow what the bar counts.
    const int total = int(std::max<qint64>(1, envelope.size() / 1024));
    m_ui.progress(QStringLiteral("Transmitindo arquivo"), 0, total);
    if (!EnviaEmPartes(m_socket, envelope, m_settings.receptionWaitMs, [&](qint64 done) {
            m_ui.progress(QStringLiteral("Transmitindo arquivo"), int(done / 1024), total);
        }))
        throw FalhaTransmissao("2.1");
}

CabecalhoResposta ConexaoRecepcao::recebeResposta(const QString& base, const QString& controlMd5) {
    // One byte at a time up to S4: what follows is the receipt.
    QByteArray reply;
    bool caiu = false;
    // Reading stops at S4 so the receipt's bytes stay in the socket for recebeRecibo. A failed
    // read ends the loop early; without S4 that then fails the separator check with 5.1.
    for (;;) {
        const Espera w = AguardaDados(m_socket, m_settings.receptionWaitMs);
        // Silence for the whole wait aborts the pass. A drop instead gives step 3.1 below.
        if (w == Espera::Tempo) throw ErroExport(U(kConexaoInterrompida));
        if (w == Espera::Queda) {
            caiu = true;
            break;
        }
        char c = 0;
        if (m_socket.read(&c, 1) != 1) break;
        reply += c;
        if (c == kS4) break;
    }
    if (caiu) throw FalhaTransmissao("3.1");
    if (reply.isEmpty()) throw FalhaTransmissao("4.1");
    const CabecalhoResposta r = SeparaCabecalhoResposta(reply);
    // S1 is not required here, but S2, S3 and S4 all are.
    if (!r.s2 || !r.s3 || !r.s4) throw FalhaTransmissao("5.1");

    const QString md5File = base + QStringLiteral(".MD5");
    // F1 is saved with CRLF as <key>.MD5. F4 must equal the control digest immediately followed by
    // that file's digest, or the pass fails with 7.1.
    GravaArquivo(md5File, r.f1 + "\r\n");
    if (QString::fromLatin1(r.f4) != controlMd5 + ResumoMD5(md5File)) throw FalhaTransmissao("7.1");
    return r;
}

QByteArray ConexaoRecepcao::recebeRecibo(qint64 tamanho) {
    // F2 bytes, or what came before the connection dropped.
    qint64 falta = tamanho;
    QByteArray received;
    bool caiu = false;
    // Runs at least once. With size 0 the read asks for zero bytes and the loop ends at once.
    do {
        if (falta > 0) {
            const Espera w = AguardaDados(m_socket, m_settings.receptionWaitMs);
            if (w == Espera::Tempo) throw ErroExport(U(kConexaoInterrompida));
            if (w == Espera::Queda) {
                caiu = true;
                break;
            }
        }
        // Each read takes at most kPedaco bytes and never more than is still missing. For 2500
        // bytes, pieces arrive until 2500 are in hand.
        const QByteArray piece = m_socket.read(std::min(kPedaco, std::max<qint64>(falta, 0)));
        received += piece;
        falta -= piece.size();
    } while (falta > 0);
    // A drop before the full size arrived throws 8.1, and the partial bytes are discarded.
    if (caiu) throw FalhaTransmissao("8.1");

    // The server has what it needs to close its side; a lost acknowledgement
    // does not undo a receipt that came whole.
    m_socket.write("0;" + QByteArray::number(received.size()) + "### CZM ###");
    m_socket.waitForBytesWritten(std::min(m_settings.receptionWaitMs, 2000));
    return received;
}

DialogoRecepcao::DialogoRecepcao(Database& db, const ProgramHome& home, const Settings& settings,
                                 Interaction& ui, RegistroRemessa& registro)
    : m_db(db), m_home(home), m_settings(settings), m_ui(ui), m_registro(registro) {}

void DialogoRecepcao::guardaRecibo(const QString& nome, const QByteArray& bytes) {
    QString why;
    // A failure here only warns the user; the pass carries on.
    if (GuardaRecibo(m_home, nome, bytes, &why).isEmpty())
        // The receipt itself still goes on to be stored: only its copy is missing.
        m_ui.warn(QStringLiteral("Não foi possível guardar uma cópia do recibo %1 na pasta %2: %3.")
                      .arg(nome, QDir::toNativeSeparators(m_home.recibos()), why));
}

DesfechoEnvio DialogoRecepcao::envia(const PacoteRemessa& p, bool origemArquivo, QString* recibo) {
    const QString temp = m_home.temp();
    // Every file of this pass is named from the package key, inside Temp/.
    const QString base = temp + QLatin1Char('/') + p.chave;

    // The envelope is built before anything connects. A missing key stops the pass before the
    // server is contacted and before Fim exists, so Temp/ is not cleared in that case.
    const QByteArray envelope = EnvelopaPacote(p.path, m_home, m_settings);

    // However the pass ends, the connection goes and the working folder is emptied.
    struct Fim {
        QString temp;
        ~Fim() { ClearFolder(temp); }
    } fim{temp};
    ConexaoRecepcao conexao(m_settings, m_ui);
    conexao.conecta();

    // The control file is saved again for its digest, as the server will read it.
    const QString ctl = base + QStringLiteral(".ctl");
    // The control file is written into Temp/, and its digest goes into the header.
    GravaControle(ctl, p.controlLines);
    conexao.enviaPedido(
        CabecalhoPedido(p.controlLines, envelope.size(), ResumoMD5(p.path), ResumoMD5(ctl)));

    const StatusRecepcao status =
        InterpretaStatus(conexao.leStatus(kPedaco), p.inscMun, p.compet, p.seq, m_settings);
    // On any refusal the run record is marked. Invalido throws. Proxima lists the registration
    // among the failures and returns Recusada, and Para returns Parada; both show the message
    // first and hand it back in *recibo.
    if (status.acao != StatusRecepcao::Acao::Segue) {
        m_registro.erro = true;
        m_registro.recusa = true;
        if (status.versao) m_registro.versao = true;
        if (status.acao == StatusRecepcao::Acao::Invalido) throw ErroExport(status.mensagem);
        if (status.acao == StatusRecepcao::Acao::Proxima) m_registro.falhas << Inscricao(p.inscMun);
        m_ui.error(status.mensagem);
        if (recibo) *recibo = status.mensagem;
        return status.acao == StatusRecepcao::Acao::Proxima ? DesfechoEnvio::Recusada
                                                            : DesfechoEnvio::Parada;
    }

    conexao.enviaEnvelope(envelope);
    const CabecalhoResposta r = conexao.recebeResposta(base, p.controlMd5);
    // The size comes from F2 of the reply header.
    const QByteArray received = conexao.recebeRecibo(r.tamanhoRecibo());
    // Acknowledged: from here on the receipt exists only in what came, so it
    // is kept before it is read. An envelope that does not open is kept as
    // it came, for a later try with the right key.
    const QString recName = p.chave + QStringLiteral("_Rec.zip");
    QByteArray archive;
    // An envelope that will not open is kept raw as .p7m, and the error is then rethrown.
    try {
        archive = AbreEnvelope(received, m_home, m_settings);
    } catch (const EnvelopeError&) {
        guardaRecibo(p.chave + QStringLiteral("_Rec.p7m"), received);
        throw;
    }
    guardaRecibo(recName, archive);
    // For a package sent from a file, the receipt is only written next to that file and its path
    // returned. Nothing is imported and no state is marked.
    if (origemArquivo) {
        const QString beside = QFileInfo(p.path).absolutePath() + QLatin1Char('/') + recName;
        GravaArquivo(beside, archive);
        if (recibo) *recibo = beside;
        return DesfechoEnvio::Entregue;
    }

    if (ExtraiRecibo(m_home, recName, archive, m_registro.avisoAntes, U(kErroRecibo)))
        m_registro.aviso = true;

    const QString txt = temp + QStringLiteral("/Recibo.txt");
    const QString sch = temp + QStringLiteral("/Recibo.sch");
    // The CharSet entry of the schema is set before the table is read.
    if (const TextTableResult e =
            SetTextTableSchemaEntry(sch, QStringLiteral("Recibo"), QStringLiteral("CharSet"),
                                    QStringLiteral("\"ANSII850\""));
        !e)
        throw ErroExport(U(kErroImportacaoRecibo), e.message);
    // Checked before the transaction, so a foreign receipt writes nothing to the database.
    ConfereReciboRecebido(txt, p);
    {
        // The receipt and the states it brings are one unit of work.
        Transaction t(m_db);
        // The commit comes last, after the import, the state marking and the read of the
        // authentication.
        const TextTableResult imported = ImportTextTable(m_db, txt, QStringLiteral("Recibo"), true,
                                                         {}, ImportMode::AppendOrUpdate);
        if (!imported) throw ErroExport(U(kErroImportacaoRecibo), imported.message);
        MarcaEntregue(m_db,
                      {p.inscMun.toLongLong(), p.letra, p.compet.toLongLong(), p.seq.toLongLong()});
        if (recibo) {
            *recibo = m_db.scalar(QStringLiteral("select rcbAut from Recibo where ctrInscMun = %1 "
                                                 "and rcbTipo = ? and rcbCompet = %2 and "
                                                 "rcbDclSeq = %3")
                                      .arg(QString::number(p.inscMun.toLongLong()),
                                           QString::number(p.compet.toLongLong()),
                                           QString::number(p.seq.toLongLong())),
                                  {p.letra})
                          .toString()
                          .trimmed();
        }
        t.commit();
    }
    PrepareTempFolder(m_home);
    return DesfechoEnvio::Entregue;
}

}  // namespace vardo
