#pragma once

#include "ErrorText.h"

#include "db/Dataset.h"

#include <QAbstractItemView>
#include <QAbstractTableModel>

#include <functional>

namespace vardo {

class Interaction;

// Shows a Dataset in a grid. Typing goes through the fields' entry handlers,
// leaving a row posts it, and every refusal is told through Interaction with
// the user's values left in place. Screens never check anything themselves.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The current row counts as typed into (a value chosen from a dialog).
    void markTyped() { m_typed = true; }
    struct Column {
        QString field;  // empty for a computed column
        QString caption;
        bool readOnly = false;
        // A value shown but not stored, from the row (read-only).
        std::function<QVariant(int row)> compute = {};
        QString computeFormat = {};  // FormatFloat pattern of a computed amount
        // A pick list: a cell holding one of the codes shows its text.
        QStringList codes = {};
        QStringList texts = {};
        // Read-only in some rows only (shown in the colour of a button).
        std::function<bool(int row)> lockedIn = {};
        // A check box: "V" ticked, "F" not.
        bool flag = false;
    };

    DatasetModel(Dataset& dataset, std::vector<Column> columns, Interaction& ui,
                 QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool submit() override;
    void revert() override;

    Dataset& dataset() { return m_ds; }
    // Makes a cell the view's current one (a new row, just appended, or a
    // refused one) without submitting the row being left on the way.
    void moveOnto(QAbstractItemView* view, int row, int column = 0);
    // The first column that may be typed into; -1 when none may.
    int firstEditableColumn() const;
    // Whether the cell may be typed into.
    bool editable(int row, int column) const;
    // Nothing may be typed (a frame without rules, a sent declaration).
    void setReadOnly(bool readOnly);
    bool readOnly() const { return m_readOnly; }

    // Whether the last cell entry was refused (the user was told).
    bool entryRefused() const { return m_entryRefused; }
    void clearEntryRefusal() { m_entryRefused = false; }

    // Runs a dataset operation, telling a refusal to the user; false when refused.
    bool attempt(const std::function<void()>& operation);

signals:
    // A row was refused when the grid left it; it stays in edit with what
    // the user typed.
    void postRefused(int row);

private:
    int fieldOf(int column) const;
    bool editable(int column) const;

    Dataset& m_ds;
    std::vector<Column> m_columns;
    std::vector<int> m_fields;
    Interaction& m_ui;
    // A refused cell entry already told the user; the row submit that the
    // same keystroke triggers must not add a second message.
    bool m_entryRefused = false;
    // A new row nothing was typed into is dropped when left, not refused.
    bool m_typed = false;
    bool m_arriving = false;
    // Rows are coming or going: the view's moves meanwhile are not the user's.
    bool m_changingRows = false;
    bool m_readOnly = false;
};

}  // namespace vardo
