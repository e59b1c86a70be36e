// Line, area, point, image point, volume and high-low series.
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// Scales the alpha the colour already has instead of replacing it, so a half-transparent colour
// stays proportionally so. Alpha 255 at transparency 30 gives 255 * 70 / 100 = 178; alpha 128 at
// 50 gives 64. Percentages outside 0..100 are pulled to the nearer end.
QColor withTransparency(QColor c, int transparency)
{
    c.setAlpha(c.alpha() * (100 - std::clamp(transparency, 0, 100)) / 100);
    return c;
}

// Pixel value limited to a range the raster engine draws without trouble.
inline double clampPx(double v)
{
    return std::clamp(v, -1e5, 1e5);
}

inline QPointF plotPoint(const TChartAxis *h, const TChartAxis *v, double x, double y)
{
    return QPointF(clampPx(h->calcPosValue(x)), clampPx(v->calcPosValue(y)));
}

// Cuts the points first..last into runs of one colour and hands each to flush(run, colour),
// which may draw it; the run is cleared afterwards. A value that is not finite ends a run;
// a change of colour starts the next run at the previous point, so the line stays joined
// and the segment takes the colour of the point it ends at.
template <class ColorOf, class Flush>
void forEachColourRun(const TChartAxis *h, const TChartAxis *v, const std::vector<double> &xs,
                      const std::vector<double> &ys, int first, int last, ColorOf colorOf, Flush flush)
{
    // The reserve covers every point in the range plus the one repeated when a run starts at the
    // previous point.
    QPolygonF run;
    run.reserve(last - first + 2);
    QColor runColor;
    // The flush may get an empty run (two NaN values in a row) or a single point, so each callback
    // has to check the size before drawing.
    auto endRun = [&]() {
        flush(run, runColor);
        run.clear();
    };
    QPointF prev;
    bool havePrev = false;
    for (int i = first; i <= last; ++i) {
        const double yv = ys[size_t(i)];
        if (!std::isfinite(yv)) {
            endRun();
            // Forgetting the previous point is what leaves the gap: otherwise the next finite
            // value would be joined to the one before the NaN.
            havePrev = false;
            continue;
        }
        const QPointF pt = plotPoint(h, v, xs[size_t(i)], yv);
        const QColor c = colorOf(i);
        // Points A red, B red, C blue give the runs A-B in red and B-C in blue. If B is already
        // blue, the red run holds only A and the blue one is A-B-C.
        if (havePrev && c != runColor) {
            endRun();
            run << prev;
        }
        if (run.isEmpty() && havePrev)
            run << prev;
        runColor = c;
        run << pt;
        prev = pt;
        havePrev = true;
    }
    // The last run has no colour change or NaN after it to end it.
    endRun();
}

// Draws a line only where it can show: in a picture mended in part, the runs of its segments that
// reach the clip. A solid line's pixels inside the clip stay the same: what a cut changes (an end
// in place of a join) lies around the cut point, within the pen's reach of a segment left out.
// A dash pattern runs on along the whole line, so a patterned line is drawn whole.
void drawShownPolyline(const TCanvas &canvas, QPainter *p, const QPolygonF &line, const TChartPen &pen)
{
    if (!canvas.hasBaseClip() || pen.style != Qt::SolidLine) {
        p->drawPolyline(line);
        return;
    }
    // Margin around each segment's box for the pen's width, joins and smoothing: a pen 3 wide
    // gives 5 pixels on each side.
    const int reach = std::max(1, pen.width) + 2;
    int from = -1; // the first point of the run being gathered
    // Runs one step past the last point. There shows stays false, which closes a run still open at
    // the end of the line.
    for (int i = 1; i <= line.size(); ++i) {
        bool shows = false;
        if (i < line.size()) {
            // The points are clamped to the pixels an int holds.
            const QPointF &a = line[i - 1], &b = line[i];
            // Rounding down here and up for the opposite corner makes the integer box enclose the
            // whole segment, so a fraction of a pixel can't drop a segment that touches the clip.
            const QPoint topLeft(int(std::floor(std::min(a.x(), b.x()))) - reach,
                                 int(std::floor(std::min(a.y(), b.y()))) - reach);
            const QPoint bottomRight(int(std::ceil(std::max(a.x(), b.x()))) + reach,
                                     int(std::ceil(std::max(a.y(), b.y()))) + reach);
            shows = canvas.canShow(QRect(topLeft, bottomRight));
        }
        // Segment i joins points i - 1 and i, so a run opens at the earlier one.
        if (shows && from < 0)
            from = i - 1;
        // Segment i is out, so the run ends at point i - 1 and holds i - from points. With from =
        // 2 and the first hidden segment at i = 5, points 2, 3 and 4 are drawn.
        if (!shows && from >= 0) {
            p->drawPolyline(line.constData() + from, i - from);
            from = -1;
        }
    }
}

} // namespace

double originPixel(const TChartAxis *v, bool useOrigin, double origin)
{
    // On a normal axis the lowest values are at the end position; inverting the axis moves them to
    // the start. The result isn't clamped here, so the callers that draw with it do so themselves.
    return useOrigin ? v->calcPosValue(origin) : (v->inverted() ? v->iStartPos() : v->iEndPos());
}

// hs and vs are half sizes, so 4 and 4 give a shape 8 pixels wide and high. Pixel y grows
// downwards: y - vs is the top edge. The painter's pen and brush must be set before the call and
// are left as they were.
void drawPointerShape(QPainter *p, TPointerStyle style, QPointF pt, int hs, int vs)
{
    const double x = pt.x(), y = pt.y();
    switch (style) {
    case psNothing: return;
    case psRectangle:
        if (p->pen().style() == Qt::NoPen) { // the common signal dot: a plain fill
            p->fillRect(QRectF(x - hs, y - vs, 2 * hs, 2 * vs), p->brush());
            return;
        }
        p->drawRect(QRectF(x - hs, y - vs, 2 * hs, 2 * vs));
        return;
    case psCircle: p->drawEllipse(pt, hs, vs); return;
    case psTriangle: {
        QPointF tri[3] = {{x, y - vs}, {x + hs, y + vs}, {x - hs, y + vs}};
        p->drawPolygon(tri, 3);
        return;
    }
    case psDownTriangle: {
        QPointF tri[3] = {{x - hs, y - vs}, {x + hs, y - vs}, {x, y + vs}};
        p->drawPolygon(tri, 3);
        return;
    }
    case psDiamond: {
        QPointF d[4] = {{x, y - vs}, {x + hs, y}, {x, y + vs}, {x - hs, y}};
        p->drawPolygon(d, 4);
        return;
    }
    // Two strokes with no area to fill: the cross shows in the pen's colour only, and not at all
    // with Qt::NoPen.
    case psCross:
        p->drawLine(QPointF(x - hs, y), QPointF(x + hs, y));
        p->drawLine(QPointF(x, y - vs), QPointF(x, y + vs));
        return;
    // Styles without a case of their own are drawn as a rectangle.
    default: p->drawRect(QRectF(x - hs, y - vs, 2 * hs, 2 * vs));
    }
}

// Widens the series' own range just enough to take in the origin: values 20..50 with origin 0 give
// 0..50, while origin 30 changes nothing. A series that has no range on the axis reports none,
// even with an origin set.
bool rangeWithOrigin(const TChartSeries &s, const TChartAxis *axis, bool useOrigin, double origin, double &lo, double &hi)
{
    // The qualified call bypasses virtual dispatch. The overrides of rangeOnAxis call this
    // function, so a plain s.rangeOnAxis() would recurse without end.
    if (!s.TChartSeries::rangeOnAxis(axis, lo, hi))
        return false;
    // The origin is a value on the vertical axis, so a horizontal axis keeps its range. A NaN or
    // infinite origin is left out, as it would spoil the limits.
    if (useOrigin && axis && !axis->isHorizontal() && std::isfinite(origin)) {
        lo = std::min(lo, origin);
        hi = std::max(hi, origin);
    }
    return true;
}

bool TAreaSeries::rangeOnAxis(const TChartAxis *axis, double &lo, double &hi) const
{
    return rangeWithOrigin(*this, axis, useOrigin, origin, lo, hi);
}

bool TVolumeSeries::rangeOnAxis(const TChartAxis *axis, double &lo, double &hi) const
{
    return rangeWithOrigin(*this, axis, useOrigin, origin, lo, hi);
}

// ---- line -------------------------------------------------------------------------------

void TLineSeries::draw(TCanvas &canvas)
{
    // Both axes are needed to turn values into pixels; without either one nothing is drawn.
    TChartAxis *h = getHorizAxis(), *v = getVertAxis();
    if (!h || !v)
        return;
    int first, last;
    visibleRange(first, last);
    QPainter *p = canvas.painter();
    // Without stored point colours every point gets the series colour, so only NaN values split
    // the line and it goes out in as few runs as possible.
    const bool perPoint = !colors_.empty();
    // A working copy: each run sets its own colour here and the series pen stays untouched.
    TChartPen pen = pen_;
    forEachColourRun(
        h, v, x_, y_, first, last, [&](int i) { return perPoint ? pointColor(i) : color(); },
        [&](const QPolygonF &run, const QColor &runColor) {
            // A finite value between two NaN values makes a run of one point. It draws no line and
            // shows only through its pointer.
            if (run.size() >= 2 && pen.visible) {
                pen.color = runColor;
                p->setPen(toQPen(pen));
                drawShownPolyline(canvas, p, run, pen);
            }
        });
    // Pointers come after all the lines, so that no segment covers them.
    if (pointer_.visible && pointer_.style != psNothing) {
        for (int i = first; i <= last; ++i) {
            double yv = y_[size_t(i)];
            if (!std::isfinite(yv))
                continue;
            p->setPen(toQPen(pointer_.pen));
            p->setBrush(pointColor(i));
            drawPointerShape(p, pointer_.style, QPointF(h->calcPosValue(x_[size_t(i)]), v->calcPosValue(yv)),
                             pointer_.horizSize, pointer_.vertSize);
        }
    }
}

// Tests the points, not the segments between them. The tolerance is 3 pixels plus the pen width
// each way, so 4 for a pen 1 wide. When several points are in reach the lowest index wins; -1
// means no hit.
int TLineSeries::clicked(int x, int y) const
{
    TChartAxis *h = getHorizAxis(), *v = getVertAxis();
    if (!h || !v)
        return -1;
    int first, last;
    visibleRange(first, last);
    for (int i = first; i <= last; ++i) {
        if (!std::isfinite(y_[size_t(i)]))
            continue;
        double px = h->calcPosValue(x_[size_t(i)]), py = v->calcPosValue(y_[size_t(i)]);
        if (std::fabs(px - x) <= 3 + pen_.width && std::fabs(py - y) <= 3 + pen_.width)
            return i;
    }
    return -1;
}

void TLineSeries::assignLook(const TChartSeries &other)
{
    TChartSeries::assignLook(other);
    // The cast also accepts classes derived from TLineSeries, so a line and a fast line can swap
    // pointers. For other kinds only the common look is taken over.
    if (auto *o = qobject_cast<const TLineSeries *>(&other))
        pointer_ = o->pointer_;
}

// ---- area -------------------------------------------------------------------------------

TAreaSeries::TAreaSeries(QObject *owner) : TChartSeries(owner)
{
    // The verticals and the frame are opt-in; a new area has just its fill and the top line of
    // pen_.
    areaLinesPen.visible = false;
    outlinePen.visible = false;
}

void TAreaSeries::draw(TCanvas &canvas)
{
    TChartAxis *h = getHorizAxis(), *v = getVertAxis();
    if (!h || !v)
        return;
    int first, last;
    visibleRange(first, last);
    QPainter *p = canvas.painter();
    // Clamped like the points, so an origin far outside the axis range can't put polygon corners
    // beyond what plotPoint allows.
    const double base = clampPx(originPixel(v, useOrigin, origin));
    const bool perPoint = !colors_.empty();
    // areaColor gives way when points are coloured one by one; the series colour is then the
    // fallback.
    const QColor fillDefault = areaColor.isValid() && !colorEachPoint() ? areaColor : color();
    // A valid colour of the point's own wins over the default. Transparency is applied last, so it
    // acts on both alike.
    auto fillOf = [&](int i) {
        QColor c = perPoint && valueColor(i).isValid() ? valueColor(i) : fillDefault;
        return withTransparency(c, transparency);
    };
    // Fill in runs of equal colour: one polygon per run; NaN values break the area.
    p->setPen(Qt::NoPen);
    forEachColourRun(h, v, x_, y_, first, last, fillOf, [&](const QPolygonF &top, const QColor &runColor) {
        if (top.size() >= 2) {
            QPolygonF poly = top;
            // Closes the shape along the base: from the last top point straight down or up to it,
            // then back to below the first. For a top of (10,40), (20,30) and base 100 the corners
            // added are (20,100) and (10,100).
            poly << QPointF(top.back().x(), base) << QPointF(top.front().x(), base);
            p->setBrush(runColor);
            p->drawPolygon(poly);
        }
    });
    // The top line and the vertical area lines.
    if (pen_.visible || areaLinesPen.visible) {
        TChartPen lp = pen_;
        QPolygonF line;
        // The top line is in the series colour throughout, whatever the fills are, and breaks at
        // NaN values like them. The points are gathered even while pen_ is hidden; then they are
        // just dropped here.
        auto flushLine = [&]() {
            if (line.size() >= 2 && pen_.visible) {
                lp.color = color();
                p->setPen(toQPen(lp));
                p->drawPolyline(line);
            }
            line.clear();
        };
        for (int i = first; i <= last; ++i) {
            double yv = y_[size_t(i)];
            if (!std::isfinite(yv)) {
                flushLine();
                continue;
            }
            const QPointF pt = plotPoint(h, v, x_[size_t(i)], yv);
            line << pt;
            // Each vertical is drawn while the line is still being gathered, so the top line lands
            // over the verticals of its own stretch.
            if (areaLinesPen.visible) {
                p->setPen(toQPen(areaLinesPen));
                p->drawLine(QPointF(pt.x(), base), pt);
            }
        }
        flushLine();
    }
    // A single frame around all finite points: NaN values are skipped without splitting it, so it
    // spans the gaps that the fill leaves open.
    if (outlinePen.visible && last >= first) {
        QPolygonF frame;
        for (int i = first; i <= last; ++i)
            if (std::isfinite(y_[size_t(i)]))
                frame << plotPoint(h, v, x_[size_t(i)], y_[size_t(i)]);
        if (frame.size() >= 2) {
            frame << QPointF(frame.back().x(), base) << QPointF(frame.front().x(), base);
            p->setPen(toQPen(outlinePen));
            // The painter still holds the brush of the last fill, which drawPolygon would use to
            // fill the frame.
            p->setBrush(Qt::NoBrush);
            p->drawPolygon(frame);
        }
    }
}

void TAreaSeries::assignLook(const TChartSeries &other)
{
    TChartSeries::assignLook(other);
    // The area settings are copied only from another area; any other kind leaves them as they are.
    if (auto *o = qobject_cast<const TAreaSeries *>(&other)) {
        useOrigin = o->useOrigin;
        origin = o->origin;
        transparency = o->transparency;
        areaColor = o->areaColor;
        areaLinesPen = o->areaLinesPen;
        outlinePen = o->outlinePen;
    }
}

// ---- point ------------------------------------------------------------------------------

void TPointSeries::draw(TCanvas &canvas)
{
    TChartAxis *h = getHorizAxis(), *v = getVertAxis();
    if (!h || !v || !pointer_.visible)
        return;
    int first, last;
    visibleRange(first, last);
    QPainter *p = canvas.painter();
    // Widened by the half sizes so that markers centred just outside the plot still show the part
    // that reaches in: with horizSize 4, one centred 3 pixels left of the edge is kept.
    const QRect clip = parentChart()->chartRect().adjusted(-pointer_.horizSize, -pointer_.vertSize, pointer_.horizSize,
                                                           pointer_.vertSize);
    p->setPen(toQPen(pointer_.pen));
    // Squares without an outline need neither pen nor brush, so they take a direct fill and spare
    // a brush change per point.
    const bool plainSquares = pointer_.style == psRectangle && !pointer_.pen.visible;
    const int hs = pointer_.horizSize, vs = pointer_.vertSize;
    for (int i = first; i <= last; ++i) {
        double yv = y_[size_t(i)];
        if (!std::isfinite(yv))
            continue;
        QPointF pt(h->calcPosValue(x_[size_t(i)]), v->calcPosValue(yv));
        if (!clip.contains(pt.toPoint()))
            continue; // resting values far outside the plot cost nothing
        if (plainSquares) {
            p->fillRect(QRectF(pt.x() - hs, pt.y() - vs, 2 * hs, 2 * vs), pointColor(i));
            continue;
        }
        p->setBrush(pointColor(i));
        drawPointerShape(p, pointer_.style, pt, pointer_.horizSize, pointer_.vertSize);
    }
}

// Searches backwards because later points are drawn over earlier ones: the marker seen on top is
// the one hit. The target is the marker's box plus one pixel, whatever its style, so horizSize 4
// reaches 5 pixels to each side.
int TPointSeries::clicked(int x, int y) const
{
    TChartAxis *h = getHorizAxis(), *v = getVertAxis();
    if (!h || !v)
        return -1;
    int first, last;
    visibleRange(first, last);
    for (int i = last; i >= first; --i) {
        if (!std::isfinite(y_[size_t(i)]))
            continue;
        double px = h->calcPosValue(x_[size_t(i)]), py = v->calcPosValue(y_[size_t(i)]);
        if (std::fabs(px - x) <= pointer_.horizSize + 1 && std::fabs(py - y) <= pointer_.vertSize + 1)
            return i;
    }
    return -1;
}

void TPointSeries::assignLook(const TChartSeries &other)
{
    TChartSeries::assignLook(other);
    if (auto *o = qobject_cast<const TPointSeries *>(&other))
        pointer_ = o->pointer_;
}

// ---- image point ------------------------------------------------------------------------

void TImagePointSeries::setPicture(const QPixmap &pic)
{
    picture_ = pic;
    // Dropping the scaled copy makes the next draw rebuild it. The size check there would not
    // notice a new picture at an unchanged size.
    scaled_ = QPixmap();
    changed();
}

void TImagePointSeries::setPointPicture(int index, const QPixmap &pic)
{
    // Pictures are keyed by point index, so the point has to exist before it can be given one.
    if (index < 0 || index >= count())
        return;
    pointPictures_[index] = pic;
    changed();
}

// Keeps the pictures with their points: keys above the deleted index move down by one. With
// pictures at 2, 5 and 7, deleting 5 leaves them at 2 and 6. Building a second map avoids
// overwriting a key that has yet to be moved.
void TImagePointSeries::onPointDeleted(int i)
{
    std::unordered_map<int, QPixmap> moved;
    for (auto &[k, pic] : pointPictures_)
        if (k != i)
            moved[k > i ? k - 1 : k] = pic;
    pointPictures_.swap(moved);
}

void TImagePointSeries::draw(TCanvas &canvas)
{
    TChartAxis *h = getHorizAxis(), *v = getVertAxis();
    if (!h || !v)
        return;
    // At least one pixel each way, so that the picture is never scaled to an empty size.
    const int hs = std::max(1, pointer_.horizSize), vs = std::max(1, pointer_.vertSize);
    const QSize sz(2 * hs, 2 * vs);
    // Smooth scaling is costly, so it is done only for a new picture or pointer size, not for
    // every point or repaint.
    if (!picture_.isNull() && (scaled_.isNull() || scaledFor_ != sz)) {
        scaled_ = picture_.scaled(sz, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaledFor_ = sz;
    }
    int first, last;
    visibleRange(first, last);
    QPainter *p = canvas.painter();
    const QRect clip = parentChart()->chartRect().adjusted(-hs, -vs, hs, vs);
    for (int i = first; i <= last; ++i) {
        double yv = y_[size_t(i)];
        if (!std::isfinite(yv))
            continue;
        // Whole pixels, so that the scaled picture is copied as it is rather than resampled
        // between pixels.
        QPoint pt(int(std::lround(h->calcPosValue(x_[size_t(i)]))), int(std::lround(v->calcPosValue(yv))));
        if (!clip.contains(pt))
            continue;
        const QRect target(pt.x() - hs, pt.y() - vs, 2 * hs, 2 * vs);
        // A point's own picture is fitted to the target by the painter at each draw; only the
        // series picture has a ready-scaled copy.
        auto own = pointPictures_.empty() ? pointPictures_.end() : pointPictures_.find(i);
        if (own != pointPictures_.end())
            p->drawPixmap(target, own->second);
        else if (!scaled_.isNull())
            p->drawPixmap(target.topLeft(), scaled_);
        else {
            // With neither an own nor a series picture, the point falls back to the ordinary
            // pointer shape.
            p->setPen(toQPen(pointer_.pen));
            p->setBrush(pointColor(i));
            drawPointerShape(p, pointer_.style, pt, hs, vs);
        }
    }
}

void TImagePointSeries::assignLook(const TChartSeries &other)
{
    TPointSeries::assignLook(other);
    if (auto *o = qobject_cast<const TImagePointSeries *>(&other))
        setPicture(o->picture_);
}

// ---- volume -----------------------------------------------------------------------------

void TVolumeSeries::draw(TCanvas &canvas)
{
    TChartAxis *h = getHorizAxis(), *v = getVertAxis();
    if (!h || !v || !pen_.visible)
        return;
    int first, last;
    visibleRange(first, last);
    QPainter *p = canvas.painter();
    const double base = clampPx(originPixel(v, useOrigin, origin));
    // Sticks batched by colour: one drawLines call per colour.
    std::vector<std::pair<QColor, QVector<QLineF>>> batches;
    for (int i = first; i <= last; ++i) {
        double yv = y_[size_t(i)];
        if (!std::isfinite(yv))
            continue;
        // Centres the stick on a pixel column, so 120.7 becomes 120.5. A line one pixel wide then
        // fills that column instead of smearing over two.
        double x = std::floor(h->calcPosValue(x_[size_t(i)])) + 0.5;
        QLineF line(x, base, x, clampPx(v->calcPosValue(yv)));
        QColor c = pointColor(i);
        // A linear search, cheap as long as the series uses few distinct colours. Batches keep the
        // order in which colours first appear, so where sticks of different colours overlap, that
        // order decides which is on top, not the point order.
        auto it = std::find_if(batches.begin(), batches.end(), [&](auto &b) { return b.first == c; });
        if (it == batches.end()) {
            batches.push_back({c, {}});
            // push_back may move the vector's storage, so the iterator has to be taken anew.
            it = batches.end() - 1;
        }
        it->second.push_back(line);
    }
    TChartPen pen = pen_;
    // A flat cap ends the stick exactly at the base and at the value; a square one would add half
    // the pen width at each end.
    pen.cap = Qt::FlatCap;
    for (auto &[c, lines] : batches) {
        pen.color = c;
        QPen qp = toQPen(pen);
        p->setPen(qp);
        p->drawLines(lines);
    }
}

void TVolumeSeries::assignLook(const TChartSeries &other)
{
    TChartSeries::assignLook(other);
    if (auto *o = qobject_cast<const TVolumeSeries *>(&other)) {
        useOrigin = o->useOrigin;
        origin = o->origin;
    }
}

// ---- high-low ---------------------------------------------------------------------------

int THighLowSeries::addHighLow(double x, double high, double low, const QString &label, const QColor &color)
{
    int i = addXY(x, high, label, color);
    // onPointAdded has given the new point its high as a provisional low, which keeps low_ as long
    // as y_. Here the real low replaces it.
    low_.back() = low;
    // The low was written after addXY, so the change has to be announced again for it to count.
    pointsChanged();
    return i;
}

double THighLowSeries::maxValueAt(int i) const
{
    // The two values may come in either order: high 3 and low 8 still give a maximum of 8 and a
    // minimum of 3.
    return std::max(y_[size_t(i)], low_[size_t(i)]);
}
double THighLowSeries::minValueAt(int i) const
{
    return std::min(y_[size_t(i)], low_[size_t(i)]);
}

void THighLowSeries::draw(TCanvas &canvas)
{
    TChartAxis *h = getHorizAxis(), *v = getVertAxis();
    if (!h || !v || !pen_.visible)
        return;
    int first, last;
    visibleRange(first, last);
    QPainter *p = canvas.painter();
    TChartPen pen = pen_;
    pen.cap = Qt::FlatCap;
    QColor cur;
    QVector<QLineF> batch;
    // Batches only neighbouring sticks of one colour, so the sticks are drawn in point order. The
    // flush for the first point finds an empty batch and does nothing.
    auto flush = [&]() {
        if (!batch.isEmpty()) {
            pen.color = cur;
            p->setPen(toQPen(pen));
            p->drawLines(batch);
            batch.clear();
        }
    };
    for (int i = first; i <= last; ++i) {
        double hi = y_[size_t(i)], lo = low_[size_t(i)];
        // A stick needs both ends; one NaN leaves it out.
        if (!std::isfinite(hi) || !std::isfinite(lo))
            continue;
        QColor c = pointColor(i);
        if (c != cur)
            flush();
        cur = c;
        double x = std::floor(h->calcPosValue(x_[size_t(i)])) + 0.5;
        double y1 = clampPx(v->calcPosValue(hi)), y2 = clampPx(v->calcPosValue(lo));
        if (std::fabs(y1 - y2) < 1)
            y2 = y1 + 1; // a zero range still shows as one pixel
        batch.push_back(QLineF(x, y1, x, y2));
    }
    flush();
    // The end markers go over the sticks. Each checks only its own value, so a point with a NaN
    // low still shows its high marker.
    for (const TSeriesPointer *ptr : {&highPointer_, &lowPointer_}) {
        if (!ptr->visible || ptr->style == psNothing)
            continue;
        const auto &vals = ptr == &highPointer_ ? y_ : low_;
        p->setPen(toQPen(ptr->pen));
        for (int i = first; i <= last; ++i) {
            if (!std::isfinite(vals[size_t(i)]))
                continue;
            p->setBrush(pointColor(i));
            drawPointerShape(p, ptr->style, QPointF(h->calcPosValue(x_[size_t(i)]), v->calcPosValue(vals[size_t(i)])),
                             ptr->horizSize, ptr->vertSize);
        }
    }
}

namespace {
// Pixels a point may cover on either side of its centre. With a pen 1 wide, a visible pointer of
// horizSize 4 and outline 1 gives 4 + 1 + 1 = 6; a hidden one leaves just the pen width, 1. The
// outline's width counts even when the outline itself is hidden.
int pointerHalfWidth(const TSeriesPointer &pointer, const TChartPen &pen)
{
    const int line = std::max(1, pen.width);
    if (!pointer.visible)
        return line;
    return std::max(line, std::max(1, pointer.horizSize) + std::max(1, pointer.pen.width) + 1);
}
} // namespace

int TLineSeries::pointHalfWidth() const
{
    return pointerHalfWidth(pointer_, pen_);
}

int TPointSeries::pointHalfWidth() const
{
    return pointerHalfWidth(pointer_, pen_);
}
