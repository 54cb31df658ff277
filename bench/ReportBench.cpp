// The printed monthly declaration of a bookkeeping with 2,000 documents (or
// the count given as the first argument), read from the database and written
// to a PDF file. Prints the time, the page count and, on the last line, the
// time against its goal of under 2 s.
#include "Interaction.h"
#include "Session.h"
#include "print/RelatorioMensal.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace vardo;

int main(int argc, char** argv) {
    // The pages are painted with fonts; no display is needed for that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int documents = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir dir;
    RecordingInteraction ui;
    Session session(ProgramHome(dir.filePath(QStringLiteral("home"))), Settings(), ui);
    if (!session.start()) return 1;
    Database& db = session.db();
    const DeclarationKey key{123420, 202403, 0};
    {
        Transaction tx(db);
        db.exec(QStringLiteral("insert into CadContrib (ctrInscMun, ctrNome, ctrCNPJCPF) values "
                               "(?, ?, ?)"),
                {key.inscMun, QStringLiteral("Oficina Rio Claro Ltda"),
                 QStringLiteral("11222333000181")});
        db.exec(QStringLiteral("insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq, "
                               "dcmSituacao, dcmEntregue) values (?, ?, ?, ?, ?)"),
                {key.inscMun, key.compet, key.seq, QStringLiteral("A"), QStringLiteral("F")});
        db.exec(QStringLiteral("insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                               "escNumSubDecl, escSituacao) values (?, ?, ?, 1, 0, ?)"),
                {key.inscMun, key.compet, key.seq, QStringLiteral("A")});
        QSqlQuery insert = db.prepare(QStringLiteral(
            "insert into ServPrest (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
            "svpTipoReg, svpSeqDoc, svpDocCanc, svpDtDoc, svpEspDoc, svpSerDoc, svpNumDoc, "
            "svpValServ, svpImpAliq, svpImpValor) values (?, ?, ?, 1, 0, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?)"));
        for (int i = 1; i <= documents; ++i)
            Database::run(insert,
                          {key.inscMun, key.compet, key.seq, QStringLiteral("P"), i,
                           QStringLiteral("N"), QDateTime(QDate(2024, 3, 1 + i % 28), {}), 1,
                           QStringLiteral("A"), QString::number(i), i * 10.5, 5.0, i * 0.525});
        tx.commit();
    }
    const QString file = dir.filePath(QStringLiteral("mensal.pdf"));
    QElapsedTimer timer;
    timer.start();
    int pages = 0;
    QString why;
    if (!GravaDclMensaisPdf(db, session.lists(), {key}, file, &pages, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("documents: %d, pages: %d\n", documents, pages);
    std::printf("monthly report to PDF: %.2f s (target: under 2 s)\n", seconds);
    return 0;
}
