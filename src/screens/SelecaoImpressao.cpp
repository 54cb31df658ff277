/*
 * A base dialog shared by the print-selection forms. The constructor builds an optional filter
 * combo, a row-selecting grid, and the print and back buttons. Subclasses implement three methods:
 * recarrega, which loads rows and passes them to mostra; imprime; and podeImprimir. A change of
 * filter calls recarrega. A print click collects the chosen rows in ascending order and prints
 * them when there are any and printing is allowed. It then leaves only the current row chosen.
 */
#include "SelecaoImpressao.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace vardo {

SelecaoImpressao::SelecaoImpressao(Session& session, const char* objectName, const QString& title,
                                   const char* gridName, const QStringList& headers,
                                   const QString& printCaption,
                                   const std::vector<OpcaoFiltro>& filtros, QWidget* parent)
    : QDialog(parent), m_session(session), m_filtros(filtros), m_headers(headers) {
    setObjectName(QLatin1String(objectName));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    // With no filter options, no combo is built; cbFiltro stays null and situacaoFiltro() returns
    // empty.
    if (!m_filtros.empty()) {
        auto* linha = new QHBoxLayout;
        auto* rotulo = new QLabel(QStringLiteral("Filtro"), this);
        cbFiltro = new QComboBox(this);
        cbFiltro->setObjectName(QStringLiteral("cbFiltro"));
        for (const OpcaoFiltro& f : m_filtros) cbFiltro->addItem(f.texto);
        // The starting index is set before the signal is connected, so no recarrega() call fires
        // while the derived form is still being constructed.
        cbFiltro->setCurrentIndex(int(m_filtros.size()) - 1);
        rotulo->setBuddy(cbFiltro);
        linha->addWidget(rotulo);
        linha->addWidget(cbFiltro);
        linha->addStretch();
        layout->addLayout(linha);
        connect(cbFiltro, &QComboBox::currentIndexChanged, this, [this] { recarrega(); });
    }
    // The grid has one column per header.
    m_grid = new QTableWidget(0, int(headers.size()), this);
    m_grid->setObjectName(QLatin1String(gridName));
    m_grid->setHorizontalHeaderLabels(headers);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A plain move or click chooses only the row reached; Ctrl and Shift add.
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->verticalHeader()->hide();
    layout->addWidget(m_grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbImprimir = new QPushButton(printCaption, this);
    bbImprimir->setObjectName(QStringLiteral("bbImprimir"));
    bbVoltar = new QPushButton(QStringLiteral("&Voltar"), this);
    bbVoltar->setObjectName(QStringLiteral("bbVoltar"));
    buttons->addWidget(bbImprimir);
    buttons->addWidget(bbVoltar);
    layout->addLayout(buttons);
    connect(bbImprimir, &QPushButton::clicked, this, &SelecaoImpressao::imprimirClick);
    connect(bbVoltar, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 420);
}

void SelecaoImpressao::mostra(const std::vector<QStringList>& cells, int atual) {
    // The old selection is cleared first so that it does not carry over onto the new rows. A row
    // with fewer cells than headers leaves its last columns empty.
    m_grid->clearSelection();
    m_grid->setRowCount(int(cells.size()));
    for (int r = 0; r < int(cells.size()); ++r)
        for (int c = 0; c < int(cells[size_t(r)].size()); ++c)
            m_grid->setItem(r, c, new QTableWidgetItem(cells[size_t(r)][c]));
    m_grid->resizeColumnsToContents();
    // Only a column headed "Nome Empresarial / Nome" stretches; grids without that header keep
    // their fitted widths.
    const int nome = int(m_headers.indexOf(QStringLiteral("Nome Empresarial / Nome")));
    if (nome >= 0) m_grid->horizontalHeader()->setSectionResizeMode(nome, QHeaderView::Stretch);
    // For example, atual -1 with three rows chooses row 0. With no rows, atual stays -1 and
    // nothing is chosen.
    if (atual < 0 && !cells.empty()) atual = 0;
    if (atual >= 0) escolheSo(atual);
    m_grid->setFocus();
    atualizaBotoes();
}

QString SelecaoImpressao::situacaoFiltro() const {
    if (!cbFiltro || cbFiltro->currentIndex() < 0) return {};
    // The combo items were added one for one from m_filtros, so the current index picks the
    // matching option.
    return m_filtros[size_t(cbFiltro->currentIndex())].situacao;
}

int SelecaoImpressao::linhaAtual() const {
    return m_grid->currentRow();
}

// selectedRows gives one index per row in selection order. The set sorts the rows and drops
// repeats, so rows chosen as 5 then 2 come out as {2, 5}, in list order.
std::vector<int> SelecaoImpressao::linhasEscolhidas() const {
    std::set<int> rows;
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows()) rows.insert(i.row());
    return {rows.begin(), rows.end()};
}

// Subclasses call this whenever podeImprimir() may have changed.
void SelecaoImpressao::atualizaBotoes() {
    bbImprimir->setEnabled(podeImprimir());
}

void SelecaoImpressao::imprimirClick() {
    const std::vector<int> rows = linhasEscolhidas();
    // Nothing chosen: nothing printed, nothing said.
    if (!rows.empty() && podeImprimir()) imprime(rows);
    // After a print, only the current row stays chosen, so the next print starts again from a
    // single row.
    if (m_grid->currentRow() >= 0) escolheSo(m_grid->currentRow());
}

// Said outright: a selection command made from the keys held down (Ctrl
// toggles) could leave the row unchosen.
void SelecaoImpressao::escolheSo(int row) {
    // ClearAndSelect with Rows deselects every other row and selects the whole row while making it
    // current.
    m_grid->selectionModel()->setCurrentIndex(
        m_grid->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace vardo
