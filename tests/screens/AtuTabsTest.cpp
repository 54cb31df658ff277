/*
 * Tests the table-update form when its source is a file, and the viewer that shows the stored
 * monetary table. The clock is fixed so the viewer's update date can be checked exactly. `runFrom`
 * drives the form: choose the file option, enter the path, press select, then read the outcome.
 */
#include "TestHome.h"

#include "AtuTabs.h"
#include "Clock.h"
#include "transmit/AtualizaTabelas.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::TestHome;

namespace {

class AtuTabs : public ::testing::Test {
protected:
    void SetUp() override {
        // This date is the one the viewer later shows as "10/06/2024". TearDown clears it so later
        // tests see the real clock.
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(10, 0)));
        session = home.session(&ui);
        ASSERT_TRUE(session->start());
    }
    void TearDown() override { Clock::setFixed({}); }
    template <typename T>
    T* in(QWidget* w, const char* name) {
        T* found = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Runs the form with "Arquivo" and the given file.
    ResultadoAtualizacao runFrom(TfmAtuTabs& form, const QString& file) {
        // The path field must be disabled until the "Arquivo" option is checked; both states are
        // asserted around setChecked.
        form.show();
        EXPECT_FALSE(in<QLineEdit>(&form, "feOrigem")->isEnabled());
        in<QRadioButton>(&form, "rbArquivo")->setChecked(true);
        EXPECT_TRUE(in<QLineEdit>(&form, "feOrigem")->isEnabled());
        in<QLineEdit>(&form, "feOrigem")->setText(file);
        QTest::mouseClick(in<QPushButton>(&form, "bbSelecionar"), Qt::LeftButton);
        return form.resultado();
    }
    TestHome home;
    RecordingInteraction ui;
    std::unique_ptr<Session> session;
};

// A selic.txt picked as the file: loaded, the form closes, and the viewer
// shows the months with four decimals and the date of the update.
TEST_F(AtuTabs, AnUpdateFromAFileClosesTheFormAndTheViewerShowsIt) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/selic.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two CRLF-terminated lines become the viewer's two rows.
    f.write("202404000008000000997000\r\n202405000008000001005000\r\n");
    f.close();

    TfmAtuTabs form(*session, ui);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("VARDO - Atualização de Tabelas"));
    EXPECT_TRUE(in<QPushButton>(&form, "bbSelecionar")->isDefault());
    const ResultadoAtualizacao r = runFrom(form, file);
    ASSERT_EQ(r.desfecho, ResultadoAtualizacao::Desfecho::Atualizada)
        << ui.texts().join("|").toStdString();
    EXPECT_EQ(form.result(), QDialog::Accepted);

    // The viewer is built from the same session after the form closes, so it reads what the update
    // stored.
    TfmTabAtuMon viewer(*session);
    EXPECT_EQ(viewer.windowTitle(), QString::fromUtf8("VARDO - Tabela de Atualização Monetária"));
    EXPECT_EQ(in<QLabel>(&viewer, "laAtualizacao")->text(),
              QString::fromUtf8("Última atualização em 10/06/2024"));
    auto* grid = in<QTableWidget>(&viewer, "dbgSelic");
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), QString::fromUtf8("Valor Mês"));
    // Values use a comma as the decimal sign and four decimal places.
    EXPECT_EQ(grid->item(1, 1)->text(), "5");
    EXPECT_EQ(grid->item(1, 2)->text(), "0,8000");
    EXPECT_EQ(grid->item(1, 3)->text(), "100,5000");
}

// A failure before loading is shown and the form stays open for another try.
TEST_F(AtuTabs, AFileThatCannotBeCopiedKeepsTheFormOpen) {
    TfmAtuTabs form(*session, ui);
    // No file exists at this path, so the outcome is Cancelada and exactly one error, the copy
    // failure, is shown while the form stays visible.
    const ResultadoAtualizacao r = runFrom(form, home.root() + QStringLiteral("/nada.zip"));
    EXPECT_EQ(r.desfecho, ResultadoAtualizacao::Desfecho::Cancelada);
    EXPECT_EQ(ui.texts(QStringLiteral("error")), QStringList{QString::fromUtf8(kErroCopiaArquivo)});
    EXPECT_TRUE(form.isVisible());
}

}  // namespace
