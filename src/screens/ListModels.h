/*
 * Declares the table models for the declarant and declaration lists. The declarant model is also
 * searched through sortColumn and find, and the searchable list widget uses it to keep its boxes
 * and its selection in step.
 */
#pragma once

#include "declaration/DeclarationList.h"

#include <QAbstractTableModel>

#include <vector>

namespace vardo {

// The declarant list: registration number, CNPJ/CPF and name, sortable by
// any of the three, with positioning on the first row starting with a text.
class DeclarantListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The caption list is stored whole, and three columns are expected.
    explicit DeclarantListModel(QStringList headers = {QStringLiteral("Inscrição Municipal"),
                                                       QStringLiteral("CNPJ/CPF"),
                                                       QStringLiteral("Nome Empresarial / Nome")},
                                QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_headers(std::move(headers)) {}
    void setRows(std::vector<DeclarantRow> rows);
    void sortBy(int column);  // -1: as read
    int sortColumn() const { return m_sortColumn; }
    // First row whose sort column starts with the text (case ignored); -1 when none.
    int find(const QString& prefix) const;
    // Finds the row by registration number. It is used to keep a declarant selected after a reload
    // or a re-sort.
    int rowOf(int inscMun) const;
    // The row is not checked: it must be below rowCount(). The reference stays valid only until
    // the next setRows or sortBy.
    const DeclarantRow& at(int row) const { return m_rows[size_t(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QString key(const DeclarantRow& r, int column) const;
    QStringList m_headers;
    std::vector<DeclarantRow> m_rows;
    // -1 keeps the rows in read order. find then searches the name column.
    int m_sortColumn = -1;
};

// Five display-only columns per declaration line. setLines replaces the whole vector under a model
// reset.
class DeclarationLineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setLines(std::vector<DeclarationLine> lines);
    // The row must be in range. The reference lasts until the next setLines.
    const DeclarationLine& at(int row) const { return m_lines[size_t(row)]; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<DeclarationLine> m_lines;
};

}  // namespace vardo
