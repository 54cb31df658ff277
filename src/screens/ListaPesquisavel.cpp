/*
 * Builds the searchable declarant list: three filtered line edits sit above a table view bound to
 * a DeclarantListModel it owns. Typing in a box calls search, which re-sorts by that box's column
 * the first time it is used and then selects the first row starting with the text. setRows loads
 * new rows and tries to keep the given declarant selected. Two signals are passed outward:
 * activation of a row and change of the current row.
 */
#include "ListaPesquisavel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include "FilterDelegate.h"

#include <QTableView>
#include <QVBoxLayout>

namespace vardo {

ListaPesquisavel::ListaPesquisavel(QStringList headers, QWidget* parent)
    : QWidget(parent), m_model(std::move(headers)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* boxes = new QHBoxLayout;
    const char* names[] = {"edInscMun", "edCNPJCPF", "edNome"};
    for (int c = 0; c < 3; ++c) {
        m_boxes[c] = new QLineEdit(this);
        m_boxes[c]->setObjectName(QLatin1String(names[c]));
        // The registration number may be typed as the list shows it, hyphens included.
        if (c == 0) FilterEdit(m_boxes[c], CharFilter::digits(QStringLiteral("-")), 10);
        if (c == 1) FilterEdit(m_boxes[c], CharFilter::digits());
        // textEdited fires only for what the user types, not for clear(). So emptying the other
        // boxes in search starts no search of its own.
        connect(m_boxes[c], &QLineEdit::textEdited, this,
                [this, c](const QString& t) { search(c, t); });
        // The name box gets stretch 2 against 1 for each of the others.
        boxes->addWidget(m_boxes[c], c == 2 ? 2 : 1);
    }
    layout->addLayout(boxes);
    m_grid = new QTableView(this);
    m_grid->setModel(&m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    // Captions show whole even before the first rows arrive.
    m_grid->resizeColumnsToContents();
    connect(m_grid, &QTableView::activated, this, &ListaPesquisavel::chosen);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ListaPesquisavel::currentChanged);
    layout->addWidget(m_grid);
}

void ListaPesquisavel::setRows(std::vector<DeclarantRow> rows, int keepInscMun) {
    m_model.setRows(std::move(rows));
    // Columns are sized again for the new contents, and the last one then fills the remaining
    // width.
    m_grid->resizeColumnsToContents();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // When the kept declarant is no longer listed, the first row is selected. An empty list leaves
    // no selection.
    const int row = m_model.rowOf(keepInscMun);
    if (row >= 0)
        m_grid->selectRow(row);
    else if (m_model.rowCount() > 0)
        m_grid->selectRow(0);
}

const DeclarantRow* ListaPesquisavel::current() const {
    const QModelIndex i = m_grid->currentIndex();
    // The pointer goes into the model's vector. It lasts only until the next setRows or re-sort.
    return i.isValid() ? &m_model.at(i.row()) : nullptr;
}

void ListaPesquisavel::search(int column, const QString& text) {
    // The first keystroke in another box switches the sort. The other boxes are emptied, since
    // they no longer describe the order, and the current declarant is found again by registration
    // number after the re-sort.
    if (m_model.sortColumn() != column) {
        for (int c = 0; c < 3; ++c)
            if (c != column) m_boxes[c]->clear();
        const DeclarantRow* cur = current();
        const int keep = cur ? cur->inscMun : -1;
        m_model.sortBy(column);
        const int row = m_model.rowOf(keep);
        if (row >= 0) m_grid->selectRow(row);
    }
    // The search runs on every keystroke with the full text. When nothing matches, the selection
    // stays. An empty box matches the first row.
    const int row = m_model.find(text);
    if (row >= 0) m_grid->selectRow(row);
}

}  // namespace vardo
