// Chart_BL: the bar window, point texts, time-axis labels and corner time, and on the chart model
// the series, the fitted axes, the amplitude and the two buttons after a pass.
#include "klinetestdata.h"

#include "kline/Divergencechart.h"
#include "platform/Numbers.h"
#include "viewkit/Commchart.h"

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

using namespace klinetest;

namespace {

TEST(KlineDivergence, BarWindowAndPointTexts)
{
    EXPECT_EQ(kline::DivergenceWindow(500, 120), std::make_pair(380, 499)) << "exactly the 120 newest";
    EXPECT_EQ(kline::DivergenceWindow(50, 120), std::make_pair(0, 49));
    EXPECT_EQ(kline::DivergenceWindow(0, 120), std::make_pair(0, -1));
    EXPECT_EQ(kline::DivergencePointText("2403031015"), "031015");
    EXPECT_EQ(kline::DivergencePointText("240303101"), "000000");
    EXPECT_EQ(kline::DivergenceCornerTime("000000", "day"), "00");
    EXPECT_EQ(kline::DivergenceCornerTime("000000", "min5"), "00:00");
    EXPECT_EQ(kline::DivergenceCornerTime("152105", "min5"), "21:05");
    EXPECT_EQ(kline::DivergenceCornerTime("1521", "min5"), "1521");
}

// A point's label at an index of a window of points, in a period, and the time-axis text it gets.
struct AxisLabelCase {
    const char *label;
    int index;
    const char *period;
    const char *want;
};

template <class Labeller, size_t N>
void expectAxisLabels(Labeller axisLabel, int points, const AxisLabelCase (&cases)[N])
{
    for (const AxisLabelCase &c : cases)
        EXPECT_EQ(axisLabel(QString::fromLatin1(c.label), c.index, points, c.period), QString::fromLatin1(c.want))
            << c.label << " at " << c.index << " " << c.period;
}

TEST(KlineDivergence, TimeAxisLabels)
{
    const AxisLabelCase cases[] = {
        {"150000", 50, "day", "  15  "},   {"152105", 50, "min5", "21:05"},  {"152105", 3, "min5", ""},
        {"152105", 195, "min5", ""},       {"151130", 50, "min5", ""},       {"151130", 50, "min1", "11:30"},
        {"150930", 50, "min30", "09:30"},  {"150000", 50, "min30", "00:00"}, {"152130", 50, "min30", ""},
        {"150935", 0, "min5", "15/09:35"}, {"150905", 0, "min5", ""},        {"15093", 50, "min5", "15093"},
        {"151000", 50, "min60", "151000"},
    };
    expectAxisLabels(kline::DivergenceAxisLabel, 200, cases);
    EXPECT_EQ(kline::DivergenceAxisLabel("152105", 50, 0, "min5"), "152105") << "no points";
}

// A chart with the given settings on a test theme, shown, aimed at code; passes of that code.
class DivergenceFixture : public ::testing::Test {
protected:
    void build(const TDivergenceSettings &settings, const char *code, const char *priceFormat, QSize size)
    {
        theme = distinctTheme();
        code_ = code;
        chart = std::make_unique<TDivergenceChart>(
            settings, [this]() -> const TThemeColors & { return theme; }, nullptr);
        chart->resize(size);
        chart->SetTarget(code, "min3", priceFormat);
        chart->ApplyTheme();
        chart->shown = true;
    }

    TKlinePassPtr pass(TKSeries bars)
    {
        TIndicatorGroupMap groups;
        TKlinePassInput in;
        in.code = code_;
        in.period = "min3";
        in.groups = &groups;
        return ComputeKlinePass(std::move(bars), in);
    }
    TKlinePassPtr pass(int n) { return pass(makeBars(n)); }

    // The price axis spans the closes of bars first .. last and is cut in three; their low and high.
    std::pair<double, double> expectPriceAxisOverCloses(const TChartAxis *axis, const TKlinePass &p, int first, int last)
    {
        double lo = 1e300, hi = -1e300;
        for (int i = first; i <= last; ++i) {
            lo = std::min(lo, p.bars.Close[size_t(i)]);
            hi = std::max(hi, p.bars.Close[size_t(i)]);
        }
        EXPECT_DOUBLE_EQ(axis->minimum(), lo);
        EXPECT_DOUBLE_EQ(axis->maximum(), hi);
        EXPECT_NEAR(axis->increment(), (hi - lo) / 3, 1e-9);
        return {lo, hi};
    }

    // The divergence bars are coloured up or down by their sign.
    void expectDivergenceColours(const TKlinePass &p, std::initializer_list<int> bars)
    {
        for (int i : bars) {
            const double d = p.blLines.Divergence[size_t(i)];
            EXPECT_EQ(chart->Series_BL_BL->valueColor(i), d >= 0 ? theme.kup_color : theme.kdown_color) << i;
        }
    }

    // Shown with a pass of 300 bars: the grey pixels on the row of the last price, between x = left
    // and `right` pixels before the image's edge (the dotted last-price line).
    int lastPriceLinePixels(const TChartAxis *priceAxis, int left, int right)
    {
        chart->DrawBlt(pass(300));
        chart->show();
        const QImage img = chart->Chart_BL->renderToImage();
        const int y = priceAxis->calcYPosValue(chart->Series_NEW_BL->yValues().back());
        int grey = 0;
        for (int x = left; x < img.width() - right; ++x)
            grey += QColor(img.pixel(x, y)) == theme.gray_color;
        return grey;
    }

    TThemeColors theme;
    std::string code_;
    std::unique_ptr<TDivergenceChart> chart;
};

class KlineDivergenceChart : public DivergenceFixture {
protected:
    void SetUp() override { build(TDivergenceSettings(), "rb2405", "0", QSize(250, 300)); }
};

TEST_F(KlineDivergenceChart, SeriesAxesAndAmplitudeAfterAPass)
{
    const TKlinePassPtr p = pass(500);
    chart->DrawBlt(p);
    TChart *c = chart->Chart_BL;
    for (TChartSeries *s : c->seriesList())
        EXPECT_EQ(s->count(), 500) << s->name().toStdString();
    EXPECT_EQ(chart->Series_NEW_BL->label(3), QString::fromStdString(p->bars.RawTime()[3].substr(4, 6)));
    EXPECT_DOUBLE_EQ(c->bottomAxis()->minimum(), 380);
    EXPECT_DOUBLE_EQ(c->bottomAxis()->maximum(), 499);
    const auto [lo, hi] = expectPriceAxisOverCloses(c->leftAxis(), *p, 380, 499);
    EXPECT_EQ(chart->Label_M_1_BL->text(), QString::fromStdString(vt::formatFloat("0.00", (hi - lo) * 100 / lo)) + "%");
    EXPECT_DOUBLE_EQ(c->customAxis(0)->maximum(), GetSeriesVisibleMax(chart->Series_TDH_BL));
    EXPECT_DOUBLE_EQ(c->customAxis(1)->minimum(), GetSeriesVisibleMin(chart->Series_SH_BL));
    EXPECT_DOUBLE_EQ(c->customAxis(3)->maximum(), GetSeriesVisibleMax(chart->Series_DH_BL));
    EXPECT_EQ(chart->Series_TDH_BL->customVertAxis(), c->customAxis(0));
    EXPECT_EQ(chart->Series_BL_BL->customVertAxis(), c->customAxis(3));
    EXPECT_FALSE(chart->Series_BL_BL->active());
    expectDivergenceColours(*p, {0, 100, 499});
}

TEST_F(KlineDivergenceChart, ButtonsRedrawFromTheKeptPass)
{
    chart->DrawBlt(pass(500));
    for (int k = 0; k < 20; ++k)
        chart->ShowFewer();
    EXPECT_EQ(chart->visibleBars, 10) << "never below 10";
    EXPECT_DOUBLE_EQ(chart->Chart_BL->bottomAxis()->minimum(), 490);
    chart->visibleBars = 120;
    chart->ShowMore();
    EXPECT_EQ(chart->visibleBars, 130);
    EXPECT_DOUBLE_EQ(chart->Chart_BL->bottomAxis()->minimum(), 370);

    // Money lines shorter than the bars give an empty chart.
    auto shortLines = std::make_shared<TKlinePass>(*pass(60));
    shortLines->fundFlowLines.Money2.pop_back();
    chart->DrawBlt(shortLines);
    EXPECT_EQ(chart->Series_NEW_BL->count(), 0);

    // A contract switch empties it, and the buttons then draw nothing old.
    chart->DrawBlt(pass(80));
    chart->Clear();
    chart->ShowMore();
    for (TChartSeries *s : chart->Chart_BL->seriesList())
        EXPECT_EQ(s->count(), 0);
    EXPECT_EQ(chart->Label_M_1_BL->text(), "");
}

TEST_F(KlineDivergenceChart, OverlayDrawsTheLastPrice)
{
    EXPECT_GT(lastPriceLinePixels(chart->Chart_BL->leftAxis(), 50, 6), 10) << "the dotted last-price line";
}

} // namespace

namespace {

TEST(KlineDivergence, SectorWindowLabelsAndPointTexts)
{
    const AxisLabelCase cases[] = {
        {"150901", 6, "min1", "09:01"},                                      // first index that may carry a time
        {"150901", 5, "min1", ""},         {"150901", 91, "min1", "09:01"},  // last one: count - 9
        {"150901", 92, "min1", ""},        {"150901", 0, "min1", ""},        // point 0 at a label time stays blank
        {"150935", 0, "min1", "15/09:35"}, {"151130", 50, "min15", "11:30"}, // every minute period has the four times
        {"150915", 50, "min15", "09:15"},  {"150000", 50, "min5", "00:00"},
        {"150930", 50, "min30", ""}, // other periods: only point 0
        {"150930", 0, "day", "15/09:30"},  {"15093", 50, "min1", "15093"},
    };
    expectAxisLabels(kline::SectorDivergenceAxisLabel, 100, cases);
    EXPECT_EQ(kline::DivergencePointPrefix("2403031015"), "031015");
    EXPECT_EQ(kline::DivergencePointPrefix("2403031"), "031");
    EXPECT_EQ(kline::DivergencePointPrefix("2403"), "");
}

// The sector K-line window's chart: the divergence drawn, the large-money line hidden on its own band,
// every axis on the right with labels, a span of visibleBars + 1 points.
class SectorDivergenceChart : public DivergenceFixture {
protected:
    void SetUp() override { build(kline::SectorDivergenceSettings(), "dp", "", QSize(229, 240)); }
};

TEST_F(SectorDivergenceChart, SpanBandsAndColours)
{
    EXPECT_EQ(chart->Label_M_1_BL->text(), QStringLiteral("价格")) << "the caption until the first fill";
    const TKlinePassPtr p = pass(200);
    chart->DrawBlt(p);
    TChart *c = chart->Chart_BL;
    EXPECT_DOUBLE_EQ(c->bottomAxis()->minimum(), 79) << "121 points: 79 to 199";
    EXPECT_DOUBLE_EQ(c->bottomAxis()->maximum(), 199);
    EXPECT_TRUE(chart->Series_BL_BL->active());
    EXPECT_FALSE(chart->Series_DH_BL->active());
    EXPECT_EQ(chart->Series_DH_BL->customVertAxis(), c->customAxis(2));
    EXPECT_EQ(chart->PriceAxis(), c->rightAxis());
    expectPriceAxisOverCloses(c->rightAxis(), *p, 79, 199);
    // Each money band is ranged from its own series over the span.
    EXPECT_DOUBLE_EQ(c->customAxis(2)->maximum(), GetSeriesVisibleMax(chart->Series_DH_BL));
    EXPECT_DOUBLE_EQ(c->customAxis(3)->minimum(), GetSeriesVisibleMin(chart->Series_BL_BL));
    EXPECT_DOUBLE_EQ(c->customAxis(3)->maximum(), GetSeriesVisibleMax(chart->Series_BL_BL));
    expectDivergenceColours(*p, {0, 100, 199});
}

TEST_F(SectorDivergenceChart, FlatPricesAndShortLines)
{
    TKSeries bars = makeBars(150);
    std::fill(bars.Close.begin(), bars.Close.end(), 1234.0);
    chart->DrawBlt(pass(bars));
    TChart *c = chart->Chart_BL;
    EXPECT_DOUBLE_EQ(c->rightAxis()->minimum(), 1234.0);
    EXPECT_DOUBLE_EQ(c->rightAxis()->maximum(), 1234.0);
    EXPECT_DOUBLE_EQ(c->rightAxis()->increment(), 0);
    EXPECT_EQ(chart->Label_M_1_BL->text(), QStringLiteral("0.00%"));

    // A divergence line shorter than the bars empties the series; axes and amplitude keep their state.
    auto cut = std::make_shared<TKlinePass>(*pass(90));
    cut->blLines.Divergence.pop_back();
    chart->DrawBlt(cut);
    for (TChartSeries *s : c->seriesList())
        EXPECT_EQ(s->count(), 0) << s->name().toStdString();
    EXPECT_DOUBLE_EQ(c->rightAxis()->minimum(), 1234.0);
    EXPECT_EQ(chart->Label_M_1_BL->text(), QStringLiteral("0.00%"));
}

TEST_F(SectorDivergenceChart, OverlayWritesTheIndexPriceAndTheLastTime)
{
    EXPECT_GT(lastPriceLinePixels(chart->Chart_BL->rightAxis(), 40, 35), 10) << "the dotted last-price line";
    EXPECT_EQ(chart->PriceText(1234.5), QStringLiteral("1234.50")) << "index codes: two decimals";
}

// The money axes write their labels right of the plot: the label area grows to the widest label of
// any labelled axis (nothing is cut at the column's edge) and shrinks back for narrow labels.
TEST_F(SectorDivergenceChart, LabelAreaFitsTheWidestMoneyLabel)
{
    TChart *c = chart->Chart_BL;
    chart->show();
    const int designed = c->rightAxis()->labelsSize();
    // Sector money in the tens of thousands and a divergence in the thousands, as the index sets give.
    auto wide = std::make_shared<TKlinePass>(*pass(200));
    for (size_t i = 0; i < wide->bars.Close.size(); ++i) {
        const double f = double(i) / 199.0;
        wide->fundFlowLines.Money1[i] = -84302.5 + 90000 * f;
        wide->fundFlowLines.Money3[i] = 16612.9 - 30000 * f;
        wide->blLines.Divergence[i] = -4215.1 + 5000 * f;
    }
    chart->DrawBlt(wide);
    const QImage img = c->renderToImage();
    const QRect plot = c->chartRect();
    // Every label ends inside the chart: the columns at its right edge hold nothing but background.
    const QRgb background = img.pixel(img.width() - 1, 0);
    int edgeInk = 0, labelInk = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        for (int x = img.width() - 3; x < img.width(); ++x)
            edgeInk += img.pixel(x, y) != background;
        for (int x = plot.right() + 2; x < img.width(); ++x)
            labelInk += img.pixel(x, y) != background;
    }
    EXPECT_EQ(edgeInk, 0) << "a label is cut at the right edge";
    EXPECT_GT(labelInk, 50) << "the labels are drawn";
    const QFont font = c->customAxis(0)->labelsFont().font;
    EXPECT_GE(c->rightAxis()->labelsSize(), QFontMetrics(font).horizontalAdvance(QStringLiteral("-84302.5")));
    QDir().mkpath(QStringLiteral(VT_BINARY_DIR "/test-output"));
    img.save(QStringLiteral(VT_BINARY_DIR "/test-output/divergence_sector_wide_labels.png"));

    // Narrow labels: the designed width again.
    auto narrow = std::make_shared<TKlinePass>(*pass(makeBars(200, 40)));
    for (size_t i = 0; i < narrow->bars.Close.size(); ++i) {
        narrow->bars.Close[i] = 40 + double(i % 7);
        narrow->fundFlowLines.Money1[i] = narrow->fundFlowLines.Money3[i] = double(i % 9);
        narrow->blLines.Divergence[i] = double(i % 5) - 2;
    }
    chart->DrawBlt(narrow);
    EXPECT_EQ(c->rightAxis()->labelsSize(), designed);
}

} // namespace
