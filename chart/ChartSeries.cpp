/*
 * Keeps a series' points as parallel columns (X, Y, optional texts and colours, plus a subclass's
 * own) and tells the chart how much to repaint when they change. Each change goes through
 * changed() for the look or pointsChanged() for the points; outside an update these call the chart
 * at once, inside one they only set flags. The first clear() or keepPointsBefore() of an update
 * stores the old points, and the outermost endUpdate() compares them with the refill to choose
 * between no repaint, a tail or the whole series. Axis lookup, cached ranges and the visible index
 * window serve that comparison as well as drawing.
 */
#include "chart/ChartSeries.h"

#include "chart/Chart.h"
#include "chart/ChartCanvas.h"
#include "chart/ChartFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

TChartSeries::TChartSeries(QObject *owner) : QObject(owner)
{
    marks_.font.font.setPixelSize(11);
}

TChartSeries::~TChartSeries()
{
    // The subclass part is already destroyed here, so seriesDeleted() must not reach kind() or
    // draw(), which are pure in this class. A series detached before has no chart_ and reports
    // nothing.
    if (chart_)
        chart_->seriesDeleted(this);
}

void TChartSeries::changed()
{
    if (updateDepth_ > 0)
        pendingLook_ = true;
    else if (chart_)
        chart_->seriesChanged(this);
}

// Records the lowest index touched in this update, which firstChangedPoint() later takes as an
// upper bound for its result. Outside an update nothing is needed, since pointsChanged() notifies
// the chart directly.
void TChartSeries::pointSet(size_t i)
{
    // Before the update's clear or cut too: the hold then keeps the point as set, not as drawn.
    if (updateDepth_ > 0)
        before_.firstSet = std::min(before_.firstSet, i);
}

void TChartSeries::pointsChanged()
{
    // Dropped even inside an update, so a range asked for halfway through a refill is computed
    // from the points present then.
    rangeValid_ = false;
    if (updateDepth_ > 0)
        pendingPoints_ = true;
    else if (chart_)
        chart_->seriesChanged(this);
}

void TChartSeries::setActive(bool on)
{
    if (active_ == on)
        return;
    active_ = on;
    changed();
}

void TChartSeries::setParentChart(TChart *chart)
{
    if (chart == chart_)
        return;
    // The old chart lets go first, so the series is never in the lists of two charts.
    if (chart_)
        chart_->removeSeries(this);
    if (chart)
        chart->addSeries(this); // sets chart_
}

// The axis is only pointed to, not owned. It may be null or belong to another chart; getVertAxis()
// then answers with the left axis.
void TChartSeries::setCustomVertAxis(TChartAxis *axis)
{
    customVert_ = axis;
    vertAxis_ = aCustomVertAxis;
    changed();
}

void TChartSeries::setCustomHorizAxis(TChartAxis *axis)
{
    customHoriz_ = axis;
    horizAxis_ = aCustomHorizAxis;
    changed();
}

// Clears the pointers without notifying the chart and leaves vertAxis_ and horizAxis_ as they
// were, so the series falls back to the left or bottom axis.
void TChartSeries::forgetAxis(const TChartAxis *axis)
{
    if (customVert_ == axis)
        customVert_ = nullptr;
    if (customHoriz_ == axis)
        customHoriz_ = nullptr;
}

TChartAxis *TChartSeries::getVertAxis() const
{
    if (!chart_)
        return nullptr;
    switch (vertAxis_) {
    case aRightAxis: return chart_->rightAxis();
    case aCustomVertAxis:
        // The parent check keeps a series from being measured against an axis of a chart it is not
        // in.
        if (customVert_ && customVert_->parentChart() == chart_)
            return customVert_;
        return chart_->leftAxis();
    // aBothVertAxis ends here too: the series is positioned by the left axis, and usesAxis() adds
    // the right one.
    default: return chart_->leftAxis();
    }
}

TChartAxis *TChartSeries::getHorizAxis() const
{
    if (!chart_)
        return nullptr;
    switch (horizAxis_) {
    case aTopAxis: return chart_->topAxis();
    case aCustomHorizAxis:
        if (customHoriz_ && customHoriz_->parentChart() == chart_)
            return customHoriz_;
        return chart_->bottomAxis();
    default: return chart_->bottomAxis();
    }
}

bool TChartSeries::usesAxis(const TChartAxis *axis) const
{
    if (!chart_ || !axis)
        return false;
    // Compares resolved axes, so a series whose custom axis is missing counts for the left or
    // bottom axis it is really drawn against.
    if (axis == getVertAxis() || axis == getHorizAxis())
        return true;
    if (vertAxis_ == aBothVertAxis && axis == chart_->rightAxis())
        return true;
    if (horizAxis_ == aBothHorizAxis && axis == chart_->topAxis())
        return true;
    return false;
}

void TChartSeries::setYValue(int i, double v)
{
    if (i < 0 || i >= count())
        return;
    pointSet(size_t(i));
    y_[size_t(i)] = v;
    pointsChanged();
}

const QString &TChartSeries::label(int i) const
{
    // The result is a reference, so the empty answer needs a string that outlives the call. A
    // valid point beyond the end of labels_ gets it too.
    static const QString none;
    if (i < 0 || size_t(i) >= labels_.size())
        return none;
    return labels_[size_t(i)];
}

void TChartSeries::setLabel(int i, const QString &text)
{
    if (i < 0 || i >= count())
        return;
    pointSet(size_t(i));
    // The first text brings the whole column to full length; the other points get empty texts.
    if (labels_.size() < x_.size())
        labels_.resize(x_.size());
    labels_[size_t(i)] = text;
    pointsChanged();
}

QColor TChartSeries::valueColor(int i) const
{
    if (i < 0 || size_t(i) >= colors_.size())
        return QColor();
    return colors_[size_t(i)];
}

void TChartSeries::setValueColor(int i, const QColor &c)
{
    if (i < 0 || i >= count())
        return;
    pointSet(size_t(i));
    if (colors_.size() < x_.size())
        colors_.resize(x_.size());
    colors_[size_t(i)] = c;
    pointsChanged();
}

QColor TChartSeries::pointColor(int i) const
{
    // A negative i turns into a huge size_t, fails the size test and gives the series colour.
    if (size_t(i) < colors_.size() && colors_[size_t(i)].isValid())
        return colors_[size_t(i)];
    return color_;
}

int TChartSeries::addXY(double x, double y, const QString &label, const QColor &color)
{
    // The negated >= also catches a NaN on either side, which a plain x < x_.back() would let
    // through. Equal X values still count as rising.
    if (!x_.empty() && !(x >= x_.back()))
        xAscending_ = false;
    x_.push_back(x);
    y_.push_back(y);
    // The column starts with the first text and from then on grows with every point. If the sixth
    // point is the first with a text, resize(5) pads the earlier ones and the text lands at index
    // 5.
    if (!label.isEmpty() || !labels_.empty()) {
        labels_.resize(x_.size() - 1);
        labels_.push_back(label);
    }
    if (color.isValid() || !colors_.empty()) {
        colors_.resize(x_.size() - 1);
        colors_.push_back(color);
    }
    // The hook runs after the base columns have grown and before the chart hears of it, so a
    // subclass column is in step when the chart reads the points.
    onPointAdded();
    pointsChanged();
    return count() - 1;
}

int TChartSeries::add(double y, const QString &label, const QColor &color)
{
    // X is the new point's index, not one past the last X: with X 0, 1, 2 and the first point
    // deleted, the next one gets X 2 again.
    return addXY(double(count()), y, label, color);
}

int TChartSeries::addNull(double x)
{
    return addXY(x, std::nan(""));
}

namespace {

// Copies v[from, from + length) (clipped to v) into kept, reusing kept's storage.
template <class T>
void keepSlice(std::vector<T> &kept, const std::vector<T> &v, size_t from, size_t length)
{
    // Both ends are clipped because texts and colours may be shorter than the points: from 10,
    // length 5 on a column of 12 keeps entries 10 and 11, on an empty column none.
    const size_t a = std::min(from, v.size()), b = std::min(from + length, v.size());
    kept.assign(v.begin() + std::ptrdiff_t(a), v.begin() + std::ptrdiff_t(b));
}

inline void mix(uint64_t &h, uint64_t word)
{
    h = (h ^ word) * 0x100000001b3ull;
    // Multiplication carries differences only towards the higher bits; the shift brings them back
    // down.
    h ^= h >> 29;
}

// Adds v outside [from, from + length) to the fingerprint, as stored bits (the same NaN is no
// change), with its length.
void mixOutside(uint64_t &h, const std::vector<double> &v, size_t from, size_t length, size_t upTo)
{
    const size_t end = std::min(v.size(), upTo);
    // With from 3, length 4 and 10 entries, indices 0 to 2 and 7 to 9 are mixed; with upTo 5 only
    // 0 to 2 are.
    const size_t a = std::min(from, end), b = std::min(from + length, end);
    mix(h, end);
    uint64_t word;
    for (size_t i = 0; i < a; ++i) {
        std::memcpy(&word, &v[i], sizeof word);
        mix(h, word);
    }
    for (size_t i = b; i < end; ++i) {
        std::memcpy(&word, &v[i], sizeof word);
        mix(h, word);
    }
}

void mixOutside(uint64_t &h, const std::vector<QColor> &v, size_t from, size_t length, size_t upTo)
{
    const size_t end = std::min(v.size(), upTo);
    const size_t a = std::min(from, end), b = std::min(from + length, end);
    mix(h, end);
    // The spec in the top byte tells an unset colour from a valid one with the same components,
    // such as black.
    const auto colour = [](const QColor &c) {
        const QRgba64 rgba = c.rgba64();
        return (uint64_t(c.spec()) << 56) ^ uint64_t(rgba);
    };
    for (size_t i = 0; i < a; ++i)
        mix(h, colour(v[i]));
    for (size_t i = b; i < end; ++i)
        mix(h, colour(v[i]));
}

} // namespace

// Called once when the points are held and again after the refill. Both calls need the same from,
// length and upTo, so the second passes the old count and leaves appended points out.
uint64_t TChartSeries::outsideFingerprint(size_t from, size_t length, size_t upTo)
{
    uint64_t h = 0xcbf29ce484222325ull;
    mixOutside(h, x_, from, length, upTo);
    mixOutside(h, y_, from, length, upTo);
    mixOutside(h, colors_, from, length, upTo);
    for (const std::vector<double> *column : extraColumns())
        mixOutside(h, *column, from, length, upTo);
    return h;
}

void TChartSeries::holdPoints(size_t from, size_t length, bool outsideRefilled)
{
    before_.held = true;
    before_.comparable = pointsComparable();
    before_.count = x_.size();
    before_.from = from;
    before_.length = length;
    before_.cut = !outsideRefilled;
    before_.outsideKept = outsideRefilled && length < x_.size();
    before_.outside = before_.outsideKept ? outsideFingerprint(from, length, x_.size()) : 0;
    // All of it: the columns change places with the held ones (their storage is reused).
    const bool whole = from == 0 && length >= x_.size();
    // Swapping leaves old storage with stale contents in the live columns, so the caller must
    // empty them at once. Only clear() can get here with the whole range; a cut starts at index 1
    // or later.
    auto hold = [&](auto &kept, auto &column) {
        if (whole)
            std::swap(kept, column);
        else
            keepSlice(kept, column, from, length);
    };
    hold(before_.x, x_);
    hold(before_.y, y_);
    hold(before_.labels, labels_);
    hold(before_.colors, colors_);
    const auto columns = extraColumns();
    before_.extra.resize(columns.size());
    before_.extraCount.resize(columns.size());
    for (size_t k = 0; k < columns.size(); ++k) {
        // Taken before hold(), which may swap the column away; the held slice alone would not tell
        // the full length.
        before_.extraCount[k] = columns[k]->size();
        hold(before_.extra[k], *columns[k]);
    }
}

void TChartSeries::clear()
{
    // The first clear of an update keeps the points it drops, to be compared with the refill: the
    // points the picture draws, and a fingerprint of the others (marks may stand at any point).
    if (updateDepth_ > 0 && !before_.held) {
        int first = 0, last = count() - 1;
        // With 1000 points of which 400 to 499 are in view, 100 are held and the other 900 go into
        // the fingerprint.
        if (drawsAxisWindowOnly() && !marks_.visible)
            visibleRange(first, last);
        first = std::max(first, 0);
        holdPoints(size_t(first), last >= first ? size_t(last - first + 1) : 0, true);
    } else if (updateDepth_ > 0 && before_.cut) {
        // Emptied after a cut: the points before the cut, held by nothing, may come back otherwise.
        before_.comparable = false;
    }
    x_.clear();
    y_.clear();
    labels_.clear();
    colors_.clear();
    xAscending_ = true;
    onCleared();
    pointsChanged();
}

void TChartSeries::keepPointsBefore(double x)
{
    // Written as !(x > front) so that a NaN x empties the series as well, as does an x at or left
    // of the first point. The binary search below needs rising X.
    if (!xAscending_ || x_.empty() || !(x > x_.front())) {
        clear();
        return;
    }
    // Points exactly at x are dropped: X 1, 2, 3, 3, 4 cut at 3 gives n = 2 and keeps 1 and 2.
    const size_t n = size_t(std::lower_bound(x_.begin(), x_.end(), x) - x_.begin());
    if (n == x_.size()) {
        // Nothing to drop: the refill appends, and the points kept are compared as unchanged.
        if (updateDepth_ > 0 && !before_.held)
            holdPoints(n, 0, false);
        return;
    }
    if (updateDepth_ > 0 && !before_.held)
        holdPoints(n, x_.size() - n, false);
    x_.resize(n);
    y_.resize(n);
    if (labels_.size() > n)
        labels_.resize(n);
    if (colors_.size() > n)
        colors_.resize(n);
    for (std::vector<double> *column : extraColumns())
        if (column->size() > n)
            column->resize(n);
    onPointsKept(int(n));
    pointsChanged();
}

void TChartSeries::delete_(int index)
{
    if (index < 0 || index >= count())
        return;
    pointSet(size_t(index));
    x_.erase(x_.begin() + index);
    y_.erase(y_.begin() + index);
    if (size_t(index) < labels_.size())
        labels_.erase(labels_.begin() + index);
    if (size_t(index) < colors_.size())
        colors_.erase(colors_.begin() + index);
    onPointDeleted(index);
    // The whole column is checked again because the deleted point may have been the only one out
    // of order: 1, 5, 2, 6 without the 5 rises again.
    xAscending_ = std::is_sorted(x_.begin(), x_.end());
    pointsChanged();
}

bool TChartSeries::xRange(double &lo, double &hi) const
{
    // The X extremes are filled only by this class's yRange(). That method is virtual, so an
    // override has to call it for them to be refreshed.
    if (!rangeValid_)
        yRange(lo, hi); // refreshes the cache
    lo = cxLo_;
    hi = cxHi_;
    return cxOk_;
}

bool TChartSeries::yRange(double &lo, double &hi) const
{
    if (!rangeValid_) {
        cxOk_ = cyOk_ = false;
        // Starting from infinities lets any finite value win. If there is none they stay in lo and
        // hi, so callers must check the result before using them.
        cxLo_ = cyLo_ = HUGE_VAL;
        cxHi_ = cyHi_ = -HUGE_VAL;
        const int n = count();
        for (int i = 0; i < n; ++i) {
            double x = x_[size_t(i)];
            if (std::isfinite(x)) {
                cxLo_ = std::min(cxLo_, x);
                cxHi_ = std::max(cxHi_, x);
                cxOk_ = true;
            }
            // A point counts for Y only if both its ends are finite, while its X counts
            // regardless, so a null point still widens the X range.
            double a = minValueAt(i), b = maxValueAt(i);
            if (std::isfinite(a) && std::isfinite(b)) {
                cyLo_ = std::min(cyLo_, std::min(a, b));
                cyHi_ = std::max(cyHi_, std::max(a, b));
                cyOk_ = true;
            }
        }
        rangeValid_ = true;
    }
    lo = cyLo_;
    hi = cyHi_;
    return cyOk_;
}

bool TChartSeries::rangeOnAxis(const TChartAxis *axis, double &lo, double &hi) const
{
    if (!axis)
        return false;
    if (axis->isHorizontal())
        return xRange(lo, hi);
    return yRange(lo, hi);
}

bool TChartSeries::isLabelAxis(const TChartAxis *axis) const
{
    return axis && axis->isHorizontal() && usesAxis(axis);
}

double TChartSeries::positionOnAxis(const TChartAxis *axis, int i) const
{
    return axis && axis->isHorizontal() ? x_[size_t(i)] : y_[size_t(i)];
}

// Gives all points when there is no axis, the axis limits are not finite or X does not rise, since
// a binary search needs sorted values.
void TChartSeries::visibleRange(int &first, int &last) const
{
    const int n = count();
    first = 0;
    last = n - 1;
    TChartAxis *h = getHorizAxis();
    if (n == 0 || !h || !xAscending_)
        return;
    // An axis may have its minimum above its maximum; the search needs the lower limit first.
    double lo = std::min(h->minimum(), h->maximum()), hi = std::max(h->minimum(), h->maximum());
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return;
    auto b = x_.begin(), e = x_.end();
    int a = int(std::lower_bound(b, e, lo) - b);
    int z = int(std::upper_bound(b, e, hi) - b) - 1;
    // For X 0 to 9 and a window of 2.5 to 5.5, a is 3 and z is 5, so the range becomes 2 to 6. A
    // window lying between two points still gives both neighbours, so the line across it is drawn.
    first = std::max(0, a - 1);
    last = std::min(n - 1, z + 1);
}

void TChartSeries::beginUpdate()
{
    ++updateDepth_;
}

void TChartSeries::endUpdate()
{
    // A surplus call is ignored, and inner calls only lower the depth.
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    // Without held points there is nothing to compare with, so any point change counts from 0 and
    // repaints the whole series.
    int from = pendingPoints_ ? 0 : count();
    // Empty before the refill and empty after it (a line its indicator leaves unfilled): the
    // picture holds nothing of it that could have moved.
    bool stillEmpty = false;
    if (before_.held) {
        from = firstChangedPoint();
        stillEmpty = before_.count == 0 && x_.empty();
        before_.held = false;
    }
    before_.firstSet = SIZE_MAX;
    // The flags are copied and reset before the chart is called, so an update started from within
    // that call begins with none pending.
    const bool look = pendingLook_;
    pendingLook_ = pendingPoints_ = false;
    if (!chart_)
        return;
    // If 500 points are refilled and only index 497 differs, the chart gets a tail from 497. If
    // none differs, from equals count() and nothing is called.
    if (look || (from == 0 && !stillEmpty))
        chart_->seriesChanged(this);
    else if (from < count())
        chart_->seriesTailChanged(this, from);
}

namespace {

// The first index in [from, from + length) where a column differs from the part of it held
// before (`before` holds the points from index `from` on); SIZE_MAX when none does. Texts and
// colours stay empty until a point gets one, so a missing entry reads as an empty one.
template <class T>
size_t firstDifference(const std::vector<T> &before, const std::vector<T> &now, size_t from, size_t length)
{
    static const T none{};
    for (size_t i = from; i < from + length; ++i) {
        const T &a = i - from < before.size() ? before[i - from] : none;
        const T &b = i < now.size() ? now[i] : none;
        if (!(a == b))
            return i;
    }
    return SIZE_MAX;
}

// Doubles as stored: the same NaN is no change.
size_t firstDifference(const std::vector<double> &before, const std::vector<double> &now, size_t from, size_t length)
{
    const size_t n = std::min(length, now.size() > from ? now.size() - from : 0);
    // Different lengths cannot be matched entry by entry, so the whole held stretch counts as
    // changed.
    if (before.size() != n)
        return from;
    const double *a = before.data(), *b = now.data() + from;
    // One comparison of the block settles the common case of an identical refill; the search below
    // runs only when a difference is known to exist.
    if (n == 0 || std::memcmp(a, b, n * sizeof(double)) == 0)
        return SIZE_MAX;
    size_t i = 0;
    while (i < n && std::memcmp(&a[i], &b[i], sizeof(double)) == 0)
        ++i;
    return from + i;
}

} // namespace

int TChartSeries::firstChangedPoint()
{
    // Points only added after the old ones are a change from the first added one, where adding
    // leaves the old points' pictures as they were.
    const size_t old = before_.count;
    const bool added = x_.size() > old;
    // A result of 0 makes endUpdate() repaint everything, so it is the answer whenever old and new
    // points cannot be matched by index.
    if (!before_.comparable || !pointsComparable() || x_.size() < old || (added && !addingKeepsPoints()))
        return 0;
    const auto columns = extraColumns();
    if (columns.size() != before_.extra.size())
        return 0;
    for (size_t k = 0; k < columns.size(); ++k) {
        const size_t was = before_.extraCount[k], now = columns[k]->size();
        // An extra column must keep its length or grow exactly with the points: 200 to 201 passes
        // when the points did the same, and an unused column staying at 0 passes too.
        if (now != was && !(added && was == old && now == x_.size()))
            return 0;
    }
    const size_t from = before_.from, length = before_.length;
    // A change among the refilled points outside the held ones is not placed: the chart draws whole.
    if (before_.outsideKept && outsideFingerprint(from, length, old) != before_.outside)
        return 0;
    size_t first = firstDifference(before_.x, x_, from, length);
    first = std::min(first, firstDifference(before_.y, y_, from, length));
    first = std::min(first, firstDifference(before_.labels, labels_, from, length));
    first = std::min(first, firstDifference(before_.colors, colors_, from, length));
    for (size_t k = 0; k < columns.size(); ++k)
        first = std::min(first, firstDifference(before_.extra[k], *columns[k], from, length));
    // Covers points changed by index that the columns cannot show: those before a cut, or those
    // set before the hold copied them.
    first = std::min(first, before_.firstSet);
    // Capped at the old count: with nothing different that is count() when no point was added, or
    // else the index of the first added one.
    return int(std::min(first, old));
}

int TChartSeries::pointHalfWidth() const
{
    return std::max(1, pen_.width);
}

QString TChartSeries::markText(int i)
{
    QString text;
    switch (marks_.style) {
    case smsLabel: text = label(i); break;
    case smsLabelValue: text = label(i) + ' ' + chartFormatFloat(marks_.valueFormat, markValue(i)); break;
    default: text = chartFormatFloat(marks_.valueFormat, markValue(i));
    }
    // The handler runs last and sees the formatted text, so it can replace it or empty it;
    // drawMarks() skips empty texts.
    if (onGetMarkText)
        onGetMarkText(this, i, text);
    return text;
}

double TChartSeries::xPos(double v) const
{
    TChartAxis *a = getHorizAxis();
    // Without a chart there is no axis, and the position is 0.
    return a ? a->calcPosValue(v) : 0;
}

double TChartSeries::yPos(double v) const
{
    TChartAxis *a = getVertAxis();
    return a ? a->calcPosValue(v) : 0;
}

int TChartSeries::clicked(int x, int y) const
{
    return -1;
}

void TChartSeries::drawMarks(TCanvas &canvas)
{
    if (!marks_.visible || count() == 0)
        return;
    int first, last;
    visibleRange(first, last);
    const int every = std::max(1, marks_.drawEvery);
    QPainter *p = canvas.painter();
    const QFont &font = marks_.font.font;
    const int fh = chartTextHeight(font);
    for (int i = first; i <= last; ++i) {
        // Counted from index 0, not from the first visible point, so scrolling leaves the marks on
        // the same points: with drawEvery 5 and first 7, marks stand at 10, 15 and so on.
        if (i % every != 0 || !std::isfinite(y_[size_t(i)]))
            continue;
        QString text = markText(i);
        if (text.isEmpty())
            continue;
        int px = int(std::lround(xPos(x_[size_t(i)])));
        int py = int(std::lround(yPos(maxValueAt(i))));
        int w = chartTextWidth(font, text), h = fh;
        // Above the point, else below it, slid sideways into the plot; a mark that would cover
        // an earlier one is left out.
        const QRect plot = parentChart() ? parentChart()->chartRect() : QRect();
        // The left edge is corrected last, so a mark wider than the plot starts at its left edge
        // and overhangs on the right.
        auto slid = [&](QRect b) {
            if (b.right() > plot.right())
                b.moveRight(plot.right());
            if (b.left() < plot.left())
                b.moveLeft(plot.left());
            return b;
        };
        // The 4 extra pixels are the 2 pixel margins left and right of the text. With py 100,
        // arrowLength 8 and height 14, the upper box covers rows 78 to 91 and the lower one starts
        // at 108.
        const QRect box = canvas.markBoxes.placeFirst(plot,
                                                      slid(QRect(px - w / 2 - 2, py - marks_.arrowLength - h, w + 4, h)),
                                                      slid(QRect(px - w / 2 - 2, py + marks_.arrowLength, w + 4, h)));
        if (box.isNull())
            continue;
        if (!marks_.transparent)
            p->fillRect(box, marks_.backColor);
        if (marks_.frameVisible) {
            p->setPen(Qt::black);
            // drawRect() with a one pixel pen paints one pixel past the given width and height;
            // the smaller rectangle keeps the frame inside the box.
            p->drawRect(box.adjusted(0, 0, -1, -1));
        }
        p->setPen(marks_.font.color);
        drawChartText(p, box.left() + 2, box.top(), font, text);
    }
}

// Fields are copied directly rather than through the setters, so the chart is notified once.
// Custom axis pointers are not copied: a series given aCustomVertAxis uses its own custom axis, or
// the left one if it has none.
void TChartSeries::assignLook(const TChartSeries &o)
{
    title_ = o.title_;
    tag_ = o.tag_;
    active_ = o.active_;
    color_ = o.color_;
    colorEachPoint_ = o.colorEachPoint_;
    vertAxis_ = o.vertAxis_;
    horizAxis_ = o.horizAxis_;
    pen_ = o.pen_;
    marks_ = o.marks_;
    onGetMarkText = o.onGetMarkText;
    changed();
}
