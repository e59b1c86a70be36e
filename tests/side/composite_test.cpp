// The composite pages over stand-in views counted at the view factory: each hosted view is created
// once per host, written once (names, bar counts, panels) and afterwards only retargeted; closing
// the pop-up in the middle of its load; the page layouts; the hot-topics grids and the watch assistant.
#include "app/audit/Pixels.h"
#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "platform/AppPaths.h"
#include "platform/Gbk.h"
#include "shell/ViewFactory.h"
#include "side/Mn.h"
#include "side/Popzh.h"
#include "side/Tc.h"
#include "side/Ym.h"
#include "sectors/Bl.h"
#include "sectors/Sectorcontext.h"
#include "settings/Theme.h"
#include "tests/support/AuditFaults.h"
#include "tests/support/BarGestures.h"
#include "tests/support/Spin.h"
#include "tests/support/Legibility.h"
#include "tests/support/ScrolledGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

struct HostLog {
    std::map<std::string, int> created; // by class
    std::vector<std::string> events;    // "Frm_KX_YM2 code rb2410", ...
    std::function<void()> onLoad;       // run inside a view's load (closing the host mid-load)
    int count(const std::string &e) const { return int(std::count(events.begin(), events.end(), e)); }
};
HostLog *hostLog = nullptr;

class Hosted : public QWidget, public ShellView {
public:
    explicit Hosted(std::string cls) : cls_(std::move(cls)) { ++hostLog->created[cls_]; }
    ~Hosted() override
    {
        if (hostLog)
            hostLog->events.push_back(name() + " freed");
    }
    std::string name() const { return windowTitle().isEmpty() ? cls_ : windowTitle().toStdString(); }
    void log(const std::string &e)
    {
        if (hostLog)
            hostLog->events.push_back(name() + " " + e);
    }
    void SetViewCode(const std::string &c) override { log("code " + c); }
    void RetargetView(const std::string &c) override { log("retarget " + c); }
    void StartViewWorkers() override
    {
        log("load");
        if (hostLog->onLoad)
            hostLog->onLoad();
    }
    void LoadViews() override { log("load after show"); }
    void SetInstanceName(const std::string &n) override { log("name " + n); }
    void SetInitialBarCount(int bars) override { log("bars " + std::to_string(bars)); }
    void SetRightPanelVisible(bool v) override { log(v ? "right shown" : "right hidden"); }

protected:
    void closeEvent(QCloseEvent *e) override
    {
        log("closed");
        setAttribute(Qt::WA_DeleteOnClose);
        QWidget::closeEvent(e);
    }

private:
    std::string cls_;
};

const char *kHostedClasses[] = {"TFrm_KX",     "TFrm_KX_BK", "TFrm_FS",    "TFrm_CC_JH",  "TFrm_CC_JH2",
                                "TFrm_CC_JH3", "TFrm_DP_QS", "TFrm_BK_QS", "TFrm_BKTJBar"};

class Composite : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        hostLog = &log;
        for (const char *c : kHostedClasses) {
            const std::string cls = c;
            vt::registerView(QString::fromLatin1(c), [cls] { return new Hosted(cls); });
        }
        vt::setSettingsFolder(settings.path() + "/cfg/");
        data.ContractCodeList = {"rb2410", "hc2410", "CF409"};
        data.MainCodeByProduct = {{"rb", "rb2410"}, {"hc", "hc2410"}, {"CF", "CF409"}};
        data.NameByCode = {{"rb2410", vt::gbk("螺纹钢")}, {"hc2410", vt::gbk("热卷")}, {"CF409", vt::gbk("棉花")}};
        data.ExchangeNameByCode = {{"rb2410", vt::gbk("上期所")}, {"hc2410", vt::gbk("上期所")}, {"CF409", vt::gbk("郑商所")}};
        data.SectorIds = {"block1", "dp"};
        data.SectorNameById = {{"block1", vt::gbk("黑色")}, {"dp", vt::gbk("商品大盘")}};
        data.SectorProductsById = {{"block1", {"rb", "hc"}}, {"dp", {"rb", "hc", "CF"}}};
        data.TickStore["rb2410"] = {"rb2410", 0, 0, 0, 3521, 0, 100, 5, 3500};
        data.TickStore["hc2410"] = {"hc2410", 0, 0, 0, 3400, 0, 200, 7, 3450};
        data.ProductTickStore["block1"] = {"block1", 0, 0, 0, 1010, 0, 9, 0, 1000};
        data.ProductTickStore["dp"] = {"dp", 0, 0, 0, 990, 0, 9, 0, 0};
        data.ScreenScale = 1.0;
        ctx.view.data = &data;
        ctx.view.removeShown = [this](const std::string &n) { removed.push_back(n); };
        ctx.watchListText = &alerts;
        ctx.ymFirstPageOnShow = &firstPage;
    }
    void TearDown() override
    {
        for (const char *c : kHostedClasses)
            vt::unregisterView(QString::fromLatin1(c));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hostLog = nullptr;
        vt::setSettingsFolder({});
    }

    HostLog log;
    TMainData data;
    TSideContext ctx;
    std::vector<std::string> removed;
    std::string alerts;
    bool firstPage = false;
    QTemporaryDir settings;
};


} // namespace

TEST_F(Composite, PopupCreatesItsViewsOnceRetargetsThemAndFreesThemOnClose)
{
    auto *pop = new TFrm_PopZH(ctx);
    EXPECT_EQ(pop->Code, "rb2410"); // the default contract of product "rb"
    pop->SetViewCode("hc2410");
    pop->resize(1000, 600);
    pop->show();
    EXPECT_EQ(log.created["TFrm_KX"], 1);
    EXPECT_EQ(log.created["TFrm_CC_JH3"], 1);
    EXPECT_EQ(log.created["TFrm_CC_JH"], 1);
    EXPECT_EQ(log.count("Frm_KX_Pop bars 80"), 1);
    EXPECT_EQ(log.count("Frm_KX_Pop code hc2410"), 1);
    EXPECT_EQ(log.count("Frm_CC_JH3_Pop load"), 1);        // loaded before the first show
    EXPECT_EQ(log.count("Frm_KX_Pop name Frm_KX_Pop"), 0); // the pop-up leaves the instance names empty
    QApplication::processEvents();
    EXPECT_EQ(pop->Panel_4->geometry(), QRect(pop->Panel_M->width() - 222, 0, 220, 230));
    EXPECT_EQ(pop->Panel_3->width(), pop->Panel_M->width() - 224);

    // Another contract: the same views, retargeted (twice the same code still retargets twice).
    for (int i = 0; i < 2; ++i) {
        pop->SetViewCode("CF409");
        pop->LoadViews();
    }
    EXPECT_EQ(log.created["TFrm_KX"], 1);
    EXPECT_EQ(log.count("Frm_KX_Pop retarget CF409"), 2);
    EXPECT_EQ(log.count("Frm_CC_JH_Pop retarget CF409"), 2);

    ASSERT_TRUE(vttest::closeAndWait(pop));
    EXPECT_EQ(log.count("Frm_KX_Pop closed"), 1);
    EXPECT_EQ(log.count("Frm_CC_JH_Pop closed"), 1);
    EXPECT_EQ(log.count("Frm_CC_JH3_Pop closed"), 1);
    EXPECT_NE(std::find(removed.begin(), removed.end(), "Frm_CC_JH3_Pop"), removed.end());

    // A new pop-up builds new views.
    auto *again = new TFrm_PopZH(ctx);
    again->show();
    EXPECT_EQ(log.created["TFrm_KX"], 2);
    ASSERT_TRUE(vttest::closeAndWait(again));
}

TEST_F(Composite, ClosingThePopupInTheMiddleOfItsLoad)
{
    QPointer<TFrm_PopZH> pop = new TFrm_PopZH(ctx);
    // The seat donut's load closes the pop-up (as a user's click served inside a load would).
    log.onLoad = [&] {
        if (pop)
            pop->close();
        log.onLoad = nullptr;
    };
    pop->show();
    ASSERT_TRUE(vttest::spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return pop.isNull();
    }));
    // Every view made before or after the close went with the pop-up.
    EXPECT_EQ(log.count("Frm_KX_Pop freed"), 1);
    EXPECT_EQ(log.count("Frm_CC_JH3_Pop freed"), 1);
    EXPECT_EQ(log.count("Frm_CC_JH_Pop freed"), log.created["TFrm_CC_JH"]);
}

TEST_F(Composite, PageCombinationsLoadEachTabOnceAndRetargetTheTabOnScreen)
{
    firstPage = true; // opened through the first combination's opener
    auto *ym = new TFrm_YM(ctx);
    ym->resize(1200, 700);
    ym->SetViewCode("hc2410");
    ym->show();
    ym->SetCombinationTab(0); // the opener's tab change after the first show
    EXPECT_EQ(log.created["TFrm_KX"], 1);
    EXPECT_EQ(log.count("Frm_KX_YM1 retarget hc2410"), 0); // the first page is loaded once
    EXPECT_EQ(log.count("Frm_KX_YM1 bars 80"), 1);

    for (int tab : {1, 2, 3, 2, 1})
        ym->SetCombinationTab(tab);
    EXPECT_EQ(log.created["TFrm_KX"], 4); // one per tab
    EXPECT_EQ(log.created["TFrm_DP_QS"], 1);
    EXPECT_EQ(log.created["TFrm_KX_BK"], 1);
    EXPECT_EQ(log.created["TFrm_CC_JH3"], 1);
    EXPECT_EQ(log.created["TFrm_CC_JH"], 1);
    EXPECT_EQ(log.created["TFrm_FS"], 1);
    EXPECT_EQ(log.count("Frm_DP_QS_YM2 load after show"), 1);
    EXPECT_EQ(log.count("Frm_KX_BK_YM2 code dp"), 1);
    EXPECT_EQ(log.count("Frm_KX_BK_YM2 bars 70"), 1);
    EXPECT_EQ(log.count("Frm_KX_BK_YM2 right hidden"), 1);
    EXPECT_EQ(log.count("TFrm_KX name Frm_KX_YM3"), 1);
    EXPECT_EQ(log.count("Frm_KX_YM3 bars 80"), 0); // the class default

    // A new contract while tab 3 is on screen: its two views retarget, nothing is created.
    ym->SetCombinationTab(3);
    ym->SetViewCode("CF409");
    ym->LoadCombinationPage(ym->CombinationTab());
    EXPECT_EQ(log.count("Frm_FS_YM4 retarget CF409"), 1);
    EXPECT_EQ(log.count("Frm_KX_YM4 retarget CF409"), 1);
    EXPECT_EQ(log.count("Frm_KX_YM2 retarget CF409"), 0);
    EXPECT_EQ(log.created["TFrm_KX"], 4); // one per tab
    // The index views of tab 1 keep their code.
    ym->SetCombinationTab(1);
    ym->LoadCombinationPage(1);
    EXPECT_EQ(log.count("Frm_KX_BK_YM2 retarget CF409"), 0);
    EXPECT_EQ(log.count("Frm_KX_YM2 retarget CF409"), 1);
    delete ym;
}

TEST_F(Composite, TheTabStripMarksThePageOnScreenAndNoTabWhileTheHiddenFirstPageShows)
{
    auto *ym = new TFrm_YM(ctx);
    ym->resize(1600, 900);
    ym->show();
    QTabBar *bar = ym->TabBar_YM;
    // The fill near the top of a tab: marked and unmarked tabs differ there, and no caption is drawn.
    auto fillOf = [&](int tab) {
        const QImage image = bar->grab().toImage();
        const QRect r = bar->tabRect(tab);
        return image.pixelColor(r.center().x(), r.top() + 4);
    };
    for (int page : {0, 2, 1, 3, 0}) {
        SCOPED_TRACE(page);
        ym->SetCombinationTab(page);
        EXPECT_EQ(ym->CombinationTab(), page);
        EXPECT_EQ(bar->currentIndex(), page);
        EXPECT_FALSE(bar->isTabVisible(0)) << "the first page is reached only through its opener";
        for (int tab = 1; tab <= 3; ++tab)
            for (int other = tab + 1; other <= 3; ++other) {
                const bool oneMarked = tab == page || other == page;
                EXPECT_EQ(fillOf(tab) != fillOf(other), oneMarked) << "tabs " << tab << " and " << other;
            }
    }
    // The first page keeps its two panels with their captions.
    const auto *osr = ym->findChild<QLabel *>(QStringLiteral("Panel_YM1_1"));
    const auto *zlt = ym->findChild<QLabel *>(QStringLiteral("Panel_YM1_2"));
    ASSERT_TRUE(osr && zlt);
    EXPECT_EQ(osr->text(), QStringLiteral("Ostrel"));
    EXPECT_EQ(zlt->text(), QStringLiteral("主力图"));
    // A click on a tab of the strip brings its page up.
    bar->setCurrentIndex(2);
    EXPECT_EQ(ym->CombinationTab(), 2);
    delete ym;
}

TEST(CompositeLayout, CombinationPanels)
{
    // Tab 2 of 1001 x 700 at scale 1.0: positions 250 wide at left 749, top 231, 469 high.
    const auto t2 = CombinationLayout(2, 1001, 700, 1.0);
    EXPECT_EQ(t2[0], QRect(0, 0, 749, 700));
    EXPECT_EQ(t2[1], QRect(749, 0, 250, 230));
    EXPECT_EQ(t2[2], QRect(749, 231, 250, 469));
    const auto t0 = CombinationLayout(0, 1001, 700, 1.0); // W = 1000
    EXPECT_EQ(t0[2], QRect(401, 0, 600, 700));
    EXPECT_EQ(t0[1], QRect(0, 351, 400, 349));
    const auto t3 = CombinationLayout(3, 1000, 600, 1.5);
    EXPECT_EQ(t3[0], QRect(0, 0, 400, 600));
    EXPECT_EQ(t3[1], QRect(401, 0, 600, 600));
    EXPECT_EQ(CombinationLayout(2, 1001, 700, 1.5)[1].width(), 375);
}

// On a narrow page the hot-topics grids keep every code and change whole: a small fall reads
// -0.27%, never 0%, and a column that does not fit is reached by scrolling sideways.
TEST_F(Composite, HotTopicsNarrowPageKeepsCodesAndSmallFallsWhole)
{
    data.ProductTickStore["block1"].Last = 997.3; // -0.27 %
    auto *tc = new TFrm_TC(ctx);
    tc->resize(760, 600);
    tc->show();
    ASSERT_TRUE(vttest::spinUntil([&] { return tc->passCount() > 0; }));
    tc->SectorClick(0);
    QApplication::processEvents();
    const struct {
        vt::GridView *grid;
        int column;
        QString text;
    } cells[] = {{tc->cxGrid_BK, tc::bk::Percent, QStringLiteral("-0.27%")},
                 {tc->cxGrid_PZ, tc::pz::Code, QStringLiteral("rb2410")}};
    for (const auto &c : cells) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_EQ(c.grid->gridModel()->cell(0, c.column)->text, c.text);
        EXPECT_GE(c.grid->columnWidth(c.column), c.grid->fontMetrics().horizontalAdvance(c.text) + 8);
        c.grid->scrollTo(c.grid->gridModel()->index(0, c.column));
        QApplication::processEvents();
        const std::vector<std::string> problems = vttest::legibilityProblems(c.grid);
        EXPECT_TRUE(problems.empty()) << (problems.empty() ? std::string() : problems.front());
        std::vector<QString> drawn;
        for (const vt::DrawnText &d : vt::TextLayoutRecorder::texts())
            drawn.push_back(d.text);
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), c.text), drawn.end()) << "drawn whole";
        EXPECT_EQ(std::find(drawn.begin(), drawn.end(), QStringLiteral("0%")), drawn.end());
    }
    tc->close();
    delete tc; // the page is never freed by its close
}

// The hot-topics page at the room it has in the smallest main window (1024 x 600): each grid's
// column the scroll edge cuts shows whole, its caption over every value, or not at all; never a
// caption over empty cells nor a lone short value that fits while the others do not.
TEST_F(Composite, HotTopicsCutColumnsShowWholeOrNotAtAllInTheSmallestWindow)
{
    // A sector whose volume is short beside one whose volume is long: the short one alone would fit.
    data.ProductTickStore["block1"].Volume = 2080;
    data.ProductTickStore["dp"].Volume = 123456789;
    data.TickStore["rb2410"].Volume = 2080;
    data.TickStore["hc2410"].Volume = 987654321;
    auto *tc = new TFrm_TC(ctx);
    tc->resize(986, 510);
    tc->show();
    ASSERT_TRUE(vttest::spinUntil([&] { return tc->passCount() > 0; }));
    tc->SectorClick(0);
    QApplication::processEvents();
    int cutColumns = 0;
    for (vt::GridView *grid : {tc->cxGrid_BK, tc->cxGrid_PZ}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        const int viewWidth = grid->viewport()->width();
        for (int column = 0; column < grid->gridModel()->columnCount(); ++column) {
            const int left = grid->columnViewportPosition(column);
            const int right = left + grid->columnWidth(column);
            if (grid->isColumnHidden(column) || left >= viewWidth || right <= viewWidth)
                continue; // wholly in view or wholly out of it
            ++cutColumns;
            // The cut column's part of the grid, from its left edge to the viewport's right edge.
            const QRect part(grid->viewport()->mapTo(grid, QPoint(left, 0)).x(), 0, viewWidth - left, grid->height());
            (void)vttest::legibilityProblems(grid);
            const QString caption = grid->gridModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            bool captioned = false;
            int values = 0;
            for (const vt::DrawnText &d : vt::TextLayoutRecorder::texts()) {
                const QRect at(d.owner->mapTo(grid, d.rect.topLeft()), d.rect.size());
                if (!part.contains(at.center()))
                    continue;
                if (d.text == caption)
                    captioned = true;
                else
                    ++values;
            }
            const int rows = grid->gridModel()->rowCount();
            EXPECT_TRUE((!captioned && values == 0) || (captioned && values == rows))
                << "column " << caption.toStdString() << ", " << viewWidth - left
                << " px in view: " << (captioned ? "captioned" : "no caption") << " with " << values << " of " << rows
                << " values";
        }
    }
    EXPECT_GT(cutColumns, 0) << "the grids are wider than their room, as at 1024 x 600";
    tc->close();
    delete tc;
}

// Both hot-topics grids at the room of the smallest main window, scrolled every way: the screen
// shows what a fresh paint of each grid shows.
TEST_F(Composite, HotTopicsGridsRepaintWholeAfterEveryScroll)
{
    data.TickStore["hc2410"].Volume = 987654321;
    auto *tc = new TFrm_TC(ctx);
    tc->resize(986, 510);
    tc->show();
    ASSERT_TRUE(vttest::spinUntil([&] { return tc->passCount() > 0; }));
    tc->SectorClick(0);
    QApplication::processEvents();
    for (vt::GridView *grid : {tc->cxGrid_BK, tc->cxGrid_PZ}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        const auto refresh = [&] {
            const int passes = tc->passCount();
            vttest::spinUntil([&] { return tc->passCount() > passes; }, 3000);
        };
        bool scrolled = false;
        const std::string stale = vttest::staleAfterScrolls(*grid, vttest::everyGridScroll(refresh), &scrolled);
        EXPECT_TRUE(scrolled);
        EXPECT_TRUE(stale.empty()) << stale;
    }
    tc->close();
    delete tc;
}

TEST_F(Composite, HotTopicsGridsAndViews)
{
    auto *tc = new TFrm_TC(ctx);
    tc->resize(1400, 760);
    tc->show();
    EXPECT_EQ(log.created["TFrm_DP_QS"], 1);
    EXPECT_EQ(log.created["TFrm_BK_QS"], 1);
    EXPECT_EQ(log.count("Frm_DP_QS_TC bars 50"), 1);
    EXPECT_EQ(log.count("Frm_BK_QS_TC bars 40"), 1);
    ASSERT_TRUE(vttest::spinUntil([&] { return tc->passCount() > 0; }));
    QApplication::processEvents();
    vt::GridModel *bk = tc->cxGrid_BK->gridModel();
    ASSERT_EQ(bk->rowCount(), 2);
    EXPECT_EQ(bk->cell(0, tc::bk::Name)->text, QStringLiteral("黑色"));
    EXPECT_EQ(bk->cell(0, tc::bk::Percent)->text, QStringLiteral("1.00%"));
    EXPECT_EQ(bk->cell(1, tc::bk::Change)->text, QString()); // no reference price: empty change cells

    // A sector click lists its contracts: code under "代码", name under "名称".
    tc->SectorClick(0);
    EXPECT_EQ(tc->Label_List_BK->text(), QStringLiteral("板块: 黑色"));
    vt::GridModel *pz = tc->cxGrid_PZ->gridModel();
    ASSERT_EQ(pz->rowCount(), 2);
    EXPECT_EQ(pz->cell(0, tc::pz::Code)->text, QStringLiteral("rb2410"));
    EXPECT_EQ(pz->cell(0, tc::pz::Name)->text, QStringLiteral("螺纹钢"));
    EXPECT_EQ(pz->cell(0, tc::pz::Row)->tint, vt::GridTint::Line1); // 上期所
    EXPECT_EQ(pz->cell(1, tc::pz::Percent)->tint, vt::GridTint::Down);
    // The list refreshes with the worker.
    {
        TScopedLock lock(2);
        data.TickStore["rb2410"].Last = 3600;
    }
    const int passes = tc->passCount();
    ASSERT_TRUE(vttest::spinUntil([&] { return tc->passCount() > passes; }, 8000));
    QApplication::processEvents();
    EXPECT_EQ(tc->cxGrid_PZ->gridModel()->cell(0, tc::pz::Last)->text, QStringLiteral("3600"));

    // A sector double click opens the sector K-line on that sector.
    tc->SectorDoubleClick(0);
    EXPECT_EQ(tc->PageControl_BK->currentIndex(), 3);
    EXPECT_EQ(log.count("Frm_KX_BK_TC code block1"), 1);
    tc->SectorDoubleClick(1);
    EXPECT_EQ(log.count("Frm_KX_BK_TC retarget dp"), 1);
    EXPECT_EQ(log.created["TFrm_KX_BK"], 1);
    // The index K-line is made once, on its tab's first selection.
    tc->PageControl_DP->setCurrentIndex(1);
    tc->PageControl_DP->setCurrentIndex(0);
    tc->PageControl_DP->setCurrentIndex(1);
    EXPECT_EQ(log.created["TFrm_KX_BK"], 2);
    EXPECT_EQ(log.count("Frm_KX_DP_TC right hidden"), 1);

    // A contract click shows it on the right; the bars' pick lists its sector on the bar page.
    tc->PageControl_PZ->setCurrentIndex(2);
    tc->ContractClick(tc->cxGrid_PZ, 1);
    EXPECT_EQ(log.count("Frm_KX_TC code rb2410"), 1);
    EXPECT_EQ(log.count("Frm_KX_TC retarget hc2410"), 1);
    tc->pickBarSector("block1");
    EXPECT_EQ(tc->cxGrid_PZ2->gridModel()->rowCount(), 2);
    EXPECT_EQ(tc->cxGrid_PZ2->gridModel()->cell(0, tc::pz2::Code)->text, QStringLiteral("rb2410"));

    // The worker stops with the window.
    tc->close();
    EXPECT_FALSE(tc->WorkerRunning());
    EXPECT_NE(std::find(removed.begin(), removed.end(), "Frm_KX_TC"), removed.end());
    delete tc;
}

TEST(WatchAssistant, AlertLinesAgesAndTransparency)
{
    struct Line {
        const char *text;
        bool ok, up;
    } lines[] = {
        {"05/09:31{}rb2410", false, true},
        {"05/09:31{}rb2410{}3分钟多空线转多", true, true},
        {"05/09:31{}rb2410{}3分钟多空线转空{}x{}y", true, false},
        {"05/09:31{}rb2410{}多空", true, true}, // "空" only inside "多空"
    };
    for (const Line &l : lines) {
        mn::TAlert a;
        EXPECT_EQ(mn::ParseAlertLine(vt::gbk(l.text), a), l.ok) << l.text;
        if (l.ok) {
            EXPECT_EQ(a.up, l.up) << l.text;
        }
    }
    const QDateTime now(QDate(2024, 3, 1), QTime(0, 3));
    EXPECT_EQ(mn::AlertAgeMinutes("01/00:00", now), 3);
    EXPECT_EQ(mn::AlertAgeMinutes("29/23:58", now), 5); // the last day of February, not of March
    EXPECT_EQ(mn::AlertAgeMinutes("29/23:57", now), 6);
    EXPECT_EQ(mn::AlertAgeMinutes("31/23:58", now), 29 * 1440 + 5); // January 31st: February has none
    EXPECT_EQ(mn::AlertAgeMinutes("xx", now), -1);
    int alpha = 0;
    EXPECT_FALSE(mn::ParseAlpha("59", alpha));
    EXPECT_FALSE(mn::ParseAlpha("abc", alpha));
    EXPECT_FALSE(mn::ParseAlpha("256", alpha));
    EXPECT_TRUE(mn::ParseAlpha("60", alpha));
    EXPECT_EQ(alpha, 60);
    EXPECT_TRUE(mn::ParseAlpha("255.9", alpha));
    EXPECT_EQ(alpha, 255);
}

TEST_F(Composite, WatchAssistantStartsWithoutSettingsAndTakesEachAlertOnce)
{
    QPointer<TFrm_MN> mnw = new TFrm_MN(ctx);
    std::vector<QString> messages;
    mnw->showMessage = [&](const QString &m) { messages.push_back(m); };
    mnw->show(); // a fresh install: no settings at all
    EXPECT_TRUE(mnw->FormShown);
    EXPECT_NEAR(mnw->windowOpacity(), 200 / 255.0, 0.01);
    mnw->CheckBox_Sound->click();
    EXPECT_EQ(ReadIniString("config2", "set_win_mn", "b_sound"), "1");
    alerts = vt::gbk("05/09:31{}rb2410{}3分钟多空线转多\n05/09:32{}hc2410\n05/09:33{}CF409{}5分钟多空线转空");
    mnw->AlertFill();
    EXPECT_TRUE(alerts.empty());
    ASSERT_EQ(mnw->Alerts.size(), 2u);
    EXPECT_EQ(mnw->sounds(), 2);
    mnw->AlertFill();
    EXPECT_EQ(mnw->Alerts.size(), 2u);
    EXPECT_EQ(mnw->cxGrid_MN->gridModel()->rowCount(), 2);

    mnw->Edit_Blend->setText(QStringLiteral("59"));
    EXPECT_FALSE(mnw->ApplyAlpha());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(ReadIniString("config2", "set_win_mn", "alpha_value"), "");
    mnw->Edit_Blend->setText(QStringLiteral("180"));
    EXPECT_TRUE(mnw->ApplyAlpha());
    EXPECT_EQ(ReadIniString("config2", "set_win_mn", "alpha_value"), "180");
    // Resizing writes nothing; closing saves the size once.
    mnw->resize(300, 20);
    EXPECT_EQ(ReadIniString("config2", "set_win_mn", "win_hei"), "");
    ASSERT_TRUE(vttest::closeAndWait(mnw));
    EXPECT_EQ(ReadIniString("config2", "set_win_mn", "win_wid"), "300");
}

// At its designed size, with enough alerts for the vertical scroll bar, every column is in view:
// the grid scrolls up and down only.
TEST_F(Composite, WatchAssistantColumnsFitItsDesignedWidth)
{
    QPointer<TFrm_MN> mnw = new TFrm_MN(ctx);
    mnw->show();
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "05/09:" + std::to_string(10 + i) + "{}rb2410{}15分钟多空线转多\n";
    alerts = vt::gbk(lines.c_str());
    mnw->AlertFill();
    QApplication::processEvents();
    ASSERT_TRUE(mnw->cxGrid_MN->verticalScrollBar()->isVisible());
    EXPECT_EQ(mnw->cxGrid_MN->horizontalScrollBar()->maximum(), 0) << "a column is scrolled out";
    const QFontMetrics fm(mnw->cxGrid_MN->font());
    EXPECT_GE(mnw->cxGrid_MN->columnWidth(3), fm.horizontalAdvance(QStringLiteral("15分钟多空线转多")) + 2 * vt::kCellPadding)
        << "a strategy is shortened with …";
    ASSERT_TRUE(vttest::closeAndWait(mnw));
}

TEST_F(Composite, WatchAssistantStaysInFrontOfTheMainWindowBroughtToTheFront)
{
    // The main window under the assistant's corner, then clicked to the front (as a theme switch
    // from its title bar does): the assistant comes back over it, its close glyph in reach.
    vt::audit::WindowWatch::instance(); // the audit's record of which window came to the front last
    QWidget main;
    main.setObjectName(QStringLiteral("MainStandIn"));
    main.setWindowTitle(QStringLiteral("Veltrane8"));
    main.setGeometry(0, 0, 700, 500);
    main.show();
    QPointer<TFrm_MN> mnw = new TFrm_MN(ctx);
    mnw->move(700 - mnw->width(), 1);
    mnw->show();
    QApplication::processEvents();
    main.raise();
    main.activateWindow();
    ASSERT_TRUE(vttest::spinUntil([&] { return QGuiApplication::focusWindow() == main.windowHandle(); }, 2000));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    std::vector<vt::audit::Fault> covering;
    for (const vt::audit::Fault &f : vttest::auditFaults(QStringLiteral("MainStandIn"), vt::audit::FaultKind::Window))
        if (f.detail.contains(QStringLiteral("Frm_MN")))
            covering.push_back(f);
    EXPECT_TRUE(covering.empty()) << vttest::listFaults(covering);
    ASSERT_TRUE(vttest::closeAndWait(mnw));
}

namespace {
// WCAG contrast ratio of two colours (1 to 21), as the screen audit measures it.
double contrast(const QColor &a, const QColor &b)
{
    return vt::audit::contrastRatio(a, b);
}
} // namespace

// The refusal of a wrong transparency is a message box in the system's colours, readable in every
// theme: the assistant's pale label colour stays on its own panels.
TEST_F(Composite, WatchAssistantRefusalBoxIsReadable)
{
    for (const char *file : {"dark_theme", "light_theme", "classic_theme", "morden_theme"}) {
        SCOPED_TRACE(file);
        TThemeColors theme = LoadThemeColors(std::string(VT_SOURCE_DIR "/shell/themes/") + file + ".ini");
        ctx.view.theme = &theme;
        QPointer<TFrm_MN> mnw = new TFrm_MN(ctx);
        mnw->show();
        mnw->Edit_Blend->setText(QStringLiteral("59"));
        double ratio = 0;
        QString said;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            box->ensurePolished();
            label->ensurePolished();
            said = label->text();
            ratio = contrast(label->palette().color(QPalette::WindowText), box->palette().color(QPalette::Window));
            box->accept();
        });
        EXPECT_FALSE(mnw->ApplyAlpha());
        EXPECT_EQ(said, QStringLiteral("数值范围必须是60到255之间"));
        EXPECT_GE(ratio, 4.5) << "text and background of the box";
        ASSERT_TRUE(vttest::closeAndWait(mnw));
    }
    ctx.view.theme = nullptr;
}

// Alerts that arrive while the user clicks one wait until the click is done: the rows hold still
// under the mouse, the click shows the alert pressed, and the new alert shows afterwards.
TEST_F(Composite, WatchAssistantAlertsArrivingDuringAClickWaitForIt)
{
    std::vector<std::string> opened, popped;
    ctx.openCode = [&](const std::string &c) { opened.push_back(c); };
    ctx.openPopup = [&](const std::string &c) { popped.push_back(c); };
    QPointer<TFrm_MN> mnw = new TFrm_MN(ctx);
    mnw->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mnw));
    alerts = vt::gbk("05/09:31{}rb2410{}3分钟多空线转多\n05/09:32{}hc2410{}5分钟多空线转空");
    mnw->AlertFill();
    vt::GridView *grid = mnw->cxGrid_MN;
    grid->sortByColumnId(1, Qt::DescendingOrder); // newest first: a new alert comes in on top
    QApplication::processEvents();
    const int row = grid->gridModel()->displayRowOfKey("rb2410");
    const QPoint at(grid->columnViewportPosition(2) + 5, grid->rowViewportPosition(row) + 5);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at);
    alerts = vt::gbk("05/09:33{}CF409{}1分钟多空线转多");
    mnw->AlertFill();
    EXPECT_EQ(grid->gridModel()->rowCount(), 2) << "the new alert waits";
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(opened, (std::vector<std::string>{"rb2410"}));
    EXPECT_EQ(popped, (std::vector<std::string>{"rb2410"}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            mnw->AlertFill();
            return grid->gridModel()->rowCount() == 3;
        },
        QApplication::doubleClickInterval() + 2000));
    EXPECT_EQ(mnw->Alerts.size(), 3u);
    ASSERT_TRUE(vttest::closeAndWait(mnw));
}

TEST_F(Composite, WatchAssistantHeaderClickFocusesTheRowWhereTheTimeOrderEnds)
{
    QPointer<TFrm_MN> mnw = new TFrm_MN(ctx);
    mnw->show();
    alerts = vt::gbk("05/09:31{}rb2410{}3分钟多空线转多\n05/09:33{}CF409{}5分钟多空线转空\n"
                     "05/09:32{}hc2410{}1分钟多空线转多");
    mnw->AlertFill();
    vt::GridView *grid = mnw->cxGrid_MN;
    ASSERT_EQ(grid->gridModel()->rowCount(), 3);
    QApplication::processEvents();
    QHeaderView *h = grid->horizontalHeader();
    const auto clickHeader = [&](int column) {
        grid->selectRow(1); // the focus elsewhere before each click
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 5, 10));
    };
    enum { Time = 1, Code = 2 };
    // Each click toggles the column's order; the focus follows only the time column's order.
    struct Step {
        int column;
        Qt::SortOrder order;
        int focused;
        const char *key;
    } steps[] = {
        {Time, Qt::DescendingOrder, 0, "CF409"}, // newest first: the focus on the first row
        {Time, Qt::AscendingOrder, 2, "CF409"},  // newest last: the last row
        {Code, Qt::AscendingOrder, 2, "rb2410"}, // another column: the last row
        {Code, Qt::DescendingOrder, 2, "CF409"}, // also when that column sorts descending
    };
    for (const Step &s : steps) {
        clickHeader(s.column);
        const vt::GridModel *m = grid->gridModel();
        EXPECT_EQ(m->sortColumn(), s.column);
        EXPECT_EQ(m->sortOrder(), s.order);
        EXPECT_EQ(grid->currentIndex().row(), s.focused) << s.column << " " << s.order;
        EXPECT_EQ(grid->rowKey(grid->currentIndex().row()), s.key) << s.column << " " << s.order;
        EXPECT_TRUE(grid->selectionModel()->isRowSelected(s.focused, {}));
    }
    EXPECT_EQ(log.events.size(), 0u) << "a header click opens nothing";
    QDir().mkpath(VT_BINARY_DIR "/screenshots");
    mnw->grab().save(QStringLiteral(VT_BINARY_DIR "/screenshots/watch_assistant.png"));
    ASSERT_TRUE(vttest::closeAndWait(mnw));
}

// The frameless windows (the watch assistant, the 综合分析 pop-up, the floating divergence window)
// move by their title bars, pressed on the strip or its caption, the same way as every window that
// moves by a bar: only a drag past the drag distance moves the window, and exactly by the pointer's
// way. On the watch assistant a click on the title (no move of 3 pixels) takes the alerts at once,
// a drag does not.
TEST_F(Composite, TitleBarsDragTheirWindowsAndTheAssistantsTitleClickTakesTheAlerts)
{
    QPointer<TFrm_MN> mnw = new TFrm_MN(ctx);
    QPointer<TFrm_PopZH> pop = new TFrm_PopZH(ctx);
    QPointer<TFrm_BL> bl = new TFrm_BL(TSectorContext{});
    bl->PopupMode = true;
    struct Window {
        QWidget *window, *title;
        QLabel *caption;
        bool takesAlerts;
    } windows[] = {{mnw, mnw->Panel_Title, mnw->Label_Form_Title, true},
                   {pop, pop->Panel_Title, pop->Label_Form_Title, false},
                   {bl, bl->Panel_Title, bl->Label_Form_Title, false}};
    const std::string alert = vt::gbk("05/09:31{}rb2410{}3分钟多空线转多");
    for (const Window &w : windows) {
        const std::string name = w.window->objectName().toStdString();
        SCOPED_TRACE(name);
        w.window->move(100, 100);
        w.window->show();
        QApplication::processEvents();
        ASSERT_TRUE(w.title->isVisible());
        alerts = alert;
        const QPoint from = w.window->pos();
        QTest::mousePress(w.title, Qt::LeftButton, {}, QPoint(30, 10));
        QTest::mouseMove(w.title, QPoint(80, 40));
        QTest::mouseRelease(w.title, Qt::LeftButton, {}, QPoint(80, 40));
        EXPECT_EQ(w.window->pos(), from + QPoint(50, 30));
        EXPECT_TRUE(mnw->Alerts.empty()) << "a drag is no click";

        const QPoint free = vttest::freeSpotOfBar(w.title);
        ASSERT_GE(free.x(), 0) << "a free spot of the strip";
        const struct {
            const char *label;
            QWidget *bar;
            QPoint spot;
        } presses[] = {{"on the strip", w.title, free}, {"on the caption", w.caption, w.caption->rect().center()}};
        for (const auto &press : presses) {
            for (const vttest::BarGesture &g : vttest::barGestures()) {
                SCOPED_TRACE(std::string(press.label) + ", " + g.label);
                w.window->move(300, 200);
                const QPoint before = w.window->pos();
                const size_t had = mnw->Alerts.size();
                alerts = alert;
                vttest::playGesture(press.bar, press.spot, g);
                EXPECT_EQ(w.window->pos() - before, g.moved);
                EXPECT_EQ(mnw->Alerts.size() - had, w.takesAlerts && g.clicks ? 1u : 0u);
            }
        }
        alerts.clear();
        mnw->Alerts.clear();
    }
    alerts = alert;
    QTest::mouseClick(mnw->Panel_Title, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(mnw->Alerts.size(), 1u);
    EXPECT_TRUE(alerts.empty());
    ASSERT_TRUE(vttest::closeAndWait(mnw));
    ASSERT_TRUE(vttest::closeAndWait(pop));
    ASSERT_TRUE(vttest::closeAndWait(bl));
}
