/*
 * Drives the data-export form in two ways: opened modally from the main window's menu, and built
 * directly over an emptied declaration table. In the menu case a zero-delay timer acts on the form
 * inside its own event loop. The fixture fixes the clock and seeds the home through a short-lived
 * session. It then opens a second session and a main window that share one recording interaction,
 * so the messages the form shows can be read back as lists of texts.
 */
#include "TestHome.h"

#include "Clock.h"
#include "ExpDados.h"
#include "Principal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::FileBytes;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// Two declarants, one document of services provided in January 2024 and a
// declaration in February.
class ExpDados : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixed time 2024-03-05 08:07 becomes the "202403050807" stamp in the exported file
        // names.
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(8, 7)));
        {
            // This seeding session ends with the block, before the window's session opens the same
            // home.
            auto s = home.session();
            ASSERT_TRUE(s->start());
            for (int insc : {123420, 12345628})
                Insert(s->db(), "CadContrib", {{"ctrInscMun", insc}, {"ctrNome", "Loja"}});
            for (int compet : {202401, 202402})
                Insert(s->db(), "DclMensal",
                       {{"ctrInscMun", 123420},
                        {"dcmCompet", compet},
                        {"dcmSeq", 0},
                        {"dcmSituacao", "A"},
                        {"dcmEntregue", "F"}});
            Insert(s->db(), "ServPrest",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", 202401},
                    {"dcmSeq", 0},
                    {"escTipoEsc", 1},
                    {"escNumSubDecl", 0},
                    {"svpTipoReg", "P"},
                    {"svpSeqDoc", 1},
                    {"svpNumDoc", "10"}});
        }
        session = std::make_unique<Session>(home.home(), Settings(), ui);
        window = std::make_unique<TfmPrincipal>(*session, ui);
        window->firstRunHelp = [](const QString&) { return false; };
        window->show();
        // Start may finish after show, so the test waits up to five seconds for started() before
        // touching any menu.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->started(); }, 5000));
    }
    void TearDown() override { Clock::setFixed({}); }
    template <typename T>
    T* in(QWidget* w, const char* name) {
        // Records a failure naming the missing widget and still returns the pointer, which is null
        // when the widget is absent.
        T* found = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void clickRow(QTableWidget* grid, int row) {
        // Clicking the centre of the column-2 cell through the viewport makes the selection come
        // from a real mouse press, as a user's would.
        const QRect cell = grid->visualRect(grid->model()->index(row, 2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }

    TestHome home;
    RecordingInteraction ui;
    std::unique_ptr<Session> session;
    std::unique_ptr<TfmPrincipal> window;
};

// "Exportar" needs a file ticked, a folder, a declarant chosen and
// competences to choose from; with them it writes and closes the form.
TEST_F(ExpDados, TheMenuOpensTheFormWhoseButtonWaitsForEverythingItNeeds) {
    const QString pasta = home.home().path("saida");
    bool seen = false;
    // trigger() below blocks while the modal form runs, so this zero-delay timer fires inside the
    // form's event loop. seen proves the timer ran, since an ASSERT in here only leaves the
    // lambda.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TfmExpDados*>(QApplication::activeModalWidget());
        ASSERT_TRUE(form);
        seen = true;
        auto* exportar = in<QPushButton>(form, "bbExportar");
        auto* grid = in<QTableWidget>(form, "dbgdContrib");
        auto* emitidos = in<QCheckBox>(form, "cbDocEmitidos");
        auto* destino = in<QLineEdit>(form, "deDestino");
        // The two seeded declarations give two competences; the start box opens on Fev/2024.
        EXPECT_EQ(in<QComboBox>(form, "cbCompIni")->currentText().toStdString(), "Fev/2024");
        EXPECT_EQ(in<QComboBox>(form, "cbCompFim")->count(), 2);
        EXPECT_TRUE(grid->selectionModel()->selectedRows().isEmpty());
        EXPECT_FALSE(exportar->isEnabled());

        // Each step changes one requirement (a ticked kind, a folder, a chosen declarant), and the
        // button follows each change.
        QTest::mouseClick(emitidos, Qt::LeftButton);
        QTest::keyClicks(destino, pasta);
        EXPECT_FALSE(exportar->isEnabled());  // no declarant yet
        clickRow(grid, 0);
        EXPECT_TRUE(exportar->isEnabled());
        QTest::mouseClick(emitidos, Qt::LeftButton);
        EXPECT_FALSE(exportar->isEnabled());
        QTest::mouseClick(in<QCheckBox>(form, "cbDocTomados"), Qt::LeftButton);
        EXPECT_TRUE(exportar->isEnabled());
        // A folder of only spaces counts as no folder.
        destino->setText("   ");
        EXPECT_FALSE(exportar->isEnabled());
        destino->setText(pasta);
        // Ticking this again leaves both kinds ticked, which is why two files are written at the
        // end.
        QTest::mouseClick(emitidos, Qt::LeftButton);

        // A reversed range is refused and the form stays.
        in<QComboBox>(form, "cbCompIni")->setCurrentIndex(1);
        // Start index 1 with end index 0 is the reversed pair that the error text refuses.
        in<QComboBox>(form, "cbCompFim")->setCurrentIndex(0);
        QTest::mouseClick(exportar, Qt::LeftButton);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(ui.texts("error"),
                  QStringList({"A competência final deve ser maior ou igual à competência "
                               "inicial"}));
        in<QComboBox>(form, "cbCompIni")->setCurrentIndex(0);
        // Indexes 0 and 1 give the forward range, covering both competences.
        in<QComboBox>(form, "cbCompFim")->setCurrentIndex(1);
        QTest::mouseClick(in<QRadioButton>(form, "rbMenor"), Qt::LeftButton);
        QTest::mouseClick(exportar, Qt::LeftButton);
        EXPECT_EQ(form->result(), QDialog::Accepted);
        // Two files, one for each of the two ticked kinds.
        EXPECT_EQ(form->written().size(), 2u);
    });
    window->findChild<QAction*>("mniExportarDados")->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(ui.texts("inform").last(), "Exportação completada sem erros");
    // The file starts with the declarant's inscription and the document's competence 202401, with
    // fields separated by '<'.
    EXPECT_TRUE(FileBytes(QDir(pasta).filePath("SP202403050807.txt")).startsWith("123420<202401<"));
    // No document taken: the file is there, without lines.
    EXPECT_TRUE(QFileInfo::exists(QDir(pasta).filePath("ST202403050807.txt")));
    EXPECT_EQ(FileBytes(QDir(pasta).filePath("ST202403050807.txt")), QByteArray());
}

TEST_F(ExpDados, WithoutAnyDeclarationThereIsNothingToExport) {
    // With no declarations, no competence can be offered, so that is the only requirement missing
    // below.
    session->db().exec("delete from DclMensal");
    TfmExpDados form(*session);
    form.show();
    QTest::mouseClick(in<QCheckBox>(&form, "cbDocEmitidos"), Qt::LeftButton);
    in<QLineEdit>(&form, "deDestino")->setText(home.home().path("saida"));
    // Row 1 is the second declarant, 12345628, as pedido() confirms.
    clickRow(in<QTableWidget>(&form, "dbgdContrib"), 1);
    EXPECT_EQ(form.pedido().inscricoes, QList<int>({12345628}));
    EXPECT_FALSE(in<QPushButton>(&form, "bbExportar")->isEnabled());
}

}  // namespace
