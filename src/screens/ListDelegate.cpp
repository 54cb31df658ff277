#include "ListDelegate.h"

#include "FilterDelegate.h"

#include <QComboBox>
#include <QLineEdit>

namespace vardo {

QWidget* ListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex&) const {
    auto* combo = new QComboBox(parent);
    combo->addItems(m_texts);
    combo->setEditable(m_editable);
    if (m_editable && !m_filter.pattern().isEmpty()) FilterEdit(combo->lineEdit(), m_filter);
    return combo;
}

void ListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    const QString shown = index.data(Qt::EditRole).toString();
    // The editor may start from the code (the value as typed) or from its text.
    int i = int(m_codes.indexOf(shown));
    if (i < 0) i = int(m_texts.indexOf(shown));
    if (i >= 0)
        combo->setCurrentIndex(i);
    else if (m_editable)
        combo->setEditText(shown);
}

void ListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    const int i = int(m_texts.indexOf(combo->currentText()));
    model->setData(index, i >= 0 ? m_codes[i] : combo->currentText());
}

}  // namespace vardo
