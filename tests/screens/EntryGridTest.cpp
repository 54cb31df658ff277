#include "TestHome.h"

#include "DatasetModel.h"
#include "EntryGrid.h"
#include "Rejection.h"
#include "db/Dataset.h"
#include "entry/EntryFrame.h"
#include "rules/ListaDeErros.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

const BookkeepingKey kKey{123420, 200905, 0, 1, 0};

// A frame of documents whose first column is kept by the program: the user
// begins in the second one.
const EntryFrameDef& SimpleFrame() {
    static const EntryFrameDef def{
        .name = "TfrTeste",
        .table = "ServPrest",
        .kindField = "svpTipoReg",
        .kindValue = "P",
        .columns = {{.field = "svpSeqDoc",
                     .caption = "Seq.",
                     .editor = EditorKind::Digits,
                     .readOnly = true},
                    {.field = "svpNumDoc", .caption = "Número", .editor = EditorKind::Digits},
                    {.field = "svpValServ",
                     .caption = "Valor",
                     .editor = EditorKind::Money,
                     .total = true},
                    {.field = "svpImpValor",
                     .caption = "Imposto",
                     .editor = EditorKind::Money,
                     .readOnly = true,
                     .total = true},
                    {.field = "svpDocCanc",
                     .caption = "Can.",
                     .editor = EditorKind::PickList,
                     .list = "SIMNAO"}},
        .skipField = "svpDocCanc",
        .skipValue = "S"};
    return def;
}

// Rules of the simplest document: numbered in turn, a value above zero, a
// tax of 5 %.
class DocRules : public DatasetRules {
public:
    void onNewRecord(Dataset& ds) override {
        ds.setValue("svpSeqDoc", ++m_seq);
        ds.setValue("svpDocCanc", "N");
    }
    void beforePost(Dataset& ds) override {
        if (ds.value("svpValServ").toDouble() <= 0) Rejeitar("Valor do documento inválido");
        ds.setValue("svpImpValor", ds.value("svpValServ").toDouble() * 5 / 100);
    }
    int m_seq = 1;
};

class EntryGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = home.session();
        ASSERT_TRUE(session->start());
        // One saved document of 50,00 and a cancelled one of 30,00.
        for (auto [seq, value, canc] : {std::tuple{1, 50.0, "N"}, std::tuple{0, 30.0, "S"}})
            Insert(session->db(), "ServPrest",
                   {{"ctrInscMun", kKey.inscMun},
                    {"dcmCompet", kKey.compet},
                    {"dcmSeq", 0},
                    {"escTipoEsc", 1},
                    {"escNumSubDecl", 0},
                    {"svpTipoReg", "P"},
                    {"svpSeqDoc", seq},
                    {"svpNumDoc", QString::number(100 + seq)},
                    {"svpValServ", value},
                    {"svpImpValor", value / 20},
                    {"svpDocCanc", canc}});
        ds = std::make_unique<Dataset>(session->db(), "ServPrest");
        FilterEntryDataset(*ds, SimpleFrame(), kKey);
        ds->setRules(&rules);
        ds->open();
        grid = std::make_unique<EntryGrid>(SimpleFrame(), *ds, ui, session->lists(), 1);
        grid->resize(700, 300);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
        view = grid->view();
    }
    void TearDown() override { grid.reset(); }

    // Types into a cell of the current row as a user does, ending with Enter.
    void type(int column, const QString& text) {
        const QModelIndex index = view->model()->index(view->currentIndex().row(), column);
        view->setCurrentIndex(index);
        view->edit(index);
        QLineEdit* editor = nullptr;
        for (auto* e : view->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
    }
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString total(const char* field) {
        auto* label = grid->findChild<QLabel*>(QStringLiteral("lbTotal_") + field);
        return label ? label->text() : QStringLiteral("(none)");
    }
    QPushButton* incluir() { return grid->findChild<QPushButton*>("bbIncluir"); }

    TestHome home;
    std::unique_ptr<Session> session;
    RecordingInteraction ui;
    DocRules rules;
    std::unique_ptr<Dataset> ds;
    std::unique_ptr<EntryGrid> grid;
    QTableView* view = nullptr;
};

TEST_F(EntryGridTest, TheButtonAddsARowTypedFromItsFirstEditableCellAndTheTotalsFollow) {
    // Cancelled documents stay out of the totals.
    EXPECT_EQ(total("svpValServ"), "50,00");
    EXPECT_EQ(total("svpImpValor"), "2,50");
    EXPECT_EQ(view->model()->index(0, 4).data().toString(), QString::fromUtf8("Sim"));
    ASSERT_NE(incluir(), nullptr);
    ASSERT_TRUE(incluir()->isVisible());
    incluir()->click();
    ASSERT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->currentIndex(), view->model()->index(2, 1));
    EXPECT_EQ(view->model()->index(2, 0).data().toString(), "2");
    type(1, "205");
    type(2, "100,00");
    // Another row: the typed one is posted on the way, and its tax is in the totals.
    incluir()->click();
    EXPECT_TRUE(ui.texts("error").isEmpty()) << ui.texts("error").join('\n').toStdString();
    EXPECT_EQ(Column(session->db(),
                     "select svpNumDoc || ':' || svpImpValor from ServPrest where "
                     "svpSeqDoc = 2"),
              QStringList({"205:5.0"}));
    EXPECT_EQ(total("svpValServ"), "150,00");
    EXPECT_EQ(total("svpImpValor"), "7,50");
    EXPECT_EQ(view->model()->rowCount(), 4);
    QTest::keyClick(view, Qt::Key_Up);  // the untouched row goes
    EXPECT_EQ(view->model()->rowCount(), 3);
    // The Insert key does what the button does.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Insert);
    EXPECT_EQ(view->model()->rowCount(), 4);
    EXPECT_EQ(view->currentIndex(), view->model()->index(3, 1));
    grid->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("entry-grid.png"));
}

TEST_F(EntryGridTest, ANewRowNobodyTypedIntoGoesWithoutAWord) {
    incluir()->click();
    ASSERT_EQ(view->model()->rowCount(), 3);
    QTest::keyClick(view, Qt::Key_Up);
    settle();
    EXPECT_TRUE(ui.texts("error").isEmpty()) << ui.texts("error").join('\n').toStdString();
    EXPECT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
    EXPECT_EQ(session->db().scalar("select count(*) from ServPrest").toInt(), 2);
}

TEST_F(EntryGridTest, ARefusedRowKeepsItsValuesAndTheCursor) {
    incluir()->click();
    type(1, "207");  // no value
    QTest::keyClick(view, Qt::Key_Up);
    settle();
    EXPECT_EQ(ui.texts("error"), QStringList({QString::fromUtf8("Valor do documento inválido")}));
    EXPECT_EQ(ds->state(), Dataset::State::Insert);
    ASSERT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->model()->index(2, 1).data().toString(), "207");
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_EQ(session->db().scalar("select count(*) from ServPrest").toInt(), 2);
    // Corrected, it goes through.
    type(2, "10");
    QTest::keyClick(view, Qt::Key_Up);
    settle();
    EXPECT_EQ(ui.texts("error").size(), 1);
    EXPECT_EQ(session->db().scalar("select count(*) from ServPrest").toInt(), 3);
    EXPECT_EQ(total("svpValServ"), "60,00");
}

TEST_F(EntryGridTest, AGridThatMayNotChangeTakesNoTypingNorRows) {
    grid->setEditable(false);
    EXPECT_FALSE(incluir()->isEnabled());
    EXPECT_FALSE(grid->incluir());
    EXPECT_FALSE(view->model()->flags(view->model()->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(view->model()->rowCount(), 2);
}

// A tab whose rules are not written yet shows its rows and lets nothing in.
// The window's frame asks the registry for its rules: the services-provided
// screen takes entries through them.
TEST(EntryFrameWidget, AFrameTakesItsRulesFromTheRegistry) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    RecordingInteraction ui;
    EntryFrame frame(*session, ui, 1, kKey);
    EXPECT_EQ(frame.objectName(), "TfrDclMensServPrest");
    EXPECT_TRUE(frame.hasRules());
    EXPECT_TRUE(frame.grid()->editable());
    EXPECT_TRUE(frame.findChild<QPushButton*>("bbIncluir")->isEnabled());
    EXPECT_EQ(frame.grid()->view()->model()->headerData(0, Qt::Horizontal).toString(), "Data");
}

}  // namespace
