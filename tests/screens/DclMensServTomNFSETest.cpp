#include "ReceptionStandIn.h"
#include "TestHome.h"

#include "Clock.h"
#include "FrameWidget.h"
#include "model/Bookkeeping.h"
#include "Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Insert;
using vardo::test::ReceptionStandIn;
using vardo::test::Row;
using vardo::test::SharedTestKey;
using vardo::test::TestHome;

namespace {

// Waits until the condition holds or 10 s passed, processing events.
bool Eventually(const std::function<bool()>& done) {
    // Measures elapsed time against a 10000 ms budget, checked between rounds of 20 ms waits.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) {
        // Delivers pending events, such as network replies and queued slots, so the condition can
        // change while the loop runs.
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    // Checks once more after the loop ends, so a condition that turned true during the last wait
    // still counts as met.
    return done();
}

// The tab of the current month waits for its end and asks nothing; the tab
// of a past month fetches its values, shows them formatted and recomputes
// the own tax when health-plan deductions are typed; a declaration that may
// not be changed leaves every box read-only and every button disabled.
TEST(DclMensServTomNFSE, EntersFetchesAndRecomputes) {
    // 5 August 2024 makes 202408 the current, unfinished month and 202407 a past one, which is
    // what sets the two tabs' behaviour apart.
    Clock::setFixed(QDateTime(QDate(2024, 8, 5), QTime(10, 0)));
    TestHome home;
    RecordingInteraction ui;
    ASSERT_TRUE(QFile::copy(SharedTestKey(), home.home().keyFile()));
    // Every request gets the payload under "default", with the service value, municipal taxable
    // value, own tax and tax retained by third parties.
    ReceptionStandIn server(SharedTestKey(), R"({"default": {"nfse": {"nfsValServPrest": 1234567.5,
        "nfsValTributMun": 5000, "nfsImpProprioNFSE": 500, "nfsIssRetidoTerc": 40}}})");
    Settings settings;
    settings.receptionHost = "127.0.0.1";
    settings.receptionPort = server.port();
    settings.receptionWaitMs = 3000;
    Session session(home.home(), settings, ui);
    ASSERT_TRUE(session.start());
    Insert(session.db(), "CadContrib", {{"ctrInscMun", 123420}, {"ctrNome", "Clinica"}});
    // A 3.5 % rate from 202401 on, which covers 202407.
    Insert(session.db(), "aliquota",
           {{"aliqEscrit", 17}, {"aliqCompet", 202401}, {"aliqValor", 3.5}});
    // Both competences get an open, undelivered declaration with bookkeeping type 20 and
    // sub-declaration 0, which the frames below key on.
    for (int compet : {202407, 202408}) {
        Insert(session.db(), "DclMensal",
               {{"ctrInscMun", 123420},
                {"dcmCompet", compet},
                {"dcmSeq", 0},
                {"dcmSituacao", "A"},
                {"dcmEntregue", "F"}});
        Insert(session.db(), "Escrit",
               {{"ctrInscMun", 123420},
                {"dcmCompet", compet},
                {"dcmSeq", 0},
                {"escTipoEsc", 20},
                {"escNumSubDecl", 0},
                {"escSituacao", "A"}});
    }

    {
        // The block scope destroys this frame before the past month's tab is built.
        EntryFrame current(session, ui, Tela::ServTomNFSE, BookkeepingKey{123420, 202408, 0, 20, 0});
        current.show();
        ASSERT_TRUE(Eventually([&] { return !ui.texts().isEmpty(); }));
        EXPECT_EQ(ui.texts(), QStringList{QString::fromUtf8(
                                  "Os Valores de NFSE deverão ser atualizados a partir do banco "
                                  "da Nota após o final do mês.")});
    }

    EntryFrame tab(session, ui, Tela::ServTomNFSE, BookkeepingKey{123420, 202407, 0, 20, 0});
    tab.resize(1000, 420);
    tab.show();
    auto* servPrest = tab.findChild<QLineEdit*>("edValServPrest");
    // The served 1234567.5 shows as "1.234.567,50": dots group the thousands and a comma marks the
    // decimals.
    ASSERT_TRUE(Eventually([&] { return servPrest->text() == "1.234.567,50"; }))
        << ui.texts().join("|").toStdString();
    // Nothing went to the server for the current month: one request in all.
    EXPECT_EQ(server.logOf(1).count('\n'), 1);
    // The expected 540,00 equals the served own tax 500 plus the 40 retained by third parties.
    EXPECT_EQ(tab.findChild<QLineEdit*>("edIssRecolher")->text(), "540,00");

    // Choosing the health plan shows the medical and hospital pass-through boxes and keeps the
    // materials box hidden.
    tab.findChild<QRadioButton*>("rbPlanoSaude")->click();
    auto* medico = tab.findChild<QLineEdit*>("edRepasseMedico");
    auto* hosp = tab.findChild<QLineEdit*>("edRepasseHosp");
    EXPECT_TRUE(medico->isVisible());
    EXPECT_FALSE(tab.findChild<QLineEdit*>("edMateriais")->isVisible());
    // The window must be active for focus changes to deliver the focus-out events on which the
    // boxes format and recompute.
    tab.activateWindow();
    medico->setFocus();
    QTest::keyClicks(medico, "1000");
    hosp->setFocus();
    QTest::keyClicks(hosp, "1000");
    // Moving focus away is what makes the hospital box take its typed value.
    tab.findChild<QLineEdit*>("edJustificativa")->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(medico->text(), "1.000,00");
    // 3.5 % of the 2000 typed is 70, and 500 minus 70 gives the expected 430,00. Adding the 40
    // retained gives the guide's 470,00.
    EXPECT_EQ(tab.findChild<QLineEdit*>("edIssRespPropria")->text(), "430,00");
    EXPECT_EQ(tab.findChild<QLineEdit*>("edValorGuia")->text(), "470,00");
    tab.findChild<QPushButton*>("bbGravarValores")->click();
    EXPECT_EQ(Row(session.db(),
                  "select nfsIssRespPropria, nfsIssRecolher, nfsRepasseHosp from NFSE "
                  "where dcmCompet = 202407"),
              "430/470/1000");
    tab.grab().save(QCoreApplication::applicationDirPath() + "/DclMensServTomNFSE.png");

    // Leaving the tab: nothing typed, nothing asked; a value typed and not
    // stored is asked about: No puts the stored one back, Yes stores it.
    ui = RecordingInteraction();
    EXPECT_TRUE(tab.commitPending());
    EXPECT_TRUE(ui.texts().isEmpty());
    auto* justificativa = tab.findChild<QLineEdit*>("edJustificativa");
    auto justified = [&] {
        return Row(session.db(), "select nfsJustificativa from NFSE where dcmCompet = 202407");
    };
    const QString before = justified();
    justificativa->setFocus();
    QTest::keyClicks(justificativa, "Ajuste do mes");
    // No confirm answer is queued, and the test expects this to act as No: the stored
    // justification returns to both the row and the box.
    EXPECT_TRUE(tab.commitPending());
    EXPECT_EQ(ui.texts("confirm").size(), 1);
    EXPECT_EQ(justified(), before);
    EXPECT_EQ(justificativa->text(), before);
    // Selects all first, so the typing replaces the restored text instead of appending to it.
    justificativa->selectAll();
    QTest::keyClicks(justificativa, "Ajuste do mes");
    ui.answerConfirm(true);
    EXPECT_TRUE(tab.commitPending());
    EXPECT_EQ(justified(), "Ajuste do mes");

    EntryFrame sent(session, ui, Tela::ServTomNFSE, BookkeepingKey{123420, 202407, 0, 20, 0});
    // The same key as the editable tab above. Only the editable flag differs.
    sent.setEditable(false);
    for (const char* name : {"bbBuscarValores", "bbGravarValores"})
        EXPECT_FALSE(sent.findChild<QPushButton*>(name)->isEnabled()) << name;
    EXPECT_TRUE(sent.findChild<QLineEdit*>("edValorGuia")->isReadOnly());
    EXPECT_FALSE(sent.findChild<QRadioButton*>("rbPlanoSaude")->isEnabled());
    Clock::setFixed({});
}

}  // namespace
