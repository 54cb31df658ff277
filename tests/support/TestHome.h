#pragma once

#include "Interaction.h"
#include "ProgramHome.h"
#include "Session.h"
#include "Settings.h"
#include "db/Database.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>

// Readable failure output for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace vardo::test {

// A fresh program folder per test, removed afterwards.
class TestHome {
public:
    TestHome();
    const ProgramHome& home() const { return m_home; }
    QString root() const { return m_dir.path(); }
    QString dbFile() const { return m_home.databaseFile(); }

    // A session over this folder talking to `ui` (the home's own recorder by default).
    std::unique_ptr<Session> session(Interaction* ui = nullptr);
    RecordingInteraction& ui() { return m_ui; }

    // Opens the embedded database file directly, bypassing start-up.
    std::unique_ptr<Database> openDirect(const QString& name = QStringLiteral("direct"));

    void writeFile(const QString& relative, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
    ProgramHome m_home;
    RecordingInteraction m_ui;
};

QByteArray FileBytes(const QString& path);
// Changes one byte in the middle of the stored data of the archive's entry
// `name`: the archive still lists and opens, but that entry no longer matches
// its checksum, as a package damaged on its way from disk to disk.
void DamageArchiveEntry(const QString& archive, const QByteArray& name);
QStringList Column(Database& db, const QString& sql);
// The first row of a query, its values joined by "/": numbers as the shortest
// decimal ("900", "10.56") and texts trimmed, whatever engine stored them.
QString Row(Database& db, const QString& sql);

// The program's message when the operation is refused, empty when it goes through.
QString RefusalMessage(const std::function<void()>& operation);

// Inserts one row, each value bound as a parameter.
void Insert(Database& db, const QString& table, const QVariantMap& values);

}  // namespace vardo::test
