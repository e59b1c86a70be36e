// The indicators drawn over the price candles: the moving averages, the four trend indicators
// (a background band, their lines and the long and short marks at their turns) and the Bollinger
// bands.
#include "kline/Indicatorkinds.h"

#include <cmath>

namespace kline {
namespace {

// For ASCII text such as series names. Latin-1 turns each byte into one character, so a Chinese
// title passed here would come out garbled; those go through U.
QString S(const char *s)
{
    return QString::fromLatin1(s);
}
QString U(const char *s)
{
    return QString::fromUtf8(s);
}
// Handed to k.line for a line whose colour changes from bar to bar. Draw then passes a colour with
// each point, where the one-colour lines pass k.def.
const auto eachPoint = [](TChartSeries *s) { s->setColorEachPoint(true); };

// Six moving averages of the close. Build, theme and draw each walk them in the same order, so
// slot j holds Ema(j + 1) throughout; a change of order in one of them must be made in the others
// too.
class TKmaKind : public TRecordedKind<TKmaLines, &TKlinePass::kmaLines> {
public:
    TKmaKind() { axisLabels = TAxisLabels::Price; }
    void compute(const TKFormula &f, const TKSeries &b, const TKlinePassInput &, TKlinePass &p) const override
    {
        f.CalcKmaInto(b.Close, 5, 10, 20, 30, 60, 120, p.kmaLines);
    }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override
    {
        // The fields listed are the ones draw reads. A field that is drawn but not listed here
        // could differ between two passes without counting as a change, so extend both together.
        return FirstLineChange(a.kmaLines, b.kmaLines, &TKmaLines::Ema1, &TKmaLines::Ema2, &TKmaLines::Ema3,
                               &TKmaLines::Ema4, &TKmaLines::Ema5, &TKmaLines::Ema6);
    }
    void build(TSeriesKit &k) const override
    {
        // The title takes its number from k.params. With four parameters, i = 3 still gets "MA"
        // and its number, while i = 4 and 5 get an empty title; the series are created either way.
        for (int i = 0; i < 6; ++i)
            k.line(S("Series_KMA_") + QString::number(i + 1),
                   size_t(i) < k.params.size() ? S("MA") + QString::number(k.params[size_t(i)]) : QString());
    }
    void theme(const TThemeKit &k) const override
    {
        const TThemeKit::C lines[6] = {&TThemeColors::series_line1, &TThemeColors::series_line2,
                                       &TThemeColors::series_line3, &TThemeColors::series_line4,
                                       &TThemeColors::series_line5, &TThemeColors::series_line6};
        for (size_t i = 0; i < 6; ++i)
            k.colour(i, lines[i]);
    }
    void draw(const TDrawKit &k) const override
    {
        const TKmaLines &r = k.p.kmaLines;
        const TSeries *lines[6] = {&r.Ema1, &r.Ema2, &r.Ema3, &r.Ema4, &r.Ema5, &r.Ema6};
        for (int j = 0; j < 6; ++j) {
            // The limit is taken for each line separately, so a short sixth average cuts only
            // itself and the other five are still drawn to their ends.
            const size_t m = k.shortest(r.Ema1.size(), *lines[j]);
            for (size_t i = k.from; i < m; ++i)
                k.add(k.S(size_t(j)), i, (*lines[j])[i], k.lb[i], k.def);
        }
    }
};

class TDkxKind : public TRecordedKind<TDkxLines, &TKlinePass::dkxLines> {
public:
    TDkxKind()
    {
        fit = TFitRule::PriceTrend;
        axisLabels = TAxisLabels::Price;
        band = "Series_DKX_BG";
    }
    void compute(const TKFormula &f, const TKSeries &b, const TKlinePassInput &, TKlinePass &p) const override
    {
        p.dkxLines = f.CalcDkx(b.Close, b.Volume, 18);
    }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override
    {
        return FirstLineChange(a.dkxLines, b.dkxLines, &TDkxLines::Line, &TDkxLines::Rising);
    }
    void build(TSeriesKit &k) const override
    {
        k.band(band);
        k.line(S("Series_DKX_1"), S("DKX"), QColor(), 2, eachPoint);
        k.signalPair("Series_DKX");
    }
    void draw(const TDrawKit &k) const override
    {
        const TDkxLines &r = k.p.dkxLines;
        const TThemeColors &t = k.t;
        const size_t m = k.shortest(r.Line.size(), r.Rising);
        for (size_t i = k.from; i < m; ++i) {
            k.add(k.S(1), i, r.Line[i], k.lb[i], r.Rising[i] ? t.fuchsia_color : t.lime_color);
            // The band is a point of constant height 100 at each bar; only its colour carries
            // information, and it follows the same flag as the line's colour.
            k.add(k.S(0), i, 100, k.lb[i], r.Rising[i] ? t.series_bg_up : t.series_bg_down);
            // The whole Rising list goes in with the index, because a turn shows only against a
            // neighbouring bar, not in one value.
            k.marks(k.S(2), k.S(3), r.Rising, i);
        }
    }
};

class TXlKind : public TRecordedKind<TXlLines, &TKlinePass::xlLines> {
public:
    TXlKind()
    {
        fit = TFitRule::PriceTrend;
        axisLabels = TAxisLabels::Price;
        band = "Series_XL_BG";
    }
    void compute(const TKFormula &f, const TKSeries &b, const TKlinePassInput &, TKlinePass &p) const override
    {
        p.xlLines = f.CalcXl(b.Close, 13, 73);
    }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override
    {
        return FirstLineChange(a.xlLines, b.xlLines, &TXlLines::Fast, &TXlLines::Slow, &TXlLines::Spread, &TXlLines::Above);
    }
    void build(TSeriesKit &k) const override
    {
        k.band(band);
        k.line(S("Series_XL_1"), U("快线"), 1);
        k.line(S("Series_XL_2"), U("慢线"), QColor(), 2, eachPoint);
        k.signalPair("Series_XL");
    }
    // Only the fast line in slot 1 takes a theme colour here. The slow line in slot 2 gets its
    // colour point by point in draw.
    void theme(const TThemeKit &k) const override { k.colour(1, &TThemeColors::series_spj_color); } // 快线
    void draw(const TDrawKit &k) const override
    {
        const TXlLines &r = k.p.xlLines;
        const TThemeColors &t = k.t;
        const size_t m = k.shortest(r.Fast.size(), r.Slow, r.Spread, r.Above);
        for (size_t i = k.from; i < m; ++i) {
            // The sign of Spread decides the slow line's and the band's colour, while the marks
            // follow Above. A spread of exactly 0 counts as up; a NaN fails the comparison and
            // counts as down.
            const bool up = r.Spread[i] >= 0;
            k.add(k.S(1), i, r.Fast[i], k.lb[i], k.def);
            k.add(k.S(2), i, r.Slow[i], k.lb[i], up ? t.fuchsia_color : t.lime_color);
            k.add(k.S(0), i, 100, k.lb[i], up ? t.series_bg_up : t.series_bg_down);
            k.marks(k.S(3), k.S(4), r.Above, i);
        }
    }
};

class THlbdKind : public TRecordedKind<THlbdLines, &TKlinePass::hlbdLines> {
public:
    THlbdKind()
    {
        fit = TFitRule::PriceHlbd;
        axisLabels = TAxisLabels::Price;
        band = "Series_HLBD_BG";
    }
    void compute(const TKFormula &f, const TKSeries &b, const TKlinePassInput &, TKlinePass &p) const override
    {
        p.hlbdLines = f.CalcHlbd(b.Close, 5, 30);
    }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override
    {
        return FirstLineChange(a.hlbdLines, b.hlbdLines, &THlbdLines::Trend, &THlbdLines::TrendPrev, &THlbdLines::Fast,
                               &THlbdLines::Lower, &THlbdLines::Upper, &THlbdLines::Rising);
    }
    void build(TSeriesKit &k) const override
    {
        k.band(band);
        k.line(S("Series_HLBD_1"), U("均线"), 1);
        // The pointer handler below is kept by the series and runs after build has returned, so it
        // captures this pointer and not the kit. The core must therefore outlive the series.
        TKlineCore *core = &k.core;
        k.ensure<TCandleSeries>(S("Series_HLBD_2"), [&](TCandleSeries *s, bool created) {
            // Runs on every build, also for a series that already exists; the title and the
            // handler are set only once, at creation.
            TSeriesKit::right(s);
            if (!created)
                return;
            s->setTitle(U("波段"));
            s->onGetPointerStyle = [core](TChartSeries *series, int i) {
                auto *c = static_cast<TCandleSeries *>(series);
                // An index without an open value leaves the colours untouched, as reading the
                // value lists there would run past their end.
                if (i < 0 || size_t(i) >= c->openValues().size())
                    return psRectangle;
                // A close at or above the open gives fuchsia, below it yellow. The theme is read
                // at each call, so a changed theme needs no new handler.
                const QColor col = c->closeValues()[size_t(i)] >= c->openValues()[size_t(i)] ? core->Theme().fuchsia_color
                                                                                             : core->Theme().yellow_color;
                // Both body colours get the same value, so it does not matter which of the two the
                // series picks for a bar.
                c->upCloseColor = c->downCloseColor = col;
                c->pen().color = col;
                c->highLowPen.color = col;
                return psRectangle;
            };
        });
        k.signalPair("Series_HLBD");
    }
    void theme(const TThemeKit &k) const override { k.colour(1, &TThemeColors::series_spj_color); } // 均线
    void draw(const TDrawKit &k) const override
    {
        const THlbdLines &r = k.p.hlbdLines;
        const TThemeColors &t = k.t;
        const size_t m = k.shortest(r.Trend.size(), r.TrendPrev, r.Fast, r.Lower, r.Upper, r.Rising);
        for (size_t i = k.from; i < m; ++i) {
            k.add(k.S(1), i, r.Fast[i], k.lb[i], k.def);
            // Three separate tests work on one bar: Fast against Trend colours the band, Trend
            // against TrendPrev gives the candle its direction, and Rising drives the marks.
            k.add(k.S(0), i, 100, k.lb[i], r.Fast[i] >= r.Trend[i] ? t.series_bg_up : t.series_bg_down);
            const double a = r.Lower[i], b = r.Upper[i];
            // Lower and Upper may arrive in either order, so they are sorted before they become
            // the ends of a candle.
            const double hi = a >= b ? a : b, lo = a >= b ? b : a;
            // The values go in as open, high, low, close. With the ends 10 and 12, a rising or
            // level Trend gives 10, 12, 10, 12, which the handler paints fuchsia; a falling one
            // gives 12, 12, 10, 10 and yellow. High and low equal the body's ends, so there is no
            // wick.
            if (r.Trend[i] >= r.TrendPrev[i])
                k.candle(k.S(2), i, lo, hi, lo, hi);
            else
                k.candle(k.S(2), i, hi, hi, lo, lo);
            k.marks(k.S(3), k.S(4), r.Rising, i);
        }
    }
};

class TLbKind : public TRecordedKind<TLbLines, &TKlinePass::lbLines> {
public:
    TLbKind()
    {
        fit = TFitRule::PriceLb;
        band = "Series_LB_BG";
    }
    void compute(const TKFormula &f, const TKSeries &b, const TKlinePassInput &, TKlinePass &p) const override
    {
        p.lbLines = f.CalcLb(b.Close, b.High, b.Low, 84, 18, 92, 23);
    }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override
    {
        return FirstLineChange(a.lbLines, b.lbLines, &TLbLines::Fast, &TLbLines::Slow, &TLbLines::Above);
    }
    void build(TSeriesKit &k) const override
    {
        k.band(band);
        k.ensure<TLineSeries>(S("Series_LB_1"), [&](TLineSeries *s, bool created) {
            // The two lines run on a 0 to 100 scale, not in prices, so they are not placed with
            // TSeriesKit::right as the HLBD candles are. Repeated on each build, also for an
            // existing series.
            k.custom(s, 1);
            if (!created)
                return;
            s->setTitle(U("快线"));
            s->linePen().width = 1;
            s->setTag(-1);
        });
        k.ensure<TLineSeries>(S("Series_LB_2"), [&](TLineSeries *s, bool created) {
            k.custom(s, 1);
            if (!created)
                return;
            s->setTitle(U("慢线"));
            s->setColorEachPoint(true);
            s->linePen().width = 2;
            s->setTag(-1);
        });
        k.signalPair("Series_LB");
    }
    void theme(const TThemeKit &k) const override { k.colour(1, &TThemeColors::series_spj_color); } // 快线
    void draw(const TDrawKit &k) const override
    {
        const TLbLines &r = k.p.lbLines;
        const TThemeColors &t = k.t;
        const size_t m = k.shortest(r.Fast.size(), r.Slow, r.Above);
        // Over the candles a turn is marked at the bar's price; on a pane of its own, whose value
        // axis reads the lines' scale (0 .. 100), at the two lines where they cross.
        const bool ownPane = k.pane > 0;
        constexpr double kLineMarkOffset = 0.015 * 100;
        for (size_t i = k.from; i < m; ++i) {
            const bool up = r.Fast[i] >= r.Slow[i];
            k.add(k.S(1), i, r.Fast[i], k.lb[i], k.def);
            k.add(k.S(2), i, r.Slow[i], k.lb[i], up ? t.kup_color : t.kdown_color);
            k.add(k.S(0), i, 100, k.lb[i], up ? t.series_bg_up : t.series_bg_down);
            if (!ownPane) {
                k.marks(k.S(3), k.S(4), r.Above, i);
                continue;
            }
            // Each bar adds a point to both mark series, turn or not. The value -100 lies far
            // below the lines' scale and stands for no mark; at most one of the two is replaced.
            double yl = -100, ys = -100;
            // The first bar has no predecessor and so never gets a mark. On a turn up with Fast 42
            // and Slow 40 the long mark sits at 40 - 1.5 = 38.5, below both lines; on a turn down
            // with 40 and 42 the short mark sits at 43.5, above both.
            if (i >= 1 && !r.Above[i - 1] && r.Above[i])
                yl = std::min(r.Fast[i], r.Slow[i]) - kLineMarkOffset;
            else if (i >= 1 && r.Above[i - 1] && !r.Above[i])
                ys = std::max(r.Fast[i], r.Slow[i]) + kLineMarkOffset;
            k.add(k.S(3), i, yl, k.lb[i], k.def);
            k.add(k.S(4), i, ys, k.lb[i], k.def);
        }
    }
};

class TBollKind : public TRecordedKind<TBollLines, &TKlinePass::bollLines> {
public:
    TBollKind() { axisLabels = TAxisLabels::Price; }
    void compute(const TKFormula &f, const TKSeries &b, const TKlinePassInput &, TKlinePass &p) const override
    {
        f.CalcBollInto(b.Close, 20, 2.0, p.bollLines);
    }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override
    {
        return FirstLineChange(a.bollLines, b.bollLines, &TBollLines::Mid, &TBollLines::Upper, &TBollLines::Lower);
    }
    void build(TSeriesKit &k) const override
    {
        k.line(S("Series_BOLL_1"), U("中轨"));
        k.line(S("Series_BOLL_2"), U("上轨"));
        k.line(S("Series_BOLL_3"), U("下轨"));
    }
    void theme(const TThemeKit &k) const override
    {
        // Slots follow build: 0 middle, 1 upper, 2 lower.
        k.colour(0, &TThemeColors::series_line1);
        k.colour(1, &TThemeColors::series_line4);
        k.colour(2, &TThemeColors::series_line3);
    }
    void draw(const TDrawKit &k) const override
    {
        const TBollLines &r = k.p.bollLines;
        const size_t m = k.shortest(r.Mid.size(), r.Upper, r.Lower);
        for (size_t i = k.from; i < m; ++i) {
            // Each line is tested on its own: a NaN leaves out that one point, and the other two
            // lines are still drawn at this bar. A series can thus hold fewer points than there
            // are bars, so a point's position in it need not equal i.
            if (!std::isnan(r.Mid[i]))
                k.add(k.S(0), i, r.Mid[i], k.lb[i], k.def);
            if (!std::isnan(r.Upper[i]))
                k.add(k.S(1), i, r.Upper[i], k.lb[i], k.def);
            if (!std::isnan(r.Lower[i]))
                k.add(k.S(2), i, r.Lower[i], k.lb[i], k.def);
        }
    }
};

} // namespace

// Puts the six kinds into the table under their indicator ids. The table holds plain pointers to
// function statics, which are built on the first call and last until the program ends, so nobody
// may delete them. A second call stores the same addresses. As the objects are const and shared,
// results belong in the pass and not in a kind.
void AddTrendKinds(TKindTable &kinds)
{
    static const TKmaKind kma;
    static const TDkxKind dkx;
    static const TXlKind xl;
    static const THlbdKind hlbd;
    static const TLbKind lb;
    static const TBollKind boll;
    kinds[itKMA] = &kma;
    kinds[itDKX] = &dkx;
    kinds[itXL] = &xl;
    kinds[itHLBD] = &hlbd;
    kinds[itLB] = &lb;
    kinds[itBOLL] = &boll;
}

} // namespace kline
