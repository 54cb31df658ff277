/*
 * Checks the declaration-deletion form on a home seeded with one declarant and four monthly
 * declarations. It finds the grid and the button by object name and drives the grid's selection
 * model directly rather than with the mouse. The answer to the deletion confirmation is queued on
 * the home's ui before the click.
 */
#include "TestHome.h"

#include "ExcDcl.h"
#include "Session.h"
#include "db/Database.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// "&Apagar" follows the chosen rows: enabled while one or more are chosen,
// and after deleting them the list shows what is left, nothing chosen.
TEST(ExcDcl, ApagarIsEnabledWhileRowsAreChosen) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    Database& db = session->db();
    Insert(db, "CadContrib", {{"ctrInscMun", 123420}, {"ctrNome", "Alfa Ltda"}});
    // Of these four rows, the grid is expected to list only two, so the rows it hides also show
    // that deleting leaves alone any row it never listed.
    for (const auto& [compet, situacao] : {std::pair{201805, "E"}, std::pair{201806, "E"},
                                           std::pair{202406, "E"}, std::pair{202407, "A"}})
        Insert(db, "DclMensal",
               {{"ctrInscMun", 123420},
                {"dcmCompet", compet},
                {"dcmSeq", 0},
                {"dcmSituacao", situacao}});

    TfmExcDcl form(*session);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("VARDO - Exclusão de Declarações"));
    auto* grid = form.findChild<QTableWidget*>("dbgDeclaracoes");
    auto* apagar = form.findChild<QPushButton*>("bbApagar");
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(apagar, nullptr);
    EXPECT_EQ(apagar->text(), "&Apagar");
    ASSERT_EQ(grid->rowCount(), 2);  // 201805 and the open 202407
    // Column 2 shows competence 201805 as "Mai/2018", and column 1 gives the kind, "Mensal" here.
    EXPECT_EQ(grid->item(0, 2)->text(), "Mai/2018");
    EXPECT_EQ(grid->item(1, 1)->text(), "Mensal");
    EXPECT_FALSE(apagar->isEnabled());

    auto* selection = grid->selectionModel();
    // The Rows flag widens the single index to its whole row, which is what selectedRows counts.
    const auto rows = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    selection->select(grid->model()->index(0, 0), rows);
    EXPECT_TRUE(apagar->isEnabled());
    selection->select(grid->model()->index(1, 0), rows);
    EXPECT_EQ(selection->selectedRows().size(), 2);
    EXPECT_TRUE(apagar->isEnabled());
    selection->clearSelection();
    EXPECT_FALSE(apagar->isEnabled());

    // Row 1 is the open 202407 declaration, the only one deleted below.
    selection->select(grid->model()->index(1, 0), rows);
    // The yes is queued before the click so the confirmation asked during the click finds an
    // answer waiting.
    home.ui().answerConfirm(true);
    apagar->click();
    // Only 202407 is gone; 201806 and 202406, never listed in the grid, stay in the table.
    EXPECT_EQ(Column(db, "select dcmCompet from DclMensal order by dcmCompet"),
              (QStringList{"201805", "201806", "202406"}));
    // The grid is reloaded without the deleted row, and with nothing chosen the button is disabled
    // again.
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_FALSE(apagar->isEnabled());
}

}  // namespace
