// The document import of 100,000 services-provided lines (or the count given
// as the first argument) into one declaration, against `sqlite3 .import` of
// the very rows it stored into an empty table, in the same run; then the
// peak memory of an import of 10,000 lines and of 100,000, each in a process
// of its own. The goals: at most 3 times the baseline, and a peak for the
// large file within 1.5 times the peak for the small one.
#include "Interaction.h"
#include "Session.h"
#include "db/Schema.h"
#include "io/ImportaDocumentos.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace vardo;

namespace {

constexpr int kInsc = 123420;

double Seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

// A started program with one declarant authorised to issue documents 1 to
// 999,999 of kind 1, series 01, and its open declaration of January 2024.
bool Prepare(Session& s) {
    if (!s.start()) return false;
    Database& db = s.db();
    db.exec(QStringLiteral("insert into CadContrib (ctrInscMun, ctrCNPJCPF) values (%1, "
                           "'11222333000181')")
                .arg(kInsc));
    db.exec(QStringLiteral("insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq, dcmSituacao, "
                           "dcmEntregue) values (%1, 202401, 0, 'A', 'F')")
                .arg(kInsc));
    db.exec(QStringLiteral("insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                           "escNumSubDecl, escSituacao) values (%1, 202401, 0, 1, 0, 'A')")
                .arg(kInsc));
    db.exec(QStringLiteral("insert into DocFisc (ctrInscMun, dcfEspDoc, dcfSerie, dcfInicial, "
                           "dcfFinal, dcfAut) values (%1, 1, '01', 1, 999999, '1')")
                .arg(kInsc));
    return true;
}

// The file another system would write: one document a line, 22 fields.
bool WriteFile(const QString& path, int lines) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    for (int n = 1; n <= lines; ++n) {
        const QByteArray line = QStringLiteral(
                                    "00123420\t202401\t1\t0\tP\tN\t202401%1\t1\t1\t%2\t%3,%4\t5\t0"
                                    "\t\t\t\t\t\t0\t0\t\t0\r\n")
                                    .arg(n % 28 + 1, 2, 10, QLatin1Char('0'))
                                    .arg(n)
                                    .arg(100 + n % 9000)
                                    .arg(n % 100, 2, 10, QLatin1Char('0'))
                                    .toLatin1();
        if (f.write(line) != line.size()) return false;
    }
    return true;
}

// The process's own high-water mark (ru_maxrss would carry the parent's
// over exec).
long PeakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Imports `lines` lines in a fresh program folder; the time, and nothing on failure.
std::optional<double> Import(const QString& folder, int lines, Session** kept,
                             std::unique_ptr<Session>* owner, RecordingInteraction& ui) {
    *owner = std::make_unique<Session>(ProgramHome(folder), Settings(), ui);
    *kept = owner->get();
    if (!Prepare(**kept)) return std::nullopt;
    const QString file = folder + QStringLiteral("/documentos.txt");
    if (!WriteFile(file, lines)) return std::nullopt;
    QElapsedTimer t;
    t.start();
    const ResultadoImportacao r =
        ImportaDocumentos(**kept, ArquivoImportacao::Prestados, file, QLatin1Char('\t'),
                          folder + QStringLiteral("/erros.txt"));
    const double s = Seconds(t);
    if (r.importados != lines) {
        std::fprintf(stderr, "imported %d of %d lines\n", r.importados, lines);
        return std::nullopt;
    }
    return s;
}

bool Run(const QString& program, const QStringList& args, const QByteArray& input,
         QByteArray* output = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted()) return false;
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (output) *output = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    RecordingInteraction ui;
    std::unique_ptr<Session> owner;
    Session* session = nullptr;

    // A child run: the peak memory of one import.
    if (argc > 2 && QByteArray(argv[1]) == "--peak") {
        const int lines = std::atoi(argv[2]);
        const long before = PeakKiB();
        if (!Import(dir.filePath(QStringLiteral("p")), lines, &session, &owner, ui)) return 1;
        std::printf("%ld %ld\n", before, PeakKiB());
        return 0;
    }

    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::optional<double> importTime =
        Import(dir.filePath(QStringLiteral("a")), lines, &session, &owner, ui);
    if (!importTime) return 1;

    // The rows stored, as a tab-separated file for sqlite3.
    const QString rows = dir.filePath(QStringLiteral("linhas.tsv"));
    {
        QFile out(rows);
        if (!out.open(QIODevice::WriteOnly)) return 1;
        QSqlQuery q = session->db().exec(QStringLiteral("select * from ServPrest"));
        while (q.next()) {
            QStringList f;
            for (int i = 0; i < q.record().count(); ++i) f << q.value(i).toString();
            out.write(f.join(QLatin1Char('\t')).toUtf8() + '\n');
        }
    }
    const QString baseDb = dir.filePath(QStringLiteral("base.db"));
    {
        Database empty(QStringLiteral("base"));
        ConnectionParams p;
        p.databaseName = baseDb;
        if (!empty.open(p) || !CreateDatabase(empty, Settings(), false)) return 1;
    }
    QElapsedTimer t;
    t.start();
    if (!Run(QStringLiteral("sqlite3"), {baseDb},
             QStringLiteral(".mode tabs\n.import '%1' ServPrest\n").arg(rows).toUtf8()))
        return 1;
    const double baseline = Seconds(t);

    // The peaks, each import in a process of its own.
    long peaks[2] = {0, 0};
    const int sizes[2] = {10000, 100000};
    for (int i = 0; i < 2; ++i) {
        QByteArray out;
        if (!Run(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--peak"), QString::number(sizes[i])}, {}, &out))
            return 1;
        peaks[i] = out.split(' ').value(1).trimmed().toLong();
    }

    std::printf("lines: %d\n", lines);
    std::printf("import: %.2f s; sqlite3 .import of the same rows: %.2f s\n", *importTime,
                baseline);
    std::printf(
        "peak memory: %ld KiB for 10,000 lines, %ld KiB for 100,000 (ratio %.2f, target: "
        "at most 1.5)\n",
        peaks[0], peaks[1], double(peaks[1]) / double(peaks[0]));
    std::printf("import / sqlite3 .import: %.2f (target: at most 3)\n", *importTime / baseline);
    return 0;
}
