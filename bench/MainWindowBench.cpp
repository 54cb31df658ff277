// Start-up of the main window on a database of 1,000 declarants, offscreen:
// the time until the declarant list is shown, against reading the same rows
// with a plain query in the same run.
#include "Interaction.h"
#include "Principal.h"
#include "Session.h"
#include "declaration/DeclarationList.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

using namespace vardo;

namespace {

// Builds the shared folder once: 1,000 declarants with 14-digit zero-padded numbers (i = 7 gives
// 00000000000007). Its session ends with the constructor, so each benchmark opens its own session
// on that folder.
struct Fixture {
    QTemporaryDir dir;
    RecordingInteraction ui;
    Fixture() {
        Session s(ProgramHome(dir.path()), Settings(), ui);
        if (!s.start()) throw std::runtime_error("start-up failed");
        Transaction tx(s.db());
        QSqlQuery ins = s.db().prepare(
            "insert into CadContrib (ctrInscMun, ctrCNPJCPF, ctrNome) values (?, ?, ?)");
        for (int i = 1; i <= 1000; ++i)
            Database::run(ins, {100000 + i, QStringLiteral("%1").arg(i, 14, 10, QLatin1Char('0')),
                                QStringLiteral("Declarante %1").arg(i)});
        s.db().exec("update Config set cfgAbreHelp = 'F'");
        tx.commit();
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_ReadDeclarants(benchmark::State& state) {
    // The session is started once, outside the loop, so only LoadDeclarants is timed.
    Session s(ProgramHome(Shared().dir.path()), Settings(), Shared().ui);
    s.start();
    for (auto _ : state) benchmark::DoNotOptimize(LoadDeclarants(s.db()).size());
}

void BM_WindowToFirstList(benchmark::State& state) {
    // Each iteration builds a new session and window, so every sample includes the full start-up.
    for (auto _ : state) {
        Session s(ProgramHome(Shared().dir.path()), Settings(), Shared().ui);
        TfmPrincipal window(s, Shared().ui);
        window.show();
        // qWaitFor keeps processing events for up to 10 s until started() turns true.
        if (!QTest::qWaitFor([&] { return window.started(); }, 10000))
            state.SkipWithError("window did not start");
    }
}

BENCHMARK(BM_ReadDeclarants)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowToFirstList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Shared();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
