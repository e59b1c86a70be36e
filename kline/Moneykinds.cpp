// The indicators drawn from the bars and the money lines every pass computes: the volume, the
// money classes together and each on its own, and the divergence.
#include "kline/Indicatorkinds.h"

namespace kline {
namespace {

QString S(const char *s)
{
    return QString::fromLatin1(s);
}
// Titles contain Chinese text, which fromLatin1 would turn byte by byte into wrong characters; S
// is for the plain ASCII object names.
QString U(const char *s)
{
    return QString::fromUtf8(s);
}

// Finds the first bar at which one of the three money lines differs between two passes. The
// single-class kinds use it as well, so a change in Money3 alone also counts as a change for a
// pane that shows only Money1.
size_t moneyChange(const TKlinePass &a, const TKlinePass &b)
{
    return FirstLineChange(a.fundFlowLines, b.fundFlowLines, &TFundFlowLines::Money1, &TFundFlowLines::Money2,
                           &TFundFlowLines::Money3);
}

class TVolKind : public TIndicatorKind {
public:
    TVolKind() { axisLabels = TAxisLabels::Whole; }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override
    {
        // The earlier difference wins: with volumes differing from bar 90 and closes from bar 80
        // the result is 80.
        return std::min(FirstDifference(a.bars.Volume, b.bars.Volume), FirstDifference(a.bars.Close, b.bars.Close));
    }
    void build(TSeriesKit &k) const override
    {
        k.ensure<TVolumeSeries>(S("Series_VOL_1"), [](TVolumeSeries *s, bool) { TSeriesKit::right(s); });
        k.ensure<TLineSeries>(S("Series_VOL_2"), [](TLineSeries *s, bool) { TSeriesKit::right(s); });
    }
    void draw(const TDrawKit &k) const override
    {
        // The bound must cover both the closes and the volumes, since the loop below reads without
        // a range check.
        const size_t m = k.shortest(k.bars.Close.size(), k.bars.Volume);
        for (size_t i = k.from; i < m; ++i)
            k.add(k.S(0), i, double(k.bars.Volume[i]), k.lb[i], k.def);
    }
};

// Shows the three money classes in one pane, each line on an axis of its own, with a set of change
// columns per class. The order of the calls in build fixes the indices used later: 0 to 2 are the
// lines and 3 to 5 their columns.
class TZjKind : public TIndicatorKind {
public:
    TZjKind() { fit = TFitRule::MoneyClasses; }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override { return moneyChange(a, b); }
    void build(TSeriesKit &k) const override
    {
        const char *names[3] = {"Series_ZJ_1", "Series_ZJ_2", "Series_ZJ_3"};
        const char *titles[3] = {"特大户", "大户", "散户"};
        for (int i = 0; i < 3; ++i)
            k.ensure<TLineSeries>(S(names[i]), [&](TLineSeries *s, bool created) {
                // The first line uses the right axis and the other two use custom axes 0 and 1, so
                // classes of different size do not flatten one another.
                if (i == 0)
                    TSeriesKit::right(s);
                else
                    k.custom(s, i - 1);
                // The setup also runs for a series that already exists; title and width are
                // written only at creation, so a rebuild leaves them as they are.
                if (created) {
                    s->setTitle(U(titles[i]));
                    s->linePen().width = 2;
                }
                if (i > 0) {
                    TChartAxis *a = k.chart->customAxis(i - 1);
                    // A new axis is placed at 33 or 66 percent at once. An existing one is put
                    // back there only while no pane is maximised, so a rebuild does not disturb
                    // the maximised layout.
                    if (created || !k.core.paneMaximised)
                        a->setPositionPercent(i == 1 ? 33 : 66);
                    a->setVisible(true);
                }
            });
        // The last argument follows the i - 1 numbering of the axes above, which ties the columns
        // to the line of the same class: -1 for the first class, then 0 and 1.
        k.rangeLine(S("Series_ZJ_4"), QColor(Qt::red), -1);
        k.rangeLine(S("Series_ZJ_5"), QColor(Qt::magenta), 0);
        k.rangeLine(S("Series_ZJ_6"), QColor(Qt::darkGreen), 1);
    }
    void theme(const TThemeKit &k) const override
    {
        // Only the lines are recoloured here; the columns have the fixed colours handed over in
        // build.
        k.colour(0, &TThemeColors::series_tdh_color);
        k.colour(1, &TThemeColors::series_dh_color);
        k.colour(2, &TThemeColors::series_sh_color);
    }
    void draw(const TDrawKit &k) const override
    {
        const TFundFlowLines &r = k.p.fundFlowLines;
        const TSeries *lines[3] = {&r.Money1, &r.Money2, &r.Money3};
        const size_t m = k.shortest(r.Money1.size(), r.Money2, r.Money3);
        for (size_t i = k.from; i < m; ++i)
            for (size_t j = 0; j < 3; ++j) {
                k.add(k.S(j), i, (*lines[j])[i], k.lb[i], k.def);
                k.changeBar(k.S(j + 3), *lines[j], i);
            }
    }
};

// One money class on its own: its line and its change columns.
class TMoneyClassKind : public TIndicatorKind {
public:
    // The member pointer selects which money line the object reads, so one class serves all three.
    // The stem and title are kept as bare pointers and must outlive the object, as string literals
    // do.
    TMoneyClassKind(TSeries TFundFlowLines::*line, const char *stem, const char *title, TThemeKit::C colour)
        : line_(line), stem_(stem), title_(title), colour_(colour)
    {
    }
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override { return moneyChange(a, b); }
    void build(TSeriesKit &k) const override
    {
        k.line(S(stem_) + QStringLiteral("1"), U(title_), 2);
        // The invalid colour is only a placeholder: theme gives the columns the same colour as the
        // line.
        k.rangeLine(S(stem_) + QStringLiteral("2"), QColor(), -1);
    }
    void theme(const TThemeKit &k) const override
    {
        k.colour(0, colour_);
        k.colour(1, colour_);
    }
    void draw(const TDrawKit &k) const override
    {
        const TSeries &line = k.p.fundFlowLines.*line_;
        const size_t m = k.shortest(line.size());
        for (size_t i = k.from; i < m; ++i) {
            k.add(k.S(0), i, line[i], k.lb[i], k.def);
            k.changeBar(k.S(1), line, i);
        }
    }

private:
    TSeries TFundFlowLines::*line_;
    const char *stem_, *title_;
    TThemeKit::C colour_;
};

// Shows the divergence as an area around zero, coloured by its sign.
class TXlcKind : public TIndicatorKind {
public:
    size_t firstChange(const TKlinePass &a, const TKlinePass &b) const override
    {
        return FirstDifference(a.blLines.Divergence, b.blLines.Divergence);
    }
    void build(TSeriesKit &k) const override
    {
        k.ensure<TAreaSeries>(S("Series_XLC_1"), [](TAreaSeries *s, bool created) {
            TSeriesKit::right(s);
            if (!created)
                return;
            s->setTitle(U("背离度"));
            // With the origin at zero, positive values fill upwards from the zero line and
            // negative ones downwards.
            s->origin = 0;
            s->useOrigin = true;
            s->linePen().visible = false;
            s->areaLinesPen.visible = false;
            // Needed for the colour that draw chooses for each bar to take effect.
            s->setColorEachPoint(true);
        });
    }
    void theme(const TThemeKit &k) const override { k.colour(0, &TThemeColors::series_spj_color); }
    void draw(const TDrawKit &k) const override
    {
        const TSeries &d = k.p.blLines.Divergence;
        const size_t m = k.shortest(d.size());
        // Zero counts as positive: 0 and 0.4 take kup_color, while -0.4 takes kdown_color.
        for (size_t i = k.from; i < m; ++i)
            k.add(k.S(0), i, d[i], k.lb[i], d[i] >= 0 ? k.t.kup_color : k.t.kdown_color);
    }
};

} // namespace

// Fills the money slots of the table with pointers to function statics. They are built on the
// first call and live until the program ends, so the table owns nothing. Every table filled here
// shares the same objects, which is why the kinds must keep no data of a single chart or pass.
void AddMoneyKinds(TKindTable &kinds)
{
    static const TVolKind vol;
    static const TZjKind zj;
    static const TMoneyClassKind extraLarge(&TFundFlowLines::Money1, "Series_ZJ_TD_", "特大户",
                                            &TThemeColors::series_tdh_color);
    static const TMoneyClassKind large(&TFundFlowLines::Money2, "Series_ZJ_D_", "大户", &TThemeColors::series_dh_color);
    static const TMoneyClassKind retail(&TFundFlowLines::Money3, "Series_ZJ_S_", "散户", &TThemeColors::series_sh_color);
    static const TXlcKind xlc;
    kinds[itVOL] = &vol;
    kinds[itZJ] = &zj;
    kinds[itZJ_TD] = &extraLarge;
    kinds[itZJ_D] = &large;
    kinds[itZJ_S] = &retail;
    kinds[itXLC] = &xlc;
}

} // namespace kline
