/*
 * Tests three print-selection screens: monthly declarations, annual declarations and delivery
 * receipts. Each test seeds one declarant's rows, plus one row of a second declarant that must
 * stay out of the list, and opens a screen positioned on a given key. It then checks the column
 * texts and order, the filter and the first chosen row. The print button stays off until a printer
 * callback is set. Ctrl+clicks add rows, and the test checks which keys, in grid order, reach the
 * callback.
 */
#include "TestHome.h"

#include "ImpDclAnual.h"
#include "ImpDclMensal.h"
#include "ImpRecEntDcl.h"
#include "Session.h"
#include "db/Database.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vardo;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// The declarant every screen is opened for; it is shown in the grid as 001234-2-0.
constexpr int kInsc = 123420;

// Reads one column top to bottom; every cell must hold an item, since item() is dereferenced
// unchecked.
QStringList Column(QTableWidget* grid, int c) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r) out << grid->item(r, c)->text();
    return out;
}

// Header texts left to right; each column must have a header item.
QStringList Headers(QTableWidget* grid) {
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c) out << grid->horizontalHeaderItem(c)->text();
    return out;
}

// Rows count as selected only when the whole row is; they are sorted so the checks do not depend
// on click order.
std::vector<int> SelectedRows(QTableWidget* grid) {
    std::vector<int> rows;
    for (const QModelIndex& i : grid->selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Each test gets a fresh home and session, with two declarants: kInsc and 500011, whose rows act
// as noise.
class PrintForms : public ::testing::Test {
protected:
    void SetUp() override {
        session = home.session();
        // A failed start aborts the test before any insert.
        ASSERT_TRUE(session->start());
        Insert(db(), "CadContrib", {{"ctrInscMun", kInsc}, {"ctrNome", "Loja Um"}});
        Insert(db(), "CadContrib", {{"ctrInscMun", 500011}, {"ctrNome", "Outra"}});
    }
    Database& db() { return session->db(); }
    // Ctrl+click on a row adds it to the choice.
    static void addRow(QTableWidget* grid, int row) {
        // The click goes to the centre of the row's first cell; each test shows the form before
        // calling this, so the cell has laid-out geometry.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          grid->visualItemRect(grid->item(row, 0)).center());
    }

    TestHome home;
    std::unique_ptr<Session> session;
};

// The monthly form: its columns, "Todas" first, positioned on the declaration
// given; a move chooses only the row reached; the printer gets the chosen
// keys, and the current row is chosen again after printing.
TEST_F(PrintForms, MonthlyDeclarations) {
    // Competences are yyyymm. Seq 0 lists as Normal and 21 as Retificadora, and the situations E,
    // A, P and F list as Enviada, Aberta, Preparada and Fechada.
    const struct {
        int compet, seq;
        const char* sit;
    } rows[] = {{202406, 0, "E"}, {202407, 0, "A"}, {202407, 21, "P"}, {202408, 0, "F"}};
    for (const auto& r : rows)
        Insert(db(), "DclMensal",
               {{"ctrInscMun", kInsc},
                {"dcmCompet", r.compet},
                {"dcmSeq", r.seq},
                {"dcmSituacao", r.sit},
                {"dcmEntregue", "F"}});
    // Same competence for the other declarant; the grid must still hold only four rows.
    Insert(db(), "DclMensal",
           {{"ctrInscMun", 500011}, {"dcmCompet", 202407}, {"dcmSeq", 0}, {"dcmSituacao", "A"}});
    // The grid sorts by competence and then seq, both descending: Ago, Jul/21, Jul/0, Jun. So the
    // start key 202407/0 lands on row 2.
    TfmImpDclMensal form(*session, kInsc, DeclarationKey{kInsc, 202407, 0});
    EXPECT_EQ(form.windowTitle().toStdString(), "VARDO - Impressão de Declaração Mensal");
    auto* grid = form.findChild<QTableWidget*>("dbgDeclaracoes");
    auto* filtro = form.findChild<QComboBox*>("cbFiltro");
    auto* imprimir = form.findChild<QPushButton*>("bbImprimir");
    ASSERT_TRUE(grid && filtro && imprimir);
    EXPECT_EQ(Headers(grid), QStringList({"Inscr. Municipal", "Nome Empresarial / Nome",
                                          "Competência", "Tipo", "Situação"}));
    EXPECT_EQ(filtro->currentText().toStdString(), "Todas");
    EXPECT_EQ(Column(grid, 2), QStringList({"Ago/2024", "Jul/2024", "Jul/2024", "Jun/2024"}));
    EXPECT_EQ(Column(grid, 3), QStringList({"Normal", "Retificadora", "Normal", "Normal"}));
    EXPECT_EQ(Column(grid, 4), QStringList({"Fechada", "Preparada", "Aberta", "Enviada"}));
    EXPECT_EQ(grid->item(0, 0)->text().toStdString(), "001234-2-0");
    EXPECT_EQ(SelectedRows(grid), std::vector<int>({2}));
    EXPECT_EQ(grid->currentRow(), 2);

    // Without a printer nothing can be printed.
    EXPECT_FALSE(imprimir->isEnabled());
    std::vector<std::vector<DeclarationKey>> printed;
    // Setting the callback is what enables the print button; it captures the key list of each
    // print.
    form.setImpressora([&](const std::vector<DeclarationKey>& k) { printed.push_back(k); });
    ASSERT_TRUE(imprimir->isEnabled());

    form.show();
    // Ctrl+click on row 0 (Ago/2024) adds to the start row, giving rows 0 and 2.
    addRow(grid, 0);
    EXPECT_EQ(SelectedRows(grid), std::vector<int>({0, 2}));
    imprimir->click();
    ASSERT_EQ(printed.size(), 1u);
    ASSERT_EQ(printed[0].size(), 2u);
    // Keys follow grid order: row 0 (202408) comes before row 2 (202407, seq 0).
    EXPECT_EQ(printed[0][0].compet, 202408);
    EXPECT_EQ(printed[0][1].compet, 202407);
    EXPECT_EQ(printed[0][1].seq, 0);
    EXPECT_EQ(printed[0][1].inscMun, kInsc);
    // After printing only the current row stays chosen.
    EXPECT_EQ(SelectedRows(grid), std::vector<int>({grid->currentRow()}));

    // With rows 2 and 3 chosen, a plain Up from current row 3 leaves only row 2.
    addRow(grid, 3);
    ASSERT_EQ(SelectedRows(grid).size(), 2u);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(SelectedRows(grid), std::vector<int>({2}));

    // The filter keeps one state; the list stays on the declaration it was on
    // when that one is still listed.
    filtro->setCurrentText("Abertas");
    EXPECT_EQ(Column(grid, 4), QStringList({"Aberta"}));
    EXPECT_EQ(SelectedRows(grid), std::vector<int>({0}));
    // Back to all rows, the current row returns to 202407/0 at row 2.
    filtro->setCurrentText("Todas");
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->currentRow(), 2);
}

TEST_F(PrintForms, AnnualDeclarations) {
    // The Tipo column comes from dcaFinalidade, not seq: 1, 2 and 3 list as Normal, Baixa and
    // Retificadora.
    const struct {
        int ano, seq;
        const char* sit;
        QVariant finalidade;
    } rows[] = {{2022, 0, "F", 1}, {2023, 0, "F", 2}, {2023, 1, "A", 3}};
    for (const auto& r : rows)
        Insert(db(), "DclAnual",
               {{"ctrInscMun", kInsc},
                {"dcaAnoBase", r.ano},
                {"dcaSeq", r.seq},
                {"dcaSituacao", r.sit},
                {"dcaFinalidade", r.finalidade}});
    // Sorted by year and then seq, descending: 2023/1, 2023/0, 2022. So the start key 2023/0 is
    // row 1.
    TfmImpDclAnual form(*session, kInsc, DeclaracaoAnualKey{kInsc, 2023, 0});
    EXPECT_EQ(form.windowTitle().toStdString(), "VARDO - Impressão de Declaração Anual");
    auto* grid = form.findChild<QTableWidget*>("dbgDeclaracoes");
    auto* filtro = form.findChild<QComboBox*>("cbFiltro");
    auto* imprimir = form.findChild<QPushButton*>("bbImprimir");
    ASSERT_TRUE(grid && filtro && imprimir);
    EXPECT_EQ(Headers(grid), QStringList({"Inscr. Municipal", "Nome Empresarial / Nome", "Ano Base",
                                          "Tipo", "Situação"}));
    QStringList filtros;
    for (int i = 0; i < filtro->count(); ++i) filtros << filtro->itemText(i);
    EXPECT_EQ(filtros, QStringList({"Abertas", "Fechadas", "Todas"}));
    EXPECT_EQ(filtro->currentText().toStdString(), "Todas");
    EXPECT_EQ(Column(grid, 1), QStringList({"Loja Um", "Loja Um", "Loja Um"}));
    EXPECT_EQ(Column(grid, 2), QStringList({"2023", "2023", "2022"}));
    EXPECT_EQ(Column(grid, 3), QStringList({"Retificadora", "Baixa", "Normal"}));
    EXPECT_EQ(Column(grid, 4), QStringList({"Aberta", "Fechada", "Fechada"}));
    EXPECT_EQ(SelectedRows(grid), std::vector<int>({1}));
    EXPECT_FALSE(imprimir->isEnabled());

    std::vector<DeclaracaoAnualKey> printed;
    // This callback replaces the list on each print instead of collecting prints.
    form.setImpressora([&](const std::vector<DeclaracaoAnualKey>& k) { printed = k; });
    // Fechadas drops 2023/1, leaving 2023/0 (still chosen, now row 0) and 2022.
    filtro->setCurrentText("Fechadas");
    EXPECT_EQ(Column(grid, 2), QStringList({"2023", "2022"}));
    form.show();
    // Adds 2022, so the print carries 2023/0 first and then 2022.
    addRow(grid, 1);
    imprimir->click();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0].anoBase, 2023);
    EXPECT_EQ(printed[0].seq, 0);
    EXPECT_EQ(printed[1].anoBase, 2022);
}

// Without a declaration to start on, the first receipt is the one chosen.
TEST_F(PrintForms, Receipts) {
    // An annual declaration for 2023 alongside the annual receipt.
    Insert(db(), "DclAnual",
           {{"ctrInscMun", kInsc}, {"dcaAnoBase", 2023}, {"dcaSeq", 0}, {"dcaFinalidade", 1}});
    // Type M, A or P lists as Mensal, Anual and Ped. Est.; a nonzero rcbDclSeq lists as
    // Complementar.
    const struct {
        const char* tipo;
        int compet, seq;
    } rows[] = {{"M", 202407, 0}, {"M", 202407, 5}, {"A", 2023, 0}, {"P", 202405, 0}};
    for (const auto& r : rows)
        Insert(db(), "Recibo",
               {{"ctrInscMun", kInsc},
                {"rcbTipo", r.tipo},
                {"rcbCompet", r.compet},
                {"rcbDclSeq", r.seq},
                {"rcbNome", "Loja Um"},
                {"rcbDtHrRec", QDateTime(QDate(2024, 8, 5), QTime(9, 0))}});
    // A receipt of the other declarant; it must not appear among the four rows.
    Insert(db(), "Recibo",
           {{"ctrInscMun", 500011}, {"rcbTipo", "M"}, {"rcbCompet", 202407}, {"rcbDclSeq", 0}});
    {
        // With no start key, the first row is chosen; this screen has no filter combo.
        TfmImpRecEntDcl form(*session, kInsc, std::nullopt);
        auto* grid = form.findChild<QTableWidget*>("dbgRecibos");
        ASSERT_TRUE(grid);
        EXPECT_EQ(SelectedRows(grid), std::vector<int>({0}));
        EXPECT_FALSE(form.findChild<QComboBox*>("cbFiltro"));
    }
    // Rows list Mensal 202407/5, Mensal 202407/0, Ped. Est. 202405 and Anual 2023, so the annual
    // receipt is row 3.
    TfmImpRecEntDcl form(*session, kInsc, ChaveRecibo{kInsc, "A", 2023, 0});
    EXPECT_EQ(form.windowTitle().toStdString(),
              "VARDO - Impressão do Recibo de Entrega da Declaração");
    auto* grid = form.findChild<QTableWidget*>("dbgRecibos");
    auto* imprimir = form.findChild<QPushButton*>("bbImprimir");
    ASSERT_TRUE(grid && imprimir);
    EXPECT_EQ(imprimir->text().toStdString(), "&Visualizar/Imprimir");
    EXPECT_EQ(Headers(grid),
              QStringList({"Declaração", "Insc. Municipal", "Nome Empresarial / Nome",
                           "Competência", "Remessa", "Tipo"}));
    EXPECT_EQ(Column(grid, 0), QStringList({"Mensal", "Mensal", "Ped. Est.", "Anual"}));
    EXPECT_EQ(Column(grid, 3), QStringList({"Jul/2024", "Jul/2024", "Mai/2024", "2023"}));
    // Receipt date and time are shown as dd/MM/yyyy hh:mm:ss.
    EXPECT_EQ(Column(grid, 4).first().toStdString(), "05/08/2024 09:00:00");
    EXPECT_EQ(Column(grid, 5), QStringList({"Complementar", "Normal", "Normal", "Normal"}));
    EXPECT_EQ(SelectedRows(grid), std::vector<int>({3}));
    EXPECT_FALSE(imprimir->isEnabled());

    std::vector<ChaveRecibo> printed;
    form.setImpressora([&](const std::vector<ChaveRecibo>& k) { printed = k; });
    form.show();
    addRow(grid, 1);
    imprimir->click();
    // Row 1 and start row 3, in grid order.
    EXPECT_EQ(printed, std::vector<ChaveRecibo>({{kInsc, "M", 202407, 0}, {kInsc, "A", 2023, 0}}));
}

}  // namespace
