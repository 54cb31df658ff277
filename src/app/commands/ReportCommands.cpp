#include "ReportCommands.h"

#include "Arguments.h"
#include "Interaction.h"
#include "Session.h"
#include "print/RelatorioMensal.h"

namespace vardo {

namespace {
const QString kUso =
    QStringLiteral("uso: report mensal INSCMUN AAAAMM SEQ [INSCMUN AAAAMM SEQ ...] --pdf ARQUIVO");
}  // namespace

std::optional<ReportRequest> ReportArgs(const QStringList& params, QString* why) {
    ReportRequest r;
    QStringList positional;
    for (int i = 0; i < params.size(); ++i) {
        const QString& a = params[i];
        if (a == QLatin1String("--pdf") || a.startsWith(QLatin1String("--pdf="))) {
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
    r.kind = positional.value(0);
    if (r.kind == QLatin1String("recibo") || r.kind == QLatin1String("anual")) {
        *why = QStringLiteral(
                   "report %1: este relatório ainda não está disponível; virá com o "
                   "seu leiaute")
                   .arg(r.kind);
        return std::nullopt;
    }
    const QStringList keys = positional.mid(1);
    if (r.kind != QLatin1String("mensal") || keys.isEmpty() || keys.size() % 3 != 0 ||
        r.pdf.isEmpty()) {
        *why = kUso;
        return std::nullopt;
    }
    for (int i = 0; i < keys.size(); i += 3) {
        const auto insc = InscMunArg(keys[i]);
        const auto compet = CompetArg(keys[i + 1]);
        const auto seq = SeqArg(keys[i + 2]);
        if (!insc || !compet || !seq) {
            *why = kUso;
            return std::nullopt;
        }
        r.keys.push_back({*insc, *compet, *seq});
    }
    return r;
}

// Writes the printed monthly declarations of the keys into one PDF file, as
// "Visualizar/&Imprimir" of "Impressão de Declaração Mensal" shows them.
int Report(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto request = ReportArgs(params, &why);
    if (!request) return 2;  // already refused before the program was opened
    int paginas = 0;
    if (!GravaDclMensaisPdf(s.db(), s.lists(), request->keys, request->pdf, &paginas, &why)) {
        s.ui().error(why);
        return 1;
    }
    out << request->pdf << Qt::endl;
    out << "páginas: " << paginas << Qt::endl;
    return 0;
}

}  // namespace vardo
