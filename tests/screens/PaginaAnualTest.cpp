/*
 * Tests the annual declaration page: which fields take input in each state, the inactive-company
 * box, storing what was typed when the page is left, closing with its required-field check, and
 * page turns from the keyboard. The fixture registers declarant 123420, creates its 2023 annual
 * declaration through CriaDeclaracaoAnual, and shows a PaginaAnual sized 1000x700. Each test first
 * calls abre with that key, then finds widgets by object name. Database changes made behind the
 * page are picked up by calling abre again.
 */
#include "TestHome.h"

#include "Interaction.h"
#include "PaginaAnual.h"
#include "Session.h"
#include "db/Database.h"
#include "declaration/DeclaracaoAnual.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

class PaginaAnualTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = home.session();
        ASSERT_TRUE(session->start());
        Insert(session->db(), "CadContrib",
               {{"ctrInscMun", 123420}, {"ctrCNPJCPF", "11222333000181"}, {"ctrNome", "Loja Um"}});
        // The optional result is dereferenced directly; on the fresh database the creation is
        // expected to give a key.
        key = *CriaDeclaracaoAnual(session->db(), ui, 123420, 2023);
        // Built after the declaration exists, so abre can load it in each test.
        page = std::make_unique<PaginaAnual>(*session, ui);
        page->resize(1000, 700);
        page->show();
    }
    // Records a non-fatal failure naming the widget on a miss and returns null; the callers assert
    // before use where it matters.
    template <typename T>
    T* find(const char* name) {
        T* w = page->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    TestHome home;
    RecordingInteraction ui;
    std::unique_ptr<Session> session;
    // The key of the one annual declaration every test opens.
    DeclaracaoAnualKey key;
    std::unique_ptr<PaginaAnual> page;
};

// An open declaration takes input on its own fields and months, never on
// the register's snapshot; a closed one only shows.
TEST_F(PaginaAnualTest, InputFollowsTheState) {
    // Freshly created by SetUp, so the declaration is open.
    ASSERT_TRUE(page->abre(key));
    auto* fechar = find<QPushButton>("bbFechar");
    auto* exercicio = find<QLineEdit>("dbedExerc");
    auto* inicio = find<QLineEdit>("dbedPerIni");
    auto* finalidade = find<QComboBox>("dbcbFinalidade");
    auto* nome = find<QLineEdit>("dbedNome");
    auto* meses = find<QTableView>("dbgInfEcoFin");
    ASSERT_TRUE(fechar && exercicio && inicio && finalidade && nome && meses);
    EXPECT_TRUE(fechar->isEnabled());
    EXPECT_FALSE(exercicio->isReadOnly());
    EXPECT_FALSE(inicio->isReadOnly());
    EXPECT_TRUE(finalidade->isEnabled());
    // Three purposes to choose from.
    EXPECT_EQ(finalidade->count(), 3);
    // The name is copied from the register and stays read-only even in an open declaration.
    EXPECT_TRUE(nome->isReadOnly());
    EXPECT_EQ(nome->text().toStdString(), "Loja Um");
    // One row per month; January's column 1 takes typing.
    EXPECT_EQ(meses->model()->rowCount(), 12);
    EXPECT_TRUE(meses->model()->flags(meses->model()->index(0, 1)) & Qt::ItemIsEditable);

    // Marking the declaration 'P' behind the page and reopening it turns the page read-only.
    session->db().exec(QStringLiteral("update DclAnual set dcaSituacao = 'P'"));
    ASSERT_TRUE(page->abre(key));
    // Widgets are looked up again after the second abre instead of reusing the earlier pointers.
    fechar = find<QPushButton>("bbFechar");
    EXPECT_FALSE(fechar->isEnabled());
    EXPECT_TRUE(find<QLineEdit>("dbedExerc")->isReadOnly());
    EXPECT_TRUE(find<QLineEdit>("dbedPerIni")->isReadOnly());
    EXPECT_FALSE(find<QComboBox>("dbcbFinalidade")->isEnabled());
    meses = find<QTableView>("dbgInfEcoFin");
    EXPECT_FALSE(meses->model()->flags(meses->model()->index(0, 1)) & Qt::ItemIsEditable);
}

// Ticking the inactive company takes the months out of reach.
TEST_F(PaginaAnualTest, AnInactiveCompanyHasNoMonthsToFill) {
    ASSERT_TRUE(page->abre(key));
    auto* inativa = find<QCheckBox>("dbcbEmpInativa");
    auto* meses = find<QTableView>("dbgInfEcoFin");
    ASSERT_TRUE(inativa && meses);
    // Enabled while the box is unticked.
    EXPECT_TRUE(meses->isEnabled());
    // Each click toggles the months grid: disabled, enabled again.
    inativa->click();
    EXPECT_FALSE(meses->isEnabled());
    inativa->click();
    EXPECT_TRUE(meses->isEnabled());
    // The third click leaves the box ticked, and leaving stores it as 'V'.
    inativa->click();
    ASSERT_TRUE(page->leave());
    EXPECT_EQ(Column(session->db(), "select dcaEmpInativa from DclAnual"), QStringList{"V"});
}

// What was typed in several forms of the one row is all stored when the
// page is left, though no field was left to hand it over; a refused value
// keeps the page, told, with nothing else lost.
TEST_F(PaginaAnualTest, LeavingStoresWhatEveryFormHolds) {
    ASSERT_TRUE(page->abre(key));
    // The final date typed is before the start date, so leave has to refuse.
    QTest::keyClicks(find<QLineEdit>("dbedPerIni"), "01/01/2023");
    QTest::keyClicks(find<QLineEdit>("dbedPerFin"), "31/12/2022");
    QTest::keyClicks(find<QLineEdit>("dbedCidSedeMatriz"), "Quelmar");
    // Refused: the page stays and the error names the date order.
    EXPECT_FALSE(page->leave());
    EXPECT_EQ(ui.texts("error").last().toStdString(), "A data final é inferior à data inicial.");
    auto* fim = find<QLineEdit>("dbedPerFin");
    // selectAll, so the new date replaces the refused one instead of being appended.
    fim->selectAll();
    QTest::keyClicks(fim, "31/12/2023");
    // Now all three edits are stored, though none of the fields lost focus before leaving.
    EXPECT_TRUE(page->leave());
    // After a successful leave the page no longer reports an open declaration.
    EXPECT_FALSE(page->aberta());
    EXPECT_EQ(
        Column(session->db(),
               "select dcaPerIni || ' ' || dcaPerFin || ' ' || dcaCidSedeMatriz from DclAnual"),
        QStringList{"2023-01-01T00:00:00.000 2023-12-31T00:00:00.000 Quelmar"});
}

// "Fechar" refuses what is missing and puts the keyboard there; once closed
// the page says so.
TEST_F(PaginaAnualTest, ClosingNamesTheMissingField) {
    ASSERT_TRUE(page->abre(key));
    // Counts the closed signal, which only the successful close emits.
    QSignalSpy closed(page.get(), &PaginaAnual::closed);
    // Yes to the question before closing; the attempt still fails because Finalidade is empty.
    ui.answerConfirm(true);
    EXPECT_FALSE(page->fechar());
    EXPECT_EQ(ui.texts("error").last().toStdString(), "Campo \"Finalidade\" não foi informado");
    // The keyboard is put on the first tab, where Finalidade sits.
    EXPECT_EQ(find<QTabWidget>("pcAnual")->currentIndex(), 0);
    // Fills, behind the page, the fields this test needs for the second attempt to succeed.
    session->db().exec(
        QStringLiteral("update DclAnual set dcaFinalidade = 1, dcaEnquadContr = 1, dcaBaseCalc = "
                       "1, dcaPerIni = '2023-01-01', dcaPerFin = '2023-12-31'"));
    // Reopened, so the page reads the updated row.
    ASSERT_TRUE(page->abre(key));
    ui.answerConfirm(true);
    EXPECT_TRUE(page->fechar());
    EXPECT_EQ(closed.count(), 1);
    // A closed declaration is in state P, the same state the first test uses for read-only.
    EXPECT_EQ(SituacaoDeclaracaoAnual(session->db(), key).toStdString(), "P");
}

}  // namespace
namespace {

// The pages turn from the keyboard, from a list as from an edit; turning
// stores what was chosen and puts the keyboard on the new page.
TEST_F(PaginaAnualTest, TheKeyboardTurnsThePages) {
    ASSERT_TRUE(page->abre(key));
    page->activateWindow();
    // Focus checks below need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    auto* paginas = find<QTabWidget>("pcAnual");
    auto* finalidade = find<QComboBox>("dbcbFinalidade");
    finalidade->setFocus();
    // R picks Retificadora, which is stored as 3.
    QTest::keyClick(finalidade, Qt::Key_R);
    EXPECT_EQ(finalidade->currentText().toStdString(), "Retificadora");
    // Ctrl+Tab moves to page 1 and stores the chosen purpose on the way, as the query shows.
    QTest::keyClick(finalidade, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(paginas->currentIndex(), 1);
    EXPECT_EQ(Column(session->db(), "select dcaFinalidade from DclAnual"), QStringList{"3"});
    // Ctrl+PageDown works from whichever widget holds the keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(paginas->currentIndex(), 2);
    // The keyboard follows onto the new page.
    EXPECT_TRUE(paginas->currentWidget()->isAncestorOf(QApplication::focusWidget()));
    // Three Ctrl+PageUp from page 2: to 1, to 0, then round to the last page, index 4.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(paginas->currentIndex(), 4);
}

}  // namespace
