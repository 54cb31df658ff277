/*
 * Holds the maintenance commands: reporting the schema and program home, backup and restore,
 * reorganizing and repairing tables, loading the system tables, and creating a back-office server
 * database or printing its SQL. The commands that take a Session call one routine each and map its
 * outcome to 0 or 1. The two that take Options skip the usual start-up: they build their own
 * TerminalInteraction on the error stream and load vardodec.ini through LoadSettings. On success
 * each prints what it produced, such as the schema version, the file written or the tables loaded,
 * on standard output.
 */
#include "MaintenanceCommands.h"

#include "Rejection.h"
#include "Reorganizacao.h"
#include "Session.h"
#include "TerminalInteraction.h"
#include "db/Schema.h"
#include "db/ServerDatabase.h"
#include "transmit/AtualizaTabelas.h"
#include "transmit/CopiaSeguranca.h"

#include <QDir>
#include <QFileInfo>

namespace vardo {

namespace {

// Reads vardodec.ini from the program home. An invalid file is reported with the parser's reason,
// and the empty optional goes back so the caller stops.
std::optional<Settings> LoadSettings(const ProgramHome& home, Interaction& ui) {
    QString why;
    auto settings = Settings::load(home.settingsIni(), &why);
    if (!settings)
        ui.error(QStringLiteral("O arquivo de configuração vardodec.ini é inválido (%1). "
                                "Corrija-o antes de prosseguir.")
                     .arg(why));
    return settings;
}

}  // namespace

// Opening the program has already made or upgraded the database.
int Init(Session& s, const QStringList&, QTextStream& out) {
    out << "schema: " << s.schemaVersion() << Qt::endl;
    return 0;
}

int Info(Session& s, const QStringList&, QTextStream& out) {
    out << "mode: " << s.modeText() << Qt::endl;
    out << "home: " << s.home().root() << Qt::endl;
    out << "schema: " << s.schemaVersion() << Qt::endl;
    out << "declarants: " << s.declarantCount() << Qt::endl;
    return 0;
}

int Backup(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    // A missing folder or a parse failure gives an empty string, which selects the home's copies
    // folder. Any other folder is made absolute.
    QString folder = BackupArgs(params, &why).value_or(QString());
    folder = folder.isEmpty() ? s.home().copias() : QFileInfo(folder).absoluteFilePath();
    // An empty file name from the backup means it failed.
    const QString file = FazCopiaSeguranca(s, folder);
    if (file.isEmpty()) return 1;
    out << QDir::toNativeSeparators(file) << Qt::endl;
    return 0;
}

int Restore(Session& s, const QStringList& params, QTextStream& out) {
    const QString file = QFileInfo(TiraAspas(params[0])).absoluteFilePath();
    if (!QFileInfo(file).isFile()) {
        s.ui().error(QStringLiteral("O arquivo %1 não existe.").arg(file));
        return 1;
    }
    // Only Restaurada counts as success. The schema printed afterwards is read from the session
    // after the restore.
    const Restauracao r = RestauraCopia(s, file);
    if (r != Restauracao::Restaurada) return 1;
    out << "schema: " << s.schemaVersion() << Qt::endl;
    return 0;
}

int Reorganize(Session& s, const QStringList&, QTextStream&) {
    return Reorganiza(s) == Reorganizacao::Reorganizada ? 0 : 1;
}

int RepairTables(Session& s, const QStringList&, QTextStream&) {
    return ReparaTabelas(s) ? 0 : 1;
}

// "Atualização das Tabelas do Sistema": from the authority's FTP server, or
// with --file from an archive (or a loose selic.txt, ufm.txt, ...). One line
// per table loaded.
int UpdateTables(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    // Without --file the request keeps its default origin. With it, the origin becomes the given
    // archive, with quotes removed and the path made absolute.
    const QString file = UpdateTablesArgs(params, &why).value_or(QString());
    PedidoAtualizacao pedido;
    if (!file.isEmpty()) {
        pedido.origem = PedidoAtualizacao::Origem::Arquivo;
        pedido.arquivo = QFileInfo(TiraAspas(file)).absoluteFilePath();
    }
    const ResultadoAtualizacao r = AtualizaTabelas(s, pedido);
    if (r.desfecho != ResultadoAtualizacao::Desfecho::Atualizada) return 1;
    // For example, a table with one row prints "selic: 1 linha"; any other count uses "linhas".
    for (const TabelaCarregada& t : r.carregadas)
        out << t.tabela << ": " << t.linhas << (t.linhas == 1 ? " linha" : " linhas") << Qt::endl;
    if (r.avisoNovo) out << "aviso: novo" << Qt::endl;
    return 0;
}

// Gives the back office's empty server database its tables and seed rows.
// Start-up cannot be used here: it reads tables that do not exist yet.
int CreateDatabaseCommand(const Options& o, const QStringList&, QTextStream& out,
                          QTextStream& err) {
    // Answers to questions come from the command-line options, and messages go to the error
    // stream.
    TerminalInteraction ui(err, o.answer);
    const ProgramHome home = ProgramHome::resolve(o.home);
    // Without VARDOnet.ini there is no server to connect to, so the command stops before the
    // settings are read.
    if (!QFileInfo::exists(home.netIni())) {
        ui.error(QStringLiteral("O comando create-database cria as tabelas no banco de dados do "
                                "servidor indicado em VARDOnet.ini (modo XALM), e não há "
                                "VARDOnet.ini em %1. O banco de dados local é criado pelo próprio "
                                "programa ao iniciar (vardodec init).")
                     .arg(home.root()));
        return 1;
    }
    const auto settings = LoadSettings(home, ui);
    if (!settings) return 1;
    Session session(home, *settings, ui);
    if (!session.connectServer()) return 1;
    // A Rejection and a database error are both reported and end with exit 1.
    try {
        CreateServerDatabase(session.db(), *settings);
    } catch (const Rejection& r) {
        ui.error(r.message());
        return 1;
    } catch (const DbError& e) {
        ui.error(QStringLiteral("Não foi possível criar as tabelas no banco de dados configurado "
                                "em VARDOnet.ini; nada foi alterado: %1")
                     .arg(e.engineText()));
        return 1;
    }
    out << "schema: " << session.schemaVersion() << Qt::endl;
    // Counts the program's tables now present in the server database.
    out << "tables: " << ExistingProgramTables(session.db()).size() << Qt::endl;
    return 0;
}

// The same tables and seed rows as plain SQL, for administrators who apply it
// with the engine's own client. The public bodies come from vardodec.ini.
int SchemaSqlCommand(const Options& o, const QStringList& params, QTextStream& out,
                     QTextStream& err) {
    QString why;
    // Without a valid engine argument, the SQL is written for PostgreSQL.
    const Engine engine = SchemaSqlArgs(params, &why).value_or(Engine::PostgreSQL);
    TerminalInteraction ui(err, o.answer);
    const auto settings = LoadSettings(ProgramHome::resolve(o.home), ui);
    if (!settings) return 1;
    // Only the settings are needed here, no database connection. The stream is flushed so all the
    // SQL reaches standard output before the command returns.
    out << NewDatabaseSql(*settings, engine);
    out.flush();
    return 0;
}

}  // namespace vardo
