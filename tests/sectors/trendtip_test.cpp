// The tip panel of the daily trader-class chart (the sector and the market-index trend): it shows
// the day under the crosshair as the chart draws it, every digit of it, and the crosshair stays on
// its day while the live trend is refreshed under it.
#include "chart/ChartFormat.h"
#include "sectors/Classtrendchart.h"
#include "tests/support/CaseName.h"
#include "tests/support/Legibility.h"
#include "tests/support/PanelPixels.h"
#include "viewkit/Commchart.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using sectors::TClassTrend;

// n trading days from 2026-09-01 (weekends left out), the index around `base`, class positions
// around `position` and their day-to-day changes.
TClassTrend makeTrend(int n, double base, double position, const std::string &code = "block_3")
{
    TClassTrend t;
    t.code = code;
    QDate d(2026, 9, 1);
    for (int i = 0; i < n; ++i, d = d.addDays(1)) {
        while (d.dayOfWeek() > 5)
            d = d.addDays(1);
        t.dates.push_back(d.toString(QStringLiteral("yyyy-MM-dd")).toStdString());
        const double c = base * (1 + 0.04 * std::sin(i / 6.0));
        const double o = base * (1 + 0.04 * std::sin((i - 1) / 6.0));
        t.open.push_back(o);
        t.close.push_back(c);
        t.high.push_back(std::max(o, c) + base * 0.01);
        t.low.push_back(std::min(o, c) - base * 0.01);
        for (int k = 0; k < sectors::kClasses; ++k) {
            const double p = position * std::sin(i / (4.0 + k)) * (k % 2 ? -1 : 1);
            t.position[size_t(k)].push_back(p);
            t.change[size_t(k)].push_back(i == 0 ? 0 : p - t.position[size_t(k)][size_t(i - 1)]);
        }
    }
    return t;
}

TClassTrendSettings sectorSettings()
{
    return TClassTrendSettings{};
}

TClassTrendSettings marketSettings()
{
    TClassTrendSettings s;
    s.priceCaptions = {QStringLiteral("开盘"), QStringLiteral("最高"), QStringLiteral("最低"), QStringLiteral("收盘")};
    s.tipTitle = QStringLiteral(" 大盘");
    s.windowMayStartBelowZero = false;
    return s;
}

class TrendTipFixture {
public:
    explicit TrendTipFixture(const TClassTrendSettings &settings) : chart(settings)
    {
        chart.stateHost = &host;
        chart.resize(600, 560);
        chart.Loaded = true;
        chart.show();
    }

    void load(TClassTrend t) { chart.SetTrend(std::make_shared<const TClassTrend>(std::move(t))); }

    // The crosshair switched on, then the mouse over day i of the candles.
    void pointAt(int i)
    {
        if (!chart.ChartTool_M->active())
            chart.ToggleCursor();
        chart.Chart_M->layoutAxes();
        const QPointF at(chart.Chart_M->bottomAxis()->calcXPosValue(i), chart.Chart_M->height() / 5.0);
        QMouseEvent move(QEvent::MouseMove, at, chart.Chart_M->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart.Chart_M, &move);
    }

    int cursorDay() const { return FindNearestIndexSorted(chart.Candle_K, chart.ChartTool_M->xValue()); }

    // Every value label against day i as the chart draws it; the title against the day's date.
    void expectTipShows(int i, const std::string &what) const
    {
        SCOPED_TRACE(what + ", day " + std::to_string(i));
        const size_t u = size_t(i);
        const std::string date = chart.Trend().dates.at(u);
        if (chart.Label_TS_date)
            EXPECT_EQ(chart.Label_TS_date->text().toStdString(), date);
        else
            EXPECT_EQ(chart.Label_TS_title->text().toStdString(),
                      date.substr(2, 2) + "/" + date.substr(5, 2) + "/" + date.substr(8, 2));
        const std::vector<double> *prices[4] = {&chart.Candle_K->openValues(), &chart.Candle_K->highValues(),
                                                &chart.Candle_K->lowValues(), &chart.Candle_K->closeValues()};
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(chart.Label_TS_price[size_t(r)]->text(), chartFormatFloat(QStringLiteral("0.0"), prices[r]->at(u)))
                << chart.Label_TS_price[size_t(r)]->objectName().toStdString();
        for (int k = 0; k < sectors::kClasses; ++k) {
            EXPECT_EQ(chart.Label_TS_pos[size_t(k)]->text(),
                      chartFormatFloat(QStringLiteral("0.0"), chart.Series_CC[size_t(k)]->yValues().at(u)))
                << chart.Label_TS_pos[size_t(k)]->objectName().toStdString();
            EXPECT_EQ(chart.Label_TS_chg[size_t(k)]->text(),
                      chartFormatFloat(QStringLiteral("0.00"), chart.Series_BD[size_t(k)]->yValues().at(u)))
                << chart.Label_TS_chg[size_t(k)]->objectName().toStdString();
        }
    }

    QWidget host; // where the chart reports what it shows
    TClassTrendChart chart;
};

// ---------------------------------------------------------------- the day's values, whole

struct WidthCase {
    const char *name;
    bool market;
    double base, position;
};

class TrendTipWidth : public ::testing::TestWithParam<WidthCase> {};

// A sector index of five digits (14,418.8, the leading digit a trader reads first), one of six,
// and class positions and changes of five digits with a sign: the tip shows each day under the
// crosshair as the chart draws it, and the rendered panel cuts no text.
TEST_P(TrendTipWidth, EveryValueOfTheDayUnderTheCrosshairReadsWhole)
{
    const WidthCase &c = GetParam();
    TrendTipFixture f(c.market ? marketSettings() : sectorSettings());
    f.load(makeTrend(80, c.base, c.position));
    for (int i : {79, 60, 41}) {
        f.pointAt(i);
        ASSERT_EQ(f.cursorDay(), i);
        ASSERT_TRUE(f.chart.Panel_TS->isVisible());
        f.expectTipShows(i, c.name);
        vttest::expectLegible(f.chart.Panel_TS, std::string(c.name) + ", day " + std::to_string(i));
    }
    // Nor does the panel, where it first stands, hide a text of the chart (the class legends the
    // panes write from their left end stay in sight beside it), and the axis labels give way to the
    // crosshair's date and value boxes.
    vttest::expectLegible(&f.chart, std::string(c.name) + ", the chart with its crosshair and tip on");
    // The panel still stands inside the chart it floats over.
    EXPECT_LE(f.chart.Panel_TS->geometry().right(), f.chart.Chart_M->width());
}

const WidthCase kWidthCases[] = {
    {"a sector index near 14000", false, 14200, 300},
    {"a sector index of six digits", false, 140000, 300},
    {"class positions of five digits and a sign", false, 1736, 12345},
    {"the market index near 14000", true, 14200, 300},
    {"the market index with six-digit positions", true, 1736, 123456},
};
INSTANTIATE_TEST_SUITE_P(Values, TrendTipWidth, ::testing::ValuesIn(kWidthCases), vttest::CaseName{});

// The trends of the 板块 page at the smallest main window (1024 x 600): the tip panel, where it
// first stands, ends above the date axis, so it covers neither the axis' dates nor the crosshair's
// own date box, and still shows every value of the day; at a size with room it keeps one column.
TEST(TrendTipPlace, ALowChartKeepsItsTipAboveTheDateAxis)
{
    const struct {
        const char *name;
        bool market;
        QSize size;
        bool oneColumn; // the design's column of fourteen rows
    } cases[] = {{"the sector trend with room", false, {600, 560}, true},
                 {"the sector trend at the smallest window", false, {297, 246}, false},
                 {"the market trend at the smallest window", true, {450, 250}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TrendTipFixture f(c.market ? marketSettings() : sectorSettings());
        f.chart.resize(c.size);
        f.load(makeTrend(80, 14200, 300));
        f.pointAt(60);
        ASSERT_EQ(f.cursorDay(), 60);
        ASSERT_TRUE(f.chart.Panel_TS->isVisible());
        f.expectTipShows(60, c.name);
        TChart *m = f.chart.Chart_M;
        const QRect tip = f.chart.Panel_TS->geometry();
        EXPECT_LE(tip.bottom(), m->chartRect().bottom()) << "the panel reaches over the date axis";
        const TAnnotationTool *date = f.chart.ChartTool_X;
        EXPECT_FALSE(tip.intersects(QRect(date->left(), date->top(), date->width(), date->height())))
            << "the panel stands over the crosshair's date";
        EXPECT_EQ(f.chart.Label_TS_chg[0]->y() > f.chart.Label_TS_pos[0]->y(), c.oneColumn)
            << "a class's change below its position, as designed";
        vttest::expectLegible(&f.chart, std::string(c.name) + ", the chart with its crosshair and tip on");
    }
}

// ---------------------------------------------------------------- across a refresh

struct RefreshCase {
    const char *name;
    bool market;
    // What the refresh does to the trend shown (the live day's close moves in every case).
    int appended, dropped;
    bool panelClosed; // the tip panel closed with its "×" before the refresh
    bool otherIndex;  // the refresh brings another sector's trend: a pick, the crosshair goes off
};

class TrendTipRefresh : public ::testing::TestWithParam<RefreshCase> {};

// The trend is refreshed as the live day moves: the crosshair stays on the day a trader put it
// on (by its date, wherever that day now stands), and the tip shows that day's values as they are
// now; the panel closed by its "×" stays closed.
TEST_P(TrendTipRefresh, TheCrosshairStaysOnItsDay)
{
    const RefreshCase &c = GetParam();
    TrendTipFixture f(c.market ? marketSettings() : sectorSettings());
    TClassTrend t = makeTrend(80, 14200, 300);
    f.load(t);
    const int day = 76;
    f.pointAt(day);
    ASSERT_EQ(f.cursorDay(), day);
    const std::string date = t.dates[size_t(day)];
    if (c.panelClosed) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(f.chart.Label_TS_title_Close, &press);
        ASSERT_FALSE(f.chart.Panel_TS->isVisible());
    }

    TClassTrend next = makeTrend(80 + c.appended, 14200, 300, c.otherIndex ? "block_7" : "block_3");
    next.close.back() += 37.5; // the live day moves
    next.high.back() += 40;
    next.open[size_t(day)] += 11.1; // and the day under the crosshair reads other values now
    next.position[0][size_t(day)] += 5;
    for (std::vector<double> *v : {&next.open, &next.high, &next.low, &next.close})
        v->erase(v->begin(), v->begin() + c.dropped);
    for (int k = 0; k < sectors::kClasses; ++k)
        for (std::vector<double> *v : {&next.position[size_t(k)], &next.change[size_t(k)]})
            v->erase(v->begin(), v->begin() + c.dropped);
    next.dates.erase(next.dates.begin(), next.dates.begin() + c.dropped);
    f.load(next);

    if (c.otherIndex) {
        EXPECT_FALSE(f.chart.ChartTool_M->active());
        EXPECT_FALSE(f.chart.Panel_TS->isVisible());
        EXPECT_TRUE(f.host.property("vtCrosshairBar").toMap().isEmpty()) << "nothing under a cursor that is off";
        return;
    }
    ASSERT_TRUE(f.chart.ChartTool_M->active()) << "the refresh switched the crosshair off";
    EXPECT_TRUE(f.chart.ChartTool_X->active());
    EXPECT_EQ(f.chart.Panel_TS->isVisible(), !c.panelClosed);
    const int now = f.cursorDay();
    ASSERT_GE(now, 0);
    EXPECT_EQ(f.chart.Trend().dates.at(size_t(now)), date) << "the crosshair left its day";
    EXPECT_EQ(now, day - c.dropped);
    f.expectTipShows(now, c.name);
    EXPECT_EQ(f.chart.ChartTool_X->text().toStdString(), date.substr(5, 2) + "/" + date.substr(8, 2));
    // What the view reports of the day under the cursor: that day as the series draw it.
    const QVariantMap reported = f.host.property("vtCrosshairBar").toMap();
    EXPECT_EQ(reported.value("time").toString().toStdString(), date);
    EXPECT_DOUBLE_EQ(reported.value("open").toDouble(), f.chart.Candle_K->openValues().at(size_t(now)));
    EXPECT_DOUBLE_EQ(reported.value("jg").toDouble(), f.chart.Series_CC[0]->yValues().at(size_t(now)));
    EXPECT_DOUBLE_EQ(reported.value("shbd").toDouble(), f.chart.Series_BD[4]->yValues().at(size_t(now)));
}

const RefreshCase kRefreshCases[] = {
    {"the live day moves", false, 0, 0, false, false},
    {"a new day appended", false, 1, 0, false, false},
    {"the oldest days dropped", false, 1, 3, false, false},
    {"the market index's live day moves", true, 0, 0, false, false},
    {"the tip closed by its close mark", false, 1, 0, true, false},
    {"another sector's trend", false, 0, 0, false, true},
};
INSTANTIATE_TEST_SUITE_P(Refreshes, TrendTipRefresh, ::testing::ValuesIn(kRefreshCases), vttest::CaseName{});

// ---------------------------------------------------------------- whole in motion

struct MotionCase {
    const char *name;
    bool market;
    QSize size;
};

void PrintTo(const MotionCase &c, std::ostream *os)
{
    *os << c.name;
}

class TrendTipMotion : public ::testing::TestWithParam<MotionCase> {};

// While the crosshair sweeps past the tip, the window is maximised, restored and resized, the view
// zoomed, the trend refreshed and another index picked and pointed at again, the window shows the
// panel exactly as it paints itself (frame, ground, title, captions and values).
TEST_P(TrendTipMotion, ThePanelStaysWholeWhateverTheCrosshairAndTheWindowDo)
{
    const MotionCase &c = GetParam();
    QWidget window;
    TClassTrendChart *chart = new TClassTrendChart(c.market ? marketSettings() : sectorSettings(), &window);
    chart->Loaded = true;
    chart->setGeometry(QRect(QPoint(0, 0), c.size));
    window.resize(c.size);
    window.show();
    auto load = [&](TClassTrend t) { chart->SetTrend(std::make_shared<const TClassTrend>(std::move(t))); };
    load(makeTrend(80, c.market ? 3250 : 14200, 300));
    // The chart fills its window as its page's host lays it out.
    struct Fill : QObject {
        TClassTrendChart *chart;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Resize)
                chart->setGeometry(chart->parentWidget()->rect());
            return false;
        }
    } fill;
    fill.chart = chart;
    window.installEventFilter(&fill);
    QApplication::processEvents();
    auto plot = [&] {
        TChart *m = chart->Chart_M;
        m->layoutAxes();
        return QRect(m->mapTo(&window, m->chartRect().topLeft()), m->chartRect().size());
    };
    auto check = [&](const std::string &when) {
        vttest::settle();
        return vttest::panelAgainstItsRender(chart->Panel_TS, when);
    };
    auto sweep = [&](const std::string &when) { return vttest::sweepPast(&window, chart->Panel_TS, plot(), when); };
    auto crosshairOn = [&] {
        const QRect p = plot();
        vttest::pointerAt(&window, {p.center().x(), p.top() + p.height() / 5}, QEvent::MouseButtonDblClick);
    };
    crosshairOn();
    ASSERT_TRUE(chart->ChartTool_M->active());
    ASSERT_TRUE(chart->Panel_TS->isVisible());
    std::string faults = vttest::throughWindowMoves(&window, c.size - QSize(60, 40), check, sweep);
    for (QPushButton *zoom : {chart->scGPGlyphButton10, chart->scGPGlyphButton9}) {
        zoom->click();
        faults += check("zoomed");
        faults += sweep("zoomed");
    }
    TClassTrend next = makeTrend(81, c.market ? 3250 : 14200, 300);
    next.close.back() += 37.5;
    load(next);
    faults += check("refreshed");
    faults += sweep("refreshed");
    // Another index: the pick turns the crosshair off; it is turned on again over the new trend.
    load(makeTrend(60, c.market ? 3300 : 9800, 200, "block_7"));
    crosshairOn();
    ASSERT_TRUE(chart->Panel_TS->isVisible());
    faults += check("another index");
    faults += sweep("another index");
    EXPECT_EQ(faults, "");
}

// clang-format off
const MotionCase kMotionCases[] = {
    {"the sector trend on the sector page", false, {600, 560}},
    {"the market trend on the sector page", true, {600, 420}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Charts, TrendTipMotion, ::testing::ValuesIn(kMotionCases), vttest::CaseName{});

} // namespace
