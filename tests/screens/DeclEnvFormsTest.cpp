/*
 * Exports a sent declaration's receipt through its export form, then imports it back through the
 * import form. The export form needs a registration number to list receipts and a marked row to
 * write, and it appends a separator to the chosen folder. The import form refuses when no file is
 * given, before the callback set by `setAntesDeGravar` runs. Given a file and a Yes, it runs that
 * callback, writes and closes as accepted. `In` finds a named child and fails the test when it is
 * absent.
 */
#include "TestHome.h"

#include "ExpDeclEnv.h"
#include "ImportaDeclEnv.h"
#include "Session.h"
#include "io/DeclaracaoEnviada.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

template <typename T>
T* In(QWidget* w, const char* name) {
    T* found = w->findChild<T*>(QLatin1String(name));
    // A missing widget is reported by name and null is returned.
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The export form finds the registration's receipts and writes the marked
// one; the import form brings the pair back and closes, but stays open on a
// refusal before anything was written.
TEST(DeclEnvForms, ExportThenImportASentDeclaration) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    Insert(session->db(), "CadContrib",
           {{"ctrInscMun", 123420}, {"ctrNome", "Loja Um"}, {"ctrDadosAlt", "F"}});
    // A delivered ("V"), sent ("E") monthly declaration, the state the export lists receipts for.
    Insert(session->db(), "DclMensal",
           {{"ctrInscMun", 123420},
            {"dcmCompet", 202406},
            {"dcmSeq", 0},
            {"dcmSituacao", "E"},
            {"dcmEntregue", "V"},
            {"dcmOrigem", "D"}});
    Insert(session->db(), "Recibo",
           {{"ctrInscMun", 123420},
            {"rcbTipo", "M"},
            {"rcbCompet", 202406},
            {"rcbDclSeq", 0},
            {"rcbValRecBruta", 10.0},
            {"rcbValImp", 0.5},
            {"rcbAut", "XYZ"},
            {"rcbNome", "Loja Um"}});
    QTemporaryDir out;
    RecordingInteraction& ui = home.ui();

    TfmExpDeclEnv exp(*session);
    EXPECT_EQ(exp.windowTitle(), QString::fromUtf8("VARDO - Exportação de Declarações Enviadas"));
    auto* inscricao = In<QLineEdit>(&exp, "edInscricao");
    auto* exportar = In<QPushButton>(&exp, "bbExportar");
    auto* grid = In<QTableWidget>(&exp, "dbgdRecibos");
    // Export stays disabled until a search has found receipts.
    EXPECT_FALSE(exportar->isEnabled());
    // An empty registration is refused with a warning, not searched.
    inscricao->clear();
    In<QPushButton>(&exp, "bbLocalizar")->click();
    EXPECT_EQ(ui.texts("warn"), QStringList{QString::fromUtf8(kInformeInscricao)});
    inscricao->setText("123420");
    In<QPushButton>(&exp, "bbLocalizar")->click();
    ASSERT_EQ(grid->rowCount(), 1);
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c) cells << grid->item(0, c)->text();
    // The grid shows the registration formatted, the name, the period kind, the competence as
    // month and year, and the sequence.
    EXPECT_EQ(cells, (QStringList{"001234-2-0", "Loja Um", "Mensal", "Jun/2024", "0"}));
    EXPECT_TRUE(exportar->isEnabled());
    auto* pasta = In<QLineEdit>(&exp, "edPasta");
    pasta->setText(QDir::toNativeSeparators(out.path()));
    // Emitting the signal by hand runs the folder's normalisation, which adds the trailing
    // separator.
    emit pasta->editingFinished();
    EXPECT_TRUE(pasta->text().endsWith(QDir::separator()));
    exportar->click();
    // A found but unmarked receipt is refused with an error.
    EXPECT_EQ(ui.texts("error"), QStringList{QString::fromUtf8(kNenhumaDeclaracaoSelecionada)});
    grid->selectRow(0);
    exportar->click();
    EXPECT_EQ(ui.texts("inform").last(), QString::fromUtf8(kExportacaoRealizada));
    // The written archive's name carries the registration, competence, sequence, kind and a "_rec"
    // suffix.
    EXPECT_TRUE(QFileInfo::exists(out.filePath("0012342020240600M_rec.zip")));

    TfmImportaDeclEnv imp(*session);
    EXPECT_EQ(imp.windowTitle(), QString::fromUtf8("VARDO - Importação de Declarações Enviadas"));
    bool leftPages = false;
    // Records whether the import got as far as its pre-write step.
    imp.setAntesDeGravar([&] { leftPages = true; });
    auto* importar = In<QPushButton>(&imp, "bbImportar");
    imp.show();
    importar->click();  // no file
    EXPECT_EQ(ui.texts("warn").last(), QString::fromUtf8(kSelecioneArquivo));
    EXPECT_TRUE(imp.isVisible());
    // The refusal came before the callback, so nothing was written.
    EXPECT_FALSE(leftPages);
    // Overwrites the authentication locally, so restoring "XYZ" shows that the import wrote the
    // receipt back.
    session->db().exec("update Recibo set rcbAut = 'LOCAL'");
    // The same name without "_rec", in the export folder, and a Yes is queued for the import's
    // confirmation.
    In<QLineEdit>(&imp, "edArquivo")->setText(out.filePath("0012342020240600M.zip"));
    ui.answerConfirm(true);
    importar->click();
    EXPECT_TRUE(leftPages);
    EXPECT_EQ(imp.result(), QDialog::Accepted);
    EXPECT_FALSE(imp.isVisible());
    EXPECT_EQ(ui.texts("inform").last(), QString::fromUtf8(kImportacaoConcluida));
    EXPECT_EQ(Column(session->db(), "select rcbAut from Recibo"), QStringList{"XYZ"});
}

}  // namespace
