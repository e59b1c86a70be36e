// The top-ten windows over a member-position store: the mini window TFrm_CC_JH, the donut
// TFrm_CC_JH3 and the detail window TFrm_CC_JH2 with its overlay, cursor and tip panel.
#include "positionstestdata.h"

#include "chart/Chart.h"
#include "chart/SeriesKinds.h"
#include "chart/TextRecorder.h"
#include "positions/Ccmini.h"
#include "positions/Ccmini2.h"
#include "positions/Ccmini3.h"
#include "positions/Xwmini.h"
#include "app/audit/TextMeasure.h"
#include "settings/Theme.h"
#include "tests/support/AuditFaults.h"
#include "tests/support/PanelPixels.h"
#include "tests/support/ThemeFollowed.h"
#include "widgets/Titlebar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace postest;

namespace {

class TopTen : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.MainCodeByProduct = {{"rb", "rb2410"}, {"cu", "cu2408"}};
        data.NameByCode = {{"rb2410", vt::gbk("螺纹钢")}, {"cu2408", vt::gbk("沪铜")}};
        data.PriceFormatByCode = {{"rb2410", "0"}, {"cu2408", "0.0"}};
    }
    void store(const std::string &key, const TCc10Series &s)
    {
        std::lock_guard<std::mutex> lock(data.Cc10StoreLock);
        data.Cc10Store[key] = s;
    }
    TPositionsContext ctx() { return context(data, colors, reg); }
    TEngineData data;
    TThemeColors colors = BuiltInTheme();
    Registries reg;
};

void mouse(QWidget *w, QEvent::Type type, QPoint pos)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST_F(TopTen, MiniWindowChartsTheNewestDaysAndTheLatestRow)
{
    struct Case {
        const char *name;
        int dates;
        int points;
    } cases[] = {{"forty dates", 40, 15}, {"sixteen dates", 16, 15}, {"fifteen dates", 15, 0}, {"three dates", 3, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store("rb", seatRecord(c.dates));
        TFrm_CC_JH w(ctx());
        w.Code = "rb2410";
        w.LoadData();
        EXPECT_EQ(w.Series_CCSUM->count(), c.points);
        EXPECT_EQ(w.PositionLines[9]->count(), c.points);
        EXPECT_EQ(w.ChangeBars[0]->count(), c.points);
        const std::string newest = dateOf(c.dates - 1);
        EXPECT_EQ(w.Top.Label_Top_2->text().toStdString(),
                  c.points > 0 ? newest.substr(5, 2) + "/" + newest.substr(8, 2) : std::string());
        // Seat k of the newest row: 1000 (10 - k) + r, change r - k.
        const int r = c.dates - 1;
        if (c.points > 0) {
            EXPECT_EQ(w.PositionLines[0]->yValue(c.points - 1), 10000 + r);
        }
        // The upper charts show the newest row of this product whatever its length.
        EXPECT_EQ(w.SeatNames[0], QStringLiteral("席位1"));
        ASSERT_EQ(w.Series_New_BD2->count(), 10);
        EXPECT_EQ(w.Series_New_BD2->markValue(3), r - 3);
        EXPECT_EQ(w.Series_New_BD2->label(3), QStringLiteral("席位4"));
        EXPECT_GT(w.Series_SUM->count(), 0);
        EXPECT_TRUE(w.Series_SUM->label(0).startsWith(QStringLiteral("席位1\r\n")));
    }
}

TEST_F(TopTen, MiniWindowColoursNegativeChanges)
{
    TCc10Series s = seatRecord(20);
    s.SeatChange[3].back() = -700;
    store("rb", s);
    TFrm_CC_JH w(ctx());
    w.LoadData();
    EXPECT_EQ(w.ChangeBars[3]->valueColor(14), colors.lime_color);
    EXPECT_EQ(w.ChangeBars[4]->valueColor(14), colors.red_color);
    EXPECT_EQ(w.Series_New_BD2->valueColor(3), colors.lime_color);
    for (int i = 0; i < w.Series_New_BD1->count(); ++i) {
        if (w.Series_New_BD1->label(i).startsWith(QStringLiteral("席位4"))) {
            EXPECT_EQ(w.Series_New_BD1->valueColor(i), QColor(0, 101, 202));
        }
    }
    QString rank;
    w.Chart_BD2->onGetAxisLabel(w.Chart_BD2->rightAxis(), w.Series_New_BD2, 4, rank);
    EXPECT_EQ(rank, QStringLiteral("5"));
}

// Every point of `bars` in `up` for a value of 0 or more and in `down` below 0.
void expectSignColours(const TChartSeries *bars, const QColor &up, const QColor &down)
{
    for (int i = 0; i < bars->count(); ++i)
        EXPECT_EQ(bars->valueColor(i), bars->yValue(i) >= 0 ? up : down)
            << bars->name().toStdString() << " point " << i << " value " << bars->yValue(i);
}

TEST_F(TopTen, AThemeSwitchRecoloursTheChangeBarsAlreadyCharted)
{
    TCc10Series s = seatRecord(40);
    s.SeatChange[3].back() = -700;
    s.SeatChange[5][30] = -3;
    store("rb", s);
    TFrm_CC_JH mini(ctx());
    mini.LoadData();
    TFrm_CC_JH2 detail(ctx());
    detail.LoadData();
    ASSERT_GT(detail.ChangeBars[5]->count(), 0);
    // The next theme rises and falls in other colours; the bars follow without a reload.
    colors.kup_color = QColor(200, 0, 10);
    colors.kdown_color = QColor(10, 120, 40);
    colors.red_color = QColor(201, 0, 10);
    colors.lime_color = QColor(11, 120, 40);
    mini.ApplyTheme();
    detail.ApplyTheme();
    expectSignColours(mini.Series_BDSUM, colors.red_color, colors.lime_color);
    expectSignColours(mini.Series_New_BD2, colors.red_color, colors.lime_color);
    expectSignColours(detail.Series_BDSUM, colors.kup_color, colors.kdown_color);
    for (size_t k = 0; k < 10; ++k) {
        expectSignColours(mini.ChangeBars[k], colors.red_color, colors.lime_color);
        expectSignColours(detail.ChangeBars[k], colors.kup_color, colors.kdown_color);
    }
    // From the classic theme, whose own keys are pure red and green, to the black one: the bars,
    // slices and candles, drawn only in their points' and the rising and falling colours, keep
    // nothing of it.
    TFrm_CC_JH3 donut(ctx());
    donut.LoadData();
    const TThemeColors classic = LoadThemeColors("cfg//classic_theme.ini");
    const TThemeColors black = LoadThemeColors("cfg//dark_theme.ini");
    for (const TThemeColors *set : {&classic, &black}) {
        colors = *set;
        mini.ApplyTheme();
        detail.ApplyTheme();
        donut.ApplyTheme();
    }
    for (QWidget *w : {static_cast<QWidget *>(&mini), static_cast<QWidget *>(&detail), static_cast<QWidget *>(&donut)})
        vttest::expectThemeFollowed(classic, black, w, w->objectName().toStdString());
}

TEST_F(TopTen, AProductWithoutDataShowsAnEmptyState)
{
    store("rb", seatRecord(30));
    TFrm_CC_JH mini(ctx());
    TFrm_CC_JH3 donut(ctx());
    for (auto code : {"rb2410", "cu2408"}) {
        mini.Code = donut.Code = code;
        mini.LoadData();
        donut.LoadData();
    }
    EXPECT_EQ(mini.DateCount, 0);
    EXPECT_EQ(mini.Series_CCSUM->count(), 0);
    EXPECT_EQ(mini.Series_SUM->count(), 0);
    EXPECT_EQ(mini.Series_New_BD1->count(), 0);
    EXPECT_EQ(mini.Series_New_BD2->count(), 0);
    EXPECT_TRUE(mini.SeatNames[0].isEmpty());
    EXPECT_TRUE(mini.Top.Label_Top_2->text().isEmpty());
    EXPECT_EQ(donut.Series_SUM->count(), 0);
    EXPECT_TRUE(donut.Top.Label_Top_2->text().isEmpty()); // not "2000-01-01"
    EXPECT_EQ(data.Cc10Store.count("cu"), 0u);            // nothing inserted
}

TEST_F(TopTen, MiniWindowHoverFoldAndTabs)
{
    store("rb", seatRecord(20));
    TFrm_CC_JH w(ctx());
    w.resize(252, 600);
    w.show();
    w.LoadData();
    EXPECT_EQ(w.TabWidth(), 83);
    EXPECT_EQ(w.PageControl_New->currentIndex(), 2);
    // The margin of each pointer state, widened to hold the seat names ("席位k期货") written left
    // of the strips, and over the strips their newest values as well.
    const QFontMetrics overlay(OverlayFont());
    auto expectMargin = [&](int least, bool values) {
        int widest = values ? overlay.horizontalAdvance(TFrm_CC_JH::StripPair(w.Series_CCSUM, w.Series_BDSUM)) : 0;
        for (size_t k = 0; k < 10; ++k) {
            widest = std::max(widest, overlay.horizontalAdvance(w.SeatNames[k]));
            if (values)
                widest = std::max(widest,
                                  overlay.horizontalAdvance(TFrm_CC_JH::StripPair(w.PositionLines[k], w.ChangeBars[k])));
        }
        EXPECT_GE(w.Chart_M->marginLeft(), least);
        EXPECT_LT(7 + widest, w.Chart_M->marginLeft());
        EXPECT_LE(w.Chart_M->marginLeft(), std::max(least, 7 + widest + 12)); // no wider than the texts need
    };
    expectMargin(45, false);
    w.Chart_MMouseMove();
    EXPECT_TRUE(w.Hovered);
    expectMargin(60, true);
    w.Chart_MMouseLeave();
    expectMargin(30, false);
    w.Chart_MMouseMove();
    w.LoadData(); // a load ends the hover
    EXPECT_FALSE(w.Hovered);
    w.Chart_MDblClick();
    EXPECT_EQ(w.Panel_Mid->height(), 1);
    w.Chart_MDblClick();
    EXPECT_EQ(w.Panel_Mid->height(), 211);
    w.Chart_MMouseMove();
    QApplication::processEvents();
    saveShot(w, QStringLiteral("positions_cc_jh.png"));
    w.PageControl_New->setCurrentIndex(0);
    QApplication::processEvents();
    saveShot(w, QStringLiteral("positions_cc_jh_donut.png"));
}

TEST_F(TopTen, DetailButtonOpensAWindowPerClick)
{
    store("rb", seatRecord(40));
    store("cu", seatRecord(50));
    auto *w = new TFrm_CC_JH(ctx());
    w->Code = "rb2410";
    w->Button_DetailClick();
    ASSERT_EQ(w->DetailWindows.size(), 1u);
    QPointer<TFrm_CC_JH2> first = w->DetailWindows.back();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Frm_CC_JH2_YMZH"));
    EXPECT_EQ(first->HostName, "Frm_CC_JH2_YMZH");
    EXPECT_TRUE(first->PopupMode);
    EXPECT_TRUE(first->Panel_Title->isVisible());
    EXPECT_EQ(first->Panel_Title->Label_Form_Title->text(), QStringLiteral("持仓Top10数据 - rb2410"));
    EXPECT_EQ(first->size(), QSize(600, 700));
    EXPECT_EQ(first->Code, "rb");
    w->Code = "cu2408";
    w->Button_DetailClick();
    ASSERT_EQ(w->DetailWindows.size(), 2u);
    QPointer<TFrm_CC_JH2> second = w->DetailWindows.back();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first); // a second window beside the first, which keeps its product
    EXPECT_EQ(first->Code, "rb");
    EXPECT_EQ(first->DateCount, 40);
    EXPECT_EQ(second->Code, "cu");
    EXPECT_EQ(second->DateCount, 50);
    first->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    w->Code.clear();
    w->Button_DetailClick(); // no product: nothing opens
    EXPECT_EQ(w->DetailWindows.back(), second);
    delete w; // the windows still open go with it
    EXPECT_FALSE(second);
}

// The "?" of each position window has no article: it asks the viewer for none (an empty id), which
// says so in one line, where it did nothing.
TEST_F(TopTen, EveryHelpGlyphSaysItHasNoArticle)
{
    std::vector<std::string> opened;
    TPositionsContext c = ctx();
    c.openArticle = [&](const std::string &id, double width, double height) {
        opened.push_back(id + " " + std::to_string(width) + "x" + std::to_string(height));
    };
    const struct Case {
        const char *window;
        std::function<TPositionsWindow *()> make;
    } cases[] = {
        {"top-ten mini", [&] { return new TFrm_CC_JH(c); }},
        {"top-ten detail", [&] { return new TFrm_CC_JH2(c); }},
        {"top-ten donut", [&] { return new TFrm_CC_JH3(c); }},
        {"trader classes", [&] { return new TFrm_XW_JH(c); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.window);
        std::unique_ptr<TPositionsWindow> w(k.make());
        w->resize(700, 420);
        w->show();
        QCoreApplication::processEvents();
        auto *help = w->findChild<QPushButton *>(QStringLiteral("GPButton_help"));
        ASSERT_NE(help, nullptr);
        ASSERT_TRUE(help->isVisibleTo(w.get()));
        opened.clear();
        QTest::mouseClick(help, Qt::LeftButton);
        EXPECT_EQ(opened, std::vector<std::string>{" 0.000000x0.000000"});
    }
}

TEST_F(TopTen, DonutShowsTheLatestDayWithNamesAsStored)
{
    TCc10Series s = seatRecord(1);
    for (int k = 0; k < 10; ++k)
        s.SeatPosition[k][0] = 0;
    s.SeatPosition[0][0] = 5000, s.SeatPosition[1][0] = 3000, s.SeatPosition[2][0] = 1000;
    s.SeatPosition[3][0] = 100, s.SeatPosition[4][0] = 50;
    store("rb", s);
    TFrm_CC_JH3 w(ctx());
    w.resize(222, 218);
    w.show();
    w.LoadData();
    EXPECT_EQ(w.Top.Label_Top_2->text().toStdString(), dateOf(0));
    ASSERT_EQ(w.Series_SUM->count(), 3);
    EXPECT_EQ(w.Series_SUM->label(0), QStringLiteral("席位1期货\r\n5000"));
    EXPECT_EQ(w.Series_SUM->valueColor(1), QColor(255, 28, 28));
    EXPECT_EQ(reg.open.size(), 1u);
    QApplication::processEvents();
    saveShot(w, QStringLiteral("positions_cc_jh3.png"));
    // The pointer over a slice names its seat, whether or not its text found a place; the hole names none.
    const QPoint c = w.Series_SUM->center();
    const double r = w.Series_SUM->radius() * 0.75, a = 100 * M_PI / 180; // the middle of seat 1's slice
    mouse(w.Chart_Sum, QEvent::MouseMove, QPoint(c.x() + int(r * std::cos(a)), c.y() - int(r * std::sin(a))));
    EXPECT_EQ(w.Chart_Sum->toolTip(), QStringLiteral("席位1期货 5000"));
    mouse(w.Chart_Sum, QEvent::MouseMove, c);
    EXPECT_TRUE(w.Chart_Sum->toolTip().isEmpty());
    w.close();
    EXPECT_TRUE(reg.open.empty());
}

TEST_F(TopTen, DonutTextsBesideTheRingReadOnTheWhiteTheme)
{
    // Ten seats of like size in a small donut: most texts find no room in their slice and stand
    // beside the ring, on the form's white, where the slices' white would not show.
    colors.form_color = Qt::white;
    colors.label_bt = QColor(0x44, 0x44, 0x47);
    TCc10Series s = seatRecord(1);
    for (int k = 0; k < 10; ++k)
        s.SeatPosition[k][0] = 1000 + 10 * k;
    store("rb", s);
    TFrm_CC_JH3 w(ctx());
    w.resize(222, 218);
    w.show();
    w.LoadData();
    QApplication::processEvents();
    const auto faults = vttest::auditFaults(w.objectName(), vt::audit::FaultKind::Contrast);
    EXPECT_TRUE(faults.empty()) << vttest::listFaults(faults);
    w.close();
}

// A seat holding most of the positions has its text written on its slice: on every slice colour
// it reads (white on the dark ones, black on the light red, orange, violet and green) and stands
// on the slice as on its ground, in the donut window as the 综合分析 pop-up docks it.
TEST_F(TopTen, DonutTextsOnTheirSlicesRead)
{
    const struct {
        const char *name;
        int seat;     // 0-based
        int position; // the large one; the others hold 400 each
        const char *text;
    } rows[] = {{"seat 1 long (dark red)", 0, 9000, "席位1期货"},
                {"seat 2 long (red)", 1, 9000, "席位2期货"},
                {"seat 2 short (green)", 1, -9000, "席位2期货"},
                {"seat 4 long (orange)", 3, 9000, "席位4期货"},
                {"seat 5 long (violet)", 4, 9000, "席位5期货"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TCc10Series s = seatRecord(1);
        for (int k = 0; k < 10; ++k)
            s.SeatPosition[k][0] = 400;
        s.SeatPosition[size_t(row.seat)][0] = row.position;
        store("rb", s);
        TFrm_CC_JH3 w(ctx());
        w.resize(220, 230);
        w.show();
        w.LoadData();
        QApplication::processEvents();
        vt::TextLayoutRecorder::start();
        (void)w.Chart_Sum->grab();
        vt::TextLayoutRecorder::stop();
        const QPointF c(w.Series_SUM->center());
        bool inside = false;
        for (const vt::DrawnText &d : vt::TextLayoutRecorder::texts())
            if (d.owner == w.Chart_Sum && d.text == QString::fromUtf8(row.text))
                inside = std::hypot(d.rect.center().x() - c.x(), d.rect.center().y() - c.y()) < w.Series_SUM->radius();
        ASSERT_TRUE(inside) << "the large seat's text stands on its slice";
        for (const vt::audit::FaultKind kind : {vt::audit::FaultKind::Collision, vt::audit::FaultKind::Contrast}) {
            const auto faults = vttest::auditFaults(w.objectName(), kind);
            EXPECT_TRUE(faults.empty()) << vttest::listFaults(faults);
        }
        w.close();
    }
}

TEST_F(TopTen, DetailWindowChartsTheVisibleWindow)
{
    struct Case {
        const char *name;
        int dates, visible, charted, firstRow;
    } cases[] = {{"sixty dates", 60, 36, 36, 24},
                 {"thirty-eight dates", 38, 36, 36, 2},
                 {"thirty-seven dates: too short a history", 37, 36, 0, 0},
                 {"ten dates: fewer than the window", 10, 36, 0, 0},
                 {"no dates", 0, 36, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store("rb", seatRecord(c.dates));
        TFrm_CC_JH2 w(ctx());
        w.Code = "rb";
        w.VisibleBars = c.visible;
        w.LoadData();
        EXPECT_EQ(w.DateCount, c.dates);
        EXPECT_EQ(w.Series_Candle->count(), c.charted);
        EXPECT_EQ(int(w.DateLabels.size()), c.charted);
        EXPECT_EQ(w.Chart_M->bottomAxis()->maximum(), c.charted - 1);
        EXPECT_EQ(w.Top.Label_Top_1->text(), QStringLiteral("Top10持仓-螺纹钢"));
        if (c.charted == 0) {
            EXPECT_TRUE(w.Top.Label_Top_2->text().isEmpty());
            // The names are this product's own, never those of an earlier load.
            EXPECT_EQ(w.SeatNames[0].isEmpty(), c.dates == 0);
            continue;
        }
        EXPECT_EQ(w.DateLabels.front(), dateOf(c.firstRow));
        EXPECT_EQ(w.Series_Candle->openValues().front(), 3000 + c.firstRow);
        EXPECT_EQ(w.SeatNames[2], QStringLiteral("席位3"));
        const std::string newest = dateOf(c.dates - 1);
        EXPECT_EQ(w.Top.Label_Top_2->text().toStdString(), newest.substr(5, 2) + "/" + newest.substr(8, 2));
    }
}

// How a narrow strip shares its room (room, help glyph with its gap, caption, date text, date's
// design width): the caption first, then the date as wide as its text, then the help glyph.
TEST(TopStrip, TheCaptionIsTheLastToGiveWay)
{
    const struct {
        int room, help, caption, date, design;
        bool wantHelp, wantDate;
        int wantDateWidth;
    } cases[] = {{300, 20, 90, 37, 57, true, true, 57},   {167, 20, 90, 37, 57, true, true, 57},
                 {166, 20, 90, 37, 57, true, true, 37},   {147, 20, 90, 37, 57, true, true, 37},
                 {146, 20, 90, 37, 57, false, true, 37},  {127, 20, 90, 37, 57, false, true, 37},
                 {126, 20, 90, 37, 57, false, false, 37}, {126, 20, 90, 0, 57, true, true, 0},
                 {60, 20, 90, 37, 57, false, false, 37},  {300, 20, 90, 70, 57, true, true, 70}};
    for (const auto &c : cases) {
        const TTopStripFit fit = FitTopStrip(c.room, c.help, c.caption, c.date, c.design);
        EXPECT_EQ(fit.help, c.wantHelp) << c.room;
        EXPECT_EQ(fit.date, c.wantDate) << c.room;
        if (fit.date) {
            EXPECT_EQ(fit.dateWidth, c.wantDateWidth) << c.room;
        }
    }
}

// The detail window's caption at the width it is docked at in the smallest main window (197 px
// beside the position report at 1024 x 600) and at its design width: the product's name reads
// whole, from one character to five; the help glyph and the date give way only as far as needed.
TEST_F(TopTen, DetailCaptionReadsWholeAtEveryWidth)
{
    // Whether the help glyph and the date stay (-1: either, as the font's widths decide).
    const struct {
        const char *name;
        int width, help, date;
    } cases[] = {{"铜", 197, 1, 1},         {"粳米", 197, -1, 1},      {"螺纹钢", 197, -1, 1},
                 {"丁二烯橡胶", 197, 0, 0}, {"丁二烯橡胶", 375, 1, 1}, {"粳米", 375, 1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.width));
        data.NameByCode["rb2410"] = vt::gbk(c.name);
        store("rb", seatRecord(60));
        TFrm_CC_JH2 w(ctx());
        w.Code = "rb";
        w.resize(c.width, 500);
        w.show();
        w.LoadData();
        QApplication::processEvents();
        vt::audit::MeasuredText caption;
        ASSERT_TRUE(vt::audit::measureWidgetText(w.Top.Label_Top_1, &w, caption));
        EXPECT_EQ(caption.text, QStringLiteral("Top10持仓-") + QString::fromUtf8(c.name));
        EXPECT_TRUE(caption.fits) << "needs " << caption.need.width() << " px, has " << caption.room.width();
        if (c.help >= 0) {
            EXPECT_EQ(w.Top.GPButton_help->isVisible(), c.help == 1);
        }
        EXPECT_EQ(w.Top.Label_Top_2->isVisible(), c.date == 1);
        if (c.date == 1) {
            vt::audit::MeasuredText date;
            ASSERT_TRUE(vt::audit::measureWidgetText(w.Top.Label_Top_2, &w, date));
            EXPECT_TRUE(date.fits) << "the date needs " << date.need.width() << " px, has " << date.room.width();
        } else {
            EXPECT_EQ(w.Top.Label_Top_1->toolTip(), w.Top.Label_Top_2->text()) << "the date left out is told";
        }
    }
}

TEST_F(TopTen, DetailWindowZoomColoursAndClose)
{
    store("rb", seatRecord(61));
    TFrm_CC_JH2 w(ctx());
    w.LoadData();
    w.ShowFewerDays();
    EXPECT_EQ(w.VisibleBars, 21);
    w.ShowFewerDays();
    EXPECT_EQ(w.VisibleBars, 21);
    w.ShowMoreDays();
    EXPECT_EQ(w.VisibleBars, 36);
    w.ShowMoreDays(); // 36 is not below 61 - 25
    EXPECT_EQ(w.VisibleBars, 36);
    // Seat 1's change on row r is r - 0 >= 0; seat 10's on the oldest charted row 25 is 16.
    EXPECT_EQ(w.ChangeBars[0]->valueColor(0), colors.kup_color);
    TCc10Series zero = seatRecord(40);
    zero.SeatChange[4].back() = 0;
    zero.SeatChange[5].back() = -3;
    store("rb", zero);
    w.LoadData();
    EXPECT_EQ(w.ChangeBars[4]->valueColor(35), colors.kup_color);
    EXPECT_EQ(w.ChangeBars[5]->valueColor(35), colors.kdown_color);

    bool hostCleared = false;
    auto *hosted = new TFrm_CC_JH2(ctx());
    hosted->HostName = "Frm_BBCC";
    hosted->OnHostedClose = [&] { hostCleared = true; };
    hosted->close();
    EXPECT_TRUE(hostCleared);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TopTen, DetailCursorTipAndDrag)
{
    store("rb", seatRecord(50));
    TFrm_CC_JH2 w(ctx());
    w.resize(375, 602);
    w.show();
    w.LoadData();
    QApplication::processEvents();
    w.Chart_MDblClick();
    EXPECT_TRUE(w.Panel_TS->isVisible());
    EXPECT_TRUE(w.ChartTool_M->active());
    w.Chart_M->layoutAxes();
    w.ChartTool_MChange(100, 50, 35.2, 3040.5);
    EXPECT_EQ(w.Label_TS_date->text().toStdString(), dateOf(49));
    EXPECT_EQ(w.TipValues[0]->text(), QStringLiteral("3049"));  // open, a product key: shortest form
    EXPECT_EQ(w.ChartTool_Y->text(), QStringLiteral("3041"));   // the product's format "0"
    EXPECT_EQ(w.TipValues[6]->text(), QStringLiteral("10049")); // seat 1
    EXPECT_EQ(w.TipValues[7]->palette().color(QPalette::WindowText), colors.kup_color);
    EXPECT_EQ(w.TipValues[25]->palette().color(QPalette::WindowText), colors.kup_color); // 49 - 9
    w.ShowCursorTip(99); // past the charted days: unchanged
    EXPECT_EQ(w.Label_TS_date->text().toStdString(), dateOf(49));
    w.ChartTool_MChange(0, 0, -50, 0); // nearest is index 0
    EXPECT_EQ(w.Label_TS_date->text().toStdString(), dateOf(14));

    // Dragging stops at the form's edges.
    mouse(w.Panel_TS, QEvent::MouseButtonPress, QPoint(10, 10));
    mouse(w.Panel_TS, QEvent::MouseMove, QPoint(-500, -500));
    EXPECT_EQ(w.Panel_TS->pos(), QPoint(0, 0));
    mouse(w.Panel_TS, QEvent::MouseMove, QPoint(5000, 5000));
    EXPECT_EQ(w.Panel_TS->pos(), QPoint(w.width() - 82, w.height() - 440));
    mouse(w.Panel_TS, QEvent::MouseButtonRelease, QPoint(5000, 5000));
    mouse(w.Panel_TS, QEvent::MouseMove, QPoint(10, 10));
    EXPECT_EQ(w.Panel_TS->pos(), QPoint(w.width() - 82, w.height() - 440)); // released

    mouse(w.Panel_TS, QEvent::MouseButtonPress, QPoint(10, 10));
    mouse(w.Panel_TS, QEvent::MouseMove, QPoint(-500, -500));
    mouse(w.Panel_TS, QEvent::MouseButtonRelease, QPoint(-500, -500));
    QApplication::processEvents();
    saveShot(w, QStringLiteral("positions_cc_jh2.png"));
    w.Label_TS_title_CloseClick();
    EXPECT_FALSE(w.Panel_TS->isVisible());
    EXPECT_TRUE(w.ChartTool_M->active());
    w.Chart_MDblClick();
    EXPECT_FALSE(w.ChartTool_M->active());
    EXPECT_FALSE(w.ChartTool_X->active());
}

// The tip panel whole in motion, in the window the panorama opens for a cell: while the crosshair
// sweeps past it, the window is maximised, restored and resized, the days zoomed and another product
// loaded with the crosshair on, the window shows the panel exactly as it paints itself.
TEST_F(TopTen, DetailTipStaysWholeWhateverTheCrosshairAndTheWindowDo)
{
    store("rb", seatRecord(50));
    store("cu", seatRecord(44));
    TFrm_CC_JH2 w(ctx());
    w.SetPopupMode(true);
    w.SetTitle(QStringLiteral("持仓 - rb2410"));
    w.resize(420, 640);
    w.show();
    w.LoadData();
    vttest::settle();
    auto plot = [&] {
        w.Chart_M->layoutAxes();
        return QRect(w.Chart_M->mapTo(&w, w.Chart_M->chartRect().topLeft()), w.Chart_M->chartRect().size());
    };
    auto check = [&](const std::string &when) {
        vttest::settle();
        return vttest::panelAgainstItsRender(w.Panel_TS, when);
    };
    auto sweep = [&](const std::string &when) { return vttest::sweepPast(&w, w.Panel_TS, plot(), when); };
    const QRect p = plot();
    vttest::pointerAt(&w, {p.right() - 40, p.top() + 60}, QEvent::MouseButtonDblClick);
    ASSERT_TRUE(w.ChartTool_M->active());
    ASSERT_TRUE(w.Panel_TS->isVisible());
    std::string faults = vttest::throughWindowMoves(&w, QSize(380, 600), check, sweep);
    for (QPushButton *b : {w.Button_FewerDays, w.Button_MoreDays}) {
        b->click();
        faults += check("zoomed");
        faults += sweep("zoomed");
    }
    w.SetViewCode("cu2408");
    w.LoadData();
    faults += check("another product");
    faults += sweep("another product");
    EXPECT_TRUE(w.ChartTool_M->active());
    EXPECT_EQ(faults, "");
}
