/*
 * Asks the reception server for a declarant's monthly NFS-e totals and reads them out of the
 * answer. BuscaValoresNFSE builds the request's control lines with ControlLinesNFSE under the key
 * from ChaveBuscaNFSE, then packs and envelopes the working folder, sends the request header and
 * reads a one-character status. Any status other than '0' is turned into a message by
 * InterpretaStatusNFSE. A '0' is followed by the reply header and receipt, and CortaValoresNFSE
 * cuts the thirteen values out of the header's F1 record. The working folder is emptied when the
 * request's scope ends, whether it ends normally or by an exception.
 */
#include "BuscaValoresNFSE.h"

#include "FolderOps.h"
#include "Interaction.h"
#include "ProgramHome.h"
#include "Settings.h"
#include "db/Database.h"
#include "rules/FieldHandlers.h"
#include "transmit/Envelope.h"
#include "transmit/RemessaDeclaracao.h"

#include <QStringDecoder>

namespace vardo {

namespace {

// Told before the request when ServidorDeTestes judges the reception host to be a test server.
const char* const kBuscandoTestes = "Buscando dados de testes!!!!";
// Passed to ExtraiRecibo as its message for an answer whose receipt cannot be extracted.
const char* const kSemRecibo = "Erro de transmissão. Busca de valores cancelada. (10)";
// Closing message when the request neither brought values nor got a status from the server.
const char* const kNaoExecutada = "Busca de valores de NFSE não pode ser executada.";
// Closing message after any server status other than a version fault standing alone (statuses 1
// and 2).
const char* const kNaoAtualizou =
    "Não foi possível atualizar os totais de NFSE desta inscrição, verifique.";

// Line break of every message built here: carriage return plus line feed.
const QString kCrLf = QStringLiteral("\r\n");

// The request's sequence: the server answers for the month, not for one declaration.
constexpr int kSeqBusca = 99;

// Where the answer record ends: its last amount fills positions 233 to 252.
constexpr int kTamanhoRegistro = 252;

// Wraps the first fault CortaValoresNFSE finds into the message the user sees.
QString Invalida(const QString& detalhe) {
    return QStringLiteral("Resposta inválida do servidor: %1. Busca de valores cancelada.")
        .arg(detalhe);
}

}  // namespace

std::optional<ValoresNFSE> CortaValoresNFSE(const QByteArray& f1, QString* erro) {
    // Windows-1252 is one byte per character, so the 1-based positions below count the bytes of
    // F1.
    const QString text = QStringDecoder("windows-1252").decode(f1);
    // The first fault found is told; the values are then never used.
    QString falha;
    // Keeps only the first fault, so a short record is reported by its length and not by the blank
    // fields that follow from it.
    const auto recusa = [&](const QString& detalhe) {
        if (falha.isEmpty()) falha = Invalida(detalhe);
    };
    // A short record would leave the missing values blank, and a blank value
    // is no 0: the authority sent less than its totals.
    if (text.size() < kTamanhoRegistro)
        recusa(QStringLiteral("o registro de valores tem %1 caracteres, e não os %2 esperados")
                   .arg(text.size())
                   .arg(kTamanhoRegistro));
    // 1-based positions of the answer record.
    auto field = [&](int from, int length) { return text.mid(from - 1, length).trimmed(); };
    // Each amount takes 20 characters starting at `from`. A blank field, or one LerNumero cannot
    // read, is a fault; the 0.0 returned then only keeps the parsing going.
    auto amount = [&](int from) {
        const QString f = field(from, 20);
        if (f.isEmpty()) {
            recusa(QStringLiteral("as posições %1 a %2 estão em branco").arg(from).arg(from + 19));
            return 0.0;
        }
        const std::optional<double> v = LerNumero(f);
        if (!v)
            recusa(QStringLiteral("o valor \"%1\" das posições %2 a %3 não é um número")
                       .arg(f)
                       .arg(from)
                       .arg(from + 19));
        return v.value_or(0.0);
    };
    // A flag is the single character at `at`, kept as text; a blank one is a fault.
    auto flag = [&](int at) {
        const QString f = field(at, 1);
        if (f.isEmpty()) recusa(QStringLiteral("a posição %1 está em branco").arg(at));
        return f;
    };
    ValoresNFSE v;
    // The amounts at 50, 70, ..., 190 fill 20 characters each up to position 209. The three flags
    // take 210 to 212, and the last two amounts run 213 to 232 and 233 to 252.
    v.valServPrest = amount(50);
    v.impProprioNFSE = amount(70);
    v.deducoes = amount(90);
    v.issRetido = amount(110);
    v.issRetidoTerc = amount(130);
    v.valTributMun = amount(150);
    v.descIncond = amount(170);
    v.valTotServTom = amount(190);
    v.ph = flag(210);
    v.estimativa = flag(211);
    v.regimeEspecial = flag(212);
    v.valPlanoSaude = amount(213);
    v.valSalaoBeleza = amount(233);
    // Every field is read even after a fault, but one fault discards the whole record.
    if (!falha.isEmpty()) {
        if (erro) *erro = falha;
        return std::nullopt;
    }
    return v;
}

// Sequence 99 is used whatever the open declaration's sequence, so every request for a
// registration and competence gets the same key.
QString ChaveBuscaNFSE(int inscMun, int compet) {
    return ChaveRemessa(inscMun, compet, kSeqBusca, QStringLiteral("M"));
}

// Starts from a monthly package's control lines for this key with sequence 99, keeps at most the
// first eleven, and appends the request kind and the empty voucher fields.
QStringList ControlLinesNFSE(Database& db, const DeclarationKey& key) {
    LinhaRemessa line;
    line.tipo = QStringLiteral("Mensal");
    line.inscMun = key.inscMun;
    line.compet = key.compet;
    line.seq = kSeqBusca;
    // The first eleven lines end with the version; the voucher figures stay empty.
    QStringList lines = ControlLines(db, ChaveBuscaNFSE(key.inscMun, key.compet), line).mid(0, 11);
    lines << QStringLiteral("rcbSolicitacao=3") << QStringLiteral("rcbDtVenc=")
          << QStringLiteral("rcbValRecBruta=") << QStringLiteral("rcbValImp=");
    return lines;
}

StatusRecepcao InterpretaStatusNFSE(char status, int inscMun, int compet,
                                    const Settings& settings) {
    using Acao = StatusRecepcao::Acao;
    const QString insc = QString::number(inscMun);
    int value = -1;
    // '0'-'9' give 0-9 and 'a'-'z' give 10-35. Any other character stays -1 and goes to the
    // general table below, as do values above 23.
    if (status >= '0' && status <= '9') value = status - '0';
    if (status >= 'a' && status <= 'z') value = status - 'a' + 10;
    if (value == 0) return {};
    if (value >= 1 && value <= 23) {
        // The value packs three parts. v = value % 3 picks the version message, c = (value / 3) %
        // 2 the competence refusal, and reg = value / 6 the registration fault. For 'b' (11): v =
        // 2, c = 1, reg = 1, so the unverified-version, competence and unknown-registration
        // messages are joined.
        const int v = value % 3, c = (value / 3) % 2, reg = value / 6;
        QString m;
        // The trailing line break is left out only when this version message stands alone, as it
        // does for values 1 and 2.
        if (v == 1)
            m += QString(32, QLatin1Char(' ')) + QStringLiteral("ATENÇÃO") + kCrLf + kCrLf +
                 (value == 1 ? QStringLiteral("NÃO FOI POSSÍVEL BUSCAR VALORES DE NFSE")
                             : QStringLiteral("Declaração NÃO ENVIADA")) +
                 QStringLiteral(
                     ", pois a versão do programa instalada em seu computador está "
                     "desatualizada.") +
                 kCrLf + kCrLf +
                 QStringLiteral(
                     "Faça uma cópia de segurança, depois atualize a versão do "
                     "programa a partir do site da Declaração Eletrônica na página "
                     "da KFZ:") +
                 kCrLf + QString(16, QLatin1Char(' ')) + settings.authorityWebsite +
                 (value == 1 ? QString() : kCrLf);
        if (v == 2)
            m += QStringLiteral("Não foi possível fazer a verificação da versão do sistema.") +
                 (value == 2 ? QString() : kCrLf);
        // The refusal text is chosen by comparing the requested competence with a fixed cut-off.
        if (c == 1)
            m += (compet > 201410 ? QStringLiteral("Não são aceitas solicitações de valores de "
                                                   "NFSE para competências posteriores a do "
                                                   "mês/ano corrente.")
                                  : QStringLiteral("Não são aceitas solicitações de valores de "
                                                   "NFSE para competências anteriores a "
                                                   "2014/11.")) +
                 kCrLf;
        if (reg == 1)
            m += QStringLiteral("Inscrição do declarante não consta nos cadastros da XALM.") +
                 kCrLf + QStringLiteral("Inscrição: ") + insc;
        if (reg == 2)
            m += QStringLiteral(
                     "CNPJ/CPF do declarante difere do constante nos cadastros da XALM.") +
                 kCrLf + QStringLiteral("Inscrição: ") + insc;
        if (reg == 3)
            m += QStringLiteral(
                     "Falha no serviço de Busca de Valores. Tente novamente mais "
                     "tarde.") +
                 kCrLf + QStringLiteral("Caso o erro persista, informe o suporte.") + kCrLf;
        // The reg 1 and reg 2 messages already end with the registration. The
        // registration-and-competence line is therefore added only for reg 0 or 3, and never for
        // values 1 and 2.
        if ((reg == 0 || reg == 3) && (c != 0 || reg != 0)) {
            // The competence is padded to six digits and shown as characters five and six, a
            // slash, then the first four.
            const QString text = QStringLiteral("%1").arg(compet, 6, 10, QLatin1Char('0'));
            m += QStringLiteral("Inscrição: ") + insc + QStringLiteral(" - Competência: ") +
                 text.mid(4, 2) + QLatin1Char('/') + text.left(4);
        }
        // Every status from 1 to 23 stops the request. versao is true only when the version fault
        // comes with nothing else.
        return {Acao::Para, value == 1 || value == 2, m};
    }
    // The table the remittance knows, but a request ends at any refusal.
    StatusRecepcao r = InterpretaStatus(status, insc, QString::number(compet),
                                        QString::number(kSeqBusca), settings);
    // '$' takes the text the general table gives for 'o', without competence or sequence.
    if (status == '$') r.mensagem = InterpretaStatus('o', insc, {}, {}, settings).mensagem;
    // A request holds one declaration, so moving on to the next one becomes stopping.
    if (r.acao == Acao::Proxima) r.acao = Acao::Para;
    return r;
}

ResultadoBuscaNFSE BuscaValoresNFSE(Database& db, const ProgramHome& home, const Settings& settings,
                                    Interaction& ui, const DeclarationKey& key) {
    ResultadoBuscaNFSE result;
    // The notice state before the request, handed to ExtraiRecibo together with the answer.
    const QByteArray avisoAntes = InicioAviso(home);
    if (ServidorDeTestes(settings.receptionHost)) ui.inform(QString::fromUtf8(kBuscandoTestes));
    ui.busy(true);
    try {
        PrepareWorkingFolder(home);
        const QString temp = home.temp();
        // Empties the working folder whenever the try block is left, by a normal end or by an
        // exception, before the catch reports the failure.
        struct Fim {
            QString temp;
            ~Fim() { ClearFolder(temp); }
        } fim{temp};
        const QString chave = ChaveBuscaNFSE(key.inscMun, key.compet);
        const QString base = temp + QLatin1Char('/') + chave;
        const QStringList lines = ControlLinesNFSE(db, key);
        const QString ctl = base + QStringLiteral(".ctl");
        GravaControle(ctl, lines);
        // Digest of the first saving, checked by recebeResposta against the reply header.
        const QString controlMd5 = ResumoMD5(ctl);
        const QString pacote = CompactaPastaTrabalho(home, chave, {});
        const QByteArray envelope = EnvelopaPacote(pacote, home, settings);

        ConexaoRecepcao conexao(settings, ui);
        conexao.conecta();
        // Saved again for its digest, as the server reads it from the header.
        GravaControle(ctl, lines);
        conexao.enviaPedido(
            CabecalhoPedido(lines, envelope.size(), ResumoMD5(pacote), ResumoMD5(ctl)));
        // The status alone: no envelope goes, so the reply header follows it directly.
        const char s = conexao.leStatus(1);
        // Any status but '0' means no values. The message is shown, and result.status keeps
        // kNaoExecutada from being told below.
        if (s != '0') {
            result.status = true;
            const StatusRecepcao st = InterpretaStatusNFSE(s, key.inscMun, key.compet, settings);
            result.versao = st.versao;
            ui.error(st.mensagem);
        } else {
            const CabecalhoResposta r = conexao.recebeResposta(base, controlMd5);
            const QByteArray archive =
                AbreEnvelope(conexao.recebeRecibo(r.tamanhoRecibo()), home, settings);
            result.aviso = ExtraiRecibo(home, chave + QStringLiteral("_Rec.zip"), archive,
                                        avisoAntes, QString::fromUtf8(kSemRecibo));
            QString erro;
            // A garbled record is reported, and the values stay at their defaults with ok false.
            if (const std::optional<ValoresNFSE> valores = CortaValoresNFSE(r.f1, &erro)) {
                result.valores = *valores;
                result.ok = true;
            } else {
                ui.error(erro);
            }
        }
    } catch (const std::exception& e) {
        // Any step that throws lands here with result.ok still false, so the closing message
        // follows.
        ui.error(TextoFalhaPasso(e));
    }
    ui.busy(false);
    ui.progress(QString(), 0, 100);
    // At most one closing note follows a failure. kNaoExecutada is told when no status came;
    // kNaoAtualizou when a status came that was not a lone version fault.
    if (!result.ok && !result.status) ui.error(QString::fromUtf8(kNaoExecutada));
    if (result.status && !result.versao) ui.inform(QString::fromUtf8(kNaoAtualizou));
    return result;
}

}  // namespace vardo
