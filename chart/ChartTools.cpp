/*
 * Draws the tools laid over or under a chart's series and asks the chart for a repaint when they
 * change. The cursor and the colour tools hold axis values, not pixels, and convert them at each
 * draw, so a resize or a new axis range moves them by itself. Mouse moves run the other way: a
 * pixel becomes a value or the index of the nearest point, is stored, and is reported through
 * onChange. Setters request the repaint themselves; plain public fields such as pens, axes and
 * band values do not.
 */
#include "chart/ChartTools.h"

#include "chart/Chart.h"
#include "chart/SeriesKinds.h"

#include <algorithm>
#include <cmath>

// ---- base -------------------------------------------------------------------------------

TChartTool::TChartTool(QObject *owner) : QObject(owner) {}

// The derived part of the tool is already destroyed here, so toolDeleted gets a pointer good for
// identity and base members, not for draw() or other overrides.
TChartTool::~TChartTool()
{
    if (chart_)
        chart_->toolDeleted(this);
}

void TChartTool::setParentChart(TChart *chart)
{
    if (chart == chart_)
        return;
    if (chart_)
        chart_->removeTool(this);
    if (chart)
        chart->addTool(this); // sets chart_
}

void TChartTool::setActive(bool on)
{
    if (active_ == on)
        return;
    active_ = on;
    if (isOverlay())
        overlayChanged();
    else
        changed();
}

void TChartTool::changed()
{
    if (chart_)
        chart_->invalidate();
}

void TChartTool::overlayChanged()
{
    if (chart_)
        chart_->invalidateOverlay();
}

// ---- cursor -----------------------------------------------------------------------------

TCursorTool::TCursorTool(QObject *owner) : TChartTool(owner)
{
    pen.color = QColor(192, 192, 192);
    pen.style = Qt::DotLine;
}

void TCursorTool::setSeries(TChartSeries *s)
{
    // A new series may bring other axes and so move both lines, hence the whole overlay is
    // repainted and not just the line strips.
    series_ = s;
    overlayChanged();
}

void TCursorTool::forgetSeries(const TChartSeries *s)
{
    if (series_ == s)
        series_ = nullptr;
}

void TCursorTool::setStyle(TCursorToolStyle s)
{
    style = s;
    overlayChanged();
}

TChartAxis *TCursorTool::hAxis() const
{
    // A series on another chart has axes laid out in that chart's pixels, so the tool falls back
    // to its own chart's bottom axis.
    if (series_ && series_->parentChart() == parentChart())
        return series_->getHorizAxis();
    return parentChart() ? parentChart()->bottomAxis() : nullptr;
}

TChartAxis *TCursorTool::vAxis() const
{
    if (series_ && series_->parentChart() == parentChart())
        return series_->getVertAxis();
    return parentChart() ? parentChart()->leftAxis() : nullptr;
}

namespace {

// Nearest point by X: binary search when the X values ascend, else a scan.
int nearestByX(const TChartSeries *s, double x)
{
    const int n = s->count();
    // NaN cannot be ordered or measured against the X values, so it gives -1 like an empty series.
    if (n == 0 || std::isnan(x))
        return -1;
    const auto &xs = s->xValues();
    if (s->xAscending()) {
        // This finds the first X not below x, so the answer is that point or the one before. For X
        // values 1, 3, 7 and x = 4, hi is 2, and 3 is nearer than 7, giving index 1.
        auto it = std::lower_bound(xs.begin(), xs.end(), x);
        int hi = int(it - xs.begin());
        if (hi >= n)
            return n - 1;
        if (hi == 0)
            return 0;
        // A tie goes to the left point.
        return (x - xs[size_t(hi - 1)] <= xs[size_t(hi)] - x) ? hi - 1 : hi;
    }
    int best = -1;
    double bd = HUGE_VAL;
    for (int i = 0; i < n; ++i) {
        double d = std::fabs(xs[size_t(i)] - x);
        // The strict test keeps the first of equally near points and skips NaN values; if nothing
        // qualifies, -1 is returned.
        if (d < bd) {
            bd = d;
            best = i;
        }
    }
    return best;
}

} // namespace

void TCursorTool::fireChange(int px, int py)
{
    if (!onChange)
        return;
    // X alone decides the index; the Y value plays no part.
    int idx = series_ ? nearestByX(series_.data(), xValue_) : -1;
    onChange(this, px, py, xValue_, yValue_, series_, idx);
}

QRegion TCursorTool::linesRegion() const
{
    TChart *c = parentChart();
    if (!c || !active())
        return QRegion();
    const QRect r = c->chartRect();
    // The strip reaches one pixel more than the pen width to each side: a pen of 1 gives m = 2 and
    // a strip of 5 pixels centred on the line.
    const int m = pen.width + 1;
    QRegion reg;
    TChartAxis *h = hAxis(), *v = vAxis();
    if (style != cssHorizontal && h) {
        const int x = h->calcXPosValue(xValue_);
        reg += QRect(x - m, r.top(), 2 * m + 1, r.height());
    }
    if (style != cssVertical && v) {
        const int y = v->calcYPosValue(yValue_);
        reg += QRect(r.left(), y - m, r.width(), 2 * m + 1);
    }
    return reg;
}

void TCursorTool::moved(const QRegion &before)
{
    // The old strips are repainted to erase the lines and the new ones to show them, so callers
    // must take linesRegion() before they change a value.
    if (parentChart())
        parentChart()->invalidateOverlay(before + linesRegion());
}

int TCursorTool::xPixel() const
{
    const TChartAxis *h = hAxis();
    return h ? h->calcXPosValue(xValue_) : 0;
}

int TCursorTool::yPixel() const
{
    const TChartAxis *v = vAxis();
    return v ? v->calcYPosValue(yValue_) : 0;
}

void TCursorTool::setXValue(double x)
{
    const QRegion before = linesRegion();
    xValue_ = x;
    moved(before);
    TChartAxis *h = hAxis(), *v = vAxis();
    // No mouse position exists here, so the pixels come from the values; a missing axis reports 0.
    fireChange(h ? h->calcXPosValue(x) : 0, v ? v->calcYPosValue(yValue_) : 0);
}

void TCursorTool::setYValue(double y)
{
    const QRegion before = linesRegion();
    yValue_ = y;
    moved(before);
}

bool TCursorTool::mouseMove(int x, int y)
{
    // Outside the plot the cursor keeps its last position and reports nothing.
    if (!followMouse || !parentChart() || !parentChart()->chartRect().contains(x, y))
        return false;
    TChartAxis *h = hAxis(), *v = vAxis();
    const QRegion before = linesRegion();
    if (h)
        xValue_ = h->calcPosPoint(x);
    if (v)
        yValue_ = v->calcPosPoint(y);
    moved(before);
    fireChange(x, y);
    return false; // repainted its own strips
}

void TCursorTool::draw(TCanvas &canvas)
{
    TChart *c = parentChart();
    if (!c)
        return;
    const QRect r = c->chartRect();
    QPainter *p = canvas.painter();
    p->setPen(toQPen(pen));
    TChartAxis *h = hAxis(), *v = vAxis();
    if (style != cssHorizontal && h) {
        int x = h->calcXPosValue(xValue_);
        if (x >= r.left() && x <= r.right())
            p->drawLine(x, r.top(), x, r.bottom());
    }
    if (style != cssVertical && v) {
        int y = v->calcYPosValue(yValue_);
        if (y >= r.top() && y <= r.bottom())
            p->drawLine(r.left(), y, r.right(), y);
    }
}

// ---- annotation -------------------------------------------------------------------------

TAnnotationTool::TAnnotationTool(QObject *owner) : TChartTool(owner)
{
    shape_.font.font.setPixelSize(12);
    shape_.frame.color = Qt::black;
}

void TAnnotationTool::setText(const QString &t)
{
    if (t == text_)
        return;
    text_ = t;
    overlayChanged();
}

// clang-format off
void TAnnotationTool::setLeft(int x) { left_ = x; position = ppCustom; overlayChanged(); }
// Both coordinates count once the position is custom: calling only setTop(30) on a new tool asks
// for left 0 and top 30, not for the corner margin of 10.
void TAnnotationTool::setTop(int y) { top_ = y; position = ppCustom; overlayChanged(); }
void TAnnotationTool::setWidth(int w) { width_ = std::max(0, w); overlayChanged(); }
void TAnnotationTool::setHeight(int h) { height_ = std::max(0, h); overlayChanged(); }
// clang-format on

QRect TAnnotationTool::boxRect() const
{
    QFontMetrics fm(shape_.font.font);
    const QStringList lines = text_.split('\n');
    int tw = 0;
    for (const QString &l : lines)
        tw = std::max(tw, fm.horizontalAdvance(l));
    // The fitted box is 6 pixels wider and 4 higher than the text: two lines of height 15 give 34.
    // An empty text still splits into one empty line, so the box keeps a line's height.
    int w = width_ > 0 ? width_ : tw + 6;
    int h = height_ > 0 ? height_ : fm.height() * int(lines.size()) + 4;
    TChart *c = parentChart();
    QRect area = c ? c->rect() : QRect(0, 0, w, h);
    // A tag or tip panel never leaves the chart, wherever it was asked to stand.
    return keepInside(placedBox(area, w, h), area);
}

QRect TAnnotationTool::placedBox(const QRect &area, int w, int h) const
{
    switch (position) {
    case ppLeftTop: return QRect(area.left() + 10, area.top() + 10, w, h);
    case ppLeftBottom: return QRect(area.left() + 10, area.bottom() - 10 - h, w, h);
    case ppRightTop: return QRect(area.right() - 10 - w, area.top() + 10, w, h);
    case ppRightBottom: return QRect(area.right() - 10 - w, area.bottom() - 10 - h, w, h);
    default: return QRect(left_, top_, w, h);
    }
}

void TAnnotationTool::draw(TCanvas &canvas)
{
    QPainter *p = canvas.painter();
    QRect r = boxRect();
    if (!shape_.transparent)
        p->fillRect(r, shape_.color);
    if (shape_.frame.visible) {
        p->setPen(toQPen(shape_.frame));
        p->setBrush(Qt::NoBrush);
        // drawRect puts the right and bottom lines at left + width and top + height, so the
        // rectangle shrinks by 1 to keep a one-pixel frame on the filled box.
        p->drawRect(r.adjusted(0, 0, -1, -1));
    }
    p->setFont(shape_.font.font);
    p->setPen(shape_.font.color);
    drawChartText(p, r, int(shape_.textAlignment), text_);
}

// ---- colour line ------------------------------------------------------------------------

TColorLineTool::TColorLineTool(QObject *owner) : TChartTool(owner) {}

double TColorLineTool::effectiveValue() const
{
    if (!axis)
        return value;
    // The limits are read at each call, so these lines follow the axis when its range changes. An
    // axis from 10 to 30 puts the centre at 20.
    switch (lineStyle) {
    case clMaximum: return axis->maximum();
    case clMinimum: return axis->minimum();
    case clCenter: return (axis->minimum() + axis->maximum()) / 2;
    default: return value;
    }
}

void TColorLineTool::draw(TCanvas &canvas)
{
    TChart *c = parentChart();
    if (!c || !axis || !pen.visible)
        return;
    const QRect r = c->chartRect();
    QPainter *p = canvas.painter();
    p->setPen(toQPen(pen));
    int px = axis->calcYPosValue(effectiveValue());
    if (axis->isHorizontal()) {
        if (px >= r.left() && px <= r.right())
            p->drawLine(px, r.top(), px, r.bottom());
    } else if (px >= r.top() && px <= r.bottom()) {
        p->drawLine(r.left(), px, r.right(), px);
    }
}

// ---- colour band ------------------------------------------------------------------------

TColorBandTool::TColorBandTool(QObject *owner) : TChartTool(owner)
{
    pen.visible = false;
}

void TColorBandTool::draw(TCanvas &canvas)
{
    TChart *c = parentChart();
    if (!c || !axis)
        return;
    const QRect r = c->chartRect();
    // The two values may come in either order, and on a vertical axis the larger one usually has
    // the smaller pixel, so min and max below sort them.
    int a = axis->calcYPosValue(startValue), b = axis->calcYPosValue(endValue);
    QRect band = axis->isHorizontal() ? QRect(QPoint(std::min(a, b), r.top()), QPoint(std::max(a, b), r.bottom()))
                                      : QRect(QPoint(r.left(), std::min(a, b)), QPoint(r.right(), std::max(a, b)));
    band = band.intersected(r);
    if (band.isEmpty())
        return;
    QColor fill = color;
    // Transparency is a percentage: 70 gives 255 * 30 / 100 = 76. An alpha already set in color is
    // replaced.
    fill.setAlpha(255 * (100 - std::clamp(transparency, 0, 100)) / 100);
    QPainter *p = canvas.painter();
    p->fillRect(band, fill);
    if (pen.visible) {
        p->setPen(toQPen(pen));
        if (axis->isHorizontal()) {
            p->drawLine(band.left(), r.top(), band.left(), r.bottom());
            p->drawLine(band.right(), r.top(), band.right(), r.bottom());
        } else {
            p->drawLine(r.left(), band.top(), r.right(), band.top());
            p->drawLine(r.left(), band.bottom(), r.right(), band.bottom());
        }
    }
}

// ---- grid band --------------------------------------------------------------------------

TGridBandTool::TGridBandTool(QObject *owner) : TChartTool(owner)
{
    band1.clear = true;
    band2.color = QColor(240, 240, 240);
}

void TGridBandTool::draw(TCanvas &canvas)
{
    TChart *c = parentChart();
    if (!c || !axis)
        return;
    const QRect r = c->chartRect();
    std::vector<int> px;
    for (double v : axis->labelValues())
        px.push_back(axis->calcYPosValue(v));
    if (px.empty())
        return;
    // Label values may run against the pixels, as on a vertical axis, and the stripes need rising
    // edges to get positive widths.
    std::sort(px.begin(), px.end());
    // Edges: the plot edge, then every label, then the far plot edge.
    const int lo = axis->isHorizontal() ? r.left() : r.top();
    // One past the last pixel, because a stripe ends just before its closing edge. For a plot from
    // 0 to 99 with labels at 20 and 60 the edges are 0, 20, 60, 100: band1 takes 0 to 19, band2 20
    // to 59, band1 60 to 99.
    const int hi = axis->isHorizontal() ? r.right() + 1 : r.bottom() + 1;
    std::vector<int> edges{lo};
    for (int x : px)
        if (x > lo && x < hi)
            edges.push_back(x);
    edges.push_back(hi);
    QPainter *p = canvas.painter();
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const TChartBrush &b = (i % 2 == 0) ? band1 : band2;
        if (b.clear)
            continue;
        QRect band = axis->isHorizontal() ? QRect(edges[i], r.top(), edges[i + 1] - edges[i], r.height())
                                          : QRect(r.left(), edges[i], r.width(), edges[i + 1] - edges[i]);
        p->fillRect(band, b.color);
    }
}

// ---- nearest point ----------------------------------------------------------------------

TNearestTool::TNearestTool(QObject *owner) : TChartTool(owner)
{
    pen.color = Qt::blue;
    pen.style = Qt::DotLine;
    linePen.color = Qt::gray;
    linePen.style = Qt::DotLine;
}

bool TNearestTool::mouseMove(int x, int y)
{
    mx_ = x;
    my_ = y;
    int best = -1;
    if (series && series->parentChart() == parentChart()) {
        // A radar series supplies the pixel positions itself and all its points are tried; other
        // series go through their axes and only over their visible range.
        if (series->kind() == TChartSeries::kRadar) {
            auto *radar = static_cast<TRadarSeries *>(series.data());
            double bd = HUGE_VAL;
            for (int i = 0; i < series->count(); ++i) {
                QPointF pt = radar->pointPosition(i);
                double d = std::hypot(pt.x() - x, pt.y() - y);
                if (d < bd) {
                    bd = d;
                    best = i;
                }
            }
        } else {
            TChartAxis *h = series->getHorizAxis(), *v = series->getVertAxis();
            int first, last;
            series->visibleRange(first, last);
            double bd = HUGE_VAL;
            for (int i = first; i <= last && h && v; ++i) {
                double px = h->calcPosValue(series->xValue(i)), py = v->calcPosValue(series->yValue(i));
                // The distance is in pixels, so both axes weigh alike whatever their units.
                double d = std::hypot(px - x, py - y);
                if (d < bd) {
                    bd = d;
                    best = i;
                }
            }
        }
    }
    bool changedPoint = best != point_;
    // Stored before the callback, so a handler that reads point() sees the new index.
    point_ = best;
    if (changedPoint && onChange)
        onChange(this, point_);
    // The connecting line starts at the mouse, so a repaint is needed even when the marked point
    // stays the same.
    return true;
}

bool TNearestTool::mouseLeave()
{
    if (point_ < 0)
        return false;
    point_ = -1;
    if (onChange)
        onChange(this, -1);
    return true;
}

void TNearestTool::draw(TCanvas &canvas)
{
    // The series may have lost points or moved to another chart since the last mouse move, so the
    // stored index is checked again.
    if (!series || point_ < 0 || point_ >= series->count() || series->parentChart() != parentChart())
        return;
    QPointF pt;
    if (series->kind() == TChartSeries::kRadar) {
        pt = static_cast<TRadarSeries *>(series.data())->pointPosition(point_);
    } else {
        TChartAxis *h = series->getHorizAxis(), *v = series->getVertAxis();
        if (!h || !v)
            return;
        pt = QPointF(h->calcPosValue(series->xValue(point_)), v->calcPosValue(series->yValue(point_)));
    }
    if (!std::isfinite(pt.x()) || !std::isfinite(pt.y()))
        return;
    QPainter *p = canvas.painter();
    if (linePen.visible) {
        p->setPen(toQPen(linePen));
        p->drawLine(QPointF(mx_, my_), pt);
    }
    p->setPen(toQPen(pen));
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(pt, size, size);
}
