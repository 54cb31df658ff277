/*
 * Exercises the new-declaration dialog with its clock fixed mid-June 2024. It checks the default
 * month offered, which types and rectifying choices a competence allows, and the prompts when no
 * work is registered. It also checks the refusal when the declarant has no bookkeeping type
 * enabled, and opening the dialog from the main window's declaration list. The fixture owns the
 * session and the recorder that answers the dialog's questions. Its helpers find widgets by name
 * and list the created bookkeepings as "competence:type/sub".
 */
#include "TestHome.h"

#include "Clock.h"
#include "DclNova.h"
#include "Principal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

class DclNova : public ::testing::Test {
protected:
    void SetUp() override {
        // On 15 June 2024 the last month that ended is May 2024, the month the dialog is expected
        // to offer.
        Clock::setFixed(QDateTime(QDate(2024, 6, 15), QTime(10, 0)));
        session = home.session(&ui);
        ASSERT_TRUE(session->start());
        // Both bookkeeping kinds are enabled ("V"), so a new competence opens them all.
        Insert(db(), "CadContrib",
               {{"ctrInscMun", 123420}, {"ctrEscRecBruta", "V"}, {"ctrEscCCiv", "V"}});
    }
    void TearDown() override { Clock::setFixed({}); }
    Database& db() { return session->db(); }
    template <typename T>
    T* in(QWidget* w, const char* name) {
        // A missing widget fails the test, but null is still returned, so callers can crash on it
        // afterwards.
        T* found = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void choose(QWidget* dialog, int ano, int mes) {
        QComboBox* year = in<QComboBox>(dialog, "cbAno");
        // The year is found by its item data, while the month goes by position, so month 5 is
        // index 4.
        year->setCurrentIndex(year->findData(ano));
        in<QComboBox>(dialog, "cbMes")->setCurrentIndex(mes - 1);
    }
    QStringList escrit() {
        // Sorting by competence, type and sub-declaration makes the list comparable with a fixed
        // expectation.
        return Column(db(),
                      "select dcmCompet || ':' || escTipoEsc || '/' || escNumSubDecl from "
                      "Escrit order by dcmCompet, escTipoEsc, escNumSubDecl");
    }
    TestHome home;
    RecordingInteraction ui;
    std::unique_ptr<Session> session;
};

TEST_F(DclNova, ThroughItsQuestions) {
    // 123420 is the declarant inserted in SetUp.
    TfmDclNova dialog(db(), ui, 123420);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("VARDO - Nova Declaração"));
    EXPECT_EQ(in<QRadioButton>(&dialog, "rbTipo1")->text(), "Demais empresas");
    EXPECT_TRUE(in<QRadioButton>(&dialog, "rbTipo1")->isChecked());
    // The year list starts at 2004.
    EXPECT_EQ(in<QComboBox>(&dialog, "cbAno")->itemText(0), "2004");
    QPushButton* incluir = in<QPushButton>(&dialog, "bbIncluir");

    // Nothing closed yet: the month that ended last, never no month at all.
    EXPECT_EQ(in<QComboBox>(&dialog, "cbMes")->currentText(), "Maio");
    EXPECT_EQ(in<QComboBox>(&dialog, "cbAno")->currentText(), "2024");

    // A new competence opens every type: no type choice, no rectifying.
    choose(&dialog, 2024, 5);
    EXPECT_FALSE(in<QGroupBox>(&dialog, "rgTipoEsc")->isEnabled());
    EXPECT_FALSE(in<QCheckBox>(&dialog, "chkRetificadora")->isEnabled());

    // No first work, and No to opening without one: nothing is created.
    QTest::mouseClick(incluir, Qt::LeftButton);
    EXPECT_EQ(ui.texts("confirm").last(),
              QString::fromUtf8("Deseja abrir declaração sem nenhuma obra cadastrada? "));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(escrit(), QStringList());

    // Queues three text answers, consumed in order by the questions asked when the first work is
    // registered.
    for (const char* t : {"55", "Rua B", "CEI"}) ui.answerText(QString::fromUtf8(t));
    QTest::mouseClick(incluir, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.created().key.compet, 202405);
    EXPECT_EQ(ui.texts("inform").last(), QString::fromUtf8("Declaração incluída."));
    // Type 1 and type 11 open with sub-declaration 0, and the registered work adds type 11
    // sub-declaration 1.
    EXPECT_EQ(escrit(), QStringList({"202405:1/0", "202405:11/0", "202405:11/1"}));

    // The competence now exists: a type may be chosen, or a rectifying one.
    TfmDclNova again(db(), ui, 123420);
    again.show();
    choose(&again, 2024, 5);
    EXPECT_TRUE(in<QGroupBox>(&again, "rgTipoEsc")->isEnabled());
    in<QCheckBox>(&again, "chkSemMovimento")->setChecked(true);
    // Ticking rectifying disables the type choice and clears and disables "sem movimento".
    in<QCheckBox>(&again, "chkRetificadora")->setChecked(true);
    EXPECT_FALSE(in<QGroupBox>(&again, "rgTipoEsc")->isEnabled());
    EXPECT_FALSE(in<QCheckBox>(&again, "chkSemMovimento")->isEnabled());
    EXPECT_FALSE(in<QCheckBox>(&again, "chkSemMovimento")->isChecked());
    // June 2024 has no declaration yet, so the rectifying tick is taken away.
    choose(&again, 2024, 6);
    EXPECT_FALSE(in<QCheckBox>(&again, "chkRetificadora")->isChecked());
}

TEST_F(DclNova, NoEnabledTypeDoesNotOpen) {
    // With both kinds off, no type can be opened.
    db().exec("update CadContrib set ctrEscRecBruta = 'F', ctrEscCCiv = 'F'");
    EXPECT_FALSE(RunDclNova(db(), ui, 123420, nullptr));
    EXPECT_EQ(ui.texts("warn"),
              QStringList({QString::fromUtf8(
                  "Antes de criar uma escrituração, você deve definir quais os tipos que irá "
                  "utilizar. Isto é feito no cadastro do declarante, pasta \"Tipo de "
                  "escrituração\".")}));
}

// "&Nova Declaração" of the declaration list opens the dialog, and the list
// shows what it created.
TEST_F(DclNova, FromTheDeclarationList) {
    // Only the gross-revenue kind stays enabled, so one bookkeeping of type 1 is expected.
    db().exec("update CadContrib set ctrEscCCiv = 'F'");
    // Closes the fixture's session before the window starts its own on the same home.
    session.reset();
    Session windowSession(home.home(), Settings(), ui);
    TfmPrincipal window(windowSession, ui);
    // Returning false keeps the first-run help from being shown.
    window.firstRunHelp = [](const QString&) { return false; };
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.started(); }, 5000));
    window.chooseDeclarant(123420);
    QPushButton* nova = window.findChild<QPushButton*>(QStringLiteral("bbNovaDeclaracao"));
    ASSERT_TRUE(nova);
    ASSERT_TRUE(nova->isEnabled());
    bool seen = false;
    // The click below runs the dialog modally, so this zero-delay timer fires inside the dialog's
    // event loop and drives it. An ASSERT here leaves only the lambda.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfmDclNova*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        seen = true;
        choose(dialog, 2024, 6);
        QTest::mouseClick(in<QPushButton>(dialog, "bbIncluir"), Qt::LeftButton);
    });
    QTest::mouseClick(nova, Qt::LeftButton);
    // Shows that the timer found a modal dialog, so the click really opened it.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(
        window.findChild<QStackedWidget*>(QStringLiteral("pcPrinc"))->currentWidget()->objectName(),
        "tsSelDec");
    EXPECT_EQ(Column(windowSession.db(), "select dcmCompet || ':' || escTipoEsc from Escrit"),
              QStringList({"202406:1"}));
}

}  // namespace
