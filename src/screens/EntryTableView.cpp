#include "EntryTableView.h"

#include "DatasetModel.h"
#include "db/Dataset.h"

#include <QKeyEvent>

#include <algorithm>

namespace vardo {

bool EntryTableView::commitEditor() {
    if (state() != EditingState) return true;
    QWidget* editor = indexWidget(currentIndex());
    auto* model = static_cast<DatasetModel*>(this->model());
    if (!editor || !model) return true;
    model->clearEntryRefusal();
    commitData(editor);
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    return !model->entryRefused();
}

// The view closes the editor of a row being left with a submit of its own:
// that one posts the row, it is not the Enter key.
void EntryTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    m_moving = true;
    QTableView::currentChanged(current, previous);
    m_moving = false;
}

void EntryTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    switch (hint) {
        case QAbstractItemDelegate::SubmitModelCache:
            // Enter: on to the next cell, as Tab.
            if (!m_moving) hint = QAbstractItemDelegate::EditNextItem;
            break;
        case QAbstractItemDelegate::RevertModelCache:
            // Esc drops the cell's typing only; the row stays as it was.
            hint = QAbstractItemDelegate::NoHint;
            break;
        default:
            break;
    }
    QTableView::closeEditor(editor, hint);
}

QModelIndex EntryTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action != MoveNext && action != MovePrevious)
        return QTableView::moveCursor(action, modifiers);
    const QModelIndex at = currentIndex();
    QAbstractItemModel* m = model();
    if (!at.isValid() || !m) return QTableView::moveCursor(action, modifiers);
    const int step = action == MoveNext ? 1 : -1;
    const int columns = m->columnCount();
    auto editableIn = [&](int row, int from) -> QModelIndex {
        for (int c = from; c >= 0 && c < columns; c += step) {
            const QModelIndex i = m->index(row, c);
            if (!isColumnHidden(c) && (i.flags() & Qt::ItemIsEditable)) return i;
        }
        return {};
    };
    QModelIndex next = editableIn(at.row(), at.column() + step);
    if (!next.isValid() && at.row() + step >= 0 && at.row() + step < m->rowCount())
        next = editableIn(at.row() + step, step > 0 ? 0 : columns - 1);
    if (next.isValid()) return next;
    // The end of the last row: the row is posted where it stands.
    if (step > 0) m->submit();
    return at;
}

void EntryTableView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier && onInsert) {
        event->accept();
        onInsert();
        return;
    }
    auto* model = static_cast<DatasetModel*>(this->model());
    if (event->key() == Qt::Key_Escape && state() != EditingState && model &&
        model->dataset().isEditing()) {
        const int column = std::max(currentIndex().column(), 0);
        const int row = currentIndex().row();
        model->revert();
        const int rows = model->rowCount();
        if (rows > 0) model->moveOnto(this, std::min(row, rows - 1), column);
        event->accept();
        return;
    }
    // Nothing to take back: Esc goes on to the window (a dialog closes).
    QTableView::keyPressEvent(event);
}

}  // namespace vardo
