/*
 * Works on charts, axes, labels and canvases that the caller owns: it moves an axis window,
 * searches points, finds the extremes in view, turns them into pixel sizes, and draws lines and
 * labels. Several public functions only check their arguments and pass on to helpers in the
 * unnamed namespaces, so the left and right, or the max and min, of a pair follow one rule. The
 * extremes share one test for what is in view and one choice between candle and plain values. The
 * drawing helpers set the canvas pen or font and do not put the old one back.
 */
#include "viewkit/Commchart.h"

#include "chart/ChartCanvas.h"
#include "chart/ChartFormat.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPalette>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

constexpr double kStep = 10; // bars per zoom step

// Both ends count as inside. A NaN x fails both comparisons and so is outside.
bool inWindow(double x, double lo, double hi)
{
    return x >= lo && x <= hi;
}

// The cast is valid only because kind() is tested first. The index is not checked here, so the
// callers keep it within the series.
double upperValue(const TChartSeries *s, int i)
{
    if (s->kind() == TChartSeries::kCandle)
        return static_cast<const TCandleSeries *>(s)->highValues()[size_t(i)];
    return s->yValue(i);
}

double lowerValue(const TChartSeries *s, int i)
{
    if (s->kind() == TChartSeries::kCandle)
        return static_cast<const TCandleSeries *>(s)->lowValues()[size_t(i)];
    return s->yValue(i);
}

// Every series is measured against the bottom axis, whichever horizontal axis it uses itself. A
// negative tag takes a series out of the result. A NaN value loses each comparison and so never
// becomes the extreme.
double chartVisible(TChart *chart, bool wantMax)
{
    double best = wantMax ? -DBL_MAX : DBL_MAX;
    if (!chart || !chart->bottomAxis())
        return best;
    const double lo = chart->bottomAxis()->minimum(), hi = chart->bottomAxis()->maximum();
    for (int k = 0; k < chart->seriesCount(); ++k) { // the count is read again at each step
        TChartSeries *s = chart->series(k);
        if (!s || s->tag() < 0)
            continue;
        for (int i = 0; i < s->count(); ++i) {
            if (!inWindow(s->xValue(i), lo, hi))
                continue;
            double v = wantMax ? upperValue(s, i) : lowerValue(s, i);
            if (wantMax ? v > best : v < best)
                best = v;
        }
    }
    return best;
}

// The callers test this before seriesVisible, which uses its first series without a null check.
bool seriesUsable(TChartSeries *s)
{
    return s && s->parentChart() && s->count() > 0;
}

// best comes in holding the extreme so far and is only ever improved, so scanning a second series
// with the same variable gives the extreme of both. The highs and lows of a candle series must be
// as long as its X values, because one index serves them all.
void scanSeries(TChartSeries *s, double lo, double hi, bool wantMax, double &best)
{
    const auto &xs = s->xValues();
    for (int i = 0; i < int(xs.size()); ++i) {
        if (!inWindow(xs[size_t(i)], lo, hi))
            continue;
        double v = wantMax ? upperValue(s, i) : lowerValue(s, i);
        if (wantMax ? v > best : v < best)
            best = v;
    }
}

// Unlike chartVisible, this ignores tags. The result is 0 without a horizontal axis, and the
// infinite starting value when no point lies in the window.
double seriesVisible(TChartSeries *a, TChartSeries *b, bool wantMax)
{
    TChartAxis *h = a->getHorizAxis();
    if (!h)
        return 0;
    const double lo = h->minimum(), hi = h->maximum();
    double best = wantMax ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    scanSeries(a, lo, hi, wantMax, best);
    if (b)
        scanSeries(b, lo, hi, wantMax, best);
    return best;
}

void drawAxisLine(TChart *chart, TChartAxis *axis, QWidget *host, const QColor &color, bool shorten)
{
    if (!chart || !host || !axis || !chart->canvas())
        return;
    TCanvas *c = chart->canvas();
    c->pen.color = color;
    c->pen.width = 1;
    c->pen.style = Qt::SolidLine;
    c->pen.visible = true;
    const int x = axis->posAxis();
    int h = chart->height();
    // The chart may sit several parents below the host, so its bottom edge goes through global
    // coordinates to reach the host's. With a host 600 high and that edge at 580, d is 20 and the
    // line is shortened. A chart reaching below the host gives a negative d and is shortened too.
    const QPoint atHost = host->mapFromGlobal(chart->mapToGlobal(QPoint(0, h)));
    const int d = host->height() - atHost.y();
    if (d < 30 || shorten)
        h -= 20;
    c->moveTo3D(x, 0, 0);
    c->lineTo3D(x, h, 0);
}

// Reads an axis item text as a number under the user's locale; 0 when it is none.
double itemValue(const QString &text)
{
    bool ok = false;
    double v = QLocale::system().toDouble(text.trimmed(), &ok);
    return ok ? v : 0.0;
}

// Grey is for equality, and also for a NaN on either side, since both comparisons then fail.
QColor colourAgainst(double v, double reference, const QColor &up, const QColor &down)
{
    if (v > reference)
        return up;
    if (v < reference)
        return down;
    return QColor(128, 128, 128);
}

void drawSeparator(TPaintBox *box, const QColor &color, int x)
{
    if (!box || !box->parentWidget() || !box->canvas())
        return;
    TCanvas *c = box->canvas();
    c->pen.color = color;
    c->pen.width = 1;
    c->pen.style = Qt::SolidLine;
    c->pen.visible = true;
    c->moveTo(x, 0);
    c->lineTo(x, box->height());
}

} // namespace

void ShrinkBottomAxis(TChart *chart)
{
    if (!chart || !chart->bottomAxis())
        return;
    TChartAxis *a = chart->bottomAxis();
    // The axis becomes manual even when the window below turns out too narrow to move.
    a->setAutomatic(false);
    const double m = a->minimum() + kStep;
    // Only a window wider than two steps shrinks, so more than one step is always left. 0 to 25
    // becomes 10 to 25, while 0 to 20 stays as it is.
    if (a->maximum() - kStep > m)
        a->setMinMax(m, a->maximum());
}

void ExtendBottomAxis(TChart *chart)
{
    if (!chart || !chart->bottomAxis())
        return;
    TChartAxis *a = chart->bottomAxis();
    a->setAutomatic(false);
    const double m = a->minimum() - kStep;
    // The left end never goes below 0, and a step that would cross it is dropped, not cut short: a
    // window from 5 stays at 5.
    if (m >= 0 && m < a->maximum())
        a->setMinMax(m, a->maximum());
}

int FindNearestIndex(TChartSeries *series, double x)
{
    if (!series || series->count() == 0)
        return -1;
    double best = DBL_MAX;
    int result = -1;
    for (int i = 0; i < series->count(); ++i) {
        double d = std::fabs(series->xValue(i) - x);
        // The strict comparison keeps the first of equal distances. A NaN distance never wins, so
        // a series with no usable X still gives -1.
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

int FindNearestIndexSorted(TChartSeries *series, double x)
{
    if (!series || series->count() == 0)
        return -1;
    const auto &xs = series->xValues();
    const int count = int(xs.size());
    int lo = 0, hi = count - 1;
    // The loop ends with lo one past hi: X at hi is below x and X at lo is above it. If an X
    // occurs more than once, an exact hit returns whichever copy the halving meets first.
    while (hi >= lo) {
        int mid = lo + (hi - lo) / 2;
        if (xs[size_t(mid)] == x)
            return mid;
        if (xs[size_t(mid)] < x)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // x lies right of every point here, or left of every point in the next test. Both must return
    // before the last line, which reads the points on both sides.
    if (lo >= count)
        return hi;
    if (hi < 0)
        return lo;
    // With X values 10, 20, 30 and x = 24 the search ends at hi = 1, lo = 2. The distances are 4
    // and 6, so index 1 is returned; x = 25 is a tie and gives 2.
    return (xs[size_t(lo)] - x > x - xs[size_t(hi)]) ? hi : lo;
}

double GetChartVisibleMax(TChart *chart)
{
    return chartVisible(chart, true);
}
double GetChartVisibleMin(TChart *chart)
{
    return chartVisible(chart, false);
}

double GetSeriesVisibleMax(TChartSeries *series)
{
    return seriesUsable(series) ? seriesVisible(series, nullptr, true) : 0;
}

double GetSeriesVisibleMin(TChartSeries *series)
{
    return seriesUsable(series) ? seriesVisible(series, nullptr, false) : 0;
}

// Both series must be usable. If either is missing, detached or empty the result is 0, even when
// the other has points in view.
double GetPairVisibleMax(TChartSeries *a, TChartSeries *b)
{
    return seriesUsable(a) && seriesUsable(b) ? seriesVisible(a, b, true) : 0;
}

double GetPairVisibleMin(TChartSeries *a, TChartSeries *b)
{
    return seriesUsable(a) && seriesUsable(b) ? seriesVisible(a, b, false) : 0;
}

double GetSeriesAverage(TChartSeries *series)
{
    if (!series || series->count() == 0)
        return 0;
    try {
        double sum = 0;
        for (double v : series->yValues())
            sum += v;
        return sum / series->count();
    } catch (...) {
        return 0;
    }
}

int CalcCandleWidth(TChart *chart, TChartSeries *series)
{
    if (!chart || !series || !chart->bottomAxis())
        return 1;
    double a = chart->bottomAxis()->minimum(), b = chart->bottomAxis()->maximum();
    // An axis whose ends are reversed would otherwise give a negative span.
    if (a > b)
        std::swap(a, b);
    // Both ends of the window hold a bar, so 0 to 99 counts as 100 bars.
    double span = b - a + 1;
    // The size is checked before the cast because converting a double outside the integer's range
    // is undefined. Such a span counts as one bar.
    long long n = std::isfinite(span) && std::fabs(span) < 1e15 ? (long long)std::trunc(span) : 1;
    n = std::max<long long>(n, 1);
    // What remains is the width for the bars: the chart less its margins and less the labels and
    // ticks of each visible side axis, with a floor of 10 pixels.
    double w = chart->width() - chart->marginLeft() - chart->marginRight();
    for (TChartAxis *axis : {chart->leftAxis(), chart->rightAxis()})
        if (axis && axis->visible())
            w -= axis->labelsSize() + axis->tickLength();
    w = std::max(w, 10.0);
    // The share of each bar's slot left as a gap grows with the number of bars: a fifth up to 200,
    // then 0.3 up to 500, then 0.4.
    double g = n <= 200 ? 0.2 : (n <= 500 ? 0.3 : 0.4);
    g = std::clamp(g, 0.0, 0.4);
    double body = w * (1 - g) / double(n);
    const bool penOn = series->pen().visible;
    // The border is counted on both sides of the body. For 1000 pixels and 100 bars the body is 8,
    // and a pen of width 1 leaves 6.
    if (penOn)
        body = std::max(0.0, body - 2.0 * std::abs(series->pen().width));
    long long k = (long long)std::round(body); // halves away from zero
    if (k <= 0)
        k = 0;
    // With a border the width is rounded down to even, 7 to 6, but never goes below 2.
    if (penOn) {
        if (k == 1)
            k = 2;
        else if (k % 2 == 1)
            k -= 1;
        return int(std::max<long long>(k, 2));
    }
    // Without a border an even width loses a pixel, so 8 becomes 7. A width of 0 becomes -1 here,
    // and the lower bound in the return lifts it to 1.
    if (k % 2 == 0)
        k -= 1;
    return int(std::max<long long>(k, 1));
}

void DrawRightAxisLine(TChart *chart, QWidget *host, const QColor &color, bool shorten)
{
    // The condition keeps rightAxis() from being called on a null chart; drawAxisLine then returns
    // on the null.
    drawAxisLine(chart, chart ? chart->rightAxis() : nullptr, host, color, shorten);
}

void DrawLeftAxisLine(TChart *chart, QWidget *host, const QColor &color, bool shorten)
{
    drawAxisLine(chart, chart ? chart->leftAxis() : nullptr, host, color, shorten);
}

namespace {

// Draws an axis' custom items through `text` (what to write for an item), each at `x(text)` centred on
// its value, by the one rule: an item whose text would leave the chart or touch one drawn before it is
// left out; the items marked keep are drawn first.
template <class TextOf, class XOf>
void drawItemLabels(TChart *chart, TChartAxis *axis, const QColor &up, const QColor &down, double reference,
                    TextOf textOf, XOf xOf)
{
    TCanvas *c = chart->canvas();
    // The font must be set before the loop, because the text sizes there, and those a caller's xOf
    // measures, come from this canvas.
    c->font.font = axis->labelsFont().font;
    const QRect room = chart->rect();
    TTextBoxes placed;
    const int n = int(axis->items().size());
    // The first pass places the keep items and the second fits the others around them, so the
    // order in the list decides only within each group.
    for (bool keep : {true, false})
        for (int i = 0; i < n; ++i) {
            const TAxisLabelItem &item = axis->items()[size_t(i)];
            if (item.keep != keep)
                continue;
            // The height and the colour both come from the item's own text, even when textOf
            // writes something else. An item that is not a number is treated as 0.
            const double v = itemValue(item.text);
            const QString text = textOf(item.text, v);
            const int h = c->textHeight(text);
            const QRect box(xOf(text), axis->calcYPosValue(v) - h / 2, c->textWidth(text), h);
            if (text.isEmpty() || !room.contains(box) || !placed.isFree(box))
                continue;
            // Only a drawn label takes its box, so one that was left out blocks nothing after it.
            placed.take(box);
            c->font.color = colourAgainst(v, reference, up, down);
            c->textOut(box.left(), box.top(), text);
        }
}

} // namespace

void DrawPriceAxisLabels(TChart *chart, const QColor &up, const QColor &down, double reference)
{
    if (!chart || !chart->canvas() || !chart->leftAxis())
        return;
    TChartAxis *axis = chart->leftAxis();
    TCanvas *c = chart->canvas();
    // The item text is written unchanged and right-aligned to the inner edge of the label area:
    // with a margin of 5, labels 50 wide and a text of 30, it starts at 25.
    drawItemLabels(
        chart, axis, up, down, reference, [](const QString &item, double) { return item; },
        [&](const QString &text) { return chart->marginLeft() + axis->labelsSize() - c->textWidth(text); });
}

void DrawPercentAxisLabels(TChart *chart, const QColor &up, const QColor &down, double reference)
{
    if (!chart || !chart->canvas() || !chart->rightAxis())
        return;
    // Without a reference there is no percentage to show: draw nothing rather than divide by 0.
    if (reference == 0 || !std::isfinite(reference))
        return;
    TChartAxis *axis = chart->rightAxis();
    const int x = chart->width() - chart->marginRight() - axis->labelsSize();
    // Each percentage stands at the height of the left-hand value it comes from: against a
    // reference of 100, an item of 110 is written as a rise of 10 percent at the height of 110.
    drawItemLabels(
        chart, axis, up, down, reference,
        [&](const QString &, double v) {
            return chartFormatFloat(QStringLiteral("+0.00%;-0.00%"), (v - reference) * 100 / reference);
        },
        [x](const QString &) { return x; });
}

void ClearAllSeries(TChart *chart)
{
    if (!chart)
        return;
    for (int i = 0; i <= chart->seriesCount() - 1; ++i)
        chart->series(i)->clear();
}

void ClearNonEmptySeries(TChart *chart)
{
    if (!chart)
        return;
    const int n = chart->seriesCount();
    for (int i = 0; i < n; ++i) {
        try {
            TChartSeries *s = chart->series(i);
            if (s && s->count() > 0)
                s->clear();
        } catch (...) {
            // one series that fails to clear must not keep the others full
        }
    }
}

void FreeAllSeries(TChart *chart)
{
    if (chart)
        chart->freeAllSeries();
}

void SendSeriesToBack(TChart *chart, const QString &name)
{
    if (!chart || !chart->parentWidget() || name.isEmpty())
        return;
    for (int p = 0; p < chart->seriesCount(); ++p) {
        if (chart->series(p)->name() == name) {
            // The match trades places with the first series instead of pushing the others along:
            // of A, B, C, sending C back gives C, B, A. Only the first series of that name is
            // moved.
            if (p > 0)
                chart->exchangeSeries(p, 0);
            return;
        }
    }
}

void DrawRightSeparator(TPaintBox *paintBox, const QColor &color, int offset)
{
    // Needed here because the width is read before drawSeparator makes its own checks.
    if (!paintBox)
        return;
    // The offset counts from the right edge, and a negative one acts as 0. In a box 200 wide, an
    // offset of 1 draws at x = 199, the last column.
    drawSeparator(paintBox, color, paintBox->width() - std::max(offset, 0));
}

void DrawLeftSeparator(TPaintBox *paintBox, const QColor &color, int offset)
{
    drawSeparator(paintBox, color, std::max(offset, 0));
}

void ShowSeriesValueLabel(QWidget *form, QLabel *label, TChartSeries *series, int index, const QString &pattern, int extra)
{
    if (!label)
        return;
    // From here on each failure hides the label, so it cannot go on showing the value of an
    // earlier call.
    if (!form || !series) {
        label->hide();
        return;
    }
    const int n = series->count();
    if (n == 0 || index < 0 || index >= n || !series->active()) {
        label->hide();
        return;
    }
    try {
        const double v = series->yValue(index);
        // The first point has no predecessor and is compared with itself, which gives the upward
        // arrow.
        const double p = (index >= 1 && n >= 2) ? series->yValue(index - 1) : v;
        // An unchanged value also points up, and the small tolerance keeps rounding noise from
        // turning the arrow down.
        const QString arrow = v >= p - 0.00000001 ? QStringLiteral("↑") : QStringLiteral("↓");
        const QString fmt = pattern.isEmpty() ? QStringLiteral("0.00") : pattern;
        label->setText(series->title() + ":" + chartFormatFloat(fmt, v) + arrow);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, series->color());
        label->setPalette(pal);
        label->setVisible(true);
        // Comes after setText because the width is measured from the text the label holds.
        FitLabelWidth(form, label, extra);
    } catch (...) {
        label->hide();
    }
}

void FitLabelWidth(QWidget *form, QLabel *label, int extra)
{
    if (!form || !label)
        return;
    label->setFixedWidth(QFontMetrics(label->font()).horizontalAdvance(label->text()) + extra);
}

int ValueLabelsWidth(const QFont &font, const QString &pattern, double lo, double hi, double increment)
{
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return 0;
    const QFontMetrics fm(font);
    auto width = [&](double v) { return fm.horizontalAdvance(chartFormatFloat(pattern, v)); };
    int w = std::max(width(lo), width(hi));
    // Beyond 200 steps only the two ends are measured, which bounds the work when the increment is
    // tiny against the range. Reversed or equal ends skip the loop as well.
    if (hi > lo && increment > 0 && std::isfinite(increment) && (hi - lo) / increment <= 200) {
        // Starts at the first multiple of the increment at or above lo: from 0.7 in steps of 0.5
        // the labels measured are 1.0, 1.5 and so on.
        const double first = std::ceil(lo / increment) * increment;
        for (double v = first; v < hi; v += increment)
            w = std::max(w, width(v));
    }
    return w;
}

// The pointers are used unchecked, so none may be null. An axis with a non-finite end adds no
// width, and an empty list gives the larger of minimum and 4.
int LabelAreaWidth(std::span<const TChartAxis *const> axes, int minimum)
{
    int widest = 0;
    for (const TChartAxis *a : axes)
        widest = std::max(widest, ValueLabelsWidth(a->labelsFont().font, a->valueFormat(), a->minimum(), a->maximum(),
                                                   a->increment()));
    return std::max(minimum, widest + 4);
}

void FitAnnotationWidth(QWidget *form, TAnnotationTool *tool, int extra)
{
    if (!form || !tool)
        return;
    const QFont &f = tool->shape().font.font;
    tool->setWidth(QFontMetrics(f).horizontalAdvance(tool->text()) + extra);
}

void FitBarMarkRoom(TChartAxis *valueAxis, std::span<THorizBarSeries *const> series, int reservedBelow, int reservedAbove)
{
    if (!valueAxis)
        return;
    int below = 0, above = 0;
    for (THorizBarSeries *s : series) {
        if (!s || !s->marks().visible)
            continue;
        const QFont &font = s->marks().font.font;
        for (int i = 0; i < s->count(); ++i) {
            const double v = s->markValue(i);
            if (!std::isfinite(v))
                continue;
            const QString text = s->markText(i);
            if (text.isEmpty())
                continue;
            // A text 30 pixels wide with an arrow of 8 needs 42. Negative values claim room below
            // and all others, zero included, above; each side keeps its largest need.
            const int room = chartTextWidth(font, text) + 4 + std::max(0, s->marks().arrowLength);
            (v < 0 ? below : above) = std::max(v < 0 ? below : above, room);
        }
    }
    // Marks may take at most a third of the axis on either side; where they need more the chart
    // writes them inside their bars or leaves them out, and the bars keep their length.
    if (TChart *chart = valueAxis->parentChart()) {
        // An empty plot rectangle would make the cap 0 and remove all the room for marks, so the
        // axes are laid out first.
        if (chart->chartRect().isEmpty())
            chart->layoutAxes();
        const QRect plot = chart->chartRect();
        // The axis may cover only part of the plot, its positions being percentages: 50 to 100 of
        // a plot 600 wide is 300 pixels, so each side may take 100.
        const double span = (valueAxis->isHorizontal() ? plot.width() : plot.height()) *
                            (valueAxis->endPosition() - valueAxis->startPosition()) / 100.0;
        const int cap = std::max(0, int(span / 3));
        // Only the marks are capped; the reserved pixels are added afterwards in full.
        below = std::min(below, cap);
        above = std::min(above, cap);
    }
    // The offsets follow the values: an inverted axis puts them at its far ends itself.
    valueAxis->setMinimumOffset(reservedBelow + below);
    // Both offsets are written even when no mark is shown, so room from an earlier call does not
    // linger.
    valueAxis->setMaximumOffset(reservedAbove + above);
}
