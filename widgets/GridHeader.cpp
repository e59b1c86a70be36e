#include "widgets/GridHeader.h"

#include "chart/ChartCanvas.h"
#include "widgets/GridText.h"
#include "widgets/GridView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vt {

using namespace gridtext;

GridHeader::GridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setSortIndicatorShown(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

void GridHeader::setGridPalette(const GridPalette &palette)
{
    palette_ = palette;
    viewport()->update();
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, palette_.headerBackground);
    horizontalLine(painter, rect.left(), rect.right(), rect.top(), palette_.headerLine);
    horizontalLine(painter, rect.left(), rect.right(), rect.bottom(), palette_.headerLine);

    const QString caption = model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString()
                                    : QString();
    // A section the scroll edge cuts shows its caption and mark only in the part in view.
    const QRect seen = rect.intersected(QRect(viewport()->rect().left(), rect.top(), viewport()->width(), rect.height()));
    // A grid's cut column shows its caption only over its values.
    const auto *grid = qobject_cast<const GridView *>(parentWidget());
    const bool edgeHides = seen != rect && grid && !grid->cutColumnShows(logicalIndex, seen.width());
    const QRect box(rect.right() + 1 - 20, rect.top(), 20, rect.height());
    const bool marked = !edgeHides && isSortIndicatorShown() && sortIndicatorSection() == logicalIndex && seen.contains(box);
    QRect textRect = seen.adjusted(2, 0, -2, 0);
    const QFontMetrics fm = painter->fontMetrics();
    const int captionWidth = textAdvance(fm, painter->font(), caption);
    // The sort mark takes the right 20 pixels; a caption that would reach them is centred in what is left.
    if (marked && (textRect.width() + captionWidth) / 2 > textRect.width() - 20)
        textRect.setRight(rect.right() - 20);
    painter->setPen(palette_.headerText);
    // A caption the scroll edge cuts shows whole or not at all; a narrow section elides it.
    const QString shown = edgeHides || (seen != rect && captionWidth > textRect.width())
                              ? QString()
                              : elidedToFit(fm, painter->font(), caption, textRect.width());
    if (readable(shown, caption))
        drawChartText(painter, textRect, Qt::AlignCenter, shown, caption);

    if (marked) {
        const bool up = sortIndicatorOrder() == Qt::AscendingOrder;
        painter->setPen(palette_.tint(up ? GridTint::Up : GridTint::Down));
        drawChartText(painter, box, Qt::AlignCenter, up ? QStringLiteral("△") : QStringLiteral("▽"));
    }
    if (pressed_ == logicalIndex)
        painter->fillRect(rect, palette_.headerPressed);
    painter->restore();
}

void GridHeader::mousePressEvent(QMouseEvent *event)
{
    const int x = event->position().toPoint().x();
    const int section = logicalIndexAt(x);
    // A press on a section's edge starts a resize, not a press of the section.
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    pressed_ = -1;
    if (section >= 0 && event->button() == Qt::LeftButton) {
        const int left = sectionViewportPosition(section);
        const int right = left + sectionSize(section);
        if (x - left > grip && right - x > grip)
            pressed_ = section;
    }
    QHeaderView::mousePressEvent(event);
    viewport()->update();
}

void GridHeader::mouseReleaseEvent(QMouseEvent *event)
{
    pressed_ = -1;
    QHeaderView::mouseReleaseEvent(event);
    viewport()->update();
}

} // namespace vt
