#include "Principal.h"

#include "CadCont.h"
#include "DclNova.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "ListaPesquisavel.h"
#include "Rejection.h"
#include "Session.h"
#include "Tools.h"
#include "calc/CalculaDeclaracao.h"
#include "calc/CalculaEscrituracao.h"
#include "calc/RecalculaDeclaracao.h"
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

namespace vardo {

namespace {

const char* const kNotice =
    "AVISO: A KFZ informa que a partir de 1º de outubro de 2017, a apresentação da\n"
    "Declaração Mensal do VARDO somente poderá ser realizada através do sistema NETDCL\n"
    "(Instrução Normativa KFZ nº 06/2007, artigo 1º-A, alterada pela IN KFZ 01/2016).";

const char* const kNoDeclarant =
    "Não há declarantes cadastrados. Antes de iniciar o preenchimento de uma declaração, cadastre "
    "pelo menos "
    "um declarante.";

// Items of the taxpayer's installation that the back office never uses.
const char* const kXalmHidden[] = {
    "mniNovoContrib",      "mniExclContrib",      "mniImportarContrib", "mniNovaDeclaracao",
    "mniExclDeclaracao",   "acDclFechar",         "acDclRemessa",       "mniImportarEnviadas",
    "mniOrganizarContas",  "mniAtualizarTabelas", "mniImportarDados",   "mniRecuperarCopia",
    "mniImportarRecibo",   "mniCorrigirSituacao", "mniReorganizacao",   "mniRepararTabelas",
    "bbCadastrarNovo",     "bbExcluirContrib",    "bbAlteraTipo",       "bbNovaDeclaracao",
    "bbExcluirDeclaracao", "bbPrepararResumo",
};

QString Money(const QVariant& v) {
    return FormatFloat(QStringLiteral("#,0.00"), v.toDouble());
}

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
    runRegisterForm = [this](int inscMun) {
        TfmCadCont form(m_session, m_ui, inscMun, nullptr);
        form.exec();
        return form.result();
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

    resize(860, 486 + menuBar()->sizeHint().height() + 40);
    if (QScreen* s = screen())
        move(s->availableGeometry().center().x() - width() / 2, s->availableGeometry().top());
    pcPrinc->setCurrentWidget(tsSelContri);
    onPageChanged();
    m_ui.warn(QString::fromUtf8(kNotice));
}

TfmPrincipal::~TfmPrincipal() = default;

QAction* TfmPrincipal::action(const char* name, const QString& text, bool enabled) {
    auto* a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(enabled);
    m_actions[QLatin1String(name)] = a;
    return a;
}

QPushButton* TfmPrincipal::button(const char* name, const QString& text, QAction* act) {
    auto* b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    if (act) {
        b->setEnabled(act->isEnabled());
        connect(b, &QPushButton::clicked, act, &QAction::trigger);
        connect(act, &QAction::changed, b, [b, act] { b->setEnabled(act->isEnabled()); });
    } else {
        // Its operation arrives with a later release: present, but it does nothing yet.
        b->setEnabled(false);
    }
    return b;
}

void TfmPrincipal::buildActions() {
    connect(action("acCadSelContrib", QStringLiteral("Mostrar declarantes")), &QAction::triggered,
            this, [this] { showPage(tsSelContri); });
    connect(action("mniNovoContrib", QStringLiteral("&Novo...")), &QAction::triggered, this,
            [this] { registerDeclarant(0); });
    connect(action("acDclMensal", QStringLiteral("&Abrir")), &QAction::triggered, this, [this] {
        if (!requireDeclarant()) return;
        showPage(tsSelDec);
        if (m_hasOpen) {
            for (int r = 0; r < m_lines.rowCount(); ++r) {
                const auto& l = m_lines.at(r);
                if (l.compet == m_open.compet && l.seq == m_open.seq && l.tipoEsc == m_open.tipoEsc)
                    dbgDecl->selectRow(r);
            }
        }
    });
    connect(action("acCadContrib", QStringLiteral("E&ditar Cadastro")), &QAction::triggered, this,
            [this] {
                if (!requireDeclarant()) return;
                registerDeclarant(m_declarant);
            });
    connect(action("mniExclContrib", QStringLiteral("E&xcluir")), &QAction::triggered, this,
            &TfmPrincipal::deleteDeclarant);
    action("mniImportarContrib", QStringLiteral("&Importar..."), false);
    action("mniExportarContrib", QStringLiteral("&Exportar..."), false);
    connect(action("mniSair", QStringLiteral("Sai&r")), &QAction::triggered, this, &QWidget::close);

    connect(action("mniNovaDeclaracao", QStringLiteral("&Nova..."), false), &QAction::triggered,
            this, [this] {
                if (refuseInXalm() || !requireDeclarant()) return;
                const bool wasVisible = isVisible();
                hide();
                const auto created = RunDclNova(m_session.db(), m_ui, m_declarant, nullptr);
                if (wasVisible) show();
                if (created) showPage(tsSelDec);  // the list shows it
            });
    connect(action("mniAbrirDeclaracao", QStringLiteral("&Abrir"), false), &QAction::triggered,
            this, [this] { openLine(currentLineRow()); });
    action("mniExclDeclaracao", QStringLiteral("E&xcluir"), false);
    connect(action("acDclResumo", QStringLiteral("&Resumo"), false), &QAction::triggered, this,
            [this] {
                if (!requireDeclarant()) return;
                showPage(tsResumo);
            });
    action("acDclFechar", QStringLiteral("&Preparar"), false);
    action("acDclVerificar", QStringLiteral("&Verificar Declaração"), false);
    connect(action("acRecalcula", QStringLiteral("&Recalcula"), false), &QAction::triggered, this,
            &TfmPrincipal::recalcula);
    m_actions["acRecalcula"]->setToolTip(QStringLiteral("Atualiza o resumo de cálculo"));
    action("acDclRemessa", QStringLiteral("En&viar..."), false);
    action("acRelGuiaPgto", QStringLiteral("&Guia de Pagamento"), false);
    action("mniExportarEnviadas", QStringLiteral("Exportar declarações enviadas"), false);
    action("mniImportarEnviadas", QStringLiteral("Importar declarações enviadas"), false);
    action("acDclPedEst", QStringLiteral("&Pedido de Estimativa"), false);

    action("mniAtualizarTabelas", QStringLiteral("Atualizar &Tabelas..."), false);
    action("mniTabelaSelic", QStringLiteral("Tabela &Selic"), false);
    action("mniImportarDados", QStringLiteral("&Importar dados ..."), false);
    action("mniExportarDados", QStringLiteral("&Exportar dados ..."), false);
    connect(action("mniConfigImpressora", QStringLiteral("&Configurar impressora ...")),
            &QAction::triggered, this, [this] {
                QPrinter printer;
                QPrintDialog dialog(&printer, this);
                dialog.exec();
            });
    action("mniImprimirEnviadas", QStringLiteral("Declarações En&viadas"), false);
    action("mniImprimirRecibo", QStringLiteral("Recibo de &Entrega..."), false);
    action("mniImprimirGuia", QStringLiteral("&Guia de Pagamento..."), false);
    action("mniImprimirDeclaracoes", QStringLiteral("Declarações..."), false);
    action("mniReorganizacao", QStringLiteral("Reorgani&zação"), false);
    action("mniRepararTabelas", QStringLiteral("Reparar Tabelas..."), false);
    action("mniFazerCopia", QStringLiteral("&Fazer cópia de segurança ..."), false);
    action("mniRecuperarCopia", QStringLiteral("&Recuperar cópia de segurança ..."), false);
    action("mniImportarRecibo", QStringLiteral("Importar Re&cibo..."), false);
    action("mniExportarRecibo", QStringLiteral("&Exportar Recibo..."), false);
    connect(action("mniCorrigirSituacao",
                   QStringLiteral("Corri&gir situação de declarações já enviadas")),
            &QAction::triggered, this, [this] {
                if (refuseInXalm()) return;
                try {
                    CorrectSentStates(m_session.db(), m_ui);
                } catch (const DbError& e) {
                    m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
                }
                if (pcPrinc->currentWidget() == tsSelDec) reloadDeclarations();
            });
    action("mniOrganizarContas", QStringLiteral("Organizar &Contas de Receita"), false);
    action("acSisExcDcl", QStringLiteral("Apagar &Declarações"), false);
    action("actDclAlteraTpEscrit", QStringLiteral("Altera Tipo de Escrituração"), false);

    connect(action("acCalculadora", QStringLiteral("&Calculadora")), &QAction::triggered, this,
            [this] {
                auto* calc = findChild<TfmCalculadora*>();
                if (!calc) calc = new TfmCalculadora(this);
                calc->show();
                calc->raise();
            });
    connect(action("acCalendario", QStringLiteral("Calen&dário")), &QAction::triggered, this,
            [this] {
                // One calendar, brought to the front when asked again.
                auto* cal = findChild<TfmCalendario*>();
                if (!cal) cal = new TfmCalendario(this);
                cal->show();
                cal->raise();
                cal->activateWindow();
            });
    connect(action("acConteudo", QStringLiteral("&Conteúdo")), &QAction::triggered, this, [this] {
        auto* help = findChild<TfmConteudo*>();
        if (!help) help = new TfmConteudo(this);
        help->show();
        help->raise();
    });
    connect(action("acSobre", QStringLiteral("Sobre")), &QAction::triggered, this, [this] {
        TfmSobre about(this);
        about.exec();
    });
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
    bar->addAction(m_actions.at("acCadSelContrib"));
    QAction* nova = bar->addAction(QStringLiteral("Nova Declaração"));
    nova->setObjectName(QStringLiteral("tbNovaDeclaracao"));
    nova->setEnabled(false);
    QAction* abrir = bar->addAction(QStringLiteral("Abrir Declaração"));
    abrir->setObjectName(QStringLiteral("tbAbrirDeclaracao"));
    connect(abrir, &QAction::triggered, m_actions.at("mniAbrirDeclaracao"), &QAction::trigger);
    connect(m_actions.at("mniAbrirDeclaracao"), &QAction::changed, abrir,
            [this, abrir] { abrir->setEnabled(m_actions.at("mniAbrirDeclaracao")->isEnabled()); });
    abrir->setEnabled(false);
    bar->addAction(m_actions.at("acDclResumo"));
    bar->addAction(m_actions.at("acDclFechar"));
    QAction* enviar = bar->addAction(QStringLiteral("Enviar Declaração"));
    enviar->setObjectName(QStringLiteral("tbEnviar"));
    enviar->setEnabled(false);
    bar->addAction(m_actions.at("acRelGuiaPgto"));
    bar->addSeparator();
    bar->addAction(m_actions.at("acCalculadora"));
    bar->addAction(m_actions.at("acCalendario"));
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
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsSelContri"));
    page->setWindowTitle(QStringLiteral("Relação de Declarantes"));
    auto* layout = new QVBoxLayout(page);
    m_declarants =
        new ListaPesquisavel({QStringLiteral("Inscrição Municipal"), QStringLiteral("CNPJ/CPF"),
                              QStringLiteral("Nome Empresarial / Nome")},
                             page);
    m_declarants->grid()->setObjectName(QStringLiteral("dbgContrib"));
    layout->addWidget(m_declarants);
    auto choose = [this] {
        const DeclarantRow* row = m_declarants->current();
        if (!row) {
            m_ui.warn(QString::fromUtf8(kNoDeclarant));
            return;
        }
        chooseDeclarant(row->inscMun);
    };
    connect(m_declarants, &ListaPesquisavel::chosen, this, choose);
    // The selected declarant is the one highlighted in the list: the register
    // commands act on it.
    connect(m_declarants, &ListaPesquisavel::currentChanged, this, [this] {
        if (const DeclarantRow* row = m_declarants->current()) {
            m_declarant = row->inscMun;
            m_session.setCurrentDeclarant(row->inscMun);
        }
    });

    auto* buttons = new QHBoxLayout;
    auto* select = new QPushButton(QStringLiteral("&Selecionar"), page);
    select->setObjectName(QStringLiteral("bbSelecionar"));
    connect(select, &QPushButton::clicked, this, choose);
    buttons->addWidget(select);
    auto* open = new QPushButton(QStringLiteral("Abrir Declarante"), page);
    open->setObjectName(QStringLiteral("bbAbrirDeclarante"));
    connect(open, &QPushButton::clicked, this, choose);
    buttons->addWidget(open);
    buttons->addWidget(button("bbCadastrarNovo", QStringLiteral("&Cadastrar Novo Declarante"),
                              m_actions.at("mniNovoContrib")));
    buttons->addWidget(
        button("bbExcluirContrib", QStringLiteral("&Excluir"), m_actions.at("mniExclContrib")));
    buttons->addStretch();
    layout->addLayout(buttons);
    return page;
}

QWidget* TfmPrincipal::buildDeclarationPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsSelDec"));
    page->setWindowTitle(QStringLiteral("Relação de Declarações"));
    auto* layout = new QVBoxLayout(page);
    pcListas = new QTabWidget(page);
    pcListas->setObjectName(QStringLiteral("pcListas"));
    dbgDecl = new QTableView(page);
    dbgDecl->setObjectName(QStringLiteral("dbgDecl"));
    dbgDecl->setModel(&m_lines);
    dbgDecl->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgDecl->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgDecl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgDecl->horizontalHeader()->setStretchLastSection(true);
    dbgDecl->verticalHeader()->hide();
    connect(dbgDecl, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { openLine(i.row()); });
    connect(dbgDecl->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { updateLineCommands(); });
    pcListas->addTab(dbgDecl, QStringLiteral("Mensal"));
    // The annual declarations and estimate requests are listed here; their own
    // pages arrive with their own releases.
    auto makeList = [page](const char* name, const QStringList& headers) {
        auto* t = new QTableWidget(0, int(headers.size()), page);
        t->setObjectName(QLatin1String(name));
        t->setHorizontalHeaderLabels(headers);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->verticalHeader()->hide();
        t->resizeColumnsToContents();
        t->horizontalHeader()->setStretchLastSection(true);
        return t;
    };
    dbgDecAno =
        makeList("dbgDecAno", {QStringLiteral("Ano Base"), QStringLiteral("Tipo Declaração"),
                               QStringLiteral("Situação")});
    pcListas->addTab(dbgDecAno, QStringLiteral("Anual"));
    dbgPedEst = makeList("dbgPedEst", {QStringLiteral("Atividade")});
    pcListas->addTab(dbgPedEst, QStringLiteral("Estimativa"));
    connect(pcListas, &QTabWidget::currentChanged, this, [this](int i) {
        m_kind = i == 1 ? QStringLiteral("A") : i == 2 ? QStringLiteral("P") : QStringLiteral("M");
        updateLineCommands();
    });
    layout->addWidget(pcListas);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(
        button("bbVoltarLista", QStringLiteral("&Voltar"), m_actions.at("acCadSelContrib")));
    buttons->addWidget(button("bbNovaDeclaracao", QStringLiteral("&Nova Declaração"),
                              m_actions.at("mniNovaDeclaracao")));
    buttons->addWidget(button("bbAbrirDeclaracao", QStringLiteral("Abrir Declaração"),
                              m_actions.at("mniAbrirDeclaracao")));
    buttons->addWidget(button("bbExcluirDeclaracao", QStringLiteral("&Excluir")));
    buttons->addWidget(button("bbAlteraTipo", QStringLiteral("Altera Tipo de Escrituração")));
    buttons->addStretch();
    layout->addLayout(buttons);
    return page;
}

QWidget* TfmPrincipal::buildEntryPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsMensal"));
    page->setWindowTitle(QStringLiteral("Declaração Mensal"));
    auto* layout = new QVBoxLayout(page);
    laCabecalho = new QLabel(page);
    laCabecalho->setObjectName(QStringLiteral("laCabecalho"));
    layout->addWidget(laCabecalho);
    laObra = new QLabel(page);
    laObra->setObjectName(QStringLiteral("laObra"));
    layout->addWidget(laObra);
    pcMensal = new QTabWidget(page);
    pcMensal->setObjectName(QStringLiteral("pcMensal"));
    layout->addWidget(pcMensal, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button("bbExcluirEntrada", QStringLiteral("&Excluir")));
    buttons->addWidget(button("bbIncluirEntrada", QStringLiteral("&Incluir")));
    buttons->addWidget(button("bbMensal", QStringLiteral("&Mensal"), m_actions.at("acDclMensal")));
    buttons->addWidget(button("bbEditarCadastro", QStringLiteral("Editar Cadastro"),
                              m_actions.at("acCadContrib")));
    buttons->addStretch();
    auto* resumo = button("bbResumo", QStringLiteral("&Resumo"), m_actions.at("acDclResumo"));
    buttons->addWidget(resumo);
    layout->addLayout(buttons);
    return page;
}

QWidget* TfmPrincipal::buildSummaryPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsResumo"));
    page->setWindowTitle(QStringLiteral("Resumo da Declaração"));
    auto* layout = new QVBoxLayout(page);
    pcResumo = new QTabWidget(page);
    pcResumo->setObjectName(QStringLiteral("pcResumo"));
    m_summaryLines = new QWidget(page);
    m_summaryLines->setObjectName(QStringLiteral("tsCalculo"));
    m_summaryForm = new QFormLayout(m_summaryLines);
    pcResumo->addTab(m_summaryLines, QStringLiteral("Cálculo do Imposto"));
    m_generalSummary = new QWidget(page);
    m_generalSummary->setObjectName(QStringLiteral("tsResumoGeral"));
    new QFormLayout(m_generalSummary);
    pcResumo->addTab(m_generalSummary, QStringLiteral("Resumo Geral"));
    connect(pcResumo, &QTabWidget::currentChanged, this, [this] {
        if (!m_hasOpen) return;
        // Switching tabs brings the declaration's totals up to date.
        if (m_opened.editable) {
            try {
                CalculaDeclaracao(m_session.db(), m_ui,
                                  {m_open.inscMun, m_open.compet, m_open.seq});
            } catch (const DbError& e) {
                m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
            }
        }
        fillSummary();
        fillGeneralSummary();
    });
    layout->addWidget(pcResumo, 1);
    auto* buttons = new QHBoxLayout;
    auto* recalc = button("sbRecalcula", QStringLiteral("&Recalcula"), m_actions.at("acRecalcula"));
    recalc->setToolTip(QStringLiteral("Atualiza o resumo de cálculo"));
    buttons->addWidget(recalc);
    buttons->addWidget(button("bbPrepararResumo", QStringLiteral("&Preparar")));
    auto* back = new QPushButton(QStringLiteral("&Voltar"), page);
    back->setObjectName(QStringLiteral("bbVoltarResumo"));
    connect(back, &QPushButton::clicked, this, [this] { showPage(tsMensal); });
    buttons->addStretch();
    buttons->addWidget(back);
    layout->addLayout(buttons);
    return page;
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
        m_declarants->grid()->setFocus();
    }
    m_actions.at("acRecalcula")->setEnabled(false);
    refreshCaption();
    applyXalmHiding();
}

void TfmPrincipal::closeEvent(QCloseEvent* event) {
    releaseEntryPages();
    if (m_started) m_ui.warn(QString::fromUtf8(kNotice));
    event->accept();
}

void TfmPrincipal::showPage(QWidget* page) {
    if (pcPrinc->currentWidget() == tsResumo && page != tsResumo)
        m_actions.at("acRecalcula")->setEnabled(false);
    pcPrinc->setCurrentWidget(page);
    onPageChanged();
}

void TfmPrincipal::onPageChanged() {
    QWidget* page = pcPrinc->currentWidget();
    m_actions.at("acDclResumo")->setEnabled(page == tsMensal);
    m_actions.at("mniNovaDeclaracao")->setEnabled(page == tsSelDec);
    if (page == tsSelDec) {
        releaseEntryPages();
        m_hasOpen = false;
        reloadDeclarations();
    }
    if (page == tsSelContri && m_started) reloadDeclarants(m_declarant);
    if (page == tsResumo) {
        const bool open =
            m_hasOpen && m_opened.editable &&
            m_session.db()
                    .scalar(
                        QStringLiteral("select escSituacao from Escrit where ctrInscMun = %1 and "
                                       "dcmCompet = %2 and dcmSeq = %3 order by escTipoEsc, "
                                       "escNumSubDecl")
                            .arg(m_open.inscMun)
                            .arg(m_open.compet)
                            .arg(m_open.seq))
                    .toString()
                    .trimmed() == QLatin1String("A");
        m_actions.at("acRecalcula")->setEnabled(open);
        pcResumo->blockSignals(true);
        pcResumo->setCurrentIndex(0);
        pcResumo->blockSignals(false);
        // The recalculation fills the summary itself.
        if (open) {
            recalcula();
        } else {
            fillSummary();
            fillGeneralSummary();
        }
    }
    updateLineCommands();
    refreshCaption();
    applyXalmHiding();
}

void TfmPrincipal::updateLineCommands() {
    const bool onList = pcPrinc->currentWidget() == tsSelDec;
    // Only monthly lines open for now; annual and estimate pages come later.
    m_actions.at("mniAbrirDeclaracao")
        ->setEnabled(onList && m_kind == QLatin1String("M") && currentLineRow() >= 0);
}

void TfmPrincipal::applyXalmHiding() {
    if (m_session.mode() != OperatingMode::Xalm) return;
    for (const char* name : kXalmHidden) {
        const QString n = QLatin1String(name);
        if (auto it = m_actions.find(n); it != m_actions.end()) it->second->setVisible(false);
        if (auto* w = findChild<QWidget*>(n)) w->setVisible(false);
    }
}

void TfmPrincipal::refreshCaption() {
    QWidget* page = pcPrinc->currentWidget();
    const bool entry = page == tsMensal && m_hasOpen;
    setWindowTitle(WindowCaption(page->windowTitle(), entry ? m_open.tipoEsc : 0, m_open.seq,
                                 QString::fromLatin1(kProgramVersion)));
}

void TfmPrincipal::reloadDeclarants(int keep) {
    try {
        m_declarants->setRows(LoadDeclarants(m_session.db()), keep);
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
}

void TfmPrincipal::reloadDeclarations() {
    try {
        m_lines.setLines(LoadDeclarationLines(m_session.db(), m_declarant));
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
        return;
    }
    dbgDecl->resizeColumnsToContents();
    dbgDecl->horizontalHeader()->setStretchLastSection(true);
    if (m_lines.rowCount() > 0) dbgDecl->selectRow(0);

    // The annual and estimate lists follow the declarant too.
    Database& db = m_session.db();
    dbgDecAno->setRowCount(0);
    dbgPedEst->setRowCount(0);
    try {
        QSqlQuery a =
            db.exec(QStringLiteral(
                        "select dcaAnoBase, dcaSeq, dcaSituacao from DclAnual where ctrInscMun = "
                        "%1 order by dcaAnoBase desc, dcaSeq desc")
                        .arg(m_declarant));
        while (a.next()) {
            const int r = dbgDecAno->rowCount();
            dbgDecAno->insertRow(r);
            dbgDecAno->setItem(r, 0, new QTableWidgetItem(a.value(0).toString()));
            dbgDecAno->setItem(
                r, 1,
                new QTableWidgetItem(a.value(1).toInt() == 0 ? QStringLiteral("Normal")
                                                             : QStringLiteral("Retificadora")));
            dbgDecAno->setItem(r, 2, new QTableWidgetItem(StateText(a.value(2).toString())));
        }
        QStringList codes, texts;
        m_session.lists().GetList(QStringLiteral("ATIVIDADEREGEST"), &codes, &texts);
        QSqlQuery p =
            db.exec(QStringLiteral(
                        "select pdeTipoAtiv from PedEst where ctrInscMun = %1 order by pdeTipoAtiv")
                        .arg(m_declarant));
        while (p.next()) {
            const int r = dbgPedEst->rowCount();
            dbgPedEst->insertRow(r);
            const int i = int(codes.indexOf(p.value(0).toString()));
            dbgPedEst->setItem(r, 0,
                               new QTableWidgetItem(i >= 0 ? texts[i] : p.value(0).toString()));
        }
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
    dbgDecAno->resizeColumnsToContents();
    dbgPedEst->resizeColumnsToContents();
}

int TfmPrincipal::currentLineRow() const {
    const QModelIndex i = dbgDecl->currentIndex();
    return i.isValid() ? i.row() : -1;
}

bool TfmPrincipal::requireDeclarant() {
    if (m_declarants->rowCount() > 0 && m_declarant != 0) return true;
    m_ui.warn(QString::fromUtf8(kNoDeclarant));
    return false;
}

bool TfmPrincipal::refuseInXalm() {
    if (m_session.mode() != OperatingMode::Xalm) return false;
    m_ui.error(QStringLiteral("Função não permitida no modo XALM"));
    return true;
}

void TfmPrincipal::chooseDeclarant(int inscMun) {
    m_ui.busy(true);
    m_kind = QStringLiteral("M");
    m_declarant = inscMun;
    m_session.setCurrentDeclarant(inscMun);
    pcListas->setCurrentIndex(0);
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
    const int saved = runRegisterForm(inscMun);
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
    if (!pcMensal) return;
    while (pcMensal->count() > 0) {
        QWidget* w = pcMensal->widget(0);
        pcMensal->removeTab(0);
        delete w;
    }
}

void TfmPrincipal::openLine(int row) {
    if (m_kind != QLatin1String("M") || row < 0 || row >= m_lines.rowCount()) return;
    m_actions.at("mniAbrirDeclaracao")->setEnabled(false);
    releaseEntryPages();
    m_ui.busy(true);
    const DeclarationLine line = m_lines.at(row);
    OpenedDeclaration opened;
    try {
        opened = OpenDeclarationLine(m_session.db(), m_ui, line);
    } catch (const DbError& e) {
        m_ui.busy(false);
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
        updateLineCommands();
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

    Database& db = m_session.db();
    const QString state =
        db.scalar(QStringLiteral("select escSituacao from Escrit where ") +
                  BookkeepingKey{line.inscMun, line.compet, line.seq, line.tipoEsc, opened.subDecl}
                      .condition())
            .toString();
    for (int code : EntryTabCodes(line.tipoEsc, line.seq, line.compet, state)) {
        const TRegPasta* p = Pasta(code);
        // Each tab holds its entry frame; frames not yet built show empty and disabled.
        auto* frame = new QWidget;
        frame->setObjectName(QLatin1String(p->frame));
        frame->setProperty("screenCode", code);
        frame->setEnabled(false);
        pcMensal->addTab(frame, QString::fromUtf8(p->caption));
    }
    QSqlQuery q =
        db.exec(QStringLiteral("select ctrNome, ctrCNPJCPF from CadContrib where ctrInscMun = %1")
                    .arg(line.inscMun));
    const QString nome = q.next() ? q.value(0).toString() : QString();
    const QString cnpj = q.isValid() ? CNPJCPFGetText(q.value(1)) : QString();
    laCabecalho->setText(QStringLiteral("%1   %2   %3   %4")
                             .arg(FormatFloat(QStringLiteral("000000'-'0'-'0"), line.inscMun), nome,
                                  cnpj, line.competenciaText()));
    laObra->clear();
    if (line.tipoEsc == 11) {
        QSqlQuery w =
            db.exec(QStringLiteral(
                        "select obrEnd, obrMatricula from CCivObra where ctrInscMun = %1 and "
                        "dcmCompet = %2 and dcmSeq = %3 and escTipoEsc = 11 and escNumSubDecl = %4")
                        .arg(line.inscMun)
                        .arg(line.compet)
                        .arg(line.seq)
                        .arg(opened.subDecl));
        if (w.next())
            laObra->setText(
                QStringLiteral("Seq: %1   Endereço: %2   Id: %3")
                    .arg(opened.subDecl)
                    .arg(w.value(0).toString().trimmed(), w.value(1).toString().trimmed()));
    }
    showPage(tsMensal);
}

void TfmPrincipal::recalcula() {
    if (!m_hasOpen) return;
    m_ui.busy(true);
    try {
        RecalculaEscrituracao(
            m_session.db(), m_ui,
            {m_open.inscMun, m_open.compet, m_open.seq, m_open.tipoEsc, m_opened.subDecl});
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
    fillSummary();
    fillGeneralSummary();
}

void TfmPrincipal::fillSummary() {
    while (m_summaryForm->rowCount() > 0) m_summaryForm->removeRow(0);
    if (!m_hasOpen) return;
    Database& db = m_session.db();
    const QString bk =
        BookkeepingKey{m_open.inscMun, m_open.compet, m_open.seq, m_open.tipoEsc, m_opened.subDecl}
            .condition();
    auto value = [&](const QString& table, const QString& expr) {
        return db.scalar(QStringLiteral("select %1 from %2 where ").arg(expr, table) + bk);
    };
    auto line = [&](const QString& caption, const QString& field, const QVariant& v,
                    const QString& pattern) {
        auto* label = new QLabel(FormatFloat(pattern, v.toDouble()), m_summaryLines);
        label->setObjectName(QStringLiteral("lbl_") + field);
        label->setAlignment(Qt::AlignRight);
        m_summaryForm->addRow(caption, label);
    };
    // The bookkeeping's figures are read once for all the lines.
    QSqlRecord escrit;
    {
        QSqlQuery q = db.exec(QStringLiteral("select * from Escrit where ") + bk);
        if (q.next()) escrit = q.record();
    }
    auto field = [&](const char* name) { return escrit.value(QLatin1String(name)); };
    auto esc = [&](const QString& caption, const char* name) {
        line(caption, QLatin1String(name), field(name), QStringLiteral("#,0.00"));
    };
    auto title = [&](const QString& text) {
        auto* t = new QLabel(QStringLiteral("<b>%1</b>").arg(text), m_summaryLines);
        m_summaryForm->addRow(t);
    };
    const QVariant ufm =
        db.scalar(QStringLiteral("select dcmValUFM from DclMensal where ctrInscMun = %1 and "
                                 "dcmCompet = %2 and dcmSeq = %3")
                      .arg(m_open.inscMun)
                      .arg(m_open.compet)
                      .arg(m_open.seq));
    for (const QChar key : SummaryLineKeys(m_open.tipoEsc)) {
        switch (key.toLatin1()) {
            case 'A':
                title(QStringLiteral("Base de cálculo"));
                break;
            case 'B':
                esc(QStringLiteral("Receita Bruta"), "escValRecBruta");
                break;
            case 'C':
            case 'P':
                esc(QStringLiteral("Deduções Legais"), "escValDedLeg");
                break;
            case 'D':
            case 'Q':
                esc(QStringLiteral("Base de cálculo"), "escValBaseCalc");
                break;
            case 'E':
                esc(QStringLiteral("Gastos com Pessoal"), "escGastosPes");
                break;
            case 'F':
            case 'G': {
                const bool prof = key == QLatin1Char('F');
                line(
                    prof ? QStringLiteral("Nº de Profissionais") : QStringLiteral("Nº de Veiculos"),
                    "escNumVeicProf", field("escNumVeicProf"), QStringLiteral("0"));
                line(prof ? QStringLiteral("Quantidade UFM por Profissional")
                          : QStringLiteral("Quantidade UFM por Veiculo"),
                     "escQtdUFM", field("escQtdUFM"), QStringLiteral("#,0.00"));
                line(QStringLiteral("Valor da UFM no mês"), "dcmValUFM", ufm,
                     QStringLiteral("#,0.0000"));
                break;
            }
            case 'H':
            case 'M':
                title(QStringLiteral("Imposto devido - Serviços Prestados"));
                esc(QStringLiteral("Imposto de responsabilidade própria"), "escImpRespProp");
                esc(QStringLiteral("Imposto retido por substituição tributária"), "escImpST");
                if (key == QLatin1Char('M'))
                    esc(QStringLiteral("Imposto compensado"), "escImpComp");
                esc(QStringLiteral("Subtotal"), "escSubTotARec");
                if (key == QLatin1Char('M'))
                    esc(QStringLiteral("Saldo da compensação"), "escSaldoTranf");
                break;
            case 'I':
            case 'N':
                title(QStringLiteral("Imposto devido - Serviços Tomados"));
                esc(QStringLiteral("Imposto retido de contribuinte substituído"), "escImpRetSubst");
                esc(QStringLiteral("Imposto retido por responsabilidade solidária"),
                    "escImpRetRespSol");
                if (key == QLatin1Char('N')) {
                    line(QStringLiteral("Imposto retido de subempreiteiros"), "svtValST",
                         value(QStringLiteral("ServTom"),
                               QStringLiteral("coalesce(sum(svtValST), 0)")),
                         QStringLiteral("#,0.00"));
                } else {
                    line(QStringLiteral("Subtotal"), "subtotalTomados",
                         field("escImpRetSubst").toDouble() + field("escImpRetRespSol").toDouble(),
                         QStringLiteral("#,0.00"));
                }
                // The CPOM retention exists only since April 2009.
                if (m_open.compet > 200903)
                    esc(QStringLiteral("Imposto retido por falta de inscrição no CPOM"),
                        "escImpRetCPOM");
                esc(QStringLiteral("Total do Imposto Devido"), "escTotRec");
                break;
            case 'J':
                title(QStringLiteral("Imposto devido"));
                break;
            case 'L':
                esc(QStringLiteral("Receita Mensal Estimada"), "escValRecEst");
                esc(QStringLiteral("Aliquota"), "escAliqEst");
                esc(QStringLiteral("Imposto de responsabilidade própria"), "escImpRespProp");
                esc(QStringLiteral("Total a recolher"), "escTotRec");
                break;
            case 'R':
                line(QStringLiteral("Saldo da obra da competência anterior"), "obrCredMesAnt",
                     value(QStringLiteral("CCivObra"), QStringLiteral("obrCredMesAnt")),
                     QStringLiteral("#,0.00"));
                break;
            case 'S':
                esc(QStringLiteral("Saldo da obra para próxima competência"), "escCreditoObra");
                break;
            default:
                break;
        }
    }
}

void TfmPrincipal::fillGeneralSummary() {
    auto* form = static_cast<QFormLayout*>(m_generalSummary->layout());
    while (form->rowCount() > 0) form->removeRow(0);
    if (!m_hasOpen) return;
    Database& db = m_session.db();
    const QString decl = DeclarationKey{m_open.inscMun, m_open.compet, m_open.seq}.condition();
    QSqlQuery d = db.exec(
        QStringLiteral("select dcmTotRec, dcmSaldoAtual, dcmImpAComp, dcmImpComp, dcmSaldoFinal, "
                       "dcmValRecOutGuias from DclMensal where ") +
        decl);
    if (!d.next()) return;
    auto add = [&](const QString& caption, const char* name, const QVariant& v) {
        auto* label = new QLabel(Money(v), m_generalSummary);
        label->setObjectName(QStringLiteral("lbl_") + QLatin1String(name));
        label->setAlignment(Qt::AlignRight);
        form->addRow(caption, label);
    };
    add(QStringLiteral("Total a recolher"), "dcmTotRec", d.value(0));
    QSqlQuery e = db.exec(QStringLiteral("select escTipoEsc, sum(escTotRec) from Escrit where ") +
                          decl + QStringLiteral(" group by escTipoEsc order by escTipoEsc"));
    while (e.next())
        form->addRow(QString::fromUtf8(Escrit(TypeByCode(e.value(0).toInt())).description),
                     new QLabel(Money(e.value(1)), m_generalSummary));
    form->addRow(
        new QLabel(QStringLiteral("<b>Resumo da Compensação (exceto Construção Civil)</b>"),
                   m_generalSummary));
    add(QStringLiteral("Saldo Transferido do mês anterior"), "dcmSaldoAtual", d.value(1));
    add(QStringLiteral("Imposto a Compensar"), "dcmImpAComp", d.value(2));
    add(QStringLiteral("Imposto compensado"), "dcmImpComp", d.value(3));
    add(QStringLiteral("Saldo a transferir"), "dcmSaldoFinal", d.value(4));
    add(QStringLiteral("Valor recolhido em outras guias"), "dcmValRecOutGuias", d.value(5));
}

}  // namespace vardo
