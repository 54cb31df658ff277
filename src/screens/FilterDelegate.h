#pragma once

#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QValidator>

class QLineEdit;

namespace vardo {

// Keeps out of an edit the characters its field must not hold. A refused key
// does nothing, and a pasted text keeps its allowed characters instead of
// being refused whole ("Escritório D'Avila" pastes as "Escritório DAvila").
class CharFilter : public QValidator {
    Q_OBJECT
public:
    // allowed: one allowed character, as a bracket expression ("[0-9]").
    CharFilter(const QRegularExpression& allowed, bool upperCase, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

    // Free texts: no quotes, no ordinal signs (they travel inside SQL and files).
    static QRegularExpression freeText();
    static QRegularExpression digits(const QString& extra = {});
    // Amounts and rates: digits, the decimal comma and thousands dots; no sign.
    static QRegularExpression amount();
    static QRegularExpression anything();
    static QRegularExpression letters();

private:
    QRegularExpression m_allowed;
    bool m_upperCase;
};

struct EditorTraits;

// Gives an edit what its field kind lets through: the mask or the filter,
// the length and the placeholder.
void FilterEdit(QLineEdit* edit, const EditorTraits& traits);

// Gives an edit its filter (and, above 0, its maximum length).
void FilterEdit(QLineEdit* edit, const QRegularExpression& allowed, int maxLength = 0,
                bool upperCase = false);

// A grid column whose editor refuses, at the keyboard, characters the field
// must not hold, and stops at the column's length.
class FilterDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FilterDelegate(QRegularExpression allowed, int maxLength, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), m_allowed(std::move(allowed)), m_maxLength(maxLength) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

private:
    QRegularExpression m_allowed;
    int m_maxLength;
};

}  // namespace vardo
