/*
 * Parses the arguments of the report command into a ReportRequest and writes the chosen report to
 * one PDF file. ReportArgs separates the --pdf option from the positional words, takes the first
 * word as the kind and reads the rest as keys: through Recibos for receipts, or as fixed triples
 * for monthly and annual declarations. Report parses the same arguments, picks the writer by kind
 * and prints the file name and page count. A refusal returns 2 without touching the database; a
 * failed write is told through the session's interaction and returns 1.
 */
#include "ReportCommands.h"

#include "Arguments.h"
#include "Interaction.h"
#include "Session.h"
#include "print/RelatorioDeclaracaoAnual.h"
#include "print/RelatorioMensal.h"
#include "print/RelatorioRecibo.h"

namespace vardo {

namespace {

const QString kUsoMensal =
    QStringLiteral("uso: report mensal INSCMUN AAAAMM SEQ [INSCMUN AAAAMM SEQ ...] --pdf ARQUIVO");
const QString kUsoRecibo = QStringLiteral(
    "uso: report recibo INSCMUN AAAAMM SEQ [TIPO] [INSCMUN AAAAMM SEQ [TIPO] ...] --pdf ARQUIVO\n"
    "  TIPO: M (mensal, o padrão), P (pedido de estimativa) ou A (anual, com o ano base AAAA)");
const QString kUsoAnual =
    QStringLiteral("uso: report anual INSCMUN ANO SEQ [INSCMUN ANO SEQ ...] --pdf ARQUIVO");

// INSCMUN AAAAMM SEQ [TIPO] ...: the type letter, when given, follows the
// sequence; an annual receipt's competence is its base year.
bool Recibos(const QStringList& a, std::vector<ChaveRecibo>& out) {
    // The index advances inside the body, by 3 or 4 words, depending on whether a type letter was
    // taken.
    for (int i = 0; i < a.size();) {
        // Fewer than three words left means an unfinished key, and the whole list is refused.
        if (i + 3 > a.size()) return false;
        const auto insc = InscMunArg(a[i]);
        const auto seq = SeqArg(a[i + 2]);
        QString tipo = TipoDeclaracao::Mensal;
        // value() gives an empty string past the end, so a last key without a type letter reads as
        // monthly.
        const QString& proximo = a.value(i + 3);
        // Only a word equal to one of the three type constants counts as a type; any other word
        // starts the next key.
        if (proximo == TipoDeclaracao::Mensal || proximo == TipoDeclaracao::Anual ||
            proximo == TipoDeclaracao::Estimativa)
            tipo = proximo;
        // For "10 2023 0 A" the period is read by AnoArg as a year; without A, "202301" is read by
        // CompetArg.
        const auto compet = tipo == TipoDeclaracao::Anual ? AnoArg(a[i + 1]) : CompetArg(a[i + 1]);
        if (!insc || !compet || !seq) return false;
        out.push_back({*insc, tipo, *compet, *seq});
        // With no type word, tipo stays Mensal while proximo differs from it, so the step is 3; "1
        // 202301 0 M" steps 4.
        i += proximo == tipo ? 4 : 3;
    }
    // An empty key list is refused as well.
    return !out.empty();
}

}  // namespace

std::optional<ReportRequest> ReportArgs(const QStringList& params, QString* why) {
    ReportRequest r;
    QStringList positional;
    for (int i = 0; i < params.size(); ++i) {
        const QString& a = params[i];
        if (a == QLatin1String("--pdf") || a.startsWith(QLatin1String("--pdf="))) {
            // "--pdf=a=b" keeps everything after the first '=', giving "a=b"; a bare --pdf takes
            // the next word even if it starts with "--", and at the end gives an empty name,
            // refused below.
            r.pdf = a.contains(QLatin1Char('=')) ? a.section(QLatin1Char('='), 1)
                    : i + 1 < params.size()      ? params[++i]
                                                 : QString();
        } else if (a.startsWith(QLatin1String("--"))) {
            *why = QStringLiteral("opção desconhecida: %1").arg(a);
            return std::nullopt;
        } else {
            positional << a;
        }
    }
    // With no positional word the kind is empty, which falls to the message listing all three
    // usages.
    r.kind = positional.value(0);
    const QStringList keys = positional.mid(1);
    if (r.kind == QLatin1String("recibo")) {
        // Receipts are checked apart because their keys are not fixed triples.
        if (!Recibos(keys, r.recibos) || r.pdf.isEmpty()) {
            *why = kUsoRecibo;
            return std::nullopt;
        }
        return r;
    }
    const bool anual = r.kind == QLatin1String("anual");
    // A count that is a multiple of three keeps keys[i + 2] in range in the loop below; "report
    // foo" gets all three usage lines.
    if ((!anual && r.kind != QLatin1String("mensal")) || keys.isEmpty() || keys.size() % 3 != 0 ||
        r.pdf.isEmpty()) {
        *why = anual ? kUsoAnual
               : r.kind == QLatin1String("mensal")
                   ? kUsoMensal
                   : QStringList{kUsoMensal, kUsoRecibo, kUsoAnual}.join(QLatin1Char('\n'));
        return std::nullopt;
    }
    for (int i = 0; i < keys.size(); i += 3) {
        const auto insc = InscMunArg(keys[i]);
        const auto periodo = anual ? AnoArg(keys[i + 1]) : CompetArg(keys[i + 1]);
        const auto seq = SeqArg(keys[i + 2]);
        if (!insc || !periodo || !seq) {
            *why = anual ? kUsoAnual : kUsoMensal;
            return std::nullopt;
        }
        // An annual key stores the year where a monthly one stores AAAAMM.
        if (anual)
            r.anuais.push_back({*insc, *periodo, *seq});
        else
            r.keys.push_back({*insc, *periodo, *seq});
    }
    return r;
}

// Writes the printed receipts, monthly or annual declarations of the keys
// into one PDF file, as "Visualizar/&Imprimir" of the print forms shows them.
int Report(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto request = ReportArgs(params, &why);
    if (!request) return 2;  // already refused before the program was opened
    int paginas = 0;
    // ReportArgs lets only recibo, anual and mensal through, so the last branch is the monthly
    // one.
    const bool gravado =
        request->kind == QLatin1String("recibo")
            ? GravaRecibosPdf(s.db(), request->recibos, request->pdf, &paginas, &why)
        : request->kind == QLatin1String("anual")
            ? GravaDclAnuaisPdf(s.db(), s.lists(), request->anuais, request->pdf, &paginas, &why)
            : GravaDclMensaisPdf(s.db(), s.lists(), request->keys, request->pdf, &paginas, &why);
    if (!gravado) {
        s.ui().error(why);
        return 1;
    }
    out << request->pdf << Qt::endl;
    out << "páginas: " << paginas << Qt::endl;
    return 0;
}

}  // namespace vardo
