/*
 * Checks that recalculating a whole declaration rewrites each open bookkeeping and then the
 * declaration's totals, as one unit on each engine. The fixture seeds three bookkeepings whose
 * stored figures are then made stale. figures() snapshots every stored value, so a failed or
 * refused run can be compared with what was there before.
 */
#include "CalcFixture.h"

#include "Rejection.h"
#include "calc/RecalculaDeclaracao.h"

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::OnEachEngine;
using vardo::test::Row;

namespace {

// An open declaration with three bookkeepings whose stored figures are stale.
class Recalcula : public OnEachEngine<CalcFixture> {
protected:
    void SetUp() override {
        OnEachEngine<CalcFixture>::SetUp();
        // When the base SetUp has stopped the test, nothing is seeded.
        if (stopped()) return;
        revenue = bookkeeping(1);
        service(revenue, {{"svpValServ", 1000.0}, {"svpImpValor", 50.0}});
        professionals = bookkeeping(7);
        db().exec("update DclMensal set dcmValUFM = 2.5");
        document("IdProf", professionals, {{"prfCNPJCPF", "12345678909"}, {"prfNome", "Fulano"}});
        travel = bookkeeping(3);
        service(travel, {{"svpValServ", 400.0}, {"svpPassAer", 100.0}});
        // Stale values overwrite what the seeding stored, so that a real recalculation visibly
        // changes them; 'A' keeps every bookkeeping open.
        db().exec("update Escrit set escTotRec = 11, escValRecBruta = 22, escSituacao = 'A'");
        db().exec("update DclMensal set dcmTotRec = 33, dcmSaldoFinal = 44");
    }
    // Every figure of the declaration as stored.
    QStringList figures() {
        QStringList out;
        // The order is fixed, so two snapshots compare position by position.
        for (const auto& k : {revenue, travel, professionals}) {
            QStringList row;
            for (const QVariant& v : storedRow(k)) row << v.toString();
            out << row.join('|');
        }
        out << Row(db(), "select dcmTotRec, dcmSaldoFinal, dcmImpComp from DclMensal");
        return out;
    }
    BookkeepingKey revenue, professionals, travel;
    RecordingInteraction ui;
};
VARDO_ON_EACH_ENGINE(Recalcula);

TEST_P(Recalcula, EveryBookkeepingThenTheTotals) {
    const Recalculo r = RecalculaDeclaracao(db(), ui, {kInsc, kCompet, 0});
    QStringList order;
    // Bookkeepings come back in type order 1, 3, 7, not in the order they were created (1, 7, 3).
    for (const auto& e : r.escrituracoes)
        order << QStringLiteral("%1:%2").arg(e.key.tipoEsc).arg(e.figures.TotRec);
    // 50 on the services, 35 UFM of 2.50 for the professional, 5 % of 300 for travel.
    EXPECT_EQ(order, QStringList({"1:50", "3:15", "7:87.5"}));
    // 50 + 15 + 87.5 = 152.5, and the same figure is written to DclMensal.
    EXPECT_EQ(r.declaracao.TotRec, 152.5);
    EXPECT_EQ(Row(db(), "select dcmTotRec from DclMensal"), "152.5");
    EXPECT_FALSE(db().inTransaction());
}

// A failure after some bookkeepings were written undoes them all.
TEST_P(Recalcula, AFailureAnywhereLeavesEveryFigureAsItWas) {
    struct Case {
        const char* table;
        const char* when;
    } cases[] = {
        {"Escrit", "new.escTipoEsc = 7"},  // the last bookkeeping
        {"DclMensal", "1 = 1"},            // the totals, after every bookkeeping
    };
    for (const auto& c : cases) {
        const QStringList before = figures();
        // A trigger makes matching updates fail, either on the last bookkeeping or on the totals
        // after every bookkeeping was written. In both cases the earlier writes are undone.
        failUpdates(c.table, c.when);
        EXPECT_THROW(RecalculaDeclaracao(db(), ui, {kInsc, kCompet, 0}), DbError) << c.table;
        EXPECT_EQ(figures(), before) << c.table;
        EXPECT_FALSE(db().inTransaction());
        // The trigger is named fail_ plus the lower-cased table. PostgreSQL needs the table named
        // in drop trigger, while other engines do not.
        db().exec(QStringLiteral("drop trigger fail_%1%2")
                      .arg(QString::fromLatin1(c.table).toLower(),
                           db().engine() == Engine::PostgreSQL
                               ? QStringLiteral(" on ") + QLatin1String(c.table)
                               : QString()));
    }
    // The window's recalculation of the bookkeeping shown is one unit too.
    const QStringList before = figures();
    failUpdates("DclMensal");
    // Recalculating a single bookkeeping also updates DclMensal, so the failing update there
    // undoes that bookkeeping's write too.
    EXPECT_THROW(RecalculaEscrituracao(db(), ui, revenue), DbError);
    EXPECT_EQ(figures(), before);
}

TEST_P(Recalcula, RefusesAMissingOrClosedDeclarationWithoutWriting) {
    EXPECT_EQ(
        vardo::test::RefusalMessage([&] {
            // No declaration exists at 202402, so the run is refused before anything is written.
            RecalculaDeclaracao(db(), ui, {kInsc, 202402, 0});
        }),
        QString::fromUtf8(
            "Declaração não encontrada: inscrição 001234-2-0, competência 202402, sequência 0."));
    // With every bookkeeping set to 'P', the declaration no longer counts as open.
    db().exec("update Escrit set escSituacao = 'P'");
    const QStringList before = figures();
    EXPECT_EQ(vardo::test::RefusalMessage([&] {
                  RecalculaDeclaracao(db(), ui, {kInsc, kCompet, 0});
              }),
              QString::fromUtf8(
                  "A declaração não está aberta; somente declarações abertas são recalculadas."));
    EXPECT_EQ(figures(), before);
}

}  // namespace
