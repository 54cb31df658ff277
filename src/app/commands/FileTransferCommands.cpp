/*
 * Moves a declarant, or delivery receipts, out of and into the program through zip files. The two
 * Args parsers walk the arguments once: they take "--to DIR" or "--to=DIR" through ToOption and
 * collect the rest as positional arguments. Any unknown "--" option or an empty folder refuses the
 * whole line. The exports build the zip name from the absolute folder and the eight-digit
 * registration. ExportDeclarant wraps the session's Interaction in PerguntaExclusao, so data is
 * deleted only when --delete was given. The imports resolve the file to an absolute path, require
 * it to exist, and print one line for each declarant or receipt the file held.
 */
#include "FileTransferCommands.h"

#include "Arguments.h"

#include "FolderOps.h"
#include "Interaction.h"
#include "Session.h"
#include "io/ArquivoContribuinte.h"
#include "io/ArquivoRecibo.h"
#include "rules/FieldHandlers.h"

#include <QDir>
#include <QFileInfo>

namespace vardo {

namespace {

// Tells everything to the terminal; the export's first question is answered
// by --delete, every other one No, so that only --delete ever deletes.
class PerguntaExclusao : public Interaction {
public:
    // Forwards messages, progress and busy to the wrapped Interaction. confirm answers by the rule
    // below, and askText always gives no answer.
    PerguntaExclusao(Interaction& inner, bool excluir) : m_inner(inner), m_excluir(excluir) {}
    void inform(const QString& text) override { m_inner.inform(text); }
    void warn(const QString& text) override { m_inner.warn(text); }
    void error(const QString& text) override { m_inner.error(text); }
    // Only the first confirm can return true, and only when excluir is set. Each answer is echoed
    // with " Sim" or " Não" through inform, so with --delete the first question shows Sim and any
    // later one shows Não.
    bool confirm(const QString& text, Buttons) override {
        const bool yes = m_first && m_excluir;
        m_first = false;
        m_inner.inform(text + (yes ? QStringLiteral(" Sim") : QStringLiteral(" Não")));
        return yes;
    }
    std::optional<QString> askText(const QString&, const QString&) override { return std::nullopt; }
    void progress(const QString& label, int value, int max) override {
        m_inner.progress(label, value, max);
    }
    void busy(bool on) override { m_inner.busy(on); }

private:
    Interaction& m_inner;
    bool m_excluir;
    // Cleared by the first confirm, so no later question is ever answered Sim.
    bool m_first = true;
};

// Reads "--to DIR" or "--to=DIR" at params[i]; true when it was one.
bool ToOption(const QStringList& params, int& i, QString& value, bool& ok) {
    const QString& a = params[i];
    // For "--to" the value is the next argument and i moves past it. At the end of the list, the
    // value is empty.
    if (a == QLatin1String("--to")) {
        value = i + 1 < params.size() ? params[++i] : QString();
    } else if (a.startsWith(QLatin1String("--to="))) {
        value = a.mid(5);
    } else {
        return false;
    }
    // ok only goes from true to false. An empty value, from "--to" as the last argument or from
    // "--to=", marks the line invalid, though the option still counts as consumed.
    ok = ok && !value.isEmpty();
    return true;
}

// Left-pads the registration with zeros to eight digits, e.g. 123456 becomes "00123456".
QString Eight(int inscMun) {
    return QStringLiteral("%1").arg(inscMun, 8, 10, QLatin1Char('0'));
}

}  // namespace

std::optional<ExportDeclarantRequest> ExportDeclarantArgs(const QStringList& params, QString* why) {
    ExportDeclarantRequest r;
    QStringList positional;
    bool ok = true;
    // Each --to overwrites r.pasta, so the last one given is the folder used.
    for (int i = 0; i < params.size(); ++i) {
        if (ToOption(params, i, r.pasta, ok)) continue;
        if (params[i] == QLatin1String("--delete"))
            r.excluir = true;
        else if (params[i].startsWith(QLatin1String("--")))
            ok = false;
        else
            positional << params[i];
    }
    // Exactly one positional argument is read as the registration. Zero, or two or more, give no
    // value and so the usage message.
    const std::optional<int> insc =
        positional.size() == 1 ? InscMunArg(positional[0]) : std::nullopt;
    if (!ok || !insc || r.pasta.isEmpty()) {
        *why = QStringLiteral("uso: export-declarant INSCMUN --to PASTA [--delete]");
        return std::nullopt;
    }
    r.inscMun = *insc;
    return r;
}

int ExportDeclarant(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const ExportDeclarantRequest r = *ExportDeclarantArgs(params, &why);
    // The back office never deletes a declarant's data after an export.
    if (r.excluir && s.refuseInXalm()) return 1;
    // If the declarant is not located, the command ends with exit 1 before any file is named.
    if (!LocalizaContribuinte(s.db(), s.ui(), QString::number(r.inscMun))) return 1;
    // Quotes are stripped and the folder is made absolute before the zip name is joined. For
    // example, registration 123456 and folder "out" give out/Contribuinte_00123456.zip under the
    // current directory.
    const QString file = QDir(QFileInfo(TiraAspas(r.pasta)).absoluteFilePath())
                             .filePath(QStringLiteral("Contribuinte_%1.zip").arg(Eight(r.inscMun)));
    PerguntaExclusao ui(s.ui(), r.excluir);
    // The last argument tells the export whether the session runs in Contrib mode.
    const ExportacaoContribuinte done = ExportaContribuinte(s.db(), s.home(), ui, r.inscMun, file,
                                                            s.mode() == OperatingMode::Contrib);
    if (!done.ok) return 1;
    // The path printed is the one the export reports back, in native separators.
    out << QDir::toNativeSeparators(done.arquivo) << Qt::endl;
    return 0;
}

int ImportDeclarant(Session& s, const QStringList& params, QTextStream& out) {
    if (s.refuseInXalm()) return 1;
    const QString file = QFileInfo(TiraAspas(params[0])).absoluteFilePath();
    if (!QFileInfo(file).isFile()) {
        s.ui().error(QStringLiteral("O arquivo %1 não existe.").arg(file));
        return 1;
    }
    // Declarants already registered come back apart and are not imported. Both lists are only
    // printed and do not change the exit status.
    const ImportacaoContribuinte r = ImportaContribuintes(s.db(), s.home(), s.ui(), file);
    if (!r.ok) return 1;
    for (const ContribuinteDoArquivo& c : r.importados)
        out << "importado: " << InscMunGetText(c.inscMun) << " - " << c.nome << Qt::endl;
    for (const ContribuinteDoArquivo& c : r.existentes)
        out << "já cadastrado, não importado: " << InscMunGetText(c.inscMun) << " - " << c.nome
            << Qt::endl;
    return 0;
}

std::optional<ExportReceiptRequest> ExportReceiptArgs(const QStringList& params, QString* why) {
    ExportReceiptRequest r;
    QStringList positional;
    bool ok = true;
    for (int i = 0; i < params.size(); ++i) {
        if (ToOption(params, i, r.pasta, ok)) continue;
        if (params[i].startsWith(QLatin1String("--")))
            ok = false;
        else
            positional << params[i];
    }
    // The three positional arguments go through the same declaration check as the other
    // declaration commands. Any failure, including a missing --to, ends with this command's own
    // usage text.
    const auto key = positional.size() == 3
                         ? DeclarationArgs(QStringLiteral("export-receipt"), positional, why)
                         : std::nullopt;
    if (!ok || !key || r.pasta.isEmpty()) {
        *why = QStringLiteral("uso: export-receipt INSCMUN AAAAMM SEQ --to PASTA");
        return std::nullopt;
    }
    r.inscMun = key->inscMun;
    r.compet = key->compet;
    r.seq = key->seq;
    return r;
}

int ExportReceipt(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const ExportReceiptRequest r = *ExportReceiptArgs(params, &why);
    const std::vector<ReciboEnviado> list =
        LocalizaRecibos(s.db(), s.ui(), QString::number(r.inscMun));
    // An empty list ends with exit 1, and no message is printed here.
    if (list.empty()) return 1;
    std::vector<ChaveRecibo> selected;
    // Only the first sent receipt with the requested period and sequence is kept, because nothing
    // more is added once selected holds one.
    for (const ReciboEnviado& e : list)
        if (e.chave.compet == r.compet && e.chave.seq == r.seq && selected.empty())
            selected.push_back(e.chave);
    if (selected.empty()) {
        // The receipt key described uses "M" with the requested registration, period and sequence.
        s.ui().error(
            QStringLiteral("Não há recibo de entrega enviado desta declaração: %1")
                .arg(DescreveChaveRecibo({r.inscMun, QStringLiteral("M"), r.compet, r.seq})));
        return 1;
    }
    // For example, registration 123456 and sequence 2 give Recibo_00123456_AAAAMM_2.zip, with the
    // period as it was typed.
    const QString file = QDir(QFileInfo(TiraAspas(r.pasta)).absoluteFilePath())
                             .filePath(QStringLiteral("Recibo_%1_%2_%3.zip")
                                           .arg(Eight(r.inscMun))
                                           .arg(r.compet)
                                           .arg(r.seq));
    // An empty path from ExportaRecibo means no file was written, and the command exits 1.
    const QString written = ExportaRecibo(s.db(), s.home(), s.ui(), selected, file);
    if (written.isEmpty()) return 1;
    out << QDir::toNativeSeparators(written) << Qt::endl;
    return 0;
}

int ImportReceipt(Session& s, const QStringList& params, QTextStream& out) {
    if (s.refuseInXalm()) return 1;
    const QString file = QFileInfo(TiraAspas(params[0])).absoluteFilePath();
    if (!QFileInfo(file).isFile()) {
        s.ui().error(QStringLiteral("O arquivo %1 não existe.").arg(file));
        return 1;
    }
    const ImportacaoRecibo r = ImportaRecibos(s.db(), s.home(), s.ui(), file);
    if (!r.ok) return 1;
    bool problem = false;
    // Each receipt of the import prints one line. Only a Problema outcome makes the exit status 1;
    // ignored receipts still count as success.
    for (const ReciboImportado& l : r.linhas) {
        const QString what = DescreveChaveRecibo(l.chave);
        switch (l.desfecho) {
            case ReciboImportado::Desfecho::Importado:
                out << "importado: " << what << Qt::endl;
                break;
            case ReciboImportado::Desfecho::Ignorado:
                out << "não importado (declaração já entregue ou ainda aberta): " << what
                    << Qt::endl;
                break;
            case ReciboImportado::Desfecho::Problema:
                problem = true;
                // CRLF breaks in the problem text are replaced by spaces, so each outcome stays on
                // one output line.
                out << "problema: " << what << ": "
                    << QString(l.texto).replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                    << Qt::endl;
                break;
        }
    }
    return problem ? 1 : 0;
}

}  // namespace vardo
