// The sector views in a signed-in terminal: the local data server on fresh demo data, the demo
// user database, the real sign-in and refresh threads. The "板块分析" page is opened from its
// toolbar button, as a user does, and every view is checked on what it shows.
#include "app/audit/Audit.h"
#include "app/audit/Pixels.h"
#include "analytics/Liveday.h"
#include "common/Scopedlock.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"
#include "sectors/Bkfx.h"
#include "sectors/Bkqs.h"
#include "sectors/Bktjbar.h"
#include "sectors/Bl.h"
#include "sectors/Dpqs.h"
#include "sectors/Sectorhost.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"
#include "tests/support/Legibility.h"
#include "tests/support/Spin.h"
#include "settings/Theme.h"
#include "tests/support/ThemeFollowed.h"
#include "shell/ThemeBroadcast.h"
#include "chart/TextRecorder.h"
#include "viewkit/Commchart.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#ifdef VT_SECTORS_DEMO
#include "tests/support/SignedInDemo.h"

namespace {

// A signed-in terminal's passes over loopback take longer than the unit tests' waits.
constexpr int kSignInMs = 30000;
using vttest::saveScreenshot;

} // namespace

// The 主力PK散户 bars' value marks: none over a bar of the other series, in the gap between
// the two halves, or against the sector names; each inside the half of its own value axis.
void expectMarksBesideTheirBars(TFrm_BKTJBar *bars)
{
    TChart *chart = bars->Chart_M;
    vt::TextLayoutRecorder::start();
    (void)chart->grab();
    vt::TextLayoutRecorder::stop();
    THorizBarSeries *const all[] = {bars->Series_ZL1, bars->Series_SH1, bars->Series_ZL2, bars->Series_SH2};
    const std::vector<QRect> keepOuts = bars->MarkKeepOuts();
    ASSERT_EQ(keepOuts.size(), 3u);
    const int middle = keepOuts[2].center().x();
    int marks = 0;
    for (THorizBarSeries *s : all) {
        for (int i = 0; i < s->count(); ++i) {
            const QString text = s->markText(i);
            const QRect own = s->pointRect(i);
            if (text.isEmpty())
                continue;
            // The mark of this bar: its text, level with the bar.
            const vt::DrawnText *mark = nullptr;
            for (const vt::DrawnText &t : vt::TextLayoutRecorder::texts())
                if (t.owner == chart && t.text == text && std::abs(t.rect.center().y() - own.center().y()) <= 2)
                    mark = &t;
            if (!mark)
                continue; // left out for want of room
            ++marks;
            const std::string what = s->name().toStdString() + " \"" + text.toStdString() + "\"";
            for (THorizBarSeries *other : all)
                for (int j = 0; j < other->count(); ++j)
                    if (other != s || j != i) {
                        EXPECT_FALSE(other->pointRect(j).intersects(mark->rect))
                            << what << " over " << other->name().toStdString() << " bar " << j;
                    }
            for (const QRect &k : keepOuts)
                EXPECT_FALSE(k.intersects(mark->rect)) << what << " in a kept-out strip";
            const bool thirty = s == bars->Series_ZL1 || s == bars->Series_SH1;
            EXPECT_TRUE(thirty ? mark->rect.right() < middle : mark->rect.left() > middle) << what;
        }
    }
    std::string seen;
    for (const vt::DrawnText &t : vt::TextLayoutRecorder::texts())
        if (t.owner == chart)
            seen += " \"" + t.text.toStdString() + "\"";
    EXPECT_GT(marks, 0) << "a sector with enough bars shows its marks; drawn:" << seen;
    // The halves' captions read whole, marks or not: 30分 and 60分 are what tells them apart.
    for (const char *caption : {"主力PK散户 30分", "主力PK散户 60分"}) {
        const auto &texts = vt::TextLayoutRecorder::texts();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                [&](const vt::DrawnText &t) {
                                    return t.owner == chart && t.text == QString::fromUtf8(caption) && !t.elided;
                                }))
            << caption << " not whole; drawn:" << seen;
    }
}

// Each class pane's legend row (position and change) stands above the pane and below the pane
// before it, so no bar or line runs through it.
void expectLegendsAbovePanes(TClassTrendChart *trend, const std::string &what)
{
    TChart *chart = trend->Chart_M;
    vt::TextLayoutRecorder::start();
    (void)chart->grab();
    vt::TextLayoutRecorder::stop();
    const char *const captions[5] = {"机构: ", "私募: ", "大户: ", "中户: ", "散户: "};
    for (int k = 0; k < 5; ++k) {
        const vt::DrawnText *position = nullptr;
        for (const vt::DrawnText &t : vt::TextLayoutRecorder::texts())
            if (t.owner == chart && t.text.startsWith(QString::fromUtf8(captions[k])))
                position = &t;
        ASSERT_NE(position, nullptr) << what << ": pane " << k;
        EXPECT_LT(position->rect.bottom(), chart->customAxis(k)->iStartPos()) << what << ": pane " << k;
        if (k > 0) {
            EXPECT_GT(position->rect.top(), chart->customAxis(k - 1)->iEndPos()) << what << ": pane " << k;
        }
    }
}

class SectorViews : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterSectorViews();
        terminal = new vttest::SignedInDemo;
        terminal->start();
        form = terminal->form.get();
        server = terminal->server.get();
    }

    static void TearDownTestSuite()
    {
        form = nullptr;
        server = nullptr;
        delete terminal;
        terminal = nullptr;
    }

    TFrm_BKFX *openPage()
    {
        form->Button_Tool_JS_5Click();
        auto *page = qobject_cast<TFrm_BKFX *>(form->Frm_BKFX_M.data());
        return page;
    }

    static std::string logText() { return terminal->logText(); }

    static inline vttest::SignedInDemo *terminal = nullptr;
    static inline dataserver::DataServer *server = nullptr;
    static inline TForm1 *form = nullptr;
};

TEST_F(SectorViews, TheSectorPageShowsEveryViewOverDemoData)
{
    const bool opened = !form->Frm_BKFX_M.isNull();
    TFrm_BKFX *page = openPage();
    ASSERT_NE(page, nullptr);
    // A page a case before opened may have been left on another sector: back on the first, where
    // a new page opens.
    if (opened)
        page->Frm_BK_QS->LoadSectorChart(form->SectorIds.at(0));
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Frm_BKFX_M"));
    QApplication::processEvents();
    for (QWidget *v : std::initializer_list<QWidget *>{page->Frm_BK_QS, page->Frm_DP_QS, page->Frm_BL, page->Frm_BKTJBar}) {
        EXPECT_TRUE(v->isVisible()) << v->objectName().toStdString();
        EXPECT_GT(v->width(), 100) << v->objectName().toStdString();
    }
    EXPECT_TRUE(form->IsFormShown(std::string_view("Frm_BK_QS_M")));
    const size_t sectors = form->SectorDefs.size();
    ASSERT_GT(sectors, 0u);

    TFrm_BK_QS *bk = page->Frm_BK_QS;
    ASSERT_TRUE(vttest::spinUntil([&] { return bk->Series_LD1->count() == int(sectors); }, kSignInMs));
    EXPECT_EQ(bk->RankingRows.size(), form->SectorIds.size());
    // The page opens on the first sector: its daily chart is there, titled with its name.
    ASSERT_TRUE(vttest::spinUntil([&] { return bk->chart->PointCount() > 1; }, kSignInMs));
    EXPECT_TRUE(bk->chart->isVisibleTo(bk));
    EXPECT_EQ(bk->chart->Label_M_Title->text(), vt::gbkToUtf16(LookupText(form->SectorNameById, form->SectorIds[0])));
    EXPECT_EQ(bk->chart->Candle_K->count(), bk->chart->PointCount());
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(bk->chart->Series_CC[size_t(k)]->count(), bk->chart->PointCount());
        EXPECT_EQ(bk->chart->Series_BD[size_t(k)]->count(), bk->chart->PointCount());
    }

    TFrm_DP_QS *dp = page->Frm_DP_QS;
    ASSERT_TRUE(vttest::spinUntil([&] { return dp->chart->PointCount() > 1; }, kSignInMs));
    EXPECT_EQ(dp->chart->Label_M_Title->text(), QStringLiteral("大盘趋势"));
    const TChartAxis *bottom = dp->chart->Chart_M->bottomAxis();
    EXPECT_EQ(bottom->maximum(), dp->chart->PointCount() - 1);
    EXPECT_GE(bottom->minimum(), 0);

    TFrm_BKTJBar *bars = page->Frm_BKTJBar;
    ASSERT_TRUE(vttest::spinUntil([&] { return bars->passCount() > 0; }, kSignInMs));
    EXPECT_EQ(bars->Rows().size(), sectors);
    EXPECT_EQ(bars->Series_ZL1->count(), int(sectors));
    EXPECT_EQ(bars->Series_SH2->count(), int(sectors));
    // Every bar stands out from the chart behind it: none drawn or outlined in a colour close to
    // the background (a pen left at its default black).
    {
        vt::TextLayoutRecorder::start();
        bars->Chart_M->invalidate();
        (void)bars->Chart_M->renderToImage();
        vt::TextLayoutRecorder::stop();
        int plotted = 0;
        for (const vt::DrawnMarks &m : vt::TextLayoutRecorder::marks()) {
            if (m.owner != bars->Chart_M)
                continue;
            ++plotted;
            for (const QColor &c : m.colors)
                EXPECT_GE(vt::audit::contrastRatio(c, bars->Chart_M->color()), 3.0)
                    << m.title.toStdString() << ": " << c.name().toStdString() << " on "
                    << bars->Chart_M->color().name().toStdString();
        }
        EXPECT_EQ(plotted, 4) << "the four bar series";
    }

    TFrm_BL *bl = page->Frm_BL;
    ASSERT_TRUE(vttest::spinUntil([&] { return bl->chart->BarCount() > 10; }, kSignInMs));
    EXPECT_EQ(bl->Code, form->SectorIds[0]);
    // The bottom band draws the large money "大"; the divergence and the smoothed price are
    // filled with every bar but not drawn.
    EXPECT_TRUE(bl->chart->Series_DH_BL->active());
    EXPECT_FALSE(bl->chart->Series_BL_BL->active());
    ASSERT_NE(bl->chart->Series_BBD_BL, nullptr);
    EXPECT_FALSE(bl->chart->Series_BBD_BL->active());
    for (TChartSeries *s : std::initializer_list<TChartSeries *>{bl->chart->Series_NEW_BL, bl->chart->Series_DH_BL,
                                                                 bl->chart->Series_BL_BL, bl->chart->Series_BBD_BL})
        EXPECT_EQ(s->count(), bl->chart->BarCount()) << s->name().toStdString();
    EXPECT_EQ(bl->chart->Series_DH_BL->customVertAxis(), bl->chart->Chart_BL->customAxis(3));
    const double hi = bl->chart->Chart_BL->customAxis(3)->maximum(), lo = bl->chart->Chart_BL->customAxis(3)->minimum();
    EXPECT_TRUE(std::isfinite(hi) && std::isfinite(lo) && hi > lo);
    EXPECT_LE(lo, GetSeriesVisibleMin(bl->chart->Series_DH_BL));
    EXPECT_GE(hi, GetSeriesVisibleMax(bl->chart->Series_DH_BL));

    QApplication::processEvents();
    saveScreenshot(form, "sectors_page.png");


    // Off screen, the sector bars stop polling; back on screen they go on.
    form->PageControl_PZ->setCurrentIndex(0); // the sector tab goes off screen
    QApplication::processEvents();
    const int before = bars->passCount();
    vttest::spinUntil([] { return false; }, 4500); // longer than one 4-second pace
    EXPECT_EQ(bars->passCount(), before);
    form->Button_Tool_JS_5Click();
    EXPECT_TRUE(vttest::spinUntil([&] { return bars->passCount() > before; }, 10000));
}

TEST_F(SectorViews, APickRetargetsTheTrendAndTheDivergenceChart)
{
    TFrm_BKFX *page = openPage();
    TFrm_BK_QS *bk = page->Frm_BK_QS;
    ASSERT_TRUE(vttest::spinUntil([&] { return !bk->RadarEntries.empty(); }, kSignInMs));
    const auto entry = bk->RadarEntries.back();
    bk->RadarClick(int(bk->RadarEntries.size()) - 1);
    EXPECT_EQ(bk->PickedId(), entry.Id);
    EXPECT_EQ(bk->chart->Trend().code, entry.Id);
    EXPECT_EQ(bk->chart->Label_M_Title->text(), vt::gbkToUtf16(entry.Name));
    EXPECT_EQ(page->Frm_BL->Code, entry.Id);

    // The grid row names its sector in the title too, and routes by the row's id.
    ASSERT_TRUE(vttest::spinUntil([&] { return bk->GridRowCount() == int(form->SectorIds.size()); }, kSignInMs));
    bk->GridRowClick(0);
    const std::string rowId = bk->GridRowId(0);
    EXPECT_EQ(bk->PickedId(), rowId);
    EXPECT_EQ(bk->chart->Label_M_Title->text(), vt::gbkToUtf16(LookupText(form->SectorNameById, rowId)));
    bk->scGPButton8->click();
    EXPECT_EQ(bk->PageViewer_Top->currentWidget(), bk->PageViewerPage_2);
    QApplication::processEvents();
    saveScreenshot(bk, "sectors_trend_grid.png");

    // The main window's sector choice reaches the page on its tab.
    form->dblclick_Grid_BK("dp");
    EXPECT_EQ(bk->PickedId(), "dp");
    EXPECT_EQ(page->Frm_BL->Code, "dp");
    size_t dpBars = 0;
    {
        TScopedLock lock(3);
        if (const TKSeries *s = FindPeriodSeries(form->IndexBarStore, "dp", "min3"))
            dpBars = s->size();
    }
    ASSERT_TRUE(vttest::spinUntil(
        [&] {
            const auto &p = page->Frm_BL->chart->Pass();
            return p && p->code == "dp" && p->barTimes.size() >= dpBars;
        },
        kSignInMs));

    // A bar click picks its row's sector.
    TFrm_BKTJBar *bars = page->Frm_BKTJBar;
    ASSERT_TRUE(vttest::spinUntil([&] { return bars->Rows().size() > 1; }, kSignInMs));
    bars->ClickRow(1);
    EXPECT_EQ(bk->PickedId(), bars->Rows()[1].Id);
}

// The sector page at the terminal's own size: every view readable, on both pages of the trend
// window's tabs, and the market-index trend with its crosshair and tip panel.
TEST_F(SectorViews, EveryViewReadsWellAtTheTerminalSize)
{
    form->resize(1600, 900);
    TFrm_BKFX *page = openPage();
    ASSERT_NE(page, nullptr);
    TFrm_BK_QS *bk = page->Frm_BK_QS;
    TFrm_DP_QS *dp = page->Frm_DP_QS;
    TFrm_BL *bl = page->Frm_BL;
    TFrm_BKTJBar *bars = page->Frm_BKTJBar;
    bk->LoadSectorChart(form->SectorIds[0]); // a sector with history, whatever was picked before
    ASSERT_TRUE(vttest::spinUntil(
        [&] {
            return bk->chart->PointCount() > 1 && dp->chart->PointCount() > 1 && bl->chart->BarCount() > 10 &&
                   bars->passCount() > 0 && bk->GridRowCount() > 0;
        },
        kSignInMs))
        << bk->chart->PointCount() << " " << dp->chart->PointCount() << " " << bl->chart->BarCount() << " "
        << bars->passCount() << " " << bk->GridRowCount();
    QApplication::processEvents();
    saveScreenshot(form, "sectors_page_1600.png");
    vttest::expectLegible(bk, "sector trend, radar");
    vttest::expectLegible(dp, "market-index trend");
    vttest::expectLegible(bl, "divergence chart");
    vttest::expectLegible(bars, "sector bars");
    expectMarksBesideTheirBars(bars);
    expectLegendsAbovePanes(bk->chart, "sector trend");
    expectLegendsAbovePanes(dp->chart, "market-index trend");

    // "板块谱图" reads as a caption on its strip and shows the ranking grid.
    bk->scGPButton8->click();
    QApplication::processEvents();
    EXPECT_EQ(bk->PageViewer_Top->currentWidget(), bk->PageViewerPage_2);
    const QImage strip = bk->Panel_Tab->grab().toImage();
    const QRect button = bk->scGPButton8->geometry();
    int ink = 0;
    const QColor ground = strip.pixelColor(button.left() + 1, button.center().y());
    for (int x = button.left(); x <= button.right(); ++x)
        for (int y = button.top(); y <= button.bottom(); ++y)
            ink += strip.pixelColor(x, y) != ground;
    EXPECT_GT(ink, 30) << "the caption stands out from the button's ground";
    vttest::expectLegible(bk, "sector trend, ranking grid");
    saveScreenshot(bk, "sectors_trend_grid_1600.png");

    // A double click puts the crosshair on; moving it fills the tip panel with the day's values.
    TClassTrendChart *trend = dp->chart;
    // A double click on the title strip is not the chart's: the crosshair stays off.
    QMouseEvent titleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), trend->Label_M_Title->mapToGlobal(QPointF(5, 5)),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(trend->Label_M_Title, &titleClick);
    EXPECT_FALSE(trend->ChartTool_M->active());
    EXPECT_FALSE(trend->Panel_TS->isVisible());
    trend->ToggleCursor();
    ASSERT_TRUE(trend->Panel_TS->isVisible());
    // The tip shows values as soon as the crosshair is on, before the mouse moves.
    for (QLabel *l : trend->Label_TS_price)
        EXPECT_FALSE(l->text().isEmpty()) << "on at once: " << l->objectName().toStdString();
    for (QLabel *l : trend->Label_TS_chg)
        EXPECT_FALSE(l->text().isEmpty()) << "on at once: " << l->objectName().toStdString();
    trend->Chart_M->layoutAxes();
    const int x = trend->Chart_M->bottomAxis()->calcXPosValue(trend->PointCount() - 3);
    QMouseEvent move(QEvent::MouseMove, QPointF(x, trend->Chart_M->height() / 4),
                     trend->Chart_M->mapToGlobal(QPointF(x, trend->Chart_M->height() / 4)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(trend->Chart_M, &move);
    for (QLabel *l : trend->Label_TS_price)
        EXPECT_FALSE(l->text().isEmpty()) << l->objectName().toStdString();
    for (QLabel *l : trend->Label_TS_pos)
        EXPECT_FALSE(l->text().isEmpty()) << l->objectName().toStdString();
    QApplication::processEvents();
    // The panel floats over the chart and hides what lies under it; its own texts and the
    // cursor's date and value boxes are read.
    vttest::expectLegible(trend->Panel_TS, "market-index tip panel");
    for (TAnnotationTool *box : {trend->ChartTool_X, trend->ChartTool_Y})
        EXPECT_GE(box->width(), QFontMetrics(box->shape().font.font).horizontalAdvance(box->text()))
            << box->objectName().toStdString() << " holds its text " << box->text().toStdString();
    saveScreenshot(dp, "sectors_dpqs_tip.png");
    trend->ToggleCursor();
    EXPECT_FALSE(trend->Panel_TS->isVisible());

    // The chart's menu opens the video tutorial's article.
    ASSERT_NE(trend->N1, nullptr);
    EXPECT_EQ(trend->N1->text(), QStringLiteral("观看本功能视频教程"));
    EXPECT_EQ(trend->Chart_M->contextMenuPolicy(), Qt::CustomContextMenu);
    std::string article;
    double w = 0, h = 0;
    trend->openArticle = [&](const std::string &id, double aw, double ah) {
        article = id;
        w = aw;
        h = ah;
    };
    trend->N1->trigger();
    EXPECT_EQ(article, "2309131612006");
    EXPECT_EQ(w, 1150);
    EXPECT_EQ(h, 750);
    EXPECT_EQ(bk->chart->N1, nullptr) << "the sector trend has no such menu";
    form->resize(1500, 900);
}

// The sector page at the window the terminal opens at on a 1366 x 768 screen and at the smallest
// main window: the bar chart's halves are named whole and alike ("30分" and "60分" where the whole
// captions have no room, never "主力PK散户 3…" beside "主力PK散户 60分"), and the trend charts' class
// legends never print on one another (a row with no room is left out whole).
TEST_F(SectorViews, TheSectorPageReadsAtTheDefaultAndTheSmallestWindow)
{
    TFrm_BKFX *page = openPage();
    ASSERT_NE(page, nullptr);
    TFrm_BK_QS *bk = page->Frm_BK_QS;
    TFrm_DP_QS *dp = page->Frm_DP_QS;
    TFrm_BKTJBar *bars = page->Frm_BKTJBar;
    bk->LoadSectorChart(form->SectorIds[0]);
    ASSERT_TRUE(vttest::spinUntil(
        [&] { return bk->chart->PointCount() > 1 && dp->chart->PointCount() > 1 && bars->passCount() > 0; }, kSignInMs));
    auto drawn = [](QWidget *w) {
        vt::TextLayoutRecorder::start();
        (void)w->grab();
        vt::TextLayoutRecorder::stop();
        std::vector<vt::DrawnText> out;
        for (const vt::DrawnText &t : vt::TextLayoutRecorder::texts())
            if (t.owner == w)
                out.push_back(t);
        return out;
    };
    for (const QSize size : {QSize(1229, 691), QSize(1024, 600)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        form->resize(size);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        QString thirty, sixty;
        for (const vt::DrawnText &t : drawn(bars->Chart_M)) {
            if (!t.text.contains(QStringLiteral("分")))
                continue;
            EXPECT_FALSE(t.elided) << "a caption cut: " << t.text.toStdString() << " of " << t.whole.toStdString();
            (t.text.contains(QStringLiteral("30分")) ? thirty : sixty) = t.text;
        }
        EXPECT_TRUE(thirty.endsWith(QStringLiteral("30分"))) << thirty.toStdString();
        EXPECT_TRUE(sixty.endsWith(QStringLiteral("60分"))) << sixty.toStdString();
        EXPECT_EQ(thirty.size(), sixty.size())
            << "both halves named alike: " << thirty.toStdString() << " / " << sixty.toStdString();
        for (TClassTrendChart *trend : {bk->chart, dp->chart}) {
            std::vector<vt::DrawnText> rows;
            const char *const captions[5] = {"机构: ", "私募: ", "大户: ", "中户: ", "散户: "};
            const std::vector<vt::DrawnText> texts = drawn(trend->Chart_M);
            // The price labels (the highest one at the candles' top) stand below the title strip
            // that lies over the chart's top, clear of its + and − buttons.
            const QRect plot = trend->Chart_M->chartRect();
            for (const vt::DrawnText &t : texts)
                if (t.rect.left() > plot.right()) {
                    EXPECT_FALSE(t.rect.intersects(trend->Panel_Top->geometry()))
                        << t.text.toStdString() << " under the title strip, top " << t.rect.top();
                }
            for (const vt::DrawnText &t : texts)
                for (int k = 0; k < 5; ++k)
                    if (t.text.startsWith(QString::fromUtf8(captions[k]))) {
                        rows.push_back(t);
                        // Clear of its pane's lines and of the pane above it.
                        EXPECT_LT(t.rect.bottom(), trend->Chart_M->customAxis(k)->iStartPos()) << captions[k];
                        if (k > 0) {
                            EXPECT_GT(t.rect.top(), trend->Chart_M->customAxis(k - 1)->iEndPos()) << captions[k];
                        }
                    }
            // A chart too low for a row of text and a pane beside each class shows the lines alone.
            if (trend->Chart_M->height() > 200) {
                EXPECT_EQ(rows.size(), 5u) << trend->Chart_M->height() << " px high";
            }
            for (size_t i = 0; i < rows.size(); ++i)
                for (size_t j = i + 1; j < rows.size(); ++j) {
                    const QRect both = rows[i].rect & rows[j].rect;
                    EXPECT_FALSE(both.width() > 1 && both.height() > 1)
                        << rows[i].text.toStdString() << " over " << rows[j].text.toStdString() << " in a chart "
                        << trend->Chart_M->height() << " px high";
                }
        }
    }
    form->resize(1500, 900);
}

// The market-index trend as the 顺势看盘 combination hosts it (two fifths of the width, half the
// height): the pane legends keep a row of their own above the panes.
TEST_F(SectorViews, TheMarketIndexTrendReadsWellAtTheCombinationSize)
{
    TFrm_DP_QS dp(SectorContextFromMainWindow());
    dp.setWindowTitle(QStringLiteral("Frm_DP_QS_YM2"));
    dp.resize(560, 370);
    dp.show();
    dp.LoadData();
    ASSERT_TRUE(vttest::spinUntil([&] { return dp.chart->PointCount() > 1; }, kSignInMs));
    QApplication::processEvents();
    expectLegendsAbovePanes(dp.chart, "market-index trend, 560x370");
    vttest::expectLegible(&dp, "market-index trend, 560x370");
    saveScreenshot(&dp, "sectors_dpqs_combination.png");
    dp.close();
}

// A theme switch and back: the sector trend and the market-index trend on the page on screen (the
// picked sector's change bars included) and a sector trend hosted on a tab that was never shown,
// as the hot-topics page hosts one, keep no colour of the set before.
TEST_F(SectorViews, TrendViewsFollowAThemeSwitchShownOrNot)
{
    TFrm_BKFX *page = openPage();
    ASSERT_NE(page, nullptr);
    TFrm_BK_QS *bk = page->Frm_BK_QS;
    TFrm_DP_QS *dp = page->Frm_DP_QS;
    bk->LoadSectorChart(form->SectorIds[0]);
    ASSERT_TRUE(vttest::spinUntil([&] { return bk->chart->PointCount() > 1 && dp->chart->PointCount() > 1; }, kSignInMs));
    QTabWidget tabs;
    auto *unseen = new QWidget;
    tabs.addTab(new QWidget, QStringLiteral("shown"));
    tabs.addTab(unseen, QStringLiteral("never shown"));
    auto *dock = new QVBoxLayout(unseen);
    tabs.resize(600, 700);
    tabs.show();
    QWidget *hosted = vt::createView(QStringLiteral("TFrm_BK_QS"));
    ASSERT_NE(hosted, nullptr);
    hosted->setObjectName(QStringLiteral("Frm_BK_QS_TC"));
    dock->addWidget(hosted);
    hosted->show();
    QApplication::processEvents();
    ASSERT_FALSE(hosted->isVisible());

    TFrm_BKTJBar *bars = page->Frm_BKTJBar;
    ASSERT_TRUE(vttest::spinUntil([&] { return bars->Series_ZL1->count() > 0; }, kSignInMs));
    // A loaded set to start from, then one with every colour turned around, then back.
    vttest::themeRoundTrip(*form, BuiltInTheme(), [&](const TThemeColors &previous, const TThemeColors &next) {
        vttest::expectThemeFollowed(previous, next, bk, "the sector trend on screen");
        vttest::expectThemeFollowed(previous, next, dp, "the market-index trend on screen");
        vttest::expectThemeFollowed(previous, next, hosted, "the sector trend on a tab never shown");
        vttest::expectThemeFollowed(previous, next, bars, "the sector bars already charted");
    });
    // From the classic theme, whose own keys are pure red, fuchsia and green, to the black one: the
    // candles and the bars, drawn only in their points' and the rising and falling colours, and the
    // radar's fixed colours leave nothing of it.
    const TThemeColors classic = LoadThemeColors("cfg//classic_theme.ini");
    const TThemeColors black = LoadThemeColors("cfg//dark_theme.ini");
    ASSERT_TRUE(vttest::switchTheme(*form, classic));
    ASSERT_TRUE(vttest::switchTheme(*form, black));
    for (QWidget *w : {static_cast<QWidget *>(bk), static_cast<QWidget *>(dp), hosted, static_cast<QWidget *>(bars)})
        vttest::expectThemeFollowed(classic, black, w, w->objectName().toStdString() + ", classic to black");
    hosted->close();
}

// The divergence window floating from the panorama, in two theme sets: its title strip's caption
// and close glyph read on the strip, as the screen audit measures them.
TEST_F(SectorViews, FloatingDivergenceTitleReadsInEveryTheme)
{
    const TThemeColors first = BuiltInTheme();
    for (const TThemeColors &set : {first, vttest::turnedAround(first)}) {
        form->ThemeColors = set;
        auto *w = new TFrm_BL(SectorContextFromMainWindow());
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setWindowTitle(QStringLiteral("Frm_BL_QJT"));
        w->PopupMode = true;
        w->Label_Form_Title->setText(QStringLiteral("资金背离图 - dp"));
        w->resize(800, 500);
        w->show();
        QApplication::processEvents();
        std::string faint;
        for (const vt::audit::Fault &f : vt::audit::runAudit({}).faults)
            if (f.kind == vt::audit::FaultKind::Contrast && f.owner && f.owner->parentWidget() == w->Panel_Title)
                faint += "\n  " + f.widget.toStdString() + ": " + f.detail.toStdString();
        EXPECT_TRUE(faint.empty()) << "form colour " << set.form_color.name().toStdString() << faint;
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The same window left open while the trader goes through the four themes: at each switch its
// title strip takes the theme's ground, under a caption and close glyph that read on it, and
// nothing of the window keeps a colour of the theme before.
TEST_F(SectorViews, FloatingDivergenceTitleStripFollowsEachThemeSwitch)
{
    ASSERT_TRUE(vttest::switchTheme(*form, LoadThemeColors("cfg//dark_theme.ini")));
    auto *w = new TFrm_BL(SectorContextFromMainWindow());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QStringLiteral("Frm_BL_QJT"));
    w->PopupMode = true;
    w->Label_Form_Title->setText(QStringLiteral("资金背离图 - dp"));
    w->resize(800, 500);
    w->show();
    QApplication::processEvents();
    for (const char *theme : {"light", "morden", "classic", "dark", "light"}) {
        SCOPED_TRACE(theme);
        const TThemeColors previous = form->ThemeColors;
        const TThemeColors set = LoadThemeColors(std::string("cfg//") + theme + "_theme.ini");
        ASSERT_TRUE(vttest::switchTheme(*form, set));
        vttest::expectThemeFollowed(previous, set, w);
        const QImage shot = w->grab().toImage();
        // Between the caption and the close glyph only the strip's ground shows.
        const QPoint middle = w->Panel_Title->geometry().center();
        const QColor ground = shot.pixelColor(middle);
        EXPECT_EQ(ground.name().toStdString(), set.form_color.name().toStdString());
        std::string faint;
        for (const vt::audit::Fault &f : vt::audit::runAudit({}).faults)
            if (f.kind == vt::audit::FaultKind::Contrast && f.owner && f.owner->parentWidget() == w->Panel_Title)
                faint += "\n  " + f.widget.toStdString() + ": " + f.detail.toStdString();
        EXPECT_TRUE(faint.empty()) << faint;
    }
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SectorViews, TheDivergenceWindowRefreshesFromTheDataServer)
{
    std::string code;
    {
        TScopedLock lock(0);
        for (const auto &[c, periods] : form->BarStore)
            if (auto it = periods.find("min3"); it != periods.end() && it->second.size() > 20) {
                code = c;
                break;
            }
    }
    ASSERT_FALSE(code.empty());
    TFrm_BL *bl = OpenDivergenceWindow(code, "min3", 120);
    ASSERT_NE(bl, nullptr);
    EXPECT_EQ(bl->windowTitle(), QStringLiteral("Frm_BL_QJT"));
    EXPECT_TRUE(bl->Panel_Title->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(bl->chart->geometry().top(), bl->Panel_Title->geometry().bottom() + 1)
        << "the chart sits below the title bar";
    EXPECT_EQ(bl->Label_Form_Title->text(), QStringLiteral("资金背离图 - ") + QString::fromStdString(code));
    ASSERT_TRUE(vttest::spinUntil([&] { return bl->chart->BarCount() > 10; }, kSignInMs));
    EXPECT_EQ(bl->chart->Label_M_Title_BL->text().right(int(code.size())), QString::fromStdString(code));
    const std::string newestBefore = bl->chart->Pass()->barTimes.back();
    // While the market stands, the window's passes find the bars it drew and hand nothing over.
    {
        const int passes = bl->passCount(), shown = bl->shownPassCount();
        ASSERT_TRUE(vttest::spinUntil([&] { return bl->passCount() >= passes + 2; }, 10000));
        EXPECT_EQ(bl->shownPassCount(), shown) << "a pass over the same bars was drawn again";
    }

    // The market moves on, a minute at a time; the window's own requests bring the newer bars in.
    // (A minute each time the wait was asked, as fast as it asks, took the shared market hours on.)
    bool newer = false;
    for (int minute = 0; minute < 4 && !newer; ++minute) {
        server->stepMarket();
        newer = vttest::spinUntil([&] { return bl->chart->Pass()->barTimes.back() > newestBefore; }, 10000);
    }
    ASSERT_TRUE(newer) << "no bar after " << newestBefore << " four market minutes on";
    // No bar is added twice.
    const auto &times = bl->chart->Pass()->barTimes;
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_EQ(std::adjacent_find(times.begin(), times.end()), times.end());

    QApplication::processEvents();
    saveScreenshot(bl, "sectors_divergence.png");

    // A second drill-down reuses the window instead of opening another.
    TFrm_BL *again = OpenDivergenceWindow("dp", "min3", 80);
    EXPECT_EQ(again, bl);
    EXPECT_EQ(again->Code, "dp");
    EXPECT_EQ(again->VisibleBars(), 80);
    ASSERT_TRUE(vttest::spinUntil([&] { return bl->chart->Pass() && bl->chart->Pass()->code == "dp"; }, kSignInMs));

    QPointer<TFrm_BL> guard(bl);
    bl->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    TFrm_BL *fresh = OpenDivergenceWindow(code, "min3", 120);
    EXPECT_NE(fresh, nullptr);
    fresh->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The sector page's daily trend charts end on the trading day of their index's newest minute and
// close at its quote, the value the sector table, the quote blocks and the status bar show: the
// sector's as the market's beside it (a sector whose statistics count every product it lists, as
// the one here; the live day is composed from the statistics' members). At the smallest main window the sector's chart keeps room
// for its candles under the radar.
TEST_F(SectorViews, TheTrendChartsEndOnTheLiveTradingDay)
{
    TFrm_BKFX *page = openPage();
    ASSERT_NE(page, nullptr);
    TFrm_BK_QS *bk = page->Frm_BK_QS;
    TFrm_DP_QS *dp = page->Frm_DP_QS;
    auto newestMinute = [](const std::string &code) {
        TScopedLock lock(3);
        const TKSeries *s = FindPeriodSeries(form->IndexBarStore, code, "min1");
        return s && !s->Time.empty() ? std::string(s->Time.back()) : std::string();
    };
    auto quoteOf = [](const std::string &code) {
        TScopedLock lock(2);
        auto it = form->ProductTickStore.find(code);
        return it == form->ProductTickStore.end() ? 0.0 : it->second.Last;
    };
    // The first sector with bars (the demo's few contracts fill one), in a night session, which
    // opens the next trading day: a day past the statistics. The market is stepped there from
    // wherever the cases before left it (past midnight is still the night), and the refresh
    // follows it to that minute.
    std::string id;
    for (const std::string &s : form->SectorIds)
        if (!newestMinute(s).empty()) {
            id = s;
            break;
        }
    ASSERT_FALSE(id.empty());
    bk->LoadSectorChart(id);
    const auto atNight = [](const std::string &minute) {
        const std::string hhmm = minute.substr(6, 4);
        return hhmm >= "2100" || hhmm < "0900";
    };
    for (int i = 0; i < 24 * 60 && !atNight(server->marketMinute()); ++i)
        server->stepMarket();
    const std::string night = server->marketMinute();
    ASSERT_TRUE(atNight(night)) << night;
    ASSERT_TRUE(vttest::spinUntil([&] { return newestMinute(id) == night; }, kSignInMs))
        << "the refresh did not follow the market to " << night << ": the index at " << newestMinute(id);
    const std::string day = TradingDayOf(night);
    const std::string date = "20" + day.substr(0, 2) + "-" + day.substr(2, 2) + "-" + day.substr(4, 2);
    // The market trend beside it has its own index (none over the demo's few contracts here).
    const struct {
        TClassTrendChart *chart;
        std::string code;
    } charts[] = {{bk->chart, id}, {dp->chart, "dp"}};
    for (const auto &c : charts) {
        if (newestMinute(c.code).empty())
            continue;
        SCOPED_TRACE(c.code);
        const bool live = vttest::spinUntil(
            [&] {
                if (c.chart->PointCount() < 2)
                    return false;
                const sectors::TClassTrend &t = c.chart->Trend();
                return t.dates.back() == date && t.close.back() == quoteOf(c.code) &&
                       c.chart->Label_M_1->text() ==
                           QStringLiteral("收:") + QString::fromStdString(vt::formatFloat("0.00", quoteOf(c.code)));
            },
            kSignInMs);
        const sectors::TClassTrend &t = c.chart->Trend();
        EXPECT_TRUE(live) << "newest day " << (t.empty() ? "" : t.dates.back()) << " at "
                          << (t.empty() ? 0.0 : t.close.back()) << ", the quote " << quoteOf(c.code) << ", market at "
                          << night;
        // As the view reports it to a script comparing it with the sector table.
        const QWidget *view = c.chart->parentWidget();
        EXPECT_EQ(view->property("vtCode").toString().toStdString(), c.code);
        EXPECT_EQ(view->property("vtLastBarTime").toString().toStdString(), date);
        EXPECT_EQ(view->property("vtLastBarClose").toDouble(), quoteOf(c.code));
    }

    for (const QSize size : {QSize(1229, 691), QSize(1024, 600)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        form->resize(size);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        bk->chart->RescaleAxes();
        TChartAxis *price = bk->chart->Chart_M->rightAxis();
        EXPECT_TRUE(bk->chart->isVisible());
        EXPECT_GE(price->iEndPos() - price->iStartPos(), 40)
            << "the candles' pane in a chart " << bk->chart->Chart_M->height() << " px high";
    }
    form->resize(1500, 900);
}

#endif
