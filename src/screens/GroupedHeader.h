#pragma once

#include <QHeaderView>
#include <QStringList>

namespace vardo {

// A horizontal header with a second band above the captions: neighbouring
// columns of one group ("Documento Fiscal", "Imposto") share a caption that
// spans them; a column without a group keeps the whole height for its own.
class GroupedHeader : public QHeaderView {
    Q_OBJECT
public:
    // groups: one per logical column, empty for a column without a group.
    explicit GroupedHeader(QStringList groups, QWidget* parent = nullptr);

    QString groupOf(int logicalIndex) const;
    // The logical columns the group of a column spans, first and last.
    std::pair<int, int> groupSpan(int column) const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    bool hasGroups() const;
    void paintCaption(QPainter* painter, const QRect& rect, const QString& text,
                      int logicalIndex) const;

    QStringList m_groups;
};

}  // namespace vardo
