#include "FilterDelegate.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace vardo {

QWidget* FilterDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        edit->setValidator(new QRegularExpressionValidator(m_allowed, edit));
    return editor;
}

QRegularExpression FilterDelegate::freeText() {
    return QRegularExpression(QString::fromUtf8("[^\"'ª°º\\r\\n]*"));
}

QRegularExpression FilterDelegate::digits(const QString& extra) {
    return QRegularExpression(QStringLiteral("[0-9%1]*").arg(QRegularExpression::escape(extra)));
}

QRegularExpression FilterDelegate::noMinus() {
    return QRegularExpression(QStringLiteral("[^-]*"));
}

}  // namespace vardo
