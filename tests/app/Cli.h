#pragma once

#include "CommandLine.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace vardo::test {

// One run of the command line in this process: its exit status and what it
// wrote to standard output and standard error.
struct CliRun {
    int rc;
    QString out, err;
};

inline CliRun Cli(const QStringList& args) {
    QString out, err;
    QTextStream o(&out), e(&err);
    const int rc = RunCommandLine(args, o, e);
    o.flush();
    e.flush();
    return {rc, out, err};
}

}  // namespace vardo::test
