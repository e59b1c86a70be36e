// Drawing a pass into the series: the candles and one block per indicator id, one point per bar;
// loops stop at the shortest vector read. A pass that follows the one the series hold (same
// contract, period and group, the series as that drawing left them) refills only from the first
// bar whose drawing differs: the live feed moves the newest bar, not the history.
#include "kline/Klinecore.h"
#include "kline/Klinetip.h"

#include "common/Commfun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <type_traits>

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

// The first index where two lines differ (numbers as stored), the shorter length when one runs on,
// SIZE_MAX when they are the same.
template <class T> size_t firstDifference(const std::vector<T> &a, const std::vector<T> &b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
        if (n > 0 && std::memcmp(a.data(), b.data(), n * sizeof(T)) != 0)
            while (std::memcmp(&a[i], &b[i], sizeof(T)) == 0)
                ++i;
        else
            i = n;
    } else {
        while (i < n && a[i] == b[i])
            ++i;
    }
    return i < n || a.size() != b.size() ? i : SIZE_MAX;
}

// The first bar from which a line of `Lines` differs between two passes.
template <class Lines, class... M> size_t firstLineChange(const Lines &a, const Lines &b, M... members)
{
    return std::min({SIZE_MAX, firstDifference(a.*members, b.*members)...});
}

template <class... V> size_t shortest(size_t n, const V &...v) { return std::min({n, size_t(v.size())...}); }

const QString kNoLabel;

} // namespace

size_t TKlineCore::firstChangedBar(int id, const TKlinePass &a, const TKlinePass &b)
{
    // Every point carries its bar's time code; the long and short marks stand a share of the
    // pass's range off their bars.
    const size_t times = firstDifference(a.barTimes, b.barTimes);
    const size_t marks = a.range == b.range ? SIZE_MAX : 0;
    const size_t lows = std::min(firstDifference(a.bars.Low, b.bars.Low), firstDifference(a.bars.High, b.bars.High));
    auto withMarks = [&](size_t lines) { return std::min({lines, marks, lows}); };
    size_t lines = SIZE_MAX;
    switch (id) {
    case -1:
        lines = std::min(lows, firstLineChange(a.bars, b.bars, &TKSeries::Open, &TKSeries::Close));
        break;
    case itKMA:
        lines = firstLineChange(a.kmaLines, b.kmaLines, &TKmaLines::Ema1, &TKmaLines::Ema2, &TKmaLines::Ema3,
                                &TKmaLines::Ema4, &TKmaLines::Ema5, &TKmaLines::Ema6);
        break;
    case itDKX:
        lines = withMarks(firstLineChange(a.dkxLines, b.dkxLines, &TDkxLines::Line, &TDkxLines::Rising));
        break;
    case itXL:
        lines = withMarks(firstLineChange(a.xlLines, b.xlLines, &TXlLines::Fast, &TXlLines::Slow, &TXlLines::Spread,
                                          &TXlLines::Above));
        break;
    case itHLBD:
        lines = withMarks(firstLineChange(a.hlbdLines, b.hlbdLines, &THlbdLines::Trend, &THlbdLines::TrendPrev,
                                          &THlbdLines::Fast, &THlbdLines::Lower, &THlbdLines::Upper,
                                          &THlbdLines::Rising));
        break;
    case itLB:
        lines = withMarks(firstLineChange(a.lbLines, b.lbLines, &TLbLines::Fast, &TLbLines::Slow, &TLbLines::Above));
        break;
    case itBOLL:
        lines = firstLineChange(a.bollLines, b.bollLines, &TBollLines::Mid, &TBollLines::Upper, &TBollLines::Lower);
        break;
    case itMACD:
        lines = firstLineChange(a.macdLines, b.macdLines, &TMacdLines::Dif, &TMacdLines::Dea, &TMacdLines::Macd);
        break;
    case itSSCC:
        lines = firstLineChange(a.ssccLines, b.ssccLines, &TSsccLines::LongSide, &TSsccLines::ShortSide,
                                &TSsccLines::Net);
        break;
    case itLMSJ:
        lines = firstLineChange(a.lmsjLines, b.lmsjLines, &TLmsjLines::MacdLong, &TLmsjLines::KdjLong,
                                &TLmsjLines::RsiLong, &TLmsjLines::KdjLong2, &TLmsjLines::AvgLong,
                                &TLmsjLines::MomentumLong, &TLmsjLines::LongRun, &TLmsjLines::ShortRun,
                                &TLmsjLines::BullCount);
        break;
    case itJHQS:
        lines = firstLineChange(a.jhqsLines, b.jhqsLines, &TJhqsLines::Swing, &TJhqsLines::CrossUp,
                                &TJhqsLines::CrossDown, &TJhqsLines::ShortLine, &TJhqsLines::LongLine,
                                &TJhqsLines::TopZone, &TJhqsLines::LowZone, &TJhqsLines::BottomSignal);
        break;
    case itBDFX:
        lines = firstLineChange(a.bdfxLines, b.bdfxLines, &TBdfxLines::Macd, &TBdfxLines::Slow, &TBdfxLines::Position,
                                &TBdfxLines::Fast, &TBdfxLines::Stoch, &TBdfxLines::Dif);
        break;
    case itVOL:
        lines = std::min(firstDifference(a.bars.Volume, b.bars.Volume), firstDifference(a.bars.Close, b.bars.Close));
        break;
    case itZJ:
    case itZJ_TD:
    case itZJ_D:
    case itZJ_S:
        lines = firstLineChange(a.fundFlowLines, b.fundFlowLines, &TFundFlowLines::Money1, &TFundFlowLines::Money2,
                                &TFundFlowLines::Money3);
        break;
    case itXLC:
        lines = firstDifference(a.blLines.Divergence, b.blLines.Divergence);
        break;
    case itEXHY:
        lines = firstLineChange(a.exhyLines, b.exhyLines, &TExhyLines::Line, &TExhyLines::Mirror, &TExhyLines::JLong);
        break;
    default:
        lines = 0;
        break;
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
    try {
        static const TKlinePass empty;
        const TKlinePass &p = pass_ ? *pass_ : empty;
        const TKSeries &bars = p.bars;
        const size_t n = bars.Close.size();
        // The pass the series hold, when they still hold it as drawn: only what moved is refilled.
        const TKlinePassPtr held = std::move(drawnPass_);
        const TKlinePass *before =
            held && pass_ && held->code == p.code && held->period == p.period && held->groupKey == p.groupKey &&
                    seriesAsDrawn()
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
            drawIndicator(id, p, bars, from);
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
        for (size_t i = p.barTimes.size() > 4 ? p.barTimes.size() - 4 : 0; drawn && i < p.barTimes.size() && i < bars.Close.size(); ++i)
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

void TKlineCore::drawIndicator(int id, const TKlinePass &p, const TKSeries &bars, size_t from)
{
    const std::vector<TChartSeries *> &v = series_[size_t(id)];
    if (v.empty())
        return;
    TFillBlock block(v, from);
    const TThemeColors &t = Theme();
    const std::vector<QString> &lb = p.labels;
    const QColor def;
    auto S = [&](size_t k) { return k < v.size() ? v[k] : nullptr; };
    auto add = [](TChartSeries *s, size_t i, double y, const QString &label, const QColor &c) {
        if (s)
            s->addXY(double(i), y, label, c);
    };
    auto candle = [](TChartSeries *s, size_t i, double o, double h, double l, double c) {
        if (auto *cs = static_cast<TCandleSeries *>(s))
            cs->addCandle(double(i), o, h, l, c, kNoLabel);
    };
    auto highLow = [](TChartSeries *s, size_t i, double h, double l, const QString &label, const QColor &c) {
        if (auto *hs = static_cast<THighLowSeries *>(s))
            hs->addHighLow(double(i), h, l, label, c);
    };
    // Long and short marks where the state flag turns; a fixed resting value elsewhere.
    const double offset = settings_.markOffsetShare * p.range;
    const auto factors = settings_.markPriceFactors;
    auto marks = [&](TChartSeries *longS, TChartSeries *shortS, const TFlags &f, size_t i) {
        double yl = -100, ys = -100;
        if (i >= 1 && i < f.size() && i < bars.Low.size() && i < bars.High.size()) {
            if (!f[i - 1] && f[i])
                yl = factors ? bars.Low[i] * factors->first : bars.Low[i] - offset;
            else if (f[i - 1] && !f[i])
                ys = factors ? bars.High[i] * factors->second : bars.High[i] + offset;
        }
        add(longS, i, yl, lb[i], def);
        add(shortS, i, ys, lb[i], def);
    };
    auto changeBar = [&](TChartSeries *s, const TSeries &line, size_t i) {
        if (i == 0) {
            highLow(s, 0, line[0], line[0], lb[0], def);
            return;
        }
        const double d = line[i] - line[i - 1];
        highLow(s, i, line[i], line[i] + d, lb[i], d >= 0 ? t.kup_color : t.kdown_color);
    };

    switch (id) {
    case itKMA: {
        const TKmaLines &r = p.kmaLines;
        const TSeries *lines[6] = {&r.Ema1, &r.Ema2, &r.Ema3, &r.Ema4, &r.Ema5, &r.Ema6};
        for (int k = 0; k < 6; ++k) {
            const size_t m = shortest(r.Ema1.size(), *lines[k], lb);
            for (size_t i = from; i < m; ++i)
                add(S(size_t(k)), i, (*lines[k])[i], lb[i], def);
        }
        break;
    }
    case itDKX: {
        const TDkxLines &r = p.dkxLines;
        const size_t m = shortest(r.Line.size(), r.Rising, lb);
        for (size_t i = from; i < m; ++i) {
            add(S(1), i, r.Line[i], lb[i], r.Rising[i] ? t.fuchsia_color : t.lime_color);
            add(S(0), i, 100, lb[i], r.Rising[i] ? t.series_bg_up : t.series_bg_down);
            marks(S(2), S(3), r.Rising, i);
        }
        break;
    }
    case itXL: {
        const TXlLines &r = p.xlLines;
        const size_t m = shortest(r.Fast.size(), r.Slow, r.Spread, r.Above, lb);
        for (size_t i = from; i < m; ++i) {
            const bool up = r.Spread[i] >= 0;
            add(S(1), i, r.Fast[i], lb[i], def);
            add(S(2), i, r.Slow[i], lb[i], up ? t.fuchsia_color : t.lime_color);
            add(S(0), i, 100, lb[i], up ? t.series_bg_up : t.series_bg_down);
            marks(S(3), S(4), r.Above, i);
        }
        break;
    }
    case itHLBD: {
        const THlbdLines &r = p.hlbdLines;
        const size_t m = shortest(r.Trend.size(), r.TrendPrev, r.Fast, r.Lower, r.Upper, r.Rising, lb);
        for (size_t i = from; i < m; ++i) {
            add(S(1), i, r.Fast[i], lb[i], def);
            add(S(0), i, 100, lb[i], r.Fast[i] >= r.Trend[i] ? t.series_bg_up : t.series_bg_down);
            const double a = r.Lower[i], b = r.Upper[i];
            const double hi = a >= b ? a : b, lo = a >= b ? b : a;
            if (r.Trend[i] >= r.TrendPrev[i])
                candle(S(2), i, lo, hi, lo, hi);
            else
                candle(S(2), i, hi, hi, lo, lo);
            marks(S(3), S(4), r.Rising, i);
        }
        break;
    }
    case itLB: {
        const TLbLines &r = p.lbLines;
        const size_t m = shortest(r.Fast.size(), r.Slow, r.Above, lb);
        // Over the candles a turn is marked at the bar's price; on a pane of its own, whose value
        // axis reads the lines' scale (0 .. 100), at the two lines where they cross.
        const bool ownPane = FindIndicatorPane(indicatorGroups, groupKey, itLB) > 0;
        constexpr double kLineMarkOffset = 0.015 * 100;
        for (size_t i = from; i < m; ++i) {
            const bool up = r.Fast[i] >= r.Slow[i];
            add(S(1), i, r.Fast[i], lb[i], def);
            add(S(2), i, r.Slow[i], lb[i], up ? t.kup_color : t.kdown_color);
            add(S(0), i, 100, lb[i], up ? t.series_bg_up : t.series_bg_down);
            if (!ownPane) {
                marks(S(3), S(4), r.Above, i);
                continue;
            }
            double yl = -100, ys = -100;
            if (i >= 1 && !r.Above[i - 1] && r.Above[i])
                yl = std::min(r.Fast[i], r.Slow[i]) - kLineMarkOffset;
            else if (i >= 1 && r.Above[i - 1] && !r.Above[i])
                ys = std::max(r.Fast[i], r.Slow[i]) + kLineMarkOffset;
            add(S(3), i, yl, lb[i], def);
            add(S(4), i, ys, lb[i], def);
        }
        break;
    }
    case itBOLL: {
        const TBollLines &r = p.bollLines;
        const size_t m = shortest(r.Mid.size(), r.Upper, r.Lower, lb);
        for (size_t i = from; i < m; ++i) {
            if (!std::isnan(r.Mid[i]))
                add(S(0), i, r.Mid[i], lb[i], def);
            if (!std::isnan(r.Upper[i]))
                add(S(1), i, r.Upper[i], lb[i], def);
            if (!std::isnan(r.Lower[i]))
                add(S(2), i, r.Lower[i], lb[i], def);
        }
        break;
    }
    case itMACD: {
        const TMacdLines &r = p.macdLines;
        const size_t m = shortest(r.Dif.size(), r.Dea, r.Macd, lb);
        for (size_t i = from; i < m; ++i) {
            QColor c1 = def, c2 = def, c3 = t.kup_color;
            if (i >= 1) {
                c1 = r.Dif[i] >= r.Dif[i - 1] ? t.red_color : t.lime_color;
                c2 = r.Dea[i] >= r.Dea[i - 1] ? t.yellow_color : t.aqua_color;
                const bool rising = r.Macd[i] >= r.Macd[i - 1];
                if (r.Macd[i] >= 0)
                    c3 = rising ? t.kup_color : t.yellow_color;
                else
                    c3 = rising ? t.fuchsia_color : t.kdown_color;
            }
            add(S(0), i, r.Dif[i], lb[i], c1);
            add(S(1), i, r.Dea[i], lb[i], c2);
            add(S(2), i, r.Macd[i], lb[i], c3);
        }
        break;
    }
    case itSSCC: {
        const TSsccLines &r = p.ssccLines;
        const size_t m = shortest(r.LongSide.size(), r.ShortSide, r.Net, lb);
        for (size_t i = from; i < m; ++i) {
            add(S(0), i, r.LongSide[i] / 1000, lb[i], def);
            add(S(1), i, r.ShortSide[i] / 1000, lb[i], def);
            add(S(2), i, r.Net[i] / 1000, lb[i], def);
        }
        break;
    }
    case itLMSJ: {
        const TLmsjLines &r = p.lmsjLines;
        const TFlags *rows[6] = {&r.MacdLong, &r.KdjLong, &r.RsiLong, &r.KdjLong2, &r.AvgLong, &r.MomentumLong};
        const size_t m = shortest(r.MacdLong.size(), r.KdjLong, r.RsiLong, r.KdjLong2, r.AvgLong, r.MomentumLong,
                                  r.LongRun, r.ShortRun, r.BullCount, lb);
        for (size_t i = from; i < m; ++i) {
            for (int k = 0; k < 6; ++k)
                add(S(size_t(k)), i, k + 1, lb[i], (*rows[k])[i] ? t.kup_color : t.kdown_color);
            add(S(7), i, 0, lb[i], r.LongRun[i] ? t.kup_color2 : t.form_color);
            add(S(6), i, 7, lb[i], r.ShortRun[i] ? t.kdown_color2 : t.form_color);
            add(S(8), i, double(r.BullCount[i]), lb[i], def);
        }
        break;
    }
    case itJHQS: {
        const TJhqsLines &r = p.jhqsLines;
        const size_t m = shortest(r.Swing.size(), r.CrossUp, r.CrossDown, r.ShortLine, r.LongLine, r.TopZone,
                                  r.LowZone, r.BottomSignal, lb);
        for (size_t i = from; i < m; ++i) {
            const double up = r.Swing[i] + 7, dn = r.Swing[i] - 7;
            add(S(0), i, r.Swing[i], lb[i], i == 0 ? def : (r.Swing[i] >= r.Swing[i - 1] ? t.kup_color : t.kdown_color));
            add(S(1), i, r.ShortLine[i], lb[i], def);
            add(S(2), i, r.LongLine[i], lb[i], def);
            if (r.CrossUp[i] > 0)
                candle(S(3), i, dn, up, dn, up);
            else
                candle(S(3), i, -190, -190, -190, -190);
            if (r.CrossDown[i] > 0)
                candle(S(4), i, dn, up, dn, up);
            else
                candle(S(4), i, -190, -190, -190, -190);
            if (r.TopZone[i])
                candle(S(5), i, 94, 102, 94, 102);
            else
                candle(S(5), i, 190, 190, 190, 190);
            if (r.LowZone[i])
                candle(S(6), i, 7, 7, 0, 0);
            else
                candle(S(6), i, -190, -190, -190, -190);
            if (r.BottomSignal[i])
                candle(S(7), i, 0, 0, -5, -5);
            else
                candle(S(7), i, -190, -190, -190, -190);
        }
        break;
    }
    case itBDFX: {
        // Series order: BDFX_3, BDFX_1, BDFX_2, BDFX_4, BDFX_5, BDFX_6.
        const TBdfxLines &r = p.bdfxLines;
        const size_t m = shortest(r.Dif.size(), r.Macd, r.Slow, r.Position, r.Fast, r.Stoch, lb);
        for (size_t i = from; i < m; ++i) {
            const double a = r.Position[i], b = r.Fast[i];
            if (a > b)
                candle(S(1), i, b - 50, a - 50, b - 50, a - 50);
            else
                candle(S(1), i, b - 50, b - 50, a - 50, a - 50);
            add(S(2), i, r.Slow[i], lb[i], t.white_color);
            QColor c3 = t.kup_color;
            if (i >= 1) {
                const bool rising = r.Macd[i] >= r.Macd[i - 1];
                c3 = r.Macd[i] >= 0 ? (rising ? t.kup_color : t.yellow_color) : (rising ? t.gray_color : t.kdown_color);
            }
            add(S(0), i, r.Macd[i], lb[i], c3);
            add(S(3), i, r.Stoch[i] - 50, lb[i], t.white_color);
            const bool top = i >= 1 && r.Stoch[i - 1] > 90 && r.Stoch[i] <= 90;
            const bool bottom = i >= 1 && r.Stoch[i - 1] < 10 && r.Stoch[i] >= 10;
            add(S(4), i, top ? 35 : 60, lb[i], def);
            add(S(5), i, bottom ? -35 : -60, lb[i], def);
        }
        break;
    }
    case itVOL: {
        const size_t m = shortest(bars.Close.size(), bars.Volume, lb);
        for (size_t i = from; i < m; ++i)
            add(S(0), i, double(bars.Volume[i]), lb[i], def);
        break;
    }
    case itZJ: {
        const TFundFlowLines &r = p.fundFlowLines;
        const TSeries *lines[3] = {&r.Money1, &r.Money2, &r.Money3};
        const size_t m = shortest(r.Money1.size(), r.Money2, r.Money3, lb);
        for (size_t i = from; i < m; ++i)
            for (size_t k = 0; k < 3; ++k) {
                add(S(k), i, (*lines[k])[i], lb[i], def);
                changeBar(S(k + 3), *lines[k], i);
            }
        break;
    }
    case itZJ_TD:
    case itZJ_D:
    case itZJ_S: {
        const TFundFlowLines &r = p.fundFlowLines;
        const TSeries &line = id == itZJ_TD ? r.Money1 : id == itZJ_D ? r.Money2 : r.Money3;
        const size_t m = shortest(line.size(), lb);
        for (size_t i = from; i < m; ++i) {
            add(S(0), i, line[i], lb[i], def);
            changeBar(S(1), line, i);
        }
        break;
    }
    case itXLC: {
        const TSeries &d = p.blLines.Divergence;
        const size_t m = shortest(d.size(), lb);
        for (size_t i = from; i < m; ++i)
            add(S(0), i, d[i], lb[i], d[i] >= 0 ? t.kup_color : t.kdown_color);
        break;
    }
    case itEXHY: {
        const TExhyLines &r = p.exhyLines;
        const size_t m = shortest(r.Line.size(), r.Mirror, r.JLong, lb);
        const QColor blue(Qt::blue);
        for (size_t i = from; i < m; ++i) {
            const QColor c = std::abs(r.Line[i] - r.Mirror[i]) <= 10 ? t.series_dh_color : blue;
            add(S(0), i, r.Line[i], lb[i], c);
            add(S(1), i, r.Mirror[i], lb[i], c);
            if (r.Line[i] < 5) {
                const double d = 5 - r.Line[i];
                highLow(S(2), i, 2 * d, -2 * d, lb[i], def);
            } else {
                highLow(S(2), i, 0, 0, lb[i], def);
            }
            add(S(3), i, r.JLong[i], lb[i], def);
            const bool top = i >= 1 && r.JLong[i - 1] > 85 && r.JLong[i] <= 85;
            const bool bottom = i >= 1 && r.JLong[i - 1] < 10 && r.JLong[i] >= 10;
            add(S(4), i, top ? 60 : 120, lb[i], def);
            add(S(5), i, bottom ? -60 : -120, lb[i], def);
        }
        break;
    }
    default:
        break;
    }
}
