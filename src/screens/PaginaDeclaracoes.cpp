/*
 * Shows the declarations of one declarant in three tabs. Monthly lines come from a
 * DeclarationLineModel in a table view. The annual and estimate lists are QTableWidgets filled by
 * reload, with m_annual and m_estimates read by the same row position. Activating a line emits a
 * signal carrying the matching line or activity, and the tab shown sets m_kind. A database watcher
 * reloads everything and selects the same monthly line again.
 */
#include "PaginaDeclaracoes.h"

#include "declaration/PedidoEstimativa.h"

#include "ErrorText.h"
#include "FollowsData.h"
#include "Interaction.h"
#include "Session.h"
#include "declaration/DeclarationList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vardo {

namespace {
// Makes a list with no rows, rows selected whole and no editing. Its columns are sized to the
// captions until reload fills it.
QTableWidget* MakeList(QWidget* page, const char* name, const QStringList& headers) {
    auto* t = new QTableWidget(0, int(headers.size()), page);
    t->setObjectName(QLatin1String(name));
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->resizeColumnsToContents();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}
}  // namespace

PaginaDeclaracoes::PaginaDeclaracoes(Session& session, QWidget* parent)
    : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("tsSelDec"));
    setWindowTitle(QStringLiteral("Relação de Declarações"));
    auto* layout = new QVBoxLayout(this);
    // Whose declarations these are, as the entry page names them.
    laDeclarante = new QLabel(this);
    laDeclarante->setObjectName(QStringLiteral("laDeclarante"));
    layout->addWidget(laDeclarante);
    pcListas = new QTabWidget(this);
    pcListas->setObjectName(QStringLiteral("pcListas"));
    dbgDecl = new QTableView(this);
    dbgDecl->setObjectName(QStringLiteral("dbgDecl"));
    dbgDecl->setModel(&m_lines);
    dbgDecl->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgDecl->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgDecl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgDecl->horizontalHeader()->setStretchLastSection(true);
    dbgDecl->verticalHeader()->hide();
    connect(dbgDecl, &QTableView::activated, this,
            [this](const QModelIndex& i) { emit lineActivated(i.row()); });
    connect(dbgDecl->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &PaginaDeclaracoes::selectionChanged);
    pcListas->addTab(dbgDecl, QStringLiteral("Mensal"));
    // The monthly list has the keyboard at first. The tab handler moves the proxy to whichever
    // list is shown.
    setFocusProxy(dbgDecl);
    dbgDecAno = MakeList(this, "dbgDecAno",
                         {QStringLiteral("Ano Base"), QStringLiteral("Tipo Declaração"),
                          QStringLiteral("Situação")});
    pcListas->addTab(dbgDecAno, QStringLiteral("Anual"));
    connect(dbgDecAno->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &PaginaDeclaracoes::selectionChanged);
    connect(dbgDecAno, &QTableWidget::activated, this, [this](const QModelIndex& i) {
        // The row picks the annual line at the same position in m_annual. A row beyond it emits
        // nothing.
        if (i.row() < int(m_annual.size())) emit annualActivated(m_annual[size_t(i.row())]);
    });
    dbgPedEst = MakeList(this, "dbgPedEst", {QStringLiteral("Atividade")});
    pcListas->addTab(dbgPedEst, QStringLiteral("Estimativa"));
    connect(dbgPedEst->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &PaginaDeclaracoes::selectionChanged);
    connect(dbgPedEst, &QTableWidget::activated, this, [this](const QModelIndex& i) {
        // The row is looked up by position in m_estimates, which reload fills from
        // AtividadesComPedido and not from the texts shown.
        if (i.row() < int(m_estimates.size())) emit estimateActivated(m_estimates[size_t(i.row())]);
    });
    connect(pcListas, &QTabWidget::currentChanged, this, [this](int i) {
        // The mapping follows the addTab order: 1 is Anual, 2 is Estimativa, and anything else is
        // Mensal.
        m_kind = i == 1   ? TipoDeclaracao::Anual
                 : i == 2 ? TipoDeclaracao::Estimativa
                          : TipoDeclaracao::Mensal;
        // The keyboard works in the list shown: Enter opens its line.
        QWidget* list = pcListas->widget(i);
        setFocusProxy(list);
        // Focus moves only while the page is on screen, so a hidden page never takes the keyboard.
        if (isVisible()) list->setFocus();
        emit selectionChanged();
    });
    layout->addWidget(pcListas);
    m_buttons = new QHBoxLayout;
    layout->addLayout(m_buttons);
    // The states change as declarations are prepared, sent and reopened: the
    // lists follow, the highlighted line kept.
    FollowData(this, session.db(), [this] {
        // The current monthly line is remembered by its competência, sequence and bookkeeping
        // type, because the reload resets the selection to row 0. The annual list goes back to its
        // first row.
        const int row = currentRow();
        const DeclarationLine kept = row >= 0 ? m_lines.at(row) : DeclarationLine{};
        reload(m_inscMun);
        if (row >= 0) selectLine(kept.compet, kept.seq, kept.tipoEsc);
    });
}

void PaginaDeclaracoes::reload(int inscMun) {
    m_inscMun = inscMun;
    Database& db = m_session.db();
    try {
        // Registration number 0 gives an empty heading.
        laDeclarante->setText(inscMun ? LoadDeclarantHeading(db, inscMun) : QString());
        m_lines.setLines(LoadDeclarationLines(db, inscMun));
        dbgDecl->resizeColumnsToContents();
        dbgDecl->horizontalHeader()->setStretchLastSection(true);
        if (m_lines.rowCount() > 0) dbgDecl->selectRow(0);

        // Both widget lists are emptied before they are refilled, so a repeated reload does not
        // add to the old rows.
        dbgDecAno->setRowCount(0);
        m_annual = LoadAnnualLines(db, m_session.lists(), inscMun);
        for (const AnnualLine& a : m_annual) {
            const int r = dbgDecAno->rowCount();
            dbgDecAno->insertRow(r);
            dbgDecAno->setItem(r, 0, new QTableWidgetItem(QString::number(a.anoBase)));
            dbgDecAno->setItem(r, 1, new QTableWidgetItem(a.tipoDeclaracao));
            dbgDecAno->setItem(r, 2, new QTableWidgetItem(a.situacao));
        }
        if (!m_annual.empty()) dbgDecAno->selectRow(0);
        dbgPedEst->setRowCount(0);
        m_estimates = AtividadesComPedido(db, inscMun);
        for (const QString& activity : LoadEstimateRequests(db, m_session.lists(), inscMun)) {
            const int r = dbgPedEst->rowCount();
            dbgPedEst->insertRow(r);
            dbgPedEst->setItem(r, 0, new QTableWidgetItem(activity));
        }
    } catch (const DbError& e) {
        m_session.ui().error(DatabaseErrorText(e, db.params().databaseName));
    }
    dbgDecAno->resizeColumnsToContents();
    dbgPedEst->resizeColumnsToContents();
}

int PaginaDeclaracoes::currentRow() const {
    const QModelIndex i = dbgDecl->currentIndex();
    // -1 when the monthly list has no current row.
    return i.isValid() ? i.row() : -1;
}

std::optional<AnnualLine> PaginaDeclaracoes::currentAnnual() const {
    const QModelIndex i = dbgDecAno->currentIndex();
    // A row with no matching entry in m_annual gives none.
    if (!i.isValid() || i.row() >= int(m_annual.size())) return std::nullopt;
    return m_annual[size_t(i.row())];
}

std::optional<int> PaginaDeclaracoes::currentEstimate() const {
    const QModelIndex i = dbgPedEst->currentIndex();
    if (!i.isValid() || i.row() >= int(m_estimates.size())) return std::nullopt;
    return m_estimates[size_t(i.row())];
}

void PaginaDeclaracoes::showList(const QString& kind) {
    // setCurrentIndex emits currentChanged only when the tab actually changes. Setting m_kind here
    // covers the case where the tab was already shown.
    pcListas->setCurrentIndex(kind == TipoDeclaracao::Anual        ? 1
                              : kind == TipoDeclaracao::Estimativa ? 2
                                                                   : 0);
    m_kind = kind;
}

void PaginaDeclaracoes::selectAnnual(int anoBase, int seq) {
    for (size_t r = 0; r < m_annual.size(); ++r)
        if (m_annual[r].anoBase == anoBase && m_annual[r].seq == seq) dbgDecAno->selectRow(int(r));
}

void PaginaDeclaracoes::selectLine(int compet, int seq, int tipoEsc) {
    for (int r = 0; r < m_lines.rowCount(); ++r) {
        const auto& l = m_lines.at(r);
        // A line matches only when all three key parts are equal, because one competência may hold
        // several lines.
        if (l.compet == compet && l.seq == seq && l.tipoEsc == tipoEsc) dbgDecl->selectRow(r);
    }
}

}  // namespace vardo
