/*
 * Adapts a Dataset to Qt's table model. Each Column shows a dataset field, a computed value, a
 * pick list or a V/F check box. Cell edits are written into the dataset through attempt, which
 * reports any refusal. The dataset's signals become the model's reset, change, insert and remove
 * notifications. submit, run when the view leaves a row, posts that row, cancels a new row left
 * untouched, or emits postRefused.
 */
#include "DatasetModel.h"

#include <QApplication>
#include <QPalette>

#include "ErrorText.h"

#include "Interaction.h"
#include "Rejection.h"
#include "rules/FormatFloat.h"

#include <algorithm>

#include <utility>

namespace vardo {

DatasetModel::DatasetModel(Dataset& dataset, std::vector<Column> columns, Interaction& ui,
                           QObject* parent)
    : QAbstractTableModel(parent), m_ds(dataset), m_columns(std::move(columns)), m_ui(ui) {
    // Fields are resolved once and in column order, so m_fields[i] belongs to m_columns[i]; a
    // negative index makes the column uneditable.
    for (const auto& c : m_columns) m_fields.push_back(m_ds.column(c.field));
    connect(&m_ds, &Dataset::reset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(&m_ds, &Dataset::rowChanged, this, [this](int row) {
        if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(&m_ds, &Dataset::rowAboutToBeInserted, this, [this](int row) {
        // While rows are inserted or removed, m_changingRows makes submit return true at once, so
        // the view's index moves post nothing.
        m_changingRows = true;
        beginInsertRows({}, row, row);
    });
    connect(&m_ds, &Dataset::rowInserted, this, [this](int) {
        // A new row starts untyped, so leaving it empty cancels it instead of posting a blank row.
        m_typed = false;
        endInsertRows();
        m_changingRows = false;
    });
    connect(&m_ds, &Dataset::rowAboutToBeRemoved, this, [this](int row) {
        m_changingRows = true;
        beginRemoveRows({}, row, row);
    });
    connect(&m_ds, &Dataset::rowRemoved, this, [this](int) {
        endRemoveRows();
        m_changingRows = false;
    });
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_ds.rowCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

int DatasetModel::fieldOf(int column) const {
    return column >= 0 && column < int(m_fields.size()) ? m_fields[size_t(column)] : -1;
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Column& c = m_columns[size_t(index.column())];
    if (role == Qt::BackgroundRole) {
        // Rows where lockedIn holds are shaded in the button colour to mark that they cannot be
        // typed into.
        if (c.lockedIn && c.lockedIn(index.row()))
            return QApplication::palette().brush(QPalette::Button);
        return {};
    }
    if (c.compute) {
        if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
        const QVariant v = c.compute(index.row());
        if (v.isNull() || c.computeFormat.isEmpty()) return v.toString();
        return FormatFloat(c.computeFormat, v.toDouble());
    }
    if (c.flag) {
        if (role != Qt::CheckStateRole) return {};
        // Only a trimmed "V" shows ticked; "F", an empty value or anything else shows unticked.
        const bool on =
            m_ds.textAt(index.row(), fieldOf(index.column())).trimmed() == QLatin1String("V");
        return on ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::EditRole) return m_ds.editTextAt(index.row(), fieldOf(index.column()));
    if (role != Qt::DisplayRole) return {};
    const QString text = m_ds.textAt(index.row(), fieldOf(index.column()));
    // With codes {"1","2"} and texts {"Sim","Não"}, a cell holding " 2 " shows "Não"; a value that
    // is not among the codes shows as stored.
    const int code = c.codes.isEmpty() ? -1 : int(c.codes.indexOf(text.trimmed()));
    return code >= 0 && code < c.texts.size() ? c.texts[code] : text;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < int(m_columns.size()))
        return m_columns[size_t(section)].caption;
    return {};
}

bool DatasetModel::editable(int column) const {
    if (m_readOnly || column < 0 || column >= int(m_columns.size())) return false;
    const Column& c = m_columns[size_t(column)];
    // Computed columns, and columns whose field was not found, are never editable.
    return !c.readOnly && !c.compute && fieldOf(column) >= 0;
}

bool DatasetModel::editable(int row, int column) const {
    if (!editable(column)) return false;
    const Column& c = m_columns[size_t(column)];
    return !c.lockedIn || !c.lockedIn(row);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && editable(index.row(), index.column()))
        f |= m_columns[size_t(index.column())].flag ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

int DatasetModel::firstEditableColumn() const {
    for (int c = 0; c < columnCount(); ++c)
        if (editable(c)) return c;
    return -1;
}

void DatasetModel::setReadOnly(bool readOnly) {
    if (m_readOnly == readOnly) return;
    m_readOnly = readOnly;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

bool DatasetModel::attempt(const std::function<void()>& operation) {
    return TellRefusal(m_ui, operation, m_ds.db().params().databaseName);
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !editable(index.row(), index.column())) return false;
    const Column& c = m_columns[size_t(index.column())];
    if (role != (c.flag ? Qt::CheckStateRole : Qt::EditRole)) return false;
    const QString text = !c.flag                        ? value.toString()
                         : value.toInt() == Qt::Checked ? QStringLiteral("V")
                                                        : QStringLiteral("F");
    const bool ok = attempt([&] {
        m_ds.setCurrent(index.row());
        m_ds.edit();
        m_ds.setText(c.field, text);
    });
    // The refusal is remembered so the submit triggered by the same keystroke returns false
    // without a second message.
    m_entryRefused = !ok;
    // The row counts as typed even when refused, so leaving a new row later posts it instead of
    // cancelling it.
    m_typed = true;
    return ok;
}

void DatasetModel::moveOnto(QAbstractItemView* view, int row, int column) {
    // While m_arriving is set, submit does nothing, so moving onto a new or refused row does not
    // post the row being left.
    m_arriving = true;
    view->setCurrentIndex(index(row, std::max(column, 0)));
    m_arriving = false;
}

bool DatasetModel::submit() {
    if (m_arriving || m_changingRows) return true;
    // std::exchange reads and clears the flag in one step: only the first submit after a refused
    // entry fails.
    if (std::exchange(m_entryRefused, false)) return false;
    if (!m_ds.isEditing()) return true;
    // A new row left untouched is cancelled; a row being edited is always posted.
    if (m_ds.state() == Dataset::State::Insert && !m_typed) {
        m_ds.cancel();
        return true;
    }
    const int row = m_ds.current();
    // The row is read before posting, so postRefused names the row that was refused.
    if (attempt([&] { m_ds.post(); })) return true;
    emit postRefused(row);
    return false;
}

void DatasetModel::revert() {
    m_ds.cancel();
}

}  // namespace vardo
