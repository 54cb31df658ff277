#pragma once

#include <QTableView>

#include <functional>

namespace vardo {

// The keyboard of a ledger: Enter and Tab go to the next cell that may be
// typed into (Shift+Tab to the previous one), skipping computed columns; the
// row is posted when the cursor leaves it. Esc takes back the cell being
// typed, and a second Esc the row's changes (a new row goes away). Its
// model is a DatasetModel.
class EntryTableView : public QTableView {
public:
    using QTableView::QTableView;

    // Insert, taken as a key of the grid rather than a window shortcut: it
    // must add a row whenever the grid (or a cell editor in it) has the
    // keyboard, even where the window manager never made the window active,
    // or the typing that follows would land in the row the cursor is on.
    std::function<void()> onInsert;

    // Hands what the open editor holds to the model, as leaving the cell
    // would; false when the model refused it (the user was told).
    bool commitEditor();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_moving = false;
};

}  // namespace vardo
