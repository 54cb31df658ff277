#include "CopiaSeguranca.h"

#include "Clock.h"
#include "ErrorText.h"
#include "FolderOps.h"
#include "Interaction.h"
#include "ProgramHome.h"
#include "Session.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/TableCatalogue.h"
#include "db/TableDef.h"
#include "db/TextTable.h"
#include "db/Upgrade.h"
#include "declaration/Preparacao.h"
#include "transmit/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vardo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kPrefix = QStringLiteral("VARDO_CS_");
// Beside the database, the one a restore or reorganization builds.
const QString kBuilding = QStringLiteral(".restaurando");

QString Untouched() {
    return QStringLiteral("O banco de dados atual não foi alterado.");
}

QString WorkFolderMessage(const ProgramHome& home, const QString& what) {
    return QStringLiteral("Não foi possível limpar a pasta de trabalho (%1). %2 cancelada.")
        .arg(QDir::toNativeSeparators(home.temp()), what);
}

QString SupportText(const Session& s) {
    return kCrLf + kCrLf +
           QStringLiteral(
               "Faça uma CÓPIA COMPACTADA do conteúdo dos diretórios Dados e envie para ") +
           s.settings().supportEmail + QStringLiteral(" relatando o problema") + kCrLf + kCrLf +
           QStringLiteral(
               "Não faça nenhuma digitação no programa ou envio de declaração até receber nova "
               "versão de sua base de dados");
}

// Everything written to the file is on the disk.
bool SyncFile(const QString& file) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#else
    Q_UNUSED(file);
    return true;
#endif
}

bool InCatalogue(const QString& table) {
    for (const TRegDefTab& t : TableCatalogue())
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The reference tables the program needs that no backup carries: the UFM
// values and the rates come with the reference update, not with the user's data.
QStringList TablesOutsideCatalogue() {
    QStringList out;
    for (const TableDef& t : SchemaTables())
        if (!InCatalogue(QLatin1String(t.name))) out << QLatin1String(t.name);
    out << QStringLiteral("aliquota");
    return out;
}

// Copies into the new database the rows of the tables outside the catalogue
// that the backup did not bring, from the current database.
// Read through the current database's own connection: while it is held for
// the swap no other connection can read it.
void CarryReferenceTables(Database& current, Database& built, const QString& builtFile,
                          const QSet<QString>& brought) {
    QStringList carried;
    for (const QString& table : TablesOutsideCatalogue()) {
        if (brought.contains(table.toLower()) || !current.tableExists(table)) continue;
        if (!built.tableExists(table)) {
            const TableDef* def = FindTable(table);
            if (!def) continue;
            built.exec(CreateTableSql(*def));
        }
        carried << table;
    }
    if (carried.isEmpty()) return;
    current.exec(QStringLiteral("attach database ? as reconstruido"), {builtFile});
    try {
        for (const QString& table : carried) {
            const QStringList there = ExistingColumns(built, table);
            QStringList common;
            QSqlQuery cols = current.exec(QStringLiteral("pragma main.table_info(%1)").arg(table));
            while (cols.next()) {
                const QString c = cols.value(1).toString();
                if (there.contains(c.toLower())) common << c;
            }
            cols.finish();
            if (common.isEmpty()) continue;
            const QString list = common.join(QStringLiteral(", "));
            current.exec(QStringLiteral("delete from reconstruido.%1").arg(table));
            current.exec(QStringLiteral("insert into reconstruido.%1 (%2) select %2 from main.%1")
                             .arg(table, list));
        }
    } catch (...) {
        current.exec(QStringLiteral("detach database reconstruido"));
        throw;
    }
    current.exec(QStringLiteral("detach database reconstruido"));
}

}  // namespace

QString NomeCopiaSeguranca(const QString& folder) {
    const QString stem =
        folder + QLatin1Char('/') + kPrefix + Clock::now().toString(QStringLiteral("yyyyMMddHHmm"));
    QString target = stem + QStringLiteral(".bkp");
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem + QStringLiteral("_%1.bkp").arg(n);
    return target;
}

GravacaoCopia GravaCopiaSeguranca(Database& db, const ProgramHome& home, const QString& folder,
                                  Interaction* ui) {
    GravacaoCopia r;
    auto fail = [&](GravacaoCopia::Falha f, const QString& detail) {
        ClearFolder(home.temp());
        if (ui) ui->progress(QString(), 0, 0);
        r.falha = f;
        r.detail = detail;
        r.file.clear();
        return r;
    };
    if (!PrepareTempFolder(home)) return fail(GravacaoCopia::Falha::PastaTrabalho, {});

    const auto& catalogue = TableCatalogue();
    const int total = int(catalogue.size());
    try {
        Transaction reading(db, Database::Access::Read);
        for (int i = 0; i < total; ++i) {
            const QString table = QLatin1String(catalogue[size_t(i)].name);
            if (ui) ui->progress(QStringLiteral("Exportando tabela %1").arg(table), i + 1, total);
            // Databases of older versions lack the NFS-e table.
            const bool optional = table.compare(QLatin1String("NFSe"), Qt::CaseInsensitive) == 0;
            if (optional && !db.tableExists(table)) continue;
            const TextTableResult done =
                ExportTableToText(db, table + QStringLiteral(".txt"), home.temp(),
                                  QStringLiteral("select * from ") + table);
            if (!done && !optional) return fail(GravacaoCopia::Falha::Exportacao, done.message);
        }
    } catch (const DbError& e) {
        return fail(GravacaoCopia::Falha::Exportacao, e.engineText());
    }

    if (!QDir().mkpath(folder))
        return fail(GravacaoCopia::Falha::Compactacao,
                    QStringLiteral("A pasta %1 não pode ser criada.").arg(folder));
    // An archive broken off by a crash is left under a temporary name beside
    // the backup it was to become; it is no backup at all.
    for (const QString& name :
         QDir(folder).entryList({kPrefix + QStringLiteral("*.bkp.*")}, QDir::Files))
        QFile::remove(folder + QLatin1Char('/') + name);
    const QString target = NomeCopiaSeguranca(folder);
    const QStringList files = ListFiles(home.temp() + QStringLiteral("/*"));
    const int count = int(files.size());
    int packed = 0;
    QString last;
    const ArchiveResult zipped =
        ZipFiles(files, target, true, [&](const QString& file, qint64, qint64) {
            if (!ui || file == last) return;
            last = file;
            ui->progress(QStringLiteral("Compactando tabela %1").arg(file.section(u'.', 0, 0)),
                         ++packed, count);
        });
    if (!zipped) return fail(GravacaoCopia::Falha::Compactacao, zipped.message);
    ClearFolder(home.temp());
    if (ui) ui->progress(QString(), 0, 0);
    r.file = target;
    return r;
}

QString FazCopiaSeguranca(Session& s, const QString& folder, Interaction* progress) {
    Interaction& ui = s.ui();
    Interaction& bar = progress ? *progress : ui;
    Database& db = s.db();
    ui.busy(true);
    // The text export cannot carry a line break inside a name, nor, for the
    // server's reader, an apostrophe in the names of partners and professionals.
    CleanTakerNames(db);
    if (s.mode() == OperatingMode::Contrib) {
        QString problem;
        if (!CleanPartnerNames(db))
            problem = QStringLiteral(
                "Não foi possível fazer cópia de segurança por problemas no Quadro Societário.");
        else if (!CleanProfessionalNames(db))
            problem = QStringLiteral(
                "Não foi possível fazer cópia de segurança por problemas na Relação de "
                "Profissionais.");
        if (!problem.isEmpty()) {
            ui.busy(false);
            ui.error(problem + SupportText(s));
            return {};
        }
    }
    const GravacaoCopia done = GravaCopiaSeguranca(db, s.home(), folder, &bar);
    ui.busy(false);
    switch (done.falha) {
        case GravacaoCopia::Falha::Nenhuma:
            ui.inform(QStringLiteral("Cópia de segurança gerada sem erros"));
            return done.file;
        case GravacaoCopia::Falha::PastaTrabalho:
            ui.error(WorkFolderMessage(s.home(), QStringLiteral("Cópia")));
            break;
        case GravacaoCopia::Falha::Exportacao:
            ui.error(QStringLiteral("Atenção! Ocorreu um erro na exportação das tabelas, e a cópia "
                                    "de segurança não foi gerada!") +
                     (done.detail.isEmpty() ? QString() : kCrLf + kCrLf + done.detail));
            break;
        case GravacaoCopia::Falha::Compactacao:
            ui.error(QStringLiteral("Atenção! Ocorreu um erro na compactação dos arquivos "
                                    "exportados, e a cópia de segurança não foi gerada "
                                    "corretamente!") +
                     (done.detail.isEmpty() ? QString() : kCrLf + kCrLf + done.detail));
            break;
    }
    return {};
}

bool CopiaDadosAtuais(Session& s, Interaction* ui) {
    const ProgramHome& home = s.home();
    if (!PrepareWorkFolder(home, home.copiaDados())) return false;
    const QString database = QFileInfo(home.databaseFile()).absoluteFilePath();
    const bool throughConnection = s.db().isOpen() && s.db().engine() == Engine::SQLite;
    QStringList files;
    for (const QString& f : ListFiles(home.dados() + QStringLiteral("/*"))) {
        // What an interrupted restore left beside the database is no part of it.
        if (QFileInfo(f).fileName().contains(kBuilding)) continue;
        // The copy through the connection is the whole database; opening the
        // log or its index with a handle of ours would drop the connection's
        // locks on them too.
        const QString path = QFileInfo(f).absoluteFilePath();
        if (throughConnection && path != database && path.startsWith(database)) continue;
        files << f;
    }
    const int total = int(files.size());
    for (int i = 0; i < total; ++i) {
        if (ui) ui->progress(QStringLiteral("Copiando banco de dados"), i + 1, total);
        const QString target =
            home.copiaDados() + QLatin1Char('/') + QFileInfo(files[i]).fileName();
        // The open database is copied through its own connection: a file
        // handle of ours opened on it would, once closed, take the connection's
        // locks with it, and another program could write during a swap.
        bool copied = false;
        if (throughConnection && QFileInfo(files[i]).absoluteFilePath() == database) {
            try {
                s.db().copyTo(target);
                copied = true;
            } catch (const DbError&) {
                QFile::remove(target);
            }
        } else {
            copied = QFile::copy(files[i], target);
        }
        if (!copied) {
            if (ui) ui->progress(QString(), 0, 0);
            return false;
        }
    }
    if (ui) ui->progress(QString(), 0, 0);
    return true;
}

Reconstrucao ReconstroiBanco(Session& s, const QString& archive, Interaction* ui) {
    const ProgramHome& home = s.home();
    Reconstrucao r;
    r.built = home.databaseFile() + kBuilding;
    auto fail = [&](const QString& detail, bool expansion = false) {
        RemoveDatabaseFiles(r.built);
        ClearFolder(home.temp());
        if (ui) ui->progress(QString(), 0, 0);
        r.ok = false;
        r.expansionFailed = expansion;
        r.detail = detail;
        return r;
    };
    if (!PrepareTempFolder(home))
        return fail(WorkFolderMessage(home, QStringLiteral("Restauração")));

    QStringList entries;
    if (const ArchiveResult listed = ArchiveEntries(archive, &entries); !listed)
        return fail(listed.message, true);
    const ArchiveResult expanded =
        ExtractArchive(archive, home.temp(), [&](const QString& file, qint64 done, qint64 all) {
            if (ui)
                ui->progress(QStringLiteral("Expandindo tabela %1").arg(file.section(u'.', 0, 0)),
                             int(all > 0 ? done * 100 / all : 0), 100);
        });
    if (!expanded) return fail(expanded.message, true);
    const QStringList tables = ListFiles(home.temp() + QStringLiteral("/*.txt"));
    if (tables.isEmpty())
        return fail(QStringLiteral("O arquivo não contém nenhuma tabela de uma cópia de "
                                   "segurança."),
                    true);

    RemoveDatabaseFiles(r.built);  // what an interrupted restore left
    QSet<QString> brought;
    {
        Database built(QStringLiteral("vardoReconstrucao"));
        ConnectionParams params;
        params.driver = QStringLiteral("QSQLITE");
        params.databaseName = r.built;
        QString why;
        if (!built.open(params, &why)) return fail(why);
        try {
            // The file becomes the database only once it is whole, so while it
            // is built it needs neither a journal nor waits for the disk; it
            // is flushed to disk once, before it takes the current one's place.
            built.exec(QStringLiteral("pragma journal_mode = off"));
            built.exec(QStringLiteral("pragma synchronous = off"));
        } catch (const DbError&) {
            // Slower, not wrong.
        }
        if (!CreateDatabase(built, s.settings(), false, &why)) {
            built.close();
            return fail(why);
        }
        try {
            Transaction tx(built);
            const int total = int(tables.size());
            for (int i = 0; i < total; ++i) {
                const QString table = QFileInfo(tables[i]).fileName().section(u'.', 0, 0);
                if (ui)
                    ui->progress(QStringLiteral("Restaurando tabela %1").arg(table), i + 1, total);
                const TextTableResult done =
                    ImportTextTable(built, tables[i], table, s.mode() == OperatingMode::Contrib, {},
                                    ImportMode::Append);
                if (!done) {
                    built.close();
                    return fail(done.message);  // it names the table already
                }
                brought.insert(table.toLower());
            }
            tx.commit();
            CarryReferenceTables(s.db(), built, r.built, brought);
        } catch (const DbError& e) {
            built.close();
            return fail(e.engineText());
        }
        if (!UpgradeImportedDatabase(built, kSchemaVersion, &why)) {
            built.close();
            return fail(why);
        }
        built.close();
    }
    if (!SyncFile(r.built))
        return fail(QStringLiteral("O arquivo %1 não pôde ser gravado.").arg(r.built));
    ClearFolder(home.temp());
    if (ui) ui->progress(QString(), 0, 0);
    r.ok = true;
    return r;
}

Reconstrucao SubstituiBanco(Session& s, ExclusiveHold& hold, const QString& archive,
                            Interaction* ui) {
    Reconstrucao r = ReconstroiBanco(s, archive, ui);
    if (!r.ok) return r;
    if (!TrocaBanco(s, hold, r.built, &r.detail)) {
        RemoveDatabaseFiles(r.built);
        r.ok = false;
    }
    return r;
}

bool TrocaBanco(Session& s, ExclusiveHold& hold, const QString& built, QString* error) {
    const QString file = s.home().databaseFile();
    if (!hold.held()) {
        if (error) *error = BancoNaoDisponivel(s, hold);
        return false;
    }
    // Nothing of the old file's journals may pair with the new one; under the
    // hold nobody else writes, so they hold nothing that is not in the file.
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    QFile::remove(file + QStringLiteral("-journal"));
    SyncFolder(s.home().dados());
    // One rename: whatever happens, Dados/ holds either the old database or the new one.
    if (std::rename(QFile::encodeName(built).constData(), QFile::encodeName(file).constData()) !=
        0) {
        if (error) *error = QStringLiteral("O arquivo %1 não pode ser substituído.").arg(file);
        return false;
    }
    SyncFolder(s.home().dados());
    // Only now may others write again: whoever waited finds the old file gone
    // from the folder, and SQLite refuses to write into a file that was moved.
    hold.closeReplaced();
    return true;
}

QString BancoNaoDisponivel(const Session& s, const ExclusiveHold& hold) {
    if (hold.error()) return DatabaseErrorText(*hold.error(), s.home().databaseFile());
    return QStringLiteral(
        "O banco de dados está em uso por outro programa (outra janela ou outro comando do "
        "VARDODec). Feche-o e tente novamente.");
}

Restauracao RestauraCopia(Session& s, const QString& typed, Interaction* progress) {
    Interaction& ui = s.ui();
    Interaction& bar = progress ? *progress : ui;
    const ProgramHome& home = s.home();
    if (s.mode() == OperatingMode::Xalm || !s.restoreAllowed()) {
        ui.error(QStringLiteral("Função não permitida no modo XALM"));
        return Restauracao::Cancelada;
    }
    const QString file = TiraAspas(typed);
    if (!PrepareTempFolder(home)) {
        ui.error(WorkFolderMessage(home, QStringLiteral("Restauração")));
        return Restauracao::Cancelada;
    }
    if (!ui.confirm(QStringLiteral("Atenção! Ao restaurar uma cópia de segurança você estará "
                                   "substituindo TODOS os dados do banco atual pelos da cópia que "
                                   "está sendo restaurada! Por segurança, será tirada uma cópia "
                                   "dos dados atuais no diretório \"%1\" antes de iniciar a "
                                   "restauração.")
                        .arg(QDir::toNativeSeparators(home.copiaDados())) +
                    kCrLf + QStringLiteral("Deseja prosseguir ?")))
        return Restauracao::Cancelada;

    ui.busy(true);
    std::optional<ExclusiveHold> hold;
    auto failed = [&](const QString& text) {
        hold.reset();
        ClearFolder(home.temp());
        bar.progress(QString(), 0, 0);
        ui.busy(false);
        // The connection may have been closed for the swap: the program goes on
        // with the database it had.
        if (!s.db().isOpen()) s.start();
        ui.error(text);
        return Restauracao::Falhou;
    };
    // From here to the swap nobody else writes: what another command stored
    // meanwhile would go with the replaced file.
    hold.emplace(s.db());
    if (!hold->held())
        return failed(BancoNaoDisponivel(s, *hold) + kCrLf + kCrLf +
                      QStringLiteral("Restauração cancelada. ") + Untouched());
    if (!CopiaDadosAtuais(s, &bar))
        return failed(QStringLiteral("Erro na cópia dos arquivos originais") + kCrLf + kCrLf +
                      QStringLiteral("Restauração cancelada. ") + Untouched());

    QString falha;
    switch (SubstituiEReinicia(
        s, *hold, file, bar,
        {QStringLiteral("Atenção! Ocorreu um erro ao tentar expandir a cópia de segurança "
                        "informada. Restauração cancelada."),
         QStringLiteral("Atenção! Ocorreu um erro durante a restauração da cópia de segurança, e "
                        "ela não foi restaurada:"),
         QStringLiteral("Cópia restaurada sem erros.")},
        &falha)) {
        case Substituicao::Falhou:
            return failed(falha);
        case Substituicao::Recarga:
            return Restauracao::Recarga;
        case Substituicao::Substituida:
            break;
    }
    return Restauracao::Restaurada;
}

Substituicao SubstituiEReinicia(Session& s, ExclusiveHold& hold, const QString& archive,
                                Interaction& bar, const TextosSubstituicao& textos,
                                QString* falha) {
    Interaction& ui = s.ui();
    const Reconstrucao built = SubstituiBanco(s, hold, archive, &bar);
    if (!built.ok) {
        *falha = (built.expansionFailed ? textos.expansaoFalhou : textos.substituicaoFalhou) +
                 kCrLf + kCrLf + built.detail + kCrLf + kCrLf + Untouched();
        return Substituicao::Falhou;
    }
    bar.progress(QString(), 0, 0);
    ui.busy(false);
    ui.inform(textos.sucesso);
    if (!s.start()) {
        ui.error(QString::fromUtf8(kRecargaFalhou));
        return Substituicao::Recarga;
    }
    return Substituicao::Substituida;
}

void RemoveInterruptedCopies(const ProgramHome& home) {
    RemoveDatabaseFiles(home.databaseFile() + kBuilding);
    for (const QString& name :
         QDir(home.copias()).entryList({kPrefix + QStringLiteral("*.bkp.*")}, QDir::Files))
        QFile::remove(home.copias() + QLatin1Char('/') + name);
}

const char* const kRecargaFalhou =
    "Houve problemas para para recarregar os novos dados, reinicialize o sistema para completar "
    "a atualização";

}  // namespace vardo
