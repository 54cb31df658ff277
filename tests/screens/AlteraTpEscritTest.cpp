/*
 * Tests the dialog that converts a declaration entry to another bookkeeping type, and the main
 * window command that opens it. The fixture seeds one declarant, then a sequence-0 declaration for
 * June and for July 2007, each holding entries of types 1 and 4; June's rows carry situation "E"
 * and July's "A". Each test builds `TfmAlteraTpEscrit` from an `OrigemAlteracao` and the
 * destinations `DestinosAlteracao` computes for it. It then checks which radio buttons are
 * offered, how confirming behaves, and when the window's command is enabled. Every message the
 * code shows is recorded in `ui`, so tests can read it back.
 */
#include "TestHome.h"

#include "AlteraTpEscrit.h"
#include "Principal.h"
#include "model/Bookkeeping.h"

#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// A declarant whose register enables types 1, 2 and 16, with declarations of
// types 1 and 4 in June and July 2007.
class AlteraTpEscrit : public ::testing::Test {
protected:
    // The rows are written through a session of their own before the session the tests use is
    // started with `ui`, so the tests begin with the data already present.
    void SetUp() override {
        seed();
        session = home.session(&ui);
        ASSERT_TRUE(session->start());
    }
    void seed() {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Database& db = s->db();
        // The three "V" flags are the register that the class comment says enables types 1, 2 and
        // 16.
        Insert(db, "CadContrib",
               {{"ctrInscMun", 123420},
                {"ctrNome", "Loja"},
                {"ctrEscRecBruta", "V"},
                {"ctrEscPublProp", "V"},
                {"ctrEscSuperSimples", "V"}});
        // Both months get the same keys and entry types and differ only in situation, so any
        // difference the tests see comes from "E" versus "A".
        for (int compet : {200706, 200707}) {
            Insert(db, "DclMensal",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", compet},
                    {"dcmSeq", 0},
                    {"dcmSituacao", compet == 200706 ? "E" : "A"}});
            for (int t : {1, 4})
                Insert(db, "Escrit",
                       {{"ctrInscMun", 123420},
                        {"dcmCompet", compet},
                        {"dcmSeq", 0},
                        {"escTipoEsc", t},
                        {"escNumSubDecl", 0},
                        {"escSituacao", compet == 200706 ? "E" : "A"}});
        }
    }
    Database& db() { return session->db(); }
    // "type" for each radio button, "type*" when it may be chosen.
    static QStringList offered(QWidget* dialog) {
        QStringList out;
        for (auto* r : dialog->findChildren<QRadioButton*>())
            out << r->objectName().mid(6) + (r->isEnabled() ? "*" : "");
        return out;
    }
    TestHome home;
    RecordingInteraction ui;
    std::unique_ptr<Session> session;
};

// Types 1 and 4 already exist in both months and never appear. July's list also carries "16*" and
// "19", and "2*" is enabled in both months.
TEST_F(AlteraTpEscrit, OffersTheMissingTypesAndEnablesThoseOfTheRegister) {
    for (int compet : {200706, 200707}) {
        // The key matches the seeded declarant, month and sequence 0, and the origin is its entry
        // of type 1.
        const OrigemAlteracao origem{{123420, compet, 0}, 1};
        TfmAlteraTpEscrit dialog(db(), ui, origem, DestinosAlteracao(db(), origem));
        const QStringList expected =
            compet == 200706 ? QStringList{"2*", "3",  "5",  "7",  "8",  "9", "10",
                                           "11", "12", "14", "15", "17", "18"}
                             : QStringList{"2*", "3",  "5",  "7",   "8",  "9",  "10", "11",
                                           "12", "14", "15", "16*", "17", "18", "19"};
        EXPECT_EQ(offered(&dialog), expected) << compet;
    }
}

// Confirming with no choice must warn once and leave the dialog open. After `rbTipo2` is chosen,
// confirming accepts the dialog and rewrites July's type-1 entry as 2, while type 4 is untouched.
TEST_F(AlteraTpEscrit, ConfirmWantsAChoiceThenConverts) {
    const OrigemAlteracao origem{{123420, 200707, 0}, 1};
    TfmAlteraTpEscrit dialog(db(), ui, origem, DestinosAlteracao(db(), origem));
    dialog.show();
    auto* confirmar = dialog.findChild<QPushButton*>("bbConfirmar");
    ASSERT_NE(confirmar, nullptr);
    QTest::mouseClick(confirmar, Qt::LeftButton);
    EXPECT_EQ(ui.texts("warn"), QStringList{QString::fromUtf8(kSelecioneDestinoMessage)});
    EXPECT_TRUE(dialog.isVisible());

    dialog.findChild<QRadioButton*>("rbTipo2")->setChecked(true);
    QTest::mouseClick(confirmar, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.destino(), 2);
    EXPECT_EQ(Column(db(), "select escTipoEsc from Escrit where dcmCompet = 200707 order by 1"),
              QStringList({"2", "4"}));
}

// The main window's command follows the selected line.
TEST_F(AlteraTpEscrit, TheCommandIsEnabledForAnOpenLineOfATypeThatConverts) {
    // The window starts its session itself.
    session.reset();
    // The main window starts its session itself, so the fixture's already started session is
    // dropped and replaced by one that has not been started.
    session = std::make_unique<Session>(home.home(), Settings(), ui);
    TfmPrincipal window(*session, ui);
    // Answering the first-run help hook with false lets start-up go on without it.
    window.firstRunHelp = [](const QString&) { return false; };
    window.show();
    // Start-up is polled for up to five seconds before the list is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.started(); }, 5000));
    auto* list = window.findChild<QTableView*>("dbgDecl");
    auto* action = window.findChild<QAction*>("actDclAlteraTpEscrit");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(action, nullptr);
    QStringList seen;
    // Each row is selected in turn, and the command's state is read right after, so it reflects
    // that row.
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        list->selectRow(r);
        seen << list->model()->index(r, 0).data().toString() + " " +
                    list->model()->index(r, 1).data().toString() + ": " +
                    (action->isEnabled() ? "sim" : "não");
    }
    // Rows come newest month first. Only July's lines, marked "A", enable the command.
    EXPECT_EQ(
        seen,
        QStringList(
            {QString::fromUtf8("Jul/2007 Empresa seguradora, companhia de aviação e outras: sim"),
             QString::fromUtf8("Jul/2007 Demais empresas: sim"),
             QString::fromUtf8("Jun/2007 Empresa seguradora, companhia de aviação e outras: não"),
             QString::fromUtf8("Jun/2007 Demais empresas: não")}));
}

}  // namespace
