#pragma once

#include <QStringList>
#include <QTextStream>

namespace vardo {

class Session;

// The commands that take a finished declaration out of the program: its
// payment voucher, its remittance package, its sending to the reception server.
// Each runs on the opened program with arguments the dispatch has checked.

int Voucher(Session& s, const QStringList& params, QTextStream& out);
int Package(Session& s, const QStringList& params, QTextStream& out);
int Send(Session& s, const QStringList& params, QTextStream& out);

}  // namespace vardo
