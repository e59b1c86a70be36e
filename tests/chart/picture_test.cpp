// The chart's kept picture mended where a live tail changed: the same pixels as a chart drawn whole
// from the same points, and nothing drawn at all when a refill changes nothing.
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "chart/TextRecorder.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

namespace {

struct Bar {
    double open, high, low, close, volume;
};

std::vector<Bar> history(int n)
{
    std::vector<Bar> v;
    for (int i = 0; i < n; ++i) {
        const double mid = 3500 + 40 * std::sin(i * 0.13) + 0.3 * i;
        v.push_back({mid - 3, mid + 6, mid - 7, mid + (i % 3 == 0 ? -2 : 4), 100.0 + (i * 37) % 90});
    }
    return v;
}

// A K-line pane as the views build it: candles, a moving average, a band coloured per point, volume
// sticks, manual axes fitted by the view, and an after-draw handler that draws the last-price line,
// its box and price, a level text placed by the one rule, and a rounded box in the corner filled
// by the last bar's direction.
struct Pane {
    TChart chart;
    TCandleSeries *candles = new TCandleSeries(&chart);
    TLineSeries *average = new TLineSeries(&chart);
    TLineSeries *dotted = new TLineSeries(&chart);
    TAreaSeries *band = new TAreaSeries(&chart);
    TVolumeSeries *sticks = new TVolumeSeries(&chart);

    explicit Pane(bool automaticPrices)
    {
        chart.resize(800, 320);
        chart.setColor(Qt::black);
        chart.setMargins(4, 20, 4, 4);
        for (TChartSeries *s : std::initializer_list<TChartSeries *>{band, sticks, candles, average, dotted}) {
            s->setParentChart(&chart);
            s->setVertAxis(aRightAxis);
        }
        TChartAxis *volumes = chart.addCustomAxis();
        volumes->setVisible(false);
        volumes->setMinMax(0, 400);
        sticks->setCustomVertAxis(volumes);
        band->setColorEachPoint(true);
        band->transparency = 60;
        sticks->setColorEachPoint(true);
        average->setColor(Qt::yellow);
        dotted->setColor(Qt::cyan);
        dotted->linePen().style = Qt::DotLine;
        candles->candleWidth = 4;
        candles->upCloseColor = Qt::red;
        candles->downCloseColor = Qt::green;
        chart.bottomAxis()->setMinMax(-1, 120);
        if (!automaticPrices)
            chart.rightAxis()->setMinMax(3420, 3600);
        chart.onAfterDraw = [this](TChart *c) {
            TCanvas *cv = c->canvas();
            if (candles->count() == 0)
                return;
            const double last = candles->closeValues().back();
            const int y = c->rightAxis()->calcYPosValue(last);
            cv->pen = TChartPen{Qt::yellow, 1, Qt::DashDotLine, true};
            cv->line(c->marginLeft(), y, c->width() - 50, y);
            cv->brush = TChartBrush{Qt::black, false};
            cv->pen = TChartPen{Qt::gray, 1, Qt::SolidLine, true};
            const QRect box(c->width() - 46, y - 8, 46, 16);
            cv->rectangle(box);
            cv->font.color = Qt::yellow;
            cv->textOut(box.left() + 3, box.top() + 1, QString::number(last, 'f', 1));
            cv->markBoxes.take(box);
            const int level = c->rightAxis()->calcYPosValue(3560);
            cv->line(40, level, c->width() - 50, level);
            cv->placeText(c->rect(), {QPoint(c->width() - 60, level - 12), QPoint(8, level - 12)}, QStringLiteral("3560"));
            const bool up = last >= candles->openValues().back();
            cv->brush = TChartBrush{up ? QColor(160, 0, 0) : QColor(0, 120, 0), false};
            cv->roundRect(QRect(2, 2, 15, 15), 2, 2);
        };
    }

    // The bottom axis shows the last 120 of n bars (all of them while n <= 120).
    void showLast(int n) { chart.bottomAxis()->setMinMax(std::max(-1, n - 120), std::max(120, n)); }

    // The views' refill inside one update: every series cleared and filled again whole, or (tail)
    // only the points from the first bar that differs from the last fill dropped and added again.
    void fill(const std::vector<Bar> &bars, bool tail = false)
    {
        size_t from = 0;
        if (tail) {
            while (from < bars.size() && from < filled.size() && std::memcmp(&bars[from], &filled[from], sizeof(Bar)) == 0)
                ++from;
        }
        for (TChartSeries *s : chart.seriesList()) {
            s->beginUpdate();
            if (from == 0)
                s->clear();
            else
                s->keepPointsBefore(double(from));
        }
        double ma = bars.empty() ? 0 : bars.front().close;
        for (size_t i = 0; i < bars.size(); ++i) {
            const Bar &b = bars[i];
            ma += (b.close - ma) / 5;
            if (i < from)
                continue;
            const QString label = QString::number(i);
            candles->addCandle(double(i), b.open, b.high, b.low, b.close, label);
            average->addXY(double(i), ma, label);
            dotted->addXY(double(i), ma + 10, label);
            band->addXY(double(i), ma - 20, label, b.close >= b.open ? QColor(90, 0, 0) : QColor(0, 70, 0));
            sticks->addXY(double(i), b.volume, label, b.close >= b.open ? Qt::red : Qt::green);
        }
        for (TChartSeries *s : chart.seriesList())
            s->endUpdate();
        filled = bars;
    }
    std::vector<Bar> filled;
};

// The pixels two drawings differ in; a difference is also reported with the box it lies in.
long differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    long n = 0;
    QRect where;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++n;
                where |= QRect(x, y, 1, 1);
            }
    if (n)
        ADD_FAILURE() << "pixels differ in " << where.x() << "," << where.y() << " " << where.width() << "x"
                      << where.height();
    return n;
}

struct LiveCase {
    const char *name;
    bool automaticPrices;
    void (*change)(std::vector<Bar> &); // one tick of the feed
    bool mended;                        // drawn by mending the tail (else whole)
    int history = 110;                  // bars; beyond 120 the bottom axis shows the last 120
};

const LiveCase kLiveCases[] = {
    {"last close ticks up", false,
     [](std::vector<Bar> &v) {
         v.back().close += 1;
         v.back().high += 1;
     },
     true},
    {"last close falls, its line moves far", false,
     [](std::vector<Bar> &v) {
         v.back().close -= 30;
         v.back().low = std::min(v.back().low, v.back().close - 5);
     },
     true},
    {"last volume only", false, [](std::vector<Bar> &v) { v.back().volume += 25; }, true},
    {"last two bars revised", false,
     [](std::vector<Bar> &v) {
         v[v.size() - 2].close -= 3;
         v.back().open += 2;
     },
     true},
    {"price box takes the level text's place, then gives it back", false,
     [](std::vector<Bar> &v) { v.back().close = v.back().close == 3561 ? 3520 : 3561; }, true},
    {"automatic axis widened by the tick", true, [](std::vector<Bar> &v) { v.back().high = 3700; }, false},
    {"a new bar", false, [](std::vector<Bar> &v) { v.push_back(v.back()); }, true},
    {"a new bar that moves the last one", false,
     [](std::vector<Bar> &v) {
         v.back().close += 2;
         v.push_back(v.back());
     },
     true},
    {"a new bar widens the automatic axis", true,
     [](std::vector<Bar> &v) {
         v.push_back(v.back());
         v.back().high = 3700;
     },
     false},
    {"an early bar revised", false, [](std::vector<Bar> &v) { v[0].close += 5; }, false},
    {"long history, last close ticks up", false, [](std::vector<Bar> &v) { v.back().close += 1; }, true, 3000},
    {"long history, the first bar revised", false, [](std::vector<Bar> &v) { v[0].close += 5; }, false, 3000},
    {"long history, automatic axis, the first bar revised", true, [](std::vector<Bar> &v) { v[0].high += 400; }, false, 3000},
};

// Each feed case refilled whole and refilled from its first changed bar: the same pixels and the
// same kind of drawing either way.
class LiveTail : public ::testing::TestWithParam<std::tuple<LiveCase, bool>> {};

TEST_P(LiveTail, MendedPictureEqualsAWholeDrawing)
{
    const auto &[c, tail] = GetParam();
    std::vector<Bar> bars = history(c.history);
    Pane live(c.automaticPrices);
    live.showLast(c.history);
    live.fill(bars);
    live.chart.renderToImage();
    const int whole = live.chart.pictureRenders(), mended = live.chart.tailRenders();

    // Several ticks in a row, as the feed gives them: each mends the picture of the one before.
    for (int tick = 0; tick < 3; ++tick) {
        c.change(bars);
        live.fill(bars, tail);
        const QImage shown = live.chart.renderToImage();

        Pane fresh(c.automaticPrices);
        fresh.showLast(c.history);
        fresh.fill(bars);
        const QImage expected = fresh.chart.renderToImage();
        EXPECT_EQ(differingPixels(shown, expected), 0) << c.name << ", tick " << tick;
        for (size_t k = 0; k < live.chart.seriesList().size(); ++k) {
            const TChartSeries *a = live.chart.seriesList()[k], *b = fresh.chart.seriesList()[k];
            ASSERT_EQ(a->count(), b->count()) << c.name << ", series " << k;
            EXPECT_EQ(a->xValues(), b->xValues()) << c.name << ", series " << k;
            EXPECT_EQ(a->yValues(), b->yValues()) << c.name << ", series " << k;
            for (int i = 0; i < a->count(); ++i) {
                ASSERT_EQ(a->label(i), b->label(i)) << c.name << ", series " << k << ", point " << i;
                ASSERT_EQ(a->valueColor(i), b->valueColor(i)) << c.name << ", series " << k << ", point " << i;
            }
        }
        EXPECT_EQ(live.candles->openValues(), fresh.candles->openValues()) << c.name;
        EXPECT_EQ(live.candles->lowValues(), fresh.candles->lowValues()) << c.name;
    }
    if (c.mended) {
        EXPECT_EQ(live.chart.pictureRenders(), whole) << c.name;
        EXPECT_EQ(live.chart.tailRenders(), mended + 3) << c.name;
    } else {
        EXPECT_GT(live.chart.pictureRenders(), whole) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Feed, LiveTail, ::testing::Combine(::testing::ValuesIn(kLiveCases), ::testing::Bool()),
                         [](const auto &info) {
                             std::string n;
                             for (const char *p = std::get<0>(info.param).name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n + (std::get<1>(info.param) ? "_tail_refill" : "_whole_refill");
                         });

// Points kept from a cut: a series whose X do not rise is emptied instead, a cut outside an update
// draws whole, and pictures of dropped points go with them.
TEST(LiveTail, KeepingPointsBeforeAnX)
{
    TChart chart;
    chart.resize(300, 200);
    auto *line = new TLineSeries(&chart);
    line->setParentChart(&chart);
    for (double x : {0.0, 1.0, 3.0, 4.0})
        line->addXY(x, x * 2, QString::number(x));
    line->keepPointsBefore(3);
    EXPECT_EQ(line->xValues(), (std::vector<double>{0, 1}));
    EXPECT_EQ(line->label(1), QStringLiteral("1"));
    line->keepPointsBefore(5);
    EXPECT_EQ(line->count(), 2);
    line->keepPointsBefore(0);
    EXPECT_EQ(line->count(), 0);

    for (double x : {2.0, 1.0, 5.0})
        line->addXY(x, x);
    line->keepPointsBefore(5);
    EXPECT_EQ(line->count(), 0) << "X that do not rise cannot be cut by X";

    auto *marks = new TImagePointSeries(&chart);
    marks->setParentChart(&chart);
    QPixmap dot(4, 4);
    dot.fill(Qt::red);
    for (int i = 0; i < 4; ++i)
        marks->addXY(i, 1);
    marks->setPointPicture(1, dot);
    marks->setPointPicture(3, dot);
    chart.renderToImage();
    const int whole = chart.pictureRenders();
    marks->beginUpdate();
    marks->keepPointsBefore(2);
    marks->addXY(2, 1);
    marks->addXY(3, 1);
    marks->endUpdate();
    chart.renderToImage();
    EXPECT_EQ(chart.pictureRenders(), whole + 1) << "per-point pictures cannot be compared: drawn whole";

    TChart a, b;
    auto *plain = new TImagePointSeries(&a), *expected = new TImagePointSeries(&b);
    for (int i = 0; i < 4; ++i) {
        plain->addXY(i, 1);
        expected->addXY(i, 1);
    }
    plain->setPointPicture(3, dot);
    plain->keepPointsBefore(3);
    plain->addXY(3, 1);
    // The dropped point's picture went with it: the point added in its place draws the series picture.
    for (auto [chartOf, s] : {std::pair{&a, plain}, std::pair{&b, expected}}) {
        chartOf->resize(200, 100);
        s->setParentChart(chartOf);
        chartOf->bottomAxis()->setMinMax(-1, 4);
        chartOf->leftAxis()->setMinMax(0, 2);
    }
    EXPECT_EQ(differingPixels(a.renderToImage(), b.renderToImage()), 0);
}

TEST(LiveTail, RefillWithTheSamePointsDrawsNothing)
{
    const std::vector<Bar> bars = history(110);
    Pane pane(false);
    const std::vector<TAxisLabelItem> items{{3450, QStringLiteral("3450"), false, QColor()},
                                            {3550, QStringLiteral("3550"), true, Qt::red}};
    pane.chart.leftAxis()->setItems(items);
    pane.fill(bars);
    pane.chart.renderToImage();
    const int whole = pane.chart.pictureRenders(), mended = pane.chart.tailRenders();
    pane.fill(bars);
    pane.chart.rightAxis()->setMinMax(3420, 3600); // the view fits and labels its axes again: the same
    pane.chart.bottomAxis()->setMinMax(-1, 120);
    pane.chart.leftAxis()->setItems(items);
    pane.chart.renderToImage();
    EXPECT_EQ(pane.chart.pictureRenders(), whole);
    EXPECT_EQ(pane.chart.tailRenders(), mended);
    pane.chart.leftAxis()->setItems({items[0]}); // other labels: drawn again
    pane.chart.renderToImage();
    EXPECT_EQ(pane.chart.pictureRenders(), whole + 1);
}

// A line its indicator leaves unfilled (a pane's second line the formula does not draw) is emptied
// and left empty at every refill: the picture holds nothing of it, so a live tick still only mends
// the tail instead of drawing the pane whole.
TEST(LiveTail, ALineLeftEmptyKeepsTheMend)
{
    std::vector<Bar> bars = history(110);
    Pane live(false), fresh(false);
    for (Pane *p : {&live, &fresh}) {
        auto *unfilled = new TLineSeries(&p->chart);
        unfilled->setParentChart(&p->chart);
        unfilled->setVertAxis(aRightAxis);
    }
    live.fill(bars);
    live.chart.renderToImage();
    const int whole = live.chart.pictureRenders(), mended = live.chart.tailRenders();
    for (int tick = 0; tick < 3; ++tick) {
        bars.back().close += 1;
        live.fill(bars, true);
        live.chart.renderToImage();
    }
    EXPECT_EQ(live.chart.pictureRenders(), whole) << "drawn whole";
    EXPECT_EQ(live.chart.tailRenders(), mended + 3);
    fresh.fill(bars);
    EXPECT_EQ(differingPixels(live.chart.renderToImage(), fresh.chart.renderToImage()), 0);
}

// A handler that draws on the painter itself, always or from the tick on: the chart cannot tell
// where that drawing goes, so the tick draws the pane whole, and it shows what a fresh pane shows.
TEST(LiveTail, AHandlerDrawingOnThePainterDrawsWhole)
{
    for (const bool always : {true, false}) {
        SCOPED_TRACE(always ? "always" : "from the tick on");
        std::vector<Bar> bars = history(110);
        // The handler takes the painter while the last close is above this.
        const double above = always ? -HUGE_VAL : bars.back().close + 0.5;
        Pane live(false), fresh(false);
        for (Pane *pane : {&live, &fresh}) {
            const auto drawn = pane->chart.onAfterDraw;
            pane->chart.onAfterDraw = [drawn, above, candles = pane->candles](TChart *chart) {
                drawn(chart);
                if (candles->closeValues().back() > above)
                    chart->canvas()->painter()->fillRect(QRect(20, 2, 12, 12), Qt::white);
            };
        }
        live.fill(bars);
        live.chart.renderToImage();
        const int whole = live.chart.pictureRenders(), mended = live.chart.tailRenders();
        bars.back().close += 1;
        live.fill(bars, true);
        const QImage shown = live.chart.renderToImage();
        EXPECT_EQ(live.chart.pictureRenders(), whole + 1);
        EXPECT_EQ(live.chart.tailRenders(), mended);
        fresh.fill(bars);
        EXPECT_EQ(differingPixels(shown, fresh.chart.renderToImage()), 0);
    }
}

// A chart of thousands of points showing a hundred keeps a hundred for the comparison, not a
// copy of every point (a page of such charts would hold all its series twice).
TEST(LiveTail, KeepsOnlyTheDrawnPointsForTheComparison)
{
    const std::vector<Bar> bars = history(3000);
    Pane pane(false);
    pane.showLast(3000);
    pane.fill(bars);
    pane.fill(bars);
    for (TChartSeries *s : pane.chart.seriesList())
        EXPECT_LE(s->keptPointCount(), 123u) << s->count();
    // Marks may stand at any point: a series showing them keeps all.
    pane.average->marks().visible = true;
    pane.fill(bars);
    pane.fill(bars);
    EXPECT_EQ(pane.average->keptPointCount(), 3000u);
}

TEST(LiveTail, AnotherWindowDrawsWhole)
{
    std::vector<Bar> bars = history(110);
    Pane pane(false);
    pane.fill(bars);
    pane.chart.renderToImage();
    const int whole = pane.chart.pictureRenders();
    bars.back().close += 1;
    pane.fill(bars);
    pane.chart.rightAxis()->setMinMax(3400, 3600);
    const QImage shown = pane.chart.renderToImage();
    EXPECT_EQ(pane.chart.pictureRenders(), whole + 1);

    Pane fresh(false);
    fresh.chart.rightAxis()->setMinMax(3400, 3600);
    fresh.fill(bars);
    EXPECT_EQ(differingPixels(shown, fresh.chart.renderToImage()), 0);
}

// Points added inside an update that also changes old points some other way, or whose kind sizes
// every point by their number: the picture is drawn again from the earliest change (whole where
// that cannot be placed), and matches a fresh drawing.
TEST(LiveTail, AddedPointsThatMoveOthers)
{
    struct Case {
        const char *name;
        void (*update)(TChartSeries *line, TBarSeries *bars);
        bool whole = true;
    };
    const Case cases[] = {
        {"a bar added: every bar narrows",
         [](TChartSeries *, TBarSeries *bars) {
             bars->keepPointsBefore(double(bars->count()));
             bars->addXY(double(bars->count()), 5);
         }},
        {"a point set by index before the added one",
         [](TChartSeries *line, TBarSeries *) {
             line->keepPointsBefore(double(line->count()));
             line->setYValue(2, 9);
             line->addXY(double(line->count()), 4);
         },
         false},
        {"a point set by index before the cut",
         [](TChartSeries *line, TBarSeries *) {
             line->setYValue(2, 9);
             line->keepPointsBefore(double(line->count()));
             line->addXY(double(line->count()), 4);
         },
         false},
        {"emptied after the cut and refilled otherwise",
         [](TChartSeries *line, TBarSeries *) {
             const int n = line->count();
             line->keepPointsBefore(double(n));
             line->clear();
             for (int i = 0; i <= n; ++i)
                 line->addXY(i, 8 - i % 3);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct Plot {
            TChart chart;
            TLineSeries *line = new TLineSeries(&chart);
            TBarSeries *bars = new TBarSeries(&chart);
            Plot()
            {
                chart.resize(400, 200);
                for (TChartSeries *s : std::initializer_list<TChartSeries *>{bars, line})
                    s->setParentChart(&chart);
                chart.bottomAxis()->setMinMax(-1, 12);
                chart.leftAxis()->setMinMax(0, 10);
                for (int i = 0; i < 6; ++i) {
                    line->addXY(i, 3 + i % 4);
                    bars->addXY(i, 1 + i % 3);
                }
            }
        } live, fresh;
        live.chart.renderToImage();
        const int whole = live.chart.pictureRenders(), mended = live.chart.tailRenders();
        for (TChartSeries *s : live.chart.seriesList())
            s->beginUpdate();
        c.update(live.line, live.bars);
        for (TChartSeries *s : live.chart.seriesList())
            s->endUpdate();
        const QImage shown = live.chart.renderToImage();
        EXPECT_EQ(live.chart.pictureRenders(), whole + (c.whole ? 1 : 0));
        EXPECT_EQ(live.chart.tailRenders(), mended + (c.whole ? 0 : 1));

        c.update(fresh.line, fresh.bars);
        EXPECT_EQ(differingPixels(shown, fresh.chart.renderToImage()), 0);
    }
}

} // namespace

// Charts shown together under a picture budget: the turn that paints them draws pictures until the
// budget is spent and paints the others' background; the turns after draw the rest, each chart once.
// Without a budget, or while a text check records, one paint draws them all.
TEST(PictureBudget, ChartsShownTogetherDrawTheirPicturesOverSeveralTurns)
{
    struct Case {
        const char *name;
        int budgetMs;
        bool textCheck;
        bool spread; // the first paint leaves a picture for a later turn
    };
    const Case cases[] = {
        {"a budget spreads the pictures", 1, false, true},
        {"no budget draws them at once", 0, false, false},
        {"a text check draws them at once", 1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct BudgetScope {
            explicit BudgetScope(int ms) { TChart::setPictureBudgetMs(ms); }
            ~BudgetScope() { TChart::setPictureBudgetMs(0); }
        } budget(c.budgetMs);
        QWidget page;
        page.resize(1200, 960);
        std::vector<std::unique_ptr<Pane>> panes;
        for (int i = 0; i < 3; ++i) {
            panes.push_back(std::make_unique<Pane>(false));
            panes.back()->fill(history(110));
            panes.back()->chart.setParent(&page);
            panes.back()->chart.setGeometry(0, 320 * i, 1200, 320);
        }
        const auto renders = [&] {
            int n = 0;
            for (const auto &p : panes)
                n += p->chart.pictureRenders();
            return n;
        };
        page.show();
        for (int turn = 0; turn < 50; ++turn)
            QApplication::processEvents(); // whatever the show painted, over as many turns as it takes
        for (const auto &p : panes)
            p->chart.invalidate(); // a theme's new colours: every picture drawn anew
        const int before = renders();
        if (c.textCheck)
            vt::TextLayoutRecorder::start();
        page.repaint();
        if (c.textCheck)
            vt::TextLayoutRecorder::stop();
        const int first = renders() - before;
        EXPECT_GE(first, 1) << "a turn draws at least one picture";
        if (c.spread)
            EXPECT_LT(first, 3) << "one turn drew every picture";
        else
            EXPECT_EQ(first, 3);
        for (int turn = 0; turn < 50 && renders() - before < 3; ++turn)
            QApplication::processEvents();
        EXPECT_EQ(renders() - before, 3) << "each picture drawn once";
        for (const auto &p : panes)
            p->chart.setParent(nullptr);
    }
}

// A crosshair's tag laid over the price axis: the label it meets gives way and comes back when the
// tag leaves; moving the tag along the axis without meeting another label draws nothing again.
TEST(AxisCovers, LabelsUnderATagGiveWayAndOnlyAChangeRedraws)
{
    Pane pane(false);
    pane.fill(history(110));
    pane.chart.renderToImage();
    const std::vector<TAxisShownLabel> before = pane.chart.rightAxis()->shownLabels();
    ASSERT_GE(before.size(), 3u);
    const QRect label = before[1].box;
    const QRect tag(label.left(), label.top() - 1, label.width() + 4, label.height() + 2);
    const int whole = pane.chart.pictureRenders();
    pane.chart.setAxisCovers({tag});
    pane.chart.renderToImage();
    EXPECT_EQ(pane.chart.pictureRenders(), whole + 1);
    const auto shown = [&] {
        std::vector<QString> texts;
        for (const TAxisShownLabel &l : pane.chart.rightAxis()->shownLabels())
            texts.push_back(l.text);
        return texts;
    };
    const std::vector<QString> covered = shown();
    EXPECT_EQ(std::count(covered.begin(), covered.end(), before[1].text), 0);
    EXPECT_EQ(shown().size(), before.size() - 1) << "only the label under the tag";
    pane.chart.setAxisCovers({tag.translated(0, 1)}); // still on the same label
    pane.chart.renderToImage();
    EXPECT_EQ(pane.chart.pictureRenders(), whole + 1);
    pane.chart.setAxisCovers({});
    pane.chart.renderToImage();
    EXPECT_EQ(pane.chart.pictureRenders(), whole + 2);
    EXPECT_EQ(shown().size(), before.size());
}
