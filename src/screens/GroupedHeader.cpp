/*
 * Draws a horizontal header that, when any column has a group, makes every section twice the usual
 * height. The lower half shows the column's own caption. The upper half shows a band with the
 * group's caption, spread across the neighbouring columns of that group. groupOf reads the
 * per-column list and groupSpan walks outward in visual order to find a group's first and last
 * column. paintSection paints each section's half, then its clipped slice of the band. With no
 * groups at all, each section paints like a plain header.
 */
#include "GroupedHeader.h"

#include <QPainter>

#include <utility>

namespace vardo {

GroupedHeader::GroupedHeader(QStringList groups, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_groups(std::move(groups)) {
    setSectionsClickable(false);
    setDefaultAlignment(Qt::AlignCenter);
}

QString GroupedHeader::groupOf(int logicalIndex) const {
    // Indexes outside the list, negative or past its end, give an empty string, which callers read
    // as "no group".
    return logicalIndex >= 0 && logicalIndex < m_groups.size() ? m_groups[logicalIndex] : QString();
}

bool GroupedHeader::hasGroups() const {
    for (const QString& g : m_groups)
        if (!g.isEmpty()) return true;
    return false;
}

std::pair<int, int> GroupedHeader::groupSpan(int column) const {
    const QString group = groupOf(column);
    // Example: with groups {"", "Imposto", "Imposto", ""}, column 2 walks first back to 1 and
    // stops there, and last stays at 2, so the span is {1, 2}.
    if (group.isEmpty()) return {column, column};
    // Neighbours on screen: the columns are never moved, so visual and
    // logical order agree, but hidden columns are stepped over.
    int first = visualIndex(column), last = first;
    while (first > 0 && groupOf(logicalIndex(first - 1)) == group) --first;
    while (last + 1 < count() && groupOf(logicalIndex(last + 1)) == group) ++last;
    return {logicalIndex(first), logicalIndex(last)};
}

QSize GroupedHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    if (hasGroups()) s.setHeight(s.height() * 2);
    return s;
}

QSize GroupedHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (hasGroups()) s.setHeight(s.height() * 2);
    return s;
}

void GroupedHeader::paintCaption(QPainter* painter, const QRect& rect, const QString& text,
                                 int logicalIndex) const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.text = text;
    option.textAlignment = Qt::AlignCenter;
    // Every piece, caption or band, is styled as a middle section so the style draws it the same
    // way wherever it sits.
    option.position = QStyleOptionHeader::Middle;
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
}

void GroupedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const QString caption =
        model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    const QString group = groupOf(logicalIndex);
    if (!hasGroups() || group.isEmpty()) {
        paintCaption(painter, rect, caption, logicalIndex);
        return;
    }
    // Integer halving: a 41-pixel section gets a 20-pixel band and a 21-pixel caption area.
    const int half = rect.height() / 2;
    const QRect own(rect.left(), rect.top() + half, rect.width(), rect.height() - half);
    paintCaption(painter, own, caption, logicalIndex);

    // Each column of the group paints the whole band, clipped to its own
    // width, so the group's caption is drawn once across the columns.
    const auto [first, last] = groupSpan(logicalIndex);
    // Viewport positions give the band's extent: a first column at 100 wide 80 and a last at 180
    // wide 60 give left 100, right 240, width 140.
    const int left = sectionViewportPosition(first);
    const int right = sectionViewportPosition(last) + sectionSize(last);
    const QRect band(left, rect.top(), right - left, half);
    painter->save();
    painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), half));
    paintCaption(painter, band, group, logicalIndex);
    painter->restore();
}

}  // namespace vardo
