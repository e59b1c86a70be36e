// The axis model: windows, value <-> pixel conversions, placement and labels, without pixels.
#include "tests/support/CaseName.h"
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// A chart whose plot is its whole client area minus fixed margins, axes taking no room.
class AxisFixture : public ::testing::Test {
protected:
    // Runs before each test on a fresh chart: 420 x 320 less 10 on each side gives pixel columns
    // 10 to 409 and rows 10 to 309. The exact pixel numbers in the tests below rest on these
    // sizes, so a change here moves them all.
    void SetUp() override
    {
        chart.resize(420, 320);
        chart.setMargins(10, 10, 10, 10); // plot 400 x 300 at (10, 10)
        // Label room, tick length and label visibility are all switched off, so the plot depends
        // on the margins alone. A test that looks at labels turns them on again for its own axis.
        for (TChartAxis *a : {chart.leftAxis(), chart.rightAxis(), chart.topAxis(), chart.bottomAxis()})
            a->setLabelsSize(0), a->setTickLength(0), a->setLabelsVisible(false);
        line = new TLineSeries(&chart);
        line->setParentChart(&chart);
        // 101 points from (0, 0) to (100, 200) with the texts t0 to t100. Index and x value are
        // the same number, which the text label test uses to check one against the other.
        for (int i = 0; i <= 100; ++i)
            line->addXY(i, i * 2.0, QString("t%1").arg(i));
    }
    TChart chart;
    TLineSeries *line = nullptr;
};

// The range is read only after layoutAxes, and laid out again after the new point: (101, 500)
// lifts the left maximum from 200 to 500.
TEST_F(AxisFixture, AutomaticRangeFollowsTheSeries)
{
    chart.layoutAxes();
    EXPECT_DOUBLE_EQ(chart.bottomAxis()->minimum(), 0);
    EXPECT_DOUBLE_EQ(chart.bottomAxis()->maximum(), 100);
    EXPECT_DOUBLE_EQ(chart.leftAxis()->minimum(), 0);
    EXPECT_DOUBLE_EQ(chart.leftAxis()->maximum(), 200);
    line->addXY(101, 500);
    chart.layoutAxes();
    EXPECT_DOUBLE_EQ(chart.leftAxis()->maximum(), 500);
}

// The first layout gives the automatic window 0 to 100; setMinimum(40) then has a real maximum to
// keep. The later point at x = 200 would widen an automatic window but must leave this one at 100.
TEST_F(AxisFixture, SettingOneEndSwitchesToManualAndKeepsTheOther)
{
    chart.layoutAxes();
    chart.bottomAxis()->setMinimum(40);
    EXPECT_FALSE(chart.bottomAxis()->automatic());
    EXPECT_DOUBLE_EQ(chart.bottomAxis()->minimum(), 40);
    EXPECT_DOUBLE_EQ(chart.bottomAxis()->maximum(), 100);
    line->addXY(200, 1); // a manual window ignores new points
    chart.layoutAxes();
    EXPECT_DOUBLE_EQ(chart.bottomAxis()->maximum(), 100);
}

// Both ends of a window land on pixels inside the plot. QRect::right() and bottom() are the last
// pixel, not one past it, so 400 x 300 pixels give 399 steps across and 299 down.
TEST_F(AxisFixture, ValuePixelRoundTripsBothWays)
{
    chart.bottomAxis()->setMinMax(0, 100);
    chart.leftAxis()->setMinMax(-50, 50);
    chart.layoutAxes();
    const QRect plot = chart.chartRect();
    EXPECT_EQ(plot, QRect(10, 10, 400, 300));
    TChartAxis *b = chart.bottomAxis(), *l = chart.leftAxis();
    EXPECT_EQ(b->calcXPosValue(0), plot.left());
    EXPECT_EQ(b->calcXPosValue(100), plot.right());
    EXPECT_EQ(l->calcYPosValue(50), plot.top()); // larger values higher up
    EXPECT_EQ(l->calcYPosValue(-50), plot.bottom());
    // Going through a pixel loses precision, so the way back may miss by one pixel step: 100 units
    // over 299 steps, about 0.33.
    for (double v : {-50.0, -12.5, 0.0, 33.3, 50.0})
        EXPECT_NEAR(l->calcPosPoint(l->calcYPosValue(v)), v, 100.0 / 299) << v;
    // The other direction has to be exact: a pixel turned into a value and back must give the same
    // pixel, or a position read off the chart would drift by one.
    for (int px : {plot.left(), 123, plot.right()})
        EXPECT_EQ(b->calcXPosValue(b->calcPosPoint(px)), px) << px;
}

TEST_F(AxisFixture, InvertedAxisPutsTheMinimumOnTop)
{
    chart.leftAxis()->setMinMax(0, 10);
    chart.leftAxis()->setInverted(true);
    chart.layoutAxes();
    EXPECT_EQ(chart.leftAxis()->calcYPosValue(0), chart.chartRect().top());
    EXPECT_EQ(chart.leftAxis()->calcYPosValue(10), chart.chartRect().bottom());
    EXPECT_NEAR(chart.leftAxis()->calcPosPoint(chart.chartRect().top()), 0, 1e-9);
}

// The window stays 0 to 100 while its ends move inward: value 0 lands on pixel 10 + 7 = 17 and
// value 100 on 409 - 5 = 404.
TEST_F(AxisFixture, PixelOffsetsKeepRoomAtBothEnds)
{
    chart.bottomAxis()->setMinMax(0, 100);
    chart.bottomAxis()->setMinimumOffset(7);
    chart.bottomAxis()->setMaximumOffset(5);
    chart.layoutAxes();
    EXPECT_EQ(chart.bottomAxis()->calcXPosValue(0), chart.chartRect().left() + 7);
    EXPECT_EQ(chart.bottomAxis()->calcXPosValue(100), chart.chartRect().right() - 5);
}

// Start and end are per cent of the plot height counted from the top, so 50 to 100 is the lower
// half: 100 stands at row 10 + 150 = 160 and 0 at the last row, 309. With the other side set, the
// position counts from the right edge, 410 - 100 = 310. An index past the last custom axis gives
// null.
TEST_F(AxisFixture, CustomAxisBandAndPosition)
{
    TChartAxis *c = chart.addCustomAxis();
    c->setStartPosition(50);
    c->setEndPosition(100);
    c->setOtherSide(true);
    c->setPositionPercent(25);
    c->setMinMax(0, 100);
    line->setCustomVertAxis(c);
    ASSERT_EQ(line->getVertAxis(), c);
    chart.layoutAxes();
    const QRect plot = chart.chartRect();
    EXPECT_EQ(c->calcYPosValue(100), plot.top() + 150);
    EXPECT_EQ(c->calcYPosValue(0), plot.bottom());
    EXPECT_EQ(c->posAxis(), plot.right() + 1 - 100); // 25 % of 400 from the right edge
    EXPECT_EQ(chart.customAxis(0), c);
    EXPECT_EQ(chart.customAxis(1), nullptr);
}

// Two axes share the width of 400. The bottom axis ends at 48 %, 192 pixels, so its last pixel is
// 10 + 192 - 1 = 201; the custom one starts at 52 %, 208 pixels, so at 218. The same window on
// both shows that each maps values to its own band.
TEST_F(AxisFixture, CustomHorizontalAxisTakesItsBandOfTheWidth)
{
    TChartAxis *h = chart.addCustomAxis(true);
    h->setStartPosition(52);
    h->setEndPosition(100);
    h->setMinMax(-10, 10);
    chart.bottomAxis()->setEndPosition(48);
    chart.bottomAxis()->setMinMax(-10, 10);
    chart.layoutAxes();
    EXPECT_EQ(chart.bottomAxis()->calcXPosValue(10), 10 + 192 - 1);
    EXPECT_EQ(h->calcXPosValue(-10), 10 + 208);
}

// Degenerate windows never divide by zero, loop or crash, and give finite pixels.
struct DegenerateRow {
    // Used unchanged as the test name's suffix, so it must be unique and hold only letters, digits
    // and underscores, as GoogleTest asks.
    const char *name;
    // Passed on unchecked to setMinMax and setIncrement: the ends may be equal, reversed, infinite
    // or NaN, and the increment zero or negative.
    double lo, hi, increment;
};

// AxisFixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DegenerateAxis : public AxisFixture, public ::testing::WithParamInterface<DegenerateRow> {};

TEST_P(DegenerateAxis, ConvertsAndLabelsSafely)
{
    const DegenerateRow &r = GetParam();
    TChartAxis *l = chart.leftAxis();
    // Labels are on so that the label stepping runs too; with them off only the conversions would
    // be tried.
    l->setLabelsVisible(true);
    l->setMinMax(r.lo, r.hi);
    l->setIncrement(r.increment);
    chart.layoutAxes();
    const double px = l->calcPosValue(5);
    EXPECT_TRUE(std::isfinite(px)) << r.name;
    // Only a minimum that is itself infinite or NaN excuses a non-finite value here. The row with
    // just an infinite maximum must still convert a pixel to a finite value.
    EXPECT_TRUE(std::isfinite(l->calcPosPoint(100)) || !std::isfinite(r.lo)) << r.name;
    // Bounds the label loop: the row from 0 to 1e9 in steps of 1e-9 asks for 1e18 labels, which
    // would neither finish nor fit in memory.
    EXPECT_LE(l->labelValues().size(), 2001u) << r.name;
    QImage img = chart.renderToImage(); // painting with such a window must work too
    EXPECT_FALSE(img.isNull()) << r.name;
}

// Each row breaks a different piece of arithmetic. Equal ends make the span zero, and in the last
// row the span of 2e308 is beyond the largest double, about 1.8e308, so hi - lo overflows to
// infinity although both ends are finite.
const DegenerateRow kDegenerate[] = {
    {"min_equals_max", 350, 350, 0},
    {"zero_increment", 0, 100, 0},
    {"negative_increment", 0, 100, -5},
    {"tiny_increment", 0, 1e9, 1e-9},
    {"infinite_max", 0, std::numeric_limits<double>::infinity(), 1},
    {"infinite_both", -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 0},
    {"nan_min", std::nan(""), 10, 1},
    {"reversed", 100, 0, 10},
    {"huge", -1e308, 1e308, 0},
};

INSTANTIATE_TEST_SUITE_P(Windows, DegenerateAxis, ::testing::ValuesIn(kDegenerate),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AxisFixture, IncrementSetsTheLabelStepUntilLabelsWouldCollide)
{
    TChartAxis *l = chart.leftAxis();
    l->setLabelsVisible(true);
    l->setMinMax(0, 100);
    l->setIncrement(25);
    chart.layoutAxes();
    EXPECT_EQ(l->labelValues(), (std::vector<double>{0, 25, 50, 75, 100}));
    l->setIncrement(0.001); // 100000 labels would overlap: the step grows
    chart.layoutAxes();
    ASSERT_GE(l->labelValues().size(), 2u);
    const double step = l->labelValues()[1] - l->labelValues()[0];
    // Turns the step into pixels: 300 pixels for 100 units is 3 per unit. With a font 15 pixels
    // high, for example, the step must have grown to at least 5. The height comes from the axis's
    // own font, so the check holds on a machine with other fonts.
    EXPECT_GE(step * 300 / 100, QFontMetrics(l->labelsFont().font).height());
}

// The callback gets the finished text by reference and its change decides the label: clearing it
// drops the label, anything else replaces it. For numeric labels there is no point behind the
// text, so the series is null and the index -1.
TEST_F(AxisFixture, LabelCallbackCanRewriteOrDropLabels)
{
    TChartAxis *l = chart.leftAxis();
    l->setLabelsVisible(true);
    l->setMinMax(0, 100);
    l->setIncrement(50);
    std::vector<QString> seen;
    chart.onGetAxisLabel = [&](TChartAxis *axis, TChartSeries *s, int index, QString &text) {
        if (axis != l)
            return;
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(index, -1);
        seen.push_back(text);
        if (text == "50")
            text.clear(); // no label here
        else
            text = "<" + text + ">";
    };
    chart.layoutAxes();
    // Records the texts as they arrived, before the rewriting, and in ascending order; the cleared
    // 50 is still asked for.
    EXPECT_EQ(seen, (std::vector<QString>{"0", "50", "100"}));
}

TEST_F(AxisFixture, ValueFormatShapesTheLabels)
{
    TChartAxis *l = chart.leftAxis();
    l->setLabelsVisible(true);
    l->setMinMax(0, 1);
    l->setIncrement(0.5);
    l->setValueFormat("0.00");
    std::vector<QString> texts;
    chart.onGetAxisLabel = [&](TChartAxis *axis, TChartSeries *, int, QString &t) {
        if (axis == l)
            texts.push_back(t);
    };
    chart.layoutAxes();
    EXPECT_EQ(texts, (std::vector<QString>{"0.00", "0.50", "1.00"}));
}

// A desired step finer than the value pattern writes is raised to a multiple of what it writes,
// so no number is printed twice and none stands where another value lies.
TEST_F(AxisFixture, ValueLabelsStandAtValuesTheirPatternWritesExactly)
{
    // The texts show the step really used. A pattern of whole numbers turns 0.8 into 1 and 1.3
    // into 2, hence 560, 562, 564; one decimal turns 0.04 into 0.1. The step 0.05 is already a
    // multiple of 0.01 and stays. The per cent pattern only appends its sign here: 0.5 reads
    // 0.50%, not 50%.
    struct Row {
        const char *name;
        const char *format;
        double lo, hi, increment;
        std::vector<QString> texts;
    } rows[] = {
        {"whole numbers every 0.8", "###0", 3570.4, 3573.6, 0.8, {"3571", "3572", "3573"}},
        {"whole numbers every 1.3", "###0", 560, 566, 1.3, {"560", "562", "564", "566"}},
        {"one decimal every 0.04", "###0.#", 1.0, 1.2, 0.04, {"1", "1.1", "1.2"}},
        {"two decimals keep a fine step", "0.00", 1.0, 1.1, 0.05, {"1.00", "1.05", "1.10"}},
        {"per cent is left alone", "0.00%", 0, 1, 0.5, {"0.00%", "0.50%", "1.00%"}},
    };
    TChartAxis *l = chart.leftAxis();
    l->setLabelsVisible(true);
    for (const Row &r : rows) {
        l->setValueFormat(QString::fromLatin1(r.format));
        l->setMinMax(r.lo, r.hi);
        l->setIncrement(r.increment);
        // Lives for one pass only, and the callback holds a reference to it. The callback is
        // therefore set anew in each pass before the layout, or it would write to the previous
        // row's destroyed vector.
        std::vector<QString> texts;
        chart.onGetAxisLabel = [&](TChartAxis *axis, TChartSeries *, int, QString &t) {
            if (axis == l)
                texts.push_back(t);
        };
        chart.layoutAxes();
        EXPECT_EQ(texts, r.texts) << r.name;
    }
}

// With no items and no numeric step, the labels of this axis come from the series' point texts, so
// the callback gets the series and the point's index. Clearing 41 to 49 and 51 to 59 leaves labels
// at 40, 50 and 60 only.
TEST_F(AxisFixture, TextLabelsComeFromPointsInTheWindowWithTheirIndex)
{
    TChartAxis *b = chart.bottomAxis();
    b->setLabelsVisible(true);
    b->setMinMax(40, 60);
    std::vector<int> asked;
    chart.onGetAxisLabel = [&](TChartAxis *axis, TChartSeries *s, int index, QString &t) {
        if (axis != b)
            return;
        EXPECT_EQ(s, line);
        EXPECT_EQ(t, QString("t%1").arg(index));
        asked.push_back(index);
        if (index % 10 != 0)
            t.clear(); // only every tenth bar gets a label
    };
    chart.layoutAxes();
    ASSERT_FALSE(asked.empty());
    EXPECT_GE(asked.front(), 39); // the window plus at most one point of margin
    EXPECT_LE(asked.back(), 61);
    EXPECT_EQ(b->labelValues(), (std::vector<double>{40, 50, 60}));
}

// Nothing is cleared by a callback here, so the thinning is the axis's own. The first label must
// survive it; which of the later ones stay depends on the font, so only their number is bounded.
TEST_F(AxisFixture, OverlappingTextLabelsAreSkipped)
{
    TChartAxis *b = chart.bottomAxis();
    b->setLabelsVisible(true);
    b->setMinMax(0, 100); // 101 labels over 400 pixels cannot all fit
    chart.layoutAxes();
    const auto &v = b->labelValues();
    ASSERT_GE(v.size(), 2u);
    EXPECT_LT(v.size(), 101u);
    EXPECT_EQ(v.front(), 0);
}

// Items stand at their own values, not at multiples of a step, and suppress the automatic labels
// while there are any. More than two labels after clearItems proves the automatic ones are back,
// not the two items left over.
TEST_F(AxisFixture, CustomItemsReplaceAutomaticLabels)
{
    TChartAxis *l = chart.leftAxis();
    l->setLabelsVisible(true);
    l->setMinMax(0, 100);
    l->addItem(12.5, "12.5");
    l->addItem(80, "80.0");
    chart.layoutAxes();
    EXPECT_EQ(l->labelValues(), (std::vector<double>{12.5, 80}));
    l->clearItems();
    chart.layoutAxes();
    EXPECT_GT(l->labelValues().size(), 2u);
}

TEST_F(AxisFixture, AxesOfEmptySeriesDrawNoLabelsAndNoGrid)
{
    // A time axis with a window set and text labels asked for, a value axis with a step.
    TChartAxis *b = chart.bottomAxis(), *l = chart.leftAxis();
    // Window, step and visibility are all set by hand, and labels are checked to exist first, so
    // their absence further down can only come from the missing points.
    for (TChartAxis *a : {b, l}) {
        a->setLabelsVisible(true);
        a->setMinMax(0, 100);
        a->setIncrement(5);
    }
    b->setLabelStyle(talText);
    chart.layoutAxes();
    EXPECT_FALSE(b->labelValues().empty());
    EXPECT_FALSE(l->labelValues().empty());

    line->clear();
    chart.layoutAxes();
    EXPECT_TRUE(b->labelValues().empty()) << "no bars: no time labels";
    EXPECT_TRUE(l->labelValues().empty()) << "no bars: no value labels";
    QImage img(chart.size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    // Pure red is used for the grid so that one grid pixel anywhere in the white image is enough
    // to be counted.
    l->gridPen().visible = true;
    l->gridPen().color = Qt::red;
    chart.render(&img);
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            red += img.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_EQ(red, 0) << "no grid lines";

    line->addXY(0, 1);
    chart.layoutAxes();
    EXPECT_FALSE(l->labelValues().empty()) << "one point brings the labels back";
}

// The only series moves to the right axis. The left one's 40 pixels of label room are then not
// taken, while the right one takes 37 + 4 = 41: the plot ends at pixel 368 and the axis stands at
// 369.
TEST_F(AxisFixture, StandardAxisWithoutSeriesTakesNoRoom)
{
    line->setVertAxis(aRightAxis);
    chart.leftAxis()->setLabelsSize(40);
    chart.rightAxis()->setLabelsSize(37);
    chart.rightAxis()->setTickLength(4);
    chart.layoutAxes();
    EXPECT_EQ(chart.chartRect().left(), 10);
    EXPECT_EQ(chart.chartRect().right(), 410 - 1 - 41);
    EXPECT_EQ(chart.rightAxis()->posAxis(), chart.chartRect().right() + 1);
}

// Settings and custom axes are copied, series are not: the copy starts with none. The copied axis
// must name the copy as its parent, not the chart it came from.
TEST_F(AxisFixture, CloneCopiesAxesAndCustomAxes)
{
    chart.setColor(Qt::black);
    chart.leftAxis()->setValueFormat("###0");
    TChartAxis *c = chart.addCustomAxis();
    c->setStartPosition(51);
    c->setEndPosition(74);
    TChart copy;
    copy.cloneFrom(chart);
    EXPECT_EQ(copy.color(), QColor(Qt::black));
    EXPECT_EQ(copy.marginLeft(), 10);
    EXPECT_EQ(copy.leftAxis()->valueFormat(), "###0");
    ASSERT_EQ(copy.customAxisCount(), 1);
    EXPECT_EQ(copy.customAxis(0)->startPosition(), 51);
    EXPECT_EQ(copy.customAxis(0)->parentChart(), &copy);
    EXPECT_EQ(copy.seriesCount(), 0);
}

} // namespace

namespace {

// Labels as the axis draws them: never over each other, never past the chart, and the ends and
// the labels marked keep before the rest.
struct FitCase {
    // Free text with spaces, which is no valid test name as it stands; these cases go through
    // vttest::CaseName() instead of being used directly.
    const char *name;
    // Called on the test's own chart before layoutAxes and free to change its size and margins.
    // The returned axis belongs to that chart and must not be used after it.
    std::function<TChartAxis *(TChart &)> build;     // returns the axis to check
    std::vector<double> mustShow;                    // values whose label must stay
    std::vector<std::pair<double, QString>> shownAs; // values and the exact text they show
};

// Adds n + 1 points; with n = 100 the values run from 14000 to 14750. Each fit case needs such a
// series, since an axis whose series has no points shows no labels at all.
TLineSeries *seriesOn(TChart &chart, int n)
{
    auto *s = new TLineSeries(&chart);
    for (int i = 0; i <= n; ++i)
        s->addXY(i, 14000 + i * 7.5);
    chart.addSeries(s);
    return s;
}

const FitCase kFitCases[] = {
    {"crowded time items keep the ends and the kept one",
     [](TChart &c) {
         seriesOn(c, 100);
         TChartAxis *b = c.bottomAxis();
         // 101 minute labels from 09:00 to 10:40, far more than 420 pixels can hold. Item 37,
         // 09:37, carries the keep mark and must survive along with both ends.
         for (int i = 0; i <= 100; ++i)
             b->addItem(i, QStringLiteral("%1:%2").arg(9 + i / 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')),
                        i == 37);
         return b;
     },
     {0, 37, 100},
     {}},
    {"end labels slide inside the chart",
     [](TChart &c) {
         seriesOn(c, 100);
         // Without side margins the end labels, centred on their values, would hang half outside
         // the chart. They have to move inward with their text whole, not be shortened or dropped.
         c.setMargins(0, 10, 0, 10);
         TChartAxis *b = c.bottomAxis();
         b->addItem(0, QStringLiteral("2026年12月15日"));
         b->addItem(100, QStringLiteral("2026年12月16日"));
         return b;
     },
     {0, 100},
     {{0, QStringLiteral("2026年12月15日")}, {100, QStringLiteral("2026年12月16日")}}},
    {"price too wide for its side shows a shorter number",
     [](TChart &c) {
         seriesOn(c, 100)->setVertAxis(aRightAxis);
         c.setMargins(10, 10, 0, 10);
         TChartAxis *r = c.rightAxis();
         // Room for the five digits and 6 pixels more, measured in the axis's own font, so
         // 14,688.5 is too wide on any machine. The text falls back to the rounded 14689 while the
         // label keeps its value of 14688.5.
         r->setLabelsSize(QFontMetrics(r->labelsFont().font).horizontalAdvance(QStringLiteral("14689")) + 6);
         r->setTickLength(0);
         r->addItem(14688.5, QStringLiteral("14,688.5"));
         return r;
     },
     {14688.5},
     {{14688.5, QStringLiteral("14689")}}},
    {"a kept reference price wins over its crowded neighbours",
     [](TChart &c) {
         seriesOn(c, 100);
         // Overrides the test's 420 x 200: 151 prices in steps of 5 on a chart 80 pixels high
         // leave room for only a few. The window is left automatic, and the series' range of 14000
         // to 14750 puts the first and last items at its ends.
         c.resize(200, 80);
         TChartAxis *l = c.leftAxis();
         for (double v = 14000; v <= 14750; v += 5)
             l->addItem(v, QString::number(v), v == 14375);
         return l;
     },
     {14000, 14375, 14750},
     {}},
};

class AxisFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(AxisFit, LabelsStayApartAndInside)
{
    const FitCase &fc = GetParam();
    TChart chart;
    chart.resize(420, 200);
    TChartAxis *axis = fc.build(chart);
    chart.layoutAxes();
    const std::vector<TAxisShownLabel> shown = axis->shownLabels();
    // The loops below would pass without checking anything if no label were shown.
    ASSERT_FALSE(shown.empty());
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(chart.rect().contains(shown[i].box)) << shown[i].text.toStdString() << " leaves the chart";
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i].box.intersects(shown[j].box))
                << shown[i].text.toStdString() << " over " << shown[j].text.toStdString();
    }
    // Compares values exactly, which works because a shown label carries its item's value
    // unchanged, even where its text was shortened or its box moved.
    auto find = [&](double v) {
        return std::find_if(shown.begin(), shown.end(), [&](const TAxisShownLabel &l) { return l.value == v; });
    };
    for (double v : fc.mustShow)
        EXPECT_NE(find(v), shown.end()) << "the label at " << v << " was dropped";
    for (const auto &[v, text] : fc.shownAs) {
        auto it = find(v);
        ASSERT_NE(it, shown.end());
        EXPECT_EQ(it->text, text);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AxisFit, ::testing::ValuesIn(kFitCases), vttest::CaseName());

// Axes that stand on one side of the plot (bands stacked on it, or two at one place): whatever
// their values, no label of one stands over a label of another.
struct SharedSideCase {
    const char *name;
    std::function<void(TChart &)> build;
};

// Adds 100 bars that take the values in turn: {-5, 5} gives -5 at even and 5 at odd positions, so
// the series touches both ends. The list must not be empty, as its size is the divisor.
TVolumeSeries *barsOn(TChart &chart, std::vector<double> values)
{
    auto *s = new TVolumeSeries(&chart);
    for (size_t i = 0; i < 100; ++i)
        s->addXY(double(i), values[i % values.size()]);
    chart.addSeries(s);
    return s;
}

// The money pane's shape: the left axis over the upper half, a custom axis at the left edge over
// the lower half, each fitted to its own series.
void moneyPane(TChart &c, double upperLo, double upperHi, double lowerLo, double lowerHi)
{
    // Hidden because they carry no series; the test collects the labels of visible axes only.
    for (TChartAxis *unused : {c.rightAxis(), c.topAxis(), c.bottomAxis()})
        unused->setVisible(false);
    // The bands end at 50 % and start at 51 %, less than two pixels apart on a chart 160 high. The
    // lowest label of one and the highest of the other therefore want the same place.
    c.leftAxis()->setEndPosition(50);
    TChartAxis *lower = c.addCustomAxis();
    lower->setStartPosition(51);
    lower->setEndPosition(100);
    lower->setValueFormat(QStringLiteral("###0.00"));
    lower->setLabelsSize(52);
    barsOn(c, {upperLo, upperHi})->setVertAxis(aLeftAxis);
    barsOn(c, {lowerLo, lowerHi})->setCustomVertAxis(lower);
    c.leftAxis()->setMinMax(upperLo, upperHi);
    // Half the range as the step asks for a label at both ends and the middle, such as -0.08, 0
    // and 0.08, so that one falls right at the border between the bands.
    c.leftAxis()->setIncrement((upperHi - upperLo) / 2);
    lower->setMinMax(lowerLo, lowerHi);
    lower->setIncrement((lowerHi - lowerLo) / 2);
}

const SharedSideCase kSharedSideCases[] = {
    {"money pane: -0.08 at the upper half's foot, 0.06 at the lower half's head",
     [](TChart &c) { moneyPane(c, -0.08, 0.08, -0.06, 0.06); }},
    {"money pane, one sign below", [](TChart &c) { moneyPane(c, -0.08, 0.08, 0, 0.06); }},
    {"two custom axes at one place on the right, bands overlapping",
     [](TChart &c) {
         for (TChartAxis *unused : {c.leftAxis(), c.rightAxis(), c.topAxis(), c.bottomAxis()})
             unused->setVisible(false);
         c.setMarginRight(50); // the room custom axes do not take themselves
         // The bands 0 to 60 % and 40 to 100 % overlap in the middle fifth, so labels can collide
         // inside the bands as well as at their ends.
         for (auto [from, to, lo, hi] : {std::tuple{0, 60, -5.0, 5.0}, std::tuple{40, 100, 100.0, 200.0}}) {
             TChartAxis *a = c.addCustomAxis();
             a->setOtherSide(true);
             a->setStartPosition(from);
             a->setEndPosition(to);
             a->setMinMax(lo, hi);
             barsOn(c, {lo, hi})->setCustomVertAxis(a);
         }
     }},
    {"a kept label of a lower band wins over the upper band's foot",
     [](TChart &c) {
         // The upper half's -0.08 meets the lower half's 0.06 at the border. The lower one is
         // marked keep, so it is the upper axis that must give way. Index 0 is the lower axis, the
         // only custom one moneyPane adds.
         moneyPane(c, -0.08, 0.08, -0.02, 0.06);
         c.customAxis(0)->addItem(0.06, QStringLiteral("0.06"), true);
         c.customAxis(0)->addItem(-0.02, QStringLiteral("-0.02"));
     }},
};

class SharedSide : public ::testing::TestWithParam<SharedSideCase> {};

TEST_P(SharedSide, NoLabelStandsOverAnotherAxisLabel)
{
    TChart chart;
    chart.resize(420, 160);
    GetParam().build(chart);
    chart.layoutAxes();
    // Pairs a label with its axis's name so that a failure tells which two axes collided.
    struct Shown {
        std::string axis;
        TAxisShownLabel label;
    };
    std::vector<Shown> all;
    // Every axis a case leaves visible carries a series.
    std::vector<std::pair<std::string, TChartAxis *>> axes{
        {"left", chart.leftAxis()}, {"right", chart.rightAxis()}, {"top", chart.topAxis()}, {"bottom", chart.bottomAxis()}};
    for (int k = 0; k < chart.customAxisCount(); ++k)
        axes.emplace_back("custom " + std::to_string(k), chart.customAxis(k));
    std::erase_if(axes, [](const auto &a) { return !a.second->visible(); });
    for (const auto &[name, axis] : axes)
        for (const TAxisShownLabel &l : axis->shownLabels())
            all.push_back({name, l});
    ASSERT_FALSE(all.empty());
    // Compares every pair once, labels of the same axis included.
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
            EXPECT_FALSE(all[i].label.box.intersects(all[j].label.box))
                << all[i].axis << " axis' \"" << all[i].label.text.toStdString() << "\" over " << all[j].axis
                << " axis' \"" << all[j].label.text.toStdString() << "\"";
    // A label marked keep stays, whatever it meets.
    for (const auto &[name, a] : axes)
        for (const TAxisLabelItem &it : a->items())
            if (it.keep) {
                // Held in a local so that begin and end come from the same list. Only the last
                // case adds items, so the others have no kept label to check.
                const auto shown = a->shownLabels();
                EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                        [&](const TAxisShownLabel &l) { return l.value == it.value; }))
                    << it.text.toStdString() << " was dropped";
            }
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedSide, ::testing::ValuesIn(kSharedSideCases), vttest::CaseName());

// A money pane squeezed lower than a label (a sector K-line's pane at the smallest window, a few
// pixels high): its value labels are left out, not drawn cut at the pane's foot; from a label's
// height on they come back whole.
TEST(AxisFitLowPane, LabelsTallerThanTheChartAreLeftOut)
{
    // One height below a line of text and one well above it, so both outcomes are tried.
    for (int height : {8, 40}) {
        TChart chart;
        chart.resize(420, height);
        chart.setMargins(0, 0, 0, 0);
        seriesOn(chart, 100)->setVertAxis(aRightAxis);
        chart.bottomAxis()->setVisible(false); // a pane above another: its times are the last pane's
        // The items stand exactly at the window's ends, on the chart's top and bottom edges, where
        // a label centred on its value would be cut in half.
        chart.rightAxis()->setMinMax(-3711, 1254);
        chart.rightAxis()->addItem(-3711, QStringLiteral("-3711"));
        chart.rightAxis()->addItem(1254, QStringLiteral("1254"));
        chart.layoutAxes();
        const std::vector<TAxisShownLabel> shown = chart.rightAxis()->shownLabels();
        for (const TAxisShownLabel &l : shown)
            EXPECT_TRUE(chart.rect().contains(l.box)) << height << " px: " << l.text.toStdString() << " is cut";
        // Checks both directions: a chart lower than the text shows no label, and a higher one
        // must show at least one, so dropping them all would not pass.
        EXPECT_EQ(shown.empty(), height < chartTextHeight(chart.rightAxis()->labelsFont().font)) << height << " px";
    }
}

} // namespace
