/*
 * CharFilter is a validator that rewrites the input rather than refusing it: it drops each
 * character its one-character pattern rejects, optionally upper-cases, and always answers
 * Acceptable. FilterEdit gives an edit either the field kind's input mask, or such a filter with a
 * length, or a bare length, plus any placeholder. FilterDelegate applies the same filter to the
 * line-edit editors a grid column creates. The static factories wrap the character sets shared
 * with the frame definitions.
 */
#include "FilterDelegate.h"

#include "entry/EntryFrame.h"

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
    // For example, "1a2" with pos 3 under "[0-9]" keeps "12" and moves the cursor to 2, because
    // the dropped character sat before it.
    for (qsizetype i = 0; i < input.size(); ++i) {
        // Upper-casing happens before the test, so with upperCase a lower-case key passes whenever
        // its capital is allowed.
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

// One set of characters per field kind, shared with the frame definitions.
QRegularExpression CharFilter::freeText() {
    return QRegularExpression(FreeTextChars());
}

QRegularExpression CharFilter::digits(const QString& extra) {
    return QRegularExpression(DigitChars(extra));
}

QRegularExpression CharFilter::amount() {
    return QRegularExpression(AmountChars());
}

QRegularExpression CharFilter::anything() {
    return QRegularExpression(AnyChars());
}

QRegularExpression CharFilter::letters() {
    return QRegularExpression(LetterChars());
}

void FilterEdit(QLineEdit* edit, const EditorTraits& traits) {
    // A mask takes precedence over the filter and the length. The filter branch applies maxLength
    // itself.
    if (!traits.mask.isEmpty()) {
        edit->setInputMask(traits.mask);
    } else if (!traits.allowed.isEmpty()) {
        FilterEdit(edit, QRegularExpression(traits.allowed), traits.maxLength, traits.upperCase);
    } else if (traits.maxLength > 0) {
        edit->setMaxLength(traits.maxLength);
    }
    if (!traits.placeholder.isEmpty()) edit->setPlaceholderText(traits.placeholder);
}

void FilterEdit(QLineEdit* edit, const QRegularExpression& allowed, int maxLength, bool upperCase) {
    edit->setValidator(new CharFilter(allowed, upperCase, edit));
    if (maxLength > 0) edit->setMaxLength(maxLength);
}

QWidget* FilterDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Editors other than a QLineEdit are returned unchanged.
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) FilterEdit(edit, m_allowed, m_maxLength);
    return editor;
}

}  // namespace vardo
