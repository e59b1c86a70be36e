// The K-line crosshair: legend texts, tip-panel texts, bottom-axis labels, and on the chart
// model the six cursors kept on one bar with the legends and Panel_TS of that bar.
#include "klinetestdata.h"

#include "common/Commk.h"
#include "kline/Klinecore.h"
#include "kline/Klinetip.h"
#include "platform/Numbers.h"
#include "tests/support/CaseName.h"
#include "tests/support/Legibility.h"
#include "viewkit/Commchart.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>

using namespace klinetest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(KlineLegend, TextAtABar)
{
    struct Case {
        const char *name;
        QString title;
        std::vector<double> values;
        int index;
        std::optional<QString> want;
    } cases[] = {
        {"first bar has no arrow", "DKX", {123.4, 120}, 0, QString::fromUtf8("DKX:123.40")},
        {"rise", "DKX", {120, 123.4}, 1, QString::fromUtf8("DKX:123.40↑")},
        {"equal is a rise", "MA5", {7, 7}, 1, QString::fromUtf8("MA5:7.00↑")},
        {"fall on the last bar", "MA5", {1, 2, 1.5}, 2, QString::fromUtf8("MA5:1.50↓")},
        {"missing value shows no number", "MA5", {1, kNaN}, 1, QString::fromUtf8("MA5:")},
        {"missing previous value: no arrow", "MA5", {kNaN, 3}, 1, QString::fromUtf8("MA5:3.00")},
        {"index past the values hides", "MA5", {1, 2}, 2, std::nullopt},
        {"negative index hides", "MA5", {1, 2}, -1, std::nullopt},
        {"no title hides", "", {1, 2}, 1, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kline::LegendText(c.title, c.values, c.index), c.want) << c.name;
}

TEST(KlineLegend, TipPanelTexts)
{
    TKSeries bars = makeBars(3);
    bars.Close = {500, 488, 488};
    bars.Volume = {10, 20, 30};
    bars.OpenInterest = {789, 790, 791};
    auto t0 = kline::TipTextsAt(bars, 0, "0");
    ASSERT_TRUE(t0);
    EXPECT_EQ(t0->date, "24/03/12");
    EXPECT_EQ(t0->time, "09:00");
    EXPECT_EQ(t0->change, QString::fromUtf8("▲0")) << "the first bar is its own reference";
    EXPECT_EQ(t0->percent, "+0.00%");
    EXPECT_TRUE(t0->up);
    auto t1 = kline::TipTextsAt(bars, 1, "0");
    ASSERT_TRUE(t1);
    EXPECT_EQ(t1->change, QString::fromUtf8("▼-12"));
    EXPECT_EQ(t1->percent, "-2.40%");
    EXPECT_FALSE(t1->up);
    EXPECT_EQ(t1->volume, "20");
    EXPECT_EQ(t1->openInterest, "790");
    EXPECT_FALSE(kline::TipTextsAt(bars, 3, "0")) << "past the last bar";
    bars.setRawTime(2, "240312093");
    EXPECT_FALSE(kline::TipTextsAt(bars, 2, "0")) << "a short time code";
    bars.Close[0] = 0;
    EXPECT_EQ(kline::TipTextsAt(bars, 1, "0")->percent, "+0.00%") << "no reference price";
}

TEST(KlineAxisLabels, SessionStartsPerPeriod)
{
    // Two trading days of min15 bars: 09:15 .. 11:30, 13:45 .. 15:00, 21:15 .. 23:00 on the 9th
    // of October, 09:15 .. 10:00 on the 10th.
    std::vector<std::string> codes;
    auto add = [&](const char *day, int from, int to) {
        for (int m = from; m <= to; m += 15) {
            char t[16];
            std::snprintf(t, sizeof t, "%s%02d%02d", day, m / 60, m % 60);
            codes.push_back(t);
        }
    };
    add("231009", 9 * 60 + 15, 11 * 60 + 30);
    add("231009", 13 * 60 + 45, 15 * 60);
    add("231009", 21 * 60 + 15, 23 * 60);
    add("231010", 9 * 60 + 15, 10 * 60);
    std::vector<std::string> marks;
    FindSessionStarts(marks, 0, codes, "min15");
    // 11:30 is marked for min15 (its key holds "min1"), but lies 9 bars after the first bar.
    EXPECT_EQ(marks, (std::vector<std::string>{"2310090915", "2310091130", "2310092115", "2310100915", "2310101000"}));
    struct Case {
        const char *name;
        const char *label;
        int index;
        const char *want;
    } cases[] = {
        {"first bar in view: month and day", "2310090915", 0, "  10/09"},
        {"night session start", "2310092115", 16, "21:15"},
        {"day change", "2310100915", 24, "09:15"},
        {"not a mark", "2310090930", 1, ""},
        {"a mark that is not 10 characters", "231009091", 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kline::BottomAxisLabel(QString::fromLatin1(c.label), c.index, 0, marks), QString::fromUtf8(c.want))
            << c.name;
    EXPECT_EQ(kline::BottomAxisLabel("2310090915", 0, 0.5, marks), "09:15") << "fractional first bar: no date";

    FindSessionStarts(marks, 0, codes, "day");
    EXPECT_EQ(marks, (std::vector<std::string>{"2310090915", "2310101000"})) << "first and last bar only";
}

TEST(KlineAxisLabels, DailyBarsReadAsDates)
{
    // Daily bars end at 15:00; a time of day under them says nothing.
    EXPECT_TRUE(kline::LabelsByDate("day"));
    for (const char *p : {"min1", "min3", "min15", "min60"})
        EXPECT_FALSE(kline::LabelsByDate(p)) << p;
    std::vector<std::string> days;
    for (int m = 9; m <= 12; ++m)
        for (int d = 2; d <= 29; d += 3) {
            char t[16];
            std::snprintf(t, sizeof t, "23%02d%02d1500", m, d);
            days.push_back(t);
        }
    // No bar on a 1st. In view from bar 2 (Sep 8): Oct 2 lies 8 bars on, Nov 2 and Dec 2 further; the
    // newest bar is Dec 29.
    std::vector<std::string> marks;
    FindSessionStarts(marks, 2, days, "day");
    kline::AddMonthStarts(marks, 2, days);
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, (std::vector<std::string>{"2309081500", "2310021500", "2311021500", "2312021500", "2312291500"}));
    std::vector<std::string> near;
    FindSessionStarts(near, 3, days, "day");
    kline::AddMonthStarts(near, 3, days);
    EXPECT_EQ(std::count(near.begin(), near.end(), "2310021500"), 0) << "a month start 7 bars after the first in view";

    struct Case {
        const char *name;
        const char *label;
        int index;
        bool byDate;
        const char *want;
    } cases[] = {
        {"first daily bar in view", "2309081500", 2, true, "  09/08"},
        {"a month start", "2310021500", 10, true, "10/02"},
        {"the newest daily bar", "2312291500", 39, true, "12/29"},
        {"a daily bar that is no mark", "2309111500", 3, true, ""},
        {"the same mark under minute bars", "2310021500", 10, false, "15:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kline::BottomAxisLabel(QString::fromLatin1(c.label), c.index, 2, marks, c.byDate), QString::fromUtf8(c.want))
            << c.name;
}

class KlineCursor : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme = distinctTheme();
        TKlineEnv env;
        env.theme = &theme;
        env.screenScale = [] { return 1.5; };
        host.resize(1000, 805);
        core = new TKlineCore(TKlineSettings{}, env, &host);
        core->resize(1000, 805);
        tip = new TKlineTipPanel(&host);
        core->tipPanel = tip;
        core->indicatorGroups = makeGroups();
        core->groupKey = "G6";
        core->RebuildMainSeries();
        core->LoadIndicators("G6");
        core->BindCursorTools();
        core->priceFormat = "0.00";
        core->shownOnce = true;
        TKlinePassInput in;
        in.code = "rb2405";
        in.period = "min3";
        in.groupKey = "G6";
        in.groups = &core->indicatorGroups;
        core->SetPass(ComputeKlinePass(makeBars(300), in));
        host.show();
        core->DrawSeries();
        for (TChart *c : core->charts)
            c->layoutAxes();
        core->AdaptChart();
        for (TChart *c : core->charts)
            c->layoutAxes();
    }

    void mouseMove(TChart *c, QPoint at)
    {
        QMouseEvent e(QEvent::MouseMove, at, c->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(c, &e);
    }

    TThemeColors theme;
    QWidget host;
    TKlineCore *core = nullptr;
    TKlineTipPanel *tip = nullptr;
};

TEST_F(KlineCursor, NewestBarWhileTheCrosshairIsOff)
{
    EXPECT_FALSE(core->CrosshairOn());
    int shown = 0;
    for (int p = 0; p < TKlineCore::kPanes; ++p) {
        TChart *c = core->charts[size_t(p)];
        for (int k = 0; k < 10; ++k) {
            QLabel *l = core->legendLabels[size_t(p)][size_t(k)];
            const auto want = k < c->seriesCount() ? kline::LegendText(c->series(k)->title(), c->series(k)->yValues(), 299)
                                                   : std::nullopt;
            EXPECT_EQ(l->isVisibleTo(core), bool(want)) << "pane " << p << " slot " << k;
            if (want) {
                EXPECT_EQ(l->text(), *want) << "pane " << p << " slot " << k;
                ++shown;
            }
        }
    }
    EXPECT_GE(shown, 10);
    EXPECT_EQ(tip->Value("Label_TS_close")->text(),
              QString::fromStdString(vt::formatFloat("0.00", core->Pass()->bars.Close[299])));
    EXPECT_FALSE(core->legendLabels[0][9]->isVisibleTo(core)) << "six averages: labels 7 to 10 hidden";
}

// A narrow pane leaves out the legends that do not fit. Drawing the same bar again changes no
// legend's visibility: each show or hide of a widget under the mouse asks the X server where the
// mouse is, and a live chart draws several times a second.
TEST_F(KlineCursor, LegendsLeftOutStayOutOfSightAcrossDrawings)
{
    struct VisibilityCount : QObject {
        int changes = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            changes += e->type() == QEvent::Show || e->type() == QEvent::Hide;
            return false;
        }
    } count;
    core->resize(330, 805);
    core->ShowLabelAt(299);
    int shown = 0, leftOut = 0;
    for (int k = 0; k < core->charts[0]->seriesCount(); ++k) {
        QLabel *l = core->legendLabels[0][size_t(k)];
        (l->isVisibleTo(core) ? shown : leftOut) += 1;
    }
    ASSERT_GT(shown, 0);
    ASSERT_GT(leftOut, 0) << "the narrow pane leaves some legends out";
    for (const auto &row : core->legendLabels)
        for (QLabel *l : row)
            if (l)
                l->installEventFilter(&count);
    core->ShowLabelAt(299);
    core->ShowLabelAt(298);
    EXPECT_EQ(count.changes, 0);
}

TEST_F(KlineCursor, DoubleClickThenMoveKeepsEveryPaneOnOneBar)
{
    core->ToggleCrosshair();
    EXPECT_TRUE(core->CrosshairOn());
    EXPECT_TRUE(tip->isVisible());
    for (TCursorTool *t : core->cursorTools)
        EXPECT_TRUE(t->active());

    // The mouse over pane F2 drives the other five cursors.
    TChart *f2 = core->charts[2];
    const QRect r = f2->chartRect();
    const QPoint at(r.left() + r.width() / 3, r.center().y());
    mouseMove(f2, at);
    EXPECT_EQ(core->activeChart, f2);
    EXPECT_EQ(core->cursorTools[2]->style, cssBoth);
    EXPECT_EQ(core->cursorTools[0]->style, cssVertical);
    const int bar = FindNearestIndex(core->cursorTools[2]->series(), core->cursorTools[2]->xValue());
    ASSERT_GE(bar, 0);
    for (int p = 0; p < TKlineCore::kPanes; ++p)
        EXPECT_NEAR(core->cursorTools[size_t(p)]->xValue(), core->cursorTools[2]->xValue(), 0.1) << "pane " << p;
    const TKSeries &bars = core->Pass()->bars;
    EXPECT_EQ(tip->Value("Label_TS_close")->text(),
              QString::fromStdString(vt::formatFloat("0.00", bars.Close[size_t(bar)])));
    EXPECT_EQ(tip->Value("Label_TS_time")->text(), QString::fromStdString(TimeCodeToTimeText(bars.RawTime()[size_t(bar)])));
    const TChartSeries *m1 = core->charts[0]->series(1);
    EXPECT_EQ(core->legendLabels[0][1]->text(), *kline::LegendText(m1->title(), m1->yValues(), bar));

    // The value read-out sits at the pane's right edge, 40 scaled pixels in.
    EXPECT_EQ(core->Label_Y->parentWidget(), f2);
    EXPECT_EQ(core->Label_Y->x(), f2->width() - 60);
    // Below the pane's foot it stays inside.
    mouseMove(f2, QPoint(r.center().x(), f2->height() + 40));
    EXPECT_EQ(core->Label_Y->y() + core->Label_Y->height(), f2->height());

    // Arrow keys step all six one bar; Esc hides them with the tip panel.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(f2, &right);
    EXPECT_EQ(core->CursorBar(), bar + 1);
    for (int p = 0; p < TKlineCore::kPanes; ++p)
        EXPECT_NEAR(core->cursorTools[size_t(p)]->xValue(), bar + 1, 0.1) << "pane " << p;
    EXPECT_EQ(tip->Value("Label_TS_close")->text(),
              QString::fromStdString(vt::formatFloat("0.00", bars.Close[size_t(bar + 1)])));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(f2, &esc);
    EXPECT_FALSE(core->CrosshairOn());
    EXPECT_FALSE(tip->isVisible());
}

// The time read-out of a bar: day of month, hour and minute.
QString timeTag(const std::string &t)
{
    return QString::fromStdString(t.substr(4, 2) + "/" + t.substr(6, 2) + ":" + t.substr(8, 2));
}

// Whether the crosshair's dotted line stands at bar i of Chart_M (pixels in the cursor's pen colour
// down the bar's column of the plot).
bool lineAtBar(TChart *m, const QColor &pen, int i)
{
    const QImage img = m->grab().toImage();
    const QRect r = m->chartRect();
    const int x = m->bottomAxis()->calcXPosValue(double(i));
    if (x < r.left() || x > r.right())
        return false;
    int hits = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        hits += img.pixelColor(x, y) == pen;
    return hits > r.height() / 8;
}

// Arrow keys step the line, its time read-out, the legends, the tip panel and the form's state
// together, and never to a bar outside the bars in view (the next drawing keeps the window on the
// newest bar, which would leave the panel on a bar without a line).
TEST_F(KlineCursor, ArrowKeysMoveTheLineItsTimeTagAndThePanelTogether)
{
    core->stateHost = &host;
    TChart *m = core->charts[0];
    core->ToggleCrosshair(); // the mouse is not over the chart: the newest bar in view
    ASSERT_EQ(core->CursorBar(), 299);
    const TKlinePassPtr p = core->Pass();
    const int first = int(std::ceil(m->bottomAxis()->minimum()));
    const QColor pen = core->cursorTools[0]->pen.color;
    const struct Step {
        const char *name;
        Qt::Key key;
        int times, want;
    } steps[] = {{"five to the left", Qt::Key_Left, 5, 294},
                 {"two back to the right", Qt::Key_Right, 2, 296},
                 {"past the first bar in view", Qt::Key_Left, 400, first},
                 {"past the newest bar", Qt::Key_Right, 400, 299}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        for (int i = 0; i < s.times; ++i) {
            QKeyEvent key(QEvent::KeyPress, s.key, Qt::NoModifier);
            QApplication::sendEvent(m, &key);
        }
        core->AdaptChart(); // as the next pass does
        ASSERT_EQ(core->CursorBar(), s.want);
        for (int c = 0; c < TKlineCore::kPanes; ++c)
            EXPECT_NEAR(core->cursorTools[size_t(c)]->xValue(), s.want, 0.1) << "pane " << c;
        EXPECT_GE(s.want, m->bottomAxis()->minimum());
        EXPECT_LE(s.want, m->bottomAxis()->maximum());
        EXPECT_TRUE(lineAtBar(m, pen, s.want)) << "the dotted line over the bar";
        ASSERT_TRUE(core->Label_X->isVisibleTo(&host)) << "the time read-out goes with the line";
        EXPECT_EQ(core->Label_X->text(), timeTag(p->barTimes[size_t(s.want)]));
        const int x = m->bottomAxis()->calcXPosValue(double(s.want));
        EXPECT_EQ(core->Label_X->x(), std::min(x, m->width() - core->Label_X->width()));
        EXPECT_EQ(tip->Value("Label_TS_close")->text(),
                  QString::fromStdString(vt::formatFloat("0.00", p->bars.Close[size_t(s.want)])));
        EXPECT_EQ(host.property("vtCrosshairIndex").toInt(), s.want);
        EXPECT_EQ(host.property("vtCrosshairTag").toString(), core->Label_X->text());
        EXPECT_EQ(host.property("vtPanelIndex").toInt(), s.want);
    }
    core->HideCrosshair();
    EXPECT_EQ(host.property("vtCrosshairIndex").toInt(), -1);
    EXPECT_EQ(host.property("vtCrosshairTag").toString(), QString());
}

// The form's state follows the drawing: the newest close while the crosshair is off.
TEST_F(KlineCursor, DrawingKeepsTheFormsState)
{
    core->stateHost = &host;
    core->DrawSeries();
    EXPECT_DOUBLE_EQ(host.property("vtLastBarClose").toDouble(), core->Pass()->bars.Close.back());
    EXPECT_EQ(host.property("vtPanelIndex").toInt(), 299);
    core->ClearChartData();
    EXPECT_DOUBLE_EQ(host.property("vtLastBarClose").toDouble(), 0.0);
}

// Another contract drawn while the crosshair is on (fewer bars, other prices): the crosshair comes
// onto its newest bar, and the legends and the tip panel show that contract's values there, not
// the last contract's and not nothing.
TEST_F(KlineCursor, ContractSwitchWithTheCrosshairOn)
{
    core->stateHost = &host;
    core->ToggleCrosshair();
    ASSERT_EQ(core->CursorBar(), 299);
    // The new chart set-up of the window, then the first drawing of the new contract.
    core->ClearChartData();
    core->ClearReadouts();
    tip->ClearValues();
    TKlinePassInput in;
    in.code = "cu2405";
    in.period = "min3";
    in.groupKey = "G6";
    in.groups = &core->indicatorGroups;
    core->SetPass(ComputeKlinePass(makeBars(120, 70000), in));
    core->DrawSeries();
    core->AdaptChart();
    ASSERT_TRUE(core->CrosshairOn());
    EXPECT_EQ(core->CursorBar(), 119);
    for (int c = 0; c < TKlineCore::kPanes; ++c)
        EXPECT_NEAR(core->cursorTools[size_t(c)]->xValue(), 119, 0.1) << "pane " << c;
    const TKSeries &bars = core->Pass()->bars;
    EXPECT_EQ(tip->Value("Label_TS_close")->text(), QString::fromStdString(vt::formatFloat("0.00", bars.Close[119])));
    for (int k = 1; k < 3; ++k) {
        const TChartSeries *s = core->charts[0]->series(k);
        EXPECT_EQ(core->legendLabels[0][size_t(k)]->text(), *kline::LegendText(s->title(), s->yValues(), 119)) << k;
    }
    EXPECT_EQ(host.property("vtPanelIndex").toInt(), 119);
    EXPECT_EQ(host.property("vtCrosshairIndex").toInt(), 119);
}

TEST_F(KlineCursor, LegendStripSeparatorFollowsTheTheme)
{
    TPaintBox *box = core->paintBoxes[3];
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width(), core->charts[3]->width());
    auto separatorColour = [&] { return QColor(box->grab().toImage().pixel(box->width() - 45, box->height() / 2)); };
    EXPECT_EQ(separatorColour(), theme.chart_axis_color);
    theme.chart_axis_color = QColor(10, 200, 30);
    EXPECT_EQ(separatorColour(), theme.chart_axis_color) << "read at every paint";
    EXPECT_LT(core->legendLabels[3][0]->x(), 300) << "the legends start after the title, not after the paint box";
}

TEST_F(KlineCursor, MainPaneReadOutsAndAxisLabels)
{
    TChart *m = core->charts[0];
    const QRect r = m->chartRect();
    core->ToggleCrosshair();
    mouseMove(m, QPoint(m->width() - 2, r.center().y()));
    EXPECT_TRUE(core->Label_Y->isVisibleTo(m));
    EXPECT_TRUE(core->Label_X->isVisibleTo(core->charts[5]));
    EXPECT_EQ(core->Label_Y->parentWidget(), m);
    EXPECT_EQ(core->Label_X->parentWidget(), core->charts[5]) << "the time read-out at the foot of the last pane";
    EXPECT_EQ(core->Label_X->x() + core->Label_X->width(), m->width()) << "kept inside at the right edge";
    EXPECT_EQ(core->Label_X->y(), core->charts[5]->height() - 24);
    const std::string newest = core->Pass()->barTimes.back();
    EXPECT_EQ(core->Label_X->text().toStdString(),
              newest.substr(4, 2) + "/" + newest.substr(6, 2) + ":" + newest.substr(8, 2));

    // Only session starts are labelled: the first bar in view with its date.
    const int first = int(m->bottomAxis()->minimum());
    const QString firstCode = QString::fromStdString(core->Pass()->barTimes[size_t(first)]);
    QString text = firstCode;
    m->onGetAxisLabel(m->bottomAxis(), nullptr, first, text);
    EXPECT_EQ(text, "  " + firstCode.mid(2, 2) + "/" + firstCode.mid(4, 2));
    text = QString::fromStdString(core->Pass()->barTimes[size_t(first + 1)]);
    m->onGetAxisLabel(m->bottomAxis(), nullptr, first + 1, text);
    EXPECT_EQ(text, "") << "within 7 bars of the first bar in view";
    text = "123.5";
    m->onGetAxisLabel(m->rightAxis(), nullptr, 3, text);
    EXPECT_EQ(text, "123.5") << "value axes keep their numbers";
}

// The value tag at the price axis reads whole wherever the mouse is, also for a five-digit index
// with two decimals (the sector K-line's "14173." lost its decimals at the window's edge).
TEST_F(KlineCursor, TheValueTagReadsWholeAtThePriceAxis)
{
    TChart *m = core->charts[0];
    const struct {
        const char *name;
        double base;
    } cases[] = {{"a four-digit price", 3500}, {"a five-digit index", 14000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TKlinePassInput in;
        in.code = "block_3";
        in.period = "min3";
        in.groupKey = "G6";
        in.groups = &core->indicatorGroups;
        core->SetPass(ComputeKlinePass(makeBars(300, c.base), in));
        core->DrawSeries();
        core->AdaptChart();
        m->layoutAxes();
        if (!core->CrosshairOn())
            core->ToggleCrosshair();
        const QRect r = m->chartRect();
        for (int x : {r.center().x(), r.right(), m->width() - 2}) {
            mouseMove(m, QPoint(x, r.center().y()));
            QLabel *y = core->Label_Y;
            ASSERT_TRUE(y->isVisibleTo(m));
            EXPECT_GE(y->x(), 0);
            EXPECT_LE(y->geometry().right(), m->width() - 1) << y->text().toStdString() << " runs past the pane's edge";
            EXPECT_GE(y->width(), QFontMetrics(y->font()).horizontalAdvance(y->text())) << y->text().toStdString();
        }
    }
}

// The read-outs are the crosshair's tags: once it is off (double click or Esc) no box of theirs stays
// over the axes, the mouse brings none back, and a new chart set-up empties them out of sight.
TEST_F(KlineCursor, CrosshairOffLeavesNoReadout)
{
    enum class Off { DoubleClick, Escape, NewChart };
    const struct Case {
        const char *name;
        Off off;
    } cases[] = {{"double click", Off::DoubleClick}, {"Esc", Off::Escape}, {"a new chart set-up", Off::NewChart}};
    TChart *m = core->charts[0];
    TChart *f1 = core->charts[1];
    const QRect r = m->chartRect();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core->ToggleCrosshair();
        ASSERT_TRUE(core->CrosshairOn());
        mouseMove(m, r.center());
        ASSERT_TRUE(core->Label_Y->isVisibleTo(&host));
        ASSERT_TRUE(core->Label_X->isVisibleTo(&host));
        ASSERT_FALSE(core->Label_Y->text().isEmpty());
        switch (c.off) {
        case Off::DoubleClick: core->ToggleCrosshair(); break;
        case Off::Escape: {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(m, &esc);
            break;
        }
        case Off::NewChart:
            core->ClearReadouts();
            core->HideCrosshair();
            break;
        }
        EXPECT_FALSE(core->CrosshairOn());
        EXPECT_FALSE(core->Label_X->isVisibleTo(&host));
        EXPECT_FALSE(core->Label_Y->isVisibleTo(&host));
        mouseMove(m, r.center() + QPoint(20, 10));
        mouseMove(f1, f1->chartRect().center());
        EXPECT_FALSE(core->Label_X->isVisibleTo(&host)) << "the mouse brings no box back";
        EXPECT_FALSE(core->Label_Y->isVisibleTo(&host)) << "the mouse brings no box back";
    }
}

} // namespace

namespace {

// ---------------------------------------------------------------- the tip panel, whole and kept

TKlinePassPtr passOf(TKSeries bars, TKlineCore *core, const char *code = "rb2405")
{
    TKlinePassInput in;
    in.code = code;
    in.period = "min3";
    in.groupKey = "G6";
    in.groups = &core->indicatorGroups;
    return ComputeKlinePass(std::move(bars), in);
}

// The tip's value labels against bar i as the candles draw it.
void expectTipShowsBar(const TKlineTipPanel *tip, const TKlineCore *core, int i, const std::string &what)
{
    SCOPED_TRACE(what + ", bar " + std::to_string(i));
    const TCandleSeries *k = core->Series_K;
    const std::string &fmt = core->priceFormat;
    const struct {
        const char *label;
        double value;
    } rows[] = {{"Label_TS_open", k->openValues().at(size_t(i))},
                {"Label_TS_high", k->highValues().at(size_t(i))},
                {"Label_TS_low", k->lowValues().at(size_t(i))},
                {"Label_TS_close", k->closeValues().at(size_t(i))}};
    for (const auto &r : rows)
        EXPECT_EQ(tip->Value(r.label)->text().toStdString(), vt::formatFloat(fmt, r.value)) << r.label;
    const std::string &t = core->Pass()->barTimes.at(size_t(i));
    EXPECT_EQ(tip->Value("Label_TS_date")->text().toStdString(), TimeCodeToDateText(t));
    EXPECT_EQ(tip->Value("Label_TS_time")->text().toStdString(), TimeCodeToTimeText(t));
    EXPECT_EQ(tip->Value("Label_TS_vol")->text().toStdString(), std::to_string(core->Pass()->bars.Volume.at(size_t(i))));
}

struct KlineTipWidthCase {
    const char *name;
    double base;
    const char *format;
    int32_t volume, openInterest;
};

class KlineTipWidth : public KlineCursor, public ::testing::WithParamInterface<KlineTipWidthCase> {};

// Prices, changes, volumes and open interest as wide as a contract or an index can give them: the
// panel shows every digit of the bar under the crosshair (values are right of their captions; a
// label narrower than its text cuts digits off).
TEST_P(KlineTipWidth, EveryValueOfTheBarReadsWhole)
{
    const KlineTipWidthCase &c = GetParam();
    TKSeries bars = makeBars(300, c.base);
    for (size_t i = 0; i < bars.Close.size(); ++i) {
        bars.Volume[i] = c.volume - int32_t(i);
        bars.OpenInterest[i] = c.openInterest - int32_t(i);
    }
    // A bar that falls a tenth: the widest change and per cent.
    bars.Close[280] = bars.Close[279] * 0.9;
    bars.Low[280] = std::min(bars.Low[280], bars.Close[280]);
    core->priceFormat = c.format;
    core->SetPass(passOf(bars, core));
    core->DrawSeries();
    core->ToggleCrosshair();
    for (int bar : {299, 280, 270}) {
        core->StepCursor(bar - core->CursorBar());
        ASSERT_EQ(core->CursorBar(), bar);
        ASSERT_TRUE(tip->isVisible());
        expectTipShowsBar(tip, core, bar, c.name);
        vttest::expectLegible(tip, std::string(c.name) + ", bar " + std::to_string(bar));
    }
}

const KlineTipWidthCase kKlineTipWidthCases[] = {
    {"a four-digit contract", 3500, "0", 400, 50000},
    {"a six-digit price in two decimals", 123456, "0.00", 400, 50000},
    {"a five-digit index in one decimal", 14418.8, "0.0", 400, 50000},
    {"volumes and open interest of ten digits", 3500, "0", 1987654321, 2100000000},
};
INSTANTIATE_TEST_SUITE_P(Values, KlineTipWidth, ::testing::ValuesIn(kKlineTipWidthCases), vttest::CaseName{});

struct KlineRefreshCase {
    const char *name;
    int appended, dropped;
};

class KlineTipRefresh : public KlineCursor, public ::testing::WithParamInterface<KlineRefreshCase> {};

// A live refresh under the crosshair: it stays on the bar a trader put it on, found by its time
// (not its place among the bars), and the tip shows that bar's values as the new pass has them.
TEST_P(KlineTipRefresh, TheCrosshairStaysOnItsBar)
{
    const KlineRefreshCase &c = GetParam();
    core->stateHost = &host;
    core->ToggleCrosshair();
    core->StepCursor(-4);
    const int bar = core->CursorBar();
    ASSERT_EQ(bar, 295);
    const std::string time = core->Pass()->barTimes[size_t(bar)];

    TKSeries next = makeBars(300 + c.appended);
    next.Close.back() += 7; // the newest bar moves
    next.High.back() += 7;
    next.Open[size_t(bar)] += 3; // and the bar under the crosshair reads other values now
    next.High[size_t(bar)] += 3;
    TKSeries kept;
    for (size_t i = size_t(c.dropped); i < next.Close.size(); ++i)
        kept.appendFrom(next, i);
    core->SetPass(passOf(kept, core));
    core->DrawSeries();
    core->AdaptChart();

    ASSERT_TRUE(core->CrosshairOn()) << "the refresh switched the crosshair off";
    EXPECT_TRUE(tip->isVisible());
    const int now = core->CursorBar();
    ASSERT_GE(now, 0);
    EXPECT_EQ(core->Pass()->barTimes.at(size_t(now)), time) << "the crosshair left its bar";
    EXPECT_EQ(now, bar - c.dropped);
    for (int p = 0; p < TKlineCore::kPanes; ++p)
        EXPECT_NEAR(core->cursorTools[size_t(p)]->xValue(), now, 0.1) << "pane " << p;
    expectTipShowsBar(tip, core, now, c.name);
    EXPECT_EQ(host.property("vtCrosshairIndex").toInt(), now);
    EXPECT_EQ(host.property("vtPanelIndex").toInt(), now);
    // What the window reports of the bar under the crosshair: that bar as the candles draw it.
    const QVariantMap reported = host.property("vtCrosshairBar").toMap();
    EXPECT_EQ(reported.value("time").toString().toStdString(), time);
    EXPECT_DOUBLE_EQ(reported.value("open").toDouble(), core->Series_K->openValues().at(size_t(now)));
    EXPECT_DOUBLE_EQ(reported.value("close").toDouble(), core->Series_K->closeValues().at(size_t(now)));
    EXPECT_EQ(reported.value("volume").toInt(), core->Pass()->bars.Volume.at(size_t(now)));
    core->HideCrosshair();
    EXPECT_TRUE(host.property("vtCrosshairBar").toMap().isEmpty()) << "nothing under a crosshair that is off";
}

const KlineRefreshCase kKlineRefreshCases[] = {
    {"the newest bar moves", 0, 0},
    {"a bar appended", 1, 0},
    {"the oldest bars dropped", 1, 3},
};
INSTANTIATE_TEST_SUITE_P(Refreshes, KlineTipRefresh, ::testing::ValuesIn(kKlineRefreshCases), vttest::CaseName{});

// A period switch with the crosshair on (the window's chart set-up, then the new period's first
// pass): the crosshair, its time tag, the tip and the legends name one bar of those in view, as
// far from the newest bar as it stood before, or the first in view when the new period has fewer.
TEST_F(KlineCursor, APeriodSwitchKeepsTheCrosshairOnABarInView)
{
    core->stateHost = &host;
    const struct {
        const char *name;
        const char *period;
        int bars, step, want; // bars of the new period; the crosshair's step from the newest before
    } cases[] = {{"to a period of more bars", "min1", 1000, -9, 990},
                 {"to a period of fewer bars than the crosshair stood from the newest", "day", 50, -100, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        core->SetPass(passOf(makeBars(300), core));
        core->DrawSeries();
        core->AdaptChart();
        if (!core->CrosshairOn())
            core->ToggleCrosshair();
        core->StepCursor(299 - core->CursorBar() + c.step);
        ASSERT_EQ(core->CursorBar(), 299 + c.step);
        mouseMove(core->charts[0], QPoint(core->charts[0]->bottomAxis()->calcXPosValue(299 + c.step), 60));

        core->ClearReadouts();
        tip->ClearValues();
        core->period = c.period;
        TKlinePassInput in;
        in.code = "rb2405";
        in.period = c.period;
        in.groupKey = "G6";
        in.groups = &core->indicatorGroups;
        core->SetPass(ComputeKlinePass(makeBars(c.bars, 3500, std::string(c.period) == "day" ? 1440 : 1), in));
        core->DrawSeries();
        core->AdaptChart();

        ASSERT_TRUE(core->CrosshairOn());
        const int k = core->CursorBar();
        EXPECT_EQ(k, c.want);
        const TChartAxis *b = core->charts[0]->bottomAxis();
        EXPECT_GE(k, std::ceil(b->minimum())) << "left of the bars in view";
        EXPECT_LE(k, std::floor(b->maximum())) << "right of the bars in view";
        for (int p = 0; p < TKlineCore::kPanes; ++p)
            EXPECT_NEAR(core->cursorTools[size_t(p)]->xValue(), k, 0.1) << "pane " << p;
        expectTipShowsBar(tip, core, k, c.name);
        const TChartSeries *ma = core->charts[0]->series(1);
        EXPECT_EQ(core->legendLabels[0][1]->text(), *kline::LegendText(ma->title(), ma->yValues(), k));
        EXPECT_EQ(host.property("vtCrosshairBar").toMap().value("time").toString().toStdString(),
                  core->Pass()->barTimes.at(size_t(k)));
    }
}

} // namespace

namespace {

// A price pane lower than the tip panel's design height (a sector K-line's six panes in the
// terminal's window): the panel's rows close up, and on a pane lower still it takes two columns
// of four rows, so it ends above the next pane's legends and hides none of them, whether the pane
// had that height when the crosshair came on or was resized to it under the panel on screen; on
// a pane with room it keeps the design's rows.
TEST_F(KlineCursor, TheTipPanelLeavesTheNextPanesLegendsInSight)
{
    auto *homed = new TKlineTipPanel(&host, core->charts[0]);
    homed->FitTo(core->Pass()->bars, core->priceFormat);
    core->tipPanel = homed;
    tip->hide();
    // The core's height that gives the price pane about that plot.
    auto sizeFor = [&](int plot) {
        int h = 1400;
        for (; h > 300; h -= 5) {
            core->resize(1000, h);
            core->charts[0]->layoutAxes();
            if (core->charts[0]->chartRect().height() <= plot)
                break;
        }
        host.resize(1000, h);
    };
    auto expectInItsPane = [&] {
        const QRect next(core->charts[1]->mapTo(&host, QPoint(0, 0)), core->charts[1]->size());
        EXPECT_LT(homed->geometry().bottom(), next.top()) << "the panel reaches into the next pane";
        std::string hidden;
        for (const std::string &p : vttest::legibilityProblems(&host))
            if (p.find("Panel_TS") != std::string::npos)
                hidden += "\n  " + p;
        EXPECT_TRUE(hidden.empty()) << hidden;
    };
    const struct Case {
        const char *name;
        int plot;   // the price pane's plot height asked for
        int height; // the panel's height: 190 as designed, 0 lower
        bool twoColumns;
    } cases[] = {{"a pane with room", 260, 190, false},
                 {"a pane lower than the panel", 180, 0, false},
                 {"a pane lower than eight rows at their closest", 140, 0, true},
                 {"the sector K-line's price pane at the smallest window", 118, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sizeFor(c.plot);
        core->ToggleCrosshair();
        ASSERT_TRUE(homed->isVisible());
        if (c.height)
            EXPECT_EQ(homed->height(), c.height);
        else
            EXPECT_LT(homed->height(), 190);
        EXPECT_EQ(homed->TwoColumns(), c.twoColumns);
        expectInItsPane();
        core->ToggleCrosshair();
    }
    // On screen while its pane grows and shrinks again (a window maximised and restored).
    for (const Case &c : {cases[0], cases[3], cases[0]}) {
        SCOPED_TRACE(std::string("resized to ") + c.name);
        if (!core->CrosshairOn())
            core->ToggleCrosshair();
        sizeFor(c.plot);
        ASSERT_TRUE(homed->isVisible());
        EXPECT_EQ(homed->TwoColumns(), c.twoColumns);
        expectInItsPane();
    }
}

} // namespace
