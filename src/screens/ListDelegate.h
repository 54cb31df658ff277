#pragma once

#include <QRegularExpression>
#include <QStyledItemDelegate>

namespace vardo {

// A grid column whose values come from a selection list: the editor offers
// the texts, the field receives the code.
class ListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ListDelegate(QStringList codes, QStringList texts, bool editable, QObject* parent = nullptr)
        : QStyledItemDelegate(parent),
          m_codes(std::move(codes)),
          m_texts(std::move(texts)),
          m_editable(editable) {}

    // What may be typed into an editable list (an amount, for a rate).
    void setCharFilter(const QRegularExpression& allowed) { m_filter = allowed; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

private:
    QStringList m_codes;
    QStringList m_texts;
    bool m_editable;
    QRegularExpression m_filter;
};

}  // namespace vardo
