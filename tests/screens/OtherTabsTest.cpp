/*
 * Checks three entry screens built by EntryFrame: the micro-enterprise months of other revenue,
 * the professionals list, and the values paid in other vouchers. Each test starts a fresh session
 * and seeds declarations through Declaracao. It then opens the frame with a Tela code and a
 * five-value key, and inspects the grid model's flags, background brush and texts, or the frame's
 * labels.
 */
#include "TestHome.h"

#include "DatasetModel.h"
#include "EntryForm.h"
#include "EntryGrid.h"
#include "FrameWidget.h"
#include "db/Dataset.h"
#include "model/Bookkeeping.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// Seeds a monthly declaration and its bookkeeping row for declarant 123420, with the same state on
// both. It is always marked not delivered and always carries a UFM value of 123.4567, which the
// professionals test expects to see as 123,4567.
void Declaracao(Database& db, int compet, int seq, int tipo, const char* state, double totRec = 0) {
    Insert(db, "DclMensal",
           {{"ctrInscMun", 123420},
            {"dcmCompet", compet},
            {"dcmSeq", seq},
            {"dcmSituacao", state},
            {"dcmEntregue", "F"},
            {"dcmTotRec", totRec},
            {"dcmValUFM", 123.4567}});
    // The Escrit key repeats the declaration's and adds the type and sub-declaration 0, giving the
    // same five values EntryFrame is opened with.
    Insert(db, "Escrit",
           {{"ctrInscMun", 123420},
            {"dcmCompet", compet},
            {"dcmSeq", seq},
            {"escTipoEsc", tipo},
            {"escNumSubDecl", 0},
            {"escSituacao", state}});
}

// "Outras Receitas" shows the year's months; only the open declaration's row
// takes typing, the others drawn like the window, and "Incluir" adds no
// second row of its own; the year's total in UFM stands below.
TEST(OtherTabs, TheMicroEnterprisesMonthsShowOnlyItsOwnRowOpen) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    Database& db = session->db();
    // January is sent (E) and February open (A). The frame is opened on February, so only
    // February's row may take typing.
    Declaracao(db, 202401, 0, TipoEsc::MicEmp, "E");
    Declaracao(db, 202402, 0, TipoEsc::MicEmp, "A");
    // January's stored row supplies the 12.5 UFM that the total label reports.
    Insert(db, "OutRecMicEmp",
           {{"ctrInscMun", 123420},
            {"dcmCompet", 202401},
            {"dcmSeq", 0},
            {"escTipoEsc", TipoEsc::MicEmp},
            {"escNumSubDecl", 0},
            {"micRecTotUFM", 12.5}});
    RecordingInteraction ui;
    // Key order: registration, competence, sequence, type, sub-declaration.
    EntryFrame frame(*session, ui, Tela::OutRecME, {123420, 202402, 0, TipoEsc::MicEmp, 0});
    frame.show();
    // The open month's row is added when the frame is entered, which happens only after pending
    // events run; before this call the count would not yet be 2.
    QApplication::processEvents();  // entering gives the month its row
    DatasetModel* model = frame.grid()->model();
    ASSERT_EQ(model->rowCount(), 2);
    const int com = frame.definition().columnOf("micRecCom");
    const int serv = frame.definition().columnOf("micRecServ");
    // Row 0 is January, the sent month: read-only and painted with the palette's button brush,
    // like the window.
    EXPECT_FALSE(model->flags(model->index(0, com)) & Qt::ItemIsEditable);
    EXPECT_EQ(model->data(model->index(0, com), Qt::BackgroundRole).value<QBrush>(),
              QApplication::palette().brush(QPalette::Button));
    EXPECT_TRUE(model->flags(model->index(1, com)) & Qt::ItemIsEditable);
    // In the open row, micRecCom takes input while micRecServ stays read-only.
    EXPECT_FALSE(model->flags(model->index(1, serv)) & Qt::ItemIsEditable);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), "Jan/2024");

    // The month already has its row, so Incluir must add nothing and show no message.
    frame.findChild<QPushButton*>("bbIncluir")->click();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('\n').toStdString();
    // Only January's 12.5 counts, shown with a decimal comma and two places.
    EXPECT_EQ(frame.findChild<QLabel*>("laUFMAcumulada")->text(), "Total de UFM acumulada: 12,50");
}

// The professionals list counts its rows as they come and shows the month's
// UFM; the partner mark takes typing only in a rectifying declaration.
TEST(OtherTabs, TheProfessionalsListCountsItsRows) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    Database& db = session->db();
    // The same competence with sequence 0 and then 21; only with 21 is prfSocio expected to be
    // editable.
    for (int seq : {0, 21}) {
        Declaracao(db, 202401, seq, TipoEsc::SocProf, "A");
        RecordingInteraction ui;
        EntryFrame frame(*session, ui, Tela::AlFxProf, {123420, 202401, seq, TipoEsc::SocProf, 0});
        auto* count = frame.findChild<QLabel*>("laNumProf");
        ASSERT_TRUE(count);
        // The count starts at zero before any row is posted.
        EXPECT_EQ(count->text(), QString::fromUtf8("Nº de Profissionais: 0"));
        EXPECT_EQ(frame.findChild<QLabel*>("laValUFM")->text(),
                  QString::fromUtf8("Valor da UFM no mês: 123,4567"));
        // Appending and posting through the frame's dataset updates the count label without a
        // reload.
        Dataset& ds = frame.dataset();
        ds.append();
        ds.setText("prfCNPJCPF", "11144477735");
        ds.setText("prfNome", "Bruno");
        ds.setText("prfForm", "Dentista");
        ds.post();
        EXPECT_EQ(count->text(), QString::fromUtf8("Nº de Profissionais: 1"));
        DatasetModel* model = frame.grid()->model();
        const int socio = frame.definition().columnOf("prfSocio");
        // Editable exactly when the sequence is 21; the streamed seq names the failing pass.
        EXPECT_EQ(bool(model->flags(model->index(0, socio)) & Qt::ItemIsEditable), seq == 21)
            << seq;
    }
}

// "Valores pagos em outras guias" shows, under its value, the competence's
// other declarations with their state and total to pay.
TEST(OtherTabs, TheValuePaidStandsOverTheOtherDeclarations) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    Database& db = session->db();
    // Both declarations share the competence: the sent original with 60 and the open sequence 21
    // with 75.
    Declaracao(db, 202401, 0, TipoEsc::RecBruta, "E", 60);
    Declaracao(db, 202401, 21, TipoEsc::RecBruta, "A", 75);
    RecordingInteraction ui;
    // Opened on sequence 21, so the list below shows only the other declaration.
    EntryFrame frame(*session, ui, Tela::VlPgOutrGuias, {123420, 202401, 21, TipoEsc::RecBruta, 0});
    ASSERT_TRUE(frame.form());
    ASSERT_TRUE(frame.detail());
    DatasetModel* list = frame.detail()->grid()->model();
    // The open declaration's own row is left out, leaving one.
    ASSERT_EQ(list->rowCount(), 1);
    // Columns 0 to 2 hold kind, state and total; state E is shown as Enviada.
    EXPECT_EQ(list->data(list->index(0, 0)).toString(), "Original");
    EXPECT_EQ(list->data(list->index(0, 1)).toString(), "Enviada");
    EXPECT_EQ(list->data(list->index(0, 2)).toString(), "60,00");
    // The list is read-only, while the value field above it still takes input.
    EXPECT_FALSE(frame.detail()->grid()->editable());
    EXPECT_TRUE(frame.form()->editor("dcmValRecOutGuias")->isEnabled());
}

}  // namespace
