/*
 * Tests the sending screen, which lists declarations ready to send and either writes each chosen
 * one's package to a folder or transmits it to a reception server. It also tests the notice board.
 * The fixture fixes the clock and seeds one declarant with a prepared July declaration and an open
 * August one, each with a bookkeeping row of the same state. Only the prepared one is listed.
 * Messages the screen shows are captured by a RecordingInteraction passed to both the session and
 * the form.
 */
#include "ReceptionStandIn.h"
#include "TestHome.h"

#include "Clock.h"
#include "QuadroAviso.h"
#include "RemDecl.h"
#include "transmit/Zip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::ReceptionStandIn;
using vardo::test::SharedTestKey;
using vardo::test::TestHome;

namespace {

class RemDecl : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixed before the session starts, so any time read during start-up is this one; TearDown
        // clears it.
        Clock::setFixed(QDateTime(QDate(2024, 8, 5), QTime(10, 0)));
        session = home.session(&ui);
        ASSERT_TRUE(session->start());
        Insert(db(), "CadContrib", {{"ctrInscMun", 123420}, {"ctrNome", "Loja Um"}});
        // The P row is the only one expected in the send list; the A row checks that open
        // declarations are left out.
        for (const auto& [compet, state] :
             std::initializer_list<std::pair<int, const char*>>{{202407, "P"}, {202408, "A"}}) {
            Insert(db(), "DclMensal",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", compet},
                    {"dcmSeq", 0},
                    {"dcmSituacao", state},
                    {"dcmEntregue", "F"}});
            Insert(db(), "Escrit",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", compet},
                    {"dcmSeq", 0},
                    {"escTipoEsc", 1},
                    {"escNumSubDecl", 0},
                    {"escSituacao", state}});
        }
    }
    void TearDown() override { Clock::setFixed({}); }
    Database& db() { return session->db(); }
    template <typename T>
    T* in(QWidget* w, const char* name) {
        T* found = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    TestHome home;
    RecordingInteraction ui;
    std::unique_ptr<Session> session;
};

// The prepared declaration is listed; "Arquivo" writes its package and the
// run closes with its message.
TEST_F(RemDecl, WritesThePackageOfTheSelectedDeclarationToAFolder) {
    TfmRemDecl form(*session, ui);
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("VARDO - Remessa da Declaração"));
    auto* grid = in<QTableWidget>(&form, "dbgdDeclNOVO");
    ASSERT_EQ(grid->rowCount(), 1);
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c) cells << grid->item(0, c)->text();
    // Inscription, type, kind, name and competence of the one prepared declaration.
    EXPECT_EQ(cells, (QStringList{"001234-2-0", "Mensal", "Normal", "Loja Um", "Jul/2024"}));
    // The one declaration ready is already chosen.
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 1);

    // Internet is the default mode, and the destination folder is disabled in it.
    auto* internet = in<QRadioButton>(&form, "rbEnvioInternet");
    EXPECT_TRUE(internet->isEnabled());
    EXPECT_TRUE(internet->isChecked());
    EXPECT_FALSE(in<QLineEdit>(&form, "deDestino")->isEnabled());
    // File mode defaults the source to the database; the source file field opens only with
    // rbArqOrigem.
    in<QRadioButton>(&form, "rbEnvioArq")->setChecked(true);
    EXPECT_TRUE(in<QRadioButton>(&form, "rbBanco")->isChecked());
    auto* origem = in<QLineEdit>(&form, "feOrigem");
    EXPECT_FALSE(origem->isEnabled());
    in<QRadioButton>(&form, "rbArqOrigem")->setChecked(true);
    EXPECT_TRUE(origem->isEnabled());
    // Back to the database source, so the package is built from the seeded rows.
    in<QRadioButton>(&form, "rbBanco")->setChecked(true);

    // Nothing selected: refused, and the form stays.
    grid->clearSelection();
    QTemporaryDir out;
    in<QLineEdit>(&form, "deDestino")->setText(out.path());
    auto* enviar = in<QPushButton>(&form, "bbEnviarNOVO");
    EXPECT_TRUE(enviar->isDefault());
    QTest::mouseClick(enviar, Qt::LeftButton);
    EXPECT_EQ(ui.texts(),
              QStringList{QString::fromUtf8("Nenhuma declaração foi selecionada para o envio.")});
    EXPECT_TRUE(form.isVisible());

    // Clears the recorded texts so the next check sees only this run's message.
    ui = RecordingInteraction();
    grid->selectRow(0);
    // Saves a screenshot next to the test binary; nothing checks it.
    form.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("remdecl.png"));
    QTest::mouseClick(enviar, Qt::LeftButton);
    EXPECT_EQ(ui.texts(), QStringList{QString::fromUtf8("Declaração remetida sem erros.")});
    QStringList entries;
    // The package written to the chosen folder must open as an archive with 31 entries.
    ASSERT_TRUE(ArchiveEntries(out.path() + "/0012342020240700M.zip", &entries).ok);
    EXPECT_EQ(entries.size(), 31);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // After a success the progress bar is reset to 0 and the status label cleared.
    EXPECT_EQ(in<QProgressBar>(&form, "pbProgresso")->value(), 0);
    EXPECT_TRUE(in<QLabel>(&form, "laMensagem")->text().isEmpty());
}

// "Internet" against the stand-in, which answers in small slow pieces: the
// form shows the steps while it waits (its events keep being processed), the
// run closes with its message and the list no longer holds the declaration.
TEST_F(RemDecl, SendsToTheReceptionServerShowingProgress) {
    ASSERT_TRUE(QFile::copy(SharedTestKey(), home.home().keyFile()));
    ReceptionStandIn server(SharedTestKey(),
                            R"({"default": {"misbehave": "slow-drip", "drip_bytes": 256,
                                "drip_delay": 0.01, "notice": "Aviso novo"}})");
    Settings settings;
    settings.receptionHost = "127.0.0.1";
    settings.receptionPort = server.port();
    session.reset();
    session = std::make_unique<Session>(home.home(), settings, ui);
    ASSERT_TRUE(session->start());

    // The closing message is read with the bar full.
    struct Watching : RecordingInteraction {
        std::function<void()> onInform;
        void inform(const QString& text) override {
            if (onInform) onInform();
            RecordingInteraction::inform(text);
        }
    } watching;
    TfmRemDecl form(*session, watching);
    form.show();
    ASSERT_EQ(form.lines().size(), 1u);
    std::vector<int> barAtMessages;
    watching.onInform = [&] {
        barAtMessages.push_back(in<QProgressBar>(&form, "pbProgresso")->value());
    };
    in<QTableWidget>(&form, "dbgdDeclNOVO")->selectRow(0);
    auto* label = in<QLabel>(&form, "laMensagem");
    auto* cancel = in<QPushButton>(&form, "bbCancelar");
    QStringList seen;
    bool cancelBlocked = true;
    // The 5 ms timer fires only if events are processed during the click. It gathers each distinct
    // label text and whether cancel stayed disabled at every sample.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!label->text().isEmpty() && !seen.contains(label->text())) seen << label->text();
        cancelBlocked = cancelBlocked && !cancel->isEnabled();
    });
    sampler.start(5);
    QTest::mouseClick(in<QPushButton>(&form, "bbEnviarNOVO"), Qt::LeftButton);
    sampler.stop();

    EXPECT_TRUE(seen.contains("Transmitindo arquivo")) << seen.join("|").toStdString();
    EXPECT_TRUE(cancelBlocked);
    ASSERT_FALSE(barAtMessages.empty());
    // The last message is read with the bar at 100.
    EXPECT_EQ(barAtMessages.back(), 100);
    // A notice about the test server comes first, then the success message.
    EXPECT_EQ(watching.texts(),
              (QStringList{QString::fromUtf8("Enviando declaração para servidor de testes!!!!"),
                           QString::fromUtf8("Declaração remetida sem erros.")}));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // After sending, the declaration leaves the list, the notice is flagged as new, its state
    // becomes E and one receipt is stored.
    EXPECT_TRUE(form.lines().empty());
    EXPECT_TRUE(form.avisoNovo());
    EXPECT_EQ(Column(db(), "select dcmSituacao from DclMensal where dcmCompet = 202407"),
              QStringList{"E"});
    EXPECT_EQ(Column(db(), "select count(*) from Recibo"), QStringList{"1"});
}

// The notice board shows the notice as plain text, or that there is none.
TEST_F(RemDecl, TheNoticeBoardShowsTheNoticeAsItCame) {
    // A new board is built on each call, so it rereads the message file.
    auto text = [&] {
        TfmQuadroAviso board(home.home());
        EXPECT_EQ(board.windowTitle(), "VARDO - Quadro de Avisos");
        return in<QTextBrowser>(&board, "reAviso")->toPlainText();
    };
    EXPECT_EQ(text(), QString::fromUtf8("Não há avisos na caixa de mensagens."));
    // Written as Latin-1 bytes; the board reads é back and shows the tags as literal text.
    home.writeFile("Dados/Mensagem.txt", "Prazo <b>prorrogado</b> at\xE9 sexta.");
    EXPECT_EQ(text(), QString::fromUtf8("Prazo <b>prorrogado</b> até sexta."));
}

}  // namespace
