#pragma once

#include "ProgramHome.h"
#include "Settings.h"
#include "db/Database.h"
#include "db/ListCache.h"

#include <functional>
#include <memory>
#include <optional>

namespace vardo {

class Interaction;

enum class OperatingMode { Contrib, Xalm };

// How VARDOnet.ini asks for the external database.
struct NetConfig {
    QString driverName;  // as written in [TIPO_BANCO] DRIVER NAME, upper case
    ConnectionParams params;
};

// Reads VARDOnet.ini: [TIPO_BANCO] DRIVER NAME picks the Qt driver (STANDARD,
// QSQLITE or SQLITE: the embedded engine; QPSQL, POSTGRESQL or PGSQL:
// PostgreSQL) and the [DADOS_BANCO] lines become its connection parameters.
// Nothing on failure, with the reason in *error.
std::optional<NetConfig> ReadNetIni(const QString& path, const ProgramHome& home, QString* error);

// The process-wide state of a running program: the program folder, the
// installation settings, the operating mode, the connections and the cached
// selection lists, plus the current declarant.
class Session {
public:
    Session(ProgramHome home, Settings settings, Interaction& ui);
    ~Session();

    // The data side of the main window's first display: mode, database
    // creation or upgrade, work folders, first declarant, list cache, rate
    // table. False when the program must end; the message has been shown.
    bool start();

    // Back-office mode only: connects to the server database VARDOnet.ini
    // names and reads nothing from it, so that an empty database can be given
    // its tables. False when the program must end; the message has been shown.
    bool connectServer();

    Database& db() { return m_db; }
    const ProgramHome& home() const { return m_home; }
    const Settings& settings() const { return m_settings; }
    Interaction& ui() { return m_ui; }
    OperatingMode mode() const { return m_mode; }
    // The back office only reads: a command that changes declarations tells
    // so ("Função não permitida no modo XALM") and answers true there.
    bool refuseInXalm();
    QString modeText() const;
    QString driverName() const { return m_driverName; }
    ListCache& lists() { return m_lists; }
    int currentDeclarant() const { return m_currentDeclarant; }
    void setCurrentDeclarant(int inscMun) { m_currentDeclarant = inscMun; }
    // The restore of a backup replaces the embedded database only.
    bool restoreAllowed() const { return m_driverName == QLatin1String("STANDARD"); }

    int schemaVersion();   // Config.cfgVersao; throws DbError
    int declarantCount();  // throws DbError
    // Whether the first-run help opens at start-up (Config.cfgAbreHelp), and
    // the user's answer to showing it again. Throw DbError.
    bool opensFirstRunHelp();
    void setOpensFirstRunHelp(bool again);

    // Replaces the safety copy taken before conversions (tests).
    std::function<bool(QString* error)> backupOverride;

private:
    bool startContrib();
    bool openExisting();
    bool createNew();
    bool startXalm(bool requireTables = true);
    // True (and the user told) when the database was written by a newer program.
    bool refuseNewerDatabase(const QString& name);
    ConnectionParams connectionParams(const QString& file) const;

    ProgramHome m_home;
    Settings m_settings;
    Interaction& m_ui;
    Database m_db{QStringLiteral("dbISS")};
    OperatingMode m_mode = OperatingMode::Contrib;
    QString m_driverName = QStringLiteral("STANDARD");
    ListCache m_lists;
    int m_currentDeclarant = 0;
};

extern const char* const kCreateFailedMessage;
extern const char* const kUpgradeFailedMessage;

}  // namespace vardo
