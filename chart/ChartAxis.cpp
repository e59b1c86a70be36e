/*
 * Maps values to pixels and back along one chart axis, chooses the values that get a tick, a grid
 * line and a text, and draws them with the axis line and title. Setters that change something end
 * in changed(), which refreshes the value-to-pixel transform and notifies the chart, while
 * setComputedRange and setPixels refresh the transform alone. computeLabels needs the window and
 * the pixels in place; it fills the label lists and lets fitLabels set each label's box and shown
 * flag. giveWay can then hide more labels, and drawGrid and draw only read the result.
 */
#include "chart/ChartAxis.h"

#include "chart/Chart.h"
#include "chart/ChartCanvas.h"
#include "chart/ChartFormat.h"
#include "chart/ChartSeries.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kSmallestTitlePx = 10; // an axis title is never set smaller than this to fit its span
constexpr double kPixelLimit = 1e7;  // keeps far-off values drawable without int overflow

bool finite2(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b);
}

// Equal as stored (a NaN equals the same NaN): a setting given again changes nothing, so a view
// that fits its axes on every pass keeps the chart's picture while the window stays.
// clang-format off
bool sameValue(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Doubles take the plain overload above, so only the other types are compared with ==.
template <class T> bool sameValue(const T &a, const T &b) { return a == b; }
// Converts the value to the field's type before comparing, so the test is about what would be
// stored. The result is true only when the field was written, which is the setters' cue to call
// changed().
template <class T, class V> bool assignChanged(T &field, const V &value)
// clang-format on
{
    if (sameValue(field, T(value)))
        return false;
    field = T(value);
    return true;
}

// A step of 1, 2 or 5 times a power of ten, at least raw.
double niceStep(double raw)
{
    // Written as a negation so that NaN is caught along with zero and negatives; the logarithm
    // below needs a positive finite number.
    if (!(raw > 0) || !std::isfinite(raw))
        return 1;
    // The power of ten at or below raw. For raw 37 it is 10, and the loop passes 10 and 20 before
    // it returns 50; for 0.03 it is 0.01 and the result is 0.05.
    double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw)
            return m * p;
    // Reached only when rounding in the logarithm or the power leaves ten times p below raw.
    return 10 * p;
}

// The smallest difference a value pattern writes: 1 for "###0", 0.1 for "###0.#" or "0.0"; 0
// for the shortest form or a pattern that scales its value (per cent, per mille).
double patternResolution(const QString &pattern)
{
    if (pattern.isEmpty() || pattern.contains(QLatin1Char('%')) || pattern.contains(QChar(0x2030)))
        return 0;
    // Only the section before the first semicolon is counted; further sections have no say in the
    // resolution.
    const QString first = pattern.section(QLatin1Char(';'), 0, 0);
    const int dot = first.indexOf(QLatin1Char('.'));
    int decimals = 0;
    // Without a dot the loop starts at the end of the text, so decimals stays 0 and the result is
    // 1. With one, it counts placeholders up to the first other character: "0.0#" has two and
    // gives 0.01.
    for (int i = dot < 0 ? first.size() : dot + 1; i < first.size(); ++i) {
        if (first[i] == QLatin1Char('0') || first[i] == QLatin1Char('#'))
            ++decimals;
        else
            break;
    }
    return std::pow(10.0, -decimals);
}

} // namespace

TChartAxis::TChartAxis(TChart *chart, Kind kind, bool horizontal) : chart_(chart), kind_(kind), horizontal_(horizontal)
{
    axisPen_.width = 1;
    ticksPen_.color = Qt::black;
    gridPen_.color = QColor(128, 128, 128);
    gridPen_.style = Qt::DotLine;
    labelsFont_.font.setPixelSize(11);
}

// Right and Top are fixed on the far side. The stored otherSide_ counts for a custom axis only, so
// setting it on a standard axis does not move its labels.
bool TChartAxis::otherSide() const
{
    if (kind_ == Right || kind_ == Top)
        return true;
    if (kind_ == Custom)
        return otherSide_;
    return false;
}

// The transform comes first, so that a conversion the chart asks for while it handles the notice
// already uses the new setting.
void TChartAxis::changed()
{
    updateTransform();
    if (chart_)
        chart_->axisChanged();
}

void TChartAxis::setAutomatic(bool on)
{
    if (automatic_ == on)
        return;
    if (!on) { // keep the window last shown
        min_ = autoMin_;
        max_ = autoMax_;
    }
    automatic_ = on;
    changed();
}

double TChartAxis::minimum() const
{
    return rawMin();
}
double TChartAxis::maximum() const
{
    return rawMax();
}

void TChartAxis::setMinimum(double v)
{
    // While the axis is automatic even an equal value must go through, because the call also
    // switches automatic mode off.
    if (!automatic_ && sameValue(min_, v))
        return;
    // Freezes the other end where the automatic window had it, or an older fixed maximum would
    // come back. With an automatic window of 0 to 80, setMinimum(10) gives 10 to 80.
    if (automatic_) {
        max_ = autoMax_;
        automatic_ = false;
    }
    min_ = v;
    changed();
}

void TChartAxis::setMaximum(double v)
{
    if (!automatic_ && sameValue(max_, v))
        return;
    // The mirror case: the minimum is taken over from the automatic window before the maximum is
    // fixed.
    if (automatic_) {
        min_ = autoMin_;
        automatic_ = false;
    }
    max_ = v;
    changed();
}

void TChartAxis::setMinMax(double lo, double hi)
{
    // A view fits its axes on every pass; the same window again keeps the picture.
    if (!automatic_ && sameValue(min_, lo) && sameValue(max_, hi))
        return;
    automatic_ = false;
    min_ = lo;
    max_ = hi;
    changed();
}

// clang-format off
void TChartAxis::setIncrement(double v) { if (assignChanged(increment_, v)) changed(); }
void TChartAxis::setInverted(bool on) { if (assignChanged(inverted_, on)) changed(); }
void TChartAxis::setVisible(bool on) { if (assignChanged(visible_, on)) changed(); }
void TChartAxis::setStartPosition(double pct) { if (assignChanged(startPosition_, pct)) changed(); }
void TChartAxis::setEndPosition(double pct) { if (assignChanged(endPosition_, pct)) changed(); }
void TChartAxis::setPositionPercent(double pct) { if (assignChanged(positionPercent_, pct)) changed(); }
void TChartAxis::setOtherSide(bool on) { if (assignChanged(otherSide_, on)) changed(); }
void TChartAxis::setMinimumOffset(int px) { if (assignChanged(minimumOffset_, px)) changed(); }
void TChartAxis::setMaximumOffset(int px) { if (assignChanged(maximumOffset_, px)) changed(); }
// Negative sizes are clamped before the comparison, so -5 on a field holding 0 is no change. Zero
// means the size is measured, see requiredLabelsSize.
void TChartAxis::setLabelsSize(int px) { if (assignChanged(labelsSize_, std::max(0, px))) changed(); }
void TChartAxis::setTickLength(int px) { if (assignChanged(tickLength_, std::max(0, px))) changed(); }
void TChartAxis::setLabelsVisible(bool on) { if (assignChanged(labelsVisible_, on)) changed(); }
void TChartAxis::setLabelsInside(bool on) { if (assignChanged(labelsInside_, on)) changed(); }
void TChartAxis::setLabelStyle(TAxisLabelStyle s) { if (assignChanged(labelStyle_, s)) changed(); }
void TChartAxis::setValueFormat(const QString &pattern) { valueFormat_ = pattern; changed(); }
void TChartAxis::setLabelSeparation(int pct) { if (assignChanged(labelSeparation_, std::max(0, pct))) changed(); }
void TChartAxis::setGridCentered(bool on) { if (assignChanged(gridCentered_, on)) changed(); }
// At least 1, because drawGrid uses the number as its loop step and a step of 0 would never
// advance.
void TChartAxis::setGridDrawEvery(int k) { if (assignChanged(gridDrawEvery_, std::max(1, k))) changed(); }
void TChartAxis::setTitle(const QString &t) { title_ = t; changed(); }
void TChartAxis::setShortTitle(const QString &t) { shortTitle_ = t; changed(); }
// clang-format on

void TChartAxis::addItem(double value, const QString &text, bool keep, const QColor &color)
{
    items_.push_back({value, text, keep, color});
    changed();
}

void TChartAxis::clearItems()
{
    items_.clear();
    changed();
}

void TChartAxis::setItems(std::vector<TAxisLabelItem> items)
{
    if (items == items_)
        return;
    items_ = std::move(items);
    changed();
}

// Copies the settings and both windows, but not the owning chart, the kind, the direction, the
// pixel placement or the labels already computed. A new setting has to be added here too, or a
// copied axis keeps its own value for it. The chart is notified once, after the last field.
void TChartAxis::assignSettings(const TChartAxis &o)
{
    automatic_ = o.automatic_;
    min_ = o.min_;
    max_ = o.max_;
    autoMin_ = o.autoMin_;
    autoMax_ = o.autoMax_;
    increment_ = o.increment_;
    inverted_ = o.inverted_;
    visible_ = o.visible_;
    startPosition_ = o.startPosition_;
    endPosition_ = o.endPosition_;
    positionPercent_ = o.positionPercent_;
    otherSide_ = o.otherSide_;
    minimumOffset_ = o.minimumOffset_;
    maximumOffset_ = o.maximumOffset_;
    labelsSize_ = o.labelsSize_;
    tickLength_ = o.tickLength_;
    labelsVisible_ = o.labelsVisible_;
    labelsInside_ = o.labelsInside_;
    labelStyle_ = o.labelStyle_;
    valueFormat_ = o.valueFormat_;
    labelSeparation_ = o.labelSeparation_;
    labelsFont_ = o.labelsFont_;
    axisPen_ = o.axisPen_;
    ticksPen_ = o.ticksPen_;
    gridPen_ = o.gridPen_;
    gridCentered_ = o.gridCentered_;
    gridDrawEvery_ = o.gridDrawEvery_;
    title_ = o.title_;
    shortTitle_ = o.shortTitle_;
    items_ = o.items_;
    changed();
}

// Refreshes the transform without notifying the chart, so handing over a computed window does not
// count as a changed setting.
void TChartAxis::setComputedRange(double lo, double hi)
{
    autoMin_ = lo;
    autoMax_ = hi;
    updateTransform();
}

void TChartAxis::setPixels(int startPx, int endPx, int posAxis)
{
    startPx_ = startPx;
    // Keeps the length from going negative: an end before the start collapses to an empty span, in
    // which the transform puts finite values on the start pixel.
    endPx_ = std::max(endPx, startPx);
    posAxis_ = posAxis;
    updateTransform();
}

// Prepares the linear form pixel = scale_ * value + offset_. A vertical axis from 0 to 50 on
// pixels 10 to 210 gets scale -4 and offset 210, so 25 lands on 110. fast_ stays false for a
// window that is not finite, is empty or overflows when subtracted; calcPosValueSlow has an answer
// for those.
void TChartAxis::updateTransform()
{
    const double lo = rawMin(), hi = rawMax(), len = endPx_ - startPx_;
    fast_ = finite2(lo, hi) && hi != lo && std::isfinite(hi - lo);
    if (!fast_)
        return;
    // True when the minimum sits at the start pixel: the left end of a horizontal axis, the top of
    // an inverted vertical one. Pixels grow downwards, so a normal vertical axis has its minimum
    // at the end pixel.
    const bool fromStart = horizontal_ ? !inverted_ : inverted_;
    scale_ = (fromStart ? len : -len) / (hi - lo);
    offset_ = (fromStart ? startPx_ : endPx_) - scale_ * lo;
    // Checked again because a very narrow window can pass the first test and still make the
    // division overflow.
    fast_ = std::isfinite(scale_) && std::isfinite(offset_);
}

double TChartAxis::calcPosValueSlow(double value) const
{
    double lo = rawMin(), hi = rawMax();
    double len = endPx_ - startPx_;
    if (std::isnan(value))
        return value;
    // An empty or non-finite window has no scale, so any value goes to the middle of the axis.
    if (!finite2(lo, hi) || hi == lo)
        return startPx_ + len / 2;
    // Halved when the span itself overflows (a window of -1e308 .. 1e308).
    double t = std::isfinite(hi - lo) ? (value - lo) / (hi - lo) : (value / 2 - lo / 2) / (hi / 2 - lo / 2);
    bool fromStart = horizontal_ ? !inverted_ : inverted_; // where the minimum sits
    double px = fromStart ? startPx_ + t * len : endPx_ - t * len;
    if (!std::isfinite(px))
        px = value > 0 ? kPixelLimit : -kPixelLimit;
    return std::clamp(px, -kPixelLimit, kPixelLimit);
}

// The inverse of the value-to-pixel mapping. On the vertical axis from 0 to 50 over pixels 10 to
// 210, pixel 110 gives t = 0.5 and the value 25. Pixels beyond the ends are not clamped and give
// values outside the window.
double TChartAxis::calcPosPoint(int pixel) const
{
    double lo = rawMin(), hi = rawMax();
    double len = endPx_ - startPx_;
    if (!finite2(lo, hi))
        return std::isfinite(lo) ? lo : 0.0;
    // Either case would leave the result without meaning, and a zero length would divide by zero
    // below.
    if (hi == lo || len <= 0)
        return lo;
    bool fromStart = horizontal_ ? !inverted_ : inverted_;
    double t = fromStart ? (pixel - startPx_) / len : (endPx_ - pixel) / len;
    // When hi - lo overflows, the products are taken apart so that the span itself is never
    // formed.
    return std::isfinite(hi - lo) ? lo + t * (hi - lo) : lo + t * hi - t * lo;
}

bool TChartAxis::wantsTextLabels() const
{
    if (labelStyle_ == talText)
        return true;
    if (labelStyle_ != talAuto || !chart_)
        return false;
    // The first series in drawing order that has this axis as its label axis decides alone; later
    // ones are not asked, even when it has no labels.
    for (TChartSeries *s : chart_->seriesList())
        if (s->usesAxis(this) && s->isLabelAxis(this))
            return s->hasLabels();
    return false;
}

int TChartAxis::requiredLabelsSize(const TCanvas &canvas) const
{
    // A fixed size wins even over hidden labels, so axes given the same size reserve the same
    // room.
    if (labelsSize_ > 0)
        return labelsSize_;
    if (!labelsVisible_)
        return 0;
    // Measures on a copy, which leaves the caller's canvas with its own font.
    TCanvas c = canvas;
    c.font = labelsFont_;
    if (horizontal_)
        return c.textHeight() + 2;
    int w = 0;
    if (!items_.empty()) {
        for (const auto &it : items_)
            w = std::max(w, c.textWidth(it.text));
    } else {
        // An estimate from the two ends of the window; labels between them and texts changed by a
        // handler are not measured. fitLabels later shortens a label that is wider than its room.
        for (double v : {rawMin(), rawMax()})
            w = std::max(w, c.textWidth(chartFormatFloat(valueFormat_, v)));
    }
    return w + 4;
}

// Rebuilds both lists from scratch: labels_ for ticks and texts, labelValues_ for the grid. The
// sources are tried in a fixed order: items set by hand, then no labels at all, point values,
// series texts and last the computed round values.
void TChartAxis::computeLabels(const TCanvas &canvas)
{
    labels_.clear();
    labelValues_.clear();
    if (!visible_)
        return;
    double lo = std::min(rawMin(), rawMax()), hi = std::max(rawMin(), rawMax());
    if (!items_.empty()) {
        for (const auto &it : items_) {
            labels_.push_back({it.value, it.text, it.keep, it.color});
            labelValues_.push_back(it.value);
        }
    } else if (labelStyle_ == talNone || onlyEmptySeries()) {
        // Leaves both lists empty, so neither ticks nor grid lines are drawn.
        return;
    } else if (labelStyle_ == talPointValue) {
        computeTextLabels(canvas, true);
    } else if (wantsTextLabels()) {
        computeTextLabels(canvas, false);
    } else {
        computeValueLabels(canvas, lo, hi);
    }
    fitLabels();
}

// The box of a label whose tick is at px, in widget pixels: centred on the tick along the axis and
// set off from the line by the tick length. labelsInside_ flips the side, and draw must use the
// same rule.
QRect TChartAxis::labelBox(const DrawnLabel &l, int px) const
{
    bool far = otherSide();
    if (labelsInside_)
        far = !far;
    const QFont &font = labelsFont_.font;
    const int th = chartTextHeight(font);
    int lines = 1, w = 0, from = 0;
    // Runs one position past the text so that the last line is measured like those ended by a
    // newline. The width is that of the widest line.
    for (int i = 0; i <= l.text.size(); ++i)
        if (i == l.text.size() || l.text[i] == QLatin1Char('\n')) {
            w = std::max(w, chartTextWidth(font, l.text.mid(from, i - from)));
            from = i + 1;
            lines += i < l.text.size();
        }
    const int blockH = th * lines;
    if (horizontal_)
        return QRect(px - w / 2, far ? posAxis_ - tickLength_ - blockH : posAxis_ + tickLength_, w, blockH);
    return QRect(far ? posAxis_ + tickLength_ + 1 : posAxis_ - tickLength_ - 1 - w, px - blockH / 2, w, blockH);
}

// Works in two passes: the first gives each drawable label a box inside the widget, the second
// shows those that do not collide. A label that drops out keeps its entry in the list, so its tick
// can still be drawn.
void TChartAxis::fitLabels()
{
    if (labels_.empty() || !labelsVisible_)
        return;
    const QRect widget = chart_ ? chart_->rect() : QRect();
    const int th = chartTextHeight(labelsFont_.font);
    const int plotLo = chart_ ? (horizontal_ ? chart_->chartRect().left() : chart_->chartRect().top()) : 0;
    const int plotHi = chart_ ? (horizontal_ ? chart_->chartRect().right() : chart_->chartRect().bottom()) : 0;
    std::vector<int> order; // visible labels, along the axis
    std::vector<int> pixel(labels_.size());
    for (size_t i = 0; i < labels_.size(); ++i) {
        DrawnLabel &l = labels_[i];
        l.shown = false;
        const int px = int(std::lround(calcPosValue(l.value)));
        pixel[i] = px;
        // Labels whose tick lies off the axis are not drawn (a vertical one may stand half a
        // line past the ends).
        if (horizontal_ ? (px < plotLo - 1 || px > plotHi + 1)
                        : (px < std::min(startPx_, endPx_) - th / 2 || px > std::max(startPx_, endPx_) + th / 2))
            continue;
        if (l.text.isEmpty())
            continue;
        QRect box = labelBox(l, px);
        if (!widget.isEmpty()) {
            // A chart lower (or narrower) than a label has no room for it: left out, not cut.
            if (horizontal_ ? box.width() > widget.width() : box.height() > widget.height())
                continue;
            if (horizontal_) {
                // An end label slides inside the chart rather than lose its first or last letters.
                if (box.left() < widget.left())
                    box.moveLeft(widget.left());
                if (box.right() > widget.right())
                    box.moveRight(widget.right());
            } else {
                if (box.top() < widget.top())
                    box.moveTop(widget.top());
                if (box.bottom() > widget.bottom())
                    box.moveBottom(widget.bottom());
                // The width between the tick's end and the widget edge on the label's side. With
                // the axis at 50, ticks of 4 and the widget starting at 0, that is 45 pixels.
                const int room = box.left() < posAxis_ ? posAxis_ - tickLength_ - 1 - widget.left()
                                                       : widget.right() + 1 - (posAxis_ + tickLength_ + 1);
                if (box.width() > room) {
                    const QFont &font = labelsFont_.font;
                    l.text = shorterNumberText(l.text, [&](const QString &t) { return chartTextWidth(font, t) <= room; });
                    if (l.text.isEmpty())
                        continue;
                    // The shorter text needs a new box, which is centred on the tick again and so
                    // has to be brought back inside the widget.
                    box = labelBox(l, px);
                    box.moveTop(std::clamp(box.top(), widget.top(),
                                           std::max(widget.top(), widget.bottom() + 1 - box.height())));
                }
            }
        }
        l.box = box;
        order.push_back(int(i));
    }
    if (order.empty())
        return;
    // Orders labels from left to right, or from bottom to top on a vertical axis; labels on the
    // same pixel keep their list order. The front and back are therefore the two end labels
    // favoured below.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return horizontal_ ? pixel[size_t(a)] < pixel[size_t(b)] : pixel[size_t(a)] > pixel[size_t(b)];
    });
    // A label needs its own box plus a little air on either side along the axis.
    const int air = horizontal_ ? std::max(2, chartTextWidth(labelsFont_.font, QStringLiteral("0")) / 2) : 0;
    auto clash = [&](const DrawnLabel &a, const DrawnLabel &b) {
        // Widening one of the two boxes is enough to demand the gap on both sides. With an air of
        // 3, a box covering 10 to 29 blocks a neighbour that starts at 32 but not one at 33.
        const QRect ra = horizontal_ ? a.box.adjusted(-air, 0, air, 0) : a.box;
        return ra.intersects(b.box);
    };
    std::vector<int> kept;
    // First come, first served: a label is shown only when it is clear of those already kept.
    // Labels marked keep collide with each other as well, so the one earlier along the axis wins.
    // The check on shown lets the passes below offer the same label twice.
    auto tryKeep = [&](int i) {
        DrawnLabel &l = labels_[size_t(i)];
        if (l.shown)
            return;
        for (int k : kept)
            if (clash(labels_[size_t(k)], l))
                return;
        l.shown = true;
        kept.push_back(i);
    };
    // The labels marked keep first, then the two ends, then the rest from the start.
    for (int i : order)
        if (labels_[size_t(i)].keep)
            tryKeep(i);
    tryKeep(order.front());
    tryKeep(order.back());
    for (int i : order)
        tryKeep(i);
}

// Only hides labels, it never brings one back; that takes a new computeLabels. The tick of a
// hidden label stays, since draw does not ask for the shown flag before drawing it.
void TChartAxis::giveWay(const std::vector<QRect> &boxes)
{
    for (DrawnLabel &l : labels_) {
        if (!l.shown || l.keep)
            continue;
        for (const QRect &b : boxes)
            if (b.intersects(l.box)) {
                l.shown = false;
                break;
            }
    }
}

// The shown flag is not consulted, so the answer is the same before and after giveWay has hidden
// labels for these boxes.
std::vector<int> TChartAxis::labelsMeeting(const std::vector<QRect> &boxes) const
{
    std::vector<int> out;
    for (size_t i = 0; i < labels_.size(); ++i) {
        const DrawnLabel &l = labels_[i];
        if (l.keep || l.text.isEmpty())
            continue;
        if (std::any_of(boxes.begin(), boxes.end(), [&](const QRect &b) { return b.intersects(l.box); }))
            out.push_back(int(i));
    }
    return out;
}

std::vector<TAxisShownLabel> TChartAxis::shownLabels() const
{
    std::vector<TAxisShownLabel> out;
    for (const DrawnLabel &l : labels_)
        if (l.shown && labelsVisible_ && !l.text.isEmpty())
            out.push_back({l.value, l.text, l.box, l.keep});
    return out;
}

// True when at least one series uses the axis and none of them has points. An axis that no series
// uses gives false and keeps its value labels. Donut and radar series are passed over and count
// neither way.
bool TChartAxis::onlyEmptySeries() const
{
    if (!chart_)
        return false;
    bool used = false;
    for (TChartSeries *s : chart_->seriesList()) {
        if (s->kind() == TChartSeries::kDonut || s->kind() == TChartSeries::kRadar || !s->usesAxis(this))
            continue;
        if (s->count() > 0)
            return false;
        used = true;
    }
    return used;
}

void TChartAxis::computeValueLabels(const TCanvas &canvas, double lo, double hi)
{
    if (!finite2(lo, hi))
        return;
    // The value is added even when the handler empties its text, so the tick and the grid line
    // remain without a label.
    auto addLabel = [&](double v) {
        QString text = labelsVisible_ ? chartFormatFloat(valueFormat_, v) : QString();
        if (chart_ && chart_->onGetAxisLabel && labelsVisible_)
            chart_->onGetAxisLabel(this, nullptr, -1, text);
        labelValues_.push_back(v);
        labels_.push_back({v, text});
    };
    // A window of one value gets one label; the scale below would divide by zero.
    if (hi == lo) {
        addLabel(lo);
        return;
    }
    TCanvas c = canvas;
    c.font = labelsFont_;
    double len = std::max(1, endPx_ - startPx_);
    double extent = horizontal_ ? std::max(c.textWidth(chartFormatFloat(valueFormat_, lo)),
                                           c.textWidth(chartFormatFloat(valueFormat_, hi)))
                                : c.textHeight();
    // The least distance between ticks in pixels. A text height of 12 with a separation of 50 per
    // cent needs 18; on a window of 0 to 100 over 200 pixels that is 9 units, which niceStep
    // rounds up to 10.
    double minSpacing = std::max(4.0, extent * (1 + labelSeparation_ / 100.0));
    if (!std::isfinite(hi - lo))
        return;
    double pxPerUnit = len / (hi - lo);
    double step = increment_ > 0 && std::isfinite(increment_) ? increment_ : niceStep(minSpacing / pxPerUnit);
    // Labels stand at values their pattern writes exactly: a step finer than the pattern would
    // print one number twice, or a number where another value stands ("###0" every 0.8).
    if (const double res = patternResolution(valueFormat_); res > 0 && std::isfinite(step))
        step = std::max(res, std::ceil(step / res - 1e-9) * res);
    // A step that sets labels too close is doubled, which keeps them on multiples of the requested
    // increment. With 2 pixels per unit and a spacing of 18, an increment of 1 grows to 16. The
    // guard ends the loop for a step that doubling cannot help.
    for (int guard = 0; guard < 200 && step * pxPerUnit < minSpacing; ++guard)
        step *= 2;
    if (!(step > 0) || !std::isfinite(step) || (hi - lo) / step > 2000)
        return;
    // The first multiple of step at or above lo: for lo 7 and step 5 it is 10. The small tolerance
    // keeps lo itself when rounding puts the quotient just above a whole number.
    double first = std::ceil(lo / step - 1e-9) * step;
    for (int k = 0;; ++k) {
        // Computed from the first label each time rather than added up, so rounding errors do not
        // accumulate along the axis.
        double v = first + k * step;
        if (v > hi + step * 1e-9 || k > 2000)
            break;
        // Turns a rounding remnant or a negative zero into a plain 0 before it is formatted.
        if (std::fabs(v) < step * 1e-9)
            v = 0;
        addLabel(v);
    }
}

void TChartAxis::computeTextLabels(const TCanvas &canvas, bool pointValues)
{
    if (!chart_)
        return;
    TChartSeries *src = nullptr;
    // The first matching series supplies all the labels. Point values accept any series on the
    // axis, texts only one that has it as its label axis.
    for (TChartSeries *s : chart_->seriesList()) {
        if (s->usesAxis(this) && (pointValues || s->isLabelAxis(this))) {
            src = s;
            break;
        }
    }
    if (!src || src->count() == 0)
        return;
    double lo = std::min(rawMin(), rawMax()), hi = std::max(rawMin(), rawMax());
    int first = 0, last = src->count() - 1;
    // Narrows the walk to the points in view; the window test in the loop still decides about each
    // point.
    if (horizontal_ && src->isLabelAxis(this) && src->getHorizAxis() == this)
        src->visibleRange(first, last);
    TCanvas c = canvas;
    c.font = labelsFont_;
    double gap = 0;
    double lastEnd = -1e300;
    const bool reversed = horizontal_ ? inverted_ : !inverted_; // pixels fall as values rise
    int h = c.textHeight();
    for (int i = first; i <= last; ++i) {
        double pos = src->positionOnAxis(this, i);
        // Written as a negation so that a NaN position is skipped too.
        if (!(pos >= lo && pos <= hi))
            continue;
        double px = calcPosValue(pos);
        double along = reversed ? -px : px; // walk in the direction labels are placed
        // Saves building the text and calling the handler for points that fall inside the last
        // label.
        if (along < lastEnd && !labels_.empty())
            continue; // would overlap the last label whatever its text
        QString text;
        if (pointValues) {
            // On the label axis the position says nothing about the size of the point, so the
            // value from the other direction is printed; on the value axis it is the position
            // itself.
            double v = src->isLabelAxis(this) ? (horizontal_ ? src->yValue(i) : src->xValue(i)) : pos;
            text = chartFormatFloat(valueFormat_, v);
        } else {
            text = src->label(i);
        }
        if (chart_->onGetAxisLabel)
            chart_->onGetAxisLabel(this, src, i, text);
        // A point without text takes no room, so the next one may use the place.
        if (text.isEmpty())
            continue;
        double half = horizontal_ ? c.textWidth(text) / 2.0 : h / 2.0;
        gap = half * 2 * labelSeparation_ / 100.0;
        // Labels are accepted greedily in point order. With a half width of 20, a separation of 10
        // per cent and the last label ending at 100, the gap is 4 and the next label must be
        // centred at 124 or beyond.
        if (along - half < lastEnd + gap && !labels_.empty())
            continue;
        lastEnd = along + half;
        labels_.push_back({pos, text});
        labelValues_.push_back(pos);
    }
}

// Follows labelValues_ and not the shown flags, so a grid line stays where fitLabels or giveWay
// hid the text.
void TChartAxis::drawGrid(TCanvas &canvas, const QRect &plot) const
{
    if (!visible_ || !gridPen_.visible || labelValues_.empty())
        return;
    QPainter *p = canvas.painter();
    p->setPen(toQPen(gridPen_));
    std::vector<double> at;
    const size_t every = size_t(std::max(1, gridDrawEvery_));
    // Centred lines stand halfway between neighbouring values: 0, 10 and 20 give lines at 5 and
    // 15, none after the last. A single value has no neighbour and gets its line on the value
    // itself.
    if (gridCentered_ && labelValues_.size() >= 2) {
        for (size_t i = 0; i + 1 < labelValues_.size(); i += every)
            at.push_back(calcPosValue((labelValues_[i] + labelValues_[i + 1]) / 2));
    } else {
        for (size_t i = 0; i < labelValues_.size(); i += every)
            at.push_back(calcPosValue(labelValues_[i]));
    }
    for (double d : at) {
        int px = int(std::lround(d));
        if (horizontal_) {
            if (px >= plot.left() && px <= plot.right())
                p->drawLine(px, plot.top(), px, plot.bottom());
        } else if (px >= plot.top() && px <= plot.bottom()) {
            p->drawLine(plot.left(), px, plot.right(), px);
        }
    }
}

// The offsets widen the span at both ends, and inverting the axis swaps which offset belongs to
// which end. Pixels 100 to 300 with offsets 10 and 20 give 90 to 320, a span of 230. draw repeats
// this arithmetic to centre the title, so the two must stay in step.
int TChartAxis::titleSpan() const
{
    const int lowEnd = startPx_ - (inverted_ ? maximumOffset_ : minimumOffset_);
    const int highEnd = endPx_ + (inverted_ ? minimumOffset_ : maximumOffset_);
    return std::abs(highEnd - lowEnd);
}

// Shrinks the font pixel by pixel until the text fits, but not below three quarters of its size or
// the smallest title size: 16 may go down to 12, 11 only to 10. The returned width can still
// exceed the span, so callers have to compare it.
int TChartAxis::fittedTitle(const QString &text, int span, QFont &f) const
{
    f = labelsFont_.font;
    // Asks QFontInfo because QFont itself reports -1 as the pixel size of a font set in points.
    const int px = QFontInfo(f).pixelSize();
    int w = chartTextWidth(f, text);
    for (int size = px - 1; w > span && size >= std::max(kSmallestTitlePx, px * 3 / 4); --size) {
        f.setPixelSize(size);
        w = chartTextWidth(f, text);
    }
    return w;
}

// Judges the full title, not the short one. A vertical axis draws no title and so always fits, and
// a span of zero or less counts as fitting, just as draw then prints the title unshortened.
bool TChartAxis::titleFits() const
{
    if (!horizontal_ || title_.isEmpty())
        return true;
    QFont f;
    const int span = titleSpan();
    return span <= 0 || fittedTitle(title_, span, f) <= span;
}

// Relies on the boxes and shown flags left by computeLabels, so the pixel placement must not have
// changed since then.
void TChartAxis::draw(TCanvas &canvas, const QRect &plot, bool shortTitles) const
{
    if (!visible_)
        return;
    QPainter *p = canvas.painter();
    // Which side of the line the ticks and labels go.
    bool far = otherSide();
    if (labelsInside_)
        far = !far;
    if (axisPen_.visible) {
        p->setPen(toQPen(axisPen_));
        if (horizontal_)
            p->drawLine(startPx_ - minimumOffset_, posAxis_, endPx_ + maximumOffset_, posAxis_);
        else
            p->drawLine(posAxis_, startPx_, posAxis_, endPx_);
    }
    const QFont &font = labelsFont_.font;
    const int th = chartTextHeight(font);
    for (const DrawnLabel &l : labels_) {
        // The tick is placed from the value and not from the label's box, because fitLabels may
        // have slid the box away from the tick to keep it inside the widget.
        int px = int(std::lround(calcPosValue(l.value)));
        if (horizontal_) {
            if (px < plot.left() - 1 || px > plot.right() + 1)
                continue;
        } else if (px < std::min(startPx_, endPx_) - th / 2 || px > std::max(startPx_, endPx_) + th / 2) {
            continue;
        }
        if (ticksPen_.visible && tickLength_ > 0) {
            p->setPen(toQPen(ticksPen_));
            if (horizontal_)
                p->drawLine(px, posAxis_, px, far ? posAxis_ - tickLength_ : posAxis_ + tickLength_);
            else
                p->drawLine(posAxis_, px, far ? posAxis_ + tickLength_ : posAxis_ - tickLength_, px);
        }
        if (!labelsVisible_ || l.text.isEmpty() || !l.shown)
            continue;
        p->setPen(l.color.isValid() ? l.color : labelsFont_.color);
        const QStringList lines = l.text.split('\n');
        const int w = l.box.width();
        for (int k = 0; k < lines.size(); ++k) {
            int lx = l.box.left();
            if (!horizontal_ && !far)
                lx += w - chartTextWidth(font, lines[k]); // right-aligned against the axis
            drawChartText(p, lx, l.box.top() + k * th, font, lines[k]);
        }
    }
    if (horizontal_ && !title_.isEmpty()) {
        p->setPen(labelsFont_.color);
        // The depth the labels take between the ticks and the title. Without a fixed size it is
        // one text line plus 2, the same as requiredLabelsSize reserves for a horizontal axis.
        int lt = labelsVisible_ ? (labelsSize_ > 0 ? labelsSize_ : th + 2) : 0;
        int y = far ? posAxis_ - tickLength_ - lt - th : posAxis_ + tickLength_ + lt;
        // A title's room is its axis' share of the plot, the room its values keep clear at the ends
        // (a bar chart's marks) included: axes side by side (one chart cut into halves) would
        // otherwise print their titles into each other. A smaller font comes first, so the whole
        // title stays readable; only below the smallest legible size is it shortened.
        const int lowEnd = startPx_ - (inverted_ ? maximumOffset_ : minimumOffset_);
        const int highEnd = endPx_ + (inverted_ ? minimumOffset_ : maximumOffset_);
        const int span = std::abs(highEnd - lowEnd);
        QFont titleFont;
        const QString title = shortTitles && !shortTitle_.isEmpty() ? shortTitle_ : title_;
        const int w = fittedTitle(title, span, titleFont);
        const int cx = (lowEnd + highEnd) / 2;
        if (w <= span || span <= 0) {
            drawChartText(p, cx - w / 2, y, titleFont, title);
        } else {
            p->setFont(titleFont);
            const QFontMetrics fm = p->fontMetrics();
            const QString shown = fm.elidedText(title, Qt::ElideRight, span);
            const int flags = int(Qt::AlignHCenter | Qt::AlignTop);
            // The height is measured within a limit of four text lines and then used for the box,
            // which stays exactly as wide as the span and is centred on it.
            const QRect box(cx - span / 2, y, span,
                            fm.boundingRect(QRect(cx - span / 2, y, span, th * 4), flags, shown).height());
            drawChartText(p, box, flags, shown, title);
        }
    }
}
