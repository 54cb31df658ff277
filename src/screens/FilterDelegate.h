#pragma once

#include <QRegularExpression>
#include <QStyledItemDelegate>

namespace vardo {

// A grid column whose editor refuses, at the keyboard, characters the field
// must not hold.
class FilterDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FilterDelegate(QRegularExpression allowed, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), m_allowed(std::move(allowed)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

    // Free texts: no quotes, no ordinal signs (they travel inside SQL and files).
    static QRegularExpression freeText();
    static QRegularExpression digits(const QString& extra = {});
    static QRegularExpression noMinus();

private:
    QRegularExpression m_allowed;
};

}  // namespace vardo
