#pragma once

#include "db/Dataset.h"

#include <QAbstractItemView>
#include <QAbstractTableModel>

#include <functional>

namespace vardo {

class Interaction;

// Runs an operation on register or entry data, telling a refusal (or a
// database failure) to the user; false when it did not go through.
bool TellRefusal(Interaction& ui, const std::function<void()>& operation,
                 const QString& databaseFile);

// Shows a Dataset in a grid. Typing goes through the fields' entry handlers,
// leaving a row posts it, and every refusal is told through Interaction with
// the user's values left in place. Screens never check anything themselves.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString caption;
        bool readOnly = false;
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
    // Makes a row the view's current one (a new row, just appended) without
    // submitting it on the way.
    void moveOnto(QAbstractItemView* view, int row);

    // Runs a dataset operation, telling a refusal to the user; false when refused.
    bool attempt(const std::function<void()>& operation);

private:
    int fieldOf(int column) const;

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
};

}  // namespace vardo
