// Bar, horizontal bar and candle series.
#include "chart/Chart.h"
#include "chart/ChartFormat.h"
#include "chart/SeriesKinds.h"

#include <algorithm>
#include <cmath>

namespace {
inline int px(double v)
{
    // Clamping comes before the rounding because a far-off value would not fit an int; 1e12
    // becomes 100000, still well beyond a plot's pixels.
    return int(std::lround(std::clamp(v, -1e5, 1e5)));
}
} // namespace

// ---- bar --------------------------------------------------------------------------------

TBarSeries::TBarSeries(QObject *owner) : TChartSeries(owner)
{
    pen_.color = Qt::black;
    marks_.visible = false;
}

double TBarSeries::slotPixels() const
{
    // Room per point: the length of the position axis over the number of points in view.
    TChartAxis *pos = horizontal_ ? getVertAxis() : getHorizAxis();
    if (!pos || count() == 0)
        return 1;
    double lo = std::min(pos->minimum(), pos->maximum()), hi = std::max(pos->minimum(), pos->maximum());
    int n = 0;
    if (!horizontal_ && xAscending()) {
        auto b = x_.begin(), e = x_.end();
        // Ascending positions allow a binary search with both ends included: positions 0 to 9 seen
        // from 2 to 5 give n = 4. Otherwise every value is tested.
        n = int(std::upper_bound(b, e, hi) - std::lower_bound(b, e, lo));
    } else {
        const auto &vals = horizontal_ ? y_ : x_;
        for (double v : vals)
            if (v >= lo && v <= hi)
                ++n;
    }
    double span = hi - lo;
    // Equally spaced positions: the room between neighbours, ends given half a slot each.
    if (n > 1 && span > 0)
        return std::fabs(double(pos->iAxisSize())) / (span + span / (n - 1));
    // Reached with at most one point in view or a range of zero length; max(1, n) avoids a
    // division by zero when no point is in view.
    return std::fabs(double(pos->iAxisSize())) / std::max(1, n);
}

bool TBarSeries::rangeOnAxis(const TChartAxis *axis, double &lo, double &hi) const
{
    return rangeWithOrigin(*this, axis, useOrigin, origin, lo, hi);
}

// Needs both axes and a valid index, which it does not check. The caller passes slot in because
// slotPixels() may walk all points, so a loop computes it once.
QRect TBarSeries::barRect(int i, double slot) const
{
    TChartAxis *h = getHorizAxis(), *v = getVertAxis();
    // With a slot of 40 and a width of 70 percent, w is 28; centred on 100 the bar covers 86 to
    // 113. The offset is a percentage of the bar's width, not of the slot, so 50 moves it by 14.
    double w = std::max(1.0, slot * barWidthPercent / 100.0);
    double centre = h->calcPosValue(x_[size_t(i)]) + w * offsetPercent / 100.0;
    double base = originPixel(v, useOrigin, origin);
    double top = v->calcPosValue(y_[size_t(i)]);
    int l = px(centre - w / 2), r = px(centre + w / 2);
    // Far outside the plot both edges clamp to the same number; this keeps the bar one pixel wide
    // instead of empty.
    if (r <= l)
        r = l + 1;
    // QRect corners are inclusive, so r - 1 lets a neighbouring bar start at r without overlap.
    return QRect(QPoint(l, px(std::min(base, top))), QPoint(r - 1, px(std::max(base, top))));
}

void TBarSeries::draw(TCanvas &canvas)
{
    TChartAxis *h = getHorizAxis(), *v = getVertAxis();
    if (!h || !v)
        return;
    QPainter *p = canvas.painter();
    const double slot = slotPixels();
    int first = 0, last = count() - 1;
    if (!horizontal_)
        visibleRange(first, last);
    const TChartPen saved = pen_;
    for (int i = first; i <= last; ++i) {
        if (!std::isfinite(x_[size_t(i)]) || !std::isfinite(y_[size_t(i)]))
            continue;
        // The handler runs before barRect() and pointColor(), so its changes reach this bar. A
        // changed pen_ stays for later bars until the handler sets it again, and is restored after
        // the loop.
        if (onGetBarStyle)
            onGetBarStyle(this, i);
        QRect r = barRect(i, slot);
        p->fillRect(r, pointColor(i));
        if (pen_.visible) {
            p->setPen(toQPen(pen_));
            p->setBrush(Qt::NoBrush);
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
    pen_ = saved;
}

namespace {

// A mark placed beyond its bar's end, moved on (the way it points) past every other bar of the
// chart it would lie on: a second series sharing the slot (a longer bar beside a shorter one)
// keeps its body clear of the shorter bar's value.
QRect pastOtherBars(const TChart &chart, const TBarSeries &self, QRect box, bool leftwards, int gap)
{
    // A shift past one bar can land the box on a bar already tested, so the passes repeat until
    // one moves nothing. They come to an end because, with a gap of zero or more, each shift goes
    // the same way, past one more of a finite number of bars.
    for (bool moved = true; moved;) {
        moved = false;
        for (TChartSeries *s : chart.seriesList()) {
            const auto *bars = qobject_cast<const TBarSeries *>(s);
            if (!bars || bars == &self || !bars->active() || bars->kind() != self.kind())
                continue;
            for (int j = 0; j < bars->count(); ++j) {
                if (!std::isfinite(bars->xValue(j)) || !std::isfinite(bars->yValues()[size_t(j)]))
                    continue;
                const QRect r = bars->pointRect(j);
                if (r.isEmpty() || !r.intersects(box))
                    continue;
                box.moveLeft(leftwards ? r.left() - gap - box.width() : r.right() + 1 + gap);
                moved = true;
            }
        }
    }
    return box;
}

} // namespace

void TBarSeries::drawMarks(TCanvas &canvas)
{
    if (!marks_.visible || count() == 0 || !getHorizAxis() || !getVertAxis())
        return;
    QPainter *p = canvas.painter();
    const QFont &font = marks_.font.font;
    const int fh = chartTextHeight(font);
    const double slot = slotPixels();
    // A step of 0 would never advance the loop. With 3, points 0, 3, 6 and so on get a mark.
    const int every = std::max(1, marks_.drawEvery);
    for (int i = 0; i < count(); i += every) {
        if (!std::isfinite(x_[size_t(i)]) || !std::isfinite(y_[size_t(i)]))
            continue;
        QString text = markText(i);
        if (text.isEmpty())
            continue;
        QRect r = barRect(i, slot);
        int w = chartTextWidth(font, text), th = fh;
        // Beyond the bar's end; failing that (the plot's edge, another mark) inside its end; else
        // the mark is left out rather than drawn over a neighbour or past the plot.
        QRect outside, inside;
        if (horizontal_) {
            double value = x_[size_t(i)];
            bool negative = value < 0;
            int y = r.center().y() - th / 2;
            outside = negative ? QRect(r.left() - marks_.arrowLength - w - 4, y, w + 4, th)
                               : QRect(r.right() + marks_.arrowLength, y, w + 4, th);
            if (const TChart *chart = parentChart())
                outside = pastOtherBars(*chart, *this, outside, negative, marks_.arrowLength);
            inside = negative ? QRect(r.left() + 1, y, w + 4, th) : QRect(r.right() - w - 4, y, w + 4, th);
            // The inside box takes w + 4 pixels plus one kept free at the bar's end. A shorter bar
            // offers no inside place, which the null rectangle stands for.
            if (r.width() < w + 5)
                inside = QRect();
        } else {
            // The direction is judged against the bar's base: with an origin of 100, a value of 80
            // counts as negative and its mark goes below.
            bool negative = y_[size_t(i)] < (useOrigin ? origin : 0);
            int x = r.center().x() - w / 2 - 2;
            outside = negative ? QRect(x, r.bottom() + marks_.arrowLength, w + 4, th)
                               : QRect(x, r.top() - marks_.arrowLength - th, w + 4, th);
            inside = negative ? QRect(x, r.bottom() - th, w + 4, th) : QRect(x, r.top() + 1, w + 4, th);
            if (r.height() < th + 1)
                inside = QRect();
        }
        const QRect room = parentChart() ? parentChart()->chartRect() : QRect();
        const QRect box = inside.isNull() ? canvas.markBoxes.placeFirst(room, outside)
                                          : canvas.markBoxes.placeFirst(room, outside, inside);
        if (box.isNull())
            continue;
        if (!marks_.transparent)
            p->fillRect(box, marks_.backColor);
        p->setPen(marks_.font.color);
        drawChartText(p, box.left() + 2, box.top(), font, text);
    }
}

int TBarSeries::clicked(int x, int y) const
{
    if (!getHorizAxis() || !getVertAxis())
        return -1;
    const double slot = slotPixels();
    // Later bars are painted over earlier ones, so the search runs backwards and finds the topmost
    // first. The margin of one pixel makes a bar one pixel wide react over three.
    for (int i = count() - 1; i >= 0; --i) {
        if (!std::isfinite(x_[size_t(i)]) || !std::isfinite(y_[size_t(i)]))
            continue;
        if (barRect(i, slot).adjusted(-1, -1, 1, 1).contains(x, y))
            return i;
    }
    return -1;
}

void TBarSeries::assignLook(const TChartSeries &other)
{
    TChartSeries::assignLook(other);
    // The cast gives null when the other series is not a bar; then only what the base class copies
    // is taken over.
    if (auto *o = qobject_cast<const TBarSeries *>(&other)) {
        barWidthPercent = o->barWidthPercent;
        offsetPercent = o->offsetPercent;
        useOrigin = o->useOrigin;
        origin = o->origin;
        onGetBarStyle = o->onGetBarStyle;
    }
}

// ---- horizontal bar ---------------------------------------------------------------------

THorizBarSeries::THorizBarSeries(QObject *owner) : TBarSeries(owner)
{
    horizontal_ = true;
}

int THorizBarSeries::add(double value, const QString &label, const QColor &color)
{
    // The value is stored as X and the position as Y, so bars added to an empty series stand at 0,
    // 1, 2 along the vertical axis.
    return addXY(value, double(count()), label, color);
}

bool THorizBarSeries::yRange(double &lo, double &hi) const
{
    // positions, plus half a slot of room at both ends
    bool ok = TChartSeries::yRange(lo, hi);
    if (ok) {
        lo -= 0.5;
        hi += 0.5;
    }
    return ok;
}

bool THorizBarSeries::rangeOnAxis(const TChartAxis *axis, double &lo, double &hi) const
{
    if (!axis)
        return false;
    if (axis->isHorizontal()) {
        bool ok = xRange(lo, hi);
        // Bars grow from the origin, so it must lie within the range: values 5 to 9 with origin 0
        // give 0 to 9.
        if (ok && useOrigin) {
            lo = std::min(lo, origin);
            hi = std::max(hi, origin);
        }
        return ok;
    }
    return yRange(lo, hi);
}

bool THorizBarSeries::isLabelAxis(const TChartAxis *axis) const
{
    return axis && !axis->isHorizontal() && usesAxis(axis);
}

double THorizBarSeries::positionOnAxis(const TChartAxis *axis, int i) const
{
    return axis && axis->isHorizontal() ? x_[size_t(i)] : y_[size_t(i)];
}

QRect THorizBarSeries::barRect(int i, double slot) const
{
    TChartAxis *h = getHorizAxis(), *v = getVertAxis();
    double w = std::max(1.0, slot * barWidthPercent / 100.0);
    double centre = v->calcPosValue(y_[size_t(i)]) + w * offsetPercent / 100.0;
    // The sideways twin of TBarSeries::barRect(): Y gives the centre and X the length. Without an
    // origin the bar starts at an end of the axis, the other end when the axis is inverted.
    double base = useOrigin ? h->calcPosValue(origin) : (h->inverted() ? h->iEndPos() : h->iStartPos());
    double end = h->calcPosValue(x_[size_t(i)]);
    int t = px(centre - w / 2), b = px(centre + w / 2);
    if (b <= t)
        b = t + 1;
    return QRect(QPoint(px(std::min(base, end)), t), QPoint(px(std::max(base, end)), b - 1));
}

// ---- candle -----------------------------------------------------------------------------

TCandleSeries::TCandleSeries(QObject *owner) : TChartSeries(owner)
{
    pen_.color = QColor(); // the outline follows the candle colour unless set
    highLowPen.color = QColor();
}

// Keeps the open, high and low lists as long as x_, since draw() indexes them without a check.
// addCandle() has already filled them when this runs, so the sizes match and nothing is added;
// after a plain addXY they are one short.
void TCandleSeries::onPointAdded()
{
    // A plain addXY gives a flat candle at Y.
    if (open_.size() < x_.size()) {
        double y = y_.back();
        open_.push_back(y);
        high_.push_back(y);
        low_.push_back(y);
    }
}

void TCandleSeries::onPointDeleted(int i)
{
    open_.erase(open_.begin() + i);
    high_.erase(high_.begin() + i);
    low_.erase(low_.begin() + i);
}

void TCandleSeries::onCleared()
{
    open_.clear();
    high_.clear();
    low_.clear();
}

int TCandleSeries::addOHLC(double open, double high, double low, double close)
{
    return addCandle(double(count()), open, high, low, close);
}

int TCandleSeries::addCandle(double x, double open, double high, double low, double close, const QString &label,
                             const QColor &color)
{
    // These go in before addXY(), or onPointAdded() would find the lists short and add a flat
    // candle of its own. The close is stored as the Y value.
    open_.push_back(open);
    high_.push_back(high);
    low_.push_back(low);
    return addXY(x, close, label, color);
}

void TCandleSeries::draw(TCanvas &canvas)
{
    TChartAxis *h = getHorizAxis(), *v = getVertAxis();
    if (!h || !v)
        return;
    int first, last;
    visibleRange(first, last);
    QPainter *p = canvas.painter();
    p->setBrush(Qt::NoBrush);
    // The handler may recolour per candle; restore the series' own settings afterwards.
    const QColor upSaved = upCloseColor, downSaved = downCloseColor;
    const TChartPen penSaved = pen_, wickSaved = highLowPen;
    const int w = std::max(1, candleWidth);
    // Pens are made only when their look changes: most neighbours share one.
    TChartPen lastPen;
    lastPen.visible = false;
    bool havePen = false;
    auto usePen = [&](const TChartPen &tp) {
        if (havePen && tp.color == lastPen.color && tp.width == lastPen.width && tp.style == lastPen.style)
            return;
        p->setPen(toQPen(tp));
        lastPen = tp;
        havePen = true;
    };
    for (int i = first; i <= last; ++i) {
        const double o = open_[size_t(i)], hi = high_[size_t(i)], lo = low_[size_t(i)], c = y_[size_t(i)];
        if (!std::isfinite(o) || !std::isfinite(c))
            continue;
        if (onGetPointerStyle)
            onGetPointerStyle(this, i);
        const bool up = c >= o;
        QColor body = up ? upCloseColor : downCloseColor;
        // A point's own colour beats both series colours; colors_ may be shorter than the data, so
        // its size is checked first.
        if (size_t(i) < colors_.size() && colors_[size_t(i)].isValid())
            body = colors_[size_t(i)];
        const int x = px(h->calcPosValue(x_[size_t(i)]));
        const int yo = px(v->calcPosValue(o)), yc = px(v->calcPosValue(c));
        const int top = std::min(yo, yc), bottom = std::max(yo, yc);
        const int left = x - w / 2;
        if (highLowPen.visible && std::isfinite(hi) && std::isfinite(lo)) {
            TChartPen wick = highLowPen;
            if (!wick.color.isValid())
                wick.color = body;
            const int yh = px(v->calcPosValue(hi)), yl = px(v->calcPosValue(lo));
            // The wick is drawn as two pieces outside the body, so it does not show through a
            // hollow candle.
            if (yh < top || yl > bottom)
                usePen(wick);
            if (yh < top)
                p->drawLine(x, yh, x, top);
            if (yl > bottom)
                p->drawLine(x, bottom, x, yl);
        }
        const bool hollow = hollowUp && up;
        const QColor border = pen_.color.isValid() ? pen_.color : body;
        // The test is on pixels, so an open and close that differ slightly but share a row are
        // also drawn as a stroke.
        if (bottom - top < 1) {
            // open = close: a flat stroke across the body
            p->fillRect(QRect(left, top, w, 1), pen_.visible ? border : body);
        } else {
            if (!hollow)
                p->fillRect(QRect(left, top, w, bottom - top + 1), body);
            // A hollow candle has no fill, so it is outlined even with the pen hidden.
            if (pen_.visible || hollow) {
                TChartPen bp = pen_;
                bp.visible = true;
                bp.color = border;
                usePen(bp);
                p->drawRect(QRect(left, top, w - 1, bottom - top));
            }
        }
        // Restored after each candle, so one candle's colours do not carry over to the next.
        if (onGetPointerStyle) {
            upCloseColor = upSaved;
            downCloseColor = downSaved;
            pen_ = penSaved;
            highLowPen = wickSaved;
        }
    }
}

int TCandleSeries::clicked(int x, int y) const
{
    TChartAxis *h = getHorizAxis(), *v = getVertAxis();
    if (!h || !v)
        return -1;
    int first, last;
    visibleRange(first, last);
    // A candle width of 5 gives 3 pixels on either side of the centre.
    const int half = std::max(1, candleWidth) / 2 + 1;
    for (int i = first; i <= last; ++i) {
        double cx = h->calcPosValue(x_[size_t(i)]);
        if (std::fabs(cx - x) > half)
            continue;
        double y1 = v->calcPosValue(high_[size_t(i)]), y2 = v->calcPosValue(low_[size_t(i)]);
        if (y >= std::min(y1, y2) - 2 && y <= std::max(y1, y2) + 2)
            return i;
    }
    return -1;
}

void TCandleSeries::assignLook(const TChartSeries &other)
{
    TChartSeries::assignLook(other);
    if (auto *o = qobject_cast<const TCandleSeries *>(&other)) {
        candleWidth = o->candleWidth;
        upCloseColor = o->upCloseColor;
        downCloseColor = o->downCloseColor;
        hollowUp = o->hollowUp;
        highLowPen = o->highLowPen;
        onGetPointerStyle = o->onGetPointerStyle;
    }
}

int TBarSeries::pointHalfWidth() const
{
    // Half the bar plus the size of the offset, whichever way it points, plus room for the pen: w
    // = 28 with an offset of 50 percent and a pen of 1 gives 14 + 14 + 1 + 1 = 30.
    const double w = std::max(1.0, slotPixels() * barWidthPercent / 100.0);
    return int(std::ceil(w / 2 + std::fabs(w * offsetPercent / 100.0))) + std::max(1, pen_.width) + 1;
}
