#include "ListDelegate.h"

#include <QComboBox>

namespace vardo {

QWidget* ListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex&) const {
    auto* combo = new QComboBox(parent);
    combo->addItems(m_texts);
    combo->setEditable(m_editable);
    return combo;
}

void ListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    const QString shown = index.data(Qt::EditRole).toString();
    const int i = int(m_texts.indexOf(shown));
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
