#include "widgets/GridDelegate.h"

#include "chart/ChartCanvas.h"
#include "widgets/GridText.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vt {

using namespace gridtext;

namespace {

// The horizontal part of `cell` inside the view's viewport (the whole cell when it is in view).
QRect partInView(const QRect &cell, const QWidget *view)
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(view);
    if (!area)
        return cell;
    const QRect port = area->viewport()->rect();
    return cell.intersected(QRect(port.left(), cell.top(), port.width(), cell.height()));
}

// Whether a column the scroll edge cuts shows in the `width` pixels of it in view: a grid's column
// only whole (caption and values), another table's when its caption fits.
bool cutColumnShows(const QWidget *view, int column, int width)
{
    if (const auto *grid = qobject_cast<const GridView *>(view))
        return grid->cutColumnShows(column, width);
    const auto *table = qobject_cast<const QTableView *>(view);
    const QHeaderView *header = table ? table->horizontalHeader() : nullptr;
    if (!header || header->isHidden() || !header->model())
        return true;
    const QString caption = header->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return caption.isEmpty() || textAdvance(header->fontMetrics(), header->font(), caption) <= width - 4;
}

} // namespace

std::vector<QPoint> MiniChartPoints(const QRect &rect, const std::vector<float> &values)
{
    std::vector<QPoint> points;
    const size_t n = values.size();
    if (n < 2)
        return points;
    // Non-finite values take no part in the scale and sit on the middle line.
    float min = std::numeric_limits<float>::infinity(), max = -min;
    for (float v : values)
        if (std::isfinite(v)) {
            min = std::min(min, v);
            max = std::max(max, v);
        }
    const double left = rect.x();
    const double bottom = rect.y() + rect.height(); // the edge below the cell, as the plot counts it
    const double height = rect.height();
    const double step = (rect.width() - 10) / static_cast<double>(n);
    const double spread = static_cast<double>(max) - static_cast<double>(min);
    points.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        double part = spread > 0 ? (static_cast<double>(values[k]) - min) / spread : 0.5;
        if (!std::isfinite(part))
            part = 0.5;
        const double x = left + static_cast<double>(k) * step;
        const double y = (bottom - 4) - (height - 8) * part;
        points.emplace_back(static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y)));
    }
    return points;
}

void PaintMiniChart(QPainter &painter, const QRect &rect, const std::vector<float> &values, const QColor &line)
{
    const std::vector<QPoint> points = MiniChartPoints(rect, values);
    if (points.size() < 2)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(line, 1));
    painter.setClipRect(rect);
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    painter.restore();
}

void PaintSignedMiniChart(QPainter &painter, const QRect &rect, const std::vector<float> &values, const QColor &up,
                          const QColor &down)
{
    const std::vector<QPoint> points = MiniChartPoints(rect, values);
    if (points.size() < 2)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(rect);
    const QPen upPen(up, 1), downPen(down, 1);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        painter.setPen(values[i] >= 0 ? upPen : downPen);
        painter.drawLine(points[i], points[i + 1]);
    }
    painter.restore();
}

GridDelegate::GridDelegate(const GridModel *model, QObject *parent) : QStyledItemDelegate(parent), model_(model) {}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &columns = model_->columns();
    if (index.column() >= static_cast<int>(columns.size()))
        return;
    const GridColumn &col = columns[static_cast<size_t>(index.column())];
    const QRect r = option.rect;
    const GridCell *c = model_->cell(index.row(), index.column());
    const GridRow *gridRow = model_->row(index.row());
    // The pen is all a cell changes of the painter (a view's cell painter gets a state of its own):
    // given back as it came, without saving and restoring the whole state for each cell.
    const QPen pen = painter->pen();
    if (gridRow && gridRow->group) {
        // A group caption across the row (the view spans it over every column).
        painter->fillRect(r, palette_.paintedBackground);
        painter->setPen(palette_.tint(c ? c->tint : GridTint::Content));
        const QRect seen = partInView(r, option.widget).adjusted(6, 0, -4, 0);
        const QString caption = gridRow->cells.empty() ? QString() : gridRow->cells.front().text;
        const QString shown = elidedToFit(option.fontMetrics, option.font, caption, seen.width());
        if (readable(shown, caption))
            drawChartText(painter, seen, Qt::AlignLeft | Qt::AlignVCenter, shown, caption);
        horizontalLine(painter, r.left(), r.right(), r.bottom(), palette_.gridLine);
        painter->setPen(pen);
        return;
    }
    switch (col.kind) {
    case GridCellKind::Painted:
        if (cellPainter_ && gridRow) {
            painter->save();
            // Nothing of a cell's own drawing falls on its neighbours: a line on its edge (a pen a
            // pixel wide covers a pixel and a half of a screen scaled by 1.5) would show beside it
            // after a whole paint and be gone after the neighbour alone was repainted.
            painter->setClipRect(r, Qt::IntersectClip);
            cellPainter_(*painter, r, *gridRow, index.column(), index.row());
            painter->restore();
        } else {
            painter->fillRect(r, palette_.paintedBackground);
        }
        break;
    case GridCellKind::RowNumber: {
        painter->fillRect(r, palette_.paintedBackground);
        painter->setPen(c ? palette_.tint(c->tint) : palette_.text);
        const QString number = QString::number(index.row() + 1);
        const QRect at = r.adjusted(5, 9, 0, 0);
        const QRect seen = partInView(at, option.widget);
        if (seen.left() == at.left() && textAdvance(option.fontMetrics, option.font, number) <= seen.width())
            drawChartText(painter, at, Qt::AlignLeft | Qt::AlignTop, number);
        break;
    }
    case GridCellKind::MiniChart:
        painter->fillRect(r, palette_.paintedBackground);
        if (c && c->chartBySign)
            PaintSignedMiniChart(*painter, r, c->chart, palette_.chartUp, palette_.chartDown);
        else if (c)
            PaintMiniChart(*painter, r, c->chart, palette_.chartLine);
        break;
    case GridCellKind::Text:
    case GridCellKind::Number: {
        const bool selected = (option.state & QStyle::State_Selected) && palette_.selection.isValid();
        painter->fillRect(r, selected ? palette_.selection : palette_.background);
        if (c && c->hasValue()) {
            // The text goes in the part of the cell in view: a cell the scroll edge cuts shows its
            // text there when it fits, so the edge never cuts a number into another number.
            const QRect seen = partInView(r, option.widget);
            const QRect t(seen.left() + (seen.left() == r.left() ? kCellPadding : 0), r.top(),
                          seen.width() - (seen.left() == r.left() ? kCellPadding : 0) -
                              (seen.right() == r.right() ? kCellPadding : 0),
                          r.height());
            painter->setPen(palette_.tint(c->tint));
            const QFontMetrics &fm = option.fontMetrics;
            QString shown = c->text;
            bool elided = false;
            if (!textFits(fm, option.font, shown, t.width())) {
                // A number shows whole, or without its separators (its column is sized for that
                // when published), else not at all; a text is elided.
                if (col.kind == GridCellKind::Number) {
                    shown = withoutSeparators(shown);
                    if (shown == c->text || !textFits(fm, option.font, shown, t.width()))
                        shown.clear();
                } else if (seen != r) {
                    shown.clear(); // the scroll edge cuts it: whole or not at all
                } else {
                    shown = fm.elidedText(c->text, Qt::ElideRight, std::max(0, t.width()));
                    elided = true;
                    if (!readable(shown, c->text))
                        shown.clear();
                }
            }
            if (seen != r && !cutColumnShows(option.widget, index.column(), seen.width()))
                shown.clear();
            if (!shown.isEmpty())
                drawChartText(painter, t, static_cast<int>(col.align), shown, elided ? c->text : QString());
        }
        break;
    }
    }
    // Horizontal grid lines only.
    horizontalLine(painter, r.left(), r.right(), r.bottom(), palette_.gridLine);
    painter->setPen(pen);
}

} // namespace vt
