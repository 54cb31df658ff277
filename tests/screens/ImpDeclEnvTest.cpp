/*
 * Tests the form that lists a declarant's sent declarations for printing. It seeds two declarants
 * with declarations in mixed states, opens the form on one declaration and reads the grid's texts.
 * It then hands the form a callback that captures the keys it would print.
 */
#include "TestHome.h"

#include "ImpDeclEnv.h"
#include "Session.h"
#include "db/Database.h"

#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// Only the declarant's sent declarations are listed, newest first, with the
// declaration open in the window chosen; the chosen ones go to the report.
TEST(ImpDeclEnv, ListsTheSentDeclarationsWithTheOpenOneChosen) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    Database& db = session->db();
    Insert(db, "CadContrib", {{"ctrInscMun", 123420}, {"ctrNome", "Loja Um"}});
    Insert(db, "CadContrib", {{"ctrInscMun", 500011}, {"ctrNome", "Outra"}});
    struct Row {
        int insc, compet, seq;
        const char* sit;
    } rows[] = {{123420, 202406, 0, "E"},
                {123420, 202407, 0, "E"},
                {123420, 202407, 21, "E"},
                {123420, 202408, 0, "P"},
                {500011, 202407, 0, "E"}};
    // Only the "E" rows of declarant 123420 should appear; the "P" row for 202408 and the other
    // declarant's row are left out.
    for (const Row& r : rows)
        Insert(db, "DclMensal",
               {{"ctrInscMun", r.insc},
                {"dcmCompet", r.compet},
                {"dcmSeq", r.seq},
                {"dcmSituacao", r.sit},
                {"dcmEntregue", "V"}});
    // Declarant 123420, competence 202407 and sequence 0 name the declaration that starts out
    // chosen.
    TfmImpDeclEnv form(*session, 123420, 202407, 0);
    auto* grid = form.findChild<QTableWidget*>("dbgDeclaracoes");
    ASSERT_TRUE(grid);
    QStringList shown;
    for (int r = 0; r < grid->rowCount(); ++r)
        shown << grid->item(r, 2)->text() + " " + grid->item(r, 3)->text() + " " +
                     grid->item(r, 4)->text();
    // The newest competence comes first; within 202407, sequence 21, shown as Retificadora,
    // precedes sequence 0.
    EXPECT_EQ(shown, QStringList({"Jul/2024 Retificadora Enviada", "Jul/2024 Normal Enviada",
                                  "Jun/2024 Normal Enviada"}));
    EXPECT_EQ(grid->item(0, 0)->text().toStdString(), "001234-2-0");
    ASSERT_EQ(form.escolhidas().size(), 1u);
    EXPECT_EQ(form.escolhidas()[0].seq, 0);
    EXPECT_EQ(form.escolhidas()[0].compet, 202407);
    auto* imprimir = form.findChild<QPushButton*>("bbImprimir");
    // Without a print callback, the button stays disabled.
    EXPECT_FALSE(imprimir->isEnabled());
    // With the window's report the chosen declarations go to it.
    std::vector<DeclarationKey> printed;
    form.setImpressora([&](const std::vector<DeclarationKey>& keys) { printed = keys; });
    ASSERT_TRUE(imprimir->isEnabled());
    // selectRow replaces the starting choice and the Select flag adds row 2, so two keys reach the
    // callback in grid order: 202407/21, then 202406/0.
    grid->selectRow(0);
    grid->selectionModel()->select(grid->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    imprimir->click();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0].seq, 21);
    EXPECT_EQ(printed[1].compet, 202406);
}

}  // namespace
