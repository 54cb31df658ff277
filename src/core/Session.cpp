/*
 * Opens the program's database in one of two modes, chosen by whether the network ini file exists.
 * In the back-office mode the connection parameters come from that file, and an existing server or
 * SQLite database is opened without anything being created. In the local mode the database in the
 * program folder is checked, backed up and upgraded, or a new one is built under a temporary name
 * and renamed into place. start() routes to either path, then loads the first declarant and the
 * list cache, and in local mode adds the rate table and any missing indexes. start() and
 * connectServer() close the connection whenever they report failure.
 */
#include "Session.h"

#include "ErrorText.h"
#include "FolderOps.h"
#include "IniFile.h"
#include "Interaction.h"
#include "db/Schema.h"
#include "db/ServerDatabase.h"
#include "db/Upgrade.h"
#include "transmit/BackupDatabase.h"
#include "transmit/CopiaSeguranca.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vardo {

// Shown when a new local database cannot be built; it is also the fallback text passed to
// DatabaseMessage in createNew.
const char* const kCreateFailedMessage =
    "Ocorreu um erro durante a criação do banco de dados local. Verifique se o seu disco não "
    "contém erros antes de prosseguir.";
// Fallback text for opening, upgrade and start-up failures of an existing local database.
const char* const kUpgradeFailedMessage =
    "Ocorreu um erro durante a atualização do banco de dados local. Verifique se o seu disco não "
    "contém erros antes de prosseguir.";

std::optional<NetConfig> ReadNetIni(const QString& path, const ProgramHome& home, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<NetConfig> {
        if (error) *error = why;
        return std::nullopt;
    };
    QString why;
    const auto ini = IniFile::load(path, &why);
    if (!ini) return fail(why);

    NetConfig cfg;
    // A missing DRIVER NAME means STANDARD; trimming and upper-casing let " qpsql " match QPSQL.
    cfg.driverName = ini->value(QStringLiteral("TIPO_BANCO"), QStringLiteral("DRIVER NAME"),
                                QStringLiteral("STANDARD"))
                         .trimmed()
                         .toUpper();
    const QStringList embedded{QStringLiteral("STANDARD"), QStringLiteral("QSQLITE"),
                               QStringLiteral("SQLITE")};
    const QStringList postgres{QStringLiteral("QPSQL"), QStringLiteral("POSTGRESQL"),
                               QStringLiteral("POSTGRES"), QStringLiteral("PGSQL")};
    const bool isPostgres = postgres.contains(cfg.driverName);
    // A name in neither list, such as "MYSQL", fails the whole read.
    if (!isPostgres && !embedded.contains(cfg.driverName))
        return fail(QStringLiteral("driver \"%1\" não suportado").arg(cfg.driverName));
    // Every embedded alias maps to the one SQLite driver, while cfg.driverName keeps the spelling
    // that was written.
    cfg.params.driver = isPostgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");

    // Older files carry engine keys this program has no use for; they are skipped.
    QString folder;
    // Keys are compared upper-cased, so "Path" and "PATH" are the same key; a key met again in the
    // loop overwrites the earlier value.
    for (const auto& [rawKey, value] : ini->section(QStringLiteral("DADOS_BANCO"))) {
        const QString key = rawKey.toUpper();
        // PATH is kept aside because only the embedded engine uses it, and it is turned into a
        // file name below.
        if (key == QLatin1String("PATH")) {
            folder = value;
        } else if (key == QLatin1String("DATABASE NAME") || key == QLatin1String("DATABASE") ||
                   key == QLatin1String("DBNAME")) {
            cfg.params.databaseName = value;
        } else if (key == QLatin1String("SERVER NAME") || key == QLatin1String("HOST") ||
                   key == QLatin1String("HOSTNAME")) {
            cfg.params.host = value;
        } else if (key == QLatin1String("PORT")) {
            bool ok = false;
            // "abc", "0" and "70000" all end the read with this message; only 1 to 65535 is
            // accepted.
            cfg.params.port = value.toInt(&ok);
            if (!ok || cfg.params.port <= 0 || cfg.params.port > 65535)
                return fail(QStringLiteral("PORT inválida: %1").arg(value));
        } else if (key == QLatin1String("USER NAME") || key == QLatin1String("USER")) {
            cfg.params.user = value;
        } else if (key == QLatin1String("PASSWORD")) {
            cfg.params.password = value;
        } else if (key == QLatin1String("OPTIONS")) {
            cfg.params.options = value;
        }
    }
    // For PostgreSQL, PATH is ignored and a database name is required.
    if (isPostgres) {
        if (cfg.params.databaseName.isEmpty())
            return fail(QStringLiteral("falta DATABASE NAME em [DADOS_BANCO]"));
    } else {
        // The embedded engine needs either PATH or a DATABASE NAME.
        if (folder.isEmpty() && cfg.params.databaseName.isEmpty())
            return fail(QStringLiteral("falta PATH em [DADOS_BANCO]"));
        // PATH wins over DATABASE NAME. Relative values are resolved against the program folder,
        // while QDir leaves absolute ones unchanged.
        if (!folder.isEmpty()) {
            const QString abs = QDir(home.root()).absoluteFilePath(folder);
            cfg.params.databaseName = ProgramHome::databaseFileIn(abs);
        } else {
            cfg.params.databaseName = QDir(home.root()).absoluteFilePath(cfg.params.databaseName);
        }
    }
    return cfg;
}

Session::Session(ProgramHome home, Settings settings, Interaction& ui)
    : m_home(std::move(home)), m_settings(std::move(settings)), m_ui(ui) {}

Session::~Session() = default;

QString Session::modeText() const {
    return m_mode == OperatingMode::Xalm ? QStringLiteral("XALM") : QStringLiteral("CONTRIB");
}

// The value is read as a double and truncated to an int.
int Session::schemaVersion() {
    return int(m_db.scalar(QStringLiteral("select cfgVersao from Config")).toDouble());
}

bool Session::opensFirstRunHelp() {
    // Only "V", after trimming, means yes; any other value means no.
    return m_db.scalar(QStringLiteral("select cfgAbreHelp from Config")).toString().trimmed() ==
           QLatin1String("V");
}

void Session::setOpensFirstRunHelp(bool again) {
    // There is no where clause, so every row of Config gets the flag.
    m_db.exec(QStringLiteral("update Config set cfgAbreHelp = ?"),
              {again ? QStringLiteral("V") : QStringLiteral("F")});
}

int Session::declarantCount() {
    return m_db.scalar(QStringLiteral("select count(*) from CadContrib")).toInt();
}

bool Session::start() {
    // Closing first lets start() run again over an open session, as it does after a rebuild.
    m_db.close();
    // The mere presence of the network ini file selects the back-office mode.
    const bool ok = QFileInfo::exists(m_home.netIni()) ? startXalm() : startContrib();
    if (!ok) {
        m_db.close();
        return false;
    }

    // The engine's scratch folder only ever holds this process's leftovers.
    PrepareWorkFolder(m_home, m_home.tempBde());

    try {
        // The lowest registration number becomes the current declarant.
        m_currentDeclarant =
            m_db.scalar(QStringLiteral("select min(ctrInscMun) from CadContrib")).toInt();
        m_lists.LoadListCache(m_db);
    } catch (const DbError& e) {
        // In back-office mode only the engine's text is shown; in local mode the message names the
        // local database file.
        m_ui.error(m_mode == OperatingMode::Xalm
                       ? QStringLiteral("O banco de dados configurado em VARDOnet.ini não pode ser "
                                        "lido: %1")
                             .arg(e.engineText())
                       : DatabaseMessage(e, m_home.databaseFile(),
                                         QString::fromUtf8(kUpgradeFailedMessage)));
        m_db.close();
        return false;
    }

    // The rate table came after the schema versions; the first start of a
    // database without it creates it. The back office's server database is
    // never changed from here.
    // The indexes likewise: an older database gets them once, on its first start.
    if (m_mode == OperatingMode::Contrib) {
        try {
            if (!m_db.tableExists(QStringLiteral("aliquota")))
                RunScript(m_db, AliquotaScript(), true);
            if (const Script ix = MissingIndexScript(m_db); !ix.empty()) RunScript(m_db, ix, true);
        } catch (const DbError& e) {
            m_ui.error(DatabaseMessage(e, m_home.databaseFile(),
                                       QString::fromUtf8(kUpgradeFailedMessage)));
            m_db.close();
            return false;
        }
    }
    return true;
}

// Passing false skips the check for the program's tables, so an empty server database is accepted.
// No work folder, declarant or list cache is prepared here.
bool Session::connectServer() {
    m_db.close();
    if (startXalm(false)) return true;
    m_db.close();
    return false;
}

bool Session::startXalm(bool requireTables) {
    // The mode is set before the file is read, so it stays Xalm even when this fails.
    m_mode = OperatingMode::Xalm;
    QString why;
    const auto cfg = ReadNetIni(m_home.netIni(), m_home, &why);
    if (!cfg) {
        m_ui.error(QStringLiteral("O arquivo VARDOnet.ini é inválido (%1). Corrija-o antes de "
                                  "prosseguir.")
                       .arg(why));
        return false;
    }
    // driverName keeps the spelling from the file, so restoreAllowed() is true only for
    // "STANDARD", not for the QSQLITE or SQLITE aliases.
    m_driverName = cfg->driverName;
    // Nothing is created in this mode, not even an empty database file.
    if (cfg->params.driver == QLatin1String("QSQLITE") &&
        !QFileInfo(cfg->params.databaseName).isFile()) {
        m_ui.error(
            QStringLiteral("O banco de dados configurado em VARDOnet.ini não foi encontrado: "
                           "%1")
                .arg(cfg->params.databaseName));
        return false;
    }
    if (!m_db.open(cfg->params, &why)) {
        m_ui.error(QStringLiteral("Não foi possível conectar ao banco de dados configurado em "
                                  "VARDOnet.ini: %1")
                       .arg(ServerErrorText(why)));
        return false;
    }
    // The version check comes before the table check, so a newer database is refused even if its
    // tables look wrong.
    if (refuseNewerDatabase(QStringLiteral("configurado em VARDOnet.ini"))) return false;
    if (requireTables) {
        try {
            // An empty result means the tables are acceptable; a read error is turned into a
            // message of the same kind.
            why = ServerTablesProblem(m_db);
        } catch (const DbError& e) {
            why = QStringLiteral(
                      "O banco de dados configurado em VARDOnet.ini não pode ser lido: "
                      "%1")
                      .arg(e.engineText());
        }
        if (!why.isEmpty()) {
            m_ui.error(why);
            return false;
        }
    }
    return true;
}

// Returns false, meaning go on, when there is no Config table or it cannot be read. Otherwise it
// compares the highest cfgVersao against kSchemaVersion: for example 14 against 13 is refused, and
// 13 is accepted.
bool Session::refuseNewerDatabase(const QString& name) {
    // An older program would misread (and write wrongly into) tables it does not know.
    int version = 0;
    try {
        if (!m_db.tableExists(QStringLiteral("Config"))) return false;
        version = int(m_db.scalar(QStringLiteral("select max(cfgVersao) from Config")).toDouble());
    } catch (const DbError&) {
        return false;  // the start-up steps that follow report what is wrong
    }
    if (version <= kSchemaVersion) return false;
    m_ui.error(QStringLiteral("O banco de dados %1 está na versão %2, gravada por uma versão mais "
                              "nova do VARDODec; esta versão do programa trabalha com a versão "
                              "%3. Instale a versão mais recente do programa para usá-lo. Nada "
                              "foi alterado no banco de dados.")
                   .arg(name)
                   .arg(version)
                   .arg(kSchemaVersion));
    return true;
}

bool Session::startContrib() {
    m_mode = OperatingMode::Contrib;
    // The local database is always the embedded one, so restoreAllowed() holds in this mode.
    m_driverName = QStringLiteral("STANDARD");
    const QString file = m_home.databaseFile();
    const QFileInfo root(m_home.root());
    const QFileInfo dados(m_home.dados());
    // A path that exists but is a file is refused; a missing path is allowed, since createNew
    // makes it.
    if (root.exists() && !root.isDir()) {
        m_ui.error(QStringLiteral("O caminho %1 deveria ser a pasta do programa, mas é um arquivo. "
                                  "Escolha outra pasta com --home.")
                       .arg(m_home.root()));
        return false;
    }
    if (dados.exists() && !dados.isDir()) {
        m_ui.error(QStringLiteral("O caminho %1 deveria ser a pasta do banco de dados, mas é um "
                                  "arquivo. Renomeie ou remova esse arquivo e tente novamente.")
                       .arg(m_home.dados()));
        return false;
    }
    // The database, its folder and the backups' folder are the program
    // folder's own: a swap renames inside Dados/ and the clean-ups delete in
    // Copias/, which through a link would act on someone else's files.
    for (const QString& path : {m_home.dados(), file, m_home.copias()}) {
        // Each of the three paths is checked in turn, and the first link found is reported.
        const QFileInfo link(path);
        if (!link.isSymLink()) continue;
        m_ui.error(QStringLiteral("O caminho %1 é um link para %2. O banco de dados, a pasta "
                                  "Dados e a pasta Copias precisam estar dentro da pasta do "
                                  "programa: substitua o link pela própria pasta ou arquivo "
                                  "(ou indique outra pasta do programa) e tente novamente.")
                       .arg(path, link.symLinkTarget()));
        return false;
    }
    // Whether the file exists decides between opening it and creating a new one.
    const bool ok = QFileInfo::exists(file) ? openExisting() : createNew();
    // The database is open in this program now, so no restore or
    // reorganization of another one is under way: what is left of one is a
    // leftover of an interrupted run.
    if (ok) RemoveInterruptedCopies(m_home);
    return ok;
}

// The cheap file checks run first, so nothing is opened or written until the path, permissions and
// size have passed.
bool Session::openExisting() {
    const QString file = m_home.databaseFile();
    const QFileInfo info(file);
    auto refuse = [&](const QString& message) {
        m_ui.error(message);
        return false;
    };
    if (info.isDir())
        return refuse(QStringLiteral("O caminho %1 deveria ser o arquivo do banco de dados, mas é "
                                     "uma pasta. Renomeie ou remova essa pasta e tente novamente.")
                          .arg(file));
    if (!info.isReadable())
        return refuse(QStringLiteral("O banco de dados %1 não pode ser lido: permissão negada. "
                                     "Libere a leitura do arquivo e tente novamente.")
                          .arg(file));
    // A file of 0 bytes holds nothing: SQLite would take it for an empty
    // database, and the start-up would then fail on its missing tables.
    if (info.size() == 0 && QFileInfo(file + QStringLiteral("-wal")).size() == 0)
        return refuse(
            QStringLiteral("O banco de dados %1 está vazio (0 bytes): ele não chegou a ser "
                           "criado por completo ou foi apagado por outro programa. "
                           "Restaure uma cópia de segurança ou remova esse arquivo para "
                           "que um banco de dados novo seja criado.")
                .arg(file));
    if (!info.isWritable())
        return refuse(QStringLiteral("O banco de dados %1 está protegido contra gravação (somente "
                                     "leitura). Libere a gravação no arquivo e tente novamente.")
                          .arg(file));
    // SQLite writes its journal and log files next to the database, so the folder must be writable
    // as well as the file.
    if (!QFileInfo(m_home.dados()).isWritable())
        return refuse(QStringLiteral("A pasta %1 do banco de dados está protegida contra gravação. "
                                     "Libere a gravação na pasta e tente novamente.")
                          .arg(m_home.dados()));

    // openError may be empty; the generic upgrade message is shown then.
    if (!m_db.open(connectionParams(file))) {
        const auto& e = m_db.openError();
        return refuse(e ? DatabaseMessage(*e, file, QString::fromUtf8(kUpgradeFailedMessage))
                        : QString::fromUtf8(kUpgradeFailedMessage));
    }
    try {
        // Without a Config table the file is refused before anything is written to it.
        if (!m_db.tableExists(QStringLiteral("Config")))
            return refuse(QStringLiteral("O arquivo %1 não contém as tabelas do VARDODec. Ele não "
                                         "foi alterado; restaure uma cópia de segurança ou "
                                         "remova-o para que um banco de dados novo seja criado.")
                              .arg(file));
    } catch (const DbError& e) {
        return refuse(DatabaseMessage(e, file, QString::fromUtf8(kUpgradeFailedMessage)));
    }
    if (refuseNewerDatabase(file)) return false;

    // The upgrade gets two callbacks: the safety copy, which is backupOverride when set and
    // otherwise succeeds when BackupDatabase returns a non-empty path, and the integrity check.
    UpgradeContext ctx{
        m_db,
        m_ui,
        m_settings,
        backupOverride ? backupOverride : std::function<bool(QString*)>([this](QString* error) {
            return !BackupDatabase(m_db, m_home, error).isEmpty();
        }),
        [this](QString* findings) { return CheckIntegrity(m_db, findings); },
        {}};
    switch (UpgradeDatabase(ctx, kSchemaVersion)) {
        case UpgradeResult::Ok:
            break;
        // No message is shown here for a refusal.
        case UpgradeResult::Refused:
            return false;
        case UpgradeResult::Failed:
            return refuse(QString::fromUtf8(kUpgradeFailedMessage));
    }
    try {
        // The write-ahead log is switched on only after the upgrade has finished.
        m_db.useWriteAheadLog();
    } catch (const DbError& e) {
        return refuse(DatabaseMessage(e, file, QString::fromUtf8(kUpgradeFailedMessage)));
    }
    return true;
}

ConnectionParams Session::connectionParams(const QString& file) const {
    ConnectionParams params;
    params.driver = QStringLiteral("QSQLITE");
    params.databaseName = file;
    // The lock wait comes from the settings ([BancoDeDados] EsperaBloqueio).
    params.lockWaitMs = m_settings.lockWaitMs;
    return params;
}

namespace {}  // namespace

bool Session::createNew() {
    const QString file = m_home.databaseFile();
    const bool hadRoot = QFileInfo(m_home.root()).isDir();
    if (!hadRoot && !QDir().mkpath(m_home.root())) {
        m_ui.error(QStringLiteral("Não foi possível criar a pasta do programa %1: a pasta acima "
                                  "dela não existe ou está protegida contra gravação.")
                       .arg(m_home.root()));
        return false;
    }
    // A read-only program folder is still fine when Dados already exists, since only Dados is
    // written then.
    if (!QFileInfo(m_home.root()).isWritable() && !QFileInfo(m_home.dados()).isDir()) {
        m_ui.error(QStringLiteral("A pasta do programa %1 está protegida contra gravação: o banco "
                                  "de dados não pode ser criado nela. Libere a gravação na pasta "
                                  "ou escolha outra pasta com --home.")
                       .arg(m_home.root()));
        return false;
    }
    // The undo step removes Dados only if this call created it, and rmdir removes only an empty
    // folder.
    const bool hadFolder = QFileInfo(m_home.dados()).isDir();
    if (hadFolder && !QFileInfo(m_home.dados()).isWritable()) {
        m_ui.error(QStringLiteral("A pasta %1 do banco de dados está protegida contra gravação: o "
                                  "banco de dados não pode ser criado nela. Libere a gravação na "
                                  "pasta e tente novamente.")
                       .arg(m_home.dados()));
        return false;
    }

    // The new database is built whole under another name and only then takes
    // its place, so an interruption leaves either no database or a complete one.
    const QString building = file + QStringLiteral(".novo");
    // The connection is closed before the building files are removed.
    auto undo = [&](const QString& message) {
        m_db.close();
        RemoveDatabaseFiles(building);
        if (!hadFolder) QDir().rmdir(m_home.dados());
        m_ui.error(message);
        return false;
    };
    const QString failed = QString::fromUtf8(kCreateFailedMessage);
    if (!QDir().mkpath(m_home.dados()) || !QFileInfo(m_home.dados()).isDir()) return undo(failed);
    RemoveDatabaseFiles(building);  // what an interrupted creation left
    if (!m_db.open(connectionParams(building))) {
        const auto& e = m_db.openError();
        return undo(e ? DatabaseMessage(*e, file, failed) : failed);
    }
    QString why;
    try {
        // A false return shows the generic creation message; why is not shown.
        if (!CreateDatabase(m_db, m_settings, true, &why)) return undo(failed);
        RunScript(m_db, AliquotaScript(), true);
    } catch (const DbError& e) {
        return undo(DatabaseMessage(e, file, failed));
    }
    // The connection is closed and the folder synced before the rename, so the renamed file is
    // complete. The folder is synced again after the rename.
    m_db.close();
    SyncFolder(m_home.dados());
    // QFile::rename does not overwrite an existing file; on failure the building files are
    // removed.
    if (!QFile::rename(building, file)) return undo(failed);
    SyncFolder(m_home.dados());

    // The file is already in place here, so failures from this point leave it instead of undoing.
    if (!m_db.open(connectionParams(file))) {
        const auto& e = m_db.openError();
        m_ui.error(e ? DatabaseMessage(*e, file, failed) : failed);
        return false;
    }
    try {
        m_db.useWriteAheadLog();
    } catch (const DbError& e) {
        m_ui.error(DatabaseMessage(e, file, failed));
        m_db.close();
        return false;
    }
    return true;
}

// Returns false in local mode without showing anything.
bool Session::refuseInXalm() {
    if (m_mode != OperatingMode::Xalm) return false;
    m_ui.error(QStringLiteral("Função não permitida no modo XALM"));
    return true;
}

}  // namespace vardo
