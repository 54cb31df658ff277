/*
 * Edits one declarant in a seven-tab dialog. A single Cadastro owns the declarant's dataset and
 * one dataset for each page. The data and type tabs are forms over the declarant dataset, the
 * responsible-person tab is a form over its own dataset, and the other four tabs are grids. A tab
 * change made by the user must pass Cadastro::podeSairDaPasta, and m_switching marks moves made by
 * the program so they skip that check. After every save, cancel or reload, refreshEdits,
 * applyTypeVisibility and refreshButtons run in that order to bring the widgets back in step with
 * the datasets. For a new declarant, each save or cancel moves on to the next page that Cadastro
 * names, and the dialog accepts when none is left.
 */
#include "CadCont.h"

#include "DatasetModel.h"
#include "EntryForm.h"
#include "EntryGrid.h"
#include "ErrorText.h"
#include "FilterDelegate.h"
#include "ImportaPlanoContas.h"
#include "Interaction.h"
#include "ListDelegate.h"
#include "Rejection.h"
#include "Session.h"
#include "db/Schema.h"
#include "entry/EntryFrame.h"
#include "entry/RulesRegistry.h"
#include "model/Bookkeeping.h"
#include "rules/CadContribRules.h"
#include "rules/Cadastro.h"
#include "rules/CtaServRules.h"
#include "rules/FieldHandlers.h"
#include "rules/ListaDeErros.h"
#include "rules/QuadSocRules.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vardo {

namespace {
// The tabs stand in the order of the register's pages.
enum Tab { kDados, kTipos, kQuadSoc, kContas, kDocFisc, kResp, kTomPrest };
// Converts by value, so kContas (3) becomes PastaCadastro(3). This holds only while the Tab enum
// keeps the register's page order. Hiding a tab with setTabVisible keeps the indices unchanged, so
// the mapping survives hidden tabs.
PastaCadastro PastaDaAba(int tab) {
    return PastaCadastro(tab);
}

}  // namespace

// A registration of 0 means a new declarant: m_including is set from it and never changes
// afterwards.
TfmCadCont::TfmCadCont(Session& session, Interaction& ui, int inscMun, QWidget* parent)
    : QDialog(parent),
      m_session(session),
      m_ui(ui),
      m_including(inscMun == 0),
      m_inscMun(inscMun),
      m_cadastro(session.db(), ui) {
    setObjectName(QStringLiteral("fmCadCont"));
    setWindowTitle(QStringLiteral("VARDO - Cadastro do Declarante"));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    bbGravar = new QPushButton(QStringLiteral("&Gravar"), this);
    bbGravar->setObjectName(QStringLiteral("bbGravar"));
    bbCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    bbCancelar->setObjectName(QStringLiteral("bbCancelar"));
    bbVoltar = new QPushButton(QStringLiteral("&Voltar"), this);
    bbVoltar->setObjectName(QStringLiteral("bbVoltar"));
    // No default button (Enter in a field must not save the form), yet Enter
    // on a button that has the keyboard presses it, as Space does.
    for (QPushButton* b : {bbGravar, bbCancelar, bbVoltar}) {
        b->setAutoDefault(false);
        // eventFilter turns Enter or Return on these buttons into a click.
        b->installEventFilter(this);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    laCabecalho = new QLabel(this);
    laCabecalho->setObjectName(QStringLiteral("laCabecalho"));
    layout->addWidget(laCabecalho);

    m_contrib = &m_cadastro.contrib();
    m_quadSoc = &m_cadastro.dados(PastaCadastro::QuadSoc);
    m_ctaServ = &m_cadastro.dados(PastaCadastro::Contas);
    m_docFisc = &m_cadastro.dados(PastaCadastro::DocFisc);
    m_contResp = &m_cadastro.dados(PastaCadastro::Resp);
    m_tomPrest = &m_cadastro.dados(PastaCadastro::TomPrest);
    // Connected before openDatasets, so the state changes made while the datasets open already
    // reach refreshButtons.
    for (Dataset* ds : m_cadastro.tabelas())
        connect(ds, &Dataset::stateChanged, this, &TfmCadCont::refreshButtons);
    // The datasets must be open before the tabs are built, since each form and grid binds to its
    // dataset.
    openDatasets(inscMun);

    pcCadastro = new QTabWidget(this);
    pcCadastro->setObjectName(QStringLiteral("pcCadastro"));
    pcCadastro->setStyleSheet(QStringLiteral("QTabBar::tab:selected { color: blue; }"));
    pcCadastro->addTab(buildForm("tsDados", *m_contrib), QStringLiteral("Dados do Declarante"));
    EntryForm* tipos = buildForm("tsTipos", *m_contrib);
    // Any change on the type tab recomputes which tabs are shown, because the accounts and
    // partners tabs depend on the chosen types.
    connect(tipos, &EntryForm::changed, this, &TfmCadCont::applyTypeVisibility);
    pcCadastro->addTab(tipos, QStringLiteral("Tipo de Escrituração"));
    pcCadastro->addTab(buildGridTab("tsQuadSoc", *m_quadSoc, {}),
                       QStringLiteral("Quadro Societário"));
    pcCadastro->addTab(buildContasTab(), QStringLiteral("Contas de Receitas"));
    pcCadastro->addTab(buildGridTab("tsDocFisc", *m_docFisc, {}),
                       QStringLiteral("Documentos Fiscais"));
    pcCadastro->addTab(buildForm("tsResp", *m_contResp), QStringLiteral("Responsável"));
    pcCadastro->addTab(buildGridTab("tsTomPrest", *m_tomPrest, {}),
                       QStringLiteral("Cadastro Prest./Tom. Serviço"));
    {
        // Authorised documents are of the printed kinds: not the electronic
        // invoice nor "other".
        QStringList codes, texts, kindCodes, kindTexts;
        m_session.lists().GetList(QStringLiteral("DOCFISCAUT"), &codes, &texts);
        for (int i = 0; i < codes.size(); ++i)
            if (codes[i] != QLatin1String("88") && codes[i] != QLatin1String("99")) {
                kindCodes << codes[i];
                kindTexts << texts[i];
            }
        // Typed text becomes an integer code, and empty text becomes null. For display, a code is
        // shown as its list text, and a code outside the filtered list is shown as it stands.
        m_docFisc->setFieldHandler(
            QStringLiteral("dcfEspDoc"),
            {[](const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t.toInt()); },
             [kindCodes, kindTexts](const QVariant& v, bool) {
                 const int i = int(kindCodes.indexOf(v.toString()));
                 return i >= 0 ? kindTexts[i] : v.toString();
             }});
        findChild<QTableView*>(QStringLiteral("dbgDocFisc"))
            ->setItemDelegateForColumn(0, new ListDelegate(kindCodes, kindTexts, false, this));
    }
    layout->addWidget(pcCadastro, 1);

    // currentChanged reports only the new index, so m_lastTab holds the tab being left. If leaving
    // is refused, the old tab is put back with m_switching set, so this handler records it without
    // checking again.
    connect(pcCadastro, &QTabWidget::currentChanged, this, [this](int to) {
        if (m_switching) {
            m_lastTab = to;
            return;
        }
        const int from = m_lastTab;
        if (!mayLeaveTab(from)) {
            m_switching = true;
            pcCadastro->setCurrentIndex(from);
            m_switching = false;
            return;
        }
        m_lastTab = to;
        // A declarant without any type is asked for one as soon as it gets here.
        if (to == kTipos && !m_including && !m_contrib->isEditing()) {
            // attempt shows the user any refusal to enter editing.
            if (!TemTipoEscrituracao(*m_contrib)) attempt([&] { m_contrib->edit(); });
        }
    });
    connect(bbGravar, &QPushButton::clicked, this, &TfmCadCont::gravar);
    connect(bbCancelar, &QPushButton::clicked, this, &TfmCadCont::cancelar);
    connect(bbVoltar, &QPushButton::clicked, this, &TfmCadCont::voltar);

    // A type has to be chosen before anything else of a declarant without one.
    if (!m_including && !TemTipoEscrituracao(*m_contrib)) {
        // The handler sees m_switching and only records kTipos as the last tab, so no leaving
        // check runs while the dialog is still being built.
        m_switching = true;
        pcCadastro->setCurrentIndex(kTipos);
        m_switching = false;
        attempt([&] { m_contrib->edit(); });
    }
    // Xalm mode is read-only: saving, including and deleting are hidden on every tab, and each
    // grid is disabled.
    if (m_session.mode() == OperatingMode::Xalm) {
        bbGravar->hide();
        for (auto* b : findChildren<QPushButton*>(QStringLiteral("bbExcluir"))) b->hide();
        for (auto* v : findChildren<QTableView*>()) v->setEnabled(false);
        for (auto* b : findChildren<QPushButton*>(QStringLiteral("bbIncluir"))) b->hide();
    }
    // A click into an edit selects its whole text, ready to be typed over.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->installEventFilter(this);
    // Wide enough for every tab caption at once, so no tab hides behind scroll arrows.
    const int tabsWidth =
        pcCadastro->tabBar()->sizeHint().width() + 2 * layout->contentsMargins().left() + 8;
    refreshEdits();
    // At this point m_refreshing is false, so applyTypeVisibility also clears authorisations left
    // without a type while the dialog opens.
    applyTypeVisibility();
    refreshButtons();
    // The window is at least 860 by 560, and wider when the tab captions need more room.
    resize(std::max(860, tabsWidth), std::max(560, sizeHint().height()));
}

TfmCadCont::~TfmCadCont() {
    // The grids (and a cell editor still open in one) go while the datasets
    // they write into are still there.
    hide();
    delete pcCadastro;
}

void TfmCadCont::openDatasets(int inscMun) {
    m_cadastro.abre(inscMun);
    m_inscMun = inscMun;
}

// The declarant's data and its responsible person are forms of their
// register frames.
EntryForm* TfmCadCont::buildForm(const char* name, Dataset& ds) {
    // Each form is keyed by the registration held when it is built, which is 0 for a new
    // declarant. The data form is built first, so it is m_forms.front(), and showEvent relies on
    // that.
    auto* form = new EntryForm(*RegisterFrame(QLatin1String(name)), ds, m_ui, m_session.lists(),
                               BookkeepingKey{.inscMun = m_inscMun});
    if (m_session.mode() == OperatingMode::Xalm) form->setEditable(false);
    m_forms.push_back(form);
    return form;
}

QWidget* TfmCadCont::buildGridTab(const char* name, Dataset& ds, const QString& title) {
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(page);
    // Only the accounts tab passes a title; buildContasTab later inserts its note after this
    // label.
    if (!title.isEmpty()) layout->addWidget(new QLabel(title, page));
    // The same grid as the entry frames, from the grid's definition.
    const EntryFrameDef* def = RegisterFrame(QStringLiteral("dbg") + QLatin1String(name).mid(2));
    auto* grid = new EntryGrid(*def, ds, m_ui, m_session.lists(),
                               BookkeepingKey{.inscMun = m_inscMun}, page);
    if (m_session.mode() == OperatingMode::Xalm) grid->setEditable(false);
    m_grids.push_back(grid);
    layout->addWidget(grid);
    return page;
}

// Runs op through TellRefusal, which reports a refusal to the user, and returns its success flag
// so callers can decide whether to go on.
bool TfmCadCont::attempt(const std::function<void()>& op) {
    return TellRefusal(m_ui, op, m_session.db().params().databaseName);
}

void TfmCadCont::refreshEdits() {
    // The flag keeps the handlers triggered by these widget updates from writing back: the
    // no-chart box's toggle and the type form's visibility update both check it.
    m_refreshing = true;
    for (EntryForm* form : m_forms) form->refresh();
    if (m_semPlano)
        m_semPlano->setChecked(SemPlanoDeContas(*m_contrib));
    refreshSemPlano();
    // The header shows the name, the formatted registration and the formatted CNPJ/CPF, each
    // separated by three spaces.
    laCabecalho->setText(QStringLiteral("%1   %2   %3")
                             .arg(m_contrib->value(QStringLiteral("ctrNome")).toString(),
                                  InscMunGetText(m_contrib->value(QStringLiteral("ctrInscMun"))),
                                  CNPJCPFGetText(m_contrib->value(QStringLiteral("ctrCNPJCPF")))));
    m_refreshing = false;
}

void TfmCadCont::applyTypeVisibility() {
    pcCadastro->setTabVisible(kContas, m_cadastro.pastaVisivel(PastaCadastro::Contas));
    pcCadastro->setTabVisible(kQuadSoc, m_cadastro.pastaVisivel(PastaCadastro::QuadSoc));
    // Authorisations are cleared only when the user changed a type, not when a refresh repaints
    // the form.
    if (!m_refreshing) m_cadastro.limpaAutorizacoesSemTipo();
}

void TfmCadCont::refreshButtons() {
    if (!bbGravar) return;
    const bool editing = m_cadastro.editando();
    bbGravar->setEnabled(editing);
    bbCancelar->setEnabled(editing);
    // The import adds to a saved declarant's chart, and reloads the accounts
    // grid afterwards: nothing may be waiting to be saved.
    if (m_importarPlano)
        m_importarPlano->setEnabled(m_session.mode() == OperatingMode::Contrib && m_inscMun != 0 &&
                                    !editing);
}

void TfmCadCont::importarPlano() {
    if (m_session.refuseInXalm() || m_inscMun == 0) return;
    {
        TfrmImportaPlanoContas form(
            m_session, m_ui, m_inscMun,
            m_contrib->value(QStringLiteral("ctrCNPJCPF")).toString().trimmed(),
            m_contrib->value(QStringLiteral("ctrNome")).toString(), this);
        // The import dialog lives only in this block, so it is gone before the accounts dataset is
        // reopened below.
        form.exec();
    }
    // Reopens the accounts so the grid and the no-chart box show the imported chart.
    attempt([&] { m_ctaServ->open(); });
    refreshEdits();
}

// Matches by caption. When no caption matches, the current tab stays; when several match, the last
// one wins.
void TfmCadCont::showTab(const QString& caption) {
    for (int i = 0; i < pcCadastro->count(); ++i)
        if (pcCadastro->tabText(i) == caption) pcCadastro->setCurrentIndex(i);
}

int TfmCadCont::currentTab() const {
    return pcCadastro->currentIndex();
}

void TfmCadCont::gravar() {
    if (m_session.refuseInXalm()) return;
    // Values still in an edit go through their entry rules first.
    for (EntryForm* form : m_forms)
        if (!form->applyEdits()) return;
    const Cadastro::Gravacao g = m_cadastro.gravar(PastaDaAba(currentTab()), m_including);
    // The registration is read back even when the save fails, because a new declarant may have
    // been given one.
    m_inscMun = m_cadastro.inscMun();
    if (!g.gravado) return;
    // Cadastro may name a tab to show. The switch is the program's own move, so it skips the
    // leaving check.
    if (g.mostrar) {
        m_switching = true;
        pcCadastro->setCurrentIndex(int(*g.mostrar));
        m_switching = false;
    }
    // m_result is set only by a successful save, and it is the registration that was saved.
    m_result = m_inscMun;
    refreshEdits();
    applyTypeVisibility();
    refreshButtons();
    if (m_including) nextInclusionTab(true);
}

bool TfmCadCont::mayLeaveTab(int from) {
    return m_cadastro.podeSairDaPasta(PastaDaAba(from), m_including);
}

QWidget* TfmCadCont::buildContasTab() {
    QWidget* page = buildGridTab(
        "tsContas", *m_ctaServ,
        QStringLiteral("Contas de Receita de Serviços Sujeitas à Incidência de VARDO"));
    m_contasGrid = page->findChild<QTableView*>();
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    // Index 1 puts this note straight after the title label at index 0 and before the grid.
    layout->insertWidget(
        1, new QLabel(QStringLiteral("Preenchimento obrigatório somente para bancos, financeiras e "
                                     "corretoras "),
                      page));
    m_semPlano = new QCheckBox(
        QStringLiteral("Assinale o quadro ao lado caso a empresa não possua plano de contas"),
        page);
    m_semPlano->setObjectName(QStringLiteral("cbSemPlano"));
    // The grid is disabled while the box is checked, and always in modes other than Contrib.
    // During a refresh only the grid follows the box; the declarant's flag is not written.
    connect(m_semPlano, &QCheckBox::toggled, this, [this](bool none) {
        m_contasGrid->setEnabled(!none && m_session.mode() == OperatingMode::Contrib);
        if (m_refreshing) return;
        attempt([&] { MarcaSemPlanoDeContas(*m_contrib, none); });
    });
    layout->addWidget(m_semPlano);
    // The box is offered only while the declarant has no saved account; a row
    // still being typed does not count until it is saved.
    for (auto signal : {&Dataset::reset, &Dataset::stateChanged})
        connect(m_ctaServ, signal, this, &TfmCadCont::refreshSemPlano);
    connect(m_ctaServ, &Dataset::rowInserted, this, &TfmCadCont::refreshSemPlano);
    connect(m_ctaServ, &Dataset::rowRemoved, this, &TfmCadCont::refreshSemPlano);
    auto* row = new QHBoxLayout;
    auto* importar = new QPushButton(QStringLiteral("Importar plano de contas"), page);
    importar->setObjectName(QStringLiteral("bbImportarPlano"));
    m_importarPlano = importar;
    connect(importar, &QPushButton::clicked, this, &TfmCadCont::importarPlano);
    auto* excluirTodas = new QPushButton(QStringLiteral("Exclui todas as Contas"), page);
    excluirTodas->setObjectName(QStringLiteral("bbExcluiTodas"));
    // Delete and reopen run under one attempt, so a failed delete does not reload the grid.
    // refreshEdits then updates the no-chart box.
    connect(excluirTodas, &QPushButton::clicked, this, [this] {
        if (!m_ui.confirm(QStringLiteral("Confirma exclusão de todo o plano de contas?"))) return;
        attempt([&] {
            DeleteAllAccounts(m_session.db(), m_ui, m_inscMun);
            m_ctaServ->open();
        });
        refreshEdits();
    });
    // Import and delete-all exist only in Contrib mode.
    const bool contrib = m_session.mode() == OperatingMode::Contrib;
    importar->setVisible(contrib);
    excluirTodas->setVisible(contrib);
    row->addWidget(importar);
    row->addWidget(excluirTodas);
    row->addStretch();
    layout->addLayout(row);
    return page;
}

// For a new declarant, cancelling on the data tab abandons the inclusion and closes the dialog. On
// the type tab the user stays. On any other tab the user moves on to the next page without saving
// it.
void TfmCadCont::cancelar() {
    m_cadastro.cancelar();
    refreshEdits();
    applyTypeVisibility();
    refreshButtons();
    if (!m_including) return;
    if (currentTab() == kDados) {
        QDialog::reject();
        return;
    }
    if (currentTab() == kTipos) return;
    nextInclusionTab(false);
}

void TfmCadCont::nextInclusionTab(bool saved) {
    // The program moves the user on; the leaving rules are for the user's own clicks.
    struct Guard {
        bool& flag;
        Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(m_switching);
    // Leaving the type tab during an inclusion needs a save; a cancel there keeps the user on it.
    if (currentTab() == kTipos && !saved) return;
    const std::optional<PastaCadastro> next =
        m_cadastro.proximaPastaInclusao(PastaDaAba(currentTab()));
    if (!next) {
        // With no page left the inclusion is finished, and the dialog accepts through done.
        QDialog::accept();
        return;
    }
    pcCadastro->setCurrentIndex(int(*next));
    // The user carries on in the new tab: its grid, or its first field.
    QWidget* page = pcCadastro->currentWidget();
    if (auto* grid = page->findChild<QTableView*>())
        grid->setFocus();
    else if (auto* first = page->findChild<QLineEdit*>())
        first->setFocus();
}

bool TfmCadCont::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (button->isEnabled()) button->click();
            // The key is consumed even when the button is disabled, so Enter never falls through
            // to the dialog.
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, event);
}

void TfmCadCont::done(int r) {
    // An untouched new declarant is simply dropped.
    if (m_including && m_contrib->state() == Dataset::State::Insert &&
        m_contrib->value(QStringLiteral("ctrInscMun")).isNull() &&
        m_contrib->value(QStringLiteral("ctrNome")).isNull() &&
        m_contrib->value(QStringLiteral("ctrCNPJCPF")).isNull())
        m_contrib->cancel();
    // Every way out, including accept and reject, passes here, and the dialog stays open while any
    // dataset has pending changes.
    if (m_cadastro.editando()) {
        m_ui.warn(QStringLiteral("Grave ou cancele suas alterações antes de fechar esta janela."));
        return;
    }
    QDialog::done(r);
}

void TfmCadCont::voltar() {
    // A cell still being typed into counts as a change, as when the user
    // clicks "Voltar" and the grid loses the focus.
    // The only widgets a grid's viewport holds are its open cell editors.
    for (QTableView* view : findChildren<QTableView*>()) {
        // The delegate of each grid's current cell commits and closes every visible editor, so a
        // typed cell becomes a pending change before done checks for edits.
        QAbstractItemDelegate* delegate = view->itemDelegateForIndex(view->currentIndex());
        for (QWidget* editor :
             view->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (editor->isVisible() && delegate) {
                emit delegate->commitData(editor);
                emit delegate->closeEditor(editor);
            }
    }
    done(QDialog::Rejected);
}

void TfmCadCont::closeEvent(QCloseEvent* event) {
    // The title-bar button leaves by the same rules as "Voltar".
    voltar();
    // done hides the dialog only when it closes; if it refused, the dialog is still visible and
    // the close event is ignored.
    if (isVisible()) event->ignore();
}

void TfmCadCont::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs once, on the first show only.
    if (std::exchange(m_shown, true)) return;
    // A new declarant starts with its registration number, a saved one with its name.
    if (currentTab() == kDados)
        m_forms.front()
            ->editor(m_including ? QStringLiteral("ctrInscMun") : QStringLiteral("ctrNome"))
            ->setFocus(Qt::OtherFocusReason);
}

void TfmCadCont::refreshSemPlano() {
    if (!m_semPlano) return;
    // The box can be used only while SemPlanoDeContasOferecido allows it for the current accounts.
    m_semPlano->setEnabled(SemPlanoDeContasOferecido(*m_ctaServ));
}

}  // namespace vardo
