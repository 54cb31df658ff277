#pragma once

#include "ListModels.h"

#include <QWidget>

class QLineEdit;
class QTableView;

namespace vardo {

// A list of registration number, CNPJ/CPF and name with a search box above
// each column: entering a box sorts by its column and empties the other two,
// typing moves to the first row starting with the text (case ignored). The
// first two boxes take digits only (and the registration number's hyphens).
class ListaPesquisavel : public QWidget {
    Q_OBJECT
public:
    ListaPesquisavel(QStringList headers, QWidget* parent = nullptr);
    void setRows(std::vector<DeclarantRow> rows, int keepInscMun);
    // The current row, or nothing.
    const DeclarantRow* current() const;
    int rowCount() const { return m_model.rowCount(); }
    QTableView* grid() const { return m_grid; }
    QLineEdit* box(int column) const { return m_boxes[column]; }

signals:
    void chosen();          // double click or Enter
    void currentChanged();  // another row highlighted

private:
    void search(int column, const QString& text);
    DeclarantListModel m_model;
    QLineEdit* m_boxes[3];
    QTableView* m_grid;
};

}  // namespace vardo
