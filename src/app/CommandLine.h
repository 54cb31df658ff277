#pragma once

#include <QDate>
#include <QStringList>
#include <QTextStream>

namespace vardo {

// The date of --today (YYYY-MM-DD); invalid when the text is no such date.
QDate TodayOption(const QString& value);

// Runs "vardodec [--home DIR] [--yes|--no] COMMAND ..." (arguments without the
// program name). Returns the exit status: 0 done, 1 refused (the program's
// message on err), 2 wrong usage.
int RunCommandLine(const QStringList& args, QTextStream& out, QTextStream& err);

// True when the command draws a page (voucher --pdf, report --pdf): its fonts need a
// QGuiApplication rather than a QCoreApplication.
bool CommandPaints(const QStringList& args);

}  // namespace vardo
