/*
 * Zooms a chart's bottom axis and derives visible extremes and candle widths from the range it
 * shows. The zoom calls move only the left bound, and the measuring calls read the range afresh,
 * so they must follow a zoom to reflect it. Two further helpers empty a chart's series and change
 * their order. A null chart is accepted throughout.
 */
#include "kline/Klinechartcalls.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace kline::cc {

void ShrinkBottomAxis(TChart *chart)
{
    if (!chart || !chart->bottomAxis())
        return;
    TChartAxis *a = chart->bottomAxis();
    const double lo = a->minimum(), hi = a->maximum();
    a->setAutomatic(false);
    const double m = lo + 10;
    // Narrows only while more than 10 units remain: 0 to 30 becomes 10 to 30, but 0 to 20 stays.
    // The other branch still writes the old bounds, now as a fixed range.
    if (hi - 10 > m)
        a->setMinMax(m, hi);
    else
        a->setMinMax(lo, hi);
}

void ExtendBottomAxis(TChart *chart)
{
    if (!chart || !chart->bottomAxis())
        return;
    TChartAxis *a = chart->bottomAxis();
    const double lo = a->minimum(), hi = a->maximum();
    a->setAutomatic(false);
    const double m = lo - 10;
    // A step that would pass zero is dropped, not shortened: a left bound of 15 goes to 5, while 5
    // stays at 5.
    if (m >= 0 && m < hi)
        a->setMinMax(m, hi);
    else
        a->setMinMax(lo, hi);
}

namespace {
template <bool Max> double chartVisible(TChart *chart)
{
    // This start value is also the result when no point is in view, so callers must expect plus or
    // minus DBL_MAX.
    double best = Max ? -DBL_MAX : DBL_MAX;
    if (!chart || !chart->bottomAxis())
        return best;
    const double lo = chart->bottomAxis()->minimum(), hi = chart->bottomAxis()->maximum();
    for (int k = 0; k < chart->seriesCount(); ++k) {
        TChartSeries *s = chart->series(k);
        if (!s || s->tag() < 0)
            continue;
        const auto &x = s->xValues();
        for (int i = 0; i < s->count(); ++i) {
            if (x[size_t(i)] < lo || x[size_t(i)] > hi)
                continue;
            const double v = Max ? s->maxValueAt(i) : s->minValueAt(i);
            if (Max ? best < v : v < best)
                best = v;
        }
    }
    return best;
}

template <bool Max> double seriesVisible(TChartSeries *s)
{
    if (!s || !s->parentChart() || s->count() == 0)
        return 0;
    TChartAxis *h = s->getHorizAxis();
    if (!h)
        return 0;
    const double lo = h->minimum(), hi = h->maximum();
    // Here a series with points but none in view yields an infinity, whereas one without points,
    // chart or axis yields 0. A NaN value fails the comparison below and is ignored.
    double best = Max ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    const auto &x = s->xValues();
    for (int i = 0; i < s->count(); ++i) {
        if (x[size_t(i)] < lo || x[size_t(i)] > hi)
            continue;
        const double v = Max ? s->maxValueAt(i) : s->minValueAt(i);
        if (Max ? best < v : v < best)
            best = v;
    }
    return best;
}
} // namespace

double GetChartVisibleMax(TChart *chart) { return chartVisible<true>(chart); }
double GetChartVisibleMin(TChart *chart) { return chartVisible<false>(chart); }
double GetSeriesVisibleMax(TChartSeries *s) { return seriesVisible<true>(s); }
double GetSeriesVisibleMin(TChartSeries *s) { return seriesVisible<false>(s); }

int CalcCandleWidth(TChart *chart, TChartSeries *series)
{
    if (!chart || !series || !chart->bottomAxis())
        return 1;
    double lo = chart->bottomAxis()->minimum(), hi = chart->bottomAxis()->maximum();
    if (lo > hi)
        std::swap(lo, hi);
    // Both end bars count, so 0 to 119 is 120 bars. With a plot of 1000 that gives 1000 / 120 *
    // 0.8 = 6.67, cut to 6. More bars get a larger share of gap, and the width never falls below
    // 1.
    const double bars = std::max(1.0, std::floor(hi - lo) + 1);
    const double gap = bars > 500 ? 0.4 : bars > 200 ? 0.3 : 0.2;
    const int plot = std::max(10, chart->width() - chart->marginLeft() - chart->marginRight() - 37);
    return std::max(1, int(plot / bars * (1 - gap)));
}

void ClearNonEmptySeries(TChart *chart)
{
    if (!chart)
        return;
    const int n = chart->seriesCount();
    for (int i = 0; i < n; ++i) {
        TChartSeries *s = chart->series(i);
        if (s && s->count() > 0) {
            // Caught for each series separately, so one that throws does not keep the rest from
            // being emptied.
            try {
                s->clear();
            } catch (...) {
            }
        }
    }
}

void SendSeriesToBack(TChart *chart, const QString &name)
{
    if (!chart || name.isEmpty())
        return;
    for (int i = 0; i < chart->seriesCount(); ++i)
        if (chart->series(i)->name() == name) {
            // Only the first series of that name moves, and one already in front of the list needs
            // no exchange.
            if (i > 0)
                chart->exchangeSeries(i, 0);
            return;
        }
}

} // namespace kline::cc
