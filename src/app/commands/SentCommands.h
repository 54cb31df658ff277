#pragma once

#include "model/Declaration.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace vardo {

class Session;

// The commands that carry a sent declaration to another installation: its
// package and receipt package written to a folder, and such a pair read back.
// Each runs on the opened program with arguments the dispatch has checked.

// export-sent INSCMUN AAAAMM SEQ --to DIR.
struct ExportSentRequest {
    DeclarationKey key;
    QString pasta;
};
std::optional<ExportSentRequest> ExportSentArgs(const QStringList& params, QString* why);
int ExportSent(Session& s, const QStringList& params, QTextStream& out);

// import-sent FILE.
int ImportSent(Session& s, const QStringList& params, QTextStream& out);

}  // namespace vardo
