/*
 * Drives the declarant registration form TfmCadCont through Qt Test as a user would, against a
 * fresh TestHome session, and checks both the widgets and the rows written to the database. Before
 * each test the fixture starts the session. Its helpers find children by object name, type into
 * edits and then fire editingFinished, switch pages by caption, and open grid cell editors.
 * RecordingInteraction collects the messages the form shows, so tests read errors and warnings by
 * kind and can preset answers to confirmations. A form built with 0 starts a new declarant, while
 * one built with 123420 opens the declarant that AddCompleteDeclarant or Insert stored first.
 */
#include "CompleteDeclarant.h"
#include "TestHome.h"

#include "CadCont.h"
#include "model/Bookkeeping.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::AddCompleteDeclarant;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// Each test gets its own TestHome, started session and message recorder. Members are destroyed in
// reverse order, so the session goes before the home it came from.
class CadCont : public ::testing::Test {
protected:
    void SetUp() override {
        session = home.session();
        // An ASSERT in SetUp stops the test before any form is built when the session fails to
        // start.
        ASSERT_TRUE(session->start());
    }
    template <typename T>
    T* find(QWidget* w, const char* name) {
        // findChild searches all descendants and yields null when no child has that object name.
        return w->findChild<T*>(QLatin1String(name));
    }
    // Types into an edit as a user does, leaving it afterwards.
    void type(QWidget* form, const char* name, const QString& text) {
        auto* edit = find<QLineEdit>(form, name);
        ASSERT_NE(edit, nullptr) << name;
        edit->setFocus();
        // Selecting first makes the keys replace any preset or earlier text instead of appending
        // to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // Focus never leaves the edit, so the signal a user's Tab would raise is emitted directly,
        // running handlers tied to leaving the field.
        emit edit->editingFinished();
    }
    // The new declarant's data after its number and name, all valid.
    void typeTheRest(QWidget* form) {
        // A fourteen-digit CNPJ that the save accepts, unlike the eleven digits that
        // ARefusedSaveKeepsWhatTheUserTyped gets refused.
        type(form, "dbedCNPJCPF", "11222333000181");
        type(form, "dbedRua", "Rua A");
        type(form, "dbedNum", "10");
        type(form, "dbedCEP", "90000000");
        type(form, "dbedFone", "(51)3333-4444");
        type(form, "dbedEMail", "um@exemplo.com.br");
    }
    // Gives the caption of the current page; tests compare captions because the set of pages
    // depends on the declarant.
    QString tab(QWidget* form) {
        auto* tabs = find<QTabWidget>(form, "pcCadastro");
        return tabs->tabText(tabs->currentIndex());
    }
    void showTab(QWidget* form, const char* caption) {
        auto* tabs = find<QTabWidget>(form, "pcCadastro");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QString::fromUtf8(caption)) tabs->setCurrentIndex(i);
        ASSERT_EQ(tab(form), QString::fromUtf8(caption));
    }
    // Opens the editor of a grid cell, as a double click does.
    QLineEdit* openCell(QTableView* grid, int row, int column) {
        // Selecting the index before edit() puts the grid's current cell on the one being edited.
        const QModelIndex index = grid->model()->index(row, column);
        grid->setCurrentIndex(index);
        grid->edit(index);
        // The editor just opened is the visible line edit under the viewport. Null comes back when
        // edit() opened nothing or the column's editor is not a QLineEdit.
        for (auto* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    TestHome home;
    // Filled in SetUp from home; tests hand it to forms by reference and query its database
    // directly.
    std::unique_ptr<Session> session;
    // Keeps shown messages by kind, such as "error" and "warn", in order, so tests check both
    // counts and the last text.
    RecordingInteraction ui;
};

// Walks a new declarant from the first page to the form closing: each save or cancel moves on to
// the next page, and the form's result is the saved number.
TEST_F(CadCont, InclusionLeadsThroughTheTabs) {
    // With 0 the form opens empty for a new declarant, apart from the preset municipality and UF
    // checked next.
    TfmCadCont form(*session, ui, 0);
    form.show();
    EXPECT_EQ(tab(&form), "Dados do Declarante");
    EXPECT_EQ(find<QLineEdit>(&form, "dbedMun")->text(), "Quelmar");
    EXPECT_EQ(find<QComboBox>(&form, "dbcbUF")->currentText(), "RS");
    // Typed with leading zeros; the saved row is found later under ctrInscMun 123420.
    type(&form, "dbedInscMun", "00123420");
    type(&form, "dbedNome", "Sociedade Um");
    typeTheRest(&form);
    auto* gravar = find<QPushButton>(&form, "bbGravar");
    EXPECT_TRUE(gravar->isEnabled());
    // Enter in a field saves nothing; Enter on Gravar, reached by the
    // keyboard, saves as a click does.
    QTest::keyClick(find<QLineEdit>(&form, "dbedEMail"), Qt::Key_Return);
    // No row yet, so Return inside the edit did not reach the default button.
    EXPECT_EQ(session->db().scalar("select count(*) from CadContrib").toInt(), 0);
    gravar->setFocus();
    QTest::keyClick(gravar, Qt::Key_Return);
    EXPECT_TRUE(ui.texts("error").isEmpty()) << ui.texts("error").join('\n').toStdString();
    EXPECT_EQ(
        session->db().scalar("select ctrNome from CadContrib where ctrInscMun = 123420").toString(),
        "Sociedade Um");
    // After the first save the form moves itself on to the bookkeeping type page.
    EXPECT_EQ(tab(&form), QString::fromUtf8("Tipo de Escrituração"));

    // A society of professionals: the partners' tab comes next.
    find<QCheckBox>(&form, "cbTipo7")->click();
    gravar->click();
    EXPECT_EQ(tab(&form), QString::fromUtf8("Quadro Societário"));
    EXPECT_EQ(session->db().scalar("select ctrEscSocProf from CadContrib").toString(), "V");
    // The screenshot is written beside the test binary for inspection and plays no part in the
    // checks.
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
    // After the last page the form closes itself, and its result is the registration number typed
    // at the start.
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), 123420);
}

// A save refused by validation keeps the typed fields, the current page and the empty table as
// they were.
TEST_F(CadCont, ARefusedSaveKeepsWhatTheUserTyped) {
    TfmCadCont form(*session, ui, 0);
    form.show();
    type(&form, "dbedInscMun", "00123420");
    type(&form, "dbedNome", "Loja");
    type(&form, "dbedCNPJCPF", "11111111111");
    find<QPushButton>(&form, "bbGravar")->click();
    // Exactly one error, so the refusal stops at the first rule broken.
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

// A letter the Windows code page lacks would stop every backup and package:
// the save refuses it by the field and the character, and keeps the typing.
TEST_F(CadCont, ACharacterOutsideTheWindowsCodePageIsRefusedOnSave) {
    TfmCadCont form(*session, ui, 0);
    form.show();
    type(&form, "dbedInscMun", "00123420");
    // Typed key by key: the test library maps only Latin-1 text to keys.
    auto* nome = find<QLineEdit>(&form, "dbedNome");
    nome->setFocus();
    for (const QChar c : QString::fromUtf8("Łódź Serviços"))
        QTest::sendKeyEvent(QTest::Click, nome, Qt::Key_unknown, QString(c), Qt::NoModifier);
    // Emitted by hand as in type(), since focus never leaves the field.
    emit nome->editingFinished();
    typeTheRest(&form);
    find<QPushButton>(&form, "bbGravar")->click();
    // A single error that names the field by its caption and quotes the refused character.
    EXPECT_EQ(ui.texts("error"), QStringList{QString::fromUtf8(
                                     "O campo Nome Empresarial / Nome não aceita o caractere "
                                     "\"Ł\", que não pode ser enviado à Prefeitura.")});
    EXPECT_EQ(find<QLineEdit>(&form, "dbedNome")->text(), QString::fromUtf8("Łódź Serviços"));
    EXPECT_EQ(session->db().scalar("select count(*) from CadContrib").toInt(), 0);
}

// Opens an existing declarant. Unsaved edits keep the first page in place until they are
// cancelled, and the no-chart option then saves.
TEST_F(CadCont, PendingChangesKeepTheUserOnTheTab) {
    // Stored with RecBruta only, which the bookkeeping page shows as cbTipo1 checked.
    AddCompleteDeclarant(session->db(), {.nome = "Loja", .tiposEsc = {TipoEsc::RecBruta}});
    TfmCadCont form(*session, ui, 123420);
    form.show();
    EXPECT_EQ(tab(&form), "Dados do Declarante");
    // An existing declarant's registration number cannot be changed.
    EXPECT_TRUE(find<QLineEdit>(&form, "dbedInscMun")->isReadOnly());
    auto* nome = find<QLineEdit>(&form, "dbedNome");
    nome->setFocus();
    // Puts the cursor at the end, so the keys append to the stored name instead of replacing it.
    nome->end(false);
    QTest::keyClicks(nome, "x\"'");  // quotes are refused at the keyboard
    EXPECT_EQ(nome->text(), "Lojax");
    auto* tabs = find<QTabWidget>(&form, "pcCadastro");
    // The switch of page is undone while the name edit is pending, and a warning explains why.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tab(&form), "Dados do Declarante");
    EXPECT_EQ(
        ui.texts("warn").last(),
        QString::fromUtf8(
            "Grave ou cancele suas alterações antes de sair da pasta de dados do declarante."));
    // Cancelling restores the stored name and lifts the block on changing page.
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
    // Checking the box alone is a pending change that enables Gravar; the save stores F in
    // ctrTemPlCtas.
    semPlano->setChecked(true);
    EXPECT_TRUE(find<QPushButton>(&form, "bbGravar")->isEnabled());
    find<QPushButton>(&form, "bbGravar")->click();
    EXPECT_TRUE(ui.texts("error").isEmpty()) << ui.texts("error").join('\n').toStdString();
    EXPECT_EQ(session->db().scalar("select ctrTemPlCtas from CadContrib").toString(), "F");
}

}  // namespace

namespace {

// Adds one partner through grid keys and cell editors. The row is stored even though the save is
// then refused for too few partners.
TEST_F(CadCont, APartnerIsAddedThroughTheGrid) {
    AddCompleteDeclarant(session->db(), {.nome = "Sociedade", .tiposEsc = {TipoEsc::SocProf}});
    TfmCadCont form(*session, ui, 123420);
    form.show();
    // Waits until the window is on screen so that cell editors opened later are visible and can be
    // found.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* tabs = find<QTabWidget>(&form, "pcCadastro");
    // For a SocProf declarant the partners' page is third; the assertion confirms this by caption.
    tabs->setCurrentIndex(2);
    ASSERT_EQ(tab(&form), QString::fromUtf8("Quadro Societário"));
    auto* grid = find<QTableView>(&form, "dbgQuadSoc");
    grid->setFocus();
    // Insert in the focused grid appends one blank row to fill.
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    auto typeCell = [&](int column, const QString& text) {
        const QModelIndex index = grid->model()->index(0, column);
        grid->setCurrentIndex(index);
        grid->edit(index);
        QLineEdit* editor = nullptr;
        // Searches the whole grid, and the last visible line edit found becomes the editor.
        for (auto* e : grid->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, text);
        // Commit the cell without leaving the row.
        grid->setCurrentIndex(grid->model()->index(0, (column + 1) % 6));
        QCoreApplication::processEvents();
        // Closed editors are deleted now, so the next cell's search finds only its own editor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    typeCell(0, "98765432100");
    typeCell(1, "Ana \"Socia\"");  // quotes are refused at the keyboard
    // Only the minus is dropped; the 50 that remains is stored as 50.0.
    typeCell(2, "-50");            // and so is the minus sign
    typeCell(5, "Contadora");
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QStringLiteral("Ana Socia"));
    EXPECT_TRUE(find<QPushButton>(&form, "bbGravar")->isEnabled());
    find<QPushButton>(&form, "bbGravar")->click();
    // One partner is not a society: the row is saved, the save is refused.
    EXPECT_EQ(ui.texts("error").last(),
              QString::fromUtf8("A sociedade de profissionais deve conter no mínimo dois "
                                "sócios ou profissionais relacionados."));
    // The row was posted before the society rule refused the save, with the quotes gone from the
    // name.
    EXPECT_EQ(session->db().scalar("select qscNome || '/' || qscPartic from QuadSoc").toString(),
              QStringLiteral("Ana Socia/50.0"));
}

}  // namespace

namespace {

// Checks key filters, display formats and length limits on a new declarant's fields, then checks
// that the save stores the values without their formatting.
TEST_F(CadCont, TypingIsGuidedByTheFieldsAndPastingKeepsWhatIsAllowed) {
    TfmCadCont form(*session, ui, 0);
    form.show();
    type(&form, "dbedInscMun", "00123-420");  // the hyphen key does nothing
    // Keys that are not allowed are dropped, leaving the eight digits.
    EXPECT_EQ(find<QLineEdit>(&form, "dbedInscMun")->text(), "00123420");
    type(&form, "dbedCNPJCPF", "11.222.333/0001-81");
    EXPECT_EQ(find<QLineEdit>(&form, "dbedCNPJCPF")->text(), "11222333000181");
    type(&form, "dbedNum", "1a0");
    EXPECT_EQ(find<QLineEdit>(&form, "dbedNum")->text(), "10");
    type(&form, "dbedCEP", "90000000");
    // Shown with a hyphen after five digits but, as the later query shows, stored as the bare
    // 90000000.
    EXPECT_EQ(find<QLineEdit>(&form, "dbedCEP")->text(), "90000-000");
    // A telephone as people type it: the area code is understood.
    type(&form, "dbedFone", "5133334444");
    type(&form, "dbedRua", "Rua A");
    type(&form, "dbedEMail", "um@exemplo.com.br");
    auto* uf = find<QComboBox>(&form, "dbcbUF");
    // 27 entries, with AC first and TO last.
    ASSERT_EQ(uf->count(), 27);
    EXPECT_EQ(uf->itemText(0), "AC");
    EXPECT_EQ(uf->itemText(26), "TO");

    // A pasted name keeps its allowed characters instead of being refused whole.
    auto* nome = find<QLineEdit>(&form, "dbedNome");
    nome->setFocus();
    QGuiApplication::clipboard()->setText(QString::fromUtf8("Escritório D'Avila"));
    nome->paste();
    // The apostrophe is dropped from the pasted text and the accented letter stays.
    EXPECT_EQ(nome->text(), QString::fromUtf8("Escritório DAvila"));
    emit nome->editingFinished();
    // Texts stop at their column's length.
    EXPECT_EQ(nome->maxLength(), 60);
    EXPECT_EQ(find<QLineEdit>(&form, "dbedEMail")->maxLength(), 40);
    EXPECT_EQ(find<QLineEdit>(&form, "dbedFone")->maxLength(), 15);

    find<QPushButton>(&form, "bbGravar")->click();
    EXPECT_TRUE(ui.texts("error").isEmpty()) << ui.texts("error").join('\n').toStdString();
    // The phone typed as 5133334444 is stored as (51)3333-4444, the CEP without its hyphen, and
    // the UF as the preset RS.
    EXPECT_EQ(session->db()
                  .scalar("select ctrNome || '|' || ctrEndFone || '|' || ctrEndCEP || '|' || "
                          "ctrEndNum || '|' || ctrEndUF from CadContrib")
                  .toString(),
              QString::fromUtf8("Escritório DAvila|(51)3333-4444|90000000|10|RS"));

    // The responsible person's state is two capital letters.
    auto* respUF = find<QLineEdit>(&form, "dbedRespUF");
    respUF->setFocus();
    QTest::keyClicks(respUF, "r1s");
    // The digit is dropped and the letters are upper-cased.
    EXPECT_EQ(respUF->text(), "RS");
    EXPECT_EQ(respUF->maxLength(), 2);
}

// The share cell filters keys as they are typed, and the CPF cell opens on the stored digits with
// a limit of 14.
TEST_F(CadCont, NumericCellsTakeNoLetters) {
    AddCompleteDeclarant(session->db(), {.nome = "Sociedade", .tiposEsc = {TipoEsc::SocProf}});
    Insert(session->db(), "QuadSoc",
           {{"ctrInscMun", 123420},
            {"qscCNPJCPF", "98765432100"},
            {"qscNome", "Ana"},
            {"qscPartic", 50},
            {"qscForm", "Contadora"}});
    TfmCadCont form(*session, ui, 123420);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    showTab(&form, "Quadro Societário");
    auto* grid = find<QTableView>(&form, "dbgQuadSoc");
    QLineEdit* partic = openCell(grid, 0, 2);
    ASSERT_NE(partic, nullptr);
    partic->selectAll();
    QTest::keyClicks(partic, "4x0,-5");
    // From 4x0,-5 the letter and the minus are dropped and the comma stays as the decimal
    // separator.
    EXPECT_EQ(partic->text(), "40,5");
    QLineEdit* cpf = openCell(grid, 0, 0);
    ASSERT_NE(cpf, nullptr);
    EXPECT_EQ(cpf->text(), "98765432100");  // edited as stored, not as shown
    EXPECT_EQ(cpf->maxLength(), 14);
}

TEST_F(CadCont, ClosingTheWindowFollowsTheSameRulesAsVoltar) {
    AddCompleteDeclarant(session->db(), {.nome = "Sociedade", .tiposEsc = {TipoEsc::SocProf}});
    Insert(session->db(), "QuadSoc",
           {{"ctrInscMun", 123420},
            {"qscCNPJCPF", "98765432100"},
            {"qscNome", "Ana"},
            {"qscPartic", 50},
            {"qscForm", "Contadora"}});
    const QString pending =
        QString::fromUtf8("Grave ou cancele suas alterações antes de fechar esta janela.");
    TfmCadCont form(*session, ui, 123420);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    showTab(&form, "Quadro Societário");
    auto* grid = find<QTableView>(&form, "dbgQuadSoc");

    // A change still in its cell is a change: the title-bar button keeps it.
    QLineEdit* nome = openCell(grid, 0, 1);
    ASSERT_NE(nome, nullptr);
    nome->selectAll();
    QTest::keyClicks(nome, "Ana Maria");
    form.close();
    EXPECT_TRUE(form.isVisible());
    ASSERT_FALSE(ui.texts("warn").isEmpty());
    EXPECT_EQ(ui.texts("warn").last(), pending);

    // Saving one partner of a society is refused and leaves the partners open:
    // neither "Voltar" nor the title-bar button closes the form then.
    find<QPushButton>(&form, "bbGravar")->click();
    EXPECT_EQ(ui.texts("error").last(),
              QString::fromUtf8("A sociedade de profissionais deve conter no mínimo dois "
                                "sócios ou profissionais relacionados."));
    EXPECT_EQ(session->db().scalar("select qscNome from QuadSoc").toString(), "Ana Maria");
    const auto warnings = ui.texts("warn").size();
    find<QPushButton>(&form, "bbVoltar")->click();
    EXPECT_TRUE(form.isVisible());
    form.close();
    EXPECT_TRUE(form.isVisible());
    // Each refused attempt, by Voltar and by close(), adds exactly one warning.
    EXPECT_EQ(ui.texts("warn").size(), warnings + 2);
    EXPECT_EQ(ui.texts("warn").last(), pending);

    // Cancelled, the form closes either way.
    find<QPushButton>(&form, "bbCancelar")->click();
    form.close();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(CadCont, TheNoChartBoxIsOfferedWhileNoAccountIsSaved) {
    AddCompleteDeclarant(session->db(), {.nome = "Banco", .tiposEsc = {TipoEsc::RegEsp}});
    // One saved account keeps the no-chart box disabled.
    Insert(session->db(), "CtaServ",
           {{"ctrInscMun", 123420}, {"ctaCod", "1.01"}, {"ctaDesc", "Tarifas"}, {"ctaAliq", 5}});
    TfmCadCont form(*session, ui, 123420);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    showTab(&form, "Contas de Receitas");
    auto* box = find<QCheckBox>(&form, "cbSemPlano");
    auto* grid = find<QTableView>(&form, "dbgContas");
    EXPECT_FALSE(box->isEnabled());
    grid->selectRow(0);
    // The deletion's confirmation will be answered yes.
    ui.answerConfirm(true);
    QPushButton* excluir = nullptr;
    // The search stays within the accounts page tsContas, and the last match found is used.
    for (auto* b : find<QWidget>(&form, "tsContas")->findChildren<QPushButton*>("bbExcluir"))
        excluir = b;
    ASSERT_NE(excluir, nullptr);
    excluir->click();
    EXPECT_EQ(session->db().scalar("select count(*) from CtaServ").toInt(), 0);
    EXPECT_TRUE(box->isEnabled());
    // A row being typed is not an account yet; once saved, it is.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Insert);
    // An unposted new row does not count as an account, so the box stays enabled.
    EXPECT_TRUE(box->isEnabled());
    find<QPushButton>(&form, "bbCancelar")->click();
    EXPECT_TRUE(box->isEnabled());
    box->setChecked(true);
    // Checking the box disables the accounts grid; unchecking it enables the grid again.
    EXPECT_FALSE(grid->isEnabled());
    box->setChecked(false);
    EXPECT_TRUE(grid->isEnabled());
}

// A new declarant starts at the registration number, and Tab moves on to CNPJ/CPF. An existing
// declarant, whose number is read-only, starts at the name.
TEST_F(CadCont, FocusStartsWhereTheUserBegins) {
    {
        // The block scope destroys this form before the declarant is stored and the second form is
        // built.
        TfmCadCont form(*session, ui, 0);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_NE(form.focusWidget(), nullptr);
        EXPECT_EQ(form.focusWidget()->objectName(), "dbedInscMun");
        // and goes on to the CNPJ/CPF.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(form.focusWidget()->objectName(), "dbedCNPJCPF");
    }
    AddCompleteDeclarant(session->db(), {.nome = "Loja", .tiposEsc = {TipoEsc::RecBruta}});
    TfmCadCont form(*session, ui, 123420);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_NE(form.focusWidget(), nullptr);
    EXPECT_EQ(form.focusWidget()->objectName(), "dbedNome");
}

// Stored 123420 shows as 001234-2-0: padded to eight digits, 00123420, with hyphens before each of
// the last two digits. The same happens to 500011, which shows as 005000-1-1, while cell editors
// open on the bare digits.
TEST_F(CadCont, RegistrationNumbersShowWithTheirHyphens) {
    AddCompleteDeclarant(session->db(), {.nome = "Loja", .tiposEsc = {TipoEsc::RecBruta}});
    Insert(session->db(), "CadTomPrest",
           {{"ctrInscMun", 123420},
            {"tpsSeq", 1},
            {"tpsTipo", "P"},
            {"tpsNome", "Fornecedor"},
            {"tpsCNPJCPF", "44555666000181"},
            {"tpsInscMun", 500011}});
    TfmCadCont form(*session, ui, 123420);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(find<QLineEdit>(&form, "dbedInscMun")->text(), "001234-2-0");
    showTab(&form, "Cadastro Prest./Tom. Serviço");
    auto* grid = find<QTableView>(&form, "dbgTomPrest");
    EXPECT_EQ(grid->model()->index(0, 2).data().toString(), "005000-1-1");
    // The stored type P is shown by its word.
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "Prestador");
    QLineEdit* insc = openCell(grid, 0, 2);
    ASSERT_NE(insc, nullptr);
    EXPECT_EQ(insc->text(), "00500011");  // typed without hyphens
}

// Visits every page of a declarant with both SocProf and RegEsp set. Each grid column must be at
// least as wide as its header's size hint.
TEST_F(CadCont, CaptionsAndTabsShowWhole) {
    // A bare CadContrib row is inserted directly, carrying both bookkeeping flags that add pages.
    vardo::test::Insert(session->db(), "CadContrib",
                        {{"ctrInscMun", 123420},
                         {"ctrNome", "Banco"},
                         {"ctrEscSocProf", "V"},
                         {"ctrEscRegEsp", "V"}});
    TfmCadCont form(*session, ui, 123420);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* tabs = find<QTabWidget>(&form, "pcCadastro");
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // Lets the page just shown lay out before its header sizes are read.
        QCoreApplication::processEvents();
        for (auto* grid : tabs->currentWidget()->findChildren<QTableView*>()) {
            auto* header = grid->horizontalHeader();
            for (int c = 0; c < header->count(); ++c)
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
                    << grid->objectName().toStdString() << " "
                    << grid->model()->headerData(c, Qt::Horizontal).toString().toStdString();
        }
    }
    // No tab hides behind the tab bar's scroll arrows.
    for (auto* arrow : tabs->tabBar()->findChildren<QToolButton*>())
        EXPECT_FALSE(arrow->isVisible());
    // The screenshot is saved beside the test binary and plays no part in the checks.
    form.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("cadcont-tabs.png"));
}

}  // namespace

namespace {

// A new grid row left untouched is dropped without an error when the cursor leaves it, and Gravar
// goes back to disabled.
TEST_F(CadCont, ANewGridRowTakesTheTypingAndAnUntouchedOneGoesQuietly) {
    AddCompleteDeclarant(session->db(), {.nome = "Loja", .tiposEsc = {TipoEsc::RecBruta}});
    Insert(session->db(), "CadTomPrest",
           {{"ctrInscMun", 123420},
            {"tpsSeq", 1},
            {"tpsTipo", "T"},
            {"tpsNome", "Cliente"},
            {"tpsCNPJCPF", "44555666000181"}});
    TfmCadCont form(*session, ui, 123420);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    showTab(&form, "Cadastro Prest./Tom. Serviço");
    auto* grid = find<QTableView>(&form, "dbgTomPrest");
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_EQ(grid->model()->rowCount(), 2);
    // The cursor lands on the first column of the new row, and the new row alone enables Gravar.
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 0));
    EXPECT_TRUE(find<QPushButton>(&form, "bbGravar")->isEnabled());
    // Back up to the saved row without typing anything: the empty row goes, no complaint.
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_TRUE(ui.texts("error").isEmpty()) << ui.texts("error").join('\n').toStdString();
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_FALSE(find<QPushButton>(&form, "bbGravar")->isEnabled());
}

}  // namespace
