/*
 * Entry point that chooses between the window and the command line. WantsWindow scans the raw
 * arguments; only --home, --today, --yes and --no keep the window, and --today fixes the Clock's
 * date at the current time of day. RunWindow loads the settings, builds the Session and the main
 * window behind a splash, and returns 1 on invalid settings or a failed start. Otherwise main
 * makes a QGuiApplication for commands that paint pages, on the offscreen platform unless one is
 * set, or else a QCoreApplication, and hands the arguments after the program name to
 * RunCommandLine.
 */
#include "Clock.h"
#include "CommandLine.h"
#include "Principal.h"
#include "Session.h"
#include "Tools.h"
#include "WidgetInteraction.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>

#include <memory>

namespace {

// Without a command the program opens its window; --home and --today still
// apply. A malformed --today goes to the command line, which explains it.
bool WantsWindow(const QStringList& args, QString* home, QDate* today) {
    // Any word other than these four options sends the whole run to the command line.
    for (int i = 0; i < args.size(); ++i) {
        // A bare --home as the last word matches no branch and so also goes to the command line.
        if (args[i] == QLatin1String("--home") && i + 1 < args.size()) {
            *home = args[++i];
        } else if (args[i].startsWith(QLatin1String("--home="))) {
            *home = args[i].mid(7);
        } else if (args[i] == QLatin1String("--today") || args[i].startsWith("--today=")) {
            *today = vardo::TodayOption(args[i].contains(QLatin1Char('='))
                                            ? args[i].section(QLatin1Char('='), 1)
                                        : i + 1 < args.size() ? args[++i]
                                                              : QString());
            // An invalid date goes to the command line, which explains the error.
            if (!today->isValid()) return false;
        } else if (args[i] != QLatin1String("--yes") && args[i] != QLatin1String("--no")) {
            return false;
        }
    }
    return true;
}

int RunWindow(const QString& homeOption) {
    using namespace vardo;
    WidgetInteraction ui;
    const ProgramHome home = ProgramHome::resolve(homeOption);
    QString why;
    const auto settings = Settings::load(home.settingsIni(), &why);
    if (!settings) {
        ui.error(QStringLiteral("O arquivo de configuração vardodec.ini é inválido (%1). Corrija-o "
                                "antes de prosseguir.")
                     .arg(why));
        return 1;
    }
    Session session(home, *settings, ui);

    // The splash is shown and events processed so it paints while the main window is being built.
    auto* splash = new TfmSplash;
    splash->show();
    QApplication::processEvents();
    TfmPrincipal window(session, ui);
    ui.setParent(&window);
    splash->hide();
    delete splash;

    int status = 0;
    // status keeps the start failure as the result whatever exec returns.
    QObject::connect(&window, &TfmPrincipal::startFailed, [&status] {
        status = 1;
        QApplication::exit(1);
    });
    window.show();
    const int rc = QApplication::exec();
    return status ? status : rc;
}

}  // namespace

int main(int argc, char* argv[]) {
    const QStringList raw = [&] {
        QStringList l;
        for (int i = 1; i < argc; ++i) l << QString::fromLocal8Bit(argv[i]);
        return l;
    }();
    QString home;
    QDate today;
    if (WantsWindow(raw, &home, &today)) {
        // The date is fixed before the application exists, so every later read of Clock sees it.
        if (today.isValid()) vardo::Clock::setFixed(QDateTime(today, QTime::currentTime()));
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("XALMA - VARDO"));
        vardo::LoadQtTranslations();
        return RunWindow(home);
    }
    std::unique_ptr<QCoreApplication> app;
    if (vardo::CommandPaints(raw)) {
        // Drawing a page needs fonts, and fonts a QGuiApplication; no display is used.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("VARDODec"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The first argument, the program name, is dropped before dispatch.
    return vardo::RunCommandLine(QCoreApplication::arguments().mid(1), out, err);
}
