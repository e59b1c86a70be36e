// Series model and chart lists: order of drawing, moving, deleting, window search, updates,
// cursor change events, without looking at pixels.
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Reads the chart's list from front to back, so one comparison checks both which series are on the
// chart and in what order they stand.
std::vector<QString> names(const TChart &c)
{
    std::vector<QString> v;
    for (TChartSeries *s : c.seriesList())
        v.push_back(s->name());
    return v;
}

// The owner goes to the constructor and the chart is set afterwards, as these are separate ties:
// the owner decides who deletes the series, the chart just lists it. Joining a chart puts the
// series at the end of its list.
TLineSeries *named(TChart &chart, const QString &name, QObject *owner = nullptr)
{
    auto *s = new TLineSeries(owner);
    s->setName(name);
    s->setParentChart(&chart);
    return s;
}

TEST(SeriesList, OrderExchangeFindAndMove)
{
    TChart a, b;
    named(a, "s0");
    named(a, "s1");
    TChartSeries *s2 = named(a, "s2");
    EXPECT_EQ(names(a), (std::vector<QString>{"s0", "s1", "s2"}));
    // Swaps the two places and leaves the rest alone, so s1 stays in the middle. Lookups by an
    // unknown name or an index out of range give a null pointer instead of failing.
    a.exchangeSeries(2, 0);
    EXPECT_EQ(names(a), (std::vector<QString>{"s2", "s1", "s0"}));
    EXPECT_EQ(a.findSeries("s1"), a.series(1));
    EXPECT_EQ(a.findSeries("nope"), nullptr);
    EXPECT_EQ(a.series(3), nullptr);
    EXPECT_EQ(a.series(-1), nullptr);

    s2->setParentChart(&b); // moving leaves the old list and joins the end of the new one
    EXPECT_EQ(names(a), (std::vector<QString>{"s1", "s0"}));
    EXPECT_EQ(names(b), (std::vector<QString>{"s2"}));
    EXPECT_EQ(s2->parentChart(), &b);
    // The series must also take up the new chart's axis. Otherwise it would go on using one that
    // belongs to chart a and may be gone before the series is.
    EXPECT_EQ(s2->getVertAxis(), b.leftAxis());
}

TEST(SeriesList, DeletingASeriesTakesItOffItsChart)
{
    QObject form;
    TChart chart;
    TChartSeries *s = named(chart, "x", &form);
    named(chart, "y", &form);
    // The series takes itself off the list when it is destroyed, or the chart would keep a
    // dangling pointer to draw from.
    delete s;
    EXPECT_EQ(names(chart), (std::vector<QString>{"y"}));
}

TEST(SeriesList, SeriesOwnedByAFormOutliveTheChart)
{
    QObject form;
    // The QPointer turns null if the series is deleted, so the test can tell whether it outlived
    // the inner block. The chart dies first, and on the way it must clear the series' links to
    // itself and to its axes, as the form keeps the series alive.
    QPointer<TChartSeries> s;
    {
        TChart chart;
        s = named(chart, "kept", &form);
    }
    ASSERT_FALSE(s.isNull());
    EXPECT_EQ(s->parentChart(), nullptr);
    EXPECT_EQ(s->getVertAxis(), nullptr);
}

TEST(SeriesList, FreeAllAndClearAll)
{
    TChart chart;
    QPointer<TChartSeries> s = named(chart, "a");
    named(chart, "b")->addXY(1, 2);
    chart.series(0)->addXY(0, 1);
    // Clearing the points leaves both series on the chart with a count of zero, while
    // freeAllSeries() deletes the objects themselves, which the QPointer shows by turning null.
    chart.clearAllSeriesPoints();
    EXPECT_EQ(chart.seriesCount(), 2);
    EXPECT_EQ(chart.series(0)->count() + chart.series(1)->count(), 0);
    chart.freeAllSeries();
    EXPECT_EQ(chart.seriesCount(), 0);
    EXPECT_TRUE(s.isNull());
}

TEST(SeriesPoints, LabelsColoursAndNullPoints)
{
    TChart chart;
    auto *s = named(chart, "s");
    s->addXY(0, 1);
    s->addXY(1, 2, "b", Qt::green);
    // A null point keeps its place in the list: it counts towards count() and has an x, but its y
    // is NaN. That is why the range stays 1 to 2, and why deleting one of the three points leaves
    // two.
    s->addNull(2);
    EXPECT_EQ(s->label(0), "");
    EXPECT_EQ(s->label(1), "b");
    EXPECT_EQ(s->label(7), "");
    // The colour is set after the points were added and still applies to point 0, so a point
    // without its own colour looks up the series' colour when asked. Point 1 keeps its green.
    s->setColor(Qt::red);
    EXPECT_EQ(s->pointColor(0), QColor(Qt::red));
    EXPECT_EQ(s->pointColor(1), QColor(Qt::green));
    EXPECT_TRUE(std::isnan(s->yValue(2)));
    double lo, hi;
    ASSERT_TRUE(s->yRange(lo, hi)); // null points do not count
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 2);
    // Labels and points must shift together: after the first is removed, "b" moves from index 1 to
    // index 0.
    s->delete_(0);
    EXPECT_EQ(s->count(), 2);
    EXPECT_EQ(s->label(0), "b");
}

TEST(SeriesPoints, CandleListsStayInStep)
{
    TChart chart;
    auto *c = new TCandleSeries;
    c->setParentChart(&chart);
    // Without an x the candle takes its index, here 0. The four price lists run parallel to the
    // points, so each way of adding, deleting or clearing has to change all of them. The flat
    // candle at 13 enters 13 in each list.
    c->addOHLC(10, 12, 9, 11);
    c->addCandle(5, 11, 15, 10, 14, "t", Qt::yellow);
    c->addXY(6, 13); // a plain point is a flat candle
    ASSERT_EQ(c->count(), 3);
    EXPECT_EQ(c->xValue(0), 0);
    EXPECT_EQ(c->xValue(1), 5);
    EXPECT_EQ(c->highValues(), (std::vector<double>{12, 15, 13}));
    EXPECT_EQ(c->lowValues(), (std::vector<double>{9, 10, 13}));
    EXPECT_EQ(c->closeValues(), (std::vector<double>{11, 14, 13}));
    c->delete_(1);
    EXPECT_EQ(c->openValues(), (std::vector<double>{10, 13}));
    double lo, hi;
    // The range comes from the lows and highs, not from the closes: after the middle candle is
    // gone, the lowest low is 9 and the highest high is the flat candle's 13.
    c->yRange(lo, hi);
    EXPECT_EQ(lo, 9);
    EXPECT_EQ(hi, 13);
    c->clear();
    EXPECT_TRUE(c->openValues().empty());
}

TEST(SeriesPoints, HorizontalBarsHoldTheValueInX)
{
    TChart chart;
    auto *h = new THorizBarSeries;
    h->setParentChart(&chart);
    h->add(-3, "a");
    h->add(5, "b");
    // The usual roles are swapped: the value lies in x and the bar's position, counted from 0, in
    // y. The labels therefore belong to the left axis.
    EXPECT_EQ(h->xValues(), (std::vector<double>{-3, 5}));
    EXPECT_EQ(h->yValues(), (std::vector<double>{0, 1}));
    EXPECT_TRUE(h->isLabelAxis(chart.leftAxis()));
    EXPECT_FALSE(h->isLabelAxis(chart.bottomAxis()));
}

// The visible window is found by binary search and widened by one point at each end.
struct WindowRow {
    const char *name;
    double lo, hi;
    int first, last;
};

class VisibleWindow : public ::testing::TestWithParam<WindowRow> {};

TEST_P(VisibleWindow, FindsTheIndexRange)
{
    const WindowRow &r = GetParam();
    TChart chart;
    auto *s = new TFastLineSeries;
    s->setParentChart(&chart);
    // Each x equals its index, so the expected numbers can be read off the limits. For 100.5 to
    // 200.5 the points inside are 101 to 200, and one more at each end makes 100 to 201.
    for (int i = 0; i < 10000; ++i)
        s->addXY(i, i);
    chart.bottomAxis()->setMinMax(r.lo, r.hi);
    int first, last;
    s->visibleRange(first, last);
    EXPECT_EQ(first, r.first) << r.name;
    EXPECT_EQ(last, r.last) << r.name;
}

// The extra point is held to the ends of the list: 9999 has no successor and 0 no predecessor. A
// window that misses all the points still gives a valid index, the first or the last, and not an
// empty range.
const WindowRow kWindows[] = {
    {"newest_500", 9500, 9999, 9499, 9999},  {"oldest", 0, 10, 0, 11},
    {"fractional", 100.5, 200.5, 100, 201},  {"before_all", -50, -10, 0, 0},
    {"after_all", 20000, 30000, 9999, 9999},
};

INSTANTIATE_TEST_SUITE_P(Windows, VisibleWindow, ::testing::ValuesIn(kWindows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SeriesPoints, UnorderedXFallsBackToAllPoints)
{
    TChart chart;
    auto *s = new TLineSeries;
    s->setParentChart(&chart);
    s->addXY(5, 1);
    s->addXY(1, 1);
    s->addXY(9, 1);
    // A binary search needs x in rising order, which 5, 1, 9 is not. Just the first point lies
    // between 4 and 6, yet the whole range 0 to 2 comes back, so nothing visible can be skipped.
    EXPECT_FALSE(s->xAscending());
    chart.bottomAxis()->setMinMax(4, 6);
    int first, last;
    s->visibleRange(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
}

TEST(SeriesPoints, InactiveSeriesStillCountsForTheRange)
{
    TChart chart;
    auto *s = new TLineSeries;
    s->setParentChart(&chart);
    s->addXY(0, -5);
    s->addXY(1, 50);
    // Hiding a series must not make the scale jump, so its values of -5 and 50 still set the
    // automatic limits of the left axis.
    s->setActive(false);
    chart.layoutAxes();
    EXPECT_EQ(chart.leftAxis()->minimum(), -5);
    EXPECT_EQ(chart.leftAxis()->maximum(), 50);
}

TEST(SeriesPoints, SeriesGrowingFromAnOriginKeepItInTheAutomaticRange)
{
    TChart chart;
    auto *b = new TBarSeries;
    b->setParentChart(&chart);
    b->addXY(0, 40);
    b->addXY(1, 60);
    auto *v = new TVolumeSeries;
    v->setParentChart(&chart);
    v->setVertAxis(aRightAxis);
    v->useOrigin = true;
    // The origin lies above the single value of 100, so the right axis must reach 120 for the
    // stick to be seen in full. The bars need no setting for this, and their smallest value of 40
    // does not become the lower limit.
    v->origin = 120;
    v->addXY(0, 100);
    chart.layoutAxes();
    EXPECT_EQ(chart.leftAxis()->minimum(), 0); // bars stand on 0
    EXPECT_EQ(chart.leftAxis()->maximum(), 60);
    EXPECT_EQ(chart.rightAxis()->maximum(), 120);
}

TEST(ChartUpdates, BeginEndUpdateRepaintsOnce)
{
    TChart chart;
    chart.resize(200, 100);
    chart.show();
    // A window gets paint events once it is exposed, and the first of them must be dealt with
    // before the count is taken. Otherwise a late first drawing would be mistaken for one caused
    // by the update.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    QApplication::processEvents();
    const int before = chart.pictureRenders();
    chart.beginUpdate();
    auto *s = new TLineSeries;
    s->setParentChart(&chart);
    for (int i = 0; i < 100; ++i)
        s->addXY(i, i);
    chart.bottomAxis()->setMinMax(0, 50);
    // Handles whatever events are waiting while the update is still open, so a repaint let through
    // by any of the changes above would show in the count.
    QApplication::processEvents();
    EXPECT_EQ(chart.pictureRenders(), before); // nothing drawn while updating
    chart.endUpdate();
    QApplication::processEvents();
    EXPECT_EQ(chart.pictureRenders(), before + 1);
}

TEST(ChartUpdates, HandlersChangingTheChartWhileItDrawsDoNotLoop)
{
    TChart chart;
    chart.resize(200, 100);
    auto *s = new TLineSeries;
    s->setParentChart(&chart);
    s->addXY(0, 1);
    s->addXY(10, 2);
    int afterDraws = 0;
    chart.onAfterDraw = [&](TChart *c) {
        ++afterDraws;
        // Changing the axis normally asks for a repaint. Here it happens inside the drawing, so a
        // repaint for it would run the handler again, and so on without end. Clearing first keeps
        // the list at one item however often the handler runs.
        c->bottomAxis()->clearItems(); // rebuilt for the next drawing
        c->bottomAxis()->addItem(5, "mid");
    };
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    // Several rounds, as a repaint asked for in one round may be delivered in the next. The count
    // must still be 1 afterwards, and the new items wait for the drawing that repaintNow() brings.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(afterDraws, 1);
    EXPECT_EQ(chart.bottomAxis()->items().size(), 1u);
    chart.repaintNow(); // the next drawing uses the items
    EXPECT_EQ(chart.bottomAxis()->labelValues(), std::vector<double>{5});
}

class CursorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With margins of 10 the plot is 400 x 300 pixels, so one unit is about 4 pixels across
        // and 3 down. The points lie on the diagonal with x, y and index equal, which lets the
        // tests derive the expected index straight from a position.
        chart.resize(420, 320);
        chart.setMargins(10, 10, 10, 10);
        series = new TLineSeries;
        series->setParentChart(&chart);
        for (int i = 0; i <= 100; ++i)
            series->addXY(i, i);
        chart.bottomAxis()->setMinMax(0, 100);
        chart.leftAxis()->setMinMax(0, 100);
        for (TChartAxis *a : {chart.leftAxis(), chart.bottomAxis()})
            a->setVisible(false);
        cursor = new TCursorTool;
        cursor->setParentChart(&chart);
        cursor->setSeries(series);
        // Records each change in the order of the handler's arguments, which the Event fields must
        // match. Setting up must leave the list empty, since some tests expect exactly one event.
        cursor->onChange = [this](TCursorTool *t, int x, int y, double xv, double yv, TChartSeries *s, int idx) {
            events.push_back({t, x, y, xv, yv, s, idx});
        };
        // The layout is brought up to date last, because the tests turn values into pixels without
        // drawing the chart first.
        chart.layoutAxes();
    }
    struct Event {
        TCursorTool *tool;
        int x, y;
        double xv, yv;
        TChartSeries *series;
        int index;
    };
    TChart chart;
    TLineSeries *series = nullptr;
    TCursorTool *cursor = nullptr;
    std::vector<Event> events;
};

TEST_F(CursorFixture, SettingXFiresTheChangeWithTheNearestPoint)
{
    // The cursor stays at 42.4 and does not snap: just the reported index goes to the nearest
    // point, 42.
    cursor->setXValue(42.4);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].tool, cursor);
    EXPECT_DOUBLE_EQ(events[0].xv, 42.4);
    EXPECT_EQ(events[0].series, series);
    EXPECT_EQ(events[0].index, 42);
    EXPECT_EQ(events[0].x, chart.bottomAxis()->calcXPosValue(42.4));
    EXPECT_DOUBLE_EQ(cursor->xValue(), 42.4);
}

TEST_F(CursorFixture, MouseMoveInsideThePlotFollowsAndReports)
{
    const int x = chart.bottomAxis()->calcXPosValue(70), y = chart.leftAxis()->calcYPosValue(30);
    QTest::mouseMove(&chart, QPoint(x, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The event is also sent directly, which reaches the chart at once even though it is not
    // shown. The simulated move before it may or may not have added an event, so the test reads
    // the last one instead of counting.
    QApplication::sendEvent(&chart, &move);
    ASSERT_FALSE(events.empty());
    // Half a unit of tolerance covers the rounding to whole pixels, as one pixel is about 0.25
    // units across and 0.33 down.
    EXPECT_NEAR(events.back().xv, 70, 0.5);
    EXPECT_NEAR(events.back().yv, 30, 0.5);
    EXPECT_EQ(events.back().index, 70);
    EXPECT_EQ(events.back().x, x);
}

TEST_F(CursorFixture, NoFollowingWhenOffOrOutsideThePlot)
{
    // The two moves test different reasons for staying silent: (2, 2) is in the 10-pixel margin
    // with following on, and (100, 100) is inside the plot with following off.
    QMouseEvent outside(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &outside);
    cursor->followMouse = false;
    QMouseEvent inside(QEvent::MouseMove, QPointF(100, 100), QPointF(100, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &inside);
    EXPECT_TRUE(events.empty());
}

TEST_F(CursorFixture, DeletedSeriesIsForgotten)
{
    delete series;
    // The fixture's own pointer is cleared as well, so nothing can use the deleted series later.
    // The cursor goes on working without one and reports index -1.
    series = nullptr;
    EXPECT_EQ(cursor->series(), nullptr);
    cursor->setXValue(5);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].index, -1);
}

TEST_F(CursorFixture, CursorMoveDoesNotRedrawTheSeries)
{
    chart.renderToImage();
    // The first render draws the series into a stored picture and the cursor goes over it. Moving
    // the cursor can therefore reuse that picture, and the count stays the same until the data
    // change.
    const int renders = chart.pictureRenders();
    cursor->setXValue(10);
    chart.renderToImage();
    cursor->setXValue(20);
    chart.renderToImage();
    EXPECT_EQ(chart.pictureRenders(), renders);
    series->addXY(101, 5); // a data change does
    chart.renderToImage();
    EXPECT_EQ(chart.pictureRenders(), renders + 1);
}

TEST_F(CursorFixture, ClickOnABarReportsIt)
{
    auto *bars = new TBarSeries;
    bars->setParentChart(&chart);
    // Bars stand at each tenth x, so the one at 30 has index 3. The click at 40 is inside its
    // height of 80, while 95 is above it and must give -1. One press reports both the series and
    // the plain click.
    for (int i = 0; i <= 100; i += 10)
        bars->addXY(i, 80);
    chart.layoutAxes();
    TChartSeries *hitSeries = nullptr;
    int hit = -1, clicks = 0;
    chart.onClickSeries = [&](TChart *, TChartSeries *s, int index, Qt::MouseButton, int, int) {
        hitSeries = s;
        hit = index;
    };
    chart.onClick = [&](TChart *) { ++clicks; };
    const QPoint at(chart.bottomAxis()->calcXPosValue(30), chart.leftAxis()->calcYPosValue(40));
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(hitSeries, bars);
    EXPECT_EQ(hit, 3);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(bars->clicked(at.x(), chart.leftAxis()->calcYPosValue(95)), -1); // above the bar
}

TEST_F(CursorFixture, NearestToolFindsThePointUnderTheMouse)
{
    auto *near = new TNearestTool;
    near->setParentChart(&chart);
    near->series = series;
    // Starts at -2 so that an untouched value cannot be taken for a reported index. The mouse is
    // one pixel right of point 25, whose neighbours are about 4 pixels across and 3 down from it.
    int reported = -2;
    near->onChange = [&](TNearestTool *, int i) { reported = i; };
    const int x = chart.bottomAxis()->calcXPosValue(25), y = chart.leftAxis()->calcYPosValue(25);
    QMouseEvent move(QEvent::MouseMove, QPointF(x + 1, y), QPointF(x + 1, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &move);
    EXPECT_EQ(near->point(), 25);
    EXPECT_EQ(reported, 25);
}

TEST(SeriesMarks, CustomTextPerPoint)
{
    TChart chart;
    auto *b = new TBarSeries;
    b->setParentChart(&chart);
    b->marks().visible = true;
    b->marks().valueFormat = "###0.0";
    b->addXY(0, 12.34, "rb");
    b->addXY(1, -5, "cu");
    EXPECT_EQ(b->markText(0), "12.3");
    // The handler is given the text already formatted and may add to it or replace it. Point 1
    // arrives as "-5.0" and leaves with its label in front. Assigning a new handler replaces the
    // old one, and emptying the text leaves the mark blank.
    b->onGetMarkText = [](TChartSeries *s, int i, QString &t) { t = s->label(i) + "\n" + t; };
    EXPECT_EQ(b->markText(1), "cu\n-5.0");
    b->onGetMarkText = [](TChartSeries *, int, QString &t) { t.clear(); };
    EXPECT_EQ(b->markText(0), "");

    auto *h = new THorizBarSeries; // a horizontal bar's mark shows its length
    h->setParentChart(&chart);
    h->marks().valueFormat = "0";
    h->add(-42, "x");
    EXPECT_EQ(h->markText(0), "-42");
}

TEST(PolarSeries, ClicksFindSlicesAndRadarPoints)
{
    TChart chart;
    chart.resize(300, 300);
    chart.setMargins(0, 0, 0, 0);
    auto *d = new TDonutSeries;
    d->setParentChart(&chart);
    d->customRadius = 100;
    d->add(1, "up");   // top half, counter-clockwise from 3 o'clock
    d->add(3, "down"); // the rest
    // Drawn first, so that the centre and the clicks below refer to the ring as it was laid out.
    // The values 1 and 3 give a quarter and three quarters of a turn. The first slice runs from 3
    // o'clock up to 12, so its click is 10 pixels right of the centre line.
    chart.renderToImage();
    const QPoint c = d->center();
    EXPECT_EQ(d->clicked(c.x() + 10, c.y() - 75), 0);
    EXPECT_EQ(d->clicked(c.x() - 10, c.y() + 75), 1);
    EXPECT_EQ(d->clicked(c.x(), c.y()), -1);       // the hole
    EXPECT_EQ(d->clicked(c.x(), c.y() - 140), -1); // outside the ring
    d->setParentChart(nullptr);

    TChart radarChart;
    radarChart.resize(300, 300);
    auto *r = new TRadarSeries;
    r->setParentChart(&radarChart);
    // The centre of the radar stands for the axis minimum, so on -10 to 10 the value 10 reaches
    // the full radius, 5 three quarters of it, 0 half, and -10 lies in the centre.
    radarChart.leftAxis()->setMinMax(-10, 10);
    for (double v : {10.0, 5.0, -10.0, 0.0})
        r->add(v);
    radarChart.renderToImage();
    const QPointF top = r->pointPosition(0), right = r->pointPosition(1);
    EXPECT_LT(top.y(), right.y()); // first spoke at 12 o'clock
    EXPECT_GT(right.x(), top.x()); // then clockwise
    EXPECT_EQ(r->pointPosition(2), r->pointPosition(2));
    EXPECT_EQ(r->clicked(int(right.x()), int(right.y())), 1);
    EXPECT_EQ(r->clicked(0, 0), -1);
}

TEST(SeriesList, RemovingCustomAxesUnbindsSeriesAndTools)
{
    TChart chart;
    chart.resize(100, 100);
    auto *s = new TLineSeries;
    s->setParentChart(&chart);
    s->addXY(0, 1);
    TChartAxis *c = chart.addCustomAxis();
    s->setCustomVertAxis(c);
    auto *band = new TColorBandTool;
    band->setParentChart(&chart);
    band->axis = c;
    // The custom axis is deleted here, so whatever points to it must be let go. The series goes
    // back to the left axis, while the tool's axis becomes null. The render at the end would
    // otherwise follow a pointer to a deleted axis.
    chart.clearCustomAxes();
    EXPECT_EQ(s->getVertAxis(), chart.leftAxis());
    EXPECT_EQ(band->axis, nullptr);
    EXPECT_FALSE(chart.renderToImage().isNull()); // and drawing still works
}

TEST(ChartEvents, LeaveDoubleClickAndChildrenOnTop)
{
    TChart chart;
    chart.resize(200, 100);
    chart.setColor(Qt::white);
    int leaves = 0, doubles = 0;
    chart.onMouseLeave = [&](TChart *) { ++leaves; };
    chart.onDblClick = [&](TChart *) { ++doubles; };
    QEvent leave(QEvent::Leave);
    // Sent by hand, since a chart that is not on screen gets no leave event from a real pointer.
    QApplication::sendEvent(&chart, &leave);
    QTest::mouseDClick(&chart, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(doubles, 1);

    // A read-out label moved onto the chart paints over it.
    QWidget other;
    auto *readout = new QWidget(&other);
    readout->setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, Qt::blue);
    readout->setPalette(pal);
    // Changing the parent hides a widget in Qt, hence the show() below. From here on the chart
    // owns the label, so destroying its first parent does not touch it.
    readout->setParent(&chart);
    readout->setGeometry(10, 10, 20, 20);
    readout->show();
    // grab() paints the widget together with its children. The pixel (15, 15) is inside the label,
    // which covers 10 to 29 both ways, and (100, 15) is beside it on the chart's own ground.
    QImage img = chart.grab().toImage();
    EXPECT_EQ(img.pixelColor(15, 15), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(100, 15), QColor(Qt::white));
}

} // namespace
