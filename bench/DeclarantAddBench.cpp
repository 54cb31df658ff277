// declarant-add over a bank's chart of 1,000 and of 4,000 accounts, in the
// same run: the time per account should not grow with the chart, so the
// ratio of the two runs printed at the end should stay near 4. A 50 MB file
// (one huge name) shows the peak memory of reading a file that is refused.
#include "Interaction.h"
#include "Rejection.h"
#include "Session.h"
#include "io/DeclarantFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace vardo;

namespace {

// The declarant lines, in key=value form, that begin every chart file.
const char* const kDeclarant =
    "ctrInscMun=00123420\nctrNome=Banco Um\nctrCNPJCPF=11.222.333/0001-81\nctrEndRua=Rua A\n"
    "ctrEndNum=10\nctrEndCEP=90000-000\nctrEndFone=(51)3333-4444\n"
    "ctrEndEMail=um@exemplo.com.br\nctrEscRegEsp=V\n";

struct Fixture {
    QTemporaryDir dir;
    RecordingInteraction ui;
    std::unique_ptr<Session> session;

    Fixture() {
        session = std::make_unique<Session>(ProgramHome(dir.path()), Settings(), ui);
        if (!session->start()) throw std::runtime_error("start-up failed");
    }
    // Writes the file for a given account count once and returns the existing path afterwards.
    // Account i gets three lines: for i = 2, CtaServ.2.ctaCod=1.2, a description and ctaAliq=2,5.
    QString chart(int accounts) {
        const QString path = dir.filePath(QStringLiteral("contas-%1.txt").arg(accounts));
        if (QFile::exists(path)) return path;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the file");
        f.write(kDeclarant);
        for (int i = 1; i <= accounts; ++i)
            f.write(QStringLiteral("CtaServ.%1.ctaCod=1.%1\nCtaServ.%1.ctaDesc=Conta de receita "
                                   "%1\nCtaServ.%1.ctaAliq=2,5\n")
                        .arg(i)
                        .toUtf8());
        return path;
    }
    // Rewrites the file on each call: a ctrNome of 50 blocks of 1 MiB, about 52.4 million bytes on
    // one line.
    QString hugeName() {
        const QString path = dir.filePath(QStringLiteral("nome-enorme.txt"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the file");
        f.write("ctrInscMun=00123420\nctrNome=");
        const QByteArray block(1 << 20, 'A');
        for (int i = 0; i < 50; ++i) f.write(block);
        f.write("\n");
        return path;
    }
    // Empties accounts and declarants, so each add starts from an empty database.
    void forget() {
        Database& db = session->db();
        db.exec(QStringLiteral("delete from CtaServ"));
        db.exec(QStringLiteral("delete from CadContrib"));
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// ru_maxrss is the process's high-water mark, in kilobytes on Linux. A later reading minus an
// earlier one shows only growth above the earlier peak.
long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_HugeNameRefused(benchmark::State& state) {
    Fixture& f = Shared();
    const QString path = f.hugeName();
    const long before = PeakKb();
    // An iteration passes only when the read throws Rejection; returning normally marks the
    // benchmark as failed.
    for (auto _ : state) {
        try {
            AddDeclarantFromFile(f.session->db(), f.ui, path);
            state.SkipWithError("a 50 MB name was accepted");
        } catch (const Rejection&) {
        }
    }
    // Is 0 if the refused read never rose above the peak the process already had.
    state.counters["peak_growth_MB"] = double(PeakKb() - before) / 1024.0;
}

void BM_DeclarantAdd(benchmark::State& state) {
    Fixture& f = Shared();
    const QString path = f.chart(int(state.range(0)));
    for (auto _ : state) {
        // The deletes run with the timer paused, so only the add itself is timed.
        state.PauseTiming();
        f.forget();
        state.ResumeTiming();
        AddDeclarantFromFile(f.session->db(), f.ui, path);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_HugeNameRefused)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeclarantAdd)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of each run, to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    // Stores the mean real time per iteration under each run's name; 3 iterations totalling 0.6 s
    // store 0.2.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These are the names the library gives the two Arg runs.
    const auto small = reporter.seconds.find("BM_DeclarantAdd/1000");
    const auto large = reporter.seconds.find("BM_DeclarantAdd/4000");
    // The ratio is printed only when both runs were reported, e.g. not when a filter left one out.
    if (small != reporter.seconds.end() && large != reporter.seconds.end() && small->second > 0)
        std::printf("4000 / 1000 accounts: %.2f (linear: 4)\n", large->second / small->second);
    benchmark::Shutdown();
    return 0;
}
