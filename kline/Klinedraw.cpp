// Drawing a pass into the series: the candles, and each indicator id by its kind (Indicatorkinds.h),
// one point per bar; loops stop at the shortest vector read. A pass that follows the one the series hold (same
// contract, period and group, the series as that drawing left them) refills only from the first
// bar whose drawing differs: the live feed moves the newest bar, not the history.
#include "kline/Klinecore.h"
#include "kline/Indicatorkinds.h"
#include "kline/Klinetip.h"

#include "common/Commfun.h"
#include "platform/ThreadChecks.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Begins the update of a block's series and empties them from bar `from` on (all of them at 0);
// ends the updates on every exit.
class TFillBlock {
public:
    TFillBlock(const std::vector<TChartSeries *> &series, size_t from) : series_(series)
    {
        for (TChartSeries *s : series_)
            if (s) {
                s->beginUpdate();
                if (from == 0)
                    s->clear();
                else
                    s->keepPointsBefore(double(from));
            }
    }
    ~TFillBlock()
    {
        for (TChartSeries *s : series_)
            if (s)
                s->endUpdate();
    }
    TFillBlock(const TFillBlock &) = delete;
    TFillBlock &operator=(const TFillBlock &) = delete;

private:
    const std::vector<TChartSeries *> &series_;
};

template <class... V>
size_t shortest(size_t n, const V &...v)
{
    return std::min({n, size_t(v.size())...});
}

} // namespace

size_t TKlineCore::firstChangedBar(int id, const TKlinePass &a, const TKlinePass &b)
{
    using kline::FirstDifference;
    // Every point carries its bar's time code; the long and short marks stand a share of the
    // pass's range off their bars.
    const size_t times = FirstDifference(a.barTimes, b.barTimes);
    const size_t lows = std::min(FirstDifference(a.bars.Low, b.bars.Low), FirstDifference(a.bars.High, b.bars.High));
    size_t lines = 0;
    if (id == -1) {
        lines = std::min(lows, kline::FirstLineChange(a.bars, b.bars, &TKSeries::Open, &TKSeries::Close));
    } else if (const kline::TIndicatorKind *kind = kline::KindOf(id)) {
        lines = kind->firstChange(a, b);
        if (kind->band)
            lines = std::min({lines, a.range == b.range ? SIZE_MAX : 0, lows});
    }
    return std::min(times, lines);
}

bool TKlineCore::seriesAsDrawn() const
{
    size_t k = 0;
    auto same = [&](const TChartSeries *s) {
        return k < drawnCounts_.size() && drawnCounts_[k].first == s && drawnCounts_[k++].second == (s ? s->count() : 0);
    };
    if (!same(Series_K))
        return false;
    for (const auto &v : series_)
        for (const TChartSeries *s : v)
            if (!same(s))
                return false;
    return k == drawnCounts_.size();
}

void TKlineCore::noteDrawnSeries()
{
    drawnCounts_.clear();
    drawnCounts_.emplace_back(Series_K, Series_K ? Series_K->count() : 0);
    for (const auto &v : series_)
        for (const TChartSeries *s : v)
            drawnCounts_.emplace_back(s, s ? s->count() : 0);
}

void TKlineCore::DrawSeries()
{
    VT_ASSERT_GUI_THREAD();
    try {
        static const TKlinePass empty;
        const TKlinePass &p = pass_ ? *pass_ : empty;
        const TKSeries &bars = p.bars;
        const size_t n = bars.Close.size();
        // The pass the series hold, when they still hold it as drawn: only what moved is refilled.
        const TKlinePassPtr held = std::move(drawnPass_);
        const TKlinePass *before = held && pass_ && held->code == p.code && held->period == p.period &&
                                           held->groupKey == p.groupKey && seriesAsDrawn()
                                       ? held.get()
                                       : nullptr;
        auto fromBar = [&](int id) { return before ? firstChangedBar(id, *before, p) : 0; };
        if (const size_t from = fromBar(-1); Series_K && from != SIZE_MAX) {
            Series_K->beginUpdate();
            struct End {
                TChartSeries *s;
                ~End() { s->endUpdate(); }
            } end{Series_K};
            if (from == 0)
                Series_K->clear();
            else
                Series_K->keepPointsBefore(double(from));
            const size_t m = shortest(n, bars.Open, bars.High, bars.Low, p.labels);
            // The candles carry the time codes the bottom axis labels.
            for (size_t i = from; i < m; ++i)
                Series_K->addCandle(double(i), bars.Open[i], bars.High[i], bars.Low[i], bars.Close[i], p.labels[i]);
        }
        for (int id : kAllIndicatorIds) {
            if (FindIndicatorPane(indicatorGroups, groupKey, id) < 0)
                continue;
            const size_t from = fromBar(id);
            if (from == SIZE_MAX)
                continue;
            drawIndicator(id, p, from);
        }
        drawnPass_ = pass_;
        noteDrawnSeries();
        if (pass_ && p.code != drawnCode_) {
            drawnCode_ = p.code;
            using namespace std::chrono;
            PublishState("vtCodeDrawnMs", duration<double, std::milli>(steady_clock::now().time_since_epoch()).count());
            PublishState("vtDrawnCode", QString::fromStdString(drawnCode_));
        }
        const bool drawn = Series_K && Series_K->count() > 0;
        PublishState("vtLastBarClose", drawn ? Series_K->closeValues().back() : 0.0);
        PublishState("vtLastBarTime", drawn && !p.barTimes.empty() ? QString::fromStdString(p.barTimes.back()) : QString());
        // The newest bars (time, close), for a script that holds a chart's recent bars to the market's.
        QVariantList recent;
        for (size_t i = p.barTimes.size() > 4 ? p.barTimes.size() - 4 : 0;
             drawn && i < p.barTimes.size() && i < bars.Close.size(); ++i)
            recent.push_back(QVariantMap{{QStringLiteral("time"), QString::fromStdString(p.barTimes[i])},
                                         {QStringLiteral("close"), bars.Close[i]}});
        PublishState("vtRecentBars", recent);
        if (tipPanel && pass_ && held != pass_)
            tipPanel->FitTo(p.bars, tipPriceFormat());
        if (!CrosshairOn()) {
            ShowLabelAt(int(n) - 1);
            if (onShowLabelAt)
                onShowLabelAt(int(n) - 1);
        } else {
            // A refresh keeps the crosshair's bar by its time, another period its place from the newest.
            followCrosshair(held.get());
        }
    } catch (...) {
        drawnPass_.reset();
        WriteErrorLog(settings_.logPrefix + "draw series> ");
    }
}

void TKlineCore::drawIndicator(int id, const TKlinePass &p, size_t from)
{
    const std::vector<TChartSeries *> &v = series_[size_t(id)];
    const kline::TIndicatorKind *kind = kline::KindOf(id);
    if (v.empty() || !kind)
        return;
    TFillBlock block(v, from);
    const kline::TDrawKit kit(v, p, from, Theme(), FindIndicatorPane(indicatorGroups, groupKey, id),
                              settings_.markOffsetShare * p.range, settings_.markPriceFactors);
    kind->draw(kit);
}
