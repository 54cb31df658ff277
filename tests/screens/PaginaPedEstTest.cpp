#include "TestHome.h"

#include "PaginaPedEst.h"
#include "Session.h"
#include "db/Database.h"

#include <QGroupBox>
#include <QLineEdit>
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

// Nothing may be typed until an activity is chosen; choosing one (Yes at the
// question) opens its request, and leaving the page with Cancel keeps it out
// of the next remittance.
TEST(PaginaPedEst, InputsFollowTheChosenActivity) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    Insert(session->db(), "CadContrib", {{"ctrInscMun", 123420}});
    RecordingInteraction ui;
    PaginaPedEst page(*session, ui);
    page.setDeclarant(123420);

    auto* receita = page.findChild<QLineEdit*>("edValRecEst");
    auto* tabela = page.findChild<QTableView*>("dbgValRegEst");
    auto* dados = page.findChild<QTableView*>("dbgInfRegEst");
    auto* excluir = page.findChild<QPushButton*>("bbExcluir");
    auto* motel = page.findChild<QRadioButton*>("rbAtividade3");
    ASSERT_TRUE(receita && tabela && dados && excluir && motel);
    EXPECT_EQ(page.findChild<QGroupBox*>("rgAtividade")->title().toStdString(), " Atividade ");
    EXPECT_EQ(motel->text().toStdString(), "Motel");
    for (QWidget* w : std::initializer_list<QWidget*>{receita, tabela, dados, excluir})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    // No at the question: still nothing chosen, nothing enabled.
    QTest::mouseClick(motel, Qt::LeftButton);
    EXPECT_EQ(page.activity(), 0);
    EXPECT_FALSE(motel->isChecked());
    EXPECT_FALSE(receita->isEnabled());

    ui.answerConfirm(true);
    QTest::mouseClick(motel, Qt::LeftButton);
    EXPECT_EQ(page.activity(), 3);
    for (QWidget* w : std::initializer_list<QWidget*>{receita, tabela, dados, excluir})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    ASSERT_NE(tabela->model(), nullptr);
    EXPECT_EQ(tabela->model()->rowCount(), 4);
    EXPECT_EQ(tabela->model()->headerData(1, Qt::Horizontal).toString().toStdString(),
              "Quantidade de Quartos");

    receita->setText("2.000,00");
    ASSERT_TRUE(page.leave());  // Cancel at the remittance question
    EXPECT_EQ(ui.entries().back().buttons, Interaction::Buttons::OkCancel);
    EXPECT_EQ(Column(session->db(), "select pdeValRecEst || ':' || pdeAlt from PedEst"),
              QStringList({"2000.0:F"}));
    EXPECT_EQ(page.activity(), 0);
    EXPECT_FALSE(receita->isEnabled());
}

}  // namespace

namespace {

// The main window builds the page before the program has read its selection
// lists: the activities appear when the page is first shown for a declarant.
TEST(PaginaPedEst, TheActivitiesComeWithTheListsReadAfterThePageWasBuilt) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    session->lists() = ListCache();
    RecordingInteraction ui;
    PaginaPedEst page(*session, ui);
    EXPECT_EQ(page.findChildren<QRadioButton*>().size(), 0);
    session->lists().LoadListCache(session->db());
    page.setDeclarant(123420);
    EXPECT_EQ(page.findChildren<QRadioButton*>().size(), 10);
    page.setDeclarant(123420);  // not twice
    EXPECT_EQ(page.findChildren<QRadioButton*>().size(), 10);
}

}  // namespace

namespace {

// A cell still being typed when the page is left goes into its row, as any
// other way out of a cell would.
TEST(PaginaPedEst, TheCellBeingTypedIsStoredOnLeaving) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    Insert(session->db(), "CadContrib", {{"ctrInscMun", 123420}});
    RecordingInteraction ui;
    PaginaPedEst page(*session, ui);
    page.show();
    page.setDeclarant(123420);
    ui.answerConfirm(true);
    page.chooseActivity(3);
    auto* dados = page.findChild<QTableView*>("dbgInfRegEst");
    ASSERT_TRUE(dados && dados->model());
    const QModelIndex valor = dados->model()->index(1, 1);
    dados->setCurrentIndex(valor);
    dados->edit(valor);
    auto* editor = qobject_cast<QLineEdit*>(dados->indexWidget(valor));
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, "5");
    ASSERT_TRUE(page.leave());
    EXPECT_EQ(Column(session->db(), "select ireValor from InfRegEst where ireSeq = 2"),
              QStringList{"5"});
}

}  // namespace
