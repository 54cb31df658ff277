/*
 * Exercises the main window end to end: first start on an empty database, the lists and their
 * search boxes, register commands, monthly and annual declarations, entry tabs per bookkeeping
 * type, storing the row being typed however the page is left, verification, preparation, vouchers,
 * print forms and back-office mode. The fixture's seed fills the database through a session that
 * is destroyed before start builds the real session and window. Window members such as
 * firstRunHelp, runRegisterForm and previewVoucher are assigned lambdas that record their
 * arguments. Free tests at the end cover taker selection, the welcome text, message boxes and the
 * calculator.
 */
#include "CompleteDeclarant.h"
#include "OlderDatabase.h"
#include "TestHome.h"

#include "Clock.h"
#include "ListaPesquisavel.h"
#include "Principal.h"
#include "SelTomPrest.h"
#include "Tools.h"
#include "WidgetInteraction.h"
#include "entry/EntryFrame.h"
#include "model/Bookkeeping.h"
#include "print/GuiaPagamento.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::AddCompleteDeclarant;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// The warning expected when the window is created and again when it is closed.
const QString kNotice = QString::fromUtf8(
    "AVISO: A KFZ informa que a partir de 1º de outubro de 2017, a apresentação da\n"
    "Declaração Mensal do VARDO somente poderá ser realizada através do sistema NETDCL\n"
    "(Instrução Normativa KFZ nº 06/2007, artigo 1º-A, alterada pela IN KFZ 01/2016).");

// Tests call seed, then start. The first test builds the window itself, so that its lambdas are in
// place before show.
class Principal : public ::testing::Test {
protected:
    // Prepares the database before the window starts on it.
    void seed(const std::function<void(Database&)>& fill) {
        // The seeding session is destroyed when seed returns, before start opens its own.
        auto s = home.session();
        ASSERT_TRUE(s->start());
        fill(s->db());
    }
    void start() {
        session = std::make_unique<Session>(home.home(), Settings(), ui);
        window = std::make_unique<TfmPrincipal>(*session, ui);
        // Records each help text handed over and always answers false.
        window->firstRunHelp = [this](const QString& html) {
            helpTexts << html;
            return false;
        };
        window->show();
        // Waits up to 5000 ms for start-up to finish.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->started(); }, 5000));
    }
    template <typename T>
    T* find(const char* name) {
        // Returns null on a miss without recording a failure, so callers check where it matters.
        return window->findChild<T*>(QLatin1String(name));
    }
    QWidget* currentPage() { return find<QStackedWidget>("pcPrinc")->currentWidget(); }
    QAction* act(const char* name) { return find<QAction>(name); }
    // Captions of every tab of the monthly page, hidden ones included.
    QStringList tabCaptions() {
        QStringList out;
        auto* tabs = find<QTabWidget>("pcMensal");
        for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i);
        return out;
    }
    // Saves the window image beside the test executable as principal-<name>.png.
    void screenshot(const QString& name) {
        // Widgets added to a shown layout only appear on the next turn of the event loop, so
        // pending events run first.
        QCoreApplication::processEvents();  // widgets added to a shown layout appear on the next
                                            // turn
        window->grab().save(
            QDir(QCoreApplication::applicationDirPath()).filePath("principal-" + name + ".png"));
    }
    static void declarant(Database& db, int insc, const char* cnpj, const char* nome) {
        Insert(db, "CadContrib", {{"ctrInscMun", insc}, {"ctrCNPJCPF", cnpj}, {"ctrNome", nome}});
    }
    // Adds the DclMensal row only when that registration, competence and sequence have none, so
    // several bookkeeping types can share one declaration. An Escrit row at sub-declaration 0 is
    // always added.
    static void declaration(Database& db, int insc, int compet, int seq, int tipo,
                            const char* state = "A") {
        if (db.scalar(
                  QStringLiteral(
                      "select count(*) from DclMensal where ctrInscMun = %1 and dcmCompet = %2 and "
                      "dcmSeq = %3")
                      .arg(insc)
                      .arg(compet)
                      .arg(seq))
                .toInt() == 0)
            Insert(db, "DclMensal",
                   {{"ctrInscMun", insc},
                    {"dcmCompet", compet},
                    {"dcmSeq", seq},
                    {"dcmSituacao", state},
                    {"dcmEntregue", "F"}});
        Insert(db, "Escrit",
               {{"ctrInscMun", insc},
                {"dcmCompet", compet},
                {"dcmSeq", seq},
                {"escTipoEsc", tipo},
                {"escNumSubDecl", 0},
                {"escSituacao", state}});
    }
    // Selects the declaration line of (compet, seq, type) and opens it.
    void open(int compet, int seq, int tipo) {
        auto* grid = find<QTableView>("dbgDecl");
        auto* model = grid->model();
        // Lines are ordered by competence, type and sequence descending; find ours by its texts.
        DeclarationLine probe{0, compet, seq, tipo, 0, "Mensal", "", {}};
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, 0).data().toString() == probe.competenciaText() &&
                model->index(r, 1).data().toString() == probe.tipoEscritText() &&
                model->index(r, 2).data().toString() == probe.tipoDeclaracaoText()) {
                grid->selectRow(r);
                // Opens the selected line the way the menu command does.
                act("mniAbrirDeclaracao")->trigger();
                return;
            }
        }
        // No line matched all three texts.
        ADD_FAILURE() << "no line " << compet << "/" << seq << "/" << tipo;
    }

    TestHome home;
    RecordingInteraction ui;
    std::unique_ptr<Session> session;
    std::unique_ptr<TfmPrincipal> window;
    // Every first-run help text the window handed over, in order.
    QStringList helpTexts;
};

TEST_F(Principal, FirstStartOnAnEmptyDatabaseHandsOverToANewDeclarant) {
    // Built by hand rather than with start, so runRegisterForm is set before the window is shown.
    session = std::make_unique<Session>(home.home(), Settings(), ui);
    window = std::make_unique<TfmPrincipal>(*session, ui);
    window->firstRunHelp = [this](const QString& html) {
        helpTexts << html;
        return false;
    };
    QList<int> registered;
    // Records each registration the register is asked for and returns 0.
    window->runRegisterForm = [&](int insc, const QString&) {
        registered << insc;
        return 0;
    };
    // A warning, shown as the window is created.
    EXPECT_EQ(ui.texts("warn"), QStringList({kNotice}));
    // Only the warning so far, no informative message.
    EXPECT_TRUE(ui.texts("inform").isEmpty());
    // The hand-over is signalled after start-up, not during it: none when started, one within 2 s.
    QSignalSpy handOver(window.get(), &TfmPrincipal::newDeclarantRequested);
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->started(); }, 5000));
    // With no declarants, the window starts minimized and is restored once the register has run.
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(handOver.count(), 0);
    ASSERT_TRUE(handOver.wait(2000));
    QCoreApplication::processEvents();
    // The register was asked once, with registration 0, for a new declarant.
    EXPECT_EQ(registered, QList<int>({0}));  // the register of a new declarant opened
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(currentPage()->objectName(), "tsSelContri");

    // The first-run help was shown once and asked not to come back.
    ASSERT_EQ(helpTexts.size(), 1);
    EXPECT_TRUE(helpTexts[0].contains("VARDODec"));
    // The answer given to the help is stored as 'F', so it is not offered on the next start.
    EXPECT_EQ(session->db().scalar("select cfgAbreHelp from Config").toString(), "F");
    EXPECT_EQ(window->windowTitle(),
              QString::fromUtf8(
                  "Prefeitura de Quelmar - VARDO - Relação de Declarantes  -  Versão 13.00.00"));
    screenshot("declarantes-vazia");

    // Commands whose operation is not built yet say nothing and are disabled.
    for (const char* name : {"mniNovaDeclaracao", "acDclFechar"})
        EXPECT_FALSE(act(name)->isEnabled()) << name;
    // With no declarants, the monthly declaration command only warns.
    act("acDclMensal")->trigger();
    EXPECT_EQ(
        ui.texts("warn").last(),
        QString::fromUtf8("Não há declarantes cadastrados. Antes de iniciar o preenchimento de uma "
                          "declaração, cadastre pelo menos um declarante."));
    // Sending says the same instead of opening its form.
    const auto warned = ui.texts("warn").size();
    // Remittance adds one warning equal to the previous one, the same no-declarants text.
    act("acDclRemessa")->trigger();
    EXPECT_EQ(ui.texts("warn").size(), warned + 1);
    EXPECT_EQ(ui.texts("warn").last(), ui.texts("warn").at(warned - 1));

    window->close();
    // The notice appears at creation and again on closing: twice in all.
    EXPECT_EQ(ui.texts("warn").count(kNotice), 2);  // and again on closing
}

TEST_F(Principal, ASingleDeclarantIsSelectedDirectly) {
    seed([](Database& db) {
        declarant(db, 123420, "11222333000181", "Loja Um");
        // January open and December sent, listed newest first: Jan/2024 is row 0 and the sent one
        // row 1.
        declaration(db, 123420, 202401, 0, 1);
        declaration(db, 123420, 202312, 0, 1, "E");
        Insert(db, "DclAnual",
               {{"ctrInscMun", 123420}, {"dcaAnoBase", 2023}, {"dcaSeq", 0}, {"dcaSituacao", "A"}});
        // Activity 3 appears as Motel in the estimates list.
        Insert(db, "PedEst", {{"ctrInscMun", 123420}, {"pdeTipoAtiv", 3}, {"pdeAlt", "V"}});
        // 'F' keeps the help from being offered, which the first check after start confirms.
        db.exec("update Config set cfgAbreHelp = 'F'");
    });
    start();
    EXPECT_TRUE(helpTexts.isEmpty());
    EXPECT_EQ(currentPage()->objectName(), "tsSelDec");
    // With only one declarant, the window goes straight to its declarations.
    EXPECT_EQ(window->selectedDeclarant(), 123420);
    // The list says whose declarations it shows.
    EXPECT_EQ(find<QLabel>("laDeclarante")->text(), "001234-2-0   Loja Um   11222333/0001-81");
    auto* grid = find<QTableView>("dbgDecl");
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "Jan/2024");
    EXPECT_EQ(grid->model()->index(1, 3).data().toString(), "Enviada");
    EXPECT_TRUE(act("mniAbrirDeclaracao")->isEnabled());
    // No declaration is open, so the summary command is disabled.
    EXPECT_FALSE(act("acDclResumo")->isEnabled());
    screenshot("declaracoes");
    // The annual and estimate lists sit beside the monthly one.
    auto* annual = find<QTableWidget>("dbgDecAno");
    ASSERT_EQ(annual->rowCount(), 1);
    EXPECT_EQ(annual->item(0, 0)->text(), "2023");
    EXPECT_EQ(annual->item(0, 2)->text(), "Aberta");
    EXPECT_EQ(find<QTableWidget>("dbgPedEst")->item(0, 0)->text(), "Motel");
    // Index 1 of pcListas is the annual list; showing it makes the kind A.
    find<QTabWidget>("pcListas")->setCurrentIndex(1);
    EXPECT_EQ(window->declarationKind(), "A");
    EXPECT_TRUE(act("mniAbrirDeclaracao")->isEnabled());
}

// The annual kind is chosen on the list (or from the menu); "Nova Declaração"
// then asks the base year, and the declaration opens on its page, which
// stores what was typed however it is left.
TEST_F(Principal, TheAnnualDeclarationFromTheListToItsPageAndBack) {
    seed([](Database& db) {
        declarant(db, 123420, "11222333000181", "Loja Um");
        db.exec("update Config set cfgAbreHelp = 'F'");
    });
    start();
    // The menu command also chooses the annual kind; with no annual declaration there is nothing
    // to open.
    act("acDclAnual")->trigger();
    EXPECT_EQ(currentPage()->objectName(), "tsSelDec");
    EXPECT_EQ(window->declarationKind(), "A");
    EXPECT_FALSE(act("mniAbrirDeclaracao")->isEnabled());
    // The base year that Nova Declaração asks for.
    ui.answerText(QStringLiteral("2023"));
    act("mniNovaDeclaracao")->trigger();
    auto* annual = find<QTableWidget>("dbgDecAno");
    ASSERT_EQ(annual->rowCount(), 1);
    EXPECT_EQ(annual->item(0, 0)->text(), "2023");
    // The annual command created no monthly declaration.
    EXPECT_EQ(session->db().scalar("select count(*) from DclMensal").toInt(), 0);
    // While it is open a second one is refused.
    act("mniNovaDeclaracao")->trigger();
    EXPECT_EQ(ui.texts("error").last().toStdString(),
              "Você deve fechar a declaração anual que está aberta, antes de incluir uma nova.");

    act("mniAbrirDeclaracao")->trigger();
    ASSERT_EQ(currentPage()->objectName(), "tsAnual");
    auto* inicio = find<QLineEdit>("dbedPerIni");
    ASSERT_TRUE(inicio);
    // The keyboard starts on the start date.
    EXPECT_TRUE(inicio->hasFocus());
    QTest::keyClicks(inicio, "01/01/2023");
    auto* exercicio = find<QLineEdit>("dbedExerc");
    // selectAll, so 2024 replaces whatever the field held.
    exercicio->selectAll();
    QTest::keyClicks(exercicio, "2024");
    screenshot("anual");
    // Back to the list with nothing handed over by leaving the fields.
    find<QPushButton>("bbVoltarAnual")->click();
    EXPECT_EQ(currentPage()->objectName(), "tsSelDec");
    EXPECT_EQ(Column(session->db(), "select dcaPerIni || ' ' || dcaExerc from DclAnual"),
              QStringList{"2023-01-01T00:00:00.000 2024"});
}

// The lists follow what is committed, whoever committed it: the shown list
// at once, with its highlighted line kept; a hidden one when it is shown.
// A read changes nothing.
TEST_F(Principal, TheListsFollowCommittedData) {
    seed([](Database& db) {
        declarant(db, 123420, "11222333000181", "Loja Um");
        declaration(db, 123420, 202401, 0, 1);
        declaration(db, 123420, 202312, 0, 1);
        db.exec("update Config set cfgAbreHelp = 'F'");
    });
    start();
    ASSERT_EQ(currentPage()->objectName(), "tsSelDec");
    auto* grid = find<QTableView>("dbgDecl");
    // Row 1 is highlighted so the reload can be checked to keep it.
    grid->selectRow(1);
    // Counts commits from any source on the session's database.
    QSignalSpy commits(&session->db().changes(), &DataChanges::committed);
    Database& db = session->db();
    {
        // A read-only transaction commits without emitting committed.
        Transaction read(db, Database::Access::Read);
        db.scalar("select count(*) from DclMensal");
        read.commit();
    }
    EXPECT_EQ(commits.count(), 0);
    {
        // One transaction with two statements emits committed once.
        Transaction t(db);
        db.exec("update DclMensal set dcmSituacao = 'P' where dcmCompet = 202312");
        db.exec("update Escrit set escSituacao = 'P' where dcmCompet = 202312");
        t.commit();
    }
    EXPECT_EQ(commits.count(), 1);
    // The shown list reloads on its own: P appears as Preparada.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return grid->model()->index(1, 3).data().toString() == "Preparada"; }, 2000));
    // The reload kept the highlighted row.
    EXPECT_EQ(grid->currentIndex().row(), 1);

    act("acCadSelContrib")->trigger();
    ASSERT_EQ(currentPage()->objectName(), "tsSelContri");
    // exec outside any Transaction is committed as a unit of its own, the second commit.
    db.exec("update CadContrib set ctrNome = 'Loja Dois'");  // a unit of work of its own
    EXPECT_EQ(commits.count(), 2);
    auto* declarants = find<QTableView>("dbgContrib");
    // The declarant list, now shown, picks up the name change.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return declarants->model()->index(0, 2).data().toString() == "Loja Dois"; }, 2000));
}

TEST_F(Principal, SearchBoxesSortAndPosition) {
    seed([](Database& db) {
        declarant(db, 500011, "44555666000181", "Zeta Serviços");
        declarant(db, 123420, "11222333000181", "abacaxi Ltda");
        declarant(db, 300013, "12345678909", "Beta");
        declarant(db, 123439, "98765432100", "Abelha ME");
    });
    start();
    EXPECT_EQ(currentPage()->objectName(), "tsSelContri");
    auto* grid = find<QTableView>("dbgContrib");
    auto* name = find<QLineEdit>("edNome");
    auto* insc = find<QLineEdit>("edInscMun");
    // The x is refused. 30 lands on declarant 300013, shown as 003000-1-3.
    QTest::keyClicks(insc, "3x0");  // letters are refused
    EXPECT_EQ(insc->text(), "30");
    EXPECT_EQ(grid->model()->index(grid->currentIndex().row(), 0).data().toString(), "003000-1-3");
    // Typing a name clears the number box. The name search ignores case, so AB lands on abacaxi
    // Ltda before Abelha ME.
    QTest::keyClicks(name, "AB");
    EXPECT_TRUE(insc->text().isEmpty());
    EXPECT_EQ(grid->model()->index(grid->currentIndex().row(), 2).data().toString(),
              "abacaxi Ltda");
    // ABE narrows to Abelha ME.
    QTest::keyClicks(name, "E");
    EXPECT_EQ(grid->model()->index(grid->currentIndex().row(), 2).data().toString(), "Abelha ME");
    // The grid is sorted by name ignoring case, so Zeta is last at row 3 and abacaxi first, with
    // its CNPJ formatted.
    EXPECT_EQ(grid->model()->index(3, 2).data().toString(), QString::fromUtf8("Zeta Serviços"));
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "11222333/0001-81");
    screenshot("declarantes");

    // Selecting takes the highlighted declarant to its declaration list.
    find<QPushButton>("bbSelecionar")->click();
    EXPECT_EQ(window->selectedDeclarant(), 123439);
    EXPECT_EQ(currentPage()->objectName(), "tsSelDec");
}

TEST_F(Principal, RegisterCommandsOpenTheFormAndDeleteRefusesDeclarantsWithDeclarations) {
    seed([](Database& db) {
        declarant(db, 123420, "11222333000181", "Com declaração");
        declarant(db, 500011, "44555666000181", "Sem declaração");
        // An annual declaration is enough to make the first declarant undeletable.
        Insert(db, "DclAnual", {{"ctrInscMun", 123420}, {"dcaAnoBase", 2023}, {"dcaSeq", 0}});
    });
    start();
    QList<int> registered;
    window->runRegisterForm = [&](int insc, const QString&) {
        registered << insc;
        // Returns the registration it was given.
        return insc;
    };
    window->chooseDeclarant(123420);
    act("acCadContrib")->trigger();
    // acCadContrib asked for the chosen 123420, and Cadastrar Novo asks for 0.
    find<QPushButton>("bbCadastrarNovo")->click();
    EXPECT_EQ(registered, QList<int>({123420, 0}));

    act("acCadSelContrib")->trigger();
    auto* grid = find<QTableView>("dbgContrib");
    auto select = [&](const QString& name) {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 2).data().toString() == name) grid->selectRow(r);
    };
    select(QString::fromUtf8("Com declaração"));
    ui.answerConfirm(true);
    // Refused with a warning, even though the question was answered Yes.
    act("mniExclContrib")->trigger();
    EXPECT_EQ(ui.texts("warn").last(),
              QString::fromUtf8("O contribuinte atual possui declarações no banco de dados, por "
                                "isso não é possível excluí-lo."));
    select(QString::fromUtf8("Sem declaração"));
    ui.answerConfirm(true);
    // The declarant without declarations is deleted, and the grid reloads to one row.
    act("mniExclContrib")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->model()->rowCount() == 1; }, 2000));
    EXPECT_EQ(session->db().scalar("select count(*) from CadContrib").toInt(), 1);
}

TEST_F(Principal, EditarCadastroOpensTheHighlightedDeclarant) {
    seed([](Database& db) {
        declarant(db, 123420, "11222333000181", "Loja Um");
        declarant(db, 123439, "98765432100", "Loja Dois");
    });
    start();
    ASSERT_EQ(currentPage()->objectName(), "tsSelContri");
    QList<int> registered;
    window->runRegisterForm = [&](int insc, const QString&) {
        registered << insc;
        return 0;
    };
    auto* grid = find<QTableView>("dbgContrib");
    auto highlight = [&](const char* shown) {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 0).data().toString() == QLatin1String(shown))
                grid->selectRow(r);
    };
    // Just started with two declarants: the highlighted one is edited.
    highlight("001234-3-9");
    act("acCadContrib")->trigger();
    EXPECT_EQ(registered, QList<int>({123439}));
    // There are two declarants, so the no-declarants warning must not appear.
    EXPECT_TRUE(ui.texts("warn").filter(QString::fromUtf8("Não há declarantes")).isEmpty());

    // After choosing one and coming back to the list, the highlight still decides.
    window->chooseDeclarant(123439);
    act("acCadSelContrib")->trigger();
    // After choosing 123439 and coming back to the list, the highlight on 123420 decides which one
    // is edited.
    highlight("001234-2-0");
    act("acCadContrib")->trigger();
    EXPECT_EQ(registered, QList<int>({123439, 123420}));
}

TEST_F(Principal, TheNumberSearchTakesTheNumberAsShown) {
    seed([](Database& db) {
        declarant(db, 500011, "44555666000181", "Zeta");
        declarant(db, 123420, "11222333000181", "Um");
        declarant(db, 123439, "98765432100", "Dois");
    });
    start();
    auto* grid = find<QTableView>("dbgContrib");
    auto* insc = find<QLineEdit>("edInscMun");
    auto shown = [&] {
        return grid->model()->index(grid->currentIndex().row(), 0).data().toString();
    };
    // Each case pairs the typed text with the row expected to be current.
    struct Case {
        const char* typed;
        const char* row;
    } cases[] = {{"0012343", "001234-3-9"},
                 {"001234-3", "001234-3-9"},
                 {"001234-2-0", "001234-2-0"},
                 {"5000", "005000-1-1"}};
    for (const auto& c : cases) {
        // Cleared between cases, so each typed text stands alone.
        insc->clear();
        insc->setFocus();
        QTest::keyClicks(insc, c.typed);
        // The typed number matches as shown, dashes or not; 5000 lands on 500011.
        EXPECT_EQ(shown(), c.row) << c.typed;
    }
}

TEST_F(Principal, AFailedDeletionSaysWhyAndKeepsEverything) {
    seed([](Database& db) {
        declarant(db, 123420, "11222333000181", "Loja Um");
        declarant(db, 500011, "44555666000181", "Loja Dois");
        Insert(db, "CadTomPrest",
               {{"ctrInscMun", 123420}, {"tpsSeq", 1}, {"tpsTipo", "T"}, {"tpsNome", "Cliente"}});
        // Something in the database refuses the deletion half-way.
        db.exec(
            "create trigger nao_exclui before delete on CadContrib "
            "begin select raise(abort, 'exclusao bloqueada'); end");
    });
    start();
    auto* grid = find<QTableView>("dbgContrib");
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, 0).data().toString() == "001234-2-0") grid->selectRow(r);
    ui.answerConfirm(true);
    // The taker row of 123420 would go in the same deletion as the declarant.
    act("mniExclContrib")->trigger();
    ASSERT_FALSE(ui.texts("error").isEmpty());
    EXPECT_TRUE(ui.texts("error").last().startsWith(QString::fromUtf8(
        "Não foi possível excluir o declarante 001234-2-0; nenhum dado foi alterado.")))
        << ui.texts("error").last().toStdString();
    // The error text carries the database's own reason.
    EXPECT_TRUE(ui.texts("error").last().contains("exclusao bloqueada"));
    EXPECT_EQ(session->db().scalar("select count(*) from CadContrib").toInt(), 2);
    // The taker is still there, so the deletion was undone as a whole and not only the declarant
    // row.
    EXPECT_EQ(
        session->db().scalar("select count(*) from CadTomPrest where ctrInscMun = 123420").toInt(),
        1);
    // The grid still shows both declarants.
    EXPECT_EQ(grid->model()->rowCount(), 2);
}

// The works screen chooses the work the other tabs show: the general part
// only what belongs to no work, a contract its documents (materials only
// with proven deduction), a development its units and expenses. Choosing
// the estimate on the screen takes the materials tab away at once.
TEST_F(Principal, TheTabsFollowTheWorkChosen) {
    seed([](Database& db) {
        declarant(db, 123420, "11222333000181", "Construtora");
        for (int sub : {0, 1, 2}) {
            // Sub 0 goes through declaration, which creates the DclMensal row; subs 1 and 2 only
            // add Escrit rows to it.
            if (sub == 0)
                declaration(db, 123420, 202401, 0, 11);
            else
                Insert(db, "Escrit",
                       {{"ctrInscMun", 123420},
                        {"dcmCompet", 202401},
                        {"dcmSeq", 0},
                        {"escTipoEsc", 11},
                        {"escNumSubDecl", sub},
                        // The development was closed: the declaration stays open.
                        {"escSituacao", sub == 2 ? "F" : "A"}});
            // Each sub-declaration gets a work: sub 0 with qualification 0 and deduction 0, sub 1
            // with 1 and C, sub 2 with 4 and C.
            Insert(db, "CCivObra",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", 202401},
                    {"dcmSeq", 0},
                    {"escTipoEsc", 11},
                    {"escNumSubDecl", sub},
                    {"obrPrimDecl", "V"},
                    {"obrQualif", sub == 2 ? 4 : sub},
                    {"obrTipoDed", sub == 0 ? "0" : "C"},
                    {"obrMatricula", QString::number(sub * 111)}});
        }
        db.exec("update Config set cfgAbreHelp = 'F'");
    });
    start();
    open(202401, 0, 11);
    ASSERT_EQ(currentPage()->objectName(), "tsMensal");
    auto* tabs = find<QTabWidget>("pcMensal");
    auto shown = [&] {
        QStringList out;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i)) out << tabs->tabText(i);
        return out;
    };
    // The works grid is the table view inside TfrDclMensCCivGrid.
    auto* works = find<QWidget>("TfrDclMensCCivGrid")->findChild<QTableView*>();
    ASSERT_NE(works, nullptr);
    const QStringList general = {"Obras", "Outros Serviços Tomados",
                                 "Serv. Tribut. em Outro Munic.", "Compensação"};
    // Row 0 is current on opening, so the general set of tabs shows.
    EXPECT_EQ(shown(), general);
    const struct {
        int row;
        QStringList tabs;
    } cases[] = {
        {1,
         {"Obras", "Serviços Prestados", "Dedução Materiais", "Dedução Subempreitadas",
          "Outros Serviços Tomados", "Serv. Tribut. em Outro Munic.", "Compensação"}},
        {2, {"Obras", "Outras Despesas", "Unidades Alienadas", "Dedução Materiais", "Compensação"}},
        {0, general},
    };
    for (const auto& c : cases) {
        works->setCurrentIndex(works->model()->index(c.row, 0));
        // The tab change arrives after the current index changes, hence the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == c.tabs; }, 2000))
            << c.row << ": " << shown().join("|").toStdString();
    }
    // The development's detail and its committed units show only under it.
    works->setCurrentIndex(works->model()->index(2, 0));
    // Row 2 is the closed development; its units frame becomes visible.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return find<QWidget>("TfrDclMensCCivUnidCompr")->isVisible(); }, 2000));
    // A closed work only shows its data, its units included.
    EXPECT_FALSE(find<QCheckBox>("dbcbConc")->isEnabled());
    // A closed work's fields only show, and no unit can be added.
    EXPECT_TRUE(find<QLineEdit>("dbedValCUBMes")->isReadOnly());
    auto* addUnit = find<QWidget>("TfrDclMensCCivUnidCompr")
                        ->findChild<QPushButton*>(QStringLiteral("bbIncluir"));
    ASSERT_NE(addUnit, nullptr);
    EXPECT_FALSE(addUnit->isEnabled());
    // Back to the open contract: its fields take input again and the units frame hides.
    works->setCurrentIndex(works->model()->index(1, 0));
    EXPECT_FALSE(find<QLineEdit>("dbedValCUBMes")->isReadOnly());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !find<QWidget>("TfrDclMensCCivUnidCompr")->isVisible(); }, 2000));
    auto* deducao = find<QComboBox>("dblcTipoDed");
    ASSERT_TRUE(deducao->isEnabled());
    // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's pick
    // would emit it.
    deducao->setCurrentIndex(1);
    emit deducao->activated(1);
    // Index 1 is the estimate: Dedução Materiais goes away at once and the estimate percentage is
    // enabled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown().contains("Dedução Materiais"); }, 2000))
        << shown().join("|").toStdString();
    EXPECT_TRUE(find<QLineEdit>("dbedPercEstim")->isEnabled());
    screenshot("obras");
}

TEST_F(Principal, EntryTabsFollowTheTypeAndTheKindOfDeclaration) {
    seed([](Database& db) {
        declarant(db, 123420, "11222333000181", "Agência");
        declarant(db, 500011, "44555666000181", "Outra");
        // Type 2 in December 2005 and January 2006: only the earlier one has Serviços Tomados
        // Dedutíveis.
        declaration(db, 123420, 200512, 0, 2);
        declaration(db, 123420, 200601, 0, 2);
        // Sequence 3 is captioned complementar, and 21 retificadora; only 21 has Valores pagos em
        // outras guias.
        declaration(db, 123420, 202401, 3, 1);
        declaration(db, 123420, 202402, 21, 1);
    });
    start();
    window->chooseDeclarant(123420);
    struct Case {
        int compet, seq, tipo;
        QStringList tabs;
        QString caption;
    } cases[] = {
        {200512,
         0,
         2,
         {"Serviços Prestados", "Serv. Tributados Fora QLM", "Serviços Tomados Dedutíveis",
          "Outros Serviços Tomados", "Compensação"},
         "Agência de Publicidade e Propaganda"},
        {200601,
         0,
         2,
         {"Serviços Prestados", "Serv. Tributados Fora QLM", "Outros Serviços Tomados",
          "Compensação"},
         "Agência de Publicidade e Propaganda"},
        {202401,
         3,
         1,
         {"Serviços Prestados", "Serv. Tributados Fora QLM", "Serviços Tomados"},
         "Demais empresas (complementar)"},
        {202402,
         21,
         1,
         {"Serviços Prestados", "Serv. Tributados Fora QLM", "Serviços Tomados", "Compensação",
          "Valores pagos em outras guias"},
         "Demais empresas (retificadora)"},
    };
    for (const auto& c : cases) {
        // Back to the list before each open, since open looks for the line in dbgDecl.
        act("acDclMensal")->trigger();
        open(c.compet, c.seq, c.tipo);
        EXPECT_EQ(currentPage()->objectName(), "tsMensal") << c.compet;
        QStringList want;
        for (const auto& t : c.tabs) want << QString::fromUtf8(t.toUtf8());
        EXPECT_EQ(tabCaptions(), want) << c.compet << "/" << c.seq;
        EXPECT_TRUE(window->windowTitle().contains(c.caption))
            << window->windowTitle().toStdString();
        // The document screens take entries; tabs not built yet are disabled.
        auto* tabs = find<QTabWidget>("pcMensal");
        for (int i = 0; i < tabs->count(); ++i) {
            const QString caption = tabs->tabText(i);
            // Null on tabs without an Incluir button; only the document tabs assert it.
            auto* incluir = tabs->widget(i)->findChild<QPushButton*>("bbIncluir");
            if (caption == QString::fromUtf8("Serviços Prestados") ||
                caption == QString::fromUtf8("Serviços Tomados")) {
                ASSERT_TRUE(incluir);
                EXPECT_TRUE(incluir->isEnabled());
            } else if (caption == QString::fromUtf8("Compensação")) {
                auto* add = tabs->widget(i)->findChild<QPushButton*>("bbIncluirComp");
                ASSERT_TRUE(add);
                EXPECT_TRUE(add->isEnabled());
            } else if (!EntryFrameByCode(tabs->widget(i)->property("screenCode").toInt())) {
                // Seen, but neither chosen nor left blank without a word.
                EXPECT_FALSE(tabs->widget(i)->isEnabled());
                EXPECT_FALSE(tabs->isTabEnabled(i));
                EXPECT_FALSE(tabs->tabToolTip(i).isEmpty());
            }
        }
        // An open declaration enables the summary.
        EXPECT_TRUE(act("acDclResumo")->isEnabled());
        if (c.compet == 202402) screenshot("mensal");
    }
}

// A person goes from the list to the documents by keyboard alone: the list
// has the keyboard, Enter opens the highlighted line, and the document grid
// takes the keys that follow.
TEST_F(Principal, EnterOpensTheHighlightedDeclarationAndItsGridTakesTheKeyboard) {
    seed([](Database& db) {
        declarant(db, 123420, "11222333000181", "Oficina");
        declaration(db, 123420, 202401, 0, 1);
    });
    start();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* list = find<QTableView>("dbgDecl");
    // The declaration list holds the keyboard right after start.
    ASSERT_EQ(QApplication::focusWidget(), list);
    list->selectRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(currentPage()->objectName(), "tsMensal");
    auto* grid = qobject_cast<QTableView*>(QApplication::focusWidget());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->objectName(), "dbgDados");
    // Insert in the document grid starts a new row.
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(grid->model()->rowCount(), 1);
}

// A document is typed as a person does: Insert, then each cell and Enter,
// the last cell left open (its value typed, not yet confirmed).
void TypeDocument(QTableView* grid, const QStringList& cells) {
    // The keys go to the cell's open editor, else to the grid.
    auto keys = [grid]() -> QWidget* {
        // An open cell editor is the grid's index widget for the current cell.
        QWidget* editor = grid->indexWidget(grid->currentIndex());
        return editor ? editor : grid;
    };
    grid->setFocus();
    // Insert starts a new row, as for a person.
    QTest::keyClick(grid, Qt::Key_Insert);
    for (int i = 0; i < cells.size(); ++i) {
        // One key at a time, each sent to whichever widget currently holds the editor.
        for (QChar c : cells[i]) QTest::keyClicks(keys(), QString(c));
        // Enter after each cell but the last, whose editor stays open.
        if (i + 1 < cells.size()) QTest::keyClick(keys(), Qt::Key_Return);
        // Enter's commit is posted: it runs before the next key, as for a person.
        QCoreApplication::processEvents();
    }
}

// Whatever way the user leaves the entry page or acts on the declaration,
// the row being typed is stored first; a row the rules refuse keeps the
// user on it, with the message, and nothing leaves.
TEST_F(Principal, LeavingTheEntryPageStoresTheRowBeingTyped) {
    seed([](Database& db) {
        AddCompleteDeclarant(db, {.nome = "Oficina", .tiposEsc = {TipoEsc::RecBruta}});
        declaration(db, 123420, 202407, 0, 1);
        // Authorizes documents of kind 1, series UNICA, numbers 1 to 100, which the typed
        // documents use.
        Insert(db, "DocFisc",
               {{"ctrInscMun", 123420},
                {"dcfEspDoc", 1},
                {"dcfSerie", "UNICA"},
                {"dcfInicial", 1},
                {"dcfFinal", 100},
                {"dcfAut", "123"}});
        // An account at rate 5, matching the rate typed in the last cell.
        Insert(db, "CtaServ",
               {{"ctrInscMun", 123420}, {"ctaCod", "101"}, {"ctaDesc", "Conta"}, {"ctaAliq", 5}});
    });
    start();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The stored value of the document with that number, empty when none was stored.
    auto stored = [&](int number) {
        return session->db()
            .scalar(QStringLiteral("select svpValServ from ServPrest where svpNumDoc = '%1'")
                        .arg(number))
            .toString();
    };
    auto typeOne = [&](int number, const QString& value) {
        open(202407, 0, 1);
        ASSERT_EQ(currentPage()->objectName(), "tsMensal");
        auto* tabs = find<QTabWidget>("pcMensal");
        ASSERT_EQ(tabs->tabText(tabs->currentIndex()), QString::fromUtf8("Serviços Prestados"));
        auto* grid = tabs->currentWidget()->findChild<QTableView*>("dbgDados");
        ASSERT_NE(grid, nullptr);
        // Data, Espécie, Série, Número, Can., Valor Serviço, Alíq.: the rate
        // stays in its open editor.
        TypeDocument(grid, {"10/07/2024", "1", "UNICA", QString::number(number), "n", value, "5"});
        // The rate editor is still open in column 6, so nothing has been confirmed yet.
        ASSERT_TRUE(grid->indexWidget(grid->currentIndex()));
        EXPECT_EQ(grid->currentIndex().column(), 6);
    };
    struct Way {
        const char* action;  // empty: closing the window
        const char* pageAfter;
    } ways[] = {
        {"acDclResumo", "tsResumo"},        {"acDclMensal", "tsSelDec"},
        {"acCadSelContrib", "tsSelContri"}, {"acDclFechar", "tsSelDec"},
        {"acDclRemessa", "tsSelDec"},       {"", ""},
    };
    // The remittance form is not the point here: it sends nothing.
    window->runRemittanceForm = [] { return false; };
    // Each way gets its own document number, 11 to 16, so stored reads only that pass's row.
    int number = 10;
    for (const Way& w : ways) {
        ++number;
        typeOne(number, "123,45");
        // A fresh recording each pass, so a failure shows only this pass's texts.
        ui = RecordingInteraction();
        if (*w.action) {
            act(w.action)->trigger();
            EXPECT_EQ(currentPage()->objectName(), w.pageAfter) << w.action;
        } else {
            window->close();
            EXPECT_FALSE(window->isVisible());
        }
        // Stored with a decimal point.
        EXPECT_EQ(stored(number), "123.45")
            << (*w.action ? w.action : "close") << ": " << ui.texts().join('|').toStdString();
        // Closing the window is the last way, so the loop ends there.
        if (!*w.action) break;
        // Pages other than the list go back to it, so open can find the line.
        if (currentPage()->objectName() != "tsSelDec") act("acDclMensal")->trigger();
    }

    // A row the rules refuse: the message, and the user stays on it.
    window->show();
    act("acDclMensal")->trigger();
    // A value of 0 is refused by the rules.
    typeOne(++number, "0");
    ui = RecordingInteraction();
    // The summary is refused: the page is kept, with one error and nothing stored.
    act("acDclResumo")->trigger();
    EXPECT_EQ(currentPage()->objectName(), "tsMensal");
    EXPECT_EQ(ui.texts("error"), QStringList{QString::fromUtf8("Valor do documento inválido")});
    EXPECT_EQ(stored(number), "");
    ui = RecordingInteraction();
    // Closing is refused too, and the window stays visible.
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ui.texts("error"), QStringList{QString::fromUtf8("Valor do documento inválido")});
    // Another tab of the page: refused, the user is brought back to the row.
    auto* tabs = find<QTabWidget>("pcMensal");
    ui = RecordingInteraction();
    // The change of tab is undone back to tab 0.
    tabs->setCurrentIndex(2);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(ui.texts("error"), QStringList{QString::fromUtf8("Valor do documento inválido")});
    // Put right, the row goes with the change of tab.
    auto* grid = tabs->currentWidget()->findChild<QTableView*>("dbgDados");
    const QModelIndex value = grid->model()->index(grid->currentIndex().row(), 5);
    // The value is put right through the model, without the editor.
    ASSERT_TRUE(grid->model()->setData(value, "80"));
    tabs->setCurrentIndex(2);
    EXPECT_EQ(tabs->currentIndex(), 2);
    // The corrected row is stored with the change of tab.
    EXPECT_EQ(stored(number), "80");
}

// Verification names what is missing and opens the register where it is
// put right; preparation closes the declaration and goes back to the list.
TEST_F(Principal, VerifyingAndPreparingTheOpenDeclaration) {
    seed([](Database& db) {
        AddCompleteDeclarant(db, {.nome = "Oficina", .tiposEsc = {TipoEsc::RecBruta}});
        declaration(db, 123420, 202407, 0, 1);
        // An account without a rate, which verification has to name.
        Insert(db, "CtaServ", {{"ctrInscMun", 123420}, {"ctaCod", "101"}, {"ctaDesc", "Conta"}});
    });
    start();
    QStringList tabs;
    // Records the tab the register opens on and gives the account its rate behind it, so the
    // second verification passes.
    window->runRegisterForm = [&](int, const QString& tab) {
        tabs << tab;
        session->db().exec("update CtaServ set ctaAliq = 5");
        return 0;
    };
    open(202407, 0, 1);
    ASSERT_TRUE(act("acDclVerificar")->isEnabled());
    act("acDclVerificar")->trigger();
    EXPECT_EQ(tabs, QStringList({"Contas de Receitas"}));
    EXPECT_EQ(ui.texts("error").last(),
              QString::fromUtf8("Existem contas de serviços cuja alíquota não foi informada"));
    act("acDclVerificar")->trigger();
    EXPECT_EQ(ui.texts("inform").last(), QString::fromUtf8("Declaração verificada!"));

    // "Preparar" on the summary: the notices, the NFS-e question answered No,
    // then the declaration is prepared and the list shows it.
    ui.answerConfirm(false);
    // Preparar on the summary, with No as the answer to every question, the NFS-e one included.
    find<QPushButton>("bbResFechaDecl1")->click();
    EXPECT_EQ(currentPage()->objectName(), "tsSelDec") << ui.texts().join('|').toStdString();
    EXPECT_EQ(session->db().scalar("select dcmSituacao from DclMensal").toString(), "P");
    // Preparing writes one voucher row.
    EXPECT_EQ(session->db().scalar("select count(*) from GuiaPag").toInt(), 1);
    auto* list = find<QTableView>("dbgDecl");
    EXPECT_EQ(list->model()->index(list->currentIndex().row(), 3).data().toString(), "Preparada");
    // No declaration is open any more, so Fechar is disabled.
    EXPECT_FALSE(act("acDclFechar")->isEnabled());
}

// The voucher of a sent declaration is shown in the preview; one without a
// receipt leaves the command disabled.
TEST_F(Principal, TheVoucherOfASentDeclarationGoesToThePreview) {
    seed([](Database& db) {
        declarant(db, 123420, "11222333000181", "Oficina");
        declaration(db, 123420, 202403, 0, 1, "E");
        declaration(db, 123420, 202404, 0, 1, "E");
        for (int compet : {202403, 202404})
            Insert(db, "GuiaPag",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", compet},
                    {"dcmSeq", 0},
                    {"escTipoEsc", 0},
                    {"escNumSubDecl", 0},
                    {"gpgImpressa", "F"},
                    {"gpgRecBruta", 10000},
                    {"gpgAliq", 0},
                    {"gpgValImp", 1234.56},
                    {"gpgImpTot", 1234.56}});
        // Only March has a receipt.
        Insert(db, "Recibo",
               {{"ctrInscMun", 123420}, {"rcbTipo", "M"}, {"rcbCompet", 202403}, {"rcbDclSeq", 0}});
    });
    // The voucher is computed under a fixed clock, so its codes come out the same on each run; the
    // clock is reset right after the trigger.
    Clock::setFixed(QDateTime(QDate(2024, 4, 5), QTime(9, 0)));
    start();
    QList<GuiaPagamento> shown;
    // Collects each voucher handed to the preview.
    window->previewVoucher = [&](const GuiaPagamento& g) { shown << g; };
    auto* list = find<QTableView>("dbgDecl");
    auto select = [&](const char* competText) {
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data().toString() == competText) list->selectRow(r);
    };
    select("Abr/2024");
    // April was sent but has no receipt, so the voucher command is disabled.
    EXPECT_FALSE(act("acRelGuiaPgto")->isEnabled());
    select("Mar/2024");
    ASSERT_TRUE(act("acRelGuiaPgto")->isEnabled());
    EXPECT_TRUE(act("mniImprimirGuia")->isEnabled());
    find<QWidget>("sbImprGuia");
    act("acRelGuiaPgto")->trigger();
    Clock::setFixed({});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].CodArrecadacao, "325500001234233");
    EXPECT_EQ(shown[0].CodBarras, "81690000012345634332024041004303255000012342");
}

// The print submenu's "Declarações" holds the monthly and annual print
// forms; the monthly one starts on the declaration open in the window, or
// else on the one highlighted in the list.
TEST_F(Principal, ThePrintFormsStartOnTheDeclarationOfTheWindow) {
    seed([](Database& db) {
        declarant(db, 123420, "11222333000181", "Oficina");
        declaration(db, 123420, 202403, 0, 1, "E");
        declaration(db, 123420, 202404, 0, 1, "A");
    });
    start();
    auto* print = find<QMenu>("mniImprimir");
    auto* declaracoes = find<QMenu>("mniImprimirDeclaracoes");
    ASSERT_TRUE(print && declaracoes);
    EXPECT_TRUE(print->actions().contains(declaracoes->menuAction()));
    EXPECT_TRUE(print->actions().contains(act("acRelRecEntrega")));
    // Exactly these two actions, in this order.
    EXPECT_EQ(declaracoes->actions(), QList<QAction*>({act("acRelDclMens"), act("acRelDclAnual")}));

    // The competence of the line the form shows chosen when it opens.
    const auto chosenOnOpening = [&](const char* action) {
        QString chosen;
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            auto* grid = form->findChild<QTableWidget*>("dbgDeclaracoes");
            const auto rows = grid->selectionModel()->selectedRows();
            // Column 2 holds the competence text; no selection, or more than one, leaves the
            // result empty.
            if (rows.size() == 1) chosen = grid->item(rows[0].row(), 2)->text();
            form->reject();
        });
        act(action)->trigger();
        return chosen;
    };
    auto* list = find<QTableView>("dbgDecl");
    for (int r = 0; r < list->model()->rowCount(); ++r)
        if (list->model()->index(r, 0).data().toString() == "Mar/2024") list->selectRow(r);
    // With no declaration open, the highlighted list line decides.
    EXPECT_EQ(chosenOnOpening("acRelDclMens").toStdString(), "Mar/2024");
    open(202404, 0, 1);
    // With April open, the form starts on April.
    EXPECT_EQ(chosenOnOpening("acRelDclMens").toStdString(), "Abr/2024");
}

TEST_F(Principal, AMissingUFMMonthSendsTheUserBackToTheList) {
    seed([](Database& db) {
        declarant(db, 123420, "11222333000181", "Táxi");
        // No UFM row is seeded, so opening this declaration is refused.
        declaration(db, 123420, 202401, 0, 8);
    });
    start();
    open(202401, 0, 8);
    EXPECT_EQ(currentPage()->objectName(), "tsSelDec");
    EXPECT_EQ(ui.texts("warn").last(),
              QString::fromUtf8("A tabela UFM está desatualizada. É necessário atualizar as "
                                "tabelas antes de prosseguir."));
    // The monthly page built no tabs.
    EXPECT_EQ(find<QTabWidget>("pcMensal")->count(), 0);
}

TEST_F(Principal, TheSummaryRecalculatesAnOpenDeclaration) {
    seed([](Database& db) {
        declarant(db, 123420, "11222333000181", "Sociedade");
        declaration(db, 123420, 202401, 0, 7);
        // UFM of 2.5 for January 2024, which the summary shows as 2,5000.
        Insert(db, "UFM", {{"ufmAno", 2024}, {"ufmMes", 1}, {"ufmValMes", 2.5}});
        for (const char* cpf : {"12345678909", "98765432100", "11144477735"})
            Insert(db, "IdProf",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", 202401},
                    {"dcmSeq", 0},
                    {"escTipoEsc", 7},
                    {"escNumSubDecl", 0},
                    {"prfCNPJCPF", cpf},
                    {"prfNome", "Prof"}});
    });
    start();
    open(202401, 0, 7);
    act("acDclResumo")->trigger();
    EXPECT_EQ(currentPage()->objectName(), "tsResumo");
    // Recalculation is offered on the summary of an open declaration.
    EXPECT_TRUE(act("acRecalcula")->isEnabled());
    EXPECT_EQ(find<QLabel>("lbl_escImpRespProp")->text(), "262,50");
    // The three professionals seeded are counted.
    EXPECT_EQ(find<QLabel>("lbl_escNumVeicProf")->text(), "3");
    EXPECT_EQ(find<QLabel>("lbl_dcmValUFM")->text(), "2,5000");
    screenshot("resumo-calculo");
    find<QTabWidget>("pcResumo")->setCurrentIndex(1);
    EXPECT_EQ(find<QLabel>("lbl_dcmTotRec")->text(), "262,50");
    screenshot("resumo-geral");
    find<QPushButton>("bbVoltarResumo")->click();
    EXPECT_EQ(currentPage()->objectName(), "tsMensal");
    // Away from the summary, recalculation is disabled.
    EXPECT_FALSE(act("acRecalcula")->isEnabled());
}

TEST_F(Principal, BackOfficeModeHidesWhatItNeverUses) {
    TestHome server;
    QDir().mkpath(server.home().dados());
    {
        // The direct connection is destroyed at the end of the block, before the window opens that
        // database.
        auto db = server.openDirect();
        vardo::test::BuildDatabaseAtVersion(*db, 14);
        declarant(*db, 123420, "11222333000181", "Um");
        declarant(*db, 500011, "44555666000181", "Dois");
        declaration(*db, 123420, 202401, 0, 1, "E");
    }
    // The ini points the window at the other home's data folder; this setup is what the test names
    // back-office mode.
    home.writeFile("VARDOnet.ini",
                   ("[DADOS_BANCO]\nPATH=" + server.home().dados() + "\n").toUtf8());
    start();
    window->chooseDeclarant(123420);
    ASSERT_EQ(currentPage()->objectName(), "tsSelDec");
    for (const char* name : {"bbNovaDeclaracao", "bbExcluirDeclaracao", "bbAlteraTipo"})
        EXPECT_FALSE(find<QWidget>(name)->isVisible()) << name;
    // Opening is still offered.
    EXPECT_TRUE(find<QWidget>("bbAbrirDeclaracao")->isVisible());
    for (const char* name : {"mniNovoContrib", "mniExclContrib", "mniNovaDeclaracao", "acDclFechar",
                             "mniRepararTabelas", "mniCorrigirSituacao", "mniRecuperarCopia"})
        EXPECT_FALSE(act(name)->isVisible()) << name;
    EXPECT_TRUE(act("mniExportarEnviadas")->isVisible());
    // Still hidden after moving between pages.
    act("acCadSelContrib")->trigger();
    // Still hidden after moving between pages.
    EXPECT_FALSE(find<QWidget>("bbCadastrarNovo")->isVisible());
    window->chooseDeclarant(123420);
    EXPECT_FALSE(find<QWidget>("bbNovaDeclaracao")->isVisible());
    screenshot("xalm-declaracoes");
}

}  // namespace

namespace {

TEST(SelTomPrest, FindsAndReturnsTheChosenTaker) {
    TestHome home;
    auto s = home.session();
    ASSERT_TRUE(s->start());
    Insert(s->db(), "CadTomPrest",
           {{"ctrInscMun", 123420},
            {"tpsSeq", 1},
            {"tpsTipo", "T"},
            {"tpsNome", "Cliente"},
            {"tpsCNPJCPF", "11222333000181"},
            {"tpsInscMun", 123420}});
    // A taker known by CNPJ only shows no registration, not 000000-0-0.
    Insert(s->db(), "CadTomPrest",
           {{"ctrInscMun", 123420},
            {"tpsSeq", 2},
            {"tpsTipo", "T"},
            {"tpsNome", "Sem Inscricao"},
            {"tpsCNPJCPF", "12345678000195"}});
    // Opened on declarant 123420.
    TfmSelTomPrest dialog(s->db(), 123420, 0, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("VARDO - Seleção de Tomadores"));
    EXPECT_EQ(dialog.list()->rowCount(), 11);
    // Maps each shown name to its registration column.
    QMap<QString, QString> registrations;
    const QAbstractItemModel* shown = dialog.findChild<QTableView*>()->model();
    for (int r = 0; r < shown->rowCount(); ++r)
        registrations.insert(shown->index(r, 2).data().toString(),
                             shown->index(r, 0).data().toString());
    EXPECT_EQ(registrations.value("Cliente"), "001234-2-0");
    // The default tells a missing row apart from an empty registration.
    EXPECT_EQ(registrations.value("Sem Inscricao", "(absent)"), "");
    dialog.show();
    // box(2) is the search box over column 2, the names; cli finds Cliente, ignoring case.
    QTest::keyClicks(dialog.list()->box(2), "cli");
    ASSERT_NE(dialog.list()->current(), nullptr);
    EXPECT_EQ(dialog.list()->current()->nome, "Cliente");
    dialog.findChild<QPushButton*>("bbSelecionar")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The selection gives the taker's registration and CNPJ.
    EXPECT_EQ(dialog.selected(),
              std::make_optional(std::make_pair(123420, QStringLiteral("11222333000181"))));
}

}  // namespace

namespace {

// The welcome text walks the month in the order it is done: the voucher is
// printed once the declaration was prepared and sent.
TEST(Welcome, TheStepsComeInTheOrderTheyAreDone) {
    const QString text = FirstRunHelpText(QDir::tempPath() + "/no-such-folder");
    // indexOf gives -1 when a word is missing. Only prepare is asserted non-negative; the two
    // ordering checks then also fail if either later word is missing.
    const auto prepare = text.indexOf("Preparar");
    const auto send = text.indexOf("Enviar");
    const auto voucher = text.indexOf("Guia de Pagamento");
    ASSERT_GE(prepare, 0);
    EXPECT_LT(prepare, send);
    EXPECT_LT(send, voucher);
}

// A question whose Yes abandons the work shows the warning icon, and Enter
// answers No.
TEST(Dialogs, AWarningQuestionDefaultsToNo) {
    // The Portuguese button texts need the Qt translation file.
    ASSERT_TRUE(LoadQtTranslations()) << "qtbase_pt_BR.qm is not installed";
    WidgetInteraction ui;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString defaultText;
    // Runs inside the question's event loop, reads the box, then presses Return on it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Return took the default button, which answered No.
    EXPECT_FALSE(
        ui.confirm("Deseja complementar sua declaração?", Interaction::Buttons::YesNoWarning));
    EXPECT_EQ(icon, QMessageBox::Warning);
    // The mnemonic ampersand is removed before comparing.
    EXPECT_EQ(defaultText.remove('&'), QString::fromUtf8("Não"));
}

TEST(Dialogs, SpeakPortuguese) {
    ASSERT_TRUE(LoadQtTranslations()) << "qtbase_pt_BR.qm is not installed";
    QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Sim");
    QMessageBox cancel(QMessageBox::Question, "t", "q", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(cancel.button(QMessageBox::Cancel)->text(), "Cancelar");
}

TEST(Calculadora, TakesTheExampleOfTheReadme) {
    TfmCalculadora calc;
    calc.show();
    auto* expr = calc.findChild<QLineEdit*>("edExpressao");
    // Decimal comma and thousands dot: 1234.50 × 5 / 100 = 61.725.
    QTest::keyClicks(expr, "1.234,50 * 5 / 100");
    QTest::keyClick(expr, Qt::Key_Return);
    // Shown with a decimal comma and four places.
    EXPECT_EQ(calc.findChild<QLabel*>("laResultado")->text(), "61,7250");
}

// The services-provided tab offers the NFS-e import while the open
// declaration may be changed, and shows it disabled once it was sent.
TEST_F(Principal, TheNFSeImportFollowsWhetherTheDeclarationMayChange) {
    seed([](Database& db) {
        declarant(db, 123420, "11222333000181", "Prestadora");
        declaration(db, 123420, 202401, 0, 1, "E");
        declaration(db, 123420, 202402, 0, 1);
    });
    start();
    window->chooseDeclarant(123420);
    // Sent January: import disabled. Open February: enabled.
    for (const auto& [compet, editable] : {std::pair{202401, false}, std::pair{202402, true}}) {
        act("acDclMensal")->trigger();
        open(compet, 0, 1);
        auto* tabs = find<QTabWidget>("pcMensal");
        ASSERT_EQ(tabs->tabText(0), QString::fromUtf8("Serviços Prestados"));
        auto* importar = tabs->widget(0)->findChild<QPushButton*>("bbImportarNFSe");
        ASSERT_TRUE(importar) << compet;
        EXPECT_EQ(importar->text(), "Importar NFS-e");
        EXPECT_EQ(importar->isEnabled(), editable) << compet;
        // Services taxed elsewhere are no invoices of the municipality's own.
        EXPECT_FALSE(tabs->widget(1)->findChild<QPushButton*>("bbImportarNFSe"));
    }
}

}  // namespace
