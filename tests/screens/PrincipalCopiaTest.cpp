/*
 * Runs the main window's database maintenance commands, reorganization and table repair, on a
 * window that has finished starting. SetUp seeds two declarants through a session that exists only
 * for that. It then builds the session and window the tests use, so the window starts on data
 * already committed.
 */
#include "TestHome.h"

#include "Principal.h"

#include <QAction>
#include <QDir>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// The database maintenance commands of the main window, run on a started window.
class PrincipalCopia : public ::testing::Test {
protected:
    void SetUp() override {
        {
            // This session is destroyed at the end of the block, before the window's own session
            // is created on the same home.
            auto s = home.session();
            ASSERT_TRUE(s->start());
            Insert(s->db(), "CadContrib", {{"ctrInscMun", 1000}, {"ctrNome", "Loja Um"}});
            Insert(s->db(), "CadContrib", {{"ctrInscMun", 2000}, {"ctrNome", "Loja Dois"}});
        }
        session = std::make_unique<Session>(home.home(), Settings(), ui);
        window = std::make_unique<TfmPrincipal>(*session, ui);
        // The first-run help is answered false, and nothing is shown.
        window->firstRunHelp = [](const QString&) { return false; };
        window->show();
        // Waits up to 5000 ms for the window to report it has started.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->started(); }, 5000));
    }
    QAction* act(const char* name) { return window->findChild<QAction*>(QLatin1String(name)); }
    // Object name of the main stacked widget's current page, such as tsSelDec for the declaration
    // list.
    QString page() {
        return window->findChild<QStackedWidget*>("pcPrinc")->currentWidget()->objectName();
    }

    TestHome home;
    RecordingInteraction ui;
    std::unique_ptr<Session> session;
    std::unique_ptr<TfmPrincipal> window;
};

TEST_F(PrincipalCopia, ReorganizationRebuildsAndTheWindowShowsTheDeclarantList) {
    window->chooseDeclarant(2000);
    ASSERT_EQ(page(), "tsSelDec");
    EXPECT_TRUE(act("mniRecuperarCopia")->isEnabled());
    // Yes to the reorganization question.
    ui.answerConfirm(true);
    act("mniReorganizacao")->trigger();
    EXPECT_TRUE(ui.texts("inform").contains("Reorganização executada com sucesso!"))
        << ui.texts().join('\n').toStdString();
    // Though a declarant was chosen before, the window comes back on the declarant list, with both
    // declarants intact.
    EXPECT_EQ(page(), "tsSelContri");
    EXPECT_EQ(Column(session->db(), "select ctrNome from CadContrib order by ctrInscMun"),
              QStringList({"Loja Um", "Loja Dois"}));
    // One backup named VARDO_CS_*.bkp lands in the copies folder.
    EXPECT_EQ(QDir(home.home().copias()).entryList({"VARDO_CS_*.bkp"}).size(), 1);

    // Answering No changes nothing.
    ui.answerConfirm(false);
    // Answered No, so no second backup appears.
    act("mniReorganizacao")->trigger();
    EXPECT_EQ(QDir(home.home().copias()).entryList({"VARDO_CS_*.bkp"}).size(), 1);
}

TEST_F(PrincipalCopia, RepairTablesTellsTheOutcome) {
    // Table repair reports its outcome as a single informative message.
    act("mniRepararTabelas")->trigger();
    EXPECT_EQ(ui.texts("inform").last(),
              "Verificação das tabelas concluída: nenhum problema foi encontrado. Os índices das "
              "tabelas foram reconstruídos.");
}

}  // namespace
