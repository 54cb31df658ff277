#include "Principal.h"
#include "PaginaDeclaracoes.h"
#include "PaginaDeclarantes.h"
#include "PaginaMensal.h"
#include "PaginaResumo.h"
#include "QuadroAviso.h"
#include "RemDecl.h"

#include "EntryGrid.h"
#include "entry/EntryFrame.h"

#include "CadCont.h"
#include "DclMensServTomNFSE.h"
#include "DclNova.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "Rejection.h"
#include "Session.h"
#include "Tools.h"
#include "calc/CalculaDeclaracao.h"
#include "calc/CalculaEscrituracao.h"
#include "calc/RecalculaDeclaracao.h"
#include "declaration/DeclarationList.h"
#include "declaration/Preparacao.h"
#include "declaration/Summary.h"
#include "model/Bookkeeping.h"
#include "model/CorrectSentStates.h"
#include "model/Declaration.h"
#include "rules/CadContribRules.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"

#include <QAction>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>

#include <QSqlRecord>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace vardo {

namespace {

const char* const kNotice =
    "AVISO: A KFZ informa que a partir de 1º de outubro de 2017, a apresentação da\n"
    "Declaração Mensal do VARDO somente poderá ser realizada através do sistema NETDCL\n"
    "(Instrução Normativa KFZ nº 06/2007, artigo 1º-A, alterada pela IN KFZ 01/2016).";

}  // namespace

TfmPrincipal::TfmPrincipal(Session& session, Interaction& ui, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_ui(ui) {
    setObjectName(QStringLiteral("fmPrincipal"));
    setWindowTitle(QStringLiteral("Prefeitura de Quelmar - VARDO"));
    firstRunHelp = [this](const QString& html) {
        TfmAjuda help(html, this);
        help.exec();
        return help.showAgain();
    };
    runRegisterForm = [this](int inscMun, const QString& tab) {
        TfmCadCont form(m_session, m_ui, inscMun, nullptr);
        if (!tab.isEmpty()) form.showTab(tab);
        form.exec();
        return form.result();
    };
    previewVoucher = [this](const GuiaPagamento& guia) { PreviewVoucher(guia, this); };
    runRemittanceForm = [this] {
        TfmRemDecl form(m_session, m_ui, this);
        form.exec();
        return form.avisoNovo();
    };

    buildActions();
    buildMenus();
    buildToolBar();
    pcPrinc = new QStackedWidget(this);
    pcPrinc->setObjectName(QStringLiteral("pcPrinc"));
    tsMensal = buildEntryPage();
    tsAnual =
        placeholderPage("tsAnual", QStringLiteral("Declaração Fiscal Anual"),
                        QStringLiteral("A declaração fiscal anual estará disponível em breve."));
    tsResumo = buildSummaryPage();
    tsPedEst =
        placeholderPage("tsPedEst", QStringLiteral("Estimativa"),
                        QStringLiteral("O pedido de estimativa estará disponível em breve."));
    tsSelContri = buildDeclarantPage();
    tsSelDec = buildDeclarationPage();
    for (QWidget* p : {tsMensal, tsAnual, tsResumo, tsPedEst, tsSelContri, tsSelDec})
        pcPrinc->addWidget(p);
    setCentralWidget(pcPrinc);

    // Wide enough for the document grids' columns where the screen allows.
    int width = 1100;
    if (QScreen* s = screen()) width = std::min(width, s->availableGeometry().width());
    resize(width, 486 + menuBar()->sizeHint().height() + 40);
    if (QScreen* s = screen())
        move(s->availableGeometry().center().x() - width / 2, s->availableGeometry().top());
    pcPrinc->setCurrentWidget(tsSelContri);
    onPageChanged();
    m_ui.warn(QString::fromUtf8(kNotice));
}

TfmPrincipal::~TfmPrincipal() = default;

QPushButton* TfmPrincipal::button(const char* name, const QString& text, QAction* act) {
    auto* b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    if (act) {
        b->setEnabled(act->isEnabled());
        connect(b, &QPushButton::clicked, act, &QAction::trigger);
        connect(act, &QAction::changed, b, [b, act] { b->setEnabled(act->isEnabled()); });
        m_buttonActions.emplace_back(b, act);
    } else {
        // Its operation arrives with a later release: present, but it does nothing yet.
        b->setEnabled(false);
    }
    return b;
}

// Every command of the window: its action's name and caption, what it runs
// (none: its operation arrives with a later release, and it stays disabled),
// when it is enabled (none: always), and whether the back office hides it. A
// new command is a row here and a handler.
const std::vector<TfmPrincipal::Command>& TfmPrincipal::commands() {
    using P = TfmPrincipal;
    static const std::vector<Command> table{
        {"acCadSelContrib", "Mostrar declarantes", &P::showDeclarantList, nullptr, false},
        {"mniNovoContrib", "&Novo...", &P::newDeclarant, nullptr, true},
        {"acDclMensal", "&Abrir", &P::showDeclarationList, nullptr, false},
        {"acCadContrib", "E&ditar Cadastro", &P::editDeclarant, nullptr, false},
        {"mniExclContrib", "E&xcluir", &P::deleteDeclarant, nullptr, true},
        {"mniImportarContrib", "&Importar...", nullptr, nullptr, true},
        {"mniExportarContrib", "&Exportar...", nullptr, nullptr, false},
        {"mniSair", "Sai&r", &P::quit, nullptr, false},

        {"mniNovaDeclaracao", "&Nova...", &P::newDeclaration, &P::onDeclarationList, true,
         "Nova Declaração"},
        {"mniAbrirDeclaracao", "&Abrir", &P::openCurrentLine, &P::canOpenLine, false,
         "Abrir Declaração"},
        {"mniExclDeclaracao", "E&xcluir", nullptr, nullptr, true},
        {"acDclResumo", "&Resumo", &P::showSummary, &P::onEntryPage, false},
        {"acDclFechar", "&Preparar", &P::prepare, &P::canPrepare, true, nullptr,
         "Preparar Declaração"},
        {"acDclVerificar", "&Verificar Declaração", &P::verifyDeclaration, &P::canPrepare, false},
        {"acRecalcula", "&Recalcula", &P::recalcula, &P::canRecalculate, false, nullptr,
         "Atualiza o resumo de cálculo"},
        {"acDclRemessa", "En&viar...", &P::sendDeclarations, nullptr, true, "Enviar Declaração"},
        {"acRelGuiaPgto", "&Guia de Pagamento", &P::printVoucher, &P::canPrintVoucher, false,
         nullptr, "Emissão de guia de pagamento"},
        {"mniExportarEnviadas", "Exportar declarações enviadas", nullptr, nullptr, false},
        {"mniImportarEnviadas", "Importar declarações enviadas", nullptr, nullptr, true},
        {"acDclPedEst", "&Pedido de Estimativa", nullptr, nullptr, false},

        {"mniAtualizarTabelas", "Atualizar &Tabelas...", &P::updateTables, nullptr, true, nullptr,
         "Atualização das Tabelas do Sistema"},
        {"mniTabelaSelic", "Tabela &Selic", &P::showSelicTable, nullptr, false, nullptr,
         "Tabela de Atualização Monetária (Selic)"},
        {"mniImportarDados", "&Importar dados ...", nullptr, nullptr, true},
        {"mniExportarDados", "&Exportar dados ...", nullptr, nullptr, false},
        {"mniConfigImpressora", "&Configurar impressora ...", &P::configurePrinter, nullptr, false},
        {"mniImprimirEnviadas", "Declarações En&viadas", nullptr, nullptr, false},
        {"mniImprimirRecibo", "Recibo de &Entrega...", nullptr, nullptr, false},
        {"mniImprimirGuia", "&Guia de Pagamento...", &P::printVoucher, &P::canPrintVoucher, false},
        {"mniImprimirDeclaracoes", "Declarações...", nullptr, nullptr, false},
        {"mniReorganizacao", "Reorgani&zação", &P::reorganize, nullptr, true},
        {"mniRepararTabelas", "Reparar Tabelas...", &P::repairTables, nullptr, true},
        {"mniFazerCopia", "&Fazer cópia de segurança ...", &P::makeBackup, nullptr, false},
        {"mniRecuperarCopia", "&Recuperar cópia de segurança ...", &P::restoreBackup,
         &P::canRestore, true},
        {"mniImportarRecibo", "Importar Re&cibo...", nullptr, nullptr, true},
        {"mniExportarRecibo", "&Exportar Recibo...", nullptr, nullptr, false},
        {"mniCorrigirSituacao", "Corri&gir situação de declarações já enviadas",
         &P::correctSentStates, nullptr, true},
        {"mniOrganizarContas", "Organizar &Contas de Receita", &P::organizeAccounts, nullptr, true},
        {"acSisExcDcl", "Apagar &Declarações", nullptr, nullptr, false},
        {"actDclAlteraTpEscrit", "Altera Tipo de Escrituração", nullptr, nullptr, true},

        {"acCalculadora", "&Calculadora", &P::showCalculator, nullptr, false, nullptr, nullptr,
         true},
        {"acCalendario", "Calen&dário", &P::showCalendar, nullptr, false, nullptr, nullptr, true},
        {"acConteudo", "&Conteúdo", &P::showHelpContents, nullptr, false, nullptr, nullptr, true},
        {"acSobre", "Sobre", &P::showAbout, nullptr, false, nullptr, nullptr, true},
    };
    return table;
}

void TfmPrincipal::buildActions() {
    for (const Command& c : commands()) {
        auto* a = new QAction(QString::fromUtf8(c.caption), this);
        a->setObjectName(QLatin1String(c.name));
        if (c.toolBarText) a->setIconText(QString::fromUtf8(c.toolBarText));
        if (c.toolTip) a->setToolTip(QString::fromUtf8(c.toolTip));
        a->setEnabled(c.run != nullptr && c.enabled == nullptr);
        if (c.run)
            connect(a, &QAction::triggered, this, [this, run = c.run, keeps = c.keepsTyping] {
                if (!keeps && !leaveEntry()) return;
                (this->*run)();
            });
        m_actions[QLatin1String(c.name)] = a;
    }
}

void TfmPrincipal::updateCommands() {
    for (const Command& c : commands())
        if (c.run && c.enabled)
            m_actions.at(QLatin1String(c.name))->setEnabled((this->*c.enabled)());
}

void TfmPrincipal::showDeclarantList() {
    showPage(tsSelContri);
}

void TfmPrincipal::newDeclarant() {
    registerDeclarant(0);
}

void TfmPrincipal::showDeclarationList() {
    if (!requireDeclarant()) return;
    // Showing the list closes the declaration: where it was is kept first.
    const bool wasOpen = m_hasOpen;
    if (!showPage(tsSelDec) || !wasOpen) return;
    m_declarations->selectLine(m_open.compet, m_open.seq, m_open.tipoEsc);
}

void TfmPrincipal::newDeclaration() {
    if (refuseInXalm() || !requireDeclarant()) return;
    const bool wasVisible = isVisible();
    hide();
    const auto created = RunDclNova(m_session.db(), m_ui, m_declarant, nullptr);
    if (wasVisible) show();
    if (!created) return;
    showPage(tsSelDec);  // the list shows it
    // A declaration without movement has nothing to enter: it is opened and
    // prepared at once.
    if (created->semMovimento && openDeclaration(created->key.compet, created->key.seq)) prepare();
}

void TfmPrincipal::editDeclarant() {
    if (!requireDeclarant()) return;
    registerDeclarant(m_declarant);
}

void TfmPrincipal::quit() {
    close();
}

void TfmPrincipal::openCurrentLine() {
    openLine(m_declarations->currentRow());
}

void TfmPrincipal::showSummary() {
    if (!requireDeclarant()) return;
    showPage(tsResumo);
}

void TfmPrincipal::configurePrinter() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.exec();
}

void TfmPrincipal::correctSentStates() {
    if (refuseInXalm()) return;
    try {
        CorrectSentStates(m_session.db(), m_ui);
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
    if (pcPrinc->currentWidget() == tsSelDec) reloadDeclarations();
}

// The help tools: one of each, brought to the front when asked again.
template <typename Tool>
static Tool* OneOf(QWidget* owner) {
    auto* tool = owner->findChild<Tool*>();
    if (!tool) tool = new Tool(owner);
    tool->show();
    tool->raise();
    tool->activateWindow();
    return tool;
}

void TfmPrincipal::showCalculator() {
    OneOf<TfmCalculadora>(this);
}

void TfmPrincipal::showCalendar() {
    OneOf<TfmCalendario>(this);
}

void TfmPrincipal::showHelpContents() {
    OneOf<TfmConteudo>(this);
}

void TfmPrincipal::showAbout() {
    TfmSobre about(this);
    about.exec();
}

// "En&viar...": the remittance form; the declaration list is read again
// afterwards, as a delivery changes the declarations' states. A new notice
// that came with a receipt is shown once the form is gone.
void TfmPrincipal::sendDeclarations() {
    if (refuseInXalm() || !requireDeclarant()) return;
    const bool avisoNovo = runRemittanceForm();
    // A declaration sent is no longer one to type into: whatever page the
    // remittance began on, the list shows the states it brought.
    if (pcPrinc->currentWidget() == tsSelDec)
        reloadDeclarations();
    else
        showPage(tsSelDec);
    if (avisoNovo) {
        TfmQuadroAviso board(m_session.home(), this);
        board.exec();
    }
}

bool TfmPrincipal::onDeclarationList() const {
    return pcPrinc->currentWidget() == tsSelDec;
}

bool TfmPrincipal::onEntryPage() const {
    return pcPrinc->currentWidget() == tsMensal;
}

bool TfmPrincipal::canOpenLine() const {
    // Only monthly lines open for now; annual and estimate pages come later.
    return pcPrinc->currentWidget() == tsSelDec && m_declarations->kind() == QLatin1String("M") &&
           m_declarations->currentRow() >= 0;
}

bool TfmPrincipal::canRecalculate() const {
    return pcPrinc->currentWidget() == tsResumo && m_summaryOpen;
}

void TfmPrincipal::buildMenus() {
    auto add = [this](QMenu* m, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (!*n)
                m->addSeparator();
            else
                m->addAction(m_actions.at(QLatin1String(n)));
        }
    };
    QMenu* contrib = menuBar()->addMenu(QStringLiteral("Declaran&te"));
    add(contrib, {"acCadSelContrib", "mniNovoContrib", "acDclMensal", "acCadContrib",
                  "mniExclContrib", "", "mniImportarContrib", "mniExportarContrib", "", "mniSair"});
    QMenu* decl = menuBar()->addMenu(QStringLiteral("&Declaração"));
    add(decl, {"mniNovaDeclaracao", "mniAbrirDeclaracao", "mniExclDeclaracao", "", "acDclResumo",
               "acDclVerificar", "acDclFechar", "acDclRemessa", "acRelGuiaPgto", "",
               "mniExportarEnviadas", "mniImportarEnviadas"});
    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Ferramentas"));
    add(tools, {"mniAtualizarTabelas", "mniTabelaSelic", "", "mniImportarDados", "mniExportarDados",
                "", "mniConfigImpressora"});
    QMenu* print = tools->addMenu(QStringLiteral("Im&primir"));
    print->setObjectName(QStringLiteral("mniImprimir"));
    add(print,
        {"mniImprimirEnviadas", "mniImprimirRecibo", "mniImprimirGuia", "mniImprimirDeclaracoes"});
    add(tools, {"", "mniReorganizacao", "mniRepararTabelas", "mniFazerCopia", "mniRecuperarCopia",
                "", "mniImportarRecibo", "mniExportarRecibo", "", "mniCorrigirSituacao",
                "mniOrganizarContas", "acSisExcDcl"});
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Ajuda"));
    add(help, {"acCalculadora", "acCalendario", "", "acConteudo", "acSobre"});
}

void TfmPrincipal::buildToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Ferramentas"));
    bar->setObjectName(QStringLiteral("tbPrincipal"));
    bar->setMovable(false);
    for (const char* name :
         {"acCadSelContrib", "mniNovaDeclaracao", "mniAbrirDeclaracao", "acDclResumo",
          "acDclFechar", "acDclRemessa", "acRelGuiaPgto", "", "acCalculadora", "acCalendario"}) {
        if (*name)
            bar->addAction(m_actions.at(QLatin1String(name)));
        else
            bar->addSeparator();
    }
    bar->widgetForAction(m_actions.at("acRelGuiaPgto"))
        ->setObjectName(QStringLiteral("sbImprGuia"));
}

QWidget* TfmPrincipal::placeholderPage(const char* name, const QString& caption,
                                       const QString& text) {
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    page->setWindowTitle(caption);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(text, page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto* back =
        button("bbVoltarAnual", QStringLiteral("&Voltar"), m_actions.at("acCadSelContrib"));
    layout->addWidget(back, 0, Qt::AlignRight);
    return page;
}

QWidget* TfmPrincipal::buildDeclarantPage() {
    m_declarants = new PaginaDeclarantes(m_session, m_ui);
    connect(m_declarants, &PaginaDeclarantes::chosen, this, &TfmPrincipal::chooseDeclarant);
    // The selected declarant is the one highlighted in the list: the register
    // commands act on it.
    connect(m_declarants, &PaginaDeclarantes::currentChanged, this, [this](int inscMun) {
        m_declarant = inscMun;
        m_session.setCurrentDeclarant(inscMun);
    });
    QHBoxLayout* buttons = m_declarants->buttons();
    buttons->addWidget(button("bbCadastrarNovo", QStringLiteral("&Cadastrar Novo Declarante"),
                              m_actions.at("mniNovoContrib")));
    buttons->addWidget(
        button("bbExcluirContrib", QStringLiteral("&Excluir"), m_actions.at("mniExclContrib")));
    return m_declarants;
}

QWidget* TfmPrincipal::buildDeclarationPage() {
    m_declarations = new PaginaDeclaracoes(m_session);
    connect(m_declarations, &PaginaDeclaracoes::lineActivated, this, &TfmPrincipal::openLine);
    connect(m_declarations, &PaginaDeclaracoes::selectionChanged, this,
            &TfmPrincipal::updateCommands);
    QHBoxLayout* buttons = m_declarations->buttons();
    buttons->addWidget(
        button("bbVoltarLista", QStringLiteral("&Voltar"), m_actions.at("acCadSelContrib")));
    buttons->addWidget(button("bbNovaDeclaracao", QStringLiteral("&Nova Declaração"),
                              m_actions.at("mniNovaDeclaracao")));
    buttons->addWidget(button("bbAbrirDeclaracao", QStringLiteral("Abrir Declaração"),
                              m_actions.at("mniAbrirDeclaracao")));
    buttons->addWidget(button("bbExcluirDeclaracao", QStringLiteral("&Excluir"),
                              m_actions.at("mniExclDeclaracao")));
    buttons->addWidget(button("bbAlteraTipo", QStringLiteral("Altera Tipo de Escrituração"),
                              m_actions.at("actDclAlteraTpEscrit")));
    buttons->addStretch();
    return m_declarations;
}

namespace {
constexpr int kTelaValoresNFSE = 29;
}

QWidget* TfmPrincipal::buildEntryPage() {
    m_entry = new PaginaMensal;
    // Each tab defined as a grid holds its frame over the open bookkeeping;
    // without rules yet it shows its rows read-only.
    m_entry->setFrameFactory([this](int code) -> QWidget* {
        if (!m_hasOpen) return nullptr;
        // "Valores de NFSE" is a form of its own, not a grid.
        if (code == kTelaValoresNFSE)
            return new TfrDclMensServTomNFSE(
                m_session, m_ui, openBookkeeping()->declaration(),
                m_session.mode() != OperatingMode::Xalm && m_opened.editable);
        if (!EntryFrameByCode(code)) return nullptr;
        auto* frame = new EntryFrame(m_session, m_ui, code, *openBookkeeping());
        if (m_session.mode() == OperatingMode::Xalm || !m_opened.editable)
            frame->grid()->setEditable(false);
        return frame;
    });
    QHBoxLayout* buttons = m_entry->buttons();
    buttons->addWidget(button("bbMensal", QStringLiteral("&Mensal"), m_actions.at("acDclMensal")));
    buttons->addWidget(button("bbEditarCadastro", QStringLiteral("Editar Cadastro"),
                              m_actions.at("acCadContrib")));
    buttons->addStretch();
    auto* resumo = button("bbResumo", QStringLiteral("&Resumo"), m_actions.at("acDclResumo"));
    buttons->addWidget(resumo);
    return m_entry;
}

QWidget* TfmPrincipal::buildSummaryPage() {
    m_summary = new PaginaResumo(m_session.db(), m_ui);
    connect(m_summary, &PaginaResumo::backRequested, this, [this] { showPage(tsMensal); });
    QPushButton* recalc =
        button("sbRecalcula", QStringLiteral("&Recalcula"), m_actions.at("acRecalcula"));
    recalc->setToolTip(QStringLiteral("Atualiza o resumo de cálculo"));
    m_summary->buttons()->insertWidget(0, recalc);
    QPushButton* prepare =
        button("bbResFechaDecl1", QStringLiteral("&Preparar"), m_actions.at("acDclFechar"));
    prepare->setToolTip(
        QStringLiteral("Fecha escriturações da declaração atual (exceto construção civil)"));
    m_summary->buttons()->insertWidget(1, prepare);
    return m_summary;
}

void TfmPrincipal::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_firstShowDone) return;
    m_firstShowDone = true;
    QTimer::singleShot(0, this, &TfmPrincipal::firstShow);
}

void TfmPrincipal::firstShow() {
    if (!m_session.start()) {
        emit startFailed();
        return;
    }
    m_started = true;
    Database& db = m_session.db();
    try {
        if (db.scalar(QStringLiteral("select cfgAbreHelp from Config")).toString().trimmed() ==
                QLatin1String("V") &&
            m_session.mode() == OperatingMode::Contrib) {
            const bool again = firstRunHelp(FirstRunHelpText(m_session.home().root()));
            db.exec(QStringLiteral("update Config set cfgAbreHelp = ?"),
                    {again ? QStringLiteral("V") : QStringLiteral("F")});
        }
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
    showStarted();
}

void TfmPrincipal::showStarted() {
    reloadDeclarants(0);
    if (m_declarants->rowCount() == 0) {
        // An empty database: the register of a new declarant takes over.
        showMinimized();
        QTimer::singleShot(100, this, [this] {
            emit newDeclarantRequested();
            hide();
            showNormal();
            registerDeclarant(0);
        });
    } else if (m_declarants->rowCount() == 1) {
        showNormal();
        chooseDeclarant(m_declarants->current()->inscMun);
    } else {
        showNormal();
        showPage(tsSelContri);
    }
    updateCommands();
    refreshCaption();
    applyXalmHiding();
}

void TfmPrincipal::closeEvent(QCloseEvent* event) {
    if (!leaveEntry()) {
        event->ignore();
        return;
    }
    releaseEntryPages();
    if (m_started) m_ui.warn(QString::fromUtf8(kNotice));
    event->accept();
}

bool TfmPrincipal::leaveEntry() {
    if (pcPrinc->currentWidget() != tsMensal || !m_hasOpen) return true;
    return m_entry->commitPending();
}

bool TfmPrincipal::showPage(QWidget* page) {
    if (page != pcPrinc->currentWidget() && !leaveEntry()) return false;
    pcPrinc->setCurrentWidget(page);
    onPageChanged();
    return true;
}

void TfmPrincipal::onPageChanged() {
    QWidget* page = pcPrinc->currentWidget();
    if (page == tsSelDec) {
        releaseEntryPages();
        m_hasOpen = false;
        reloadDeclarations();
    }
    if (page == tsSelContri && m_started) reloadDeclarants(m_declarant);
    if (page == tsResumo) {
        const bool open =
            m_hasOpen && m_opened.editable &&
            DeclarationState(m_session.db(), DeclarationKey{m_open.inscMun, m_open.compet,
                                                            m_open.seq}) == QLatin1String("A");
        m_summaryOpen = open;
        m_summary->setBookkeeping(openBookkeeping(), m_hasOpen && m_opened.editable);
        m_summary->showFirstTab();
        // The recalculation fills the summary itself.
        if (open)
            recalcula();
        else
            m_summary->refresh();
    }
    updateCommands();
    refreshCaption();
    applyXalmHiding();
    if (page) page->setFocus();
}

void TfmPrincipal::applyXalmHiding() {
    if (m_session.mode() != OperatingMode::Xalm) return;
    for (const Command& c : commands())
        if (c.xalmHidden) m_actions.at(QLatin1String(c.name))->setVisible(false);
    // A hidden command takes its buttons with it, whatever page shows them.
    for (const auto& [b, act] : m_buttonActions)
        if (!act->isVisible()) b->setVisible(false);
}

void TfmPrincipal::refreshCaption() {
    QWidget* page = pcPrinc->currentWidget();
    const bool entry = page == tsMensal && m_hasOpen;
    setWindowTitle(WindowCaption(page->windowTitle(), entry ? m_open.tipoEsc : 0, m_open.seq,
                                 QString::fromLatin1(kProgramVersion)));
}

void TfmPrincipal::reloadDeclarants(int keep) {
    m_declarants->reload(keep);
}

QString TfmPrincipal::declarationKind() const {
    return m_declarations->kind();
}

void TfmPrincipal::reloadDeclarations() {
    m_declarations->reload(m_declarant);
}

bool TfmPrincipal::requireDeclarant() {
    if (m_declarants->rowCount() > 0 && m_declarant != 0) return true;
    m_ui.warn(PaginaDeclarantes::noDeclarantText());
    return false;
}

bool TfmPrincipal::refuseInXalm() {
    return m_session.refuseInXalm();
}

void TfmPrincipal::chooseDeclarant(int inscMun) {
    m_ui.busy(true);
    m_declarant = inscMun;
    m_session.setCurrentDeclarant(inscMun);
    m_declarations->showMonthlyList();
    showPage(tsSelDec);
    m_ui.busy(false);
}

void TfmPrincipal::registerDeclarant(int inscMun) {
    if (inscMun == 0 && refuseInXalm()) return;
    // Register changes reopen prepared declarations: the lists are read again.
    if (inscMun == 0)
        showPage(tsSelContri);
    else if (pcPrinc->currentWidget() == tsMensal || pcPrinc->currentWidget() == tsResumo)
        showPage(tsSelDec);
    const bool wasVisible = isVisible();
    hide();
    const int saved = runRegisterForm(inscMun, QString());
    if (wasVisible || inscMun == 0) show();
    reloadDeclarants(saved ? saved : inscMun);
    if (inscMun != 0) {
        reloadDeclarations();
    } else if (saved) {
        m_declarant = saved;
        m_session.setCurrentDeclarant(saved);
    }
}

void TfmPrincipal::deleteDeclarant() {
    if (refuseInXalm()) return;
    const DeclarantRow* row = m_declarants->current();
    if (!row) {
        m_ui.warn(QStringLiteral("Não há registros a excluir"));
        return;
    }
    if (!m_ui.confirm(QStringLiteral("Confirma a exclusão do declarante selecionado ?"))) return;
    const int insc = row->inscMun;
    m_ui.busy(true);
    try {
        DeleteDeclarant(m_session.db(), insc);
    } catch (const Rejection& r) {
        m_ui.busy(false);
        m_ui.warn(r.message());
        return;
    } catch (const DbError& e) {
        // Rolled back whole: the register stays as it was, and the user learns why.
        m_ui.busy(false);
        m_ui.error(QStringLiteral("Não foi possível excluir o declarante %1; nenhum dado foi "
                                  "alterado.\n\n%2")
                       .arg(InscMunGetText(insc),
                            DatabaseErrorText(e, m_session.db().params().databaseName)));
        return;
    }
    m_ui.busy(false);
    if (m_declarant == insc) m_declarant = 0;
    reloadDeclarants(0);
}

void TfmPrincipal::releaseEntryPages() {
    if (m_entry) m_entry->release();
}

void TfmPrincipal::openLine(int row) {
    if (m_declarations->kind() != QLatin1String("M") || row < 0 ||
        row >= m_declarations->rowCount())
        return;
    m_actions.at("mniAbrirDeclaracao")->setEnabled(false);
    releaseEntryPages();
    m_ui.busy(true);
    const DeclarationLine line = m_declarations->line(row);
    OpenedDeclaration opened;
    try {
        opened = OpenDeclarationLine(m_session.db(), m_ui, line);
    } catch (const DbError& e) {
        m_ui.busy(false);
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
        updateCommands();
        return;
    }
    m_ui.busy(false);
    if (opened.failed) {
        showPage(tsSelDec);
        return;
    }
    m_open = line;
    m_opened = opened;
    m_hasOpen = true;

    try {
        Database& db = m_session.db();
        m_openState = BookkeepingState(
            db, BookkeepingKey{line.inscMun, line.compet, line.seq, line.tipoEsc, opened.subDecl});
        m_entry->open(LoadEntryHeading(db, line, opened.subDecl),
                      EntryTabCodes(line.tipoEsc, line.seq, line.compet, m_openState));
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
        m_hasOpen = false;
        showPage(tsSelDec);
        return;
    }
    showPage(tsMensal);
}

void TfmPrincipal::recalcula() {
    if (!m_hasOpen) return;
    m_ui.busy(true);
    try {
        if (m_session.mode() == OperatingMode::Contrib)
            RemoveBlankVehicles(m_session.db(), openBookkeeping()->declaration());
        RecalculaEscrituracao(m_session.db(), m_ui, *openBookkeeping());
    } catch (const Rejection& r) {
        m_ui.busy(false);
        m_ui.error(r.message());
        return;
    } catch (const DbError& e) {
        m_ui.busy(false);
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
        return;
    }
    m_ui.busy(false);
    m_summary->refresh();
}

std::optional<BookkeepingKey> TfmPrincipal::openBookkeeping() const {
    if (!m_hasOpen) return std::nullopt;
    return BookkeepingKey{m_open.inscMun, m_open.compet, m_open.seq, m_open.tipoEsc,
                          m_opened.subDecl};
}

}  // namespace vardo
