#pragma once

#include "Arguments.h"

#include <QStringList>
#include <QTextStream>

namespace vardo {

class Session;

// The commands that look after the database and the program folder as a
// whole. Those on a Session run on the opened program with arguments the
// dispatch has checked; create-database and schema-sql open no program, as
// the tables they make do not exist yet.

int Init(Session& s, const QStringList& params, QTextStream& out);
int Info(Session& s, const QStringList& params, QTextStream& out);
int Backup(Session& s, const QStringList& params, QTextStream& out);
int Restore(Session& s, const QStringList& params, QTextStream& out);
int Reorganize(Session& s, const QStringList& params, QTextStream& out);
int RepairTables(Session& s, const QStringList& params, QTextStream& out);
int UpdateTables(Session& s, const QStringList& params, QTextStream& out);

int CreateDatabaseCommand(const Options& o, const QStringList& params, QTextStream& out,
                          QTextStream& err);
int SchemaSqlCommand(const Options& o, const QStringList& params, QTextStream& out,
                     QTextStream& err);

}  // namespace vardo
