#include "TransmitCommands.h"

#include "Arguments.h"
#include "Clock.h"
#include "Interaction.h"
#include "Session.h"
#include "print/GuiaPagamento.h"
#include "print/ImprimeGuia.h"
#include "rules/FormatFloat.h"
#include "transmit/DialogoRecepcao.h"
#include "transmit/RemessaDeclaracao.h"

#include <QGuiApplication>

namespace vardo {

namespace {

// The declaration of the list "En&viar..." shows that the key names; nothing
// (and the reason told) when the form would not list it.
std::optional<LinhaRemessa> Remittable(Session& s, const RemittanceKey& key) {
    std::optional<LinhaRemessa> found;
    for (const LinhaRemessa& l : LoadRemittanceList(s.db(), Clock::today()))
        if (l.letra() == key.letra && l.inscMun == key.inscMun && l.compet == key.compet &&
            l.seq == key.seq)
            found = l;
    if (!found)
        s.ui().error(QStringLiteral(
            "Esta declaração não está entre as que podem ser remetidas: somente declarações "
            "fechadas ou preparadas e ainda não enviadas, e pedidos de estimativa incluídos na "
            "remessa (competência do mês atual, sequência 0), são enviados."));
    return found;
}

// One line of send's output: the key, the outcome and the receipt or the
// message, on one line whatever line breaks the message has.
QString SendLine(const PassoRemessa& p) {
    QString text = p.texto;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const char* outcome = p.entregue ? "enviada" : p.tentada ? "não enviada" : "não tentada";
    return QStringLiteral("%1 %2 %3")
        .arg(p.chave, QString::fromUtf8(outcome), text.trimmed())
        .trimmed();
}

}  // namespace

// "Guia de Pagamento" for a sent declaration: its data set as name: value
// lines, and its page when --pdf names a file. Nothing is written to the database.
int Voucher(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto request = VoucherArgs(params, &why);
    if (!request) return 2;  // already refused before the program was opened
    if (s.refuseInXalm()) return 1;
    const VoucherResult r = LoadVoucher(s.db(), request->key, Clock::today());
    if (!r.ok()) {
        // The SELIC question is asked in the window's words; with one
        // declaration, and that one late, no voucher is on time to print
        // whatever the answer.
        if (r.status == VoucherResult::Status::NaoDisponivel)
            s.ui().warn(r.message);
        else if (r.status == VoucherResult::Status::SelicDesatualizada)
            s.ui().confirm(r.message);
        else
            s.ui().error(r.message);
        return 1;
    }
    const GuiaPagamento& g = r.guia;
    const QString amount = QStringLiteral("###,###,###,###,##0.00");
    const std::pair<const char*, QString> lines[] = {
        {"ctrInscMun", FormatFloat(QStringLiteral("000000'-'0'-'0"), g.ctrInscMun)},
        {"dcmCompet", QString::number(g.dcmCompet)},
        {"dcmSeq", QString::number(g.dcmSeq)},
        {"NomeContrib", g.NomeContrib},
        {"Endereco", g.Endereco},
        {"Complemento", g.Complemento},
        {"Atividade", g.Atividade},
        {"Complementar", g.Complementar},
        {"RecBruta", FormatFloat(amount, g.RecBruta)},
        {"Aliq", FormatFloat(amount, g.Aliq)},
        {"ValImp", FormatFloat(amount, g.ValImp)},
        {"ImpTot", FormatFloat(amount, g.ImpTot)},
        {"ValComJuro", FormatFloat(amount, g.ValComJuro)},
        {"DtVenc", FormatDate(g.DtVenc)},
        {"DataFimMes", FormatDate(g.DataFimMes)},
        {"ValSemJuro", g.ValSemJuro},
        {"DescGuiaPag", g.DescGuiaPag},
        {"CodArrecadacao", g.CodArrecadacao},
        {"CodBarras", g.CodBarras},
        {"TxtCodBar1", g.TxtCodBar1},
        {"TxtCodBar2", g.TxtCodBar2},
        {"TxtCodBar3", g.TxtCodBar3},
        {"TxtCodBar4", g.TxtCodBar4},
        {"LinhaDigitavel", g.LinhaDigitavel()},
    };
    for (const auto& [name, value] : lines) out << name << ": " << value << Qt::endl;
    if (request->pdf.isEmpty()) return 0;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        s.ui().error(
            QStringLiteral("A página da guia só pode ser desenhada com as fontes do "
                           "sistema carregadas (QGuiApplication)."));
        return 1;
    }
    if (!GravaGuiaPdf(request->pdf, g, &why)) {
        s.ui().error(why);
        return 1;
    }
    out << "pdf: " << request->pdf << Qt::endl;
    return 0;
}

// Writes the remittance package of one declaration into a folder, as "En&viar..."
// does with the destination "Arquivo". Only what the form lists may go.
int Package(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto request = PackageArgs(params, &why);
    if (!request) return 2;  // already refused before the program was opened
    if (s.refuseInXalm()) return 1;
    const std::optional<LinhaRemessa> found = Remittable(s, request->key);
    if (!found) return 1;
    PedidoRemessa pedido;
    pedido.selecionadas = {*found};
    pedido.destino = PedidoRemessa::Destino::Arquivo;
    pedido.pastaDestino = request->pasta;
    const ResultadoRemessa r = ExecutaRemessa(s.db(), s.home(), s.settings(), s.ui(), pedido);
    if (!r.causa.isEmpty()) s.ui().error(r.causa);
    if (!r.iniciada || r.erro) return 1;
    for (const QString& path : r.gravados) out << "package: " << path << Qt::endl;
    return 0;
}

// Sends declarations to the reception server of the settings, as "&Enviar"
// does with the destination "Internet". Exit 0 only when every receipt came.
int Send(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto request = SendArgs(params, &why);
    if (!request) return 2;
    if (s.refuseInXalm()) return 1;
    PedidoRemessa pedido;
    pedido.destino = PedidoRemessa::Destino::Internet;
    if (request->kind == SendRequest::Kind::File) {
        pedido.origem = PedidoRemessa::Origem::Arquivo;
        pedido.arquivoOrigem = request->file;
    } else if (request->kind == SendRequest::Kind::Declaration) {
        const std::optional<LinhaRemessa> found = Remittable(s, request->key);
        if (!found) return 1;
        pedido.selecionadas = {*found};
    }
    if (request->kind != SendRequest::Kind::Pending) {
        const ResultadoRemessa r = ExecutaRemessa(s.db(), s.home(), s.settings(), s.ui(), pedido);
        if (!r.causa.isEmpty()) s.ui().error(r.causa);
        for (const PassoRemessa& p : r.passos) out << "send: " << SendLine(p) << Qt::endl;
        return r.iniciada && !r.passos.empty() && r.passos[0].entregue ? 0 : 1;
    }

    // Every pending declaration on its own run, so one the server refuses or
    // cannot take now stays prepared and the others still go; the next run
    // (from a scheduler, say) tries it again.
    const std::vector<LinhaRemessa> pending = LoadRemittanceList(s.db(), Clock::today());
    if (pending.empty()) {
        out << QString::fromUtf8("send: nenhuma declaração a enviar") << Qt::endl;
        return 0;
    }
    bool all = true;
    bool warned = false;
    for (size_t i = 0; i < pending.size(); ++i) {
        RecordingInteraction quiet;
        pedido.selecionadas = {pending[i]};
        const ResultadoRemessa r = ExecutaRemessa(s.db(), s.home(), s.settings(), quiet, pedido);
        if (!warned && !quiet.texts("inform").isEmpty() &&
            quiet.texts("inform").first() == QString::fromUtf8(kServidorDeTestes)) {
            s.ui().inform(quiet.texts("inform").first());
            warned = true;
        }
        PassoRemessa p = r.passos.empty() ? PassoRemessa{} : r.passos[0];
        if (!p.entregue && p.texto.isEmpty() && !quiet.texts("error").isEmpty())
            p.texto = quiet.texts("error").first();
        all = all && p.entregue;
        out << "send: " << SendLine(p) << Qt::endl;
        if (r.parada) {
            // What stops a run of the window stops this one too: an
            // out-of-date program, the authority's own trouble or a failed
            // transmission gets no further declaration through.
            for (size_t j = i + 1; j < pending.size(); ++j) {
                PassoRemessa skipped;
                skipped.chave = ChaveRemessa(pending[j].inscMun, pending[j].compet, pending[j].seq,
                                             pending[j].letra());
                skipped.tentada = false;
                out << "send: " << SendLine(skipped) << Qt::endl;
            }
            break;
        }
    }
    return all ? 0 : 1;
}

}  // namespace vardo
