#pragma once

// How the text-table operations report a failure: the result that carries
// the message, in the program's words.

#include "Database.h"
#include "ErrorText.h"
#include "TextTable.h"

#include <QDir>
#include <QFileDevice>
#include <QString>

namespace vardo::texttable {

inline TextTableResult Failure(const QString& message) {
    return {false, message, 0};
}

inline QString WriteFailure(const QString& path, const QFileDevice& file) {
    return QStringLiteral("Não foi possível gravar o arquivo %1: %2.")
        .arg(QDir::toNativeSeparators(path), FileErrorText(path, file));
}

// The database a failure names.
inline QString DatabaseFile(Database& db) {
    return db.params().databaseName;
}

}  // namespace vardo::texttable
