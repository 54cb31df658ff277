// One services-provided bookkeeping of 100,000 documents: the whole
// calculation of the bookkeeping against a plain SQL sum over the same rows,
// in the same run, so the ratio tells what the calculation costs beyond
// reading the documents once.
#include "Interaction.h"
#include "Session.h"
#include "calc/CalculaEscrituracao.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace vardo;

namespace {

constexpr int kDocuments = 100000;
// Its first three values match the DclMensal row the fixture inserts, and the key is used
// unchanged on every iteration.
const BookkeepingKey kKey{123420, 202401, 0, 1, 0};

// Builds the database once: a declaration, its bookkeeping, and kDocuments ServPrest rows under
// that key, all in one transaction.
struct Fixture {
    QTemporaryDir dir;
    RecordingInteraction ui;
    std::unique_ptr<Session> session;

    Fixture() {
        session = std::make_unique<Session>(ProgramHome(dir.path()), Settings(), ui);
        if (!session->start()) throw std::runtime_error("start-up failed");
        Database& db = session->db();
        Transaction tx(db);
        db.exec(
            "insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq, dcmSituacao) values (123420, "
            "202401, 0, 'A')");
        db.exec(
            "insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
            "escSituacao) values "
            "(123420, 202401, 0, 1, 0, 'A')");
        QSqlQuery ins = db.prepare(
            "insert into ServPrest (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
            "svpTipoReg, svpSeqDoc, "
            "svpDocCanc, svpValServ, svpImpAliq, svpImpValor, svpSTValor) values (123420, 202401, "
            "0, 1, 0, ?, ?, ?, ?, "
            "5, ?, ?)");
        for (int i = 1; i <= kDocuments; ++i) {
            // The value cycles with i % 997, so i = 1 gives 101.37. Every 50th row is type M and
            // every 101st has svpDocCanc 'S'. Every 7th row also gets an svpSTValor of 5% of its
            // value.
            const double value = 100 + (i % 997) * 1.37;
            Database::run(ins, {i % 50 == 0 ? "M" : "P", i, i % 101 == 0 ? "S" : "N", value,
                                value * 0.05, i % 7 == 0 ? value * 0.05 : 0.0});
        }
        tx.commit();
    }
};

// A function-local static, built on the first call and shared by both benchmarks.
Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_CalculaEscrituracao(benchmark::State& state) {
    Database& db = Shared().session->db();
    // DoNotOptimize on TotRec keeps the whole calculation from being discarded as unused.
    for (auto _ : state) benchmark::DoNotOptimize(CalculaEscrituracao(db, kKey).TotRec);
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

// Sums svpValServ over the same key's rows with svpDocCanc 'N': one pass over the documents.
void BM_PlainSqlSum(benchmark::State& state) {
    Database& db = Shared().session->db();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            db.scalar("select sum(svpValServ) from ServPrest where ctrInscMun = 123420 and "
                      "dcmCompet = 202401 and dcmSeq = 0 and escTipoEsc = 1 and escNumSubDecl = "
                      "0 and svpDocCanc = 'N'")
                .toDouble());
    // Both benchmarks count kDocuments items per iteration, so their items-per-second figures
    // compare directly.
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

BENCHMARK(BM_PlainSqlSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalculaEscrituracao)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Shared();  // build the data before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
