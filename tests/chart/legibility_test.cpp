// The text check itself: it finds texts over texts, outside their room and cut, in charts and in
// plain labels and buttons, and finds nothing in a widget that reads well.
#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "tests/support/DonutMarks.h"
#include "tests/support/Legibility.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <functional>
#include <memory>

namespace {

struct LegibilityCase {
    const char *name;
    // Builds the widget to check under `root` (300 x 200).
    std::function<void(QWidget *root)> build;
    const char *expected; // the start of a problem that must be found; nullptr: none at all
};

QLabel *label(QWidget *root, const QString &text, const QRect &geometry)
{
    auto *l = new QLabel(text, root);
    l->setGeometry(geometry);
    return l;
}

// A chart with a line series over 0..100 and both value axes labelled.
TChart *lineChart(QWidget *root, const QRect &geometry)
{
    auto *chart = new TChart(root);
    chart->setGeometry(geometry);
    auto *line = new TLineSeries(chart);
    for (int i = 0; i < 20; ++i)
        line->addXY(i, i * 5);
    chart->addSeries(line);
    return chart;
}

const LegibilityCase kCases[] = {
    {"LabelsApart",
     [](QWidget *root) {
         label(root, "开盘", QRect(10, 10, 80, 20));
         label(root, "收盘", QRect(100, 10, 80, 20));
     },
     nullptr},
    {"ElidedLabelFits",
     [](QWidget *root) {
         auto *l = label(root, "", QRect(10, 10, 60, 20));
         l->setText(l->fontMetrics().elidedText("低硫燃料油主力合约", Qt::ElideRight, 60));
     },
     nullptr},
    {"ChartWithAxes", [](QWidget *root) { lineChart(root, QRect(0, 0, 300, 200)); }, nullptr},
    {"LabelsOverEachOther",
     [](QWidget *root) {
         label(root, "国泰君安", QRect(10, 10, 100, 20));
         label(root, "12345", QRect(40, 12, 100, 20));
     },
     "overlap"},
    {"LabelTooNarrow", [](QWidget *root) { label(root, "总持仓 122769", QRect(10, 10, 30, 20)); }, "cut"},
    {"ButtonTooNarrow",
     [](QWidget *root) {
         auto *b = new QPushButton("板块谱图 排行", root);
         b->setGeometry(10, 10, 30, 24);
     },
     "cut"},
    {"LabelOverChartAxis",
     [](QWidget *root) {
         TChart *chart = lineChart(root, QRect(0, 0, 300, 200));
         chart->layoutAxes();
         // Over the left axis' label of 50.
         const int y = chart->leftAxis()->calcYPosValue(50);
         label(chart, "MA30", QRect(0, y - 8, 60, 16));
     },
     "overlap"},
    {"ChartTextOutsideWidget",
     [](QWidget *root) {
         TChart *chart = lineChart(root, QRect(0, 0, 300, 200));
         chart->onAfterDraw = [](TChart *c) { c->canvas()->textOut(c->width() - 10, 20, "3572.0"); };
     },
     "outside its room"},
    {"ChartTextsOverEachOther",
     [](QWidget *root) {
         TChart *chart = lineChart(root, QRect(0, 0, 300, 200));
         chart->onAfterDraw = [](TChart *c) {
             c->canvas()->textOut(100, 50, "总 122769");
             c->canvas()->textOut(120, 55, "3572");
         };
     },
     "overlap"},
    {"ChartCutByItsParent",
     [](QWidget *root) {
         // A chart wider than the column that holds it: its right axis labels lie past the column.
         auto *column = new QWidget(root);
         column->setGeometry(0, 0, 150, 200);
         TChart *chart = lineChart(column, QRect(0, 0, 200, 200));
         chart->addSeries(new TLineSeries(chart));
         chart->series(0)->setVertAxis(aRightAxis);
     },
     "outside its room"},
};

class Legibility : public ::testing::TestWithParam<LegibilityCase> {};

TEST_P(Legibility, FindsWhatCannotBeRead)
{
    const LegibilityCase &c = GetParam();
    auto root = std::make_unique<QWidget>();
    root->resize(300, 200);
    c.build(root.get());
    root->show();
    const std::vector<std::string> problems = vttest::legibilityProblems(root.get());
    std::string all;
    for (const std::string &p : problems)
        all += "\n  " + p;
    if (!c.expected) {
        EXPECT_TRUE(problems.empty()) << all;
        return;
    }
    const bool found = std::any_of(problems.begin(), problems.end(),
                                   [&](const std::string &p) { return p.rfind(c.expected, 0) == 0; });
    EXPECT_TRUE(found) << "expected a problem starting \"" << c.expected << "\", found:" << all;
}

INSTANTIATE_TEST_SUITE_P(Cases, Legibility, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// The recorder sees every text of a paint, also of a chart whose picture was already cached, in
// the place the axis says it drew it.
TEST(TextLayoutRecorder, SeesTheLabelsOfACachedChart)
{
    TChart chart;
    chart.resize(300, 200);
    auto *line = new TLineSeries(&chart);
    for (int i = 0; i < 20; ++i)
        line->addXY(i, i * 5);
    chart.addSeries(line);
    (void)chart.grab(); // caches the picture

    vt::TextLayoutRecorder::start();
    (void)chart.grab();
    vt::TextLayoutRecorder::stop();

    const std::vector<TAxisShownLabel> labels = chart.leftAxis()->shownLabels();
    ASSERT_FALSE(labels.empty());
    for (const TAxisShownLabel &l : labels) {
        const auto &texts = vt::TextLayoutRecorder::texts();
        const bool seen = std::any_of(texts.begin(), texts.end(), [&](const vt::DrawnText &t) {
            return t.owner == &chart && t.text == l.text && t.rect == l.box && t.area == chart.rect();
        });
        EXPECT_TRUE(seen) << l.text.toStdString();
    }
    // Off again: nothing more is kept.
    const size_t before = vt::TextLayoutRecorder::texts().size();
    (void)chart.grab();
    EXPECT_EQ(vt::TextLayoutRecorder::texts().size(), before);
}

} // namespace

namespace {

// The chart's own texts under crowding: each row builds a chart that would print text over text
// or past its plot without the placing rules, and says how many of its texts must still be drawn.
struct CrowdCase {
    const char *name;
    std::function<void(TChart &)> build;
    QString probe;       // a text of the chart: how often it must be drawn (whole)...
    int atLeast, atMost; // ...at least and at most
};

int drawnTimes(const QString &text)
{
    int n = 0;
    for (const vt::DrawnText &t : vt::TextLayoutRecorder::texts())
        n += t.text == text;
    return n;
}

const CrowdCase kCrowdCases[] = {
    {"legend ends at the last whole item",
     [](TChart &c) {
         c.resize(300, 60);
         c.setLegendVisible(true);
         for (int k = 0; k < 10; ++k) {
             auto *s = new TLineSeries(&c);
             s->setTitle(QStringLiteral("MA%1").arg(5 * (k + 1)));
             s->addXY(0, k);
             s->addXY(1, k + 1);
             c.addSeries(s);
         }
     },
     QStringLiteral("MA5"), 1, 1},
    {"bar marks at the plot's edge move inside their bars or go",
     [](TChart &c) {
         auto *bars = new THorizBarSeries(&c);
         bars->marks().visible = true;
         bars->marks().transparent = true;
         for (double v : {-950.0, 998.0, 400.0, -120.0, 997.0})
             bars->add(v);
         c.addSeries(bars);
         c.bottomAxis()->setMinMax(-1000, 1000);
     },
     QStringLiteral("998"), 1, 1},
    {"marks of crowded points give way",
     [](TChart &c) {
         auto *line = new TLineSeries(&c);
         line->marks().visible = true;
         line->marks().transparent = true;
         for (int i = 0; i < 200; ++i)
             line->addXY(i, 3572);
         c.addSeries(line);
     },
     QStringLiteral("3,572"), 1, 40},
    {"donut texts of thin slices give way",
     [](TChart &c) {
         auto *donut = new TDonutSeries(&c);
         donut->marks().visible = true;
         donut->marks().style = smsLabel;
         for (double v : {500.0, 3.0, 2.0, 2.0, 1.0, 1.0, 400.0})
             donut->add(v, QStringLiteral("会员%1").arg(int(v)));
         c.addSeries(donut);
     },
     QStringLiteral("会员500"), 1, 1},
    {"a tip panel asked to stand past the edge stays inside",
     [](TChart &c) {
         auto *line = new TLineSeries(&c);
         line->addXY(0, 3500);
         line->addXY(1, 3572);
         c.addSeries(line);
         auto *tip = new TAnnotationTool(&c);
         tip->setText(QStringLiteral("收盘 3572.0"));
         tip->setLeft(c.width() - 20);
         tip->setTop(-30);
         c.addTool(tip);
     },
     QStringLiteral("收盘 3572.0"), 1, 1},
    {"titles of two axes side by side keep to their halves, in a smaller font or shortened",
     [](TChart &c) {
         c.resize(170, 200);
         auto *left = new THorizBarSeries(&c);
         auto *right = new THorizBarSeries(&c);
         for (double v : {3.0, -2.0, 1.5}) {
             left->add(v);
             right->add(-v);
         }
         c.addSeries(left);
         c.addSeries(right);
         TChartAxis *bottom = c.bottomAxis();
         bottom->setStartPosition(0);
         bottom->setEndPosition(48);
         bottom->setTitle(QStringLiteral("主力PK散户 30分"));
         TChartAxis *second = c.addCustomAxis(true);
         second->setStartPosition(52);
         second->setEndPosition(100);
         second->setTitle(QStringLiteral("主力PK散户 60分"));
         right->setCustomHorizAxis(second);
         for (TChartAxis *a : {bottom, second})
             a->setLabelsVisible(false);
     },
     QStringLiteral("主力PK散户 60分"), 0, 1},
    {"after-draw texts slide inside and give way to labels, the legend and child widgets",
     [](TChart &c) {
         auto *line = new TLineSeries(&c);
         line->setTitle(QStringLiteral("收盘价"));
         for (int i = 0; i < 20; ++i)
             line->addXY(i, 3400 + i * 10);
         c.addSeries(line);
         c.setLegendVisible(true);
         auto *readout = new QLabel(QStringLiteral("读数 3498"), &c);
         readout->setGeometry(100, 80, 80, 20);
         c.onAfterDraw = [](TChart *ch) {
             const QRect plot = ch->chartRect();
             // Past the bottom-right corner, on the read-out, on the legend, then a free place:
             // drawn in the free place once, every later try finds it taken.
             for (int k = 0; k < 20; ++k)
                 ch->canvas()->placeText(ch->rect(),
                                         {QPoint(ch->width() - 5, ch->height() - 3), QPoint(105, 82),
                                          QPoint(plot.left() + 4, plot.top() + 2),
                                          QPoint(plot.left() + 30, plot.bottom() - 40)},
                                         QStringLiteral("3498"));
         };
     },
     QStringLiteral("3498"), 1, 2},
};

class Crowding : public ::testing::TestWithParam<CrowdCase> {};

TEST_P(Crowding, ChartTextsStayApartInsideAndWhole)
{
    const CrowdCase &c = GetParam();
    TChart chart;
    chart.resize(300, 200);
    c.build(chart);
    chart.show();
    vttest::expectLegible(&chart);
    const int n = drawnTimes(c.probe);
    EXPECT_GE(n, c.atLeast) << c.probe.toStdString();
    EXPECT_LE(n, c.atMost) << c.probe.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, Crowding, ::testing::ValuesIn(kCrowdCases), [](const auto &info) {
    std::string n = info.param.name;
    for (char &ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// Two bar series sharing each row's slot (a thin bar over the upper part, a thick one over the
// lower half, as the sector statistics draw main force and retail): a short bar's value mark goes
// on past the longer bar beside it instead of being printed over that bar.
TEST(BarMarks, AShortBarsMarkStandsPastTheLongerBarBesideIt)
{
    TChart chart;
    chart.resize(300, 120);
    auto *upper = new THorizBarSeries(&chart);
    auto *lower = new THorizBarSeries(&chart);
    upper->barWidthPercent = 38;
    upper->offsetPercent = -82;
    lower->barWidthPercent = 50;
    lower->offsetPercent = 30;
    upper->marks().visible = true;
    upper->marks().transparent = true;
    for (double v : {305.0, 411.0, 289.0})
        upper->add(v);
    for (double v : {420.0, 100.0, 150.0})
        lower->add(v);
    chart.addSeries(upper);
    chart.addSeries(lower);
    chart.bottomAxis()->setMinMax(0, 1000);
    chart.show();
    vttest::expectLegible(&chart, "the two-series bar chart");
    ASSERT_EQ(drawnTimes(QStringLiteral("305")), 1);
    for (const vt::DrawnText &t : vt::TextLayoutRecorder::texts()) {
        if (t.owner != &chart || t.text != QStringLiteral("305"))
            continue;
        EXPECT_FALSE(t.rect.intersects(lower->pointRect(0))) << "mark at x " << t.rect.left() << ".." << t.rect.right()
                                                             << ", the longer bar ends at " << lower->pointRect(0).right();
        EXPECT_GT(t.rect.left(), upper->pointRect(0).right()) << "still beyond its own bar";
    }
    EXPECT_EQ(drawnTimes(QStringLiteral("411")), 1) << "a mark past a shorter neighbour stays where it was";
}

// An after-draw text gives way to the lines the handler drew before it along an axis (a price line,
// a level), so no line runs through it: it takes its next corner, or is left out.
TEST(PlaceText, GivesWayToTheHandlersLinesAlongAnAxis)
{
    const struct {
        const char *name;
        QPoint from, to; // the line drawn first
        int top;         // where the text's box starts: its second corner (104) or its first (94)
    } cases[] = {
        {"a price line through the first corner", {0, 100}, {299, 100}, 104},
        {"a session mark through the first corner", {60, 60}, {60, 99}, 104},
        {"a line clear of the first corner", {0, 40}, {299, 40}, 94},
    };
    for (const auto &c : cases) {
        TChart chart;
        chart.resize(300, 200);
        auto *line = new TLineSeries(&chart);
        line->addXY(0, 1);
        line->addXY(1, 2);
        chart.addSeries(line);
        chart.onAfterDraw = [&](TChart *ch) {
            TCanvas *cv = ch->canvas();
            cv->pen = TChartPen{Qt::yellow, 1, Qt::DashDotLine, true};
            cv->line(c.from.x(), c.from.y(), c.to.x(), c.to.y());
            cv->placeText(ch->rect(), {QPoint(40, 94), QPoint(40, 104)}, QStringLiteral("3498"));
        };
        chart.show();
        vt::TextLayoutRecorder::start();
        (void)chart.renderToImage();
        vt::TextLayoutRecorder::stop();
        int tops = 0;
        for (const vt::DrawnText &t : vt::TextLayoutRecorder::texts())
            if (t.text == QStringLiteral("3498")) {
                ++tops;
                EXPECT_EQ(t.rect.top(), c.top) << c.name;
            }
        EXPECT_EQ(tops, 1) << c.name;
    }
}

// A line an after-draw handler draws along an axis stops at the texts already there (the axis
// labels, the legend, a child widget, a placed price) and goes on after them: the value axis' line
// down through the newest time label, a separator across a value label.
TEST(LinesAlongAnAxis, StopAtTheTextsDrawnBeforeThem)
{
    const struct {
        const char *name;
        bool down; // the line runs down the chart at the bottom axis' last label, else across at the left axis' middle label
    } cases[] = {{"the value axis' line through the newest time label", true}, {"a separator across a value label", false}};
    for (const auto &c : cases) {
        TChart chart;
        chart.resize(300, 200);
        auto *line = new TLineSeries(&chart);
        for (int i = 0; i < 20; ++i)
            line->addXY(i, 3400 + i * 10);
        chart.addSeries(line);
        std::vector<QRect> labels;
        chart.onAfterDraw = [&](TChart *ch) {
            const auto shown = (c.down ? ch->bottomAxis() : ch->leftAxis())->shownLabels();
            if (shown.empty())
                return;
            const QRect at = c.down ? shown.back().box : shown[shown.size() / 2].box;
            labels.clear();
            for (const TAxisShownLabel &l : shown)
                labels.push_back(l.box);
            TCanvas *cv = ch->canvas();
            cv->pen = TChartPen{Qt::gray, 1, Qt::SolidLine, true};
            if (c.down)
                cv->line(at.center().x(), 0, at.center().x(), ch->height() - 1);
            else
                cv->line(0, at.center().y(), ch->width() - 1, at.center().y());
        };
        chart.show();
        vt::TextLayoutRecorder::start();
        (void)chart.renderToImage();
        vt::TextLayoutRecorder::stop();
        int pieces = 0;
        for (const vt::DrawnOverlay &o : vt::TextLayoutRecorder::overlays()) {
            ++pieces;
            for (const QRect &l : labels)
                EXPECT_FALSE(o.box.intersects(glyphBox(l))) << c.name;
        }
        EXPECT_GE(pieces, 2) << c.name << ": drawn on both sides of the label";
    }
}

// Donut texts: each whole inside its own slice (clear of the slice's edges and the hole) or wholly
// outside the ring, never over another text; what fits in neither place is left out.
struct DonutCase {
    const char *name;
    QSize size;
    int radius;  // custom radius, 0 = fit the chart
    int callout; // negative: the texts are asked inside the ring
    std::vector<double> values;
    int atLeast; // texts (of two lines each) that must find a place
};

const DonutCase kDonutCases[] = {
    // The ten largest seats of a product on the composite page: slices too thin for their
    // names go outside or are left out.
    {"ten_seats_in_the_page_column", QSize(220, 210), 90, -45, {11593, 15457, 15515, 18340, 9596, 8020, 7097, 11747, 11118, 6920}, 4},
    {"two_wide_slices_hold_their_texts", QSize(300, 300), 90, -45, {5000, 3000}, 2},
    {"one_slice_is_the_whole_ring", QSize(220, 210), 90, -45, {5000}, 1},
    {"thin_slices_outside_first", QSize(300, 200), 0, 8, {500, 3, 2, 2, 1, 1, 400}, 2},
    {"a_wide_chart_has_room_beside_the_ring",
     QSize(420, 210),
     90,
     -45,
     {11593, 15457, 15515, 18340, 9596, 8020, 7097, 11747, 11118, 6920},
     8},
};

class DonutMarks : public ::testing::TestWithParam<DonutCase> {};

TEST_P(DonutMarks, InsideTheirSliceOrOutsideTheRing)
{
    const DonutCase &c = GetParam();
    TChart chart;
    chart.resize(c.size);
    chart.setMargins(0, 0, 0, 0);
    chart.setLegendVisible(false);
    auto *donut = new TDonutSeries(&chart);
    donut->customRadius = c.radius;
    donut->marks().visible = true;
    donut->marks().style = smsLabel;
    donut->marks().transparent = true;
    donut->marks().arrowLength = c.callout;
    donut->marks().font.font.setPixelSize(12);
    const QString names[] = {"永安期货", "海通期货", "东证期货", "银河期货", "华泰期货",
                             "国投安信", "光大期货", "方正中期", "中泰期货", "南华期货"};
    for (size_t i = 0; i < c.values.size(); ++i)
        donut->add(c.values[i], names[i % 10] + QStringLiteral("\r\n") + QString::number(c.values[i]));
    chart.addSeries(donut);
    chart.show();
    vttest::expectLegible(&chart, c.name);

    const vttest::DonutTexts texts = vttest::donutTextProblems(chart, *donut);
    for (const std::string &p : texts.problems)
        ADD_FAILURE() << c.name << ": " << p;
    EXPECT_GE(texts.drawn, 2 * c.atLeast) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DonutMarks, ::testing::ValuesIn(kDonutCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
