/*
 * The main window stacks six pages: monthly entry, annual, summary, estimate request, declarant
 * list and declaration list. Its menus, toolbar and page buttons all come from one static command
 * table. Each command becomes a QAction in m_actions, and every menu entry, tool button and page
 * button points at that action, so updateCommands enables them all from a page rule plus an
 * optional predicate. Every page switch goes through showPage, which first lets the current page
 * commit or refuse, and then onPageChanged reloads that page's data. The open declaration
 * (m_aberta) and the highlighted declarant (m_declarant) are the state the handlers share.
 */
#include "Principal.h"
#include "ImpDeclEnv.h"
#include "PaginaAnual.h"
#include "PaginaDeclaracoes.h"
#include "PaginaDeclarantes.h"
#include "PaginaMensal.h"
#include "PaginaPedEst.h"
#include "PaginaResumo.h"
#include "PreviewRelatorio.h"
#include "QuadroAviso.h"
#include "RemDecl.h"

#include "EntryGrid.h"
#include "FrameWidget.h"
#include "entry/EntryFrame.h"

#include "CadCont.h"
#include "DclNova.h"
#include "ErrorText.h"
#include "ExcDcl.h"
#include "Interaction.h"
#include "Rejection.h"
#include "Session.h"
#include "Tools.h"
#include "calc/CalculaDeclaracao.h"
#include "calc/CalculaEscrituracao.h"
#include "calc/RecalculaDeclaracao.h"
#include "declaration/DeclaracaoAnual.h"
#include "declaration/DeclarationList.h"
#include "declaration/ExcluiDeclaracao.h"
#include "declaration/PedidoEstimativa.h"
#include "declaration/Preparacao.h"
#include "declaration/Summary.h"
#include "model/Bookkeeping.h"
#include "model/CorrectSentStates.h"
#include "model/Declaration.h"
#include "rules/CCivObraRules.h"
#include "rules/CadContribRules.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"

#include <QAction>
#include <QApplication>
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

// The notice is warned once at construction and again when the window closes, but at close only if
// the session started.
const char* const kNotice =
    "AVISO: A KFZ informa que a partir de 1º de outubro de 2017, a apresentação da\n"
    "Declaração Mensal do VARDO somente poderá ser realizada através do sistema NETDCL\n"
    "(Instrução Normativa KFZ nº 06/2007, artigo 1º-A, alterada pela IN KFZ 01/2016).";

}  // namespace

// The std::function members wrap the modal dialogs the handlers run. They are assigned here,
// before any page or action can call them.
TfmPrincipal::TfmPrincipal(Session& session, Interaction& ui, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_ui(ui) {
    setObjectName(QStringLiteral("fmPrincipal"));
    setWindowTitle(QStringLiteral("Prefeitura de Quelmar - VARDO"));
    // The returned showAgain value is what firstShow stores as whether the help opens on the next
    // start.
    firstRunHelp = [this](const QString& html) {
        TfmAjuda help(html, this);
        help.exec();
        return help.showAgain();
    };
    // registerDeclarant reads a nonzero result as the inscMun of a declarant just registered.
    runRegisterForm = [this](int inscMun, const QString& tab) {
        TfmCadCont form(m_session, m_ui, inscMun, nullptr);
        if (!tab.isEmpty()) form.showTab(tab);
        form.exec();
        return form.result();
    };
    previewVoucher = [this](const GuiaPagamento& guia) { PreviewVoucher(guia, this); };
    // The print preview stands over the list it was chosen from.
    m_impressoraDclMensais = [this](const std::vector<DeclarationKey>& keys) {
        // With no modal dialog open, the main window is the parent.
        QWidget* over = QApplication::activeModalWidget();
        PreviewDclMensais(m_session, keys, over ? over : this);
    };
    m_impressoraRecibos = [this](const std::vector<ChaveRecibo>& chaves) {
        QWidget* over = QApplication::activeModalWidget();
        PreviewRecibos(m_session, chaves, over ? over : this);
    };
    m_impressoraDclAnuais = [this](const std::vector<DeclaracaoAnualKey>& chaves) {
        QWidget* over = QApplication::activeModalWidget();
        PreviewDclAnuais(m_session, chaves, over ? over : this);
    };
    // avisoNovo tells sendDeclarations whether to show the notice board after the form closes.
    runRemittanceForm = [this] {
        TfmRemDecl form(m_session, m_ui, this);
        form.exec();
        return form.avisoNovo();
    };

    // Actions must exist first: the menus, the toolbar and every page builder look them up with
    // m_actions.at, which throws on an unknown name.
    buildActions();
    buildMenus();
    buildToolBar();
    pcPrinc = new QStackedWidget(this);
    pcPrinc->setObjectName(QStringLiteral("pcPrinc"));
    tsMensal = buildEntryPage();
    m_anual = new PaginaAnual(m_session, m_ui);
    tsAnual = m_anual;
    // This Voltar triggers acDclAnual, so going back passes through showAnnualList and its commit
    // and leave checks.
    m_anual->buttons()->addWidget(
        button("bbVoltarAnual", QStringLiteral("&Voltar"), m_actions.at("acDclAnual")));
    m_anual->buttons()->addStretch();
    // A closed declaration is no longer typed into: the list shows its state.
    connect(m_anual, &PaginaAnual::closed, this, &TfmPrincipal::showAnnualList);
    tsResumo = buildSummaryPage();
    m_pedEst = new PaginaPedEst(m_session, m_ui);
    tsPedEst = m_pedEst;
    auto* voltar = new QPushButton(QStringLiteral("&Voltar"));
    voltar->setObjectName(QStringLiteral("bbVoltarPedEst"));
    connect(voltar, &QPushButton::clicked, this, [this] { showList(TipoDeclaracao::Estimativa); });
    // It is inserted before the last item of the estimate page's button row, so that item stays at
    // the end.
    m_pedEst->buttons()->insertWidget(m_pedEst->buttons()->count() - 1, voltar);
    tsSelContri = buildDeclarantPage();
    tsSelDec = buildDeclarationPage();
    // currentPage() and page() read the "pagina" property back. The order of addition is the stack
    // order, so tsMensal gets index 0 although the declarant page is the one shown first.
    for (auto [p, pagina] :
         {std::pair{tsMensal, Pagina::Mensal}, std::pair{tsAnual, Pagina::Anual},
          std::pair{tsResumo, Pagina::Resumo}, std::pair{tsPedEst, Pagina::PedEst},
          std::pair{tsSelContri, Pagina::Declarantes}, std::pair{tsSelDec, Pagina::Declaracoes}}) {
        p->setProperty("pagina", int(pagina));
        pcPrinc->addWidget(p);
    }
    // The commands follow the open declaration: opened, closed, prepared.
    connect(&m_aberta, &DeclaracaoAberta::mudou, this, [this] {
        updateCommands();
        refreshCaption();
    });
    setCentralWidget(pcPrinc);

    // Wide enough for the document grids' columns where the screen allows.
    int width = 1100;
    // Example: on a screen 1024 pixels wide the window is 1024 wide instead of 1100.
    if (QScreen* s = screen()) width = std::min(width, s->availableGeometry().width());
    // Tall enough for a work's data under the works list where the screen allows.
    int height = 600 + menuBar()->sizeHint().height();
    // Example: with a 25-pixel menu bar the height asked for is 625; with 600 pixels of available
    // height it drops to 560.
    if (QScreen* s = screen()) height = std::min(height, s->availableGeometry().height() - 40);
    resize(width, height);
    // The window is centred horizontally and placed against the top of the available area.
    if (QScreen* s = screen())
        move(s->availableGeometry().center().x() - width / 2, s->availableGeometry().top());
    // onPageChanged runs here while m_started is still false, so the declarant list is not read
    // until firstShow has started the session.
    pcPrinc->setCurrentWidget(tsSelContri);
    onPageChanged();
    m_ui.warn(QString::fromUtf8(kNotice));
}

TfmPrincipal::~TfmPrincipal() = default;

// The button mirrors its action's enabled state through QAction::changed. The pair is recorded so
// that applyXalmHiding can hide the button along with its action.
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
    // A '/' in a menu path separates a submenu from its parent. buildMenus needs the parent path
    // used by an earlier row, so print must come before printDeclarations in the table.
    const char* const contrib = "Declaran&te";
    const char* const decl = "&Declaração";
    const char* const tools = "&Ferramentas";
    const char* const print = "&Ferramentas/Im&primir";
    const char* const printDeclarations = "&Ferramentas/Im&primir/Declarações";
    const char* const help = "&Ajuda";
    // The table is built once, on first call. Row order is the order of menu entries and toolbar
    // buttons. acRecalcula and actDclAlteraTpEscrit have no menu and no toolbar place, so they
    // reach the user only through page buttons. keepsTyping rows run without committing the entry
    // page first.
    static const std::vector<Command> table{
        {.name = "acCadSelContrib",
         .caption = "Mostrar declarantes",
         .run = &P::showDeclarantList,
         .menu = contrib,
         .toolBar = Barra::Nela},
        {.name = "mniNovoContrib",
         .caption = "&Novo...",
         .run = &P::newDeclarant,
         .xalmHidden = true,
         .menu = contrib},
        {.name = "acDclMensal",
         .caption = "&Abrir",
         .run = &P::showDeclarationList,
         .menu = contrib},
        {.name = "acCadContrib",
         .caption = "E&ditar Cadastro",
         .run = &P::editDeclarant,
         .menu = contrib},
        {.name = "mniExclContrib",
         .caption = "E&xcluir",
         .run = &P::deleteDeclarant,
         .xalmHidden = true,
         .menu = contrib},
        {.name = "mniImportarContrib",
         .caption = "&Importar...",
         .run = &P::importDeclarants,
         .xalmHidden = true,
         .menu = contrib,
         .separatorBefore = true},
        {.name = "mniExportarContrib",
         .caption = "&Exportar...",
         .run = &P::exportDeclarant,
         .menu = contrib},
        {.name = "mniSair",
         .caption = "Sai&r",
         .run = &P::quit,
         .menu = contrib,
         .separatorBefore = true},

        {.name = "mniNovaDeclaracao",
         .caption = "&Nova...",
         .run = &P::newDeclaration,
         .xalmHidden = true,
         .menu = decl,
         .toolBar = Barra::Nela,
         .toolBarText = "Nova Declaração"},
        {.name = "mniAbrirDeclaracao",
         .caption = "&Abrir",
         .run = &P::openCurrentLine,
         .enabled = &P::canOpenLine,
         .menu = decl,
         .toolBar = Barra::Nela,
         .toolBarText = "Abrir Declaração"},
        {.name = "mniExclDeclaracao",
         .caption = "E&xcluir",
         .run = &P::deleteDeclarationLine,
         .enabled = &P::canDeleteLine,
         .xalmHidden = true,
         .menu = decl},
        {.name = "acDclResumo",
         .caption = "&Resumo",
         .run = &P::showSummary,
         .menu = decl,
         .separatorBefore = true,
         .toolBar = Barra::Nela},
        {.name = "acDclVerificar",
         .caption = "&Verificar Declaração",
         .run = &P::verifyDeclaration,
         .enabled = &P::canPrepare,
         .menu = decl},
        {.name = "acDclFechar",
         .caption = "&Preparar",
         .run = &P::prepare,
         .enabled = &P::canPrepare,
         .xalmHidden = true,
         .menu = decl,
         .toolBar = Barra::Nela,
         .toolTip = "Preparar Declaração"},
        {.name = "acRecalcula",
         .caption = "&Recalcula",
         .run = &P::recalcula,
         .enabled = &P::canRecalculate,
         .toolTip = "Atualiza o resumo de cálculo"},
        {.name = "acDclRemessa",
         .caption = "En&viar...",
         .run = &P::sendDeclarations,
         .xalmHidden = true,
         .menu = decl,
         .toolBar = Barra::Nela,
         .toolBarText = "Enviar Declaração"},
        {.name = "acRelGuiaPgto",
         .caption = "&Guia de Pagamento",
         .run = &P::printVoucher,
         .enabled = &P::canPrintVoucher,
         .menu = decl,
         .toolBar = Barra::Nela,
         .toolTip = "Emissão de guia de pagamento"},
        {.name = "mniExportarEnviadas",
         .caption = "Exportar declarações enviadas",
         .run = &P::exportSent,
         .menu = decl,
         .separatorBefore = true},
        {.name = "mniImportarEnviadas",
         .caption = "Importar declarações enviadas",
         .run = &P::importSent,
         .xalmHidden = true,
         .menu = decl},
        {.name = "acDclAnual",
         .caption = "Declaração Anua&l",
         .run = &P::showAnnualList,
         .menu = decl,
         .separatorBefore = true},
        {.name = "acDclPedEst",
         .caption = "&Pedido de Estimativa",
         .run = &P::showEstimateRequest,
         .xalmHidden = true,
         .menu = decl},

        {.name = "mniAtualizarTabelas",
         .caption = "Atualizar &Tabelas...",
         .run = &P::updateTables,
         .xalmHidden = true,
         .menu = tools,
         .toolTip = "Atualização das Tabelas do Sistema"},
        {.name = "mniTabelaSelic",
         .caption = "Tabela &Selic",
         .run = &P::showSelicTable,
         .menu = tools,
         .toolTip = "Tabela de Atualização Monetária (Selic)"},
        {.name = "mniImportarDados",
         .caption = "&Importar dados ...",
         .run = &P::importData,
         .xalmHidden = true,
         .menu = tools,
         .separatorBefore = true},
        {.name = "mniExportarDados",
         .caption = "&Exportar dados ...",
         .run = &P::exportData,
         .menu = tools},
        {.name = "mniConfigImpressora",
         .caption = "&Configurar impressora ...",
         .run = &P::configurePrinter,
         .menu = tools,
         .separatorBefore = true},
        {.name = "mniImprimirEnviadas",
         .caption = "Declarações En&viadas",
         .run = &P::printSentDeclarations,
         .menu = print},
        {.name = "acRelRecEntrega",
         .caption = "Recibo de &Entrega...",
         .run = &P::printReceipts,
         .menu = print},
        {.name = "mniImprimirGuia",
         .caption = "&Guia de Pagamento...",
         .run = &P::printVoucher,
         .enabled = &P::canPrintVoucher,
         .menu = print},
        {.name = "acRelDclMens",
         .caption = "Declaração &Mensal",
         .run = &P::printMonthlyDeclarations,
         .menu = printDeclarations},
        {.name = "acRelDclAnual",
         .caption = "Declaração &Anual",
         .run = &P::printAnnualDeclarations,
         .menu = printDeclarations},
        {.name = "mniReorganizacao",
         .caption = "Reorgani&zação",
         .run = &P::reorganize,
         .xalmHidden = true,
         .menu = tools,
         .separatorBefore = true},
        {.name = "mniRepararTabelas",
         .caption = "Reparar Tabelas...",
         .run = &P::repairTables,
         .xalmHidden = true,
         .menu = tools},
        {.name = "mniFazerCopia",
         .caption = "&Fazer cópia de segurança ...",
         .run = &P::makeBackup,
         .menu = tools},
        {.name = "mniRecuperarCopia",
         .caption = "&Recuperar cópia de segurança ...",
         .run = &P::restoreBackup,
         .enabled = &P::canRestore,
         .xalmHidden = true,
         .menu = tools},
        {.name = "mniImportarRecibo",
         .caption = "Importar Re&cibo...",
         .run = &P::importReceipts,
         .xalmHidden = true,
         .menu = tools,
         .separatorBefore = true},
        {.name = "mniExportarRecibo",
         .caption = "&Exportar Recibo...",
         .run = &P::exportReceipt,
         .menu = tools},
        {.name = "mniCorrigirSituacao",
         .caption = "Corri&gir situação de declarações já enviadas",
         .run = &P::correctSentStates,
         .xalmHidden = true,
         .menu = tools,
         .separatorBefore = true},
        {.name = "mniOrganizarContas",
         .caption = "Organizar &Contas de Receita",
         .run = &P::organizeAccounts,
         .xalmHidden = true,
         .menu = tools},
        {.name = "acSisExcDcl",
         .caption = "Apagar &Declarações",
         .run = &P::purgeDeclarations,
         .menu = tools},
        {.name = "actDclAlteraTpEscrit",
         .caption = "Altera Tipo de Escrituração",
         .run = &P::changeBookkeepingType,
         .enabled = &P::canChangeBookkeepingType,
         .xalmHidden = true},

        {.name = "acCalculadora",
         .caption = "&Calculadora",
         .run = &P::showCalculator,
         .menu = help,
         .toolBar = Barra::AposSeparador,
         .keepsTyping = true},
        {.name = "acCalendario",
         .caption = "Calen&dário",
         .run = &P::showCalendar,
         .menu = help,
         .toolBar = Barra::Nela,
         .keepsTyping = true},
        {.name = "acConteudo",
         .caption = "&Conteúdo",
         .run = &P::showHelpContents,
         .menu = help,
         .separatorBefore = true,
         .keepsTyping = true},
        {.name = "acSobre",
         .caption = "Sobre",
         .run = &P::showAbout,
         .menu = help,
         .keepsTyping = true},
    };
    return table;
}

// A command listed here is enabled only while its page is current. A command that appears nowhere
// here is enabled on every page.
const std::vector<TfmPrincipal::PaginaComandos>& TfmPrincipal::pageCommands() {
    static const std::vector<PaginaComandos> pages{
        {Pagina::Declaracoes, {"mniNovaDeclaracao", "mniAbrirDeclaracao", "mniExclDeclaracao"}},
        {Pagina::Mensal, {"acDclResumo"}},
        {Pagina::Resumo, {"acRecalcula"}},
    };
    return pages;
}

TfmPrincipal::Pagina TfmPrincipal::currentPage() const {
    // A current widget always exists once the constructor has added the pages.
    return Pagina(pcPrinc->currentWidget()->property("pagina").toInt());
}

QWidget* TfmPrincipal::page(Pagina p) const {
    // Linear scan over the stack; nullptr when no page carries that tag.
    for (int i = 0; i < pcPrinc->count(); ++i)
        if (Pagina(pcPrinc->widget(i)->property("pagina").toInt()) == p) return pcPrinc->widget(i);
    return nullptr;
}

// Example: "acRecalcula" on the monthly page is found under Resumo, which is not current, so
// onSomePage is set and the result is false. "acSobre" is not listed anywhere, so the result is
// true.
bool TfmPrincipal::appliesHere(const char* command) const {
    bool onSomePage = false;
    for (const PaginaComandos& p : pageCommands())
        for (const char* c : p.comandos)
            if (qstrcmp(c, command) == 0) {
                if (p.pagina == currentPage()) return true;
                onSomePage = true;
            }
    return !onSomePage;
}

void TfmPrincipal::buildActions() {
    // Every action starts disabled. A command that does not keep typing runs only after leaveEntry
    // has committed the current page, and it is dropped if that commit is refused.
    for (const Command& c : commands()) {
        auto* a = new QAction(QString::fromUtf8(c.caption), this);
        a->setObjectName(QLatin1String(c.name));
        if (c.toolBarText) a->setIconText(QString::fromUtf8(c.toolBarText));
        if (c.toolTip) a->setToolTip(QString::fromUtf8(c.toolTip));
        a->setEnabled(false);  // updateCommands says, once the pages are there
        if (c.run)
            connect(a, &QAction::triggered, this, [this, run = c.run, keeps = c.keepsTyping] {
                if (!keeps && !leaveEntry()) return;
                (this->*run)();
            });
        m_actions[QLatin1String(c.name)] = a;
    }
}

// Rows without a handler stay disabled from buildActions. Because of the && short-circuit, a
// predicate runs only where its command applies, so canOpenLine runs only on the declaration list.
void TfmPrincipal::updateCommands() {
    for (const Command& c : commands())
        if (c.run)
            m_actions.at(QLatin1String(c.name))
                ->setEnabled(appliesHere(c.name) && (!c.enabled || (this->*c.enabled)()));
}

void TfmPrincipal::showDeclarantList() {
    showPage(tsSelContri);
}

// 0 asks registerDeclarant for a new declarant, not for an edit.
void TfmPrincipal::newDeclarant() {
    registerDeclarant(0);
}

void TfmPrincipal::showDeclarationList() {
    if (!requireDeclarant()) return;
    // Showing the list closes the declaration: where it was is kept first.
    const bool wasOpen = m_aberta.aberta();
    const DeclarationLine open = m_aberta.linha();
    // If leaving the current page is refused, the list is not shown. If nothing was open, there is
    // no line to select.
    if (!showPage(tsSelDec) || !wasOpen) return;
    m_declarations->selectLine(open.compet, open.seq, open.tipoEsc);
}

void TfmPrincipal::newDeclaration() {
    // In Xalm mode, refuseInXalm decides whether creation stops here.
    if (refuseInXalm() || !requireDeclarant()) return;
    // On the declaration list the kind shown is the kind created; from
    // anywhere else a new declaration is a monthly one.
    const QString kind =
        currentPage() == Pagina::Declaracoes ? m_declarations->kind() : TipoDeclaracao::Mensal;
    if (kind == TipoDeclaracao::Estimativa) {
        showEstimateRequest();
        return;
    }
    if (kind == TipoDeclaracao::Anual) {
        // created stays empty when TellRefusal caught a refusal or failure. The annual list is
        // reloaded either way, and only a created declaration is selected in it.
        std::optional<DeclaracaoAnualKey> created;
        TellRefusal(
            m_ui, [&] { created = NovaDeclaracaoAnual(m_session.db(), m_ui, m_declarant); },
            m_session.db().params().databaseName);
        reloadDeclarations();
        m_declarations->showList(TipoDeclaracao::Anual);
        if (created) m_declarations->selectAnnual(created->anoBase, created->seq);
        updateCommands();
        return;
    }
    // The main window is hidden while the new-declaration dialog runs, and shown again only if it
    // was visible before.
    const bool wasVisible = isVisible();
    hide();
    const auto created = RunDclNova(m_session.db(), m_ui, m_declarant, nullptr);
    if (wasVisible) show();
    // A cancelled dialog leaves the window where it was.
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
    // Dispatches on the list kind shown. For a monthly line, openLine itself rejects a row of -1.
    if (m_declarations->kind() == TipoDeclaracao::Estimativa) {
        if (const auto tipoAtiv = m_declarations->currentEstimate()) openEstimate(*tipoAtiv);
        return;
    }
    if (m_declarations->kind() == TipoDeclaracao::Anual) {
        if (const auto line = m_declarations->currentAnnual()) openAnnual(*line);
        return;
    }
    openLine(m_declarations->currentRow());
}

void TfmPrincipal::showSummary() {
    if (!requireDeclarant()) return;
    showPage(tsResumo);
}

void TfmPrincipal::showEstimateRequest() {
    if (refuseInXalm() || !requireDeclarant()) return;
    showPage(tsPedEst);
}

void TfmPrincipal::showAnnualList() {
    showList(TipoDeclaracao::Anual);
}

void TfmPrincipal::showList(const QString& kind) {
    // The kind is set only after the page switch is accepted, so a refused leave leaves the list
    // untouched.
    if (!requireDeclarant() || !showPage(tsSelDec)) return;
    m_declarations->showList(kind);
    updateCommands();
}

void TfmPrincipal::openAnnual(const AnnualLine& line) {
    if (!requireDeclarant() || !showPage(tsAnual)) return;
    // If the declaration cannot be opened, the user goes back to the annual list. The caption
    // follows in either case.
    if (!m_anual->abre({m_declarant, line.anoBase, line.seq})) showAnnualList();
    refreshCaption();
}

void TfmPrincipal::openEstimate(int tipoAtiv) {
    // Choosing the activity happens only once the estimate page is actually shown.
    if (refuseInXalm() || !requireDeclarant()) return;
    if (!showPage(tsPedEst)) return;
    m_pedEst->chooseActivity(tipoAtiv);
}

void TfmPrincipal::configurePrinter() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.exec();
}

void TfmPrincipal::correctSentStates() {
    if (refuseInXalm()) return;
    try {
        // A database failure is reported with the database name and changes no page.
        CorrectSentStates(m_session.db(), m_ui);
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
}

// The help tools: one of each, brought to the front when asked again.
template <typename Tool>
static Tool* OneOf(QWidget* owner) {
    // findChild searches the window's children, so a second request raises the existing tool. A
    // new tool is parented to owner and lives as long as the window.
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
    // Unlike the help tools, About is a modal dialog and is destroyed on return.
    TfmSobre about(this);
    about.exec();
}

// "En&viar...": the remittance form; the declaration list is read again
// afterwards, as a delivery changes the declarations' states. A new notice
// that came with a receipt is shown once the form is gone.
void TfmPrincipal::sendDeclarations() {
    if (refuseInXalm() || !requireDeclarant()) return;
    // The remittance form is modal, so the page switch and the notice board follow its close.
    const bool avisoNovo = runRemittanceForm();
    // A declaration sent is no longer one to type into: whatever page the
    // remittance began on, the list shows the states it brought.
    if (currentPage() != Pagina::Declaracoes) showPage(tsSelDec);
    if (avisoNovo) {
        TfmQuadroAviso board(m_session.home(), this);
        board.exec();
    }
}

// "Declarações En&viadas": the declarant's sent declarations, the open one
// highlighted, to choose those to print.
void TfmPrincipal::printSentDeclarations() {
    if (!requireDeclarant()) return;
    // The open declaration's compet and seq are passed so the form can highlight it; 0 and 0 when
    // none is open.
    const bool open = m_aberta.aberta();
    TfmImpDeclEnv form(m_session, m_declarant, open ? m_aberta.linha().compet : 0,
                       open ? m_aberta.linha().seq : 0, this);
    // The form prints through the window's callback, whose preview then stands over this form as
    // the active modal widget.
    form.setImpressora(m_impressoraDclMensais);
    form.exec();
}

bool TfmPrincipal::canOpenLine() const {
    // Estimate and annual lists need a highlighted entry. The monthly list needs a row of 0 or
    // more, and any other kind returns false.
    if (m_declarations->kind() == TipoDeclaracao::Estimativa)
        return m_declarations->currentEstimate().has_value();
    if (m_declarations->kind() == TipoDeclaracao::Anual)
        return m_declarations->currentAnnual().has_value();
    return m_declarations->kind() == TipoDeclaracao::Mensal && m_declarations->currentRow() >= 0;
}

bool TfmPrincipal::canDeleteLine() const {
    // The rules match canOpenLine's. deleteDeclarationLine calls this again before it dereferences
    // the current entries.
    if (m_declarations->kind() == TipoDeclaracao::Mensal) return m_declarations->currentRow() >= 0;
    if (m_declarations->kind() == TipoDeclaracao::Anual)
        return m_declarations->currentAnnual().has_value();
    if (m_declarations->kind() == TipoDeclaracao::Estimativa)
        return m_declarations->currentEstimate().has_value();
    return false;
}

// "&Excluir" on the declaration list: the highlighted monthly line, or the
// highlighted annual declaration. The lists follow what was deleted.
void TfmPrincipal::deleteDeclarationLine() {
    // Because canDeleteLine holds, currentEstimate and currentAnnual below are known to have a
    // value in their branches.
    if (refuseInXalm() || !canDeleteLine()) return;
    Database& db = m_session.db();
    try {
        if (m_declarations->kind() == TipoDeclaracao::Mensal) {
            // A copy: the list is read again as soon as the deletion is committed.
            const DeclarationLine line = m_declarations->line(m_declarations->currentRow());
            DeleteDeclarationLine(db, m_ui, line);
        } else if (m_declarations->kind() == TipoDeclaracao::Estimativa) {
            ExcluiPedidoEstimativa(db, m_ui, m_declarant, *m_declarations->currentEstimate());
        } else {
            // Only the annual kind reaches here: canDeleteLine is false for any kind other than
            // the three handled.
            const AnnualLine annual = *m_declarations->currentAnnual();
            DeleteAnnualDeclaration(db, m_ui, m_declarant, annual.anoBase, annual.seq);
        }
    } catch (const DbError& e) {
        // Rolled back whole: the declaration is as it was.
        m_ui.error(DatabaseErrorText(e, db.params().databaseName));
    }
    // Commands follow the list after either outcome, since the highlighted line may be gone.
    updateCommands();
}

// "Apagar &Declarações": the old declarations of every declarant.
void TfmPrincipal::purgeDeclarations() {
    TfmExcDcl form(m_session, this);
    form.exec();
}

bool TfmPrincipal::canRecalculate() const {
    // onPageChanged sets this flag each time the summary page is entered.
    return m_summaryOpen;
}

// Menus are keyed by their full path. Example: "&Ferramentas/Im&primir/Declarações" splits at its
// last '/' and hangs under "&Ferramentas/Im&primir"; at() throws if that parent was not made
// earlier.
void TfmPrincipal::buildMenus() {
    std::map<QString, QMenu*> menus;
    for (const Command& c : commands()) {
        if (!c.menu) continue;
        const QString path = QString::fromUtf8(c.menu);
        QMenu*& m = menus[path];
        if (!m) {
            // A submenu hangs in its parent's menu, which an earlier entry made.
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            if (slash < 0) {
                m = menuBar()->addMenu(path);
            } else {
                const QString title = path.mid(slash + 1);
                m = menus.at(path.left(slash))->addMenu(title);
                // The "Im&primir" submenu is named mniImprimir, and every other submenu is named
                // mniImprimirDeclaracoes.
                m->setObjectName(title == QLatin1String("Im&primir")
                                     ? QStringLiteral("mniImprimir")
                                     : QStringLiteral("mniImprimirDeclaracoes"));
            }
        }
        // A submenu's first entry stands where the submenu was put.
        if (c.separatorBefore) m->addSeparator();
        m->addAction(m_actions.at(QLatin1String(c.name)));
    }
}

// The toolbar cannot be moved. Barra::Fora rows are skipped, and Barra::AposSeparador puts a
// separator before the button.
void TfmPrincipal::buildToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Ferramentas"));
    bar->setObjectName(QStringLiteral("tbPrincipal"));
    bar->setMovable(false);
    for (const Command& c : commands()) {
        if (c.toolBar == Barra::Fora) continue;
        if (c.toolBar == Barra::AposSeparador) bar->addSeparator();
        bar->addAction(m_actions.at(QLatin1String(c.name)));
    }
    // widgetForAction returns the tool button addAction made above for the voucher action.
    bar->widgetForAction(m_actions.at("acRelGuiaPgto"))
        ->setObjectName(QStringLiteral("sbImprGuia"));
}

QWidget* TfmPrincipal::buildDeclarantPage() {
    m_declarants = new PaginaDeclarantes(m_session, m_ui);
    // Activating a declarant selects it and opens its monthly list through chooseDeclarant.
    connect(m_declarants, &PaginaDeclarantes::chosen, this, &TfmPrincipal::chooseDeclarant);
    // The selected declarant is the one highlighted in the list: the register
    // commands act on it.
    connect(m_declarants, &PaginaDeclarantes::currentChanged, this, [this](int inscMun) {
        // Both the window and the session track the highlighted declarant, so the register
        // commands and the session agree.
        m_declarant = inscMun;
        m_session.setCurrentDeclarant(inscMun);
    });
    // The buttons go after whatever the page itself put in its row.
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
    connect(m_declarations, &PaginaDeclaracoes::estimateActivated, this,
            &TfmPrincipal::openEstimate);
    connect(m_declarations, &PaginaDeclaracoes::annualActivated, this, &TfmPrincipal::openAnnual);
    // Open and Delete follow the highlighted line through updateCommands.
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

QWidget* TfmPrincipal::buildEntryPage() {
    // The factory is called for each grid tab. It returns nullptr when no declaration is open or
    // the code has no entry frame.
    m_entry = new PaginaMensal;
    // Each tab defined as a grid holds its frame over the open bookkeeping;
    // without rules yet it shows its rows read-only.
    m_entry->setFrameFactory([this](int code) -> QWidget* {
        if (!m_aberta.aberta()) return nullptr;
        if (!EntryFrameByCode(code)) return nullptr;
        auto* frame = new EntryFrame(m_session, m_ui, code, *m_aberta.escrituracao());
        // Frames are read-only in Xalm mode and for a declaration that is not editable.
        if (m_session.mode() == OperatingMode::Xalm || !m_aberta.editavel())
            frame->setEditable(false);
        // The works screen chooses the work the other tabs show.
        connect(frame, &EntryFrame::bookkeepingSelected, this, [this, code](int subDecl) {
            // The zero-delay timer runs chooseWork from the event loop, after the emitting frame's
            // signal has returned, because chooseWork rebuilds the other tabs.
            QTimer::singleShot(0, this, [this, code, subDecl] { chooseWork(code, subDecl); });
        });
        connect(frame, &EntryFrame::closeRequested, this,
                [this] { QTimer::singleShot(0, this, [this] { showPage(tsSelDec); }); });
        return frame;
    });
    QHBoxLayout* buttons = m_entry->buttons();
    buttons->addWidget(button("bbMensal", QStringLiteral("&Mensal"), m_actions.at("acDclMensal")));
    buttons->addWidget(button("bbEditarCadastro", QStringLiteral("Editar Cadastro"),
                              m_actions.at("acCadContrib")));
    buttons->addStretch();
    // Placed after the stretch, Resumo sits at the right end of the row.
    auto* resumo = button("bbResumo", QStringLiteral("&Resumo"), m_actions.at("acDclResumo"));
    buttons->addWidget(resumo);
    return m_entry;
}

QWidget* TfmPrincipal::buildSummaryPage() {
    // Going back from the summary returns to the monthly entry page through showPage's checks.
    m_summary = new PaginaResumo(m_session.db(), m_ui);
    connect(m_summary, &PaginaResumo::backRequested, this, [this] { showPage(tsMensal); });
    QPushButton* recalc =
        button("sbRecalcula", QStringLiteral("&Recalcula"), m_actions.at("acRecalcula"));
    recalc->setToolTip(QStringLiteral("Atualiza o resumo de cálculo"));
    // Recalcula and Preparar go at positions 0 and 1, ahead of the buttons PaginaResumo placed
    // itself.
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
    // Startup runs only on the first show, from the event loop after this show has finished.
    if (m_firstShowDone) return;
    m_firstShowDone = true;
    QTimer::singleShot(0, this, &TfmPrincipal::firstShow);
}

void TfmPrincipal::firstShow() {
    // A failed start emits startFailed and leaves m_started false, so no declarant list is read
    // and closing shows no notice.
    if (!m_session.start()) {
        emit startFailed();
        return;
    }
    m_started = true;
    try {
        // The first-run help opens only in Contrib mode and only when the session asks for it. The
        // user's answer decides whether it opens next time.
        if (m_session.mode() == OperatingMode::Contrib && m_session.opensFirstRunHelp())
            m_session.setOpensFirstRunHelp(firstRunHelp(FirstRunHelpText(m_session.home().root())));
    } catch (const DbError& e) {
        // A database error here is reported, and startup still goes on to the declarants.
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
    showStarted();
}

void TfmPrincipal::showStarted() {
    reloadDeclarants(0);
    // The number of declarants picks the start. With one declarant it is chosen at once, and its
    // declaration list opens.
    if (m_declarants->rowCount() == 0) {
        // An empty database: the register of a new declarant takes over.
        showMinimized();
        // After 100 ms the minimized window is restored and the register form for a new declarant
        // runs.
        QTimer::singleShot(100, this, [this] {
            emit newDeclarantRequested();
            hide();
            showNormal();
            registerDeclarant(0);
        });
    } else if (m_declarants->rowCount() == 1) {
        showNormal();
        // With exactly one row, current() is taken as that declarant's row.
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
    // Closing on the estimate page asks, as leaving it does, whether the
    // request goes with the next remittance.
    if (!leaveEntry() || !leaveOwnPage()) {
        event->ignore();
        return;
    }
    releaseEntryPages();
    // The notice is shown only if the session started.
    if (m_started) m_ui.warn(QString::fromUtf8(kNotice));
    event->accept();
}

// Pending typing is committed on the estimate and annual pages, and on the monthly page only while
// a declaration is open. On any other page there is nothing to commit.
bool TfmPrincipal::leaveEntry() {
    if (currentPage() == Pagina::PedEst) return m_pedEst->commitPending();
    if (currentPage() == Pagina::Anual) return m_anual->commitPending();
    if (currentPage() != Pagina::Mensal || !m_aberta.aberta()) return true;
    return m_entry->commitPending();
}

// Only the estimate and annual pages can refuse to be left; any other page always can be.
bool TfmPrincipal::leaveOwnPage() {
    if (currentPage() == Pagina::PedEst) return m_pedEst->leave();
    if (currentPage() == Pagina::Anual) return m_anual->leave();
    return true;
}

bool TfmPrincipal::showPage(QWidget* page) {
    // Showing the page already current skips the leave checks but still runs onPageChanged, which
    // reloads that page's data.
    if (page != pcPrinc->currentWidget() && (!leaveEntry() || !leaveOwnPage())) return false;
    pcPrinc->setCurrentWidget(page);
    onPageChanged();
    return true;
}

void TfmPrincipal::onPageChanged() {
    QWidget* page = pcPrinc->currentWidget();
    const Pagina pagina = currentPage();
    // Reaching the declaration list releases the entry frames and closes the open declaration. Its
    // mudou signal then updates the commands and the caption.
    if (pagina == Pagina::Declaracoes) {
        releaseEntryPages();
        m_aberta.fecha();
        reloadDeclarations();
    }
    if (pagina == Pagina::Declarantes && m_started) reloadDeclarants(m_declarant);
    if (pagina == Pagina::PedEst) m_pedEst->setDeclarant(m_declarant);
    if (pagina == Pagina::Resumo) {
        bool open = false;
        try {
            // A database failure leaves open false, so the summary is read as it stands instead of
            // being recalculated.
            open = m_aberta.podeRecalcular(m_session.db());
        } catch (const DbError& e) {
            m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
        }
        m_summaryOpen = open;
        // The summary is given the open bookkeeping, which may be none, and is set back to its
        // first tab before it is read.
        m_summary->setBookkeeping(m_aberta.escrituracao(), m_aberta.editavel());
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
    // In Xalm mode, hidden commands and their buttons are only ever hidden here, never shown
    // again.
    if (m_session.mode() != OperatingMode::Xalm) return;
    for (const Command& c : commands())
        if (c.xalmHidden) m_actions.at(QLatin1String(c.name))->setVisible(false);
    // A hidden command takes its buttons with it, whatever page shows them.
    for (const auto& [b, act] : m_buttonActions)
        if (!act->isVisible()) b->setVisible(false);
}

void TfmPrincipal::refreshCaption() {
    QWidget* page = pcPrinc->currentWidget();
    // The bookkeeping type goes into the caption only on the monthly page with a declaration open;
    // otherwise 0 is passed.
    const bool entry = currentPage() == Pagina::Mensal && m_aberta.aberta();
    setWindowTitle(WindowCaption(page->windowTitle(), entry ? m_aberta.linha().tipoEsc : 0,
                                 m_aberta.linha().seq, QString::fromLatin1(kProgramVersion)));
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
    // A declarant is needed both in the list and as the current choice; a 0 choice gets the
    // no-declarant warning.
    if (m_declarants->rowCount() > 0 && m_declarant != 0) return true;
    m_ui.warn(PaginaDeclarantes::noDeclarantText());
    return false;
}

bool TfmPrincipal::refuseInXalm() {
    return m_session.refuseInXalm();
}

void TfmPrincipal::chooseDeclarant(int inscMun) {
    // The monthly kind is set before the page switch, so onPageChanged reloads that kind for the
    // new declarant.
    m_ui.busy(true);
    m_declarant = inscMun;
    m_session.setCurrentDeclarant(inscMun);
    m_declarations->showList(TipoDeclaracao::Mensal);
    showPage(tsSelDec);
    m_ui.busy(false);
}

void TfmPrincipal::registerDeclarant(int inscMun) {
    // 0 registers a new declarant, which Xalm mode may refuse. Any other value edits that
    // declarant.
    if (inscMun == 0 && refuseInXalm()) return;
    // Register changes reopen prepared declarations: the lists are read again.
    if (inscMun == 0)
        showPage(tsSelContri);
    else if (currentPage() == Pagina::Mensal || currentPage() == Pagina::Resumo)
        showPage(tsSelDec);
    const bool wasVisible = isVisible();
    // The window is hidden while the form runs. For a new declarant it is shown afterwards even if
    // it was hidden, as at startup on an empty database.
    hide();
    const int saved = runRegisterForm(inscMun, QString());
    if (wasVisible || inscMun == 0) show();
    // The lists follow what the form stored; a declarant just registered is
    // the one highlighted.
    if (inscMun == 0 && saved) {
        // A nonzero result is the new inscMun: the list is reread with it highlighted, and it
        // becomes the current declarant.
        reloadDeclarants(saved);
        m_declarant = saved;
        m_session.setCurrentDeclarant(saved);
    }
}

void TfmPrincipal::deleteDeclarant() {
    if (refuseInXalm()) return;
    // The highlighted row is the one deleted, after the user confirms.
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
    // A deleted current declarant is forgotten, so requireDeclarant refuses until another is
    // highlighted.
    if (m_declarant == insc) m_declarant = 0;
}

void TfmPrincipal::releaseEntryPages() {
    if (m_entry) m_entry->release();
}

void TfmPrincipal::openLine(int row) {
    // Only a row of the monthly list that is in range is opened.
    if (m_declarations->kind() != TipoDeclaracao::Mensal || row < 0 ||
        row >= m_declarations->rowCount())
        return;
    // Open stays disabled while the declaration opens; updateCommands enables it again later.
    m_actions.at("mniAbrirDeclaracao")->setEnabled(false);
    releaseEntryPages();
    m_ui.busy(true);
    const DeclarationLine line = m_declarations->line(row);
    bool opened = false;
    try {
        // abre returning false sends the user back to the declaration list, which also closes
        // whatever is open.
        opened = m_aberta.abre(m_session.db(), m_ui, line);
    } catch (const DbError& e) {
        m_ui.busy(false);
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
        updateCommands();
        return;
    }
    m_ui.busy(false);
    if (!opened) {
        showPage(tsSelDec);
        return;
    }
    try {
        // The tabs depend on the bookkeeping type, seq, compet and the declaration's situation.
        const std::vector<int> tabs =
            EntryTabCodes(line.tipoEsc, line.seq, line.compet, m_aberta.situacao());
        m_entry->open(LoadEntryHeading(m_session.db(), line, m_aberta.subDecl()), tabs);
        // A civil-construction bookkeeping shows only the tabs of its current work.
        if (line.tipoEsc == TipoEsc::CCiv)
            m_entry->showOnly(AbasDaObra(m_session.db(), *m_aberta.escrituracao(), tabs));
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
        // A failure while loading the entry page closes the declaration again before going back to
        // the list.
        m_aberta.fecha();
        showPage(tsSelDec);
        return;
    }
    showPage(tsMensal);
}

void TfmPrincipal::chooseWork(int worksTab, int subDecl) {
    if (!m_aberta.aberta()) return;
    try {
        const DeclarationLine& line = m_aberta.linha();
        // A different work reloads the heading and rebuilds every tab except the works tab. The
        // same work only filters the tabs again.
        if (subDecl != m_aberta.subDecl()) {
            m_aberta.escolheObra(m_session.db(), subDecl);
            m_entry->rebuildAllBut(worksTab, LoadEntryHeading(m_session.db(), line, subDecl));
        }
        m_entry->showOnly(
            AbasDaObra(m_session.db(), *m_aberta.escrituracao(),
                       EntryTabCodes(line.tipoEsc, line.seq, line.compet, m_aberta.situacao())));
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
}

void TfmPrincipal::recalcula() {
    if (!m_aberta.aberta()) return;
    m_ui.busy(true);
    try {
        // In Contrib mode, blank vehicles are removed before the bookkeeping is recalculated.
        if (m_session.mode() == OperatingMode::Contrib)
            RemoveBlankVehicles(m_session.db(), *m_aberta.declaracao());
        RecalculaEscrituracao(m_session.db(), m_ui, *m_aberta.escrituracao());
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

}  // namespace vardo
