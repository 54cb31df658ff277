#include "CommandLine.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VARDODec"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    // The window arrives with its own piece of work; until then, starting the
    // program without a command opens the database and reports on it.
    if (args.isEmpty() || (args.size() == 2 && args[0] == QLatin1String("--home")))
        args << QStringLiteral("info");
    return vardo::RunCommandLine(args, out, err);
}
