#include "FilterDelegate.h"

#include <QLineEdit>

namespace vardo {

CharFilter::CharFilter(const QRegularExpression& allowed, bool upperCase, QObject* parent)
    : QValidator(parent),
      m_allowed(QRegularExpression::anchoredPattern(allowed.pattern())),
      m_upperCase(upperCase) {}

QValidator::State CharFilter::validate(QString& input, int& pos) const {
    QString kept;
    kept.reserve(input.size());
    int cursor = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = m_upperCase ? input[i].toUpper() : input[i];
        if (m_allowed.match(QString(c)).hasMatch())
            kept += c;
        else if (i < pos)
            --cursor;
    }
    input = kept;
    pos = cursor;
    return Acceptable;
}

QRegularExpression CharFilter::freeText() {
    return QRegularExpression(QString::fromUtf8("[^\"'ª°º\\r\\n]"));
}

QRegularExpression CharFilter::digits(const QString& extra) {
    return QRegularExpression(QStringLiteral("[0-9%1]").arg(QRegularExpression::escape(extra)));
}

QRegularExpression CharFilter::amount() {
    return QRegularExpression(QStringLiteral("[0-9,.]"));
}

QRegularExpression CharFilter::anything() {
    return QRegularExpression(QStringLiteral("[^\\r\\n]"));
}

QRegularExpression CharFilter::letters() {
    return QRegularExpression(QStringLiteral("[A-Za-z]"));
}

void FilterEdit(QLineEdit* edit, const QRegularExpression& allowed, int maxLength, bool upperCase) {
    edit->setValidator(new CharFilter(allowed, upperCase, edit));
    if (maxLength > 0) edit->setMaxLength(maxLength);
}

QWidget* FilterDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) FilterEdit(edit, m_allowed, m_maxLength);
    return editor;
}

}  // namespace vardo
