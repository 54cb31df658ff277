/*
 * Moves one declarant between installations through a ZIP of text tables. LocalizaContribuinte
 * turns typed digits into a registered declarant. ExportaContribuinte writes every catalogue table
 * that carries ctrInscMun for that declarant into the working folder and zips it, optionally
 * deleting the data afterwards through ExcluiDadosContribuinte. ImportaContribuintes extracts such
 * an archive, sorts the declarants of its CadContrib into new and already registered, and appends
 * only the new ones' rows. Export and import share the ProgramHome working folder, preparing it
 * first and emptying it on every exit after that, with messages, questions and progress all going
 * through Interaction.
 */
#include "ArquivoContribuinte.h"

#include "FolderOps.h"
#include "Interaction.h"
#include "ProgramHome.h"
#include "db/Database.h"
#include "db/TableCatalogue.h"
#include "db/TextTable.h"
#include "rules/FieldHandlers.h"
#include "transmit/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <limits>

namespace vardo {

namespace {

// Texts shown to the user; their %1 and %2 placeholders are filled with QString::arg where they
// are used.
const char* const kInformeInscricao = "Informe a inscrição do contribuinte que deseja exportar";
const char* const kNaoCadastrada = "Inscrição não cadastrada";
const char* const kDiretorioNaoExiste = "Diretório selecionado não existe";
const char* const kErroLimparExport =
    "Ocorreu um erro ao limpar o diretório temporário. A exportação de declarações não foi "
    "completada.";
const char* const kErroExportTabela =
    "Ocorreu um erro ao exportar a tabela %1. A exportação de declarações não foi completada.";
const char* const kErroCompactacao =
    "Atenção! Ocorreu um erro na compactação dos arquivos exportados. A exportação de "
    "declarações não foi completada.";
const char* const kExportacaoCompletada = "Exportação completada sem erros.";
const char* const kExcluirTudo =
    "Deseja EXCLUIR de sua base de dados TODOS OS DADOS do declarante exportado?";
const char* const kExcluirDeclaracoes =
    "Deseja EXCLUIR de sua base de dados APENAS OS DADOS DE DECLARAÇÕES, MANTENDO OS DADOS "
    "CADASTRAIS do declarante exportado?";
const char* const kErroExclusao =
    "Ocorreu um erro ao excluir os dados do declarante exportado. Nenhum dado foi excluído.";

const char* const kErroLimparPasta =
    "Não foi possível limpar a pasta de trabalho (%1). %2 cancelada.";
const char* const kErroExpandir =
    "Atenção! Ocorreu um erro ao tentar expandir o arquivo informado. Importação cancelada.";
const char* const kIncompleto = "Arquivo de importação incompleto. Restauração cancelada.";
const char* const kErroNaTabela = "ERRO NA TABELA";
const char* const kErroRestauracao =
    "Ocorreu um erro durante a restauração das tabelas. Restauração cancelada.";
const char* const kJaExistem =
    "Os contribuintes relacionados a seguir já existem no cadastro, e não foram importados:";
const char* const kRestauradas = "Declaração(ões) restaurada(s) sem erros.";
const char* const kContribuinteEstranho =
    "A tabela %1 traz dados da inscrição %2, que não está no cadastro do arquivo.";
const char* const kSemInscricao = "A tabela %1 traz uma linha sem inscrição municipal.";

// Line break placed between a message and its detail in every error shown below.
const QString kCrLf = QStringLiteral("\r\n");

// Decodes a source literal as UTF-8, so the accented texts above reach the interface intact.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// The file named, for the messages that tell what was refused.
QString ArquivoTexto(const QString& arquivo) {
    return U("Arquivo: %1").arg(QDir::toNativeSeparators(arquivo));
}

// The tables of a declarant file, in catalogue order.
std::vector<QString> TabelasDoContribuinte(bool semCadastro = false) {
    // With semCadastro the tables flagged as the declarant's register are left out, leaving only
    // declaration data; tables without ctrInscMun are never listed.
    std::vector<QString> out;
    for (const TRegDefTab& t : TableCatalogue())
        if (t.hasInscMun && !(semCadastro && t.declarantRegister))
            out.push_back(QLatin1String(t.name));
    return out;
}

// Progress counts every catalogue table, including those skipped for lacking ctrInscMun, so a pass
// ends at total out of total.
int TotalPassos() {
    return int(TableCatalogue().size());
}

// The names of the files in the folder, in lower case: the tables of a file
// written elsewhere may come in any case.
QSet<QString> NomesNaPasta(const QString& folder) {
    QSet<QString> names;
    for (const QString& n : QDir(folder).entryList(QDir::Files)) names.insert(n.toLower());
    return names;
}

}  // namespace

std::optional<ContribuinteDoArquivo> LocalizaContribuinte(Database& db, Interaction& ui,
                                                          const QString& texto) {
    bool ok = false;
    // The trimmed text must parse as a positive number that fits in an int: " 1234 " gives 1234,
    // while "", "12a", "0" or 3000000000 all get the same request for a registration.
    const qint64 n = texto.trimmed().toLongLong(&ok);
    if (!ok || n <= 0 || n > std::numeric_limits<int>::max()) {
        ui.error(U(kInformeInscricao));
        return std::nullopt;
    }
    // The number is formatted into the query only after parsing, so the typed text itself never
    // reaches the SQL; only the first matching row is read.
    QSqlQuery q = db.exec(
        QStringLiteral("select ctrNome, ctrCNPJCPF from CadContrib where ctrInscMun = %1").arg(n));
    if (!q.next()) {
        ui.error(U(kNaoCadastrada));
        return std::nullopt;
    }
    // Name and CNPJ/CPF are trimmed of surrounding blanks before being returned.
    return ContribuinteDoArquivo{int(n), q.value(0).toString().trimmed(),
                                 q.value(1).toString().trimmed()};
}

QString LinhaContribuinteExistente(const ContribuinteDoArquivo& c) {
    // InscMunGetText formats the registration for display; the trailing '\n' lets lines be
    // concatenated into a list, as ImportaContribuintes does.
    return InscMunGetText(c.inscMun) + QStringLiteral(" - ") + c.nome + QLatin1Char('\n');
}

void ExcluiDadosContribuinte(Database& db, int inscMun, bool manterCadastro) {
    // With manterCadastro the register tables are not in the list, so their rows survive the
    // deletion.
    const std::vector<QString> tables = TabelasDoContribuinte(manterCadastro);
    // All of them or none: a failure half-way would leave declarations
    // without their register, or bookkeepings without their declaration.
    Transaction t(db);
    for (auto it = tables.rbegin(); it != tables.rend(); ++it)
        db.exec(QStringLiteral("delete from %1 where ctrInscMun = %2").arg(*it).arg(inscMun));
    // Reached only when every delete succeeded; a DbError from exec leaves t uncommitted and
    // propagates to the caller.
    t.commit();
}

ExportacaoContribuinte ExportaContribuinte(Database& db, const ProgramHome& home, Interaction& ui,
                                           int inscMun, const QString& arquivo,
                                           bool perguntaExclusao) {
    ExportacaoContribuinte r;
    // Quotes are stripped and the path normalised; only the parent folder has to exist, since the
    // archive itself is created later by ZipFiles.
    const QString target = QDir::cleanPath(TiraAspas(arquivo));
    if (target.isEmpty() || !QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
        ui.error(U(kDiretorioNaoExiste));
        return r;
    }
    // Every failure after this point empties the working folder, clears the progress display and
    // shows the message, returning r with ok still false.
    const auto fail = [&](const QString& message) {
        EmptyTempFolder(home);
        ui.progress(QString(), 0, 0);
        ui.error(message);
        return r;
    };
    if (!PrepareTempFolder(home)) return fail(U(kErroLimparExport));

    const auto& catalogue = TableCatalogue();
    const int total = TotalPassos();
    try {
        // All table exports run inside one read transaction, opened before the loop and closed
        // after it.
        Transaction reading(db, Database::Access::Read);
        for (int i = 0; i < total; ++i) {
            const TRegDefTab& entry = catalogue[size_t(i)];
            const QString table = QLatin1String(entry.name);
            // Progress is shown before the ctrInscMun test, so skipped tables still advance the
            // count.
            ui.progress(QStringLiteral("Exportando tabela %1").arg(table), i + 1, total);
            if (!entry.hasInscMun) continue;
            // Each table goes to <name>.txt in the working folder, selecting only this declarant's
            // rows; inscMun is an int, so formatting it into the SQL adds only digits.
            const TextTableResult done = ExportTableToText(
                db, table + QStringLiteral(".txt"), home.temp(),
                QStringLiteral("select * from %1 where ctrInscMun = %2").arg(table).arg(inscMun));
            // The first table that fails stops the export; its name and the writer's message form
            // the error.
            if (!done) return fail(U(kErroExportTabela).arg(table) + kCrLf + done.message);
        }
    } catch (const DbError& e) {
        // A database error carries no table name, so %1 is filled with an empty string.
        return fail(U(kErroExportTabela).arg(QString()) + kCrLf + e.engineText());
    }

    const QStringList files = ListFiles(home.temp() + QStringLiteral("/*"));
    int packed = 0;
    QString last;
    // ZipFiles may report the same file several times as its bytes go in; comparing with last
    // makes packed grow once per file, out of files.size(), which counts every file the exports
    // left in the folder.
    const ArchiveResult zipped =
        ZipFiles(files, target, true, [&](const QString& file, qint64, qint64) {
            if (file == last) return;
            last = file;
            ui.progress(QStringLiteral("Compactando tabela %1").arg(file.section(u'.', 0, 0)),
                        ++packed, int(files.size()));
        });
    if (!zipped) return fail(U(kErroCompactacao) + kCrLf + zipped.message);
    EmptyTempFolder(home);
    ui.progress(QString(), 0, 0);
    // The export counts as done from here: r.ok and r.arquivo are set before any deletion
    // question, so a failed deletion still reports a written archive.
    r.ok = true;
    r.arquivo = target;
    ui.inform(U(kExportacaoCompletada));

    if (perguntaExclusao) {
        // The second question is asked only when the first is refused; refusing both leaves pedido
        // at Nenhuma and nothing is deleted.
        ExclusaoContribuinte pedido = ExclusaoContribuinte::Nenhuma;
        // No is the answer Enter gives: a deletion is never taken by a slip.
        if (ui.confirm(U(kExcluirTudo), Interaction::Buttons::YesNoWarning))
            pedido = ExclusaoContribuinte::Tudo;
        else if (ui.confirm(U(kExcluirDeclaracoes), Interaction::Buttons::YesNoWarning))
            pedido = ExclusaoContribuinte::Declaracoes;
        if (pedido != ExclusaoContribuinte::Nenhuma) {
            try {
                // Declaracoes passes manterCadastro true, keeping the register tables; Tudo
                // deletes from every declarant table.
                ExcluiDadosContribuinte(db, inscMun, pedido == ExclusaoContribuinte::Declaracoes);
                // r.exclusao changes only after the deletion returned, so callers see Nenhuma when
                // it threw.
                r.exclusao = pedido;
            } catch (const DbError& e) {
                ui.error(U(kErroExclusao) + kCrLf + e.engineText());
            }
        }
    }
    return r;
}

ImportacaoContribuinte ImportaContribuintes(Database& db, const ProgramHome& home, Interaction& ui,
                                            const QString& arquivo) {
    ImportacaoContribuinte r;
    const QString source = TiraAspas(arquivo);
    const QString temp = home.temp();
    // Unlike the export's failure path, this one also clears both lists, so a refused file reports
    // no declarants at all.
    const auto fail = [&](const QString& message) {
        EmptyTempFolder(home);
        ui.progress(QString(), 0, 0);
        ui.error(message);
        r.importados.clear();
        r.existentes.clear();
        return r;
    };
    if (!PrepareTempFolder(home))
        return fail(U(kErroLimparPasta).arg(QDir::toNativeSeparators(temp), U("Importação")));
    // Extraction goes into the freshly emptied working folder; any archive error is reported
    // together with the source path.
    if (const ArchiveResult x = ExtractArchive(source, temp); !x)
        return fail(U(kErroExpandir) + kCrLf + ArquivoTexto(source) + kCrLf + x.message);

    // Every declarant table must have its .txt, matched in lower case. The first missing one
    // cancels the import, with its name appended to the message; extra files in the archive are
    // not checked.
    const QSet<QString> present = NomesNaPasta(temp);
    for (const QString& table : TabelasDoContribuinte())
        if (!present.contains(table.toLower() + QStringLiteral(".txt")))
            return fail(U(kIncompleto) + table + kCrLf + ArquivoTexto(source));

    // The declarants the file brings: those registered here already are
    // left out, every other one is loaded whole.
    QSet<qint64> carregar, deixar;
    QString problema;
    try {
        // Prepared once and rerun for each CadContrib row; finish() releases the result before the
        // next run.
        QSqlQuery registered =
            db.prepare(QStringLiteral("select count(*) from CadContrib where ctrInscMun = ?"));
        const TextTableResult read = ReadTextTable(
            temp + QStringLiteral("/CadContrib.txt"), QStringLiteral("CadContrib"),
            [&](const TextRecord& row) {
                const QVariant insc = row.value(QStringLiteral("ctrInscMun"));
                bool ok = false;
                // A null or unparsable ctrInscMun leaves ok false, and zero or negative is refused
                // too. Either case sets problema, which cancels the import before any row is
                // written.
                const qint64 n = insc.isNull() ? 0 : insc.toLongLong(&ok);
                if (!ok || n <= 0) {
                    problema = U(kSemInscricao).arg(QStringLiteral("CadContrib"));
                    return false;
                }
                const ContribuinteDoArquivo c{
                    int(n), row.value(QStringLiteral("ctrNome")).toString().trimmed(),
                    row.value(QStringLiteral("ctrCNPJCPF")).toString().trimmed()};
                // A registration already in CadContrib goes to deixar and existentes, any other to
                // carregar and importados; the two sets drive the row filter of the second pass.
                Database::run(registered, {n});
                const bool here = registered.next() && registered.value(0).toInt() > 0;
                registered.finish();
                if (here) {
                    deixar.insert(n);
                    r.existentes.push_back(c);
                } else {
                    carregar.insert(n);
                    r.importados.push_back(c);
                }
                return true;
            });
        // When the reader itself reports failure, its message is what gets shown, replacing any
        // set by the callback.
        if (!read) problema = read.message;
    } catch (const DbError& e) {
        problema = e.engineText();
    }
    if (!problema.isEmpty())
        return fail(U(kErroRestauracao) + kCrLf + ArquivoTexto(source) + kCrLf + problema);

    const auto& catalogue = TableCatalogue();
    const int total = TotalPassos();
    try {
        // One write transaction covers every table, and each failure below returns before commit.
        Transaction t(db);
        for (int i = 0; i < total; ++i) {
            const TRegDefTab& entry = catalogue[size_t(i)];
            const QString table = QLatin1String(entry.name);
            ui.progress(QStringLiteral("Restaurando tabela %1").arg(table), i + 1, total);
            if (!entry.hasInscMun) continue;
            QString estranho;
            // Rows are appended to the existing tables; the callback decides row by row which ones
            // are loaded.
            const TextTableResult done = ImportTextTable(
                db, temp + QLatin1Char('/') + table + QStringLiteral(".txt"), table,
                IsBufferedTextTable(table),
                [&](const TextRecord& row) {
                    const QVariant v = row.value(QStringLiteral("ctrInscMun"));
                    bool ok = false;
                    const qint64 n = v.isNull() ? 0 : v.toLongLong(&ok);
                    // Rows of new declarants are loaded and rows of declarants already here are
                    // dropped quietly: with carregar {10} and deixar {20}, a row for 10 is
                    // imported and one for 20 is skipped.
                    if (ok && carregar.contains(n)) return true;
                    if (ok && deixar.contains(n)) return false;
                    // A row of a declarant the file does not register is a
                    // broken file, not something to pass over in silence.
                    if (estranho.isEmpty())
                        estranho = ok ? U(kContribuinteEstranho).arg(table, QString::number(n))
                                      : U(kSemInscricao).arg(table);
                    return false;
                },
                ImportMode::Append);
            // A stray row fails the table even when ImportTextTable succeeded, and its text is
            // preferred over the importer's message.
            if (!done || !estranho.isEmpty()) {
                // The table name is warned about separately, before the error that cancels the
                // restore.
                ui.warn(U(kErroNaTabela) + table);
                return fail(U(kErroRestauracao) + kCrLf + ArquivoTexto(source) + kCrLf +
                            (estranho.isEmpty() ? done.message : estranho));
            }
        }
        t.commit();
    } catch (const DbError& e) {
        return fail(U(kErroRestauracao) + kCrLf + ArquivoTexto(source) + kCrLf + e.engineText());
    }

    EmptyTempFolder(home);
    ui.progress(QString(), 0, 0);
    // ok is true even when every declarant was already registered; then only the warning listing
    // them is shown.
    r.ok = true;
    if (!r.existentes.empty()) {
        QString lista;
        for (const ContribuinteDoArquivo& c : r.existentes) lista += LinhaContribuinteExistente(c);
        ui.warn(U(kJaExistem) + QLatin1Char('\n') + QLatin1Char('\n') + lista);
    } else {
        ui.inform(U(kRestauradas));
    }
    return r;
}

}  // namespace vardo
