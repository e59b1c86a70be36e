// The shared chart helpers: the worked examples and edge cases of each helper as table rows.
#include "viewkit/Commchart.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "tests/support/Legibility.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// Series-level extremes give an infinity when a series has points but none lie in the window. The
// chart-level helpers give plus or minus DBL_MAX instead, so the tests must not mix the two.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a line series attached to the chart with explicit x values, so a window test can place
// points inside or outside the axis range. The tests leave the returned series to the chart and do
// not delete it.
TLineSeries *lineOn(TChart &chart, std::initializer_list<std::pair<double, double>> pts, int tag = 0)
{
    auto *s = new TLineSeries;
    s->setParentChart(&chart);
    s->setTag(tag);
    for (auto [x, y] : pts)
        s->addXY(x, y);
    return s;
}

// ---- bottom-axis window ---------------------------------------------------------------------

struct ZoomRow {
    const char *name;
    // Chooses the helper: true calls ShrinkBottomAxis, false calls ExtendBottomAxis.
    bool shrink;
    // The window shown before the step; wantLo and wantHi are the window after it.
    double lo, hi;
    double wantLo, wantHi;
};

class ZoomSteps : public ::testing::TestWithParam<ZoomRow> {};

TEST_P(ZoomSteps, MovesOnlyTheLeftEndAndMakesTheAxisManual)
{
    const ZoomRow &r = GetParam();
    TChart chart;
    // The data runs from 0 to 500, wider than any row's window, so a helper that started from the
    // data range instead of the shown window would miss the expected ends.
    lineOn(chart, {{0, 1}, {500, 2}});
    chart.bottomAxis()->setAutomatic(true);
    chart.bottomAxis()->setComputedRange(r.lo, r.hi); // an automatic axis showing the window
    r.shrink ? ShrinkBottomAxis(&chart) : ExtendBottomAxis(&chart);
    EXPECT_FALSE(chart.bottomAxis()->automatic()) << r.name;
    EXPECT_EQ(chart.bottomAxis()->minimum(), r.wantLo) << r.name;
    EXPECT_EQ(chart.bottomAxis()->maximum(), r.wantHi) << r.name;
}

// A step moves the left end by 10. Shrinking needs more than 20 between the ends: 100..121 becomes
// 110..121, while 100..120 stays. Extending needs 10 units of room: 10 goes to 0, but 5 stays at 5
// and is not clamped to 0.
const ZoomRow kZoom[] = {
    {"shrink_stops_at_20_bars", true, 100, 120, 100, 120}, {"shrink_steps_10", true, 100, 121, 110, 121},
    {"extend_steps_10", false, 100, 120, 90, 120},         {"extend_keeps_minimum_5", false, 5, 120, 5, 120},
    {"extend_reaches_zero", false, 10, 120, 0, 120},
};

// The row names become part of the test names, so they must be unique within the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Window, ZoomSteps, ::testing::ValuesIn(kZoom),
                         [](const auto &info) { return std::string(info.param.name); });

// A plain TEST can share the fixture's name because the parameterised suite is registered with its
// prefix, as Window/ZoomSteps.
TEST(ZoomSteps, NullChartIsIgnored)
{
    // A pane that is gone: the step neither throws nor touches anything (a crash ends the test).
    EXPECT_NO_THROW(ShrinkBottomAxis(nullptr));
    EXPECT_NO_THROW(ExtendBottomAxis(nullptr));
}

// ---- nearest point --------------------------------------------------------------------------

struct NearestRow {
    const char *name;
    // Ascending in every row, which the binary search needs; the scan is given the same points so
    // the two can be compared.
    std::vector<double> xs;
    double x;
    // Expected index from FindNearestIndex and from FindNearestIndexSorted. They differ only when
    // x is equally far from two points; -1 means there is no point to return.
    int scan, sorted;
};

class Nearest : public ::testing::TestWithParam<NearestRow> {};

TEST_P(Nearest, ScanAndBinarySearch)
{
    const NearestRow &r = GetParam();
    TChart chart;
    auto *s = new TLineSeries;
    s->setParentChart(&chart);
    for (double x : r.xs)
        s->addXY(x, 0);
    EXPECT_EQ(FindNearestIndex(s, r.x), r.scan) << r.name;
    EXPECT_EQ(FindNearestIndexSorted(s, r.x), r.sorted) << r.name;
}

// At 3.5 both 3 and 4 are 0.5 away: the scan keeps the lower index 0, the sorted search takes 1.
// For 12 the distances to 10 and 20 are 2 and 8, giving index 1; for 18 they are 8 and 2, giving
// 2. A value outside the points gets the nearest end.
const NearestRow kNearest[] = {
    {"tie_scan_low_sorted_high", {3, 4}, 3.5, 0, 1},
    {"beyond_last", {1, 2, 3, 4}, 10, 3, 3},
    {"before_first", {1, 2, 3, 4}, -7, 0, 0},
    {"exact", {0, 1, 2, 3, 4, 5}, 4, 4, 4},
    {"between_nearer_left", {0, 10, 20}, 12, 1, 1},
    {"between_nearer_right", {0, 10, 20}, 18, 2, 2},
    {"empty", {}, 1, -1, -1},
};

INSTANTIATE_TEST_SUITE_P(Points, Nearest, ::testing::ValuesIn(kNearest),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Nearest, NullSeries)
{
    // A null series answers like an empty one, so callers have a single "nothing found" value to
    // test for.
    EXPECT_EQ(FindNearestIndex(nullptr, 1), -1);
    EXPECT_EQ(FindNearestIndexSorted(nullptr, 1), -1);
}

// ---- visible extremes -----------------------------------------------------------------------

TEST(VisibleExtremes, ChartWithoutSeriesGivesTheFiniteExtremes)
{
    TChart chart;
    // With nothing to measure the maximum lies below the minimum. This inverted pair tells an
    // empty result from a real range, so it must be checked before it is used to scale an axis.
    EXPECT_EQ(GetChartVisibleMax(&chart), -DBL_MAX);
    EXPECT_EQ(GetChartVisibleMin(&chart), DBL_MAX);
    EXPECT_EQ(GetChartVisibleMax(nullptr), -DBL_MAX);
    EXPECT_EQ(GetChartVisibleMin(nullptr), DBL_MAX);
}

TEST(VisibleExtremes, CountsTheWindowEndsAndCandleHighLowAndSkipsNegativeTags)
{
    TChart chart;
    auto *k = new TCandleSeries;
    k->setParentChart(&chart);
    // Highs run from 60 to 69 and lows from 40 down to 31. The candles alone would give 69 and 31
    // at bar 9; an open or close could give neither.
    for (int i = 0; i < 10; ++i)
        k->addOHLC(50, 60 + i, 40 - i, 55);
    // Both points lie inside the window 2..9, so counting this series would turn the results into
    // 1000 and -1000.
    lineOn(chart, {{2, 1000}, {3, -1000}}, -1); // a mark series: left out
    lineOn(chart, {{9, 77}, {10, 500}});        // x = 10 is outside the window
    chart.bottomAxis()->setMinMax(2, 9);
    EXPECT_EQ(GetChartVisibleMax(&chart), 77); // ends included: x = 9 counts
    EXPECT_EQ(GetChartVisibleMin(&chart), 31); // low of bar 9
}

TEST(VisibleExtremes, SeriesVariants)
{
    TChart chart;
    // In the window 0..2 this series shows 5, 9 and -3, and b shows 20 and -30; the 100 at x = 3
    // and the 1000 at x = 9 fall outside. The pair results are the larger maximum, 20, and the
    // smaller minimum, -30.
    auto *a = lineOn(chart, {{0, 5}, {1, 9}, {2, -3}, {3, 100}});
    auto *b = lineOn(chart, {{1, 20}, {2, -30}, {9, 1000}});
    chart.bottomAxis()->setMinMax(0, 2);
    EXPECT_EQ(GetSeriesVisibleMax(a), 9);
    EXPECT_EQ(GetSeriesVisibleMin(a), -3);
    EXPECT_EQ(GetPairVisibleMax(a, b), 20);
    EXPECT_EQ(GetPairVisibleMin(a, b), -30);

    chart.bottomAxis()->setMinMax(50, 60); // points, none in view
    EXPECT_EQ(GetSeriesVisibleMax(a), -kInf);
    EXPECT_EQ(GetSeriesVisibleMin(a), kInf);
    EXPECT_EQ(GetPairVisibleMax(a, b), -kInf);

    // No points at all is a different case from no points in view: it gives 0, not an infinity.
    // One empty series is enough to make the pair's maximum 0, even though a alone gives minus
    // infinity in this window.
    auto *empty = lineOn(chart, {});
    EXPECT_EQ(GetSeriesVisibleMax(empty), 0);
    EXPECT_EQ(GetSeriesVisibleMin(empty), 0);
    EXPECT_EQ(GetPairVisibleMax(a, empty), 0);
    EXPECT_EQ(GetSeriesVisibleMax(nullptr), 0);
    // The point's value 1 is not returned: without a chart there is no axis to supply a window,
    // and the answer falls back to 0.
    TLineSeries loose; // no chart
    loose.addXY(0, 1);
    EXPECT_EQ(GetSeriesVisibleMin(&loose), 0);
}

TEST(VisibleExtremes, SeriesUsesItsOwnHorizontalAxis)
{
    TChart chart;
    auto *s = lineOn(chart, {{0, 1}, {5, 50}});
    TChartAxis *h = chart.addCustomAxis(true);
    h->setMinMax(4, 6);
    s->setCustomHorizAxis(h);
    // The bottom axis covers only the point with value 1, and the custom axis only the one with
    // value 50, so the result shows which axis was read.
    chart.bottomAxis()->setMinMax(0, 1);
    EXPECT_EQ(GetSeriesVisibleMax(s), 50);
}

TEST(Average, MeanOfAllPoints)
{
    TChart chart;
    // The mean is (1 + 2 + 6) / 3 = 3; limiting it to the window set below would leave only the
    // first point and give 1.
    auto *s = lineOn(chart, {{0, 1}, {100, 2}, {200, 6}});
    chart.bottomAxis()->setMinMax(0, 1); // the window does not matter
    EXPECT_EQ(GetSeriesAverage(s), 3);
    EXPECT_EQ(GetSeriesAverage(nullptr), 0);
    EXPECT_EQ(GetSeriesAverage(lineOn(chart, {})), 0);
}

// ---- candle width ---------------------------------------------------------------------------

struct CandleRow {
    const char *name;
    // Widths are in pixels, and the margin is applied on the left and on the right, so it is taken
    // off the chart width twice.
    int chartWidth, margin;
    // Window ends as bar positions, both counted: 0..119 is 120 bars. They may come in reverse
    // order.
    double lo, hi;
    bool pen;
    int rightLabels; // 0 = right axis hidden
    int want;
};

class CandleWidth : public ::testing::TestWithParam<CandleRow> {};

TEST_P(CandleWidth, FollowsTheBarsInTheWindow)
{
    const CandleRow &r = GetParam();
    TChart chart;
    chart.resize(r.chartWidth, 200);
    chart.setMargins(r.margin, 0, r.margin, 0);
    // The left axis is hidden so that it takes no room, leaving the margins and the right axis to
    // decide the plot width.
    chart.leftAxis()->setVisible(false);
    chart.rightAxis()->setVisible(r.rightLabels > 0);
    chart.rightAxis()->setLabelsSize(r.rightLabels);
    // Tick length and label room add up: 841 - 37 - 4 = 800 in the right_axis_room row, the plot
    // width of the first row, and both expect 5.
    chart.rightAxis()->setTickLength(4);
    auto *k = new TCandleSeries;
    k->setParentChart(&chart);
    k->pen().visible = r.pen;
    k->pen().width = 1;
    chart.bottomAxis()->setMinMax(r.lo, r.hi);
    EXPECT_EQ(CalcCandleWidth(&chart, k), r.want) << r.name;
}

// Without a pen the width is the room per bar less a gap share, rounded, and an even result drops
// by one. 120 bars: 800 / 120 * 0.8 = 5.33, so 5. 80 bars: 10 * 0.8 = 8, so 7. The share grows
// with the count: 0.2 at 200 bars, 0.3 at 201, 0.4 at 501. In the narrow chart 50 - 2 * 30 is
// negative, so 10 pixels are used instead.
const CandleRow kCandles[] = {
    {"w800_120_bars", 800, 0, 0, 119, false, 0, 5},
    {"w800_120_bars_pen", 800, 0, 0, 119, true, 0, 2},
    {"gap_02_at_200", 800, 0, 0, 199, false, 0, 3}, // 3.2 -> 3
    {"gap_03_at_201", 800, 0, 0, 200, false, 0, 3}, // 2.79 -> 3
    {"gap_04_at_501", 800, 0, 0, 500, false, 0, 1}, // 0.96 -> 1
    {"ends_exchanged_121_bars", 800, 0, 130, 10, false, 0, 5},
    {"narrow_chart_counts_10px", 50, 30, 0, 0, false, 0, 7}, // one bar: 8 -> even -> 7
    {"right_axis_room", 841, 0, 0, 119, false, 37, 5},
    {"even_without_pen_drops_one", 800, 0, 0, 79, false, 0, 7}, // 8 -> 7
    {"pen_one_becomes_two", 800, 0, 0, 299, true, 0, 2},
};

INSTANTIATE_TEST_SUITE_P(Bars, CandleWidth, ::testing::ValuesIn(kCandles),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CandleWidth, MissingInputGivesOne)
{
    TChart chart;
    TCandleSeries k;
    // The fallback is 1 and not 0, so a caller still gets a width it can draw with.
    EXPECT_EQ(CalcCandleWidth(nullptr, &k), 1);
    EXPECT_EQ(CalcCandleWidth(&chart, nullptr), 1);
}

// ---- series list ----------------------------------------------------------------------------

std::vector<QString> order(const TChart &c)
{
    // Names are listed in the chart's own order with duplicates kept, so a comparison can tell an
    // exchange of two series from a shift of several.
    std::vector<QString> v;
    for (TChartSeries *s : c.seriesList())
        v.push_back(s->name());
    return v;
}

TEST(SeriesList, SendToBackExchangesTheFirstMatchWithPositionZero)
{
    // The chart needs a parent window here; the orphan case below shows that without one the order
    // stays as it was.
    QWidget host;
    TChart chart(&host);
    for (const char *n : {"a", "b", "c", "BG", "d", "BG"})
        lineOn(chart, {})->setName(n);
    // Two series share the name, so names alone cannot show which one moved. Keeping the pointer
    // proves that the second stayed at position 5.
    TChartSeries *secondBg = chart.series(5);
    SendSeriesToBack(&chart, "BG");
    // "a" and the first "BG" trade places, 0 and 3. Moving "BG" to the front and shifting the rest
    // would have given BG, a, b, c instead.
    EXPECT_EQ(order(chart), (std::vector<QString>{"BG", "b", "c", "a", "d", "BG"}));
    EXPECT_EQ(chart.series(5), secondBg);
    SendSeriesToBack(&chart, "BG"); // already first
    SendSeriesToBack(&chart, "bg"); // case matters
    SendSeriesToBack(&chart, "");
    EXPECT_EQ(order(chart), (std::vector<QString>{"BG", "b", "c", "a", "d", "BG"}));

    TChart orphan; // no parent window: nothing
    lineOn(orphan, {})->setName("x");
    lineOn(orphan, {})->setName("y");
    SendSeriesToBack(&orphan, "y");
    EXPECT_EQ(order(orphan), (std::vector<QString>{"x", "y"}));
}

TEST(SeriesList, ClearFreeAndChartsWithoutSeries)
{
    TChart chart;
    // On a chart without series, and on a null chart, these calls have to return quietly.
    ClearAllSeries(&chart);
    ClearNonEmptySeries(&chart);
    FreeAllSeries(nullptr);
    ClearAllSeries(nullptr);
    for (int i = 0; i < 5; ++i)
        lineOn(chart, {{0, 1}, {1, 2}});
    // A sixth series without points, so ClearNonEmptySeries meets both kinds.
    lineOn(chart, {});
    ClearNonEmptySeries(&chart);
    for (TChartSeries *s : chart.seriesList())
        EXPECT_EQ(s->count(), 0);
    // Everything is empty by now, so one point is put back to give ClearAllSeries something to
    // remove.
    chart.series(0)->addXY(0, 1);
    ClearAllSeries(&chart);
    EXPECT_EQ(chart.series(0)->count(), 0);
    // Clearing takes the points but keeps all six series in the chart; only FreeAllSeries empties
    // the list.
    EXPECT_EQ(chart.seriesCount(), 6);
    FreeAllSeries(&chart);
    EXPECT_EQ(chart.seriesCount(), 0);
}

// ---- labels and widths ----------------------------------------------------------------------

class ValueLabel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The four values cover each arrow case: a first point, a rise to 12, a fall to 11.5 and a
        // repeat of 11.5.
        series = lineOn(chart, {{0, 10}, {1, 12}, {2, 11.5}, {3, 11.5}});
        series->setTitle("MA5");
        series->setColor(QColor(1, 2, 3));
        label = new QLabel(&form);
        // Starts hidden, so a visible label later proves that the helper showed it.
        label->hide();
    }
    QWidget form;
    TChart chart;
    TLineSeries *series = nullptr;
    // Owned by the form through its Qt parent, so the fixture does not delete it.
    QLabel *label = nullptr;
};

TEST_F(ValueLabel, TextArrowColourAndWidth)
{
    struct Row {
        int index;
        // Number format of the value; an empty pattern gives two decimals, as in 10.00.
        const char *pattern;
        QString text;
    } rows[] = {
        {0, "", QStringLiteral("MA5:10.00↑")}, // first point
        {1, "0.0", QStringLiteral("MA5:12.0↑")},
        {2, "0.00", QStringLiteral("MA5:11.50↓")}, // fell
        {3, "0.00", QStringLiteral("MA5:11.50↑")}, // unchanged
    };
    for (const Row &r : rows) {
        ShowSeriesValueLabel(&form, label, series, r.index, r.pattern, 4);
        EXPECT_EQ(label->text(), r.text) << r.index;
        // isHidden() is used because the form itself is never shown: isVisible() would be false
        // whatever the helper did.
        EXPECT_FALSE(label->isHidden()) << r.index;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(1, 2, 3));
        // The width is measured with the label's own font, and the last argument of the call, 4,
        // is added as padding.
        EXPECT_EQ(label->width(), QFontMetrics(label->font()).horizontalAdvance(r.text) + 4);
    }
}

TEST_F(ValueLabel, HiddenWhenOutsideInactiveOrMissing)
{
    // Shows the label before each call, so a hidden label afterwards is the helper's doing and not
    // left over from the case before.
    auto shownAfter = [&](auto call) {
        label->show();
        call();
        return !label->isHidden();
    };
    // The series has four points, so index 4 is the first one past the end.
    EXPECT_FALSE(shownAfter([&] { ShowSeriesValueLabel(&form, label, series, 4, "", 0); }));
    EXPECT_FALSE(shownAfter([&] { ShowSeriesValueLabel(&form, label, series, -1, "", 0); }));
    EXPECT_FALSE(shownAfter([&] { ShowSeriesValueLabel(&form, label, nullptr, 0, "", 0); }));
    EXPECT_FALSE(shownAfter([&] { ShowSeriesValueLabel(nullptr, label, series, 0, "", 0); }));
    // Deactivation comes last: done earlier, it would by itself explain why the other cases hide
    // the label.
    series->setActive(false);
    EXPECT_FALSE(shownAfter([&] { ShowSeriesValueLabel(&form, label, series, 0, "", 0); }));
    ShowSeriesValueLabel(&form, nullptr, series, 0, "", 0); // no label: nothing
}

TEST_F(ValueLabel, FitWidths)
{
    label->setText("特大户:123.45");
    FitLabelWidth(&form, label, 5);
    EXPECT_EQ(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text()) + 5);
    TAnnotationTool tool;
    // The annotation is measured with its own font, so the size must be set before the fit.
    tool.shape().font.font.setPixelSize(12);
    tool.setText("03/15");
    FitAnnotationWidth(&form, &tool, 6);
    EXPECT_EQ(tool.width(), QFontMetrics(tool.shape().font.font).horizontalAdvance("03/15") + 6);
    // A padding of 100 would visibly change the width, so the unchanged width checked below proves
    // that a null form stops the call.
    FitAnnotationWidth(nullptr, &tool, 100);
    FitLabelWidth(&form, nullptr, 1);
    EXPECT_EQ(tool.width(), QFontMetrics(tool.shape().font.font).horizontalAdvance("03/15") + 6);
}

// ---- drawing helpers ------------------------------------------------------------------------

bool near(QColor a, QColor b, int tol = 30)
{
    // Each channel may differ by up to tol, that value included; alpha is not compared. The margin
    // absorbs antialiased edges.
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

// Count pixels close to a colour inside a rectangle of an image.
int countColour(const QImage &img, const QRect &r, QColor c)
{
    // QRect's right() and bottom() are the last pixels inside it, hence the <= bounds. Clipping to
    // the image keeps pixelColor within valid coordinates, and each match adds 1 because the bool
    // converts to an int.
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
            n += near(img.pixelColor(x, y), c, 20);
    return n;
}

TEST(DrawHelpers, AxisLineIsShortenedNearTheHostBottom)
{
    struct Row {
        const char *name;
        int hostExtra; // host height below the chart
        bool shorten;
        // Whether the line still covers y = 190, close to the end of the 200-pixel chart. With
        // only 10 pixels of host below, the line is shortened even though the caller did not ask
        // for it.
        bool reachesBottom;
    } rows[] = {{"far_from_bottom", 100, false, true}, {"near_bottom", 10, false, false}, {"asked", 100, true, false}};
    for (const Row &r : rows) {
        QWidget host;
        host.resize(300, 200 + r.hostExtra);
        TChart chart(&host);
        chart.setGeometry(0, 0, 300, 200);
        chart.setColor(Qt::white);
        chart.setMargins(5, 5, 6, 5);
        chart.rightAxis()->setLabelsSize(37);
        // The axis' own line, grid and labels are switched off so that red pixels at the axis
        // position can come only from the helper.
        chart.rightAxis()->axisPen().visible = false;
        chart.rightAxis()->gridPen().visible = false;
        chart.rightAxis()->setLabelsVisible(false);
        chart.bottomAxis()->setVisible(false);
        auto *s = lineOn(chart, {{0, 1}, {1, 2}});
        s->setVertAxis(aRightAxis);
        // The series ties the right axis to some data but is inactive, so its own line cannot
        // cross the sampled pixels.
        s->setActive(false);
        // The helper needs the chart's canvas, which is there only during a drawing, so it is
        // called from the after-draw hook.
        chart.onAfterDraw = [&](TChart *c) { DrawRightAxisLine(c, &host, Qt::red, r.shorten); };
        QImage img = chart.renderToImage();
        const int x = chart.rightAxis()->posAxis();
        EXPECT_TRUE(near(img.pixelColor(x, 100), Qt::red)) << r.name;
        EXPECT_EQ(near(img.pixelColor(x, 190), Qt::red), r.reachesBottom) << r.name;
        DrawRightAxisLine(&chart, &host, Qt::red, false); // outside a drawing: no canvas, nothing
    }
}

TEST(DrawHelpers, AxisLabelsAreColouredAgainstTheReference)
{
    const QColor up(230, 0, 0), down(0, 170, 0), grey(128, 128, 128);
    // Each item's text is compared with the reference 3.0. Text that is not a number gets the same
    // colour as a value below it.
    struct Row {
        const char *name;
        const char *item;
        QColor want;
    } rows[] = {{"above", "3.1", up}, {"equal", "3.0", grey}, {"below", "2.9", down}, {"not_a_number", "x", down}};
    for (const Row &r : rows) {
        for (bool percent : {false, true}) {
            TChart chart;
            chart.resize(300, 200);
            chart.setColor(Qt::white);
            chart.setMargins(0, 0, 0, 0);
            TChartAxis *axis = percent ? chart.rightAxis() : chart.leftAxis();
            axis->setLabelsSize(140);
            // The axis' own labels are off, so text in the sampled area comes from the helper. The
            // large bold font leaves enough solid pixels to survive antialiasing.
            axis->setLabelsVisible(false);
            axis->labelsFont().font.setPixelSize(24);
            axis->labelsFont().font.setBold(true);
            axis->setMinMax(-1, 5);
            // "x" has no value to place it by, so it is put at 0, inside the axis range of -1 to
            // 5.
            axis->addItem(r.item == std::string("x") ? 0 : QString(r.item).toDouble(), r.item);
            auto *s = lineOn(chart, {{0, 1}});
            s->setVertAxis(percent ? aRightAxis : aLeftAxis);
            s->setActive(false);
            chart.onAfterDraw = [&](TChart *c) {
                percent ? DrawPercentAxisLabels(c, up, down, 3.0) : DrawPriceAxisLabels(c, up, down, 3.0);
            };
            QImage img = chart.renderToImage();
            // The label room of 140 pixels lies at the right edge for per cent and at the left
            // edge for price.
            const QRect area = percent ? QRect(300 - 140, 0, 140, 200) : QRect(0, 0, 140, 200);
            EXPECT_GT(countColour(img, area, r.want), 5) << r.name << (percent ? " percent" : " price");
        }
    }
}

// Items closer than a line apart, and a per-cent text wider than the room the right axis gives it:
// each label drawn stands whole inside the chart and apart from the others, the one marked keep first.
TEST(DrawHelpers, CrowdedAxisItemsGiveWay)
{
    for (bool percent : {false, true}) {
        SCOPED_TRACE(percent ? "percent" : "price");
        TChart chart;
        chart.resize(300, 200);
        chart.setMargins(0, 0, 0, 0);
        TChartAxis *axis = percent ? chart.rightAxis() : chart.leftAxis();
        axis->setLabelsSize(60);
        axis->setLabelsVisible(false);
        axis->setMinMax(0, 100);
        axis->addItem(50.2, "50.2");
        // Marked keep and added after 50.2: the mark, not the order of adding, must decide which
        // of the two is drawn. On a 200-pixel chart with a range of 100 they are at most 0.4
        // pixels apart.
        axis->addItem(50, "50.0", true);
        axis->addItem(80, "80.0");
        axis->addItem(-20, "-20.0"); // below the axis, past the chart's bottom
        auto *s = lineOn(chart, {{0, 1}});
        s->setVertAxis(percent ? aRightAxis : aLeftAxis);
        s->setActive(false);
        // Per cent against a tiny reference is too wide for the 60 pixels of the axis' room.
        const double reference = percent ? 0.001 : 40;
        chart.onAfterDraw = [&](TChart *c) {
            percent ? DrawPercentAxisLabels(c, Qt::red, Qt::green, reference)
                    : DrawPriceAxisLabels(c, Qt::red, Qt::green, reference);
        };
        chart.show();
        vttest::expectLegible(&chart);
        std::vector<QString> drawn;
        const QRect band = percent ? QRect(240, 0, 60, 200) : QRect(0, 0, 60, 200); // the axis' label room
        // Only this chart's texts that touch the axis' label room count. A plain "0" is skipped,
        // as none of the items added above has that text.
        for (const vt::DrawnText &t : vt::TextLayoutRecorder::texts())
            if (t.owner == &chart && band.intersects(t.rect) && t.text != "0")
                drawn.push_back(t.text);
        // Against 0.001 the value 50 is about 5,000,000 per cent, too wide for 60 pixels. Such a
        // label is dropped whole rather than cut off.
        if (percent) {
            EXPECT_TRUE(drawn.empty()) << drawn.size() << " per-cent texts wider than their room";
        } else {
            // 50.2 gives way to the kept 50.0, and -20.0 would fall outside the chart, so two of
            // the four items remain.
            EXPECT_EQ(drawn, (std::vector<QString>{"50.0", "80.0"}));
        }
    }
}

TEST(DrawHelpers, PercentLabelsWithAZeroReferenceDrawNothing)
{
    TChart chart;
    chart.resize(200, 100);
    chart.setColor(Qt::white);
    chart.rightAxis()->setLabelsSize(60);
    chart.rightAxis()->addItem(1, "1");
    // A per-cent change from 0 would divide by zero, so the helper has to leave before it draws
    // the item in either colour.
    chart.onAfterDraw = [&](TChart *c) { DrawPercentAxisLabels(c, Qt::red, Qt::green, 0.0); };
    QImage img = chart.renderToImage();
    EXPECT_EQ(countColour(img, QRect(140, 0, 60, 100), Qt::red) + countColour(img, QRect(140, 0, 60, 100), Qt::green), 0);
}

TEST(DrawHelpers, SeparatorsAtOffsetsFromTheEdges)
{
    QWidget host;
    auto *box = new TPaintBox(&host);
    box->resize(120, 20);
    struct Row {
        bool right;
        // x is the column where the line is expected: 120 - 45 = 75 from the right, 45 from the
        // left. An offset of -3 from the left is held at 0.
        int offset, x;
    } rows[] = {{true, 45, 75}, {false, 45, 45}, {true, 0, 120}, {false, -3, 0}};
    for (const Row &r : rows) {
        box->onPaint = [&](TPaintBox *b) {
            b->canvas()->fillRect(b->rect(), Qt::white);
            r.right ? DrawRightSeparator(b, Qt::blue, r.offset) : DrawLeftSeparator(b, Qt::blue, r.offset);
        };
        // Grabbing the box makes it paint, which runs the handler set above and gives the helper a
        // canvas.
        QImage img = box->grab().toImage();
        if (r.x < box->width()) { // x = Width lies just outside the box
            EXPECT_TRUE(near(img.pixelColor(r.x, 10), Qt::blue)) << r.right << " " << r.offset;
        }
        // A column away from the line must stay white, which shows that the helper draws a thin
        // line and does not fill the box.
        EXPECT_TRUE(near(img.pixelColor(r.x == 75 ? 60 : 100, 10), Qt::white));
    }
    TPaintBox orphan; // no parent: nothing, and no canvas outside a paint either
    DrawRightSeparator(&orphan, Qt::blue, 1);
    DrawLeftSeparator(nullptr, Qt::blue, 1);
}

} // namespace
