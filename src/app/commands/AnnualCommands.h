#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace vardo {

class Session;

// The annual declaration from the command line, as on its page: created,
// typed from a file of field=value lines, closed.

// annual-new INSCMUN AAAA, annual-edit INSCMUN AAAA SEQ ARQUIVO and
// annual-close INSCMUN AAAA SEQ: the declarant, the base year, the sequence
// and the file of values.
struct AnnualArgs {
    int inscMun = 0;
    int anoBase = 0;
    int seq = 0;
    QString arquivo;
};
std::optional<AnnualArgs> AnnualNewArgs(const QStringList& params, QString* why);
std::optional<AnnualArgs> AnnualEditArgs(const QStringList& params, QString* why);
std::optional<AnnualArgs> AnnualCloseArgs(const QStringList& params, QString* why);

// "&Nova Declaração" of the annual kind for the base year; prints its key.
int AnnualNew(Session& s, const QStringList& params, QTextStream& out);
// Types the file into the declaration and prints what it holds afterwards.
int AnnualEdit(Session& s, const QStringList& params, QTextStream& out);
// "&Fechar": the question takes --yes; without it nothing is closed.
int AnnualClose(Session& s, const QStringList& params, QTextStream& out);

}  // namespace vardo
