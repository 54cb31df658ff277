/*
 * Parses export-sent arguments and runs export-sent and import-sent on an opened session.
 * ExportSentArgs accepts exactly three positional words and a non-empty --to folder. ExportSent
 * loads the sent receipts of the registration, keeps those whose competence and sequence match the
 * key, and hands them to ExportaDeclaracaoEnviada, printing each written path. ImportSent passes
 * its first argument to ImportaDeclaracaoEnviada and prints the loaded key. Exit 2 means refused
 * arguments, 1 a failure, 0 success.
 */
#include "SentCommands.h"

#include "Arguments.h"
#include "Interaction.h"
#include "Session.h"
#include "io/DeclaracaoEnviada.h"

namespace vardo {

std::optional<ExportSentRequest> ExportSentArgs(const QStringList& params, QString* why) {
    ExportSentRequest r;
    QStringList positional;
    bool toOk = false;
    for (int i = 0; i < params.size(); ++i) {
        const QString& a = params[i];
        if (a == QLatin1String("--to") || a.startsWith(QLatin1String("--to="))) {
            r.pasta = a.contains(QLatin1Char('=')) ? a.section(QLatin1Char('='), 1)
                      : i + 1 < params.size()      ? params[++i]
                                                   : QString();
            // A later --to replaces an earlier one, and toOk follows the last; "--to" with nothing
            // after it leaves the folder empty and refused.
            toOk = !r.pasta.isEmpty();
        } else if (a.startsWith(QLatin1String("--"))) {
            *why = QStringLiteral("opção desconhecida: %1").arg(a);
            return std::nullopt;
        } else {
            positional << a;
        }
    }
    // Any count other than three leaves all three parts empty, so the usage message is given.
    const std::optional<int> insc =
        positional.size() == 3 ? InscMunArg(positional[0]) : std::nullopt;
    const std::optional<int> compet =
        positional.size() == 3 ? CompetArg(positional[1]) : std::nullopt;
    const std::optional<int> seq = positional.size() == 3 ? SeqArg(positional[2]) : std::nullopt;
    if (!insc || !compet || !seq || !toOk) {
        *why = QStringLiteral("uso: export-sent INSCMUN AAAAMM SEQ --to PASTA");
        return std::nullopt;
    }
    r.key = {*insc, *compet, *seq};
    return r;
}

// Writes the package of a sent monthly declaration and its receipt package
// into the folder, as "&Exportar" of "Exportar declarações enviadas" does.
int ExportSent(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto request = ExportSentArgs(params, &why);
    if (!request) return 2;  // already refused before the program was opened
    std::vector<ReciboEnviado> marcados;
    // Receipts are loaded by registration only, so competence and sequence are matched here; if
    // the load reports failure the command returns 1.
    if (!WritesTelling(s, [&] {
            for (const ReciboEnviado& r : LoadRecibosEnviados(s.db(), request->key.inscMun))
                if (r.chave.compet == request->key.compet && r.chave.seq == request->key.seq)
                    marcados.push_back(r);
        }))
        return 1;
    // No matching receipt means the key is not a sent monthly declaration with a delivery receipt.
    if (marcados.empty()) {
        s.ui().error(
            QStringLiteral("Esta declaração não está entre as enviadas com recibo de "
                           "entrega: somente declarações mensais enviadas são "
                           "exportadas."));
        return 1;
    }
    const QStringList written =
        ExportaDeclaracaoEnviada(s.db(), s.home(), s.ui(), marcados, request->pasta);
    // An empty list of written files counts as failure.
    if (written.isEmpty()) return 1;
    for (const QString& path : written) out << path << Qt::endl;
    return 0;
}

// Loads a sent declaration and its receipt from a package pair, as
// "&Importar" of "Importar declarações enviadas" does.
int ImportSent(Session& s, const QStringList& params, QTextStream& out) {
    if (s.refuseInXalm()) return 1;
    const std::optional<DeclarationKey> loaded =
        ImportaDeclaracaoEnviada(s.db(), s.home(), s.ui(), params.value(0));
    if (!loaded) return 1;
    out << "importada: " << loaded->inscMun << ' ' << loaded->compet << ' ' << loaded->seq
        << Qt::endl;
    return 0;
}

}  // namespace vardo
