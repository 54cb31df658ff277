#include "TestHome.h"

#include "CadCont.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::TestHome;

namespace {

class CadCont : public ::testing::Test {
protected:
    void SetUp() override {
        session = home.session();
        ASSERT_TRUE(session->start());
    }
    template <typename T>
    T* find(QWidget* w, const char* name) {
        return w->findChild<T*>(QLatin1String(name));
    }
    // Types into an edit as a user does, leaving it afterwards.
    void type(QWidget* form, const char* name, const QString& text) {
        auto* edit = find<QLineEdit>(form, name);
        ASSERT_NE(edit, nullptr) << name;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        emit edit->editingFinished();
    }
    // A declarant 123420 whose register passes every check, using one type.
    void declarant(const QString& nome, const QString& typeFlag) {
        vardo::test::Insert(session->db(), "CadContrib",
                            {{"ctrInscMun", 123420},
                             {"ctrNome", nome},
                             {typeFlag, "V"},
                             {"ctrTemPlCtas", "V"},
                             {"ctrCNPJCPF", "11222333000181"},
                             {"ctrEndRua", "Rua A"},
                             {"ctrEndNum", "1"},
                             {"ctrEndCEP", "90000000"},
                             {"ctrEndMun", "Quelmar"},
                             {"ctrEndUF", "RS"},
                             {"ctrEndFone", "(51)3333-4444"},
                             {"ctrEndEMail", "d@exemplo.com.br"}});
    }
    QString tab(QWidget* form) {
        auto* tabs = find<QTabWidget>(form, "pcCadastro");
        return tabs->tabText(tabs->currentIndex());
    }
    TestHome home;
    std::unique_ptr<Session> session;
    RecordingInteraction ui;
};

TEST_F(CadCont, InclusionLeadsThroughTheTabs) {
    TfmCadCont form(*session, ui, 0);
    form.show();
    EXPECT_EQ(tab(&form), "Dados do Declarante");
    EXPECT_EQ(find<QLineEdit>(&form, "dbedMun")->text(), "Quelmar");
    EXPECT_EQ(find<QLineEdit>(&form, "dbedUF")->text(), "RS");
    type(&form, "dbedInscMun", "00123420");
    type(&form, "dbedNome", "Sociedade Um");
    type(&form, "dbedCNPJCPF", "11222333000181");
    type(&form, "dbedRua", "Rua A");
    type(&form, "dbedNum", "10");
    type(&form, "dbedCEP", "90000000");
    type(&form, "dbedFone", "(51)3333-4444");
    type(&form, "dbedEMail", "um@exemplo.com.br");
    auto* gravar = find<QPushButton>(&form, "bbGravar");
    EXPECT_TRUE(gravar->isEnabled());
    gravar->click();
    EXPECT_TRUE(ui.texts("error").isEmpty()) << ui.texts("error").join('\n').toStdString();
    EXPECT_EQ(
        session->db().scalar("select ctrNome from CadContrib where ctrInscMun = 123420").toString(),
        "Sociedade Um");
    EXPECT_EQ(tab(&form), QString::fromUtf8("Tipo de Escrituração"));

    // A society of professionals: the partners' tab comes next.
    find<QCheckBox>(&form, "cbTipo7")->click();
    gravar->click();
    EXPECT_EQ(tab(&form), QString::fromUtf8("Quadro Societário"));
    EXPECT_EQ(session->db().scalar("select ctrEscSocProf from CadContrib").toString(), "V");
    form.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("cadcont-quadsoc.png"));

    // Cancelling moves on as a save would.
    find<QPushButton>(&form, "bbCancelar")->setEnabled(true);
    form.cancelar();
    EXPECT_EQ(tab(&form), "Documentos Fiscais");
    form.cancelar();
    EXPECT_EQ(tab(&form), QString::fromUtf8("Responsável"));
    form.cancelar();
    EXPECT_EQ(tab(&form), QString::fromUtf8("Cadastro Prest./Tom. Serviço"));
    form.cancelar();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), 123420);
}

TEST_F(CadCont, ARefusedSaveKeepsWhatTheUserTyped) {
    TfmCadCont form(*session, ui, 0);
    form.show();
    type(&form, "dbedInscMun", "00123420");
    type(&form, "dbedNome", "Loja");
    type(&form, "dbedCNPJCPF", "11111111111");
    find<QPushButton>(&form, "bbGravar")->click();
    ASSERT_EQ(ui.texts("error").size(), 1);
    EXPECT_TRUE(ui.texts("error")[0].contains(QString::fromUtf8("CNPJ/CPF inválido")));
    EXPECT_EQ(find<QLineEdit>(&form, "dbedNome")->text(), "Loja");
    EXPECT_EQ(find<QLineEdit>(&form, "dbedCNPJCPF")->text(), "11111111111");
    EXPECT_EQ(tab(&form), "Dados do Declarante");
    EXPECT_EQ(session->db().scalar("select count(*) from CadContrib").toInt(), 0);
    // Closing with pending changes is refused.
    find<QPushButton>(&form, "bbVoltar")->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(ui.texts("warn").last(),
              QString::fromUtf8("Grave ou cancele suas alterações antes de fechar esta janela."));
}

}  // namespace

namespace {

TEST_F(CadCont, PendingChangesKeepTheUserOnTheTab) {
    declarant("Loja", "ctrEscRecBruta");
    TfmCadCont form(*session, ui, 123420);
    form.show();
    EXPECT_EQ(tab(&form), "Dados do Declarante");
    EXPECT_TRUE(find<QLineEdit>(&form, "dbedInscMun")->isReadOnly());
    auto* nome = find<QLineEdit>(&form, "dbedNome");
    nome->setFocus();
    QTest::keyClicks(nome, "x\"'");  // quotes are refused at the keyboard
    EXPECT_EQ(nome->text(), "Lojax");
    auto* tabs = find<QTabWidget>(&form, "pcCadastro");
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tab(&form), "Dados do Declarante");
    EXPECT_EQ(
        ui.texts("warn").last(),
        QString::fromUtf8(
            "Grave ou cancele suas alterações antes de sair da pasta de dados do declarante."));
    find<QPushButton>(&form, "bbCancelar")->click();
    EXPECT_EQ(nome->text(), "Loja");
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tab(&form), QString::fromUtf8("Tipo de Escrituração"));
    EXPECT_TRUE(find<QCheckBox>(&form, "cbTipo1")->isChecked());
    EXPECT_FALSE(find<QCheckBox>(&form, "cbTipo6")->isVisible());

    // Without accounts the declarant may say it keeps no chart of accounts.
    auto* semPlano = find<QCheckBox>(&form, "cbSemPlano");
    ASSERT_NE(semPlano, nullptr);
    EXPECT_TRUE(semPlano->isEnabled());
    semPlano->setChecked(true);
    EXPECT_TRUE(find<QPushButton>(&form, "bbGravar")->isEnabled());
    find<QPushButton>(&form, "bbGravar")->click();
    EXPECT_TRUE(ui.texts("error").isEmpty()) << ui.texts("error").join('\n').toStdString();
    EXPECT_EQ(session->db().scalar("select ctrTemPlCtas from CadContrib").toString(), "F");
}

}  // namespace

namespace {

TEST_F(CadCont, APartnerIsAddedThroughTheGrid) {
    declarant("Sociedade", "ctrEscSocProf");
    TfmCadCont form(*session, ui, 123420);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* tabs = find<QTabWidget>(&form, "pcCadastro");
    tabs->setCurrentIndex(2);
    ASSERT_EQ(tab(&form), QString::fromUtf8("Quadro Societário"));
    auto* grid = find<QTableView>(&form, "dbgQuadSoc");
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    auto typeCell = [&](int column, const QString& text) {
        const QModelIndex index = grid->model()->index(0, column);
        grid->setCurrentIndex(index);
        grid->edit(index);
        QLineEdit* editor = nullptr;
        for (auto* e : grid->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, text);
        // Commit the cell without leaving the row.
        grid->setCurrentIndex(grid->model()->index(0, (column + 1) % 6));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    typeCell(0, "98765432100");
    typeCell(1, "Ana \"Socia\"");  // quotes are refused at the keyboard
    typeCell(2, "-50");            // and so is the minus sign
    typeCell(5, "Contadora");
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QStringLiteral("Ana Socia"));
    EXPECT_TRUE(find<QPushButton>(&form, "bbGravar")->isEnabled());
    find<QPushButton>(&form, "bbGravar")->click();
    // One partner is not a society: the row is saved, the save is refused.
    EXPECT_EQ(ui.texts("error").last(),
              QString::fromUtf8("A sociedade de profissionais deve conter no mínimo dois "
                                "sócios ou profissionais relacionados."));
    EXPECT_EQ(session->db().scalar("select qscNome || '/' || qscPartic from QuadSoc").toString(),
              QStringLiteral("Ana Socia/50.0"));
}

}  // namespace
