/*
 * Supplies the two read-only table models behind the declarant list and the declaration list.
 * DeclarantListModel keeps its rows with a sort column: setRows replaces the rows and re-applies
 * that sort, sortBy reorders them in place, and find, which jumps to a row, searches the same
 * column the rows are sorted by. DeclarationLineModel only holds a vector of lines and shows five
 * texts from each line. Both are flat tables, so any valid parent index has no rows and no
 * columns.
 */
#include "ListModels.h"

#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"

#include <algorithm>

namespace vardo {

void DeclarantListModel::setRows(std::vector<DeclarantRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    // The new rows come in read order, so the chosen sort is applied again here, after the reset
    // and inside its own layout signals.
    if (m_sortColumn >= 0) sortBy(m_sortColumn);
}

// Gives the text that the name and CNPJ/CPF columns are compared and searched by. Column 0 gives
// the bare number, so it has none of the padding or hyphen that data() shows.
QString DeclarantListModel::key(const DeclarantRow& r, int column) const {
    switch (column) {
        case 0:
            return QString::number(r.inscMun);  // typed as stored, without the leading zeros
        case 1:
            return r.cnpjCpf;
        default:
            return r.nome;
    }
}

void DeclarantListModel::sortBy(int column) {
    m_sortColumn = column;
    if (column < 0) return;
    emit layoutAboutToBeChanged();
    // stable_sort keeps rows with equal keys in the order they were read. Column 0 compares the
    // numbers themselves and not their text, so 9 sorts before 10, where as text "10" would come
    // first.
    std::stable_sort(
        m_rows.begin(), m_rows.end(), [&](const DeclarantRow& a, const DeclarantRow& b) {
            return column == 0
                       ? a.inscMun < b.inscMun
                       : QString::compare(key(a, column), key(b, column), Qt::CaseInsensitive) < 0;
        });
    emit layoutChanged();
}

int DeclarantListModel::find(const QString& prefix) const {
    // With no sort chosen, the search runs on the name column, which matches the read order shown.
    const int column = m_sortColumn < 0 ? 2 : m_sortColumn;
    if (column == 0) {
        // A registration number matches as stored ("12342"), with its leading
        // zeros ("0012342") or as the list shows it ("001234-2").
        QString digits = prefix;
        // The typed hyphen is removed, so "001234-2" becomes "0012342" before it is compared.
        digits.remove(QLatin1Char('-'));
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const int insc = m_rows[i].inscMun;
            // Each row is tried twice: once as its plain number (12342 gives "12342", so "123"
            // matches) and once as the number padded by the mask.
            if (QString::number(insc).startsWith(digits) ||
                FormatFloat(QStringLiteral("00000000"), insc).startsWith(digits))
                return int(i);
        }
        return -1;
    }
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (key(m_rows[i], column).startsWith(prefix, Qt::CaseInsensitive)) return int(i);
    return -1;
}

// Returns the first row holding that registration number, or -1. Rows known only by CNPJ/CPF hold
// 0, so a lookup for 0 finds the first of them.
int DeclarantListModel::rowOf(int inscMun) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].inscMun == inscMun) return int(i);
    return -1;
}

int DeclarantListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}
int DeclarantListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant DeclarantListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    // The row is not range-checked here; the view only asks for rows below rowCount().
    const DeclarantRow& r = m_rows[size_t(index.row())];
    switch (index.column()) {
        case 0:
            // A taker known only by CNPJ/CPF has no registration: nothing to show.
            return r.inscMun == 0 ? QString() : InscMunGetText(r.inscMun);
        case 1:
            return CNPJCPFGetText(r.cnpjCpf);
        default:
            return r.nome;
    }
}

QVariant DeclarantListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case 0:
            return QStringLiteral("Inscrição Municipal");
        case 1:
            return QStringLiteral("CNPJ/CPF");
        default:
            return QStringLiteral("Nome Empresarial / Nome");
    }
}

void DeclarationLineModel::setLines(std::vector<DeclarationLine> lines) {
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

int DeclarationLineModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_lines.size());
}
int DeclarationLineModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant DeclarationLineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    const DeclarationLine& l = m_lines[size_t(index.row())];
    switch (index.column()) {
        case 0:
            return l.competenciaText();
        case 1:
            return l.tipoEscritText();
        case 2:
            return l.tipoDeclaracaoText();
        case 3:
            return l.situacaoText();
        default:
            return l.sentAtText();
    }
}

QVariant DeclarationLineModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const titles[] = {"Competência", "Tipo de escrituração", "Tipo Declaração",
                                         "Situação", "Data/Hora de Envio"};
    // Sections outside 0..4 get an empty QVariant, so the index into the five titles stays in
    // bounds.
    return section >= 0 && section < 5 ? QString::fromUtf8(titles[section]) : QVariant();
}

}  // namespace vardo
