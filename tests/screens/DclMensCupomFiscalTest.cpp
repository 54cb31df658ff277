/*
 * Tests the cupom fiscal entry frame. The pages of its day grid follow each machine's counters in
 * use, and its machine form adds machines together with their days. SetUp stores an open monthly
 * declaration for 123420 in 202402 and its Cupom bookkeeping row. maquina() adds an Equip row with
 * the counters it is given and one EquipDia row for day 1. kCupom opens the frame on that same
 * declaration.
 */
#include "TestHome.h"

#include "EntryForm.h"
#include "EntryGrid.h"
#include "FormDialog.h"
#include "FrameWidget.h"
#include "db/Dataset.h"
#include "entry/EntryFrame.h"
#include "model/Bookkeeping.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// Fields in the same order as the Escrit columns SetUp fills: declarant, competence, sequence,
// type and sub-declaration.
const BookkeepingKey kCupom{123420, 202402, 0, TipoEsc::Cupom, 0};

class CupomFiscalWidget : public ::testing::Test {
protected:
    void SetUp() override {
        session = home.session();
        ASSERT_TRUE(session->start());
        Insert(
            db(), "DclMensal",
            {{"ctrInscMun", 123420}, {"dcmCompet", 202402}, {"dcmSeq", 0}, {"dcmSituacao", "A"}});
        Insert(db(), "Escrit",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202402},
                {"dcmSeq", 0},
                {"escTipoEsc", TipoEsc::Cupom},
                {"escNumSubDecl", 0},
                {"escSituacao", "A"}});
    }
    Database& db() { return session->db(); }
    // Counter fields passed in contadores are merged into the Equip row; an empty map stores a
    // machine with no counters.
    void maquina(const QString& num, const QVariantMap& contadores) {
        QVariantMap row{{"ctrInscMun", 123420}, {"maqNum", num}};
        row.insert(contadores);
        Insert(db(), "Equip", row);
        Insert(db(), "EquipDia",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202402},
                {"dcmSeq", 0},
                {"escTipoEsc", TipoEsc::Cupom},
                {"escNumSubDecl", 0},
                {"maqNum", num},
                {"mqdDia", 1}});
    }
    // The value columns the day grid shows.
    static QStringList shown(EntryFrame& frame) {
        EntryGrid* days = frame.detail()->grid();
        QStringList out;
        const EntryFrameDef& def = days->definition();
        // A column counts when it belongs to a page, so its page is above zero, and the grid has
        // not hidden it; the result is the current page's columns.
        for (int c = 0; c < int(def.columns.size()); ++c)
            if (def.columns[size_t(c)].page > 0 && !days->view()->isColumnHidden(c))
                out << QLatin1String(def.columns[size_t(c)].field);
        return out;
    }

    TestHome home;
    std::unique_ptr<Session> session;
    RecordingInteraction ui;
};

// Counters 1 and 3 in use: two pages captioned with their numbers, each
// showing its counter's three columns; a machine without counters shows no
// day grid at all.
TEST_F(CupomFiscalWidget, ThePagesAreTheCountersInUse) {
    maquina("ECF1", {{"maqNumCtd1", "11"},
                     {"maqAliqCtd1", 2},
                     {"maqNumCtd2", "0"},
                     {"maqNumCtd3", "33"},
                     {"maqAliqCtd3", 5}});
    maquina("ECF2", {});
    EntryFrame frame(*session, ui, Tela::CupomFiscal, kCupom);
    frame.show();
    EntryGrid* days = frame.detail()->grid();
    QTabBar* pages = days->pageBar();
    ASSERT_NE(pages, nullptr);
    // Counter 2 has number 0 and is left out, leaving two pages.
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->tabText(0), "11");
    EXPECT_EQ(pages->tabText(1), "33");
    EXPECT_EQ(shown(frame), QStringList({"mqdValCtd1", "mqdDesc1", "mqdCanc1"}));
    pages->setCurrentIndex(1);
    EXPECT_EQ(shown(frame), QStringList({"mqdValCtd3", "mqdDesc3", "mqdCanc3"}));

    // Row 1 is ECF2, which has no counters, so both the day grid and its page bar are hidden.
    frame.grid()->view()->selectRow(1);
    EXPECT_EQ(frame.dataset().value("maqNum").toString().trimmed(), "ECF2");
    EXPECT_FALSE(days->view()->isVisible());
    EXPECT_FALSE(pages->isVisible());
}

// "Cad. &Máq." shows the machine form in its dialog over a new machine;
// "&Gravar" stores it through its rules and the list shows it with its days.
TEST_F(CupomFiscalWidget, TheMachineFormAddsAMachineWithItsDays) {
    maquina("ECF1", {{"maqNumCtd1", "11"}, {"maqAliqCtd1", 2}});
    EntryFrame frame(*session, ui, Tela::CupomFiscal, kCupom);
    frame.show();
    bool seen = false;
    // The machine dialog runs modally inside click(), so a zero-delay timer drives it from the
    // event loop the dialog starts.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<FormDialog*>(QApplication::activeModalWidget());
        // An ASSERT in the lambda only returns from the lambda; seen tells the test afterwards
        // that the dialog was reached.
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->objectName(), "TfmCadMaq");
        EXPECT_EQ(dialog->windowTitle(), "VARDO - Emissoras de Cupom");
        auto* gravar = dialog->findChild<QPushButton*>("bbGravar");
        // A number without its rate is refused and the dialog stays.
        QTest::keyClicks(dialog->findChild<QLineEdit*>("dbedNum"), "ECF2");
        QTest::keyClicks(dialog->findChild<QLineEdit*>("dbedNumCtd1"), "7");
        gravar->click();
        EXPECT_EQ(ui.texts("error").value(0),
                  QString::fromUtf8("É obrigatório o preenchimento de número e alíquota."));
        EXPECT_TRUE(dialog->isVisible());
        dialog->findChild<QLineEdit*>("dbedNumCtd1")->clear();
        // clear() does not emit textEdited, so the signal is raised by hand for handlers that
        // watch user edits.
        emit dialog->findChild<QLineEdit*>("dbedNumCtd1")->textEdited(QString());
        gravar->click();
        // If the second save did not close the dialog, rejecting it lets click() return, and the
        // counts below then fail.
        if (dialog->isVisible()) dialog->reject();
    });
    frame.findChild<QPushButton*>("bbCadMaq")->click();
    ASSERT_TRUE(seen);
    EXPECT_EQ(db().count("select count(*) from Equip"), 2);
    // The save creates ECF2's days, 29 for this competence, where maquina() gave ECF1 a single
    // day.
    EXPECT_EQ(db().count("select count(*) from EquipDia where maqNum = 'ECF2'"), 29);
    EXPECT_EQ(frame.grid()->view()->model()->rowCount(), 2);
}

}  // namespace
