#pragma once

#include <QString>

#include <functional>

namespace vardo {

class Database;
class Interaction;
class Settings;

struct UpgradeContext {
    Database& db;
    Interaction& ui;
    const Settings& settings;
    // The whole-database backup the menu runs; false stops the conversion.
    std::function<bool(QString* error)> backup;
    // The table verification the version-12 step asks the user to run.
    std::function<bool(QString* error)> repairTables;
    // Told the version number of each step as it begins (optional).
    std::function<void(int step)> stepStarted;
};

enum class UpgradeResult {
    Ok,
    Failed,   // the caller shows the upgrade failure message and ends the program
    Refused,  // the version-12 step cannot run, or an older program broke it off (version 12):
              // the message is shown, the program ends
};

// Brings the database up to the target version, step by step, with the
// messages and safety copies of each step. Each step commits together with its
// version number, so an interrupted upgrade resumes at the step it was in; a
// step whose failure is ignored is undone whole and passed over. Must be called
// with no transaction open (the safety copies run between the steps).
UpgradeResult UpgradeDatabase(UpgradeContext& ctx, int target);

// For a database just created by the current script and filled from older
// text tables: no messages, no backups.
bool UpgradeImportedDatabase(Database& db, int target, QString* error = nullptr);

// The engine's own integrity check, standing in for the old repair tool: it
// only looks (the server keeps its own house, so there it answers true).
// False with the findings when damage was found.
bool CheckIntegrity(Database& db, QString* findings);

// The version-12 refusal text, which names the support address.
QString Version12Message(const Settings& settings);

// Gives every construction work numbered below 1 a fresh number of its
// declarant, moving its rows in every bookkeeping table, and records each
// work's number in obrMatricula. Throws DbError.
void RenumberLegacyWorks(Database& db);

// Adds the general part (number 0) of the construction bookkeeping to every
// declaration with an open or prepared construction bookkeeping. Throws DbError.
void AddConstructionGeneralRows(Database& db);

}  // namespace vardo
