/*
 * Runs the two commands over exchanged text files, export-documents and import-accounts. Each
 * pairs an Args parser with a runner that takes the parsed result as given, because the dispatch
 * has already checked the arguments. Both runners first make sure every named declarant is
 * registered. They then do their writing inside WritesTelling, so a refusal or database failure
 * becomes a message and exit code 1. Output lines are printed only after the write has gone
 * through. The account import can also leave an error list beside its input file.
 */
#include "DataFileCommands.h"

#include "Arguments.h"

#include "Interaction.h"
#include "Session.h"
#include "io/ArquivoTexto.h"
#include "io/ImportaPlanoContas.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"

#include <QDir>
#include <QFileInfo>

namespace vardo {

namespace {

// This works like IsOption and OptionValue together but hands the value back by reference. A bare
// option at the end gives an empty value, and "--to=a=b" gives "a=b".
bool Option(const QString& a, QLatin1String name, const QStringList& params, int& i,
            QString& value) {
    if (a == name) {
        value = i + 1 < params.size() ? params[++i] : QString();
        return true;
    }
    if (a.startsWith(QString(name) + QLatin1Char('='))) {
        value = a.section(QLatin1Char('='), 1);
        return true;
    }
    return false;
}

// "001234-2-0  1.01  Tarifas  5,00": an account as the register's grid shows it.
QString ContaTexto(const ContaDoPlano& c) {
    return InscMunGetText(c.inscMun) + QStringLiteral("  ") + c.cod.trimmed() +
           QStringLiteral("  ") + c.desc + QStringLiteral("  ") +
           FormatFloat(QStringLiteral("0.00"), c.aliq);
}

// A declarant named on the command line must have its register here.
bool Cadastrado(Session& s, int inscMun) {
    if (DeclaranteCadastrado(s.db(), inscMun)) return true;
    s.ui().error(
        QStringLiteral("Inscrição Municipal não cadastrada: %1").arg(InscMunGetText(inscMun)));
    return false;
}

}  // namespace

std::optional<PedidoExportacao> ExportDocumentsArgs(const QStringList& params, QString* why) {
    PedidoExportacao p;
    // Both kinds of document are always exported; no option here turns either off.
    p.prestados = p.tomados = true;
    QStringList positional;
    bool ok = true;
    for (int i = 0; i < params.size(); ++i) {
        const QString& a = params[i];
        QString value;
        if (Option(a, QLatin1String("--to"), params, i, value)) {
            p.pasta = value;
            ok = ok && !value.isEmpty();
        } else if (Option(a, QLatin1String("--separator"), params, i, value)) {
            // A separator other than "tab" or "lt" only marks the parse as failed; the loop goes
            // on.
            if (value == QLatin1String("tab"))
                p.separador = QLatin1Char('\t');
            else if (value == QLatin1String("lt"))
                p.separador = QLatin1Char('<');
            else
                ok = false;
        } else if (a.startsWith(QLatin1String("--"))) {
            *why = QStringLiteral("opção desconhecida: %1").arg(a);
            return std::nullopt;
        } else {
            positional << a;
        }
    }
    if (positional.size() == 3) {
        // The first word is a comma list with duplicates dropped and the order kept:
        // "123420,00123420,5" gives 123420 and 5. An empty piece, as in "1,,2", fails InscMunArg.
        for (const QString& insc : positional[0].split(QLatin1Char(','))) {
            const std::optional<int> n = InscMunArg(insc);
            ok = ok && n;
            if (n && !p.inscricoes.contains(*n)) p.inscricoes << *n;
        }
        const std::optional<int> ini = CompetArg(positional[1]);
        const std::optional<int> fim = CompetArg(positional[2]);
        // The two competences are not compared, so a start after the end passes this parser.
        ok = ok && ini && fim;
        p.competInicial = ini.value_or(0);
        p.competFinal = fim.value_or(0);
    }
    // --to with a non-empty folder is required.
    if (!ok || positional.size() != 3 || p.pasta.isEmpty()) {
        *why = QStringLiteral(
            "uso: export-documents INSCMUN[,INSCMUN...] AAAAMM AAAAMM --to PASTA "
            "[--separator tab|lt]");
        return std::nullopt;
    }
    return p;
}

int ExportDocuments(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const PedidoExportacao p = *ExportDocumentsArgs(params, &why);
    // Every declarant is checked before anything is exported; the first unregistered one ends the
    // run with 1.
    for (int insc : p.inscricoes)
        if (!Cadastrado(s, insc)) return 1;
    std::vector<ArquivoExportado> files;
    if (!WritesTelling(s, [&] { files = ExportaDocumentos(s.db(), s.ui(), p); })) return 1;
    for (const ArquivoExportado& f : files)
        out << f.nome << ": " << f.linhas << (f.linhas == 1 ? " linha" : " linhas") << Qt::endl;
    return 0;
}

std::optional<ImportAccountsRequest> ImportAccountsArgs(const QStringList& params, QString* why) {
    ImportAccountsRequest r;
    const std::optional<int> insc = InscMunArg(params.value(0));
    std::optional<int> origem;
    // Three shapes are read: "--from X", "--from=X", or a file name that does not start with "--".
    // A lone INSCMUN leaves `origem` empty and fails.
    if (params.size() == 3 && params[1] == QLatin1String("--from")) {
        origem = InscMunArg(params[2]);
        r.origemTexto = params[2];
    } else if (params.size() == 2 && params[1].startsWith(QLatin1String("--from="))) {
        r.origemTexto = params[1].mid(7);
        origem = InscMunArg(r.origemTexto);
    } else if (params.size() == 2 && !params[1].startsWith(QLatin1String("--")) &&
               !params[1].isEmpty()) {
        r.arquivo = params[1];
        // Origin 0 marks the file form. The runner tells the two forms apart by whether `arquivo`
        // is empty.
        origem = 0;
    }
    if (!insc || !origem) {
        *why = QStringLiteral("uso: import-accounts INSCMUN (--from INSCMUN | ARQUIVO)");
        return std::nullopt;
    }
    r.inscMun = *insc;
    r.origem = *origem;
    return r;
}

int ImportAccounts(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const ImportAccountsRequest r = *ImportAccountsArgs(params, &why);
    if (s.refuseInXalm()) return 1;
    if (!Cadastrado(s, r.inscMun)) return 1;
    // Listed once the accounts are stored: a failure stores none of them.
    QStringList added;
    const auto listed = [&](const ContaDoPlano& c) { added << ContaTexto(c); };
    // This prints the gathered accounts and returns `n` unchanged, so it can sit inside
    // RegistrosIncluidos.
    const auto list = [&](int n) {
        for (const QString& line : added) out << line << Qt::endl;
        return n;
    };

    if (r.arquivo.isEmpty()) {
        // The typed origin is searched before any copy is made; when that search fails, nothing is
        // written.
        if (!PesquisaPlanoDeContas(s.db(), s.ui(), r.origemTexto)) return 1;
        int n = 0;
        if (!WritesTelling(
                s, [&] { n = CopiaPlanoDeContas(s.db(), s.ui(), r.inscMun, r.origem, listed); }))
            return 1;
        out << RegistrosIncluidos(list(n)) << Qt::endl;
        return 0;
    }

    ImportacaoPlano feita;
    if (!WritesTelling(s, [&] {
            feita =
                ImportaArquivoPlanoDeContas(s.db(), s.ui(), s.lists(), s.home(), r.arquivo, listed);
        }))
        return 1;
    // Here the count is printed separately below, so list's return value is not used.
    list(feita.incluidas);
    if (feita.linhasComErro == 0) {
        out << RegistrosIncluidos(feita.incluidas) << Qt::endl;
        return 0;
    }
    // When some lines were refused, the plain count is printed instead of the RegistrosIncluidos
    // text.
    out << feita.incluidas << " registro(s) incluído(s) com sucesso!" << Qt::endl;
    // The error list beside the file, named after it (never over it).
    const QFileInfo arquivo(r.arquivo);
    QString nome = arquivo.completeBaseName() + QStringLiteral(".err");
    // For an input named "contas.err", the derived name would be the input itself, so it becomes
    // "contas.err.err".
    if (nome == arquivo.fileName()) nome += QStringLiteral(".err");
    // The result is not checked. The message naming the list is shown only when GravaListaDeErros
    // returns without throwing.
    WritesTelling(s, [&] {
        const QString lista = GravaListaDeErros(feita.listaDeErros, arquivo.absolutePath(), nome);
        s.ui().error(QStringLiteral("Carga do arquivo com erro: %1 linha(s) recusada(s). Lista de "
                                    "erros gravada em %2")
                         .arg(feita.linhasComErro)
                         .arg(QDir::toNativeSeparators(lista)));
    });
    // The file was read: the refused lines are in the list, as the other imports tell them.
    return 0;
}

}  // namespace vardo
