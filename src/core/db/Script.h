#pragma once

#include "Database.h"

#include <QString>
#include <QVariantList>

#include <vector>

namespace vardo {

struct Statement {
    QString sql;
    QVariantList binds;
};

// A list of statements run in order; the first failing one stops the script.
using Script = std::vector<Statement>;

// Splits ";"-separated SQL text into statements, leaving ";" inside quoted
// literals alone and dropping empty statements.
Script SplitScript(const QString& text);

// A transactional script runs inside one transaction (its own, or the caller's
// when one is open) and is undone on error; any other script keeps what its
// earlier statements did. Throws DbError on the first failure.
void RunScript(Database& db, const Script& script, bool transactional);

}  // namespace vardo
