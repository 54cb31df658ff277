#include "TestHome.h"

#include "DatasetModel.h"
#include "EntryForm.h"
#include "EntryGrid.h"
#include "FrameWidget.h"
#include "GroupedHeader.h"
#include "Rejection.h"
#include "db/Dataset.h"
#include "entry/EntryFrame.h"
#include "model/Bookkeeping.h"
#include "rules/ListaDeErros.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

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
                     .list = "SIMNAO"},
                    {.field = "svpEspDoc",
                     .caption = "Espécie",
                     .editor = EditorKind::PickList,
                     .list = "DOCFISCAUT"}},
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
        grid = std::make_unique<EntryGrid>(SimpleFrame(), *ds, ui, session->lists(),
                                           BookkeepingKey{.tipoEsc = 1});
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
    // Whether a cell editor is open on the current cell.
    bool editing() { return view->indexWidget(view->currentIndex()) != nullptr; }
    // Where the keys go: the open editor, else the grid.
    QWidget* keys() {
        QWidget* editor = view->indexWidget(view->currentIndex());
        return editor ? editor : view;
    }
    // Keys as a person presses them: each to whatever has them then (the
    // first key of a cell opens its editor), the events they post handled.
    void press(const QString& text) {
        for (QChar c : text) QTest::keyClicks(keys(), QString(c));
        settle();
    }
    void press(Qt::Key key) {
        QTest::keyClick(keys(), key);
        settle();
    }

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

// The keyboard of a ledger: Enter and Tab go to the next cell that may be
// typed into, skipping computed ones; Shift+Tab goes back.
TEST_F(EntryGridTest, EnterAndTabMoveToTheNextCellThatTakesTyping) {
    incluir()->click();
    ASSERT_EQ(view->currentIndex(), view->model()->index(2, 1));
    press("208");
    press(Qt::Key_Return);
    EXPECT_EQ(view->currentIndex().column(), 2);
    EXPECT_TRUE(editing());
    press("40");
    press(Qt::Key_Tab);
    // "Imposto" is computed: the cursor passes it by.
    EXPECT_EQ(view->currentIndex().column(), 4);
    press(Qt::Key_Backtab);
    EXPECT_EQ(view->currentIndex().column(), 2);
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_EQ(ds->text("svpNumDoc"), "208");
    EXPECT_EQ(ds->value("svpValServ").toDouble(), 40.0);
    // Nothing was stored on the way: the row is posted when it is left.
    EXPECT_EQ(session->db().scalar("select count(*) from ServPrest").toInt(), 2);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('\n').toStdString();
}

// Insert, Incluir or any way out while a cell is being typed keeps what was
// typed: the cell is taken, then its row posted.
TEST_F(EntryGridTest, TheCellBeingTypedIsKeptWhenTheGridIsLeft) {
    struct Way {
        const char* name;
        std::function<void()> leave;
    } ways[] = {
        {"Insert", [&] { press(Qt::Key_Insert); }},
        // The key alone, as it comes where no window manager made the window
        // active: no window shortcut sees it, the grid still must.
        {"Insert without shortcuts",
         [&] {
             QApplication::setActiveWindow(nullptr);
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
             QCoreApplication::sendEvent(keys(), &key);
             grid->activateWindow();
         }},
        {"Incluir", [&] { incluir()->click(); }},
        {"commitPending", [&] { EXPECT_TRUE(grid->commitPending()); }},
    };
    int number = 300;
    for (const Way& w : ways) {
        incluir()->click();
        ++number;
        type(1, QString::number(number));
        // The value is typed and its editor left open.
        press("5");
        ASSERT_TRUE(editing()) << w.name;
        w.leave();
        settle();
        EXPECT_EQ(Column(session->db(), QStringLiteral("select svpValServ from ServPrest where "
                                                       "svpNumDoc = '%1'")
                                            .arg(number)),
                  QStringList{"5"})
            << w.name;
        EXPECT_TRUE(ui.texts().isEmpty()) << w.name << ui.texts().join('\n').toStdString();
        if (ds->state() == Dataset::State::Insert) ds->cancel();
    }
}

// Esc takes back the cell being typed and keeps the row and the cursor; a
// second Esc takes back the row; nothing typed lands in another row.
TEST_F(EntryGridTest, EscTakesBackTheCellThenTheRow) {
    incluir()->click();
    type(1, "209");
    ASSERT_EQ(view->currentIndex(), view->model()->index(2, 2));
    press("70");
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(editing());
    EXPECT_EQ(view->currentIndex(), view->model()->index(2, 2));
    EXPECT_EQ(ds->state(), Dataset::State::Insert);
    EXPECT_EQ(view->model()->index(2, 1).data().toString(), "209");
    EXPECT_TRUE(ds->value("svpValServ").isNull() || ds->value("svpValServ").toDouble() == 0);

    // The pick list's drop-down, open: Esc closes it and leaves the row alone.
    const QModelIndex canc = view->model()->index(2, 4);
    view->setCurrentIndex(canc);
    view->edit(canc);
    auto* combo = view->viewport()->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    QTest::keyClick(combo, Qt::Key_Escape);
    settle();
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->currentIndex(), canc);

    // The second Esc: the new row goes, the saved ones are untouched.
    QTest::keyClick(view, Qt::Key_Escape);
    settle();
    EXPECT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
    QTest::keyClicks(view, "1");  // typing goes where the cursor now is, into no stored row
    settle();
    EXPECT_EQ(Column(session->db(), "select svpNumDoc from ServPrest order by svpSeqDoc"),
              QStringList({"100", "101"}));
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('\n').toStdString();
}

// A pick list is chosen by what is typed: its code or the start of its text,
// never by cycling through entries that share a letter.
TEST_F(EntryGridTest, TypingInAPickListChoosesByCodeOrText) {
    incluir()->click();
    struct Case {
        int column;
        const char* keys;
        const char* chosen;
    } cases[] = {
        {4, "s", "Sim"},
        {4, "nã", "Não"},
        {5, "88", "NFS-e"},
        {5, "3", "Nota Fiscal Fatura de Serviço"},
        {5, "99", "Outros"},
        {5, "nn", "Nota Fiscal de Serviço"},  // a repeated letter does not move on
        {5, "nota fiscal s", "Nota Fiscal Simplificada"},
        {5, "talao", "TALAO Modelo 1 ou 1A"},
    };
    for (const auto& c : cases) {
        const QModelIndex cell = view->model()->index(2, c.column);
        view->setCurrentIndex(cell);
        view->edit(cell);
        auto* combo = view->viewport()->findChild<QComboBox*>();
        ASSERT_NE(combo, nullptr);
        for (QChar k : QString::fromUtf8(c.keys))  // "ã" as a keyboard sends it
            QTest::sendKeyEvent(QTest::Click, combo, Qt::Key(k.toUpper().unicode()), QString(k),
                                Qt::NoModifier);
        EXPECT_EQ(combo->currentText(), QString::fromUtf8(c.chosen)) << c.keys;
        QTest::keyClick(combo, Qt::Key_Escape);
        settle();
        // A new word, not the end of the last one.
        QTest::qWait(QApplication::keyboardInputInterval() + 100);
    }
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
// A complementary declaration completes the works it has: no new work, and
// no work marked finished there.
TEST(EntryFrameWidget, AComplementaryDeclarationAddsNoWork) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    for (int seq : {0, 3}) {
        Insert(session->db(), "Escrit",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202401},
                {"dcmSeq", seq},
                {"escTipoEsc", 11},
                {"escNumSubDecl", 1},
                {"escSituacao", "A"}});
        Insert(session->db(), "CCivObra",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202401},
                {"dcmSeq", seq},
                {"escTipoEsc", 11},
                {"escNumSubDecl", 1},
                {"obrPrimDecl", "V"},
                {"obrQualif", 1},
                {"obrTipoDed", "C"}});
        RecordingInteraction ui;
        EntryFrame works(*session, ui, Tela::CCiv, BookkeepingKey{123420, 202401, seq, 11, 1});
        EXPECT_EQ(works.findChild<QPushButton*>("bbIncluirObra")->isEnabled(), seq == 0) << seq;
        EXPECT_EQ(works.findChild<QWidget*>("dbcbConc")->isEnabled(), seq == 0) << seq;
        EXPECT_TRUE(works.findChild<QPushButton*>("bbExcluirObra")->isEnabled());
    }
}

// A work's credit from the month before sits under its services provided,
// negative only; the general part has none. Deleting a work from the list
// asks, and takes the work with it.
TEST(EntryFrameWidget, AWorksCreditAndItsDeletion) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    Database& db = session->db();
    Insert(db, "DclMensal",
           {{"ctrInscMun", 123420}, {"dcmCompet", 202401}, {"dcmSeq", 0}, {"dcmSituacao", "A"}});
    for (int sub : {0, 1}) {
        Insert(db, "Escrit",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202401},
                {"dcmSeq", 0},
                {"escTipoEsc", 11},
                {"escNumSubDecl", sub},
                {"escSituacao", "A"}});
        Insert(db, "CCivObra",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202401},
                {"dcmSeq", 0},
                {"escTipoEsc", 11},
                {"escNumSubDecl", sub},
                {"obrPrimDecl", "V"},
                {"obrQualif", sub},
                {"obrTipoDed", sub == 0 ? "0" : "C"}});
    }
    RecordingInteraction ui;
    {
        EntryFrame general(*session, ui, Tela::ServPrest, BookkeepingKey{123420, 202401, 0, 11, 0});
        general.show();
        EXPECT_FALSE(general.findChild<QLineEdit*>("edCredMesAnt")->isVisible());
    }
    EntryFrame services(*session, ui, Tela::ServPrest, BookkeepingKey{123420, 202401, 0, 11, 1});
    services.show();
    auto* credit = services.findChild<QLineEdit*>("edCredMesAnt");
    ASSERT_TRUE(credit->isVisible());
    ASSERT_TRUE(credit->isEnabled());
    services.activateWindow();
    credit->setFocus();
    QTest::keyClicks(credit, "100");
    emit credit->editingFinished();
    EXPECT_EQ(ui.texts("error").value(0),
              QString::fromUtf8("Crédito da obra no mês anterior deve ser negativo"));
    credit->selectAll();
    QTest::keyClicks(credit, "-250,50");
    emit credit->editingFinished();
    EXPECT_EQ(db.scalar("select obrCredMesAnt from CCivObra where escNumSubDecl = 1").toDouble(),
              -250.5);

    EntryFrame works(*session, ui, Tela::CCiv, BookkeepingKey{123420, 202401, 0, 11, 1});
    ui.answerConfirm(true);
    works.findChild<QPushButton*>("bbExcluirObra")->click();
    EXPECT_EQ(db.count("select count(*) from CCivObra"), 1);
    EXPECT_EQ(works.grid()->view()->model()->rowCount(), 1);
}

// The compensation tab: choosing a competence lists its documents; ticking
// one and "Incluir" compensates it and starts the screen afresh; "Excluir"
// takes the chosen compensations away. Other justifications take their
// figures only while chosen.
TEST(EntryFrameWidget, CompensatingADocumentOfASentMonth) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    Database& db = session->db();
    for (const auto& [compet, state] : {std::pair{202311, "E"}, std::pair{202401, "A"}}) {
        Insert(
            db, "DclMensal",
            {{"ctrInscMun", 123420}, {"dcmCompet", compet}, {"dcmSeq", 0}, {"dcmSituacao", state}});
        Insert(db, "Escrit",
               {{"ctrInscMun", 123420},
                {"dcmCompet", compet},
                {"dcmSeq", 0},
                {"escTipoEsc", 1},
                {"escNumSubDecl", 0},
                {"escSituacao", state}});
    }
    for (int n : {1, 2})
        Insert(db, "ServPrest",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202311},
                {"dcmSeq", 0},
                {"escTipoEsc", 1},
                {"escNumSubDecl", 0},
                {"svpSeqDoc", n},
                {"svpTipoReg", "P"},
                {"svpDocCanc", "N"},
                {"svpDtDoc", QDate(2023, 11, n)},
                {"svpEspDoc", 1},
                {"svpSerDoc", "A"},
                {"svpNumDoc", QString::number(n)},
                {"svpValServ", 1000.0},
                {"svpImpAliq", 5.0},
                {"svpImpValor", 50.0}});
    RecordingInteraction ui;
    EntryFrame tab(*session, ui, Tela::CompImp, BookkeepingKey{123420, 202401, 0, 1, 0});
    tab.show();
    auto* compet = tab.findChild<QComboBox*>("dblcCompet");
    ASSERT_NE(compet, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return compet->isEnabled(); }, 2000));
    ASSERT_EQ(compet->count(), 2);
    EXPECT_EQ(compet->itemText(1).toStdString(), "Nov/2023");
    compet->setCurrentIndex(1);
    emit compet->activated(1);
    auto* documents = tab.findChild<QWidget*>("TfrDclMensCompImpDocGrid")->findChild<QTableView*>();
    ASSERT_NE(documents, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return documents->model()->rowCount() == 2; }, 2000));
    // Reading the rows again writes nothing: the screen settles.
    int commits = 0;
    QObject::connect(&db.changes(), &DataChanges::committed, [&] { ++commits; });
    QTest::qWait(100);
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(compet->currentIndex(), 1);
    // A document is chosen by ticking it.
    const QModelIndex second = documents->model()->index(1, 0);
    ASSERT_TRUE(documents->model()->flags(second) & Qt::ItemIsUserCheckable);
    ASSERT_TRUE(documents->model()->setData(second, Qt::Checked, Qt::CheckStateRole));
    tab.findChild<QPushButton*>("bbIncluirComp")->click();
    EXPECT_TRUE(ui.texts("error").isEmpty()) << ui.texts("error").join(' ').toStdString();
    EXPECT_EQ(db.scalar("select cmpNumDoc from CompImp").toString().trimmed().toStdString(), "2");
    EXPECT_EQ(db.scalar("select cmpImpComp from CompImp").toDouble(), 50.0);
    // Afresh: no competence, no documents, the compensation listed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return documents->model()->rowCount() == 0; }, 2000));
    EXPECT_EQ(compet->currentIndex(), 0);
    EXPECT_EQ(tab.grid()->view()->model()->rowCount(), 1);

    // Another justification: its figures only while it is chosen.
    auto* outras = tab.findChild<QRadioButton*>("rbOutras");
    auto* pago = tab.findChild<QLineEdit*>("edImpPago");
    EXPECT_FALSE(pago->isEnabled());
    outras->click();
    EXPECT_TRUE(pago->isEnabled());
    tab.findChild<QRadioButton*>("rbCancelado")->click();
    EXPECT_FALSE(pago->isEnabled());

    tab.grid()->view()->selectRow(0);
    ui.answerConfirm(true);
    tab.findChild<QPushButton*>("bbExcluirComp")->click();
    EXPECT_EQ(db.count("select count(*) from CompImp"), 0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return tab.grid()->view()->model()->rowCount() == 0; }, 2000));
}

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

namespace {

// The ordinary services-provided screen as the window shows it: a document
// typed in its cells gets its tax from the rules, and the totals line follows
// once the row is saved; a refused row keeps what was typed.
TEST(EntryFrameWidget, AnOrdinaryDocumentShowsItsTaxAndTheTotals) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    const BookkeepingKey key{123420, 202401, 0, 1, 0};
    Database& db = session->db();
    Insert(db, "CadContrib", {{"ctrInscMun", key.inscMun}, {"ctrEscRecBruta", "V"}});
    Insert(db, "DclMensal",
           {{"ctrInscMun", key.inscMun},
            {"dcmCompet", key.compet},
            {"dcmSeq", 0},
            {"dcmSituacao", "A"},
            {"dcmEntregue", "F"}});
    Insert(db, "Escrit",
           {{"ctrInscMun", key.inscMun},
            {"dcmCompet", key.compet},
            {"dcmSeq", 0},
            {"escTipoEsc", 1},
            {"escNumSubDecl", 0},
            {"escSituacao", "A"}});
    Insert(db, "DocFisc",
           {{"ctrInscMun", key.inscMun},
            {"dcfEspDoc", 1},
            {"dcfSerie", "01"},
            {"dcfInicial", 1},
            {"dcfFinal", 999},
            {"dcfAut", "123420"}});
    RecordingInteraction ui;
    EntryFrame frame(*session, ui, 1, key);
    frame.resize(900, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const EntryFrameDef& def = *EntryFrameByCode(1);
    QAbstractItemModel* model = frame.grid()->view()->model();
    frame.findChild<QPushButton*>("bbIncluir")->click();
    ASSERT_EQ(model->rowCount(), 1);
    auto type = [&](const char* field, const char* text) {
        const int column = def.columnOf(QLatin1String(field));
        EXPECT_GE(column, 0) << field;
        EXPECT_TRUE(model->setData(model->index(0, column), QString::fromUtf8(text)))
            << field << ": " << ui.texts().join('|').toStdString();
    };
    // The kind's choice holds the one authorised kind and "Outros" only.
    {
        const QModelIndex kind = model->index(0, def.columnOf(QStringLiteral("svpEspDoc")));
        QStyleOptionViewItem option;
        std::unique_ptr<QWidget> editor(
            frame.grid()->view()->itemDelegateForIndex(kind)->createEditor(nullptr, option, kind));
        auto* combo = qobject_cast<QComboBox*>(editor.get());
        ASSERT_NE(combo, nullptr);
        QStringList offered;
        for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
        EXPECT_EQ(offered, QStringList({"Nota Fiscal de Serviço", "Outros"}));
    }
    type("svpDtDoc", "15/01/2024");
    type("svpEspDoc", "1");
    type("svpSerDoc", "1");
    type("svpNumDoc", "10");
    type("svpValServ", "333,33");
    type("svpImpAliq", "3");
    const int tax = def.columnOf(QStringLiteral("svpImpValor"));
    EXPECT_EQ(model->index(0, tax).data().toString(), "9,99");
    ASSERT_TRUE(model->submit()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(frame.findChild<QLabel*>("lbTotal_svpImpValor")->text(), "9,99");
    // The two totals whose columns are both "Valor" are named by their groups.
    QStringList captions;
    for (auto* label : frame.findChildren<QLabel*>())
        if (label->text().endsWith(':')) captions << label->text();
    EXPECT_TRUE(captions.contains("Imposto:")) << captions.join('|').toStdString();
    EXPECT_TRUE(captions.contains("Imp. Retido por Subst. Tributária:"));
    // The header spans each group over its columns, wide enough for its caption.
    auto* header = qobject_cast<GroupedHeader*>(frame.grid()->view()->horizontalHeader());
    ASSERT_NE(header, nullptr);
    const auto [first, last] = header->groupSpan(def.columnOf(QStringLiteral("svpSerDoc")));
    EXPECT_EQ(first, def.columnOf(QStringLiteral("svpDtDoc")));
    EXPECT_EQ(last, def.columnOf(QStringLiteral("svpDocCanc")));
    EXPECT_EQ(header->groupSpan(def.columnOf(QStringLiteral("svpValServ"))).first,
              def.columnOf(QStringLiteral("svpValServ")));
    const auto [rFirst, rLast] = header->groupSpan(def.columnOf(QStringLiteral("svpSTValor")));
    int width = 0;
    for (int i = rFirst; i <= rLast; ++i) width += header->sectionSize(i);
    EXPECT_GE(width, header->fontMetrics().horizontalAdvance(header->groupOf(rFirst)));
    EXPECT_EQ(Column(db, "select svpNumDoc from ServPrest"), QStringList({"10"}));

    // The same document again is refused, and the row keeps its values.
    frame.findChild<QPushButton*>("bbIncluir")->click();
    ASSERT_EQ(model->rowCount(), 2);
    for (const auto& [field, text] : {std::pair{"svpDtDoc", "16/01/2024"},
                                      {"svpEspDoc", "1"},
                                      {"svpSerDoc", "1"},
                                      {"svpNumDoc", "10"},
                                      {"svpValServ", "100,00"},
                                      {"svpImpAliq", "3"}}) {
        const int column = def.columnOf(QLatin1String(field));
        model->setData(model->index(1, column), QString::fromUtf8(text));
    }
    EXPECT_FALSE(model->submit());
    EXPECT_TRUE(ui.texts("error").last().startsWith(
        QString::fromUtf8("Já foi especificado um documento do mesmo tipo")))
        << ui.texts().join('|').toStdString();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1, def.columnOf(QStringLiteral("svpValServ"))).data().toString(),
              "100,00");
    EXPECT_EQ(Column(db, "select svpNumDoc from ServPrest"), QStringList({"10"}));

    // The taker of the retained tax is chosen from the register (button or
    // F4) rather than typed.
    int askedKind = -1;
    frame.grid()->setChooser([&](int kind) {
        askedKind = kind;
        return std::optional<std::pair<int, QString>>({10000127, QString()});
    });
    auto* choose = frame.findChild<QPushButton*>("bbSelTomPrest");
    ASSERT_TRUE(choose->isVisible());
    model->revert();
    choose->click();
    EXPECT_EQ(askedKind, 0);
    EXPECT_EQ(frame.dataset().value("svpSTInscMun").toInt(), 10000127)
        << ui.texts().join('|').toStdString();
}

}  // namespace

namespace {

// A master/detail frame shows below the rows of the master's current row and
// follows the cursor; a form frame shows its row in edits that stop at the
// column's length. Neither needs a widget of its own: the definition is all.
TEST(EntryFrameWidget, MasterDetailAndFormFramesAreDrawnFromTheirDefinitions) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    Database& db = session->db();
    for (auto [compet, tipo] :
         {std::pair{202301, TipoEsc::RecBruta}, std::pair{202306, TipoEsc::Taxi}}) {
        Insert(db, "DclMensal", {{"ctrInscMun", 123420}, {"dcmCompet", compet}, {"dcmSeq", 0}});
        Insert(db, "Escrit",
               {{"ctrInscMun", 123420},
                {"dcmCompet", compet},
                {"dcmSeq", 0},
                {"escTipoEsc", tipo},
                {"escNumSubDecl", 0},
                {"escSituacao", "A"}});
    }
    static const EntryFrameDef detail{
        .name = "detalhe",
        .table = "Escrit",
        .key = FrameKey::Declarant,
        .columns = {{.field = "escTipoEsc", .caption = "Tipo", .editor = EditorKind::Digits}}};
    static const EntryFrameDef master{
        .kind = FrameKind::MasterDetail,
        .name = "mestre",
        .table = "DclMensal",
        .key = FrameKey::Declarant,
        .columns = {{.field = "dcmCompet", .caption = "Competência", .editor = EditorKind::Digits}},
        .detail = [] { return &detail; },
        .links = {{"dcmCompet", "dcmCompet"}, {"dcmSeq", "dcmSeq"}}};
    RecordingInteraction ui;
    EntryFrame frame(*session, ui, master, BookkeepingKey{123420});
    ASSERT_NE(frame.detail(), nullptr);
    QTableView* view = frame.grid()->view();
    ASSERT_EQ(view->model()->rowCount(), 2);
    for (int row : {1, 0}) {
        view->setCurrentIndex(view->model()->index(row, 0));
        Dataset& below = frame.detail()->dataset();
        ASSERT_EQ(below.rowCount(), 1) << row;
        EXPECT_EQ(below.value("dcmCompet"), frame.dataset().value("dcmCompet"));
        EXPECT_EQ(below.value("escTipoEsc").toInt(),
                  frame.dataset().value("dcmCompet").toInt() == 202301 ? TipoEsc::RecBruta
                                                                       : TipoEsc::Taxi);
    }

    Insert(db, "ContResp", {{"ctrInscMun", 123420}, {"ctdNome", "Contador"}});
    EntryFrame form(*session, ui, *RegisterFrame("tsResp"), BookkeepingKey{123420});
    ASSERT_NE(form.form(), nullptr);
    auto* nome = qobject_cast<QLineEdit*>(form.form()->editor("ctdNome"));
    ASSERT_NE(nome, nullptr);
    EXPECT_EQ(nome->objectName(), "dbedRespNome");
    EXPECT_EQ(nome->text(), "Contador");
    EXPECT_EQ(nome->maxLength(), form.dataset().maxLength("ctdNome"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(form.form()->editor("ctdEndCEP"))->inputMask(), "00000-000");
}

}  // namespace
