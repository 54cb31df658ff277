// Posting 10,000 services-provided documents through the rules of the
// ordinary screen, in one transaction, into a declarant whose earlier
// declarations already hold 500,000 documents and into one that holds none,
// in the same database and the same run. The duplicate and authorisation
// lookups go through indexes, so the ratio printed at the end should stay
// near 1 (at most 1.2): a document costs the same whatever the declarant's
// history.
#include "Interaction.h"
#include "Session.h"
#include "db/Dataset.h"
#include "entry/EntryFrame.h"
#include "model/Bookkeeping.h"
#include "rules/DocumentosFiscais.h"
#include "rules/ServPrestRules.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace vardo;

namespace {

constexpr int kCompet = 202401;
// Spread over kHistoryCompetences: 500,000 / 100 = 5,000 documents per earlier competence.
constexpr int kHistory = 500000;
constexpr int kHistoryCompetences = 100;
constexpr int kPosted = 10000;
// Two declarants of one database: one with a long history, one new.
constexpr int kWithHistory = 123420;
constexpr int kWithout = 123439;

// Both declarants get documents 1 to 999,999 authorised and a declaration for kCompet; only
// kWithHistory also gets the earlier competences and their documents.
struct Fixture {
    QTemporaryDir dir;
    RecordingInteraction ui;
    std::unique_ptr<Session> session;

    Fixture() {
        session = std::make_unique<Session>(ProgramHome(dir.path()), Settings(), ui);
        if (!session->start()) throw std::runtime_error("start-up failed");
        Database& db = session->db();
        Transaction tx(db);
        for (int insc : {kWithHistory, kWithout}) {
            db.exec(QStringLiteral("insert into CadContrib (ctrInscMun, ctrCNPJCPF) values (%1, "
                                   "'11222333000181')")
                        .arg(insc));
            db.exec(QStringLiteral("insert into DocFisc (ctrInscMun, dcfEspDoc, dcfSerie, "
                                   "dcfInicial, dcfFinal, dcfAut) values (%1, 1, '01', 1, "
                                   "999999, '100024')")
                        .arg(insc));
            declaration(db, insc, kCompet);
        }
        // Earlier competences, each with its share of the documents numbered
        // 1 to 500,000.
        QSqlQuery doc = db.prepare(QStringLiteral(
            "insert into ServPrest (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
            "svpTipoReg, svpSeqDoc, svpDtDoc, svpEspDoc, svpSerDoc, svpNumDoc, svpValServ, "
            "svpDocCanc, svpImpAliq, svpImpValor, svpSTValor) values (?, ?, 0, 1, 0, 'P', ?, ?, "
            "1, '01', ?, 100, 'N', 2.5, 2.5, 0)"));
        // Numbers continue across competences: the first gets 1 to 5,000, the second 5,001 to
        // 10,000.
        const int perCompetence = kHistory / kHistoryCompetences;
        int number = 0;
        for (int c = 0; c < kHistoryCompetences; ++c) {
            // One hundred consecutive months; c = 12 gives competence 201601.
            const QDate month = QDate(2015, 1, 1).addMonths(c);
            const int compet = month.year() * 100 + month.month();
            declaration(db, kWithHistory, compet);
            for (int i = 1; i <= perCompetence; ++i)
                Database::run(doc, {kWithHistory, compet, i, QDateTime(month.addDays(i % 28), {}),
                                    QString::number(++number)});
        }
        tx.commit();
    }
    // Inserts a declaration with seq 0 and its bookkeeping with type 1, sub-declaration 0.
    static void declaration(Database& db, int insc, int compet) {
        db.exec(QStringLiteral("insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq, "
                               "dcmSituacao, dcmEntregue) values (%1, %2, 0, 'P', 'F')")
                    .arg(insc)
                    .arg(compet));
        db.exec(QStringLiteral("insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                               "escNumSubDecl, escSituacao) values (%1, %2, 0, 1, 0, 'P')")
                    .arg(insc)
                    .arg(compet));
    }
    // Deletes only the kCompet documents of that declarant, leaving its history in place for the
    // next iteration.
    void forget(int insc) {
        session->db().exec(QStringLiteral("delete from ServPrest where ctrInscMun = %1 and "
                                          "dcmCompet = %2")
                               .arg(insc)
                               .arg(kCompet));
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// The documents as a person types them into the ordinary grid.
void PostDocuments(Fixture& f, int insc) {
    Database& db = f.session->db();
    const BookkeepingKey key{insc, kCompet, 0, TipoEsc::RecBruta, 0};
    UltimoDocumento last;
    ServPrestRules rules(f.ui, key, ServPrestVariante::Ordinaria);
    rules.setUltimoDocumento(last);
    Dataset ds(db, QStringLiteral("ServPrest"));
    // The dataset is filtered to the key before the rules attach, so the rules and the grid see
    // that bookkeeping only.
    FilterEntryDataset(ds, *EntryFrameByCode(Tela::ServPrest), key);
    rules.attach(ds);
    // The transaction wraps opening the dataset and all 10,000 posts, with one commit at the end.
    Transaction tx(db);
    ds.open();
    for (int i = 1; i <= kPosted; ++i) {
        ds.append();
        ds.setText(QStringLiteral("svpDtDoc"), QStringLiteral("15/01/2024"));
        ds.setText(QStringLiteral("svpEspDoc"), QStringLiteral("1"));
        ds.setText(QStringLiteral("svpSerDoc"), QStringLiteral("1"));
        // Numbers start at kHistory + 1, so they never repeat a history number and stay within the
        // authorised 1 to 999,999.
        ds.setText(QStringLiteral("svpNumDoc"), QString::number(kHistory + i));
        ds.setText(QStringLiteral("svpValServ"), QStringLiteral("1.000,00"));
        ds.setText(QStringLiteral("svpImpAliq"), QStringLiteral("2,5"));
        ds.post();
    }
    tx.commit();
}

void BM_PostDocuments(benchmark::State& state) {
    Fixture& f = Shared();
    // range 0 selects the new declarant, any other value the one with history.
    const int insc = state.range(0) ? kWithHistory : kWithout;
    for (auto _ : state) {
        state.PauseTiming();
        // Deleting the previous iteration's documents keeps later iterations from posting
        // duplicates; the timer is paused so the delete is not counted.
        f.forget(insc);
        state.ResumeTiming();
        PostDocuments(f, insc);
    }
    state.SetItemsProcessed(state.iterations() * kPosted);
}

// Arg 0: the new declarant; arg 1: the one with 500,000 documents.
BENCHMARK(BM_PostDocuments)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    // Keeps the mean real time per iteration of each run by name, as in the declarant benchmark.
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
    // Iterations(3) adds /iterations:3 to each run's name, so the lookups must carry it too.
    const auto empty = reporter.seconds.find("BM_PostDocuments/0/iterations:3");
    const auto full = reporter.seconds.find("BM_PostDocuments/1/iterations:3");
    // The ratio is printed only if both runs were found and the new declarant's time is above
    // zero.
    if (empty != reporter.seconds.end() && full != reporter.seconds.end() && empty->second > 0)
        std::printf("500,000 documents / none before: %.2f (target: at most 1.2)\n",
                    full->second / empty->second);
    benchmark::Shutdown();
    return 0;
}
