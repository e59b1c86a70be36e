// The K-line core on the chart model: series per group, drawing of a pass, fitting, pixels.
#include "klinetestdata.h"

#include "kline/Klinecore.h"
#include "kline/Klinelayout.h"

#include <QDir>
#include <QLabel>
#include <QImage>
#include <gtest/gtest.h>

using namespace klinetest;

namespace {

// Fixture with one core on a fixed theme and the groups of makeGroups(). The usual order in a test
// is load(), then drawAndFit() with a pass() of the same key. Calling load() again on the same
// core is a switch of group, not a fresh start.
class KlineCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme = distinctTheme();
        TKlineEnv env;
        // The core gets a pointer, not a set of colours, so a test can edit the theme member and
        // have the core pick up the change, as ThemeChangeRecolours does.
        env.theme = &theme;
        // Stands in for the signal pictures: number 3 is solid blue and every other number orange.
        // As longIcon below returns "3", a blue pixel in a rendered pane proves that a long mark
        // was drawn there.
        env.signalPicture = [](int n) {
            QImage img(16, 16, QImage::Format_ARGB32);
            img.fill(n == 3 ? QColor(0, 0, 255) : QColor(255, 128, 0));
            return img;
        };
        env.longIcon = [] { return std::string("3"); };
        env.shortIcon = [] { return std::string("4.9"); };
        core = std::make_unique<TKlineCore>(TKlineSettings{}, env);
        core->resize(1000, 805);
        core->indicatorGroups = makeGroups();
    }

    // Shows a group. The main series is built only the first time, since Series_K lives on across
    // a switch. The cursor tools are bound last because they hold on to series of the panes, which
    // LoadIndicators may have just created, moved or freed.
    void load(const std::string &key)
    {
        core->groupKey = key;
        if (!core->Series_K)
            core->RebuildMainSeries();
        core->LoadIndicators(key);
        core->BindCursorTools();
    }

    // Computes a pass from generated bars without drawing it. The groups are read through a
    // pointer into the core, so the key has to be in core->indicatorGroups before this call, and
    // the pass should use the key last given to load().
    TKlinePassPtr pass(int bars, const std::string &key, const std::string &period = "min3")
    {
        TKlinePassInput in;
        in.code = "rb2405";
        in.period = period;
        in.groupKey = key;
        in.groups = &core->indicatorGroups;
        return ComputeKlinePass(makeBars(bars), in);
    }

    // Draws a pass and fits the axes to it. The axes are laid out once after the series have their
    // points, and again after AdaptChart, because fitting changes the axis ranges and the tests
    // read positions and limits afterwards.
    void drawAndFit(const TKlinePassPtr &p)
    {
        core->SetPass(p);
        core->DrawSeries();
        for (TChart *c : core->charts)
            c->layoutAxes();
        core->AdaptChart();
        for (TChart *c : core->charts)
            c->layoutAxes();
    }

    // Series names in the order of the pane's own list, so a comparison checks the order of the
    // series as well as which ones exist.
    std::vector<QString> names(int pane) const
    {
        std::vector<QString> v;
        for (TChartSeries *s : core->charts[size_t(pane)]->seriesList())
            v.push_back(s->name());
        return v;
    }

    // Declared before the core, so it is destroyed after it: the core's environment points at this
    // object for as long as the core lives.
    TThemeColors theme;
    std::unique_ptr<TKlineCore> core;
};

} // namespace

TEST_F(KlineCore, SeriesOfTheSixPaneGroup)
{
    load("G6");
    EXPECT_EQ(core->paneCount, 6);
    for (int p = 0; p < 6; ++p)
        EXPECT_TRUE(core->charts[size_t(p)]->isVisibleTo(core.get())) << "pane " << p;
    EXPECT_FALSE(core->charts[0]->bottomAxis()->visible());
    EXPECT_TRUE(core->charts[5]->bottomAxis()->visible()) << "only the lowest pane prints the times";

    // One row per sampled series: the pane it belongs to, its legend title, its tag, the value
    // axis it reads and how it is drawn. An empty title is expected where the series has no legend
    // text of its own.
    struct Row {
        const char *name;
        int pane;
        const char *title;
        int tag;
        TVertAxis axis;
        TChartSeries::Kind kind;
    } rows[] = {
        {"Series_K", 0, "", 0, aRightAxis, TChartSeries::kCandle},
        {"Series_KMA_1", 0, "MA5", 0, aRightAxis, TChartSeries::kLine},
        {"Series_KMA_6", 0, "MA120", 0, aRightAxis, TChartSeries::kLine},
        {"Series_MACD_1", 1, "快线", 0, aRightAxis, TChartSeries::kLine},
        {"Series_MACD_3", 1, "差", 0, aRightAxis, TChartSeries::kVolume},
        {"Series_VOL_1", 2, "", 0, aRightAxis, TChartSeries::kVolume},
        {"Series_ZJ_1", 3, "特大户", 0, aRightAxis, TChartSeries::kLine},
        {"Series_ZJ_2", 3, "大户", 0, aCustomVertAxis, TChartSeries::kLine},
        {"Series_ZJ_6", 3, "", 0, aCustomVertAxis, TChartSeries::kHighLow},
        {"Series_LMSJ_1", 4, "MACD", -1, aRightAxis, TChartSeries::kPoint},
        {"Series_LMSJ_7", 4, "空", -1, aRightAxis, TChartSeries::kPoint},
        {"Series_LMSJ_9", 4, "数目", 0, aRightAxis, TChartSeries::kLine},
        {"Series_EXHY_1", 5, "多量", 0, aRightAxis, TChartSeries::kArea},
        {"Series_EXHY_6", 5, "", 0, aRightAxis, TChartSeries::kVolume},
    };
    for (const Row &r : rows) {
        TChartSeries *s = core->FindSeriesByName(QString::fromLatin1(r.name));
        // An assertion, not an expectation, because the lines below dereference the series.
        ASSERT_NE(s, nullptr) << r.name;
        EXPECT_EQ(s->parentChart(), core->charts[size_t(r.pane)]) << r.name;
        EXPECT_EQ(s->title(), QString::fromUtf8(r.title)) << r.name;
        EXPECT_EQ(s->tag(), r.tag) << r.name;
        EXPECT_EQ(s->vertAxis(), r.axis) << r.name;
        EXPECT_EQ(s->kind(), r.kind) << r.name;
    }
    EXPECT_EQ(core->FindSeriesByName("Series_KMA_3")->color(), theme.series_line3);
    // Series_ZJ_2 and Series_ZJ_3 have different scales from Series_ZJ_1, so the pane carries two
    // custom axes beside the right one, placed at 33 and 66 percent.
    EXPECT_EQ(core->FindSeriesByName("Series_ZJ_3")->customVertAxis(), core->charts[3]->customAxis(1));
    EXPECT_DOUBLE_EQ(core->charts[3]->customAxis(0)->positionPercent(), 33);
    EXPECT_DOUBLE_EQ(core->charts[3]->customAxis(1)->positionPercent(), 66);

    EXPECT_EQ(names(1), (std::vector<QString>{"Series_MACD_1", "Series_MACD_2", "Series_MACD_3"}));
    EXPECT_EQ(names(3), (std::vector<QString>{"Series_ZJ_1", "Series_ZJ_2", "Series_ZJ_3", "Series_ZJ_4", "Series_ZJ_5",
                                              "Series_ZJ_6"}));
    EXPECT_EQ(core->titleLabels[0]->text(), "KMA");
    EXPECT_EQ(core->titleLabels[1]->text(), QString::fromUtf8("变色龙(12,26,9)"));
    EXPECT_EQ(core->titleLabels[5]->text(), QString::fromUtf8("二线合一(60,9,27)"));
    EXPECT_EQ(core->cursorTools[0]->series(), core->Series_K);
    EXPECT_EQ(core->cursorTools[1]->series(), core->FindSeriesByName("Series_MACD_1"));
}

// Walks one core through G6, GT, G2 and an unknown key. Each step depends on what the previous one
// left behind, so the steps can't be reordered or split without changing what they check.
TEST_F(KlineCore, SwitchingGroupsFreesMovesAndOrders)
{
    load("G6");
    load("GT");
    EXPECT_TRUE(core->SeriesOf(itKMA).empty()) << "not shown: freed";
    EXPECT_EQ(core->FindSeriesByName("Series_KMA_1"), nullptr);
    // Series_MACD_1 was in pane 1 under G6. An indicator that both groups show ends up in the pane
    // the new group gives it, with its title kept.
    EXPECT_EQ(core->FindSeriesByName("Series_MACD_1")->parentChart(), core->charts[2]) << "moved to its new pane";
    EXPECT_EQ(core->FindSeriesByName("Series_MACD_1")->title(), QString::fromUtf8("快线"));
    EXPECT_EQ(names(0), (std::vector<QString>{"Series_DKX_BG", "Series_K", "Series_DKX_1", "Series_DKX_Long", "Series_DKX_Short"}))
        << "the band was exchanged with the first series";
    EXPECT_EQ(core->FindSeriesByName("Series_DKX_BG")->tag(), -1);
    EXPECT_EQ(core->FindSeriesByName("Series_DKX_Long")->tag(), -1);
    EXPECT_FALSE(core->charts[3]->customAxis(0)->visible()) << "itBDFX hides its custom axis";
    EXPECT_EQ(names(3).front(), "Series_BDFX_3");
    EXPECT_FALSE(core->charts[4]->isVisibleTo(core.get()));
    EXPECT_FALSE(core->charts[5]->isVisibleTo(core.get()));
    EXPECT_TRUE(core->charts[3]->bottomAxis()->visible());

    load("G2");
    EXPECT_EQ(names(0).front(), "Series_XL_BG");
    EXPECT_EQ(core->titleLabels[0]->text(), QString::fromUtf8("斜率突破(13,73)"));
    EXPECT_TRUE(core->SeriesOf(itDKX).empty());

    // Goes around load() to call only LoadIndicators with the unknown key. The expected pane count
    // of 2 and the surviving itXL series are those of G2, loaded just before.
    core->groupKey = "MISSING";
    core->LoadIndicators("MISSING");
    EXPECT_EQ(core->paneCount, 2) << "a group the map lacks changes nothing";
    EXPECT_FALSE(core->SeriesOf(itXL).empty());
}

// Checks the exact split of the panel height among the panes, for six panes and then for two.
TEST_F(KlineCore, PaneHeightsFollowThePanel)
{
    load("G6");
    core->resize(1000, 605);
    // Qt holds back the resize event of a widget that isn't shown yet, so the test asks for the
    // new heights itself.
    core->AutoChartSize();
    EXPECT_EQ(core->charts[0]->height(), 180);
    EXPECT_EQ(core->charts[1]->height(), 82);
    EXPECT_EQ(core->charts[5]->height(), 92);
    // QRect::bottom() is top + height - 1, so the lowest pane of a 605 px panel ends at 604,
    // leaving no empty strip.
    EXPECT_EQ(core->charts[5]->geometry().bottom(), 604);
    // No AutoChartSize here: loading a group must divide the height anew by itself. The expected
    // 362 is 0.6 * 604 = 362.4 with the fraction cut off.
    load("G2");
    EXPECT_EQ(core->charts[0]->height(), 362) << "0.6 of 604";
}

// The index K-line of a combined page gets about 270 px: six panes there would be 35 px each, their
// legends on their plots. It shows the panes that fit, and all six again once it is high enough.
TEST_F(KlineCore, ALowPanelShowsThePanesThatFit)
{
    load("G6");
    drawAndFit(pass(200, "G6"));
    // The heights go low, high and low again, so panes hidden at 270 have to come back at 805. The
    // last one, 120, is what the final check after the loop sees.
    for (const int height : {270, 805, 300, 120}) {
        SCOPED_TRACE(height);
        core->resize(1000, height);
        core->AutoChartSize(); // as its resize does on screen
        int shown = 0;
        // Starts at -1 so that the first pane may begin at row 0 and still pass the strict
        // comparison below.
        int bottom = -1;
        for (TChart *c : core->charts) {
            // isHidden() reports what the core set on the pane itself. isVisible() would be false
            // for every pane, as the core is never shown in this test.
            if (c->isHidden())
                continue;
            ++shown;
            EXPECT_GT(c->geometry().top(), bottom) << "the panes stack without overlapping";
            bottom = c->geometry().bottom();
            if (c != core->charts[0]) {
                EXPECT_GE(c->height(), kline::kMinLowerPaneHeight) << c->objectName().toStdString();
            }
            EXPECT_EQ(c->bottomAxis()->visible(), c == core->charts[size_t(core->shownPanes - 1)])
                << "the time axis under the last pane shown";
        }
        EXPECT_EQ(shown, core->shownPanes);
        EXPECT_EQ(bottom, height - 1) << "the shown panes fill the panel";
        EXPECT_EQ(core->paneCount, 6) << "the group keeps its panes";
        // Of the heights used, only 805 takes the first branch and must show all six panes. For
        // the others the layout function's own answer is the expected number, so this ties the
        // core to kline::PanesThatFit.
        EXPECT_EQ(shown, height >= 605 ? 6 : kline::PanesThatFit(6, height));
    }
    EXPECT_LT(core->shownPanes, 6);
}

// Compares points of the drawn series with the pass they came from, one or more series for each
// pane of G6.
TEST_F(KlineCore, DrawingFillsEveryShownSeries)
{
    load("G6");
    auto p = pass(300, "G6");
    drawAndFit(p);
    EXPECT_EQ(core->Series_K->count(), 300);
    EXPECT_DOUBLE_EQ(core->Series_K->closeValues()[17], p->bars.Close[17]);
    TChartSeries *kma1 = core->FindSeriesByName("Series_KMA_1");
    ASSERT_EQ(kma1->count(), 300);
    EXPECT_DOUBLE_EQ(kma1->yValue(250), p->kmaLines.Ema1[250]);
    EXPECT_EQ(kma1->label(250), QString::fromStdString(p->barTimes[250]));

    TChartSeries *macd = core->FindSeriesByName("Series_MACD_3");
    ASSERT_EQ(macd->count(), 300);
    // Bar 0 has no bar before it to compare with and takes the up colour, which is why the loop
    // starts at 1.
    EXPECT_EQ(macd->valueColor(0), theme.kup_color);
    for (int i = 1; i < 300; ++i) {
        // The sign of the value picks a pair of colours and the move since the last bar picks one
        // of the two. For example 0.5 after 0.8 is positive but falling, so yellow_color; -0.2
        // after -0.5 is negative but rising, so fuchsia_color.
        const double m = p->macdLines.Macd[size_t(i)], prev = p->macdLines.Macd[size_t(i - 1)];
        const QColor want = m >= 0 ? (m >= prev ? theme.kup_color : theme.yellow_color)
                                   : (m >= prev ? theme.fuchsia_color : theme.kdown_color);
        ASSERT_EQ(macd->valueColor(i), want) << "bar " << i;
    }
    TChartSeries *vol = core->FindSeriesByName("Series_VOL_1");
    EXPECT_DOUBLE_EQ(vol->yValue(5), double(p->bars.Volume[5]));
    EXPECT_EQ(core->FindSeriesByName("Series_VOL_2")->count(), 0);

    auto *zj4 = static_cast<THighLowSeries *>(core->FindSeriesByName("Series_ZJ_4"));
    ASSERT_EQ(zj4->count(), 300);
    // Each bar of Series_ZJ_4 runs from the money value to that value plus its change since the
    // bar before. From 100 to 130 the change is 30, so the "high" column holds 130 and the "low"
    // column 160: on a rise low lies above high.
    const double d = p->fundFlowLines.Money1[10] - p->fundFlowLines.Money1[9];
    EXPECT_DOUBLE_EQ(zj4->highValues()[10], p->fundFlowLines.Money1[10]);
    EXPECT_DOUBLE_EQ(zj4->lowValues()[10], p->fundFlowLines.Money1[10] + d);
    EXPECT_EQ(zj4->valueColor(10), d >= 0 ? theme.kup_color : theme.kdown_color);

    // The first six series each sit on a row of their own, series k at height k. With series 7 at
    // 7 and series 8 at 0, these values match the fixed -0.5 to 7.5 axis range that
    // FittingAfterADrawing expects.
    for (int k = 1; k <= 6; ++k)
        EXPECT_DOUBLE_EQ(core->FindSeriesByName(QString("Series_LMSJ_%1").arg(k))->yValue(100), k);
    EXPECT_DOUBLE_EQ(core->FindSeriesByName("Series_LMSJ_7")->yValue(100), 7);
    EXPECT_DOUBLE_EQ(core->FindSeriesByName("Series_LMSJ_8")->yValue(100), 0);

    TChartSeries *exhy5 = core->FindSeriesByName("Series_EXHY_5");
    for (int i = 1; i < 300; ++i) {
        // True only on the bar where JLong comes down through 85. From 86 to 85 counts and gives
        // 60; from 85 to 84 does not, since the bar before must be above 85, and gives the usual
        // 120.
        const bool top = p->exhyLines.JLong[size_t(i - 1)] > 85 && p->exhyLines.JLong[size_t(i)] <= 85;
        ASSERT_DOUBLE_EQ(exhy5->yValue(i), top ? 60 : 120) << "bar " << i;
    }
}

// Recomputes every long and short mark from the Rising flags and compares it with the drawn
// series, then samples the band and the Bollinger middle line.
TEST_F(KlineCore, SignalMarksAndBands)
{
    load("GT");
    auto p = pass(300, "GT");
    drawAndFit(p);
    TChartSeries *longS = core->FindSeriesByName("Series_DKX_Long");
    TChartSeries *shortS = core->FindSeriesByName("Series_DKX_Short");
    ASSERT_EQ(longS->count(), 300);
    const TFlags &f = p->dkxLines.Rising;
    int turns = 0;
    // A mark needs a change from the bar before, so bar 0 can't have one. The series still holds a
    // point for every bar, and -100 is the resting value of a bar without a mark.
    EXPECT_DOUBLE_EQ(longS->yValue(0), -100);
    for (int i = 1; i < 300; ++i) {
        const size_t u = size_t(i);
        // A long mark sits below the bar where the state turns up, a short mark above the bar
        // where it turns down, each 1.5 percent of the pass's price range away. With a range of
        // 200 and a low of 3500 the long mark is at 3497.
        const double wantLong = (!f[u - 1] && f[u]) ? p->bars.Low[u] - 0.015 * p->range : -100;
        const double wantShort = (f[u - 1] && !f[u]) ? p->bars.High[u] + 0.015 * p->range : -100;
        ASSERT_DOUBLE_EQ(longS->yValue(i), wantLong) << "bar " << i;
        ASSERT_DOUBLE_EQ(shortS->yValue(i), wantShort) << "bar " << i;
        // Counts the long marks so that the check after the loop fails if the test data never
        // turned up and the loop compared nothing but resting values.
        turns += wantLong != -100;
    }
    EXPECT_GT(turns, 0) << "the wave turns the state at least once";
    TChartSeries *bg = core->FindSeriesByName("Series_DKX_BG");
    EXPECT_EQ(bg->valueColor(50), f[50] ? theme.series_bg_up : theme.series_bg_down);
    EXPECT_DOUBLE_EQ(bg->yValue(50), 100);

    // Bollinger bands start at the first bar that has a value.
    TChartSeries *mid = core->FindSeriesByName("Series_BOLL_1");
    // Counts the leading bars without a value. They are left out of the series, but x stays the
    // bar index: with 19 such bars the series has 281 points and the first one has x = 19.
    size_t nan = 0;
    while (nan < p->bollLines.Mid.size() && std::isnan(p->bollLines.Mid[nan]))
        ++nan;
    EXPECT_EQ(mid->count(), int(300 - nan));
    if (mid->count() > 0) {
        EXPECT_DOUBLE_EQ(mid->xValue(0), double(nan));
    }
}

TEST_F(KlineCore, FittingAfterADrawing)
{
    load("G6");
    drawAndFit(pass(300, "G6"));
    TChartAxis *b = core->charts[0]->bottomAxis();
    // The default window is the newest 120 bars, both ends included: 299 - 180 + 1 = 120. The
    // lowest pane has to start at the same bar as the main one.
    EXPECT_DOUBLE_EQ(b->minimum(), 180);
    EXPECT_DOUBLE_EQ(b->maximum(), 299);
    EXPECT_DOUBLE_EQ(core->charts[5]->bottomAxis()->minimum(), 180);
    EXPECT_DOUBLE_EQ(core->charts[4]->rightAxis()->minimum(), -0.5) << "itLMSJ";
    EXPECT_DOUBLE_EQ(core->charts[4]->rightAxis()->maximum(), 7.5);
    EXPECT_DOUBLE_EQ(core->charts[5]->rightAxis()->minimum(), -100) << "itEXHY";
    EXPECT_DOUBLE_EQ(core->charts[5]->rightAxis()->increment(), 50);
    // Works out the expected price range independently: the extremes of the candles and of all six
    // Series_KMA lines, over the bars in the window only. Series 6 is taken in the first two
    // statements of the loop and 1 to 5 in the inner loop.
    double lo = 1e300, hi = -1e300;
    const auto &s = *core->Series_K;
    for (int i = 180; i < 300; ++i) {
        lo = std::min({lo, s.lowValues()[size_t(i)], core->FindSeriesByName("Series_KMA_6")->yValue(i)});
        hi = std::max({hi, s.highValues()[size_t(i)], core->FindSeriesByName("Series_KMA_6")->yValue(i)});
        for (int k = 1; k <= 5; ++k) {
            const double v = core->FindSeriesByName(QString("Series_KMA_%1").arg(k))->yValue(i);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    EXPECT_DOUBLE_EQ(core->charts[0]->rightAxis()->minimum(), lo);
    EXPECT_DOUBLE_EQ(core->charts[0]->rightAxis()->maximum(), hi);
    // With default settings the price axis is divided into six steps.
    EXPECT_DOUBLE_EQ(core->charts[0]->rightAxis()->increment(), (hi - lo) / 6);
    EXPECT_FALSE(core->axisLabelTimes.empty());
    EXPECT_GE(core->Series_K->candleWidth, 1);
    EXPECT_LE(core->Series_K->candleWidth, 50);
}

// Each step moves the left edge by 10 bars while the right edge stays on the newest bar. ZoomOut
// raises the left edge and so shows fewer bars; ZoomIn lowers it and shows more.
TEST_F(KlineCore, ZoomSteps)
{
    load("G6");
    drawAndFit(pass(300, "G6"));
    struct Step {
        bool zoomOut;
        double min;
    } steps[] = {{true, 190}, {true, 200}, {false, 190}, {false, 180}, {false, 170}};
    for (const Step &s : steps) {
        if (s.zoomOut)
            core->ZoomOut();
        else
            core->ZoomIn();
        EXPECT_DOUBLE_EQ(core->charts[0]->bottomAxis()->minimum(), s.min) << (s.zoomOut ? "plus" : "minus");
        EXPECT_DOUBLE_EQ(core->charts[0]->bottomAxis()->maximum(), 299);
    }
    // Far more calls than the window has room for. It starts 129 wide (170 to 299), so with steps
    // of 10 eleven calls leave 19 and a twelfth would leave 9, below the lower limit checked here.
    for (int i = 0; i < 40; ++i)
        core->ZoomOut();
    const double w = core->charts[0]->bottomAxis()->maximum() - core->charts[0]->bottomAxis()->minimum();
    EXPECT_GE(w, 10) << "the plus button stops at a narrow window";
    EXPECT_LE(w, 20);
}

TEST_F(KlineCore, NoBarsDrawsNothingAndKeepsTheWindow)
{
    load("G6");
    // Any value but -1 will do as a start, so that the -1 expected below can only have come from
    // the callback.
    int labelAt = 7;
    core->onShowLabelAt = [&](int i) { labelAt = i; };
    drawAndFit(pass(0, "G6"));
    EXPECT_EQ(core->Series_K->count(), 0);
    EXPECT_EQ(labelAt, -1);
    EXPECT_DOUBLE_EQ(core->charts[0]->bottomAxis()->minimum(), 0);
    EXPECT_DOUBLE_EQ(core->charts[0]->bottomAxis()->maximum(), 1);
    // A single bar right after an empty pass: the smallest case that draws points, where
    // Series_MACD_1 has to start at 0.
    drawAndFit(pass(1, "G6"));
    EXPECT_DOUBLE_EQ(core->FindSeriesByName("Series_MACD_1")->yValue(0), 0);
}

TEST_F(KlineCore, ThemeChangeRecolours)
{
    load("G6");
    drawAndFit(pass(120, "G6"));
    // Edits the fixture's own theme, which the core reads through its pointer. RecolourGroupSeries
    // must then set the series' colours and also refill the colours of single points, without a
    // new pass.
    theme.series_line1 = QColor(9, 9, 9);
    theme.series_spj_color = QColor(8, 8, 8);
    theme.kup_color = QColor(7, 7, 7);
    core->RecolourGroupSeries();
    // series() counts from 0, so these are the third and fourth series in the pane's list.
    EXPECT_EQ(core->charts[5]->series(2)->color(), QColor(9, 9, 9)) << "itEXHY series 2";
    EXPECT_EQ(core->charts[5]->series(3)->color(), QColor(8, 8, 8));
    EXPECT_EQ(core->FindSeriesByName("Series_MACD_3")->valueColor(0), QColor(7, 7, 7)) << "redrawn in the new theme";
}

// Renders the main pane and reads single pixels, so it covers the path from bar to screen position
// to colour that the other tests leave out.
TEST_F(KlineCore, CandleColoursAndSignalMarkPixels)
{
    load("GT");
    // Makes the pane wider, up to 10 px for each of the 120 bars, so that a candle body is wide
    // enough to be sampled.
    core->resize(1200, 805);
    core->show();
    auto p = pass(120, "GT");
    drawAndFit(p);
    TChart *m = core->charts[0];
    QImage img = m->renderToImage();
    const QString dir = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
    // QImage::save doesn't create directories, so the folder has to be there first. The picture is
    // for looking at by hand; no check reads it back.
    QDir().mkpath(dir);
    img.save(dir + QStringLiteral("/kline_core_main.png"));

    TChartSeries *longS = core->FindSeriesByName("Series_DKX_Long");
    TChartSeries *shortS = core->FindSeriesByName("Series_DKX_Short");
    // True if a mark stands within two bars of bar i. The mark pictures are 16 px wide and can
    // cover neighbouring candles, whose pixels would then show the picture. The range is clamped
    // to the 120 bars of the pass.
    auto nearMark = [&](int i) {
        for (int k = std::max(0, i - 2); k <= std::min(119, i + 2); ++k)
            if (longS->yValue(k) != -100 || shortS->yValue(k) != -100)
                return true;
        return false;
    };
    int checked = 0;
    for (int i = 20; i < 119 && checked < 6; ++i) {
        const double o = p->bars.Open[size_t(i)], c = p->bars.Close[size_t(i)];
        // Skips bodies less than 8 price units high, too flat for their middle to be a dependable
        // sample, and bars a picture may cover.
        if (std::abs(o - c) < 8 || nearMark(i))
            continue;
        const int x = m->bottomAxis()->calcXPosValue(i);
        // Samples the middle between open and close, inside the body and away from its edges. A
        // close equal to the open would count as up.
        const int y = m->rightAxis()->calcYPosValue((o + c) / 2);
        const QColor want = c >= o ? theme.kup_color2 : theme.kdown_color2;
        EXPECT_EQ(QColor(img.pixel(x, y)), want) << "candle " << i;
        ++checked;
    }
    EXPECT_GT(checked, 0);

    // A long mark shows the long picture (solid blue here) below the bar.
    bool found = false;
    for (int i = 0; i < longS->count() && !found; ++i) {
        // Skips bars without a mark and bars to the left of the window, which have no pixel to
        // read.
        if (longS->yValue(i) == -100 || i < m->bottomAxis()->minimum())
            continue;
        const int x = m->bottomAxis()->calcXPosValue(i);
        const int y = m->rightAxis()->calcYPosValue(longS->yValue(i));
        EXPECT_EQ(QColor(img.pixel(x, y)), QColor(0, 0, 255)) << "mark at bar " << i;
        found = true;
    }
    EXPECT_TRUE(found) << "the drawn window holds a long mark";
}

// The sector window configures the same core with its own divisors and fitting details.
TEST_F(KlineCore, SettingsOfAnotherWindow)
{
    TKlineSettings s;
    // The divisors depend on the height of the main pane, which is asserted below to be at most
    // 500, so {5, 2, 4} applies. The price axis then uses the third number and the MACD axis the
    // second.
    s.divisors = [](int h) { return h > 500 ? TKlineDivisors{7, 4, 7} : TKlineDivisors{5, 2, 4}; };
    s.widenFlatPriceRange = false;
    s.bdfxPenSeries = QStringLiteral("Series_BDFX_3");
    // Takes a copy of the environment, since the assignment on the next line destroys the core it
    // came from. The same is done wherever a test replaces the core.
    TKlineEnv env = core->Env();
    core = std::make_unique<TKlineCore>(s, env);
    core->resize(1000, 805);
    core->indicatorGroups = makeGroups();
    load("GT");
    drawAndFit(pass(300, "GT"));
    ASSERT_LE(core->charts[0]->height(), 500);
    TChartAxis *price = core->charts[0]->rightAxis();
    EXPECT_DOUBLE_EQ(price->increment(), (price->maximum() - price->minimum()) / 4);
    TChartAxis *macd = core->charts[2]->rightAxis();
    EXPECT_DOUBLE_EQ(macd->increment(), (macd->maximum() - macd->minimum()) / 2);
    const int w = core->Series_K->candleWidth;
    // The pen of the series named in bdfxPenSeries follows the candle width, one pixel narrower
    // when the candle is wider than 2: a width of 8 gives 7, while 2 stays 2.
    EXPECT_EQ(core->FindSeriesByName("Series_BDFX_3")->linePen().width, w > 2 ? w - 1 : w);
}

// The other differences of the sector window, each on its own setting.
TEST_F(KlineCore, SectorWindowSettings)
{
    TKlineSettings s;
    // Pointers to members name a field of the theme rather than a colour, so the candles are
    // looked up in whatever theme the core uses.
    s.candleUp = &TThemeColors::kup_color;
    s.candleDown = &TThemeColors::kdown_color;
    // Replaces the built-in titles. The parameters arrive with their brackets, so itDKX, whose id
    // is 1, becomes "T1(18)", while itZJ gets a fixed text that ignores them.
    s.paneTitle = [](int id, const QString &params) {
        return id == itZJ ? QString::fromUtf8("分类资金(双击可放大/恢复)") : QStringLiteral("T%1").arg(id) + params;
    };
    s.markPriceFactors = std::make_pair(0.9995, 1.0005);
    s.bottomWindowBeforeFirstBar = true;
    s.legendSlots = 8;
    TKlineEnv env = core->Env();
    core = std::make_unique<TKlineCore>(s, env);
    core->resize(1000, 805);
    core->indicatorGroups = makeGroups();
    core->indicatorGroups["GZ"].chartCount = 2;
    core->indicatorGroups["GZ"].indicators = {entry("itDKX::18::"), entry("itZJ::7::")};
    load("GZ");
    EXPECT_EQ(core->titleLabels[0]->text(), QStringLiteral("T1(18)"));
    EXPECT_EQ(core->titleLabels[1]->text(), QString::fromUtf8("分类资金(双击可放大/恢复)"));
    // With legendSlots = 8 the places 0 to 7 of each pane hold a label and place 8 stays null,
    // also in the panes this two-pane group doesn't use.
    for (int p = 0; p < TKlineCore::kPanes; ++p) {
        EXPECT_NE(core->legendLabels[size_t(p)][7], nullptr);
        EXPECT_EQ(core->legendLabels[size_t(p)][8], nullptr) << "eight value labels per strip";
    }

    // 50 bars in a window of the default 120: it starts 70 bars before the first.
    auto p = pass(50, "GZ");
    drawAndFit(p);
    EXPECT_DOUBLE_EQ(core->charts[0]->bottomAxis()->minimum(), -70);
    EXPECT_DOUBLE_EQ(core->charts[0]->bottomAxis()->maximum(), 49);
    EXPECT_TRUE(core->axisLabelTimes.empty()) << "no session labels for a window before bar 0";

    // Candles in kup_color / kdown_color (equal counts as up); marks a share of the price off the bar.
    TCandleSeries *k = core->Series_K;
    for (int i : {3, 10, 30}) {
        // Calls the handler by hand as painting would. It sets the colour on the series for the
        // bar being asked about, so the colour has to be read before the next call.
        core->Series_K->onGetPointerStyle(k, i);
        EXPECT_EQ(k->upCloseColor, p->bars.Close[size_t(i)] >= p->bars.Open[size_t(i)] ? theme.kup_color : theme.kdown_color);
    }
    TChartSeries *longS = core->FindSeriesByName("Series_DKX_Long");
    TChartSeries *shortS = core->FindSeriesByName("Series_DKX_Short");
    int marks = 0;
    for (int i = 0; i < longS->count(); ++i) {
        if (longS->yValue(i) != -100) {
            // markPriceFactors takes the place of the offset by price range: a low of 3500 gives
            // 3500 * 0.9995 = 3498.25, whatever the range of the pass.
            EXPECT_DOUBLE_EQ(longS->yValue(i), p->bars.Low[size_t(i)] * 0.9995);
            ++marks;
        }
        if (shortS->yValue(i) != -100) {
            EXPECT_DOUBLE_EQ(shortS->yValue(i), p->bars.High[size_t(i)] * 1.0005);
            ++marks;
        }
    }
    EXPECT_GT(marks, 0);
}

// The 猎豹 pane after a pane that showed volumes: its band fills it, its value axis reads its lines'
// scale instead of the volumes' range (on a pane of its own), its turns are marked where its lines
// are (at the bars' prices over the candles) and its resting marks fall out of sight. The sector
// window's core does the same.
TEST_F(KlineCore, TheLbPaneFitsItsLinesBandAndMarks)
{
    struct Row {
        const char *name;
        bool sector;
        int pane; // the pane showing itLB
    };
    const Row rows[] = {{"a pane of its own", false, 1},
                        {"a pane of its own, sector window", true, 1},
                        {"over the candles", false, 0},
                        {"over the candles, sector window", true, 0}};
    // Every row builds a new core, so the axis ranges of one row can't carry over into the next.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TKlineSettings settings;
        if (row.sector)
            settings.markPriceFactors = std::make_pair(0.9995, 1.0005);
        TKlineEnv env = core->Env();
        core = std::make_unique<TKlineCore>(settings, env);
        core->resize(1000, 805);
        core->indicatorGroups = makeGroups();
        // GV is drawn first only to leave a large volume range on pane 1. The check after it makes
        // sure that range is really there; otherwise a leftover range could not show up when GL is
        // loaded.
        core->indicatorGroups["GV"] = {"vol", 2, {entry("itKMA::5,10,20,30,60,120::"), entry("itVOL")}};
        std::vector<TChartIndicator> lb = {entry("itKMA::5,10,20,30,60,120::"), entry("itLB::84,18,92,23::")};
        if (row.pane == 0)
            lb = {entry("itLB::84,18,92,23::"), entry("itVOL")};
        core->indicatorGroups["GL"] = {"lb", 2, lb};
        load("GV");
        drawAndFit(pass(300, "GV"));
        ASSERT_GT(core->charts[1]->rightAxis()->maximum(), 200) << "the volumes' range";
        load("GL");
        const TKlinePassPtr p = pass(300, "GL");
        drawAndFit(p);
        TChart *c = core->charts[size_t(row.pane)];
        EXPECT_DOUBLE_EQ(c->customAxis(0)->minimum(), 0) << "the band fills the pane";
        EXPECT_DOUBLE_EQ(c->customAxis(0)->maximum(), 100);
        EXPECT_DOUBLE_EQ(c->customAxis(1)->minimum(), 0);
        EXPECT_DOUBLE_EQ(c->customAxis(1)->maximum(), 100);
        // In a pane of its own the right axis must read 0 to 100, the scale of the lines. Over the
        // candles it has to keep the prices, far above that.
        const TChartAxis *value = c->rightAxis();
        if (row.pane > 0) {
            EXPECT_DOUBLE_EQ(value->minimum(), 0) << "the lines' scale";
            EXPECT_DOUBLE_EQ(value->maximum(), 100);
        } else {
            EXPECT_GT(value->minimum(), 1000) << "the prices in view";
        }
        const TLbLines &r = p->lbLines;
        TChartSeries *longS = core->FindSeriesByName("Series_LB_Long");
        TChartSeries *shortS = core->FindSeriesByName("Series_LB_Short");
        ASSERT_EQ(longS->count(), 300);
        ASSERT_EQ(longS->parentChart(), c);
        int turns = 0;
        for (int i = 1; i < 300; ++i) {
            const size_t u = size_t(i);
            // The state turns when Above differs from the bar before: false to true is a long
            // mark, true to false a short one.
            const bool up = !r.Above[u - 1] && r.Above[u], down = r.Above[u - 1] && !r.Above[u];
            double wantLong = -100, wantShort = -100;
            // On its own pane a mark is placed 1.5 outside both lines: with 40 and 42 a long mark
            // is at 38.5 and a short one at 43.5. Over the candles it follows the bar's price, by
            // factor in the sector window and by price range otherwise.
            if (row.pane > 0) {
                if (up)
                    wantLong = std::min(r.Fast[u], r.Slow[u]) - 1.5;
                if (down)
                    wantShort = std::max(r.Fast[u], r.Slow[u]) + 1.5;
            } else if (row.sector) {
                if (up)
                    wantLong = p->bars.Low[u] * 0.9995;
                if (down)
                    wantShort = p->bars.High[u] * 1.0005;
            } else {
                if (up)
                    wantLong = p->bars.Low[u] - 0.015 * p->range;
                if (down)
                    wantShort = p->bars.High[u] + 0.015 * p->range;
            }
            ASSERT_DOUBLE_EQ(longS->yValue(i), wantLong) << "bar " << i;
            ASSERT_DOUBLE_EQ(shortS->yValue(i), wantShort) << "bar " << i;
            turns += up || down;
            // A resting mark lies below what the pane shows.
            for (const TChartSeries *s : {longS, shortS})
                if (s->yValue(i) == -100) {
                    ASSERT_LT(-100, value->minimum()) << "bar " << i;
                }
        }
        EXPECT_GT(turns, 0) << "the lines cross at least once";
    }
}

TEST(KlineLayout, BottomWindowFromTheNewestBar)
{
    // The window keeps its width and ends at the newest bar: for 200 bars and 100 to 130 the width
    // is 30, so 199 - 30 = 169. For 50 bars a width of 5 is too narrow, so 120 bars end at 49 and
    // start at -70. For 20 bars, 19 - 30 falls below 0 and becomes 0.
    struct Case {
        int bars;
        double lo, hi;
        int visible;
        int first, last;
    } cases[] = {
        {50, 0, 5, 120, -70, 49},           // narrower than 10 bars: the newest 120, before bar 0
        {20, 0, 30, 120, 0, 19},            // wider than the bars: from bar 0
        {200, 100, 130, 120, 169, 199},     // keeps its width, ends at the newest bar
        {200, 100.7, 130.2, 120, 169, 199}, // the ends are truncated before the width is taken
    };
    for (const Case &c : cases) {
        const auto w = kline::BottomWindowFromNewest(c.bars, c.lo, c.hi, c.visible);
        ASSERT_TRUE(w);
        EXPECT_EQ(*w, std::make_pair(c.first, c.last)) << c.bars << " bars, " << c.lo << ".." << c.hi;
    }
    EXPECT_FALSE(kline::BottomWindowFromNewest(0, 0, 5, 120)) << "no bars: nothing changes";
}

// A series that leaves bars out (Bollinger bands before 20 bars) shows the value of the legend's bar.
TEST_F(KlineCore, LegendsReadTheBarNotThePointPosition)
{
    load("GT");
    // Works on a copy of the computed pass so that its lines can be edited before anything is
    // drawn from it.
    auto bands = std::make_shared<TKlinePass>(*pass(300, "GT"));
    for (size_t i = 0; i < 19; ++i)
        bands->bollLines.Mid[i] = std::nan(""); // no band before 20 bars: those points are left out
    TKlinePassPtr p = bands;
    drawAndFit(p);
    TChartSeries *mid = core->FindSeriesByName("Series_BOLL_1");
    ASSERT_EQ(mid->count(), 300 - 19);
    const int pane = FindIndicatorPane(core->indicatorGroups, "GT", itBOLL);
    QLabel *l = core->legendLabels[size_t(pane)][0];
    ASSERT_TRUE(l->isVisibleTo(core.get())) << "the newest bar has a value";
    // Bar 299 has a value although the series holds only 281 points. Point 100 of this series is
    // bar 119, so a legend that looked values up by point position would show the wrong bar.
    EXPECT_EQ(l->text(), *kline::LegendText(mid->title(), p->bollLines.Mid, 299));
    core->ShowLabelAt(100);
    EXPECT_EQ(l->text(), *kline::LegendText(mid->title(), p->bollLines.Mid, 100));
    core->ShowLabelAt(5);
    EXPECT_FALSE(l->isVisibleTo(core.get())) << "a bar without a band value";
    // Compares the text before and after, since -1 must leave the label as it is rather than clear
    // it or read in front of the first value.
    const QString before = l->text();
    core->ShowLabelAt(-1);
    EXPECT_EQ(l->text(), before) << "no bar: nothing shown";
}

namespace {

// One step of the live feed between two passes of the same contract, period and group.
struct FeedCase {
    const char *name;
    // A plain function pointer, which nextBar and lambdas without captures both fit. It changes
    // the bars in place, and the test then computes a whole new pass from them.
    void (*change)(TKSeries &);
};

// Appends a copy of the last bar three minutes later, in line with the "min3" period. Close and
// high rise by the same 2, so the close can't end up above the high if it wasn't before.
void nextBar(TKSeries &b)
{
    b.appendFrom(b, b.size() - 1);
    // The times have a two-digit year, so "20" is put in front for parsing and dropped again when
    // writing: "2404011459" becomes "2404011502". Going through QDateTime carries the step over
    // hours and days.
    const QDateTime t = QDateTime::fromString(QString::fromStdString("20" + b.Time.back()),
                                              QStringLiteral("yyyyMMddHHmm"));
    b.Time.back() = t.addSecs(180).toString(QStringLiteral("yyMMddHHmm")).toStdString();
    b.setRawTime(b.size() - 1, b.Time.back());
    b.Close.back() += 2;
    b.High.back() += 2;
}

// The steps differ in where the first changed bar lies: none, the last bar, bars added or removed
// at the end, bar 150 in the middle, or the whole history. A wider price range is a case of its
// own, because it moves marks on bars whose own data stayed the same.
const FeedCase kFeedCases[] = {
    {"nothing moved", [](TKSeries &) {}},
    {"last close ticks up",
     [](TKSeries &b) {
         b.Close.back() += 1;
         // Keeps the bar valid: the high must not be below the new close. The next case does the
         // same for the low.
         b.High.back() = std::max(b.High.back(), b.Close.back());
     }},
    {"last close falls below its low",
     [](TKSeries &b) {
         b.Close.back() -= 40;
         b.Low.back() = b.Close.back() - 1;
     }},
    {"last volume and money move",
     [](TKSeries &b) {
         b.Volume.back() += 70;
         b.OpenInterest.back() += 9;
         b.ExtraLargeMoney.back() += 400;
         b.RetailMoney.back() -= 300;
     }},
    {"a new bar", nextBar},
    {"two new bars", [](TKSeries &b) { nextBar(b), nextBar(b); }},
    {"a new high widens the range", [](TKSeries &b) { b.High.back() += 500; }},
    {"a bar in the middle revised", [](TKSeries &b) { b.Close[150] += 3, b.Volume[150] += 5; }},
    {"the last bar taken back", [](TKSeries &b) { b.dropLast(); }},
    {"another history", [](TKSeries &b) { b = makeBars(int(b.size()), 3650); }},
};

class KlineCoreFeed : public KlineCore, public ::testing::WithParamInterface<FeedCase> {
protected:
    // Like pass(), but for bars the test goes on changing. They come in by value, so moving them
    // into the computation leaves the caller's bars untouched.
    TKlinePassPtr passOf(TKSeries bars, const std::string &key)
    {
        TKlinePassInput in;
        in.code = "rb2405";
        in.period = "min3";
        in.groupKey = key;
        in.groups = &core->indicatorGroups;
        return ComputeKlinePass(std::move(bars), in);
    }
};

// Everything a series draws from: points, texts, colours and the kinds' own columns.
void expectSameSeries(const TChartSeries &a, const TChartSeries &b, const std::string &where)
{
    // Ends this function on a mismatch, as the loop below reads both series with the same index.
    // The calling test goes on with its next series.
    ASSERT_EQ(a.count(), b.count()) << where;
    EXPECT_EQ(a.xValues(), b.xValues()) << where;
    for (int i = 0; i < a.count(); ++i) {
        const double ya = a.yValue(i), yb = b.yValue(i);
        // NaN is not equal to itself, so two missing values have to be accepted separately.
        ASSERT_TRUE(ya == yb || (std::isnan(ya) && std::isnan(yb))) << where << " point " << i;
        ASSERT_EQ(a.label(i), b.label(i)) << where << " point " << i;
        ASSERT_EQ(a.pointColor(i), b.pointColor(i)) << where << " point " << i;
    }
    if (auto *ca = dynamic_cast<const TCandleSeries *>(&a)) {
        auto *cb = dynamic_cast<const TCandleSeries *>(&b);
        EXPECT_EQ(ca->openValues(), cb->openValues()) << where;
        EXPECT_EQ(ca->highValues(), cb->highValues()) << where;
        EXPECT_EQ(ca->lowValues(), cb->lowValues()) << where;
    }
    if (auto *ha = dynamic_cast<const THighLowSeries *>(&a)) {
        EXPECT_EQ(ha->lowValues(), dynamic_cast<const THighLowSeries *>(&b)->lowValues()) << where;
    }
}

} // namespace

// A pass drawn over the one before it refills only from its first changed bar: the series and the
// panes' pixels are those of the pass drawn whole, in every group (every indicator id).
TEST_P(KlineCoreFeed, RefillFromTheChangedBarEqualsAWholeDrawing)
{
    const FeedCase &c = GetParam();
    for (const char *key : {"G6", "GT", "G2", "GH", "GL"}) {
        SCOPED_TRACE(std::string(c.name) + ", group " + key);
        // SetUp replaces the core and its groups, which is why GH and GL are added after this call
        // and not once before the loop.
        SetUp(); // a core of its own for each group
        core->indicatorGroups["GH"] = {"hlbd",
                                       6,
                                       {entry("itHLBD::5,30::"), entry("itSSCC"), entry("itXLC"), entry("itZJ_TD"),
                                        entry("itZJ_D"), entry("itZJ_S")}};
        core->indicatorGroups["GL"] = {"lb", 2, {entry("itLB::84,18,92,23::"), entry("itVOL")}};
        TKSeries bars = makeBars(300);
        load(key);
        core->RecolourGroupSeries(); // the series' own colours as the whole drawing below has them
        drawAndFit(passOf(bars, key));
        int renders[TKlineCore::kPanes];
        for (int p = 0; p < TKlineCore::kPanes; ++p) {
            // Renders every pane once so that its picture exists, then notes the count. A later
            // render that finds nothing changed must leave the count alone.
            core->charts[size_t(p)]->renderToImage();
            renders[p] = core->charts[size_t(p)]->pictureRenders();
        }
        // From here on the bars differ from those of the first pass. Drawing them into the same
        // core is the partial refill under test.
        c.change(bars);
        drawAndFit(passOf(bars, key));

        // The same two passes in a second core, the second refilled whole (a recolouring refills every
        // point) and its panes drawn whole.
        TKlineCore whole(TKlineSettings{}, core->Env());
        whole.resize(core->size());
        whole.indicatorGroups = core->indicatorGroups;
        whole.groupKey = key;
        whole.RebuildMainSeries();
        whole.LoadIndicators(key);
        whole.BindCursorTools();
        // Starts from the same unchanged bars as the first core, so both have the same window and
        // axes behind them when the second pass arrives.
        whole.SetPass(passOf(makeBars(300), key));
        whole.DrawSeries();
        for (TChart *ch : whole.charts)
            ch->layoutAxes();
        whole.AdaptChart();
        // Both cores share the very same pass, so a difference below can only come from the
        // drawing, not from the computation.
        whole.SetPass(core->Pass());
        whole.RecolourGroupSeries();
        for (TChart *ch : whole.charts)
            ch->layoutAxes();
        whole.AdaptChart();
        // Drops the pictures kept from before, so that the render used for comparison draws each
        // pane in full.
        for (TChart *ch : whole.charts)
            ch->invalidate();

        expectSameSeries(*core->Series_K, *whole.Series_K, "candles");
        for (int p = 0; p < TKlineCore::kPanes; ++p) {
            TChart *a = core->charts[size_t(p)], *b = whole.charts[size_t(p)];
            ASSERT_EQ(a->seriesCount(), b->seriesCount());
            for (int k = 0; k < a->seriesCount(); ++k)
                expectSameSeries(*a->series(k), *b->series(k), a->series(k)->name().toStdString());
            // Series are compared in hidden panes too, but pixels only where the pane is on view.
            if (!a->isVisibleTo(core.get()))
                continue;
            const QImage shown = a->renderToImage(), expected = b->renderToImage();
            EXPECT_TRUE(shown == expected) << "pane " << p;
            // The case is picked by its text, so a new name in kFeedCases has to be repeated here
            // or this check silently stops running.
            if (std::string(c.name) == "nothing moved") {
                EXPECT_EQ(a->pictureRenders(), renders[p]) << "pane " << p << " drawn again for nothing";
            }
        }
    }
}

// googletest allows only letters, digits and underscores in the name of a parameterised test, so
// "last close ticks up" becomes "last_close_ticks_up". The names must stay different after this
// replacement.
INSTANTIATE_TEST_SUITE_P(LiveFeed, KlineCoreFeed, ::testing::ValuesIn(kFeedCases), [](const auto &info) {
    std::string n;
    for (const char *p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});
