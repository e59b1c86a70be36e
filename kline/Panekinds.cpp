// The indicators of a pane of their own drawn from formula lines: MACD, the long and short
// positions, the six signals, the trend swing, the band analysis and the two-line merge.
#include "kline/Indicatorkinds.h"

#include <cmath>
#include <string_view>

namespace kline {
namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}
QString U(const char *s)
{
    return QString::fromUtf8(s);
}
// Switches a series to one colour per point; without it the colours that draw picks bar by bar
// would not show.
const auto eachPoint = [](TChartSeries *s) { s->setColorEachPoint(true); };
const auto dotted = [](TChartSeries *s) { s->linePen().style = Qt::DotLine; };

// Shows MACD as two lines and columns. It has the shape shared by the kinds below: compute stores
// the formula's lines in the pass, firstChange compares those lines between two passes, build
// makes the series, theme colours them, and draw adds points from k.from on. Series are addressed
// by index in theme and draw, so the order of the calls in build must match the numbers there.
class TMacdKind : public TRecordedKind<TMacdLines, &TKlinePass::macdLines> {
public:
    void compute(const TKFormula &f, const TKSeries &b, const TKlinePassInput &, TKlinePass &p) const override
    {
        // These are the customary MACD lengths: 12 and 26 bars for the fast and slow averages and
        // 9 for the signal line. The result is written straight into the pass's lines instead of
        // being returned.
        f.CalcMacdInto(b.Close, 12, 26, 9, p.macdLines);
    }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override
    {
        // Has to name each line that draw reads; a change in a line left out here would go
        // unnoticed.
        return FirstLineChange(a.macdLines, b.macdLines, &TMacdLines::Dif, &TMacdLines::Dea, &TMacdLines::Macd);
    }
    void build(TSeriesKit &k) const override
    {
        k.line(S("Series_MACD_1"), U("快线"), QColor(), 0, eachPoint);
        k.line(S("Series_MACD_2"), U("慢线"), QColor(), 0, eachPoint);
        k.diffBars(S("Series_MACD_3"));
    }
    void theme(const TThemeKit &k) const override
    {
        k.colour(0, &TThemeColors::label_bt_white);
        k.colour(1, &TThemeColors::label_bt_yellow);
        k.colour(2, &TThemeColors::fuchsia_color);
    }
    void draw(const TDrawKit &k) const override
    {
        const TMacdLines &r = k.p.macdLines;
        const TThemeColors &t = k.t;
        const size_t m = k.shortest(r.Dif.size(), r.Dea, r.Macd);
        for (size_t i = k.from; i < m; ++i) {
            // Bar 0 has no predecessor to compare with, so its lines take the default colour and
            // its column kup_color.
            QColor c1 = k.def, c2 = k.def, c3 = t.kup_color;
            if (i >= 1) {
                c1 = r.Dif[i] >= r.Dif[i - 1] ? t.red_color : t.lime_color;
                c2 = r.Dea[i] >= r.Dea[i - 1] ? t.yellow_color : t.aqua_color;
                const bool rising = r.Macd[i] >= r.Macd[i - 1];
                // The column colour combines sign and direction, and an unchanged value counts as
                // rising. Going from 2 to 3 gives kup_color, 3 to 2 yellow_color, -3 to -2
                // fuchsia_color and -2 to -3 kdown_color.
                if (r.Macd[i] >= 0)
                    c3 = rising ? t.kup_color : t.yellow_color;
                else
                    c3 = rising ? t.fuchsia_color : t.kdown_color;
            }
            k.add(k.S(0), i, r.Dif[i], k.lb[i], c1);
            k.add(k.S(1), i, r.Dea[i], k.lb[i], c2);
            k.add(k.S(2), i, r.Macd[i], k.lb[i], c3);
        }
    }
};

// Shows the long side, the short side and the net as three lines with value marks.
class TSsccKind : public TRecordedKind<TSsccLines, &TKlinePass::ssccLines> {
public:
    void compute(const TKFormula &f, const TKSeries &b, const TKlinePassInput &in, TKlinePass &p) const override
    {
        // The only kind here that uses the pass input: the result depends on the period as well as
        // on the bars, so the same bars under another period may give other lines.
        p.ssccLines = f.CalcSscc(b.Time, b.Close, b.Open, b.OpenInterest, in.period);
    }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override
    {
        return FirstLineChange(a.ssccLines, b.ssccLines, &TSsccLines::LongSide, &TSsccLines::ShortSide, &TSsccLines::Net);
    }
    void build(TSeriesKit &k) const override
    {
        const char *titles[3] = {"多头", "空头", "净"};
        for (int i = 0; i < 3; ++i)
            k.line(S("Series_SSCC_") + QString::number(i + 1), U(titles[i]), QColor(), 0, [](TChartSeries *s) {
                s->marks().visible = true;
                s->marks().transparent = true;
                // One bar in six carries its value, which keeps neighbouring marks from covering
                // each other.
                s->marks().drawEvery = 6;
                s->marks().style = smsValue;
            });
    }
    void theme(const TThemeKit &k) const override
    {
        const TThemeKit::C lines[3] = {&TThemeColors::series_tdh_color, &TThemeColors::series_sh_color,
                                       &TThemeColors::label_bt_yellow};
        // The marks have a font colour of their own, so it is set together with the line colour to
        // keep the numbers recognisable as belonging to their line. A series that does not exist
        // is skipped.
        for (size_t i = 0; i < 3; ++i)
            if (TChartSeries *s = k.at(i)) {
                s->setColor(k.t.*lines[i]);
                s->marks().font.color = k.t.*lines[i];
            }
    }
    void draw(const TDrawKit &k) const override
    {
        const TSsccLines &r = k.p.ssccLines;
        const size_t m = k.shortest(r.LongSide.size(), r.ShortSide, r.Net);
        for (size_t i = k.from; i < m; ++i) {
            // All three lines are scaled to thousands, and so are the values in the marks: 25000
            // is drawn as 25.
            k.add(k.S(0), i, r.LongSide[i] / 1000, k.lb[i], k.def);
            k.add(k.S(1), i, r.ShortSide[i] / 1000, k.lb[i], k.def);
            k.add(k.S(2), i, r.Net[i] / 1000, k.lb[i], k.def);
        }
    }
};

// Shows six yes-or-no signals as rows of points, with the long and short runs on the rows below
// and above them and the bull count as a line. Series 0 to 5 are the signals, 6 and 7 the runs,
// and 8 the count.
class TLmsjKind : public TRecordedKind<TLmsjLines, &TKlinePass::lmsjLines> {
public:
    TLmsjKind() { fit = TFitRule::Lmsj; }
    void compute(const TKFormula &f, const TKSeries &b, const TKlinePassInput &, TKlinePass &p) const override
    {
        p.lmsjLines = f.CalcLmsj(b.Close, b.High, b.Low);
    }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override
    {
        return FirstLineChange(a.lmsjLines, b.lmsjLines, &TLmsjLines::MacdLong, &TLmsjLines::KdjLong, &TLmsjLines::RsiLong,
                               &TLmsjLines::KdjLong2, &TLmsjLines::AvgLong, &TLmsjLines::MomentumLong,
                               &TLmsjLines::LongRun, &TLmsjLines::ShortRun, &TLmsjLines::BullCount);
    }
    void build(TSeriesKit &k) const override
    {
        const char *titles[6] = {"MACD", "MACD", "KDJ", "KDJ", "RSI", "RSI"};
        for (int i = 0; i < 8; ++i) {
            k.ensure<TPointSeries>(S("Series_LMSJ_") + QString::number(i + 1), [&](TPointSeries *s, bool created) {
                TSeriesKit::right(s);
                // What follows is set once, at creation; a rebuild only puts the series back on
                // the right axis.
                if (!created)
                    return;
                s->pointer().pen.visible = false;
                s->setColorEachPoint(true);
                s->setTag(-1);
                // The six signals are small upright marks. The two run series get triangles
                // instead: number 6 points down for the short side and number 7 points up for the
                // long side.
                if (i < 6) {
                    s->setTitle(QString::fromLatin1(titles[i]));
                    s->pointer().vertSize = 5;
                    s->pointer().horizSize = 2;
                } else {
                    s->setTitle(i == 6 ? U("空") : U("多"));
                    s->pointer().style = i == 6 ? psDownTriangle : psTriangle;
                    s->pointer().vertSize = 4;
                    s->pointer().horizSize = 4;
                }
            });
        }
        k.line(S("Series_LMSJ_9"), U("数目"));
    }
    // Only the count line needs a theme colour, since draw gives each point of the other eight
    // series its own.
    void theme(const TThemeKit &k) const override { k.colour(8, &TThemeColors::series_spj_color); }
    void draw(const TDrawKit &k) const override
    {
        const TLmsjLines &r = k.p.lmsjLines;
        const TThemeColors &t = k.t;
        // The position in this array is both the series index and, plus one, the height of the
        // row, so reordering it moves the signals on the chart.
        const TFlags *rows[6] = {&r.MacdLong, &r.KdjLong, &r.RsiLong, &r.KdjLong2, &r.AvgLong, &r.MomentumLong};
        const size_t m = k.shortest(r.MacdLong.size(), r.KdjLong, r.RsiLong, r.KdjLong2, r.AvgLong, r.MomentumLong,
                                    r.LongRun, r.ShortRun, r.BullCount);
        for (size_t i = k.from; i < m; ++i) {
            // Signal j lies at the constant height j + 1, so MacdLong is at 1 and MomentumLong at
            // 6. Only the colour tells whether the flag is set.
            for (int j = 0; j < 6; ++j)
                k.add(k.S(size_t(j)), i, j + 1, k.lb[i], (*rows[j])[i] ? t.kup_color : t.kdown_color);
            // Bars outside a run still get a point, painted in the form colour so that it blends
            // into the background; the series thus keeps one point per bar. The long run lies on
            // row 0, under the signals, and the short run on row 7, above them.
            k.add(k.S(7), i, 0, k.lb[i], r.LongRun[i] ? t.kup_color2 : t.form_color);
            k.add(k.S(6), i, 7, k.lb[i], r.ShortRun[i] ? t.kdown_color2 : t.form_color);
            k.add(k.S(8), i, double(r.BullCount[i]), k.lb[i], k.def);
        }
    }
};

// Shows a swing line with a short and a long line, and marks its crossings and zones with candles
// that serve as coloured blocks instead of prices. Series 0 to 2 are the lines, 3 and 4 the
// crossings, 5 and 6 the top and low zones, and 7 the bottom signal.
class TJhqsKind : public TRecordedKind<TJhqsLines, &TKlinePass::jhqsLines> {
public:
    TJhqsKind() { fit = TFitRule::Jhqs; }
    void compute(const TKFormula &f, const TKSeries &b, const TKlinePassInput &, TKlinePass &p) const override
    {
        p.jhqsLines = f.CalcJhqs(b.Close, b.High, b.Low, 84, 18, 91, 23);
    }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override
    {
        // All eight lines take part, because a flag can change the blocks even where the three
        // curves stay the same.
        return FirstLineChange(a.jhqsLines, b.jhqsLines, &TJhqsLines::Swing, &TJhqsLines::CrossUp,
                               &TJhqsLines::CrossDown, &TJhqsLines::ShortLine, &TJhqsLines::LongLine,
                               &TJhqsLines::TopZone, &TJhqsLines::LowZone, &TJhqsLines::BottomSignal);
    }
    void build(TSeriesKit &k) const override
    {
        k.line(S("Series_JHQS_1"), U("红绿"), QColor(), 4, eachPoint);
        k.line(S("Series_JHQS_2"), U("短"));
        k.line(S("Series_JHQS_3"), U("长"), QColor(), 0, dotted);
        k.flatCandle(S("Series_JHQS_4"), false, 2);
        k.flatCandle(S("Series_JHQS_5"), false, 2);
        k.flatCandle(S("Series_JHQS_6"), true, 3);
        k.flatCandle(S("Series_JHQS_7"), true, 3);
        k.flatCandle(S("Series_JHQS_8"), true, 3);
    }
    void theme(const TThemeKit &k) const override
    {
        // Series 0 is left out because draw colours it point by point, by the direction of the
        // swing.
        k.colour(1, &TThemeColors::series_spj_color);
        k.colour(2, &TThemeColors::label_bt_yellow);
        // The candle calls go by index like the colour calls, so 3 to 7 must stay the five
        // flatCandle series in the order build makes them.
        k.candle(3, &TThemeColors::kup_color, &TThemeColors::kup_color, &TThemeColors::kup_color);
        k.candle(4, &TThemeColors::kdown_color, &TThemeColors::kdown_color, &TThemeColors::kdown_color);
        k.candle(5, &TThemeColors::kdown_color, &TThemeColors::kdown_color, &TThemeColors::form_color);
        k.candle(6, &TThemeColors::kup_color, &TThemeColors::label_bt_yellow, &TThemeColors::form_color);
        k.candle(7, &TThemeColors::kup_color, &TThemeColors::series_dh_color, &TThemeColors::series_dh_color);
    }
    void draw(const TDrawKit &k) const override
    {
        const TJhqsLines &r = k.p.jhqsLines;
        const TThemeColors &t = k.t;
        const size_t m = k.shortest(r.Swing.size(), r.CrossUp, r.CrossDown, r.ShortLine, r.LongLine, r.TopZone,
                                    r.LowZone, r.BottomSignal);
        for (size_t i = k.from; i < m; ++i) {
            // A crossing block reaches 7 above and below the swing line: at a swing of 50 it runs
            // from 43 to 57.
            const double up = r.Swing[i] + 7, dn = r.Swing[i] - 7;
            k.add(k.S(0), i, r.Swing[i], k.lb[i],
                  i == 0 ? k.def : (r.Swing[i] >= r.Swing[i - 1] ? t.kup_color : t.kdown_color));
            k.add(k.S(1), i, r.ShortLine[i], k.lb[i], k.def);
            k.add(k.S(2), i, r.LongLine[i], k.lb[i], k.def);
            // The four prices are open, high, low and close. A bar without a crossing still gets a
            // candle, with no height and far below the other marks, so the series keeps one entry
            // per bar.
            if (r.CrossUp[i] > 0)
                k.candle(k.S(3), i, dn, up, dn, up);
            else
                k.candle(k.S(3), i, -190, -190, -190, -190);
            if (r.CrossDown[i] > 0)
                k.candle(k.S(4), i, dn, up, dn, up);
            else
                k.candle(k.S(4), i, -190, -190, -190, -190);
            // The top zone is a fixed band from 94 to 102. Bars outside it are parked at 190,
            // above the band, while the other block series are parked at -190.
            if (r.TopZone[i])
                k.candle(k.S(5), i, 94, 102, 94, 102);
            else
                k.candle(k.S(5), i, 190, 190, 190, 190);
            // The band from 7 down to 0 opens at its upper edge and closes at its lower one, so it
            // counts as a falling candle, unlike the top zone. That decides which of the candle
            // colours applies.
            if (r.LowZone[i])
                k.candle(k.S(6), i, 7, 7, 0, 0);
            else
                k.candle(k.S(6), i, -190, -190, -190, -190);
            // The bottom signal lies just under the low zone, from 0 to -5, so both can be seen on
            // the same bar.
            if (r.BottomSignal[i])
                k.candle(k.S(7), i, 0, 0, -5, -5);
            else
                k.candle(k.S(7), i, -190, -190, -190, -190);
        }
    }
};

// Shows a step band made of candles, with columns and four lines, two of which only produce spikes
// when the Stoch line leaves an extreme.
class TBdfxKind : public TRecordedKind<TBdfxLines, &TKlinePass::bdfxLines> {
public:
    TBdfxKind() { fit = TFitRule::Bdfx; }
    void compute(const TKFormula &f, const TKSeries &b, const TKlinePassInput &, TKlinePass &p) const override
    {
        p.bdfxLines = f.CalcBdfx(b.Close, b.Open, b.High, b.Low, 12, 26, 9, 10);
    }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override
    {
        return FirstLineChange(a.bdfxLines, b.bdfxLines, &TBdfxLines::Macd, &TBdfxLines::Slow, &TBdfxLines::Position,
                               &TBdfxLines::Fast, &TBdfxLines::Stoch, &TBdfxLines::Dif);
    }
    void build(TSeriesKit &k) const override
    {
        // Made first, so it is series 0 although its name ends in 3; moving this call would shift
        // the indices that theme and draw rely on.
        k.diffBars(S("Series_BDFX_3"));
        k.ensure<TCandleSeries>(S("Series_BDFX_1"), [&](TCandleSeries *s, bool created) {
            // The candles share custom axis 0 with the four lines below, so their heights can be
            // compared directly. The axis is assigned on each build, before the test for a new
            // series.
            k.custom(s, 0);
            if (!created)
                return;
            s->setTitle(U("阶梯"));
            s->pen().visible = false;
            s->highLowPen.visible = false;
            s->downCloseColor = QColor(Qt::blue);
            s->candleWidth = 3;
            s->setTag(-1);
        });
        // The rows become series 2 to 5 in this order. The last column says whether draw may
        // colour the points singly, which it does for the first two lines only.
        struct L {
            const char *name, *title;
            Qt::PenStyle style;
            bool each;
        } ls[4] = {{"Series_BDFX_2", "生命线", Qt::SolidLine, true},
                   {"Series_BDFX_4", "能量线", Qt::DotLine, true},
                   {"Series_BDFX_5", "", Qt::SolidLine, false},
                   {"Series_BDFX_6", "", Qt::SolidLine, false}};
        for (const L &l : ls)
            k.ensure<TLineSeries>(S(l.name), [&](TLineSeries *s, bool created) {
                k.custom(s, 0);
                if (created) {
                    s->setTitle(U(l.title));
                    s->linePen().style = l.style;
                    s->setColorEachPoint(l.each);
                    s->setTag(-1);
                }
                // The view compares the characters of the name; comparing the bare pointers would
                // compare addresses. The axis is hidden on each build and not just at creation,
                // and it still scales the series attached to it.
                if (std::string_view(l.name) == "Series_BDFX_4")
                    k.chart->customAxis(0)->setVisible(false);
            });
    }
    void theme(const TThemeKit &k) const override
    {
        k.colour(0, &TThemeColors::silver_color);
        // The cast gives null both for a missing series and for one of another type, and the
        // colours are then skipped. Candles that close lower keep the blue set at creation.
        if (auto *s = dynamic_cast<TCandleSeries *>(k.at(1))) {
            s->setColor(k.t.fuchsia_color);
            s->upCloseColor = k.t.fuchsia_color;
        }
        k.colour(2, &TThemeColors::label_bt_yellow);
        k.colour(3, &TThemeColors::label_bt_white);
        k.colour(4, &TThemeColors::aqua_color);
        k.colour(5, &TThemeColors::fuchsia_color);
    }
    void draw(const TDrawKit &k) const override
    {
        // Series order: BDFX_3, BDFX_1, BDFX_2, BDFX_4, BDFX_5, BDFX_6.
        const TBdfxLines &r = k.p.bdfxLines;
        const TThemeColors &t = k.t;
        const size_t m = k.shortest(r.Dif.size(), r.Macd, r.Slow, r.Position, r.Fast, r.Stoch);
        for (size_t i = k.from; i < m; ++i) {
            const double a = r.Position[i], b = r.Fast[i];
            // The band spans the gap between Position and Fast, shifted down by 50 to centre it on
            // zero. With 70 and 40 the candle rises from -10 to 20; with 40 and 70 it falls from
            // 20 to -10. Equal values give a flat candle.
            if (a > b)
                k.candle(k.S(1), i, b - 50, a - 50, b - 50, a - 50);
            else
                k.candle(k.S(1), i, b - 50, b - 50, a - 50, a - 50);
            k.add(k.S(2), i, r.Slow[i], k.lb[i], t.white_color);
            // Sign and direction choose the colour as in the MACD columns, except that a negative
            // value that rises is gray: -3 to -2 gives gray_color. Bar 0 keeps kup_color.
            QColor c3 = t.kup_color;
            if (i >= 1) {
                const bool rising = r.Macd[i] >= r.Macd[i - 1];
                c3 = r.Macd[i] >= 0 ? (rising ? t.kup_color : t.yellow_color) : (rising ? t.gray_color : t.kdown_color);
            }
            k.add(k.S(0), i, r.Macd[i], k.lb[i], c3);
            k.add(k.S(3), i, r.Stoch[i] - 50, k.lb[i], t.white_color);
            // A top is the bar on which Stoch comes down through 90: 92 then 88 counts, and so
            // does 92 then 90, but 90 then 88 does not, as the earlier value must be above 90. The
            // test on i guards the look back at bar 0.
            const bool top = i >= 1 && r.Stoch[i - 1] > 90 && r.Stoch[i] <= 90;
            const bool bottom = i >= 1 && r.Stoch[i - 1] < 10 && r.Stoch[i] >= 10;
            // Both lines rest at 60 and -60 and jump inwards to 35 or -35 on a signal bar, which
            // shows as a short spike from the edge towards the middle.
            k.add(k.S(4), i, top ? 35 : 60, k.lb[i], k.def);
            k.add(k.S(5), i, bottom ? -35 : -60, k.lb[i], k.def);
        }
    }
};

// Shows a line and its mirror as two half-transparent areas around zero, with range columns when
// the line is low, a dotted line, and columns that reach in from the edges at turning points.
// Series 0 and 1 are the areas, 2 the ranges, 3 the dotted line, and 4 and 5 the edge columns.
class TExhyKind : public TRecordedKind<TExhyLines, &TKlinePass::exhyLines> {
public:
    TExhyKind() { fit = TFitRule::Exhy; }
    void compute(const TKFormula &f, const TKSeries &b, const TKlinePassInput &, TKlinePass &p) const override
    {
        p.exhyLines = f.CalcExhy(b.Close, b.High, b.Low, 60, 9, 27);
    }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override
    {
        return FirstLineChange(a.exhyLines, b.exhyLines, &TExhyLines::Line, &TExhyLines::Mirror, &TExhyLines::JLong);
    }
    void build(TSeriesKit &k) const override
    {
        for (int i = 0; i < 2; ++i)
            k.ensure<TAreaSeries>(S(i == 0 ? "Series_EXHY_1" : "Series_EXHY_2"), [&](TAreaSeries *s, bool created) {
                TSeriesKit::right(s);
                if (!created)
                    return;
                s->setTitle(i == 0 ? U("多量") : U("空量"));
                s->useOrigin = true;
                s->origin = 0;
                s->areaLinesPen.visible = false;
                s->transparency = 50;
                // draw colours both areas bar by bar, so theme does not touch series 0 and 1.
                s->setColorEachPoint(true);
                s->linePen().visible = false;
                s->areaColor = QColor(Qt::blue);
            });
        k.rangeLine(S("Series_EXHY_3"), QColor(), -1);
        k.line(S("Series_EXHY_4"), U("顶底"), QColor(), 0, dotted);
        for (int i = 0; i < 2; ++i)
            k.ensure<TVolumeSeries>(S(i == 0 ? "Series_EXHY_5" : "Series_EXHY_6"), [&](TVolumeSeries *s, bool created) {
                TSeriesKit::right(s);
                if (!created)
                    return;
                s->useOrigin = true;
                // The columns grow from 120 and -120 instead of from zero. A point equal to the
                // origin has no length, and that is how draw leaves a bar without a signal.
                s->origin = i == 0 ? 120 : -120;
                s->setTitle(QString());
                s->linePen().width = 1;
            });
    }
    void theme(const TThemeKit &k) const override
    {
        // The theme routine's colour of the range line, also at its creation: one look either way.
        k.colour(2, &TThemeColors::series_line1);
        k.colour(3, &TThemeColors::series_spj_color);
        k.colour(4, &TThemeColors::series_sh_color);
        k.colour(5, &TThemeColors::series_dh_color);
    }
    void draw(const TDrawKit &k) const override
    {
        const TExhyLines &r = k.p.exhyLines;
        const size_t m = k.shortest(r.Line.size(), r.Mirror, r.JLong);
        const QColor blue(Qt::blue);
        for (size_t i = k.from; i < m; ++i) {
            // Both areas change colour together where the line and its mirror are at most 10
            // apart: 52 and 47 take series_dh_color, while 70 and 30 stay blue.
            const QColor c = std::abs(r.Line[i] - r.Mirror[i]) <= 10 ? k.t.series_dh_color : blue;
            k.add(k.S(0), i, r.Line[i], k.lb[i], c);
            k.add(k.S(1), i, r.Mirror[i], k.lb[i], c);
            // Below 5 the column is symmetrical about zero and grows as the line falls: at 3 the
            // distance is 2 and the column runs from 4 to -4. From 5 upwards it has no height, but
            // the bar still gets its entry.
            if (r.Line[i] < 5) {
                const double d = 5 - r.Line[i];
                k.highLow(k.S(2), i, 2 * d, -2 * d, k.lb[i], k.def);
            } else {
                k.highLow(k.S(2), i, 0, 0, k.lb[i], k.def);
            }
            k.add(k.S(3), i, r.JLong[i], k.lb[i], k.def);
            // The limits are not symmetrical: a top is a fall through 85 and a bottom a rise
            // through 10. JLong going from 86 to 84 marks a top, and from 8 to 12 a bottom.
            const bool top = i >= 1 && r.JLong[i - 1] > 85 && r.JLong[i] <= 85;
            const bool bottom = i >= 1 && r.JLong[i - 1] < 10 && r.JLong[i] >= 10;
            // On a top the column reaches from 120 in to 60, on a bottom from -120 in to -60; on
            // the remaining bars the value equals the origin.
            k.add(k.S(4), i, top ? 60 : 120, k.lb[i], k.def);
            k.add(k.S(5), i, bottom ? -60 : -120, k.lb[i], k.def);
        }
    }
};

} // namespace

// Enters the kinds in the table as pointers to statics made on the first call, so the table must
// not delete them. Their methods are const and keep results in the pass, which lets several charts
// use the same object.
void AddPaneKinds(TKindTable &kinds)
{
    static const TMacdKind macd;
    static const TSsccKind sscc;
    static const TLmsjKind lmsj;
    static const TJhqsKind jhqs;
    static const TBdfxKind bdfx;
    static const TExhyKind exhy;
    kinds[itMACD] = &macd;
    kinds[itSSCC] = &sscc;
    kinds[itLMSJ] = &lmsj;
    kinds[itJHQS] = &jhqs;
    kinds[itBDFX] = &bdfx;
    kinds[itEXHY] = &exhy;
}

} // namespace kline
