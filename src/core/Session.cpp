#include "Session.h"

#include "FolderOps.h"
#include "IniFile.h"
#include "Interaction.h"
#include "db/Schema.h"
#include "db/ServerDatabase.h"
#include "db/Upgrade.h"
#include "transmit/BackupDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vardo {

const char* const kCreateFailedMessage =
    "Ocorreu um erro durante a criação do banco de dados local. Verifique se o seu disco não "
    "contém erros antes de prosseguir.";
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
    cfg.driverName = ini->value(QStringLiteral("TIPO_BANCO"), QStringLiteral("DRIVER NAME"),
                                QStringLiteral("STANDARD"))
                         .trimmed()
                         .toUpper();
    const QStringList embedded{QStringLiteral("STANDARD"), QStringLiteral("QSQLITE"),
                               QStringLiteral("SQLITE")};
    const QStringList postgres{QStringLiteral("QPSQL"), QStringLiteral("POSTGRESQL"),
                               QStringLiteral("POSTGRES"), QStringLiteral("PGSQL")};
    const bool isPostgres = postgres.contains(cfg.driverName);
    if (!isPostgres && !embedded.contains(cfg.driverName))
        return fail(QStringLiteral("driver \"%1\" não suportado").arg(cfg.driverName));
    cfg.params.driver = isPostgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");

    // Older files carry engine keys this program has no use for; they are skipped.
    QString folder;
    for (const auto& [rawKey, value] : ini->section(QStringLiteral("DADOS_BANCO"))) {
        const QString key = rawKey.toUpper();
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
    if (isPostgres) {
        if (cfg.params.databaseName.isEmpty())
            return fail(QStringLiteral("falta DATABASE NAME em [DADOS_BANCO]"));
    } else {
        if (folder.isEmpty() && cfg.params.databaseName.isEmpty())
            return fail(QStringLiteral("falta PATH em [DADOS_BANCO]"));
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

int Session::schemaVersion() {
    return int(m_db.scalar(QStringLiteral("select cfgVersao from Config")).toDouble());
}

int Session::declarantCount() {
    return m_db.scalar(QStringLiteral("select count(*) from CadContrib")).toInt();
}

bool Session::start() {
    m_db.close();
    const bool ok = QFileInfo::exists(m_home.netIni()) ? startXalm() : startContrib();
    if (!ok) {
        m_db.close();
        return false;
    }

    // The engine's scratch folder only ever holds this process's leftovers.
    if (QDir().mkpath(m_home.tempBde())) ClearFolder(m_home.tempBde());

    try {
        m_currentDeclarant =
            m_db.scalar(QStringLiteral("select min(ctrInscMun) from CadContrib")).toInt();
        m_lists.LoadListCache(m_db);
    } catch (const DbError& e) {
        m_ui.error(m_mode == OperatingMode::Xalm
                       ? QStringLiteral("O banco de dados configurado em VARDOnet.ini não pode ser "
                                        "lido: %1")
                             .arg(e.engineText())
                       : QString::fromUtf8(kUpgradeFailedMessage));
        m_db.close();
        return false;
    }

    // The rate table came after the schema versions; the first start of a
    // database without it creates it. The back office's server database is
    // never changed from here.
    if (m_mode == OperatingMode::Contrib && !m_db.tableExists(QStringLiteral("aliquota"))) {
        try {
            RunScript(m_db, AliquotaScript(), true);
        } catch (const DbError&) {
            m_ui.error(QString::fromUtf8(kUpgradeFailedMessage));
            m_db.close();
            return false;
        }
    }
    return true;
}

bool Session::connectServer() {
    m_db.close();
    if (startXalm(false)) return true;
    m_db.close();
    return false;
}

bool Session::startXalm(bool requireTables) {
    m_mode = OperatingMode::Xalm;
    QString why;
    const auto cfg = ReadNetIni(m_home.netIni(), m_home, &why);
    if (!cfg) {
        m_ui.error(QStringLiteral("O arquivo VARDOnet.ini é inválido (%1). Corrija-o antes de "
                                  "prosseguir.")
                       .arg(why));
        return false;
    }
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
                       .arg(why));
        return false;
    }
    if (requireTables) {
        try {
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

bool Session::startContrib() {
    m_mode = OperatingMode::Contrib;
    m_driverName = QStringLiteral("STANDARD");
    ConnectionParams params;
    params.driver = QStringLiteral("QSQLITE");
    params.databaseName = m_home.databaseFile();

    const bool hadFolder = QFileInfo(m_home.dados()).isDir();
    const bool hadFile = QFileInfo::exists(params.databaseName);
    QString why;
    if (hadFile) {
        if (!m_db.open(params, &why)) {
            m_ui.error(QString::fromUtf8(kUpgradeFailedMessage));
            return false;
        }
        UpgradeContext ctx{
            m_db,
            m_ui,
            m_settings,
            backupOverride ? backupOverride : std::function<bool(QString*)>([this](QString* error) {
                return !BackupDatabase(m_db, m_home, error).isEmpty();
            }),
            [this](QString* findings) { return RepairTables(m_db, findings); },
            {}};
        switch (UpgradeDatabase(ctx, kSchemaVersion)) {
            case UpgradeResult::Ok:
                return true;
            case UpgradeResult::Refused:
                return false;
            case UpgradeResult::Failed:
                m_ui.error(QString::fromUtf8(kUpgradeFailedMessage));
                return false;
        }
        return false;
    }

    // A new database. Should anything fail, what this run made is removed again,
    // so the next start tries a clean creation instead of upgrading a broken file.
    auto undo = [&]() {
        m_db.close();
        QFile::remove(params.databaseName);
        QFile::remove(params.databaseName + QStringLiteral("-journal"));
        if (!hadFolder) QDir().rmdir(m_home.dados());
        m_ui.error(QString::fromUtf8(kCreateFailedMessage));
        return false;
    };
    if (!QDir().mkpath(m_home.dados()) || !QFileInfo(m_home.dados()).isDir()) return undo();
    if (!m_db.open(params, &why)) return undo();
    if (!CreateDatabase(m_db, m_settings, true, &why)) return undo();
    return true;
}

}  // namespace vardo
