/*
 * Drives the chart-of-accounts import dialog in two ways: from the account register's button,
 * where another declarant's accounts are looked up by registration and copied, and from a
 * fixed-width text file. The fixture seeds a bank declarant with one account of its own and a
 * second declarant, 12345628, with three accounts. The tests find widgets by object name and read
 * what the recording interaction captured. The dialog is modal, so the first test queues its
 * checks on a zero-delay timer that runs inside the dialog's own event loop.
 */
#include "CompleteDeclarant.h"
#include "TestHome.h"

#include "CadCont.h"
#include "ImportaPlanoContas.h"
#include "model/Bookkeeping.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::AddCompleteDeclarant;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// A bank with one account, and another declarant whose chart it takes over.
class ImportaPlanoContasForm : public ::testing::Test {
protected:
    // The session gets the recording interaction, so every message the screens show can be read
    // back afterwards.
    void SetUp() override {
        session = home.session(&ui);
        ASSERT_TRUE(session->start());
        AddCompleteDeclarant(session->db(), {.nome = "Banco", .tiposEsc = {TipoEsc::RegEsp}});
        Insert(session->db(), "CadContrib", {{"ctrInscMun", 12345628}, {"ctrNome", "Outro"}});
        // Three accounts for the other declarant. Code 1.02 is also held by the bank (inserted
        // below), which is why only two of the three are reported as included and the register's
        // grid ends with 1 + 2 = 3 rows.
        for (const char* cod : {"1.01", "1.02", "1.03"})
            Insert(session->db(), "CtaServ",
                   {{"ctrInscMun", 12345628},
                    {"ctaCod", cod},
                    {"ctaDesc", "Tarifas"},
                    {"ctaAliq", 5}});
        // The bank's single existing account, under 123420, the registration both tests open the
        // register and the form with.
        Insert(session->db(), "CtaServ",
               {{"ctrInscMun", 123420}, {"ctaCod", "1.02"}, {"ctaDesc", "Minha"}, {"ctaAliq", 2}});
    }
    // Looks a child up by object name. A miss is recorded as a non-fatal failure naming the
    // widget, and null is returned.
    template <typename T>
    T* in(QWidget* w, const char* name) {
        T* found = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    TestHome home;
    // Records every message shown by the screens under test, so the texts can be compared
    // afterwards.
    RecordingInteraction ui;
    // Created in SetUp after home; all inserts go through its database.
    std::unique_ptr<Session> session;
};

// From the register's button: the chart looked up and copied, the form kept
// open, and the register's accounts grid showing the new accounts once it closes.
TEST_F(ImportaPlanoContasForm, TheRegisterButtonOpensItAndTheGridShowsWhatWasCopied) {
    // The register is opened on the bank, which owns one account before the import.
    TfmCadCont register_(*session, ui, 123420);
    register_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&register_));
    // The tab is picked by caption rather than by index, so a change in tab order does not move
    // the test.
    auto* tabs = in<QTabWidget>(&register_, "pcCadastro");
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == "Contas de Receitas") tabs->setCurrentIndex(i);
    auto* accounts = in<QTableView>(&register_, "dbgContas");
    // Only the bank's own account before anything is copied.
    EXPECT_EQ(accounts->model()->rowCount(), 1);
    auto* importar = in<QPushButton>(&register_, "bbImportarPlano");
    ASSERT_TRUE(importar->isEnabled());

    // Set inside the timer, so the test can tell that the dialog really became the active modal
    // widget. A failing ASSERT inside the lambda only returns from the lambda.
    bool seen = false;
    // A zero timer fires once the dialog's event loop runs, because the click at the end of the
    // test blocks until the dialog closes.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TfrmImportaPlanoContas*>(QApplication::activeModalWidget());
        ASSERT_TRUE(form);
        seen = true;
        EXPECT_EQ(in<QLabel>(form, "dbInscMun")->text().toStdString(), "001234-2-0");
        EXPECT_EQ(in<QLabel>(form, "dbNome")->text().toStdString(), "Banco");
        auto* incluir = in<QPushButton>(form, "btnIncluir");
        EXPECT_FALSE(incluir->isEnabled());
        auto* box = in<QLineEdit>(form, "edtNumInscMun");
        // The letter is refused by the box, leaving the eight digits of the other declarant.
        QTest::keyClicks(box, "1234a5628");  // only digits go in
        EXPECT_EQ(box->text().toStdString(), "12345628");
        QTest::mouseClick(in<QPushButton>(form, "btnPesquisar"), Qt::LeftButton);
        // All three accounts of the other declarant are listed, the duplicate code 1.02 included.
        EXPECT_EQ(in<QTableWidget>(form, "grdCtaServT")->rowCount(), 3);
        EXPECT_EQ(in<QLabel>(form, "lblNumReg")->text().toStdString(), "3");
        ASSERT_TRUE(incluir->isEnabled());
        QTest::mouseClick(incluir, Qt::LeftButton);
        // Three found but two included: the 1.02 the bank already holds is not counted.
        EXPECT_EQ(ui.texts("inform").last(),
                  QString::fromUtf8("2 registros incluídos com sucesso!"));
        // Copying from a declarant leaves the dialog open, unlike the file path in the next test,
        // which closes it.
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(in<QLabel>(form, "lblProgressoConcluido")->isVisibleTo(form));

        // Typing another number drops the chart shown.
        QTest::keyClick(box, Qt::Key_Backspace);
        // Changing the number drops the listed chart and disables Incluir, so a chart cannot be
        // copied under a number other than the one it was searched with.
        EXPECT_FALSE(incluir->isEnabled());
        EXPECT_EQ(in<QTableWidget>(form, "grdCtaServT")->rowCount(), 0);
        // Closing ends the modal loop, so the click that opened the dialog returns.
        QTest::mouseClick(in<QPushButton>(form, "btnFechar"), Qt::LeftButton);
    });
    QTest::mouseClick(importar, Qt::LeftButton);
    // Fails if the timer found no import dialog.
    ASSERT_TRUE(seen);
    // The register's grid shows the copied accounts once the dialog has closed: 1 + 2 = 3 rows.
    EXPECT_EQ(accounts->model()->rowCount(), 3);
}

// A file chosen: "Incluir" reads it and the form closes.
TEST_F(ImportaPlanoContasForm, AFileIsImportedAndTheFormCloses) {
    // One fixed-width record: the 8-digit registration, the code padded to 25 characters, the
    // description padded to 66, then the rate with a decimal comma.
    const QString line = QStringLiteral("12345628") + QStringLiteral("9.01").leftJustified(25) +
                         QStringLiteral("Nova").leftJustified(66) + QStringLiteral("2,0");
    // Written as Latin-1 with a CRLF line end.
    home.writeFile("plano.txt", line.toLatin1() + "\r\n");
    // Built directly with the bank's registration, CNPJ and name, without the register.
    TfrmImportaPlanoContas form(*session, ui, 123420, "11222333000181", "Banco");
    form.show();
    auto* incluir = in<QPushButton>(&form, "btnIncluir");
    // Incluir is still disabled here, so this click records nothing; the single inform message
    // checked below confirms it.
    QTest::mouseClick(incluir, Qt::LeftButton);  // disabled: nothing happens
    QTest::keyClicks(in<QLineEdit>(&form, "fnedPlanoContas"), home.home().path("plano.txt"));
    ASSERT_TRUE(incluir->isEnabled());
    EXPECT_TRUE(in<QLabel>(&form, "lblProgresso")->isVisibleTo(&form));
    QTest::mouseClick(incluir, Qt::LeftButton);
    EXPECT_EQ(ui.texts("inform"),
              QStringList({QString::fromUtf8("1 registro incluído com sucesso!")}));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    // The record goes to the registration it carries: three accounts from SetUp plus one from the
    // file make 4.
    EXPECT_EQ(session->db().count("select count(*) from CtaServ where ctrInscMun = 12345628"), 4);
}

}  // namespace
