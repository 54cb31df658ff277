#pragma once

#include <QString>

namespace vardo {

// The program folder and everything under it. Every path the program touches
// is derived here, so a test (or a second installation) only needs another root.
class ProgramHome {
public:
    explicit ProgramHome(const QString& root);

    // --home wins, then VARDO_HOME, then the executable's folder when it is
    // writable, else $XDG_DATA_HOME/vardodec.
    static ProgramHome resolve(const QString& commandLineHome);

    const QString& root() const { return m_root; }
    QString path(const QString& relative) const;

    QString dados() const { return path(QStringLiteral("Dados")); }
    QString temp() const { return path(QStringLiteral("Temp")); }
    QString tempBde() const { return path(QStringLiteral("TempBDE")); }
    QString arqAtu() const { return path(QStringLiteral("ArqAtu")); }
    QString copias() const { return path(QStringLiteral("Copias")); }
    QString copiaDados() const { return path(QStringLiteral("CopiaDados")); }
    // Every receipt archive the reception server sent, kept as it came.
    // Where the error lists of the imports are offered to be kept.
    QString erros() const { return path(QStringLiteral("Erros")); }
    // Where the data export writes its files unless told otherwise.
    QString exportacao() const { return path(QStringLiteral("Exportacao")); }
    QString recibos() const { return path(QStringLiteral("Recibos")); }
    QString netIni() const { return path(QStringLiteral("VARDOnet.ini")); }
    QString settingsIni() const { return path(QStringLiteral("vardodec.ini")); }
    // The key file of the envelopes sent to and received from the authority.
    QString keyFile() const { return path(QStringLiteral("TestKey.p15")); }
    // The embedded database is one SQLite file in Dados/.
    QString databaseFile() const { return dados() + QStringLiteral("/vardo.db"); }
    static QString databaseFileIn(const QString& folder);

private:
    QString m_root;
};

}  // namespace vardo
