/*
 * Builds and drives the annual declaration page over a DeclaracaoAnual. abre opens a key and then
 * build() creates the tab pages, whose EntryForm and EntryGrid widgets each show one dataset of
 * the declaration and are collected in m_forms and m_grids in the order they are created.
 * commitPending applies and stores every form, then every grid, then records the declaration. A
 * page change, leave and fechar all run through it first. clear deletes the content before letting
 * the declaration go, and fechar closes the declaration for good, sending the keyboard to a field
 * the core refused.
 */
#include "PaginaAnual.h"

#include "EntryForm.h"
#include "EntryGrid.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Rejection.h"
#include "Session.h"
#include "db/Dataset.h"
#include "declaration/DeclarationList.h"
#include "entry/FramesAnual.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vardo {

namespace {

// The pages of the annual page control, in order; those of the
// declaration's own data take input only while it is open.
enum Pagina { kDadosCadastrais, kQuadroSocietario, kEconomicas, kDiversas, kResponsavel };

// This text is shown under the partners grid, since those rows are edited on the taxpayer's own
// screen.
const char* const kNotaQuadroSocietario =
    "Os dados deste quadro devem ser atualizados na pasta \"Quadro Societário \" na tela de "
    "identificação do contribuinte";

// Puts a page in a borderless scroll area that resizes its content, so long forms scroll instead
// of squeezing. The area has no parent until addTab takes it.
QWidget* Scrolled(QWidget* content) {
    auto* area = new QScrollArea;
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

}  // namespace

// Only the heading label and the Fechar button are made here. The pages are built for each
// declaration opened, and refreshState leaves Fechar disabled while nothing is open.
PaginaAnual::PaginaAnual(Session& session, Interaction& ui, QWidget* parent)
    : QWidget(parent), m_session(session), m_ui(ui), m_anual(session.db(), ui) {
    setObjectName(QStringLiteral("tsAnual"));
    setWindowTitle(QStringLiteral("Declaração Fiscal Anual"));
    auto* layout = new QVBoxLayout(this);
    laCabecalho = new QLabel(this);
    laCabecalho->setObjectName(QStringLiteral("laCabecalho"));
    layout->addWidget(laCabecalho);
    m_buttons = new QHBoxLayout;
    bbFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    bbFechar->setObjectName(QStringLiteral("bbFechar"));
    connect(bbFechar, &QPushButton::clicked, this, &PaginaAnual::fechar);
    m_buttons->addWidget(bbFechar);
    layout->addStretch();
    layout->addLayout(m_buttons);
    refreshState();
}

PaginaAnual::~PaginaAnual() {
    // The forms and grids go before the datasets they show.
    clear();
}

void PaginaAnual::clear() {
    // The forms and grids are children of m_content and are deleted with it. So both vectors and
    // the other pointers into the content are emptied, and only then is the declaration closed.
    delete m_content;
    m_content = nullptr;
    m_header = nullptr;
    pcAnual = nullptr;
    m_receitas = nullptr;
    m_forms.clear();
    m_grids.clear();
    m_anual.fecha();
}

bool PaginaAnual::aberta() const {
    return m_anual.aberta();
}

std::optional<DeclaracaoAnualKey> PaginaAnual::chave() const {
    if (!m_anual.aberta()) return std::nullopt;
    return m_anual.chave();
}

// name must be a frame that AnnualFrame knows, because the result is dereferenced. The form shows
// the dataset named by its definition's table, and it is added to m_forms so that refreshState and
// commitPending reach it.
EntryForm* PaginaAnual::form(const char* name, QWidget* parent) {
    const EntryFrameDef& def = *AnnualFrame(QLatin1String(name));
    auto* f = new EntryForm(def, m_anual.dados(QLatin1String(def.table)), m_ui, m_session.lists(),
                            m_anual.chave().frames(), parent);
    f->setObjectName(QLatin1String(name));
    m_forms.push_back(f);
    return f;
}

// This works like form(), but the widget is added to m_grids and gets no object name here.
EntryGrid* PaginaAnual::grid(const char* name, QWidget* parent) {
    const EntryFrameDef& def = *AnnualFrame(QLatin1String(name));
    auto* g = new EntryGrid(def, m_anual.dados(QLatin1String(def.table)), m_ui, m_session.lists(),
                            m_anual.chave().frames(), parent);
    m_grids.push_back(g);
    return g;
}

bool PaginaAnual::abre(const DeclaracaoAnualKey& key) {
    // leave() first posts and drops any declaration already open. A refused value there keeps the
    // old one and opens nothing.
    if (!leave()) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString heading;
    const bool ok = TellRefusal(
        m_ui,
        [&] {
            heading = LoadDeclarantHeading(m_session.db(), key.inscMun);
            m_anual.abre(key);
        },
        m_session.db().params().databaseName);
    // A failure may come after the declaration was partly opened, so everything is cleared and
    // nothing is shown.
    if (ok) {
        laCabecalho->setText(heading);
        build();
    } else {
        clear();
    }
    QApplication::restoreOverrideCursor();
    refreshState();
    // These indexes follow the order of the form() calls in build(): 0 is the header form and 1 is
    // frDclAnualDados. An editable declaration starts at the period start field; a read-only one
    // starts at the exercise field.
    if (ok && m_anual.editavel()) {
        if (QWidget* w = m_forms[1]->editor(QStringLiteral("dcaPerIni"))) w->setFocus();
    } else if (ok) {
        if (QWidget* w = m_forms[0]->editor(QStringLiteral("dcaExerc"))) w->setFocus();
    }
    return ok;
}

void PaginaAnual::build() {
    m_content = new QWidget(this);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    // Index 1 puts the content between the heading label and the stretch that sits above the
    // buttons, with stretch 1 so it takes the height.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, m_content, 1);

    // The exercise and base year are short: they take the left of the header.
    m_header = form("frDclAnualCabecalho", m_content);
    // The header is limited to the width of forty '0' digits in its font.
    m_header->setMaximumWidth(m_header->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 40);
    content->addWidget(m_header);

    pcAnual = new QTabWidget(m_content);
    pcAnual->setObjectName(QStringLiteral("pcAnual"));
    content->addWidget(pcAnual, 1);

    // "Dados Cadastrais": the snapshot above the declaration's own fields.
    auto* dados = new QWidget;
    dados->setObjectName(QStringLiteral("tsDadosCadastrais"));
    auto* dadosLayout = new QVBoxLayout(dados);
    // What a person types comes first; the register's data below it.
    dadosLayout->addWidget(form("frDclAnualDados", dados));
    dadosLayout->addWidget(form("frCadContribAnual", dados));
    dadosLayout->addStretch();
    pcAnual->addTab(Scrolled(dados), QStringLiteral("Dados Cadastrais"));

    auto* socios = new QWidget;
    socios->setObjectName(QStringLiteral("tsQuadroSocietario"));
    auto* sociosLayout = new QVBoxLayout(socios);
    sociosLayout->addWidget(grid("dbgQuadSocAnual", socios), 1);
    auto* nota = new QLabel(QString::fromUtf8(kNotaQuadroSocietario), socios);
    nota->setObjectName(QStringLiteral("laNotaQuadSoc"));
    nota->setWordWrap(true);
    sociosLayout->addWidget(nota);
    pcAnual->addTab(socios, QStringLiteral("Quadro Societário"));

    auto* economicas = new QWidget;
    economicas->setObjectName(QStringLiteral("tsInfEcoFin"));
    auto* ecoLayout = new QVBoxLayout(economicas);
    m_receitas = grid("dbgInfEcoFin", economicas);
    ecoLayout->addWidget(m_receitas, 1);
    EntryForm* financeiro = form("frDclAnualFinanceiro", economicas);
    ecoLayout->addWidget(financeiro);
    // The revenue grid follows the inactive flag whenever the declaration's row or state changes.
    connect(&m_anual.declaracao(), &Dataset::rowChanged, this, &PaginaAnual::followInactive);
    connect(&m_anual.declaracao(), &Dataset::stateChanged, this, &PaginaAnual::followInactive);
    pcAnual->addTab(economicas, QStringLiteral("Informações Econômico-Financeiras"));

    auto* diversas = new QWidget;
    diversas->setObjectName(QStringLiteral("tsInfDiversas"));
    auto* divLayout = new QVBoxLayout(diversas);
    divLayout->addWidget(form("frDclAnualDiversas", diversas));
    divLayout->addWidget(form("frCadContribAnualImovel", diversas));
    divLayout->addStretch();
    pcAnual->addTab(Scrolled(diversas), QStringLiteral("Informações Diversas"));

    auto* responsavel = new QWidget;
    responsavel->setObjectName(QStringLiteral("tsResponsavel"));
    auto* respLayout = new QVBoxLayout(responsavel);
    respLayout->addWidget(
        new QLabel(QStringLiteral("Representantes perante o Fisco"), responsavel));
    respLayout->addWidget(grid("dbgRepresOrgFazAnual", responsavel), 1);
    respLayout->addWidget(new QLabel(QStringLiteral("Contabilista responsável"), responsavel));
    respLayout->addWidget(grid("dbgContRespAnual", responsavel), 1);
    pcAnual->addTab(responsavel, QStringLiteral("Responsável"));

    // The pages turn from the keyboard wherever it is on them, as in a
    // tabbed dialog.
    auto turn = [this](int step) {
        // Adding count() before the modulo keeps the index positive. With five pages, -1 from page
        // 0 gives (0-1+5)%5 = 4, and +1 from page 4 gives 0.
        pcAnual->setCurrentIndex((pcAnual->currentIndex() + step + pcAnual->count()) %
                                 pcAnual->count());
        // The keyboard goes to the page's first field that takes it.
        QWidget* page = pcAnual->currentWidget();
        // The walk follows the focus chain from the page until it comes back to the page or ends.
        // It stops at the first descendant that takes Tab focus and is enabled and visible.
        for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
            if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
                w->isVisibleTo(page)) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
    };
    for (const auto& [keys, step] :
         {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
          std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
          std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
          std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}}) {
        // WidgetWithChildrenShortcut makes the keys work only while focus is inside the content.
        // Parented to m_content, the shortcuts go with it in clear().
        auto* shortcut =
            new QShortcut(keys, m_content, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [turn, step] { turn(step); });
    }

    // Leaving a page of the declaration stores what was typed on it; a
    // refused value keeps the page.
    m_lastTab = 0;
    connect(pcAnual, &QTabWidget::currentChanged, this, [this](int to) {
        // Turning back with setCurrentIndex emits currentChanged again, and m_switching keeps that
        // second call from posting or recording it.
        if (m_switching) return;
        if (!commitPending()) {
            m_switching = true;
            pcAnual->setCurrentIndex(m_lastTab);
            m_switching = false;
            return;
        }
        m_lastTab = to;
    });
    m_content->show();
}

void PaginaAnual::followInactive() {
    // Before build() and after clear() there is no grid to follow.
    if (!m_receitas) return;
    // The flag counts as set only when its trimmed text is "V". Any other value, empty included,
    // enables the grid.
    const bool inativa =
        m_anual.declaracao().value(QStringLiteral("dcaEmpInativa")).toString().trimmed() ==
        QLatin1String("V");
    m_receitas->setEnabled(!inativa);
}

void PaginaAnual::refreshState() {
    const bool editavel = m_anual.aberta() && m_anual.editavel();
    // Fechar works only on an open, editable declaration. While none is open both vectors are
    // empty, so only the button changes.
    bbFechar->setEnabled(editavel);
    // A frame without rules only shows (the register's snapshot).
    for (EntryForm* f : m_forms) f->setEditable(editavel && f->definition().rules);
    for (EntryGrid* g : m_grids) g->setEditable(editavel && g->definition().rules);
    // followInactive runs after setEditable, so the inactive flag still disables the revenue grid.
    followInactive();
}

bool PaginaAnual::commitPending() {
    // With nothing open there is nothing to post, and leaving is allowed.
    if (!m_anual.aberta()) return true;
    // Several forms share the declaration's row: everything typed in any of
    // them goes into the row before one of them stores it, or the others
    // would be shown again as stored and lose what was typed.
    for (EntryForm* f : m_forms)
        if (!f->applyEdits()) return false;
    // Once every form's edits are in the row, the forms store, then the grids, then the
    // declaration is recorded. The first refusal stops the rest and returns false.
    for (EntryForm* f : m_forms)
        if (!f->commitPending()) return false;
    for (EntryGrid* g : m_grids)
        if (!g->commitPending()) return false;
    return TellRefusal(
        m_ui, [&] { m_anual.grava(); }, m_session.db().params().databaseName);
}

bool PaginaAnual::leave() {
    if (!commitPending()) return false;
    clear();
    laCabecalho->clear();
    refreshState();
    return true;
}

bool PaginaAnual::fechar() {
    // Only an open, editable declaration whose pending edits were all stored can be closed.
    if (!m_anual.aberta() || !m_anual.editavel() || !commitPending()) return false;
    const DeclaracaoAnualKey key = m_anual.chave();
    bool fechada = false;
    QString campo;  // the field a refusal names: the keyboard goes there
    const bool ok = TellRefusal(
        m_ui,
        [&] {
            try {
                fechada = FechaDeclaracaoAnual(m_session.db(), m_ui, key);
            } catch (const ColumnRejection& r) {
                const Dataset& ds = m_anual.declaracao();
                if (r.column() >= 0 && r.column() < ds.columnCount())
                    campo = QLatin1String(ds.table().columns[size_t(r.column())].name);
                throw;
            }
        },
        m_session.db().params().databaseName);
    // Each page and each form is searched for an editor of the refused field. The page holding it
    // is shown and the editor gets the keyboard.
    if (!ok && !campo.isEmpty())
        for (int page = 0; page < pcAnual->count(); ++page)
            for (EntryForm* f : m_forms)
                if (QWidget* w = f->editor(campo); w && pcAnual->widget(page)->isAncestorOf(w)) {
                    pcAnual->setCurrentIndex(page);
                    w->setFocus();
                }
    // When the close did not happen, the page stays and closed is not emitted.
    if (!ok || !fechada) return false;
    emit closed();
    return true;
}

}  // namespace vardo
