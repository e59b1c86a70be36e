// TFrm_KX against demo data served by the local data server on loopback: passes, merges,
// switching contract and period while the worker runs, stopping during a hand-over.
#include "klinetestdata.h"

#include "chart/ChartFormat.h"
#include "common/Scopedlock.h"
#include "data/Bulkparsers.h"
#include "data/MainData.h"
#include "kline/Klineperiods.h"
#include "kline/Klineticks.h"
#include "kline/Kxian.h"
#include "kline/Kxianhost.h"
#include "settings/Theme.h"
#include "shell/ViewFactory.h"
#include "platform/ErrorLog.h"
#include "platform/Numbers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTreeWidget>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/Files.h"
#include "tests/support/Legibility.h"
#include "tests/support/Paints.h"
#include "tests/support/Spin.h"
#include "tests/support/TestServers.h"
#include "tests/support/ThemeFollowed.h"

#ifdef VT_KLINE_DEMO
#include "tests/support/DemoMarkets.h"
#endif

using namespace klinetest;

namespace {

// How long a window's pass may take under the sanitizers on a loaded machine.
constexpr int kPassMs = 60000;

TKSeries parseBars(const std::string &text)
{
    vtdata::LineList lines;
    vtdata::splitLines(text, lines);
    return vtdata::parseBarLines(lines, 1.0);
}

TKSeries firstBars(const TKSeries &s, size_t n)
{
    TKSeries out;
    for (size_t i = 0; i < n && i < s.size(); ++i)
        out.appendFrom(s, i);
    return out;
}

} // namespace

#ifdef VT_KLINE_DEMO

class KlineWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        demo = vttest::sharedDemoServer(20, 2);
        ASSERT_NE(demo, nullptr);
        dir = &demo->dir;
        server = demo->server.get();
        QStringList codes = QDir(dir->filePath("userdata/min3")).entryList({"*.min"}, QDir::Files, QDir::Name);
        ASSERT_GE(codes.size(), 2);
        codeA = new std::string(codes[0].chopped(4).toStdString());
        codeB = new std::string(codes[1].chopped(4).toStdString());
    }
    static void TearDownTestSuite()
    {
        delete codeA;
        delete codeB;
    }

    // Shown as the main K-line view, at the terminal's height.
    static void showAsMain(TFrm_KX &w, int width = 1600)
    {
        w.setWindowTitle("Frm_KX_M");
        w.resize(width, 900);
        w.show();
    }
    // The tick list's full load and the quote block's first price are in.
    static bool firstQuoteIn(TFrm_KX &w)
    {
        QLabel *last = w.QuoteBlock->Value("Label_Tick_New");
        return vttest::spinUntil([&] { return w.TreeList1->rowCount() > 0 && last->text() != "--"; }, kPassMs);
    }
    // The list down to the 50 rows it keeps at once (the passes trim a longer one a row each).
    static void trimTickList(TFrm_KX &w)
    {
        while (w.TreeList1->rowCount() > 50)
            w.TreeList1->AppendDeal(TTickRow(), "0");
    }
    // The time of the tick list's newest row.
    static QString newestRow(const TFrm_KX &w) { return w.TreeList1->cellText(w.TreeList1->rowCount() - 1, 0); }
    // The tick list's newest row comes to be another than `row`.
    static bool newestRowPast(TFrm_KX &w, const QString &row)
    {
        return vttest::spinUntil([&] { return w.TreeList1->rowCount() > 0 && newestRow(w) != row; }, kPassMs);
    }
    // The market steps a minute; the deals it added to the first contract's tick file.
    static int stepMarketDeals()
    {
        const QString tickFile = dir->filePath(QString::fromStdString("userdata/tick/" + *codeA + ".txt"));
        const size_t before = kline::ParseTickList(vttest::readFile(tickFile)).size();
        server->stepMarket();
        return int(kline::ParseTickList(vttest::readFile(tickFile)).size() - before);
    }

    void SetUp() override
    {
        ASSERT_NE(server, nullptr);
        theme = distinctTheme();
        data.ServerAddress = "127.0.0.1";
        data.UdpPort = server->udpPort();
        QFile g(local.filePath("zhibiao.ini"));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(kGroups);
        g.close();
        ctx.data = &data;
        ctx.theme = &theme;
        ctx.isShown = [](const std::string &) { return true; };
        ctx.contractName = [](const std::string &c) { return "name-" + c; };
        ctx.defaultCode = *codeA;
        ctx.groupsFile = local.filePath("zhibiao.ini");
    }

    static TKSeries fileBars(const std::string &period, const std::string &code, const QTemporaryDir *root = nullptr)
    {
        return parseBars(vttest::readFile(
            (root ? root : dir)->filePath(QString::fromStdString("userdata/" + period + "/" + code + ".min"))));
    }

    // Stores all but the newest `missing` bars of a contract, as the main window's store would
    // (from the suite's market, or another's).
    void store(const std::string &code, const std::string &period, size_t missing, const QTemporaryDir *root = nullptr)
    {
        TKSeries all = fileBars(period, code, root);
        ASSERT_GT(all.size(), missing + 10);
        TScopedLock lock(0);
        data.BarStore[code][period] = firstBars(all, all.size() - missing);
    }

    void ownMarket(vttest::DemoServer &own);

    static inline vttest::DemoServer *demo = nullptr;
    static inline QTemporaryDir *dir = nullptr;
    static inline dataserver::DataServer *server = nullptr;
    static inline std::string *codeA = nullptr, *codeB = nullptr;
    QTemporaryDir local;
    TThemeColors theme;
    TMainData data;
    TKlineContext ctx;
};

TEST_F(KlineWindow, PassesDrawStoredBarsThenMergeTheServersNewer)
{
    store(*codeA, "min3", 5);
    TFrm_KX w(ctx);
    showAsMain(w, 1400);
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 2; }, kPassMs));
    w.ThreadKTerminate();

    const TKSeries all = fileBars("min3", *codeA);
    const TKlinePassPtr p = w.core->Pass();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->code, *codeA);
    EXPECT_EQ(p->bars.size(), all.size()) << "the second pass appended the server's newer bars";
    EXPECT_EQ(p->bars.RawTime().back(), all.RawTime().back());
    EXPECT_EQ(w.core->Series_K->count(), int(all.size()));
    EXPECT_DOUBLE_EQ(w.core->Series_K->closeValues().back(), all.Close.back());
    EXPECT_EQ(w.core->FindSeriesByName("Series_MACD_1")->count(), int(all.size()));
    EXPECT_EQ(w.core->FindSeriesByName("Series_BDFX_3")->count(), int(all.size()));
    EXPECT_EQ(w.groupSections, (std::vector<std::string>{"ZJFX_SIX", "ZJFX_TWO"}));
    EXPECT_EQ(w.core->groupKey, "ZJFX_SIX");
    EXPECT_TRUE(w.groupButtons[1]->isVisibleTo(&w));
    EXPECT_FALSE(w.groupButtons[2]->isVisibleTo(&w));
    EXPECT_EQ(w.Label_TS_title->text(), QString::fromStdString("name-" + *codeA));
    EXPECT_DOUBLE_EQ(w.core->charts[0]->bottomAxis()->maximum(), double(all.size() - 1));
    EXPECT_DOUBLE_EQ(w.core->charts[4]->rightAxis()->minimum(), -0.5);

    const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
    QDir().mkpath(out);
    w.grab().save(out + QStringLiteral("/kline_window.png"));
}

TEST_F(KlineWindow, LiveMarketMinutesArrive)
{
    store(*codeB, "min1", 0);
    TFrm_KX w(ctx);
    w.code = *codeB;
    w.period = "min1";
    w.show();
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 2; }, kPassMs));
    const int before = w.core->Series_K->count();
    for (int i = 0; i < 3; ++i)
        server->stepMarket();
    const TKSeries now = fileBars("min1", *codeB);
    ASSERT_GT(int(now.size()), before) << "the market moved";
    ASSERT_TRUE(vttest::spinUntil(
        [&] {
            TKlinePassPtr p = w.core->Pass();
            return p && !p->barTimes.empty() && p->barTimes.back() == now.RawTime().back();
        },
        kPassMs));
    w.ThreadKTerminate();
    EXPECT_EQ(w.core->Series_K->count(), int(now.size()));
    EXPECT_DOUBLE_EQ(w.core->Series_K->closeValues().back(), now.Close.back());
}

TEST_F(KlineWindow, DerivedPeriodFoldsAppendedBaseBarsOnce)
{
    store(*codeA, "min1", 7);
    TFrm_KX w(ctx);
    w.period = "min2";
    w.periodButtons[1]->setChecked(true);
    w.show();
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 3; }, kPassMs));
    w.ThreadKTerminate();

    const TKSeries want = FoldDerivedPeriod(fileBars("min1", *codeA), "min2");
    const TKlinePassPtr p = w.core->Pass();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->bars.size(), want.size());
    EXPECT_EQ(p->bars.Time, want.Time);
    EXPECT_EQ(p->bars.RawTime(), want.RawTime());
    EXPECT_EQ(p->bars.Volume, want.Volume) << "no base bar is counted twice";
    TKSeries held;
    w.GetBars(held);
    EXPECT_EQ(held.Time, want.Time) << "the window keeps the derived bars";
}

TEST_F(KlineWindow, SwitchContractAndPeriodWhileRunning)
{
    store(*codeA, "min3", 0);
    store(*codeB, "min3", 0);
    store(*codeA, "min5", 0);
    TFrm_KX w(ctx);
    w.show();
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 1; }, kPassMs));
    double drawnMs = w.property("vtCodeDrawnMs").toDouble();
    for (int round = 0; round < 4; ++round) {
        const std::string c = round % 2 ? *codeA : *codeB;
        w.ThreadKTerminate();
        w.code = c;
        w.ThreadKStart();
        EXPECT_FALSE(w.core->Pass()) << "the old contract's pass is gone before the new one draws";
        EXPECT_EQ(w.core->Series_K->count(), 0);
        const int before = w.passCount();
        ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() > before; }, kPassMs));
        ASSERT_TRUE(w.core->Pass());
        EXPECT_EQ(w.core->Pass()->code, c);
        EXPECT_EQ(w.core->Series_K->count(), int(fileBars("min3", c).size())) << "round " << round;
        // What a script times the switch's first paint from: the new contract's first drawing.
        EXPECT_EQ(w.property("vtDrawnCode").toString().toStdString(), c);
        EXPECT_GT(w.property("vtCodeDrawnMs").toDouble(), drawnMs) << "round " << round;
        drawnMs = w.property("vtCodeDrawnMs").toDouble();
    }
    // The period button restarts only the bar worker and reloads the chart in the new period.
    const int before = w.passCount();
    w.periodButtons[3]->click();
    EXPECT_EQ(w.period, "min5");
    int checked = 0;
    for (QPushButton *b : w.periodButtons)
        checked += b->isChecked();
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(w.periodButtons[3]->isChecked());
    ASSERT_TRUE(vttest::spinUntil(
        [&] { return w.passCount() > before && w.core->Pass() && w.core->Pass()->period == "min5"; }, kPassMs));
    EXPECT_EQ(w.core->Series_K->count(), int(fileBars("min5", *codeA).size())) << "the last round showed codeA";
    EXPECT_EQ(w.property("vtCodeDrawnMs").toDouble(), drawnMs) << "a new period is not a new contract";
    w.ThreadKTerminate();
}

TEST_F(KlineWindow, GroupButtonRebuildsTheSeries)
{
    store(*codeA, "min3", 0);
    TFrm_KX w(ctx);
    w.show();
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 1; }, kPassMs));
    w.groupButtons[1]->click();
    EXPECT_EQ(w.core->groupKey, "ZJFX_TWO");
    const int before = w.passCount();
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() > before; }, kPassMs));
    EXPECT_EQ(w.core->paneCount, 2);
    EXPECT_TRUE(w.core->SeriesOf(itMACD).empty());
    EXPECT_EQ(w.core->FindSeriesByName("Series_DKX_Long")->count(), w.core->Series_K->count());
    w.ThreadKTerminate();
}

TEST_F(KlineWindow, StopDuringAHandOver)
{
    store(*codeA, "min3", 0);
    TFrm_KX w(ctx);
    std::atomic<bool> inHandOver{false};
    w.onTickPass = [&](TWorkerThread &t) {
        inHandOver = true;
        t.Synchronize([] {});
    };
    w.show();
    // The GUI thread serves no events here, so the tick worker waits in its hand-over and the bar
    // worker in its chart set-up when the stop comes.
    QElapsedTimer spin;
    spin.start();
    while (!inHandOver && spin.elapsed() < 10000)
        std::this_thread::yield();
    ASSERT_TRUE(inHandOver);
    w.ThreadKTerminate();
    EXPECT_FALSE(w.kRunning);
    EXPECT_FALSE(w.fbRunning);
    // Both start again after the stop.
    w.ThreadKStart();
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 1; }, kPassMs));
    w.close();
}

TEST_F(KlineWindow, QuoteBlockAndTickListFromTheServer)
{
    store(*codeA, "min3", 0);
    TFrm_KX w(ctx);
    showAsMain(w, 1400);
    ASSERT_TRUE(vttest::spinUntil([&] { return w.TreeList1->rowCount() > 0 && w.Label_Code->text() != ""; }, kPassMs));
    EXPECT_TRUE(w.TreeList1->isVisible());
    EXPECT_EQ(w.Label_Code->text(), QString::fromStdString(*codeA));
    // The first snapshot fills the block; the next one with a moved day volume adds a deal.
    QLabel *last = w.QuoteBlock->Value("Label_Tick_New");
    ASSERT_TRUE(vttest::spinUntil([&] { return last->text() != "--"; }, kPassMs));
    const int loaded = w.TreeList1->rowCount();
    const QString lastRow = newestRow(w);
    const int deals = stepMarketDeals();
    ASSERT_TRUE(newestRowPast(w, lastRow));
    const int n = w.TreeList1->rowCount();
    EXPECT_LE(n, loaded - 1 + deals) << "the minute's deals in, at least one old row out per pass";
    EXPECT_EQ(w.TreeList1->cellText(n - 1, 1), last->text()) << "the deal at the snapshot's last price";
    EXPECT_EQ(w.Label_FullName->text(), "") << "no code table in this context";
    w.ThreadKTerminate();
}

// Once the list has settled at 50 rows, the passes of a market standing still (several a second)
// leave its pixels alone; a new deal repaints it.
TEST_F(KlineWindow, SettledTickListRepaintsOnlyForANewDeal)
{
    store(*codeA, "min3", 0);
    TFrm_KX w(ctx);
    showAsMain(w);
    ASSERT_TRUE(firstQuoteIn(w));
    trimTickList(w); // the full load is longer than 50 rows
    vttest::PaintWatch paints;
    w.TreeList1->viewport()->installEventFilter(&paints);
    vttest::spinUntil([] { return false; }, 1000);
    paints.n = 0;
    vttest::spinUntil([] { return false; }, 2000); // three passes or more, no market step
    EXPECT_EQ(paints.n, 0) << "passes without a new deal repaint the tick list";
    const QString lastRow = newestRow(w);
    const int deals = stepMarketDeals(); // a market minute brings one deal or a few
    ASSERT_TRUE(newestRowPast(w, lastRow));
    EXPECT_TRUE(vttest::spinUntil([&] { return paints.n > 0; }, kPassMs)) << "a new deal shows";
    EXPECT_LE(w.TreeList1->rowCount(), 50 + deals);
    w.ThreadKTerminate();
}

// The tick worker hands its quote and deal steps to the GUI thread only when the snapshot line
// moved, a deal came or the list still needs its trim: the passes of a market standing still wake
// nobody, and the next market step is shown (the quote and its deal) as before.
TEST_F(KlineWindow, TickPassesOfAStillMarketHandNothingOver)
{
    store(*codeA, "min3", 0);
    TFrm_KX w(ctx);
    showAsMain(w);
    ASSERT_TRUE(firstQuoteIn(w));
    // Left to the passes, the list longer than 50 rows loses one row at each of them, seen or not.
    const int loaded = w.TreeList1->rowCount();
    ASSERT_GT(loaded, 52) << "the full load is too short to show the trim";
    ASSERT_TRUE(vttest::spinUntil([&] { return w.TreeList1->rowCount() <= loaded - 2; }, 4000))
        << "a list of more than 50 rows is trimmed at each pass";
    trimTickList(w);
    vttest::spinUntil([] { return false; }, 1500); // a hand-over sees the trimmed list
    const int handed = w.tickHandOverCount();
    vttest::spinUntil([] { return false; }, 2000); // three passes or more, no market step
    EXPECT_EQ(w.tickHandOverCount(), handed) << "passes of a market standing still woke the GUI thread";

    const QString lastRow = newestRow(w);
    server->stepMarket();
    ASSERT_TRUE(newestRowPast(w, lastRow)) << "the deal of the step is not shown";
    EXPECT_EQ(w.TreeList1->cellText(w.TreeList1->rowCount() - 1, 1), w.QuoteBlock->Value("Label_Tick_New")->text())
        << "the quote block shows the step's last price";
    EXPECT_GT(w.tickHandOverCount(), handed);
    w.ThreadKTerminate();
}

// Two tick lists of one contract on the live market; the page of one is hidden while the market
// moves two minutes. Shown again, it lists the deals of those minutes as the server's tick list has
// them, and every row of both lists reads the server's 现手 and 增仓 for that deal: none left out,
// none carrying a gap's sum.
TEST_F(KlineWindow, TickListOfAPageHiddenAWhileListsTheServersDeals)
{
    // A market of its own: its minutes do not move the suite's.
    vttest::DemoServer market;
    ASSERT_EQ(market.start(3, 1), "");
    data.UdpPort = market.server->udpPort();
    const std::string code =
        QDir(market.dir.filePath("userdata/min3")).entryList({"*.min"}, QDir::Files, QDir::Name).value(0).chopped(4).toStdString();
    ASSERT_FALSE(code.empty());
    ctx.defaultCode = code;
    const QString tickFile = market.dir.filePath(QString::fromStdString("userdata/tick/" + code + ".txt"));
    auto serverDeals = [&] { return kline::ParseTickList(vttest::readFile(tickFile)); };
    // One market minute in which the contract trades.
    auto tradeOneMinute = [&] {
        const size_t before = serverDeals().size();
        for (int guard = 0; guard < 2000 && serverDeals().size() == before; ++guard)
            market.server->stepMarket();
        ASSERT_GT(serverDeals().size(), before) << "the contract did not trade";
    };
    TFrm_KX shown(ctx), hidden(ctx);
    shown.setWindowTitle("Frm_KX_M");
    hidden.setWindowTitle("Frm_KX_YM1");
    for (TFrm_KX *w : {&shown, &hidden}) {
        w->resize(1400, 900);
        w->show();
        ASSERT_TRUE(firstQuoteIn(*w));
    }
    // Whether a list's rows are the server's newest deals, row for row.
    auto listsTheServersDeals = [&](TFrm_KX &w, std::string *why = nullptr) {
        const std::vector<TTickRow> deals = serverDeals();
        const TKlineTickList &list = *w.TreeList1;
        const int n = list.rowCount();
        if (n == 0 || size_t(n) > deals.size())
            return false;
        for (int r = 0; r < n; ++r) {
            const TTickRow &d = deals[deals.size() - size_t(n) + size_t(r)];
            const QString time = QString::fromStdString(d.time.substr(0, 2) + ":" + d.time.substr(2, 2) + ":" +
                                                        d.time.substr(4, 2));
            const bool same = list.cellText(r, 0) == time && list.cellText(r, 1).toDouble() == d.price &&
                              list.cellText(r, 2) == QString::number(d.volume) &&
                              list.cellText(r, 3) == QString::number(d.oiChange) &&
                              list.cellText(r, 4) == QString::fromStdString(d.nature);
            if (!same) {
                if (why)
                    *why = "row " + std::to_string(r) + " of " + std::to_string(n) + " reads " +
                           (list.cellText(r, 0) + " " + list.cellText(r, 1) + " " + list.cellText(r, 2) + " " +
                            list.cellText(r, 3) + " " + list.cellText(r, 4))
                               .toStdString() +
                           ", the server's deal " + d.time + " " + vt::floatToStr(d.price) + " " +
                           std::to_string(d.volume) + " " + std::to_string(d.oiChange) + " " + d.nature;
                return false;
            }
        }
        return true;
    };
    auto expectServersDeals = [&](TFrm_KX &w, const char *what) {
        const bool same = vttest::spinUntil([&] { return listsTheServersDeals(w); }, 20000);
        std::string why;
        listsTheServersDeals(w, &why);
        EXPECT_TRUE(same) << what << ": " << why;
    };
    tradeOneMinute();
    expectServersDeals(shown, "on screen");
    expectServersDeals(hidden, "on screen");

    hidden.hide();
    tradeOneMinute();
    tradeOneMinute();
    expectServersDeals(shown, "on screen while the other page was hidden");
    hidden.show();
    expectServersDeals(hidden, "shown again after two minutes hidden");
    expectServersDeals(shown, "on screen all along");
    shown.ThreadKTerminate();
    hidden.ThreadKTerminate();
}

TEST_F(KlineWindow, FullWindowWithTheCrosshairOn)
{
    store(*codeA, "min3", 0);
    ctx.priceFormat = [](const std::string &) { return std::string("0"); }; // as the terminal gives it
    TFrm_KX w(ctx);
    showAsMain(w);
    ASSERT_TRUE(vttest::spinUntil(
        [&] {
            return w.passCount() >= 2 && w.QuoteBlock->Value("Label_Tick_New")->text() != "--" &&
                   w.TreeList1->rowCount() > 0;
        },
        kPassMs));
    w.ThreadKTerminate();
    // A double click on the main pane, then the mouse over the MACD pane.
    TChart *m = w.core->charts[0];
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(200, 100), m->mapToGlobal(QPointF(200, 100)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m, &dbl);
    ASSERT_TRUE(w.core->CrosshairOn());
    EXPECT_TRUE(w.Panel_TS->isVisible());
    TChart *f1 = w.core->charts[1];
    const QPoint at(f1->chartRect().left() + f1->chartRect().width() / 2, f1->chartRect().center().y());
    QMouseEvent move(QEvent::MouseMove, QPointF(at), f1->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f1, &move);
    const int bar = w.core->CursorBar();
    ASSERT_GE(bar, 0);
    for (int p = 0; p < w.core->paneCount; ++p)
        EXPECT_NEAR(w.core->cursorTools[size_t(p)]->xValue(), w.core->cursorTools[1]->xValue(), 0.1) << "pane " << p;
    EXPECT_EQ(w.Panel_TS->Value("Label_TS_close")->text(),
              QString::fromStdString(vt::formatFloat(w.priceFormat(), w.core->Pass()->bars.Close[size_t(bar)])));
    // The tip panel stands on the charts: what shows at any of its points is the panel, not a line.
    for (const QPoint &p : {w.Panel_TS->rect().center(), QPoint(4, w.Panel_TS->height() - 4)}) {
        const QWidget *top = w.childAt(w.Panel_TS->mapTo(&w, p));
        EXPECT_TRUE(top == w.Panel_TS || w.Panel_TS->isAncestorOf(top))
            << "the panel is under " << (top ? top->objectName().toStdString() : "nothing");
    }
    // The price and time tags on the axes: the labels they meet give way, wherever they stand.
    for (int y : {m->chartRect().top() + 7, m->chartRect().center().y(), m->chartRect().center().y() + 3,
                  m->chartRect().bottom() - 9}) {
        SCOPED_TRACE(y);
        const QPoint on(m->chartRect().left() + 300, y);
        QMouseEvent over(QEvent::MouseMove, QPointF(on), m->mapToGlobal(QPointF(on)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(m, &over);
        ASSERT_TRUE(w.core->Label_Y->isVisible());
        vttest::expectLegible(&w, "K-line with the crosshair");
    }
    const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
    QDir().mkpath(out);
    w.grab().save(out + QStringLiteral("/kline_window_full.png"));
}

TEST_F(KlineWindow, StopAndSwitchWhileTheServerIsSilent)
{
    vttest::SilentUdpServer silent;
    data.UdpPort = silent.port();
    store(*codeA, "min3", 0);
    store(*codeB, "min3", 0);
    auto *w = new TFrm_KX(ctx);
    w->show();
    // Both workers now wait on the server: the tick worker for its list, the bar worker from its second pass.
    ASSERT_TRUE(vttest::spinUntil([&] { return w->passCount() >= 1; }, kPassMs));
    ASSERT_TRUE(vttest::spinUntil([&] { return silent.received(); }, 5000)) << "no request reached the server";
    QThread::msleep(300);
    QElapsedTimer t;
    t.start();
    w->ThreadKTerminate();
    w->code = *codeB;
    const int before = w->passCount();
    w->ThreadKStart();
    EXPECT_LT(t.elapsed(), 400) << "switching the contract waited for a request's time-out";
    ASSERT_TRUE(vttest::spinUntil([&] { return w->passCount() > before; }, kPassMs));
    EXPECT_EQ(w->core->Pass()->code, *codeB);
    QThread::msleep(300);
    t.restart();
    w->close();
    EXPECT_LT(t.elapsed(), 400) << "closing the window waited for a request's time-out";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(KlineWindow, EmptyStoreDrawsNothingAndLogsOnce)
{
    const std::string log = local.filePath("error.log").toStdString();
    vt::setErrorLogPath(log);
    TFrm_KX w(ctx);
    w.code = "zz9999";
    w.show();
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 3; }, kPassMs));
    w.ThreadKTerminate();
    EXPECT_EQ(w.core->Series_K->count(), 0);
    EXPECT_EQ(data.BarStore.count("zz9999"), 0u) << "the set-up never inserts into the store";
    vt::setErrorLogPath("");
    const std::string text = vttest::readFile(log);
    size_t n = 0;
    for (size_t pos = text.find("<kline - threadk> 01"); pos != std::string::npos;
         pos = text.find("<kline - threadk> 01", pos + 1))
        ++n;
    EXPECT_EQ(n, 1u) << text;
}

// The server is down when the window starts (its store holds nothing for the contract); once a
// server answers on that port, the window loads the whole history by itself, in the shown period
// and after a period switch to one the store never held.
TEST_F(KlineWindow, EmptyStoreLoadsTheWholeHistoryOnceTheServerAnswers)
{
    int port = 0;
    {
        // A loopback port nothing listens on (taken and given back).
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        ::close(fd);
    }
    data.UdpPort = port;
    TFrm_KX w(ctx);
    w.period = "min1";
    w.show();
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 3; }, kPassMs));
    EXPECT_EQ(w.core->Series_K->count(), 0) << "nothing to show while the server is down";

    dataserver::Options so;
    so.root = dir->path().toStdString();
    so.httpPort = so.tcpPort = 0;
    so.udpPort = port;
    dataserver::DataServer back(so);
    std::string error;
    ASSERT_TRUE(back.start(&error)) << error;
    const TKSeries all = fileBars("min1", *codeA);
    ASSERT_FALSE(all.empty());
    ASSERT_TRUE(vttest::spinUntil([&] { return w.core->Series_K->count() == int(all.size()); }, kPassMs))
        << w.core->Series_K->count() << " of " << all.size();
    TKSeries held;
    w.GetBars(held);
    EXPECT_EQ(held.RawTime(), all.RawTime());
    EXPECT_EQ(held.Close, all.Close);

    w.periodButtons[3]->click(); // min5: the store never held it either
    const TKSeries five = fileBars("min5", *codeA);
    ASSERT_TRUE(vttest::spinUntil(
        [&] {
            const TKlinePassPtr p = w.core->Pass();
            return p && p->period == "min5" && w.core->Series_K->count() == int(five.size());
        },
        kPassMs));
    w.ThreadKTerminate();
    EXPECT_EQ(data.BarStore.count(*codeA), 0u) << "the window never writes the main window's store";
}

namespace {
// Whether an image holds a pixel far (in grey level) from the colour at its top-left corner.
bool hasContrast(const QImage &img)
{
    const int bg = qGray(img.pixel(0, 0));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (std::abs(qGray(img.pixel(x, y)) - bg) > 80)
                return true;
    return false;
}
} // namespace

// Readable window: buttons in the theme's text colour and the pressed ones inverted, value labels
// that fit their area in the contract's decimals, a tick-list header that fits, the contract name
// beside a longer main-pane title, and no money scales left on a pane after a group switch.
TEST_F(KlineWindow, ReadableControlsLabelsAndGroupSwitch)
{
    QFile g(local.filePath("groups3.ini"));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(kGroups);
    g.write("[ZJFX_DKX]\r\nNameStr=dkx\r\nchartCount=4\r\nIndicators0=itDKX::18::\r\nIndicators1=itMACD::12,26,9::\r\n"
            "Indicators2=itVOL::5::\r\nIndicators3=itBDFX\r\n");
    g.close();
    ctx.groupsFile = local.filePath("groups3.ini");
    store(*codeA, "min3", 0);
    for (const char *format : {"0", "0.00"}) {
        SCOPED_TRACE(format);
        ctx.priceFormat = [format](const std::string &) { return std::string(format); };
        TFrm_KX w(ctx);
        w.resize(1000, 700);
        w.show();
        ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 2; }, kPassMs));

        // Buttons: text differs from the panel; the pressed period stands out from the strip.
        int buttons = 0;
        for (QPushButton *b : w.findChildren<QPushButton *>()) {
            if (!b->isVisibleTo(&w) || b->text().isEmpty())
                continue;
            ++buttons;
            // As it shows on its strip: the button's own ground is transparent.
            EXPECT_TRUE(hasContrast(b->parentWidget()->grab(b->geometry()).toImage())) << b->objectName().toStdString();
        }
        EXPECT_GE(buttons, 14);
        QPushButton *pressed = w.periodButtons[2];
        ASSERT_TRUE(pressed->isChecked());
        const QImage strip = w.Panel_KX_Top_Left->grab().toImage();
        const QImage down = pressed->grab().toImage();
        EXPECT_GT(std::abs(qGray(down.pixel(1, 1)) - qGray(strip.pixel(strip.width() - 1, 1))), 80)
            << "the pressed button's face is not the strip's";

        // Value labels: every label text fits the right-axis area of its pane; prices in the
        // contract's decimals, volumes whole.
        w.core->repaint();
        for (int p = 0; p < TKlineCore::kPanes; ++p) {
            TChart *c = w.core->charts[size_t(p)];
            if (!c->isVisibleTo(&w) || c->seriesCount() == 0)
                continue;
            TChartAxis *a = c->rightAxis();
            const QFontMetrics fm(a->labelsFont().font);
            ASSERT_FALSE(a->labelValues().empty()) << p;
            for (double v : a->labelValues()) {
                const QString text = chartFormatFloat(a->valueFormat(), v);
                EXPECT_LE(fm.horizontalAdvance(text), a->labelsSize()) << p << " " << text.toStdString();
                if (p == 0 && std::string(format) == "0") {
                    EXPECT_FALSE(text.contains('.') || text.contains(',')) << text.toStdString();
                }
                if (p == 0 && std::string(format) == "0.00") {
                    EXPECT_EQ(text.size() - text.indexOf('.'), 3) << text.toStdString();
                }
                if (IndicatorIdOfPane(w.core->indicatorGroups, w.core->groupKey, p) == itVOL) {
                    EXPECT_FALSE(text.contains('.')) << text.toStdString();
                }
            }
            EXPECT_EQ(a->labelsSize(), w.core->charts[0]->rightAxis()->labelsSize()) << "panes aligned";
        }

        // Tick list: every header text fits its column.
        const QFontMetrics tfm(w.TreeList1->font());
        const char *captions[5] = {"时间", "价格", "现手", "增仓", "性质"};
        for (int c = 0; c < 5; ++c)
            EXPECT_GE(w.TreeList1->columnWidth(c), tfm.horizontalAdvance(QString::fromUtf8(captions[c])) + 4) << c;

        // Candles stay inside the price pane's plot.
        {
            TChart *m = w.core->charts[0];
            // The chart's own drawing, without the legend strips on it (a legend may share a colour
            // with the candles: the built-in theme's fourth line is its falling colour).
            QImage img(m->size(), QImage::Format_RGB32);
            m->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            const QColor candle[4] = {theme.kup_color, theme.kdown_color, theme.kup_color2, theme.kdown_color2};
            for (int y = 0; y < m->chartRect().top(); ++y)
                for (int x = m->chartRect().left(); x <= m->chartRect().right(); ++x)
                    for (const QColor &k : candle)
                        ASSERT_NE(img.pixelColor(x, y), k) << "candle drawn above the plot at " << x << "," << y;
        }

        // Group switch: the money pane of the first group leaves no scales behind; the contract
        // name sits after the longer title of the new group's main pane.
        const int before = w.passCount();
        w.groupButtons[2]->click();
        ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() > before + 1 && w.core->groupKey == "ZJFX_DKX"; }, kPassMs));
        for (int p = 0; p < TKlineCore::kPanes; ++p)
            for (int k = 0; k < w.core->charts[size_t(p)]->customAxisCount(); ++k)
                EXPECT_FALSE(w.core->charts[size_t(p)]->customAxis(k)->visible()) << p << " " << k;
        EXPECT_GT(w.Label_M_JC->x(), w.core->titleLabels[0]->geometry().right()) << "contract name over the title";
        EXPECT_TRUE(w.core->titleLabels[0]->text().startsWith(QString::fromUtf8("多空线")));
        if (std::string(format) == "0") {
            const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
            w.grab().save(out + QStringLiteral("/kline_window_readable.png"));
        }
        w.ThreadKTerminate();
    }
}

// Daily bars end at 15:00: their bottom axis reads dates, the first bar in view and the newest one
// (and a month's first bar) each with its month and day, none with a time of day.
TEST_F(KlineWindow, DailyPeriodLabelsItsBottomAxisByDate)
{
    store(*codeA, "day", 0);
    store(*codeA, "min3", 0);
    TFrm_KX w(ctx);
    showAsMain(w);
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 1; }, kPassMs));
    QApplication::processEvents();
    vttest::expectLegible(&w, "3-minute K-line");
    w.periodButtons[7]->click();
    ASSERT_TRUE(vttest::spinUntil([&] { return w.core->Pass() && w.core->Pass()->period == "day" && w.passCount() >= 3; },
                                  kPassMs));
    w.ThreadKTerminate();
    QApplication::processEvents();

    const TKlinePassPtr p = w.core->Pass();
    TChart *last = w.core->charts[size_t(w.core->paneCount - 1)];
    ASSERT_TRUE(last->bottomAxis()->visible());
    const int from = std::max(0, int(std::ceil(last->bottomAxis()->minimum())));
    const int to = std::min(int(p->barTimes.size()) - 1, int(last->bottomAxis()->maximum()));
    ASSERT_LT(from, to);
    const QRegularExpression date(QStringLiteral("^ *\\d\\d/\\d\\d$"));
    std::vector<QString> labels;
    for (int i = from; i <= to; ++i) {
        QString text = QString::fromStdString(p->barTimes[size_t(i)]);
        last->onGetAxisLabel(last->bottomAxis(), nullptr, i, text);
        if (text.isEmpty())
            continue;
        EXPECT_TRUE(date.match(text).hasMatch()) << "bar " << i << ": " << text.toStdString();
        labels.push_back(text);
    }
    ASSERT_GE(labels.size(), 2u) << "the first bar in view and the newest";
    const std::string &newest = p->barTimes.back();
    EXPECT_EQ(labels.back().toStdString(), newest.substr(2, 2) + "/" + newest.substr(4, 2));
    vttest::expectLegible(&w, "daily K-line");
    w.grab().save(QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output/kline_window_day.png"));
}

// The bar-information panel at the size the K-line page has in the smallest main window (1024 x 600
// with the side panel open): shown with the crosshair, it first stands on the price pane's plot
// right of the level prices written at the pane's left end, so none of them is printed over; once
// dragged it keeps its place through the next show.
// Where the level prices find room depends on the lines at the pane's left end, so on the bars
// shown: the demo data's own, from a market of the case's own (the suite's moves on with every
// case that steps it).
void KlineWindow::ownMarket(vttest::DemoServer &own)
{
    ASSERT_EQ(own.start(20, 2, -1), "");
    data.UdpPort = own.server->udpPort();
}

TEST_F(KlineWindow, TipPanelFirstStandsClearOfTheLevelPrices)
{
    vttest::DemoServer own;
    ownMarket(own);
    ASSERT_FALSE(HasFatalFailure());
    store(*codeA, "min3", 0, &own.dir);
    TFrm_KX w(ctx);
    showAsMain(w);
    w.resize(510, 507);
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 1; }, kPassMs));
    w.ThreadKTerminate();
    QApplication::processEvents();
    TChart *m = w.core->charts[0];
    m->layoutAxes();
    const double lo = m->rightAxis()->minimum(), hi = m->rightAxis()->maximum();
    ASSERT_LT(lo, hi);
    // A level every tenth of the pane's height, each written at the pane's left end.
    std::vector<double> levels;
    for (int i = 0; i < 10; ++i)
        levels.push_back(lo + (hi - lo) * (i + 0.5) / 10);
    data.YlzcLevels[codeA->substr(0, 2)] = levels;
    m->invalidate();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(200, 100), m->mapToGlobal(QPointF(200, 100)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m, &dbl);
    ASSERT_TRUE(w.Panel_TS->isVisible());
    vt::TextLayoutRecorder::start();
    (void)w.grab();
    vt::TextLayoutRecorder::stop();
    const QRect panel(m->mapFrom(&w, w.Panel_TS->pos()), w.Panel_TS->size());
    int written = 0;
    for (const vt::DrawnText &t : vt::TextLayoutRecorder::texts()) {
        if (t.owner != m || t.rect.left() != 8)
            continue;
        ++written;
        EXPECT_FALSE(panel.intersects(t.rect)) << "the level price " << t.text.toStdString() << " under the panel";
    }
    EXPECT_GE(written, 5) << "the level prices are written";
    EXPECT_TRUE(m->chartRect().contains(QRect(panel.topLeft(), QSize(1, 1)))) << "it stands on the plot";
    w.grab().save(QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output/kline_tip_small.png"));

    // Dragged to the left edge, it stays there when the crosshair comes back.
    auto send = [&](QEvent::Type type, QPoint pos) {
        QMouseEvent e(type, pos, w.Panel_TS->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.Panel_TS, &e);
    };
    send(QEvent::MouseButtonPress, {10, 10});
    send(QEvent::MouseMove, {-500, 10});
    send(QEvent::MouseButtonRelease, {0, 0});
    const QPoint dragged = w.Panel_TS->pos();
    EXPECT_EQ(dragged.x(), 0);
    QApplication::sendEvent(m, &dbl);
    EXPECT_FALSE(w.Panel_TS->isVisible());
    QApplication::sendEvent(m, &dbl);
    ASSERT_TRUE(w.Panel_TS->isVisible());
    EXPECT_EQ(w.Panel_TS->pos(), dragged);
}

// The price pane's own texts at the terminal's size: support and resistance prices at the bottom
// of the pane, crowded together and under the last-price marker, and the gold lines' prices at
// every marked top and bottom, in the 3-minute and the daily period. Each stands whole inside the
// pane and apart from every other text, or is left out.
TEST_F(KlineWindow, LevelAndGoldLinePricesAtTheTerminalsSize)
{
    vttest::DemoServer own;
    ownMarket(own);
    ASSERT_FALSE(HasFatalFailure());
    store(*codeA, "min3", 0, &own.dir);
    store(*codeA, "day", 0, &own.dir);
    TFrm_KX w(ctx);
    showAsMain(w);
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 1; }, kPassMs));
    w.ShowGoldLines(true);
    TChart *m = w.core->charts[0];
    for (int period : {2, 7}) {
        SCOPED_TRACE(period);
        if (period != 2) {
            w.periodButtons[size_t(period)]->click();
            ASSERT_TRUE(vttest::spinUntil(
                [&] { return w.core->Pass() && w.core->Pass()->period == "day" && w.passCount() >= 3; }, kPassMs));
        }
        w.ThreadKTerminate();
        QApplication::processEvents();
        m->layoutAxes();
        const double lo = m->rightAxis()->minimum(), hi = m->rightAxis()->maximum();
        ASSERT_LT(lo, hi);
        const double last = w.core->Series_K->closeValues().back(), step = (hi - lo) / 400;
        // The pane's lowest price (its text would reach past the pane), three within a few pixels
        // of each other, and the last price.
        data.YlzcLevels[codeA->substr(0, 2)] = {lo, (lo + hi) / 2, (lo + hi) / 2 + step, (lo + hi) / 2 + 2 * step, last};
        m->invalidate();
        vttest::expectLegible(&w, period == 2 ? "3-minute K-line with levels" : "daily K-line with levels");

        const QString lowest = QString::fromStdString(vt::formatFloat(w.priceFormat(), lo));
        int levels = 0, gold = 0;
        for (const vt::DrawnText &t : vt::TextLayoutRecorder::texts()) {
            if (t.owner != m)
                continue;
            if (t.rect.left() == 8) {
                ++levels;
                EXPECT_TRUE(m->rect().contains(t.rect)) << t.text.toStdString();
            } else if (t.rect.left() > m->chartRect().left() && t.rect.right() < m->chartRect().right()) {
                ++gold;
            }
            if (t.text == lowest && t.rect.left() == 8) {
                EXPECT_LE(t.rect.bottom(), m->height() - 1) << "the lowest level's price is cut at the pane's bottom";
            }
        }
        EXPECT_GE(levels, 2) << "the lowest and the middle levels are written";
        EXPECT_LE(levels, 4) << "of the three crowded levels one at least gives way";
        EXPECT_GE(gold, 1) << "gold-line prices";
        w.ThreadKStart();
    }
    w.ThreadKTerminate();
    w.grab().save(QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output/kline_window_levels.png"));
}

// The daily period opened on bars stored before the market moved on: the newest candle, the
// last-price marker that stands on it and the quote block come to one price and keep to it as the
// market moves, without waiting out the bar worker's pause (here the ten seconds of a window not on
// the page in front, so that a pass on its own pace comes too late).
TEST_F(KlineWindow, DailyNewestBarAndTheQuoteShowOnePrice)
{
    store(*codeA, "day", 0);
    store(*codeA, "min3", 0);
    for (int i = 0; i < 6; ++i)
        server->stepMarket(); // the store falls behind the server, as it does after sign-in
    ctx.isShown = [](const std::string &) { return false; };
    TFrm_KX w(ctx);
    showAsMain(w);
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 1; }, kPassMs));
    w.periodButtons[7]->click();
    auto onePrice = [&] {
        const TKlinePassPtr p = w.core->Pass();
        const double quote = w.property("vtQuotePrice").toDouble();
        return p && p->period == "day" && quote > 0 && w.core->Series_K->count() > 0 &&
               w.core->Series_K->closeValues().back() == quote && w.property("vtLastBarClose").toDouble() == quote;
    };
    ASSERT_TRUE(vttest::spinUntil([&] { return w.core->Pass() && w.core->Pass()->period == "day"; }, kPassMs));
    EXPECT_TRUE(vttest::spinUntil(onePrice, 6000)) << "the stored candle stays beside the quote";
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        server->stepMarket();
        const double now = fileBars("day", *codeA).Close.back();
        EXPECT_TRUE(vttest::spinUntil([&] { return onePrice() && w.property("vtQuotePrice").toDouble() == now; }, 6000));
        EXPECT_DOUBLE_EQ(w.core->Pass()->bars.Close.back(), now) << "the indicators are computed with it";
    }
    w.ThreadKTerminate();
}

// A contract picked elsewhere in the main window (the keyboard wizard leaves the focus in its search
// box) while the crosshair is on: the arrow keys still step the crosshair.
TEST_F(KlineWindow, ArrowKeysReachTheCrosshairAfterAContractSwitch)
{
    store(*codeA, "min3", 0);
    store(*codeB, "min3", 0);
    QWidget main;
    main.resize(1400, 900);
    auto *search = new QLineEdit(&main);
    search->setObjectName("Edit_JPJL");
    search->setGeometry(0, 0, 116, 22);
    auto *w = new TFrm_KX(ctx, &main);
    w->setWindowTitle("Frm_KX_M");
    w->setGeometry(0, 30, 1400, 870);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    ASSERT_TRUE(vttest::spinUntil([&] { return w->passCount() >= 1 && w->core->Series_K->count() > 0; }, kPassMs));
    w->core->ToggleCrosshair();
    ASSERT_TRUE(w->core->CrosshairOn());
    search->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), search);

    w->ThreadKTerminate();
    w->code = *codeB;
    w->ThreadKStart();
    ASSERT_TRUE(vttest::spinUntil([&] { return w->core->Pass() && w->core->Pass()->code == *codeB; }, kPassMs));
    const int bar = w->core->CursorBar();
    ASSERT_GT(bar, 0);
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Left}) {
        QKeyEvent key(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &key);
    }
    EXPECT_EQ(w->core->CursorBar(), bar - 2) << "the keys reach the crosshair";
    EXPECT_EQ(w->property("vtCrosshairIndex").toInt(), bar - 2);
    EXPECT_EQ(w->property("vtCode").toString().toStdString(), *codeB);
    EXPECT_EQ(w->objectName(), "Frm_KX_M") << "the form is known by its instance name";
    w->ThreadKTerminate();
}

// A click on a period button leaves the keyboard with the chart: Left and Right go on stepping the
// crosshair bar by bar instead of walking a focus frame along the buttons. No button of the
// window's strips takes the focus from the chart.
TEST_F(KlineWindow, ArrowKeysStepTheCrosshairAfterAPeriodButton)
{
    store(*codeA, "min3", 0);
    store(*codeA, "min15", 0);
    TFrm_KX w(ctx);
    w.resize(1400, 870);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 1 && w.core->Series_K->count() > 0; }, kPassMs));
    TChart *chart = w.core->charts[0];
    QTest::mouseClick(chart, Qt::LeftButton, {}, chart->rect().center());
    ASSERT_EQ(QApplication::focusWidget(), chart);

    const int before = w.passCount();
    QTest::mouseClick(w.periodButtons[5], Qt::LeftButton); // 15分
    ASSERT_EQ(w.period, "min15");
    ASSERT_TRUE(vttest::spinUntil(
        [&] { return w.passCount() > before && w.core->Pass() && w.core->Pass()->period == "min15"; }, kPassMs));
    EXPECT_EQ(QApplication::focusWidget(), chart) << "the period button took the keyboard";
    if (!w.core->CrosshairOn())
        w.core->ToggleCrosshair();
    const int bar = w.core->CursorBar();
    ASSERT_GT(bar, 1);
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Right}) {
        QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        QTest::keyClick(to, k);
    }
    EXPECT_EQ(w.core->CursorBar(), bar - 1) << "the keys step the crosshair";
    for (QAbstractButton *b : w.findChildren<QAbstractButton *>())
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->objectName().toStdString();
    w.ThreadKTerminate();
}

// A theme change and back on an open K-line, a hidden one and one built after each change: every
// series of every pane, its legend and the last points drawn take the new set, and the open, the
// hidden and the new window draw alike; no control of the open or the hidden window (the quote
// block's rising and falling prices included) keeps a colour of the set before.
TEST_F(KlineWindow, ThemeChangeRecoloursEverySeriesAndLegend)
{
    store(*codeA, "min3", 0);
    // The built-in set and every colour of it turned around: no colour of one is in the other.
    const TThemeColors first = distinctTheme(), second = vttest::turnedAround(first);
    theme = first;
    TFrm_KX open(ctx), hidden(ctx);
    for (TFrm_KX *w : {&open, &hidden}) {
        w->resize(1400, 900);
        w->show();
    }
    ASSERT_TRUE(vttest::spinUntil(
        [&] {
            return open.passCount() >= 1 && hidden.passCount() >= 1 &&
                   open.QuoteBlock->Value("Label_Tick_New")->text() != "--" &&
                   hidden.QuoteBlock->Value("Label_Tick_New")->text() != "0";
        },
        kPassMs));
    hidden.hide();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "to the turned set" : "back to the built-in set");
        const TThemeColors before = theme;
        theme = round == 0 ? second : first;
        open.ApplyTheme();
        hidden.ApplyTheme();
        vttest::expectThemeFollowed(before, theme, &hidden, "the hidden K-line");
        vttest::expectThemeFollowed(before, theme, &open, "the open K-line");
        TFrm_KX fresh(ctx);
        fresh.resize(1400, 900);
        fresh.show();
        ASSERT_TRUE(vttest::spinUntil([&] { return fresh.passCount() >= 1 && fresh.core->Pass(); }, kPassMs));
        hidden.show();
        QApplication::processEvents();
        int compared = 0;
        for (TFrm_KX *w : {&open, &hidden}) {
            SCOPED_TRACE(w == &open ? "open" : "hidden");
            for (int p = 0; p < w->core->paneCount; ++p) {
                TChart *c = w->core->charts[size_t(p)];
                // The value axis' ticks with its line, never the toolkit's black.
                EXPECT_EQ(c->rightAxis()->ticksPen().color, theme.chart_axis_color) << "pane " << p;
                for (int k = 0; k < c->seriesCount(); ++k) {
                    TChartSeries *s = c->series(k);
                    const TChartSeries *f = fresh.core->FindSeriesByName(s->name());
                    ASSERT_NE(f, nullptr) << s->name().toStdString();
                    EXPECT_EQ(s->color(), f->color()) << s->name().toStdString();
                    EXPECT_EQ(s->pen().color, f->pen().color) << s->name().toStdString();
                    if (s->count() > 0 && f->count() > 0) {
                        EXPECT_EQ(s->valueColor(s->count() - 1), f->valueColor(f->count() - 1)) << s->name().toStdString();
                    }
                    ++compared;
                    QLabel *l = k < 10 ? w->core->legendLabels[size_t(p)][size_t(k)] : nullptr;
                    if (l && l->isVisibleTo(w)) {
                        EXPECT_EQ(l->palette().color(QPalette::WindowText), s->color())
                            << "legend of " << s->name().toStdString();
                    }
                }
            }
        }
        EXPECT_GT(compared, 20);
        const TChartSeries *ma5 = open.core->FindSeriesByName("Series_KMA_1");
        ASSERT_NE(ma5, nullptr);
        EXPECT_EQ(ma5->color(), theme.series_line1) << "MA5";
        EXPECT_EQ(open.core->FindSeriesByName("Series_MACD_1")->color(), theme.label_bt_white) << "快线";
        int slot = 0;
        while (slot < open.core->charts[0]->seriesCount() && open.core->charts[0]->series(slot) != ma5)
            ++slot;
        ASSERT_LT(slot, 10);
        EXPECT_EQ(open.core->legendLabels[0][size_t(slot)]->palette().color(QPalette::WindowText), theme.series_line1);
        hidden.hide();
        fresh.ThreadKTerminate();
    }
    // From the classic theme, whose own keys are pure red, fuchsia and green, to the black one: the
    // candles and the divergence bars, drawn only in the rising and falling colours, keep nothing
    // of it.
    const TThemeColors classic = LoadThemeColors("cfg//classic_theme.ini");
    const TThemeColors black = LoadThemeColors("cfg//dark_theme.ini");
    for (const TThemeColors *set : {&classic, &black}) {
        theme = *set;
        open.ApplyTheme();
        hidden.ApplyTheme();
    }
    vttest::expectThemeFollowed(classic, black, &hidden, "the hidden K-line, classic to black");
    vttest::expectThemeFollowed(classic, black, &open, "the open K-line, classic to black");
    open.ThreadKTerminate();
    hidden.ThreadKTerminate();
}

// The K-line page at the smallest main window (1024 x 600: the page gets what the title bar, the
// tool bars, the page tabs, the status bar and the side panel leave, 257 x 89 pixels): period
// buttons side by side, the quote block's values shown, the tick list's columns whole, and every
// text legible.
TEST_F(KlineWindow, LegibleAtTheSmallestMainWindowAndOnACompositePage)
{
    store(*codeA, "min3", 0);
    ctx.priceFormat = [](const std::string &) { return std::string("0"); };
    // Docked as the main window docks its views: the page's size, whatever the form would like.
    QWidget page;
    auto *dock = new QVBoxLayout(&page);
    dock->setContentsMargins(0, 0, 0, 0);
    TFrm_KX &w = *new TFrm_KX(ctx, &page);
    w.setWindowTitle("Frm_KX_M");
    w.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    dock->addWidget(&w);
    page.resize(1024 - 257, 600 - 89);
    page.show();
    ASSERT_TRUE(vttest::spinUntil(
        [&] {
            return w.passCount() >= 2 && w.QuoteBlock->Value("Label_Tick_New")->text() != "0" && w.TreeList1->rowCount() > 0;
        },
        kPassMs));
    w.ThreadKTerminate();
    QApplication::processEvents();
    const QString out = QStringLiteral(VT_BINARY_DIR) + QStringLiteral("/test-output");
    QDir().mkpath(out);
    // The main page at the smallest main window, and a composite page's K-line at 1366 x 768.
    const struct {
        const char *where, *picture;
        QSize size;
    } rooms[] = {{"K-line at the smallest main window", "kline_window_small.png", {1024 - 257, 600 - 89}},
                 {"K-line of a composite page at 1366 x 768", "kline_window_composite.png", {666, 684}},
                 // The combined pages' K-line column (six tenths of the page) at the window the
                 // terminal opens at on 1366 x 768 (1229 x 691), and at the smallest main window.
                 {"K-line of a composite page at the default window", "kline_window_composite_default.png", {583, 607}},
                 {"K-line of a composite page at the smallest window", "kline_window_composite_small.png", {460, 511}}};
    for (const auto &room : rooms) {
        SCOPED_TRACE(room.where);
        page.resize(room.size);
        for (int round = 0; round < 5; ++round) // the strip leaves out what has no room, the column takes its place
            QApplication::processEvents();
        QPushButton *before = nullptr;
        for (QPushButton *b : w.periodButtons) {
            if (!b->isVisibleTo(&w))
                continue;
            if (before) {
                EXPECT_LE(before->geometry().right(), b->geometry().left())
                    << before->text().toStdString() << " and " << b->text().toStdString() << " overlap";
            }
            before = b;
        }
        // The strip's buttons keep their captions' room and their order: none squeezed onto the next.
        int right = -1;
        for (QPushButton *b : w.findChild<QWidget *>("Panel_KX_Top")->findChildren<QPushButton *>()) {
            if (!b->isVisibleTo(&w))
                continue;
            const QRect at(b->mapTo(&w, QPoint(0, 0)), b->size());
            EXPECT_GE(b->width(), QFontMetrics(b->font()).horizontalAdvance(b->text())) << b->objectName().toStdString();
            // Also under the pointer, whose hover frame takes a pixel each side of the caption.
            b->setAttribute(Qt::WA_UnderMouse, true);
            vt::audit::MeasuredText hovered;
            if (vt::audit::measureWidgetText(b, &w, hovered)) {
                EXPECT_TRUE(hovered.fits) << b->objectName().toStdString() << " under the pointer: needs "
                                          << hovered.need.width() << " px, has " << hovered.room.width();
            }
            b->setAttribute(Qt::WA_UnderMouse, false);
            EXPECT_LE(at.right(), w.Panel_Right->isVisible() ? w.Panel_Right->x() : w.width())
                << b->objectName().toStdString() << " runs into the right-hand column";
            right = std::max(right, at.right());
        }
        EXPECT_GE(right, 0);
        EXPECT_TRUE(w.periodButtons[2]->isVisibleTo(&w) && w.periodButtons[7]->isVisibleTo(&w)) << "3分 and 日 stay";
        EXPECT_EQ(w.Panel_Right->width(), 250) << "the right-hand column keeps its width";
        for (const char *name : {"Label_Tick_New", "Label_Right_WT_S1", "Label_Right_WT_B1", "Label_Right_BJ_open",
                                 "Label_Right_BJ_zs", "Label_Right_BJ_cc"}) {
            QLabel *l = w.QuoteBlock->Value(name);
            ASSERT_NE(l, nullptr) << name;
            EXPECT_TRUE(l->isVisibleTo(&w)) << name;
            EXPECT_FALSE(l->text().isEmpty()) << name;
            EXPECT_GE(l->width(), QFontMetrics(l->font()).horizontalAdvance(l->text())) << name;
        }
        int columns = 0;
        for (int c = 0; c < 5; ++c)
            columns += w.TreeList1->columnWidth(c);
        EXPECT_LE(columns, w.TreeList1->viewport()->width()) << "the tick list's columns are cut";
        vttest::expectLegible(&w, room.where);
        w.grab().save(out + QLatin1Char('/') + QLatin1String(room.picture));
    }
    // Given its room back, the K-line shows again every legend the narrow page left out.
    auto legends = [&] {
        int shown = 0;
        for (const auto &row : w.core->legendLabels)
            for (QLabel *l : row)
                shown += l && l->isVisibleTo(&w);
        return shown;
    };
    const int narrow = legends();
    page.resize(1400, 900);
    QApplication::processEvents();
    EXPECT_GT(legends(), narrow);
    vttest::expectLegible(&w, "K-line given its room back");
}

#endif

// ---------------------------------------------------------------- lifecycle without a server

class KlineForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitGlobalLocks();
        theme = distinctTheme();
        data.ScreenScale = 1.25;
        QFile g(local.filePath("zhibiao.ini"));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(kGroups);
        g.close();
        ctx.data = &data;
        ctx.theme = &theme;
        ctx.groupsFile = local.filePath("zhibiao.ini");
        ctx.registerOpen = [this](QWidget *) { ++opened; };
        ctx.unregisterOpen = [this](QWidget *) { --opened; };
        ctx.removeShown = [this](const std::string &n) { removed = n; };
    }
    QTemporaryDir local;
    TThemeColors theme;
    TMainData data;
    TKlineContext ctx;
    int opened = 0;
    std::string removed;
};

TEST_F(KlineForm, ShownTwiceSetsUpOnce)
{
    auto *w = new TFrm_KX(ctx);
    w->setWindowTitle("Frm_KX_Pop");
    w->show();
    EXPECT_TRUE(w->shownOnce);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w->groupSections.size(), 2u);
    EXPECT_EQ(w->core->charts[0]->bottomAxis()->labelsSize(), 20) << "screen scale 1.25";
    QFile::remove(ctx.groupsFile);
    w->hide();
    w->show();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w->groupSections.size(), 2u) << "the file is read at the first show only";
    ASSERT_TRUE(vttest::spinUntil([&] { return w->passCount() >= 1; }, kPassMs));
    w->close(); // frees the window
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(removed, "Frm_KX_Pop");
}

TEST_F(KlineForm, MissingGroupsFileKeepsTheDefaultKey)
{
    ctx.groupsFile = local.filePath("none.ini");
    TFrm_KX w(ctx);
    w.show();
    EXPECT_EQ(w.core->groupKey, "ZJFX_XX");
    for (QPushButton *b : w.groupButtons)
        EXPECT_FALSE(b->isVisibleTo(&w));
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 1; }, kPassMs));
    w.ThreadKTerminate();
    EXPECT_EQ(w.core->Series_K->count(), 0);
}

TEST_F(KlineForm, HideRightStartsTheTickWorker)
{
    TFrm_KX w(ctx);
    EXPECT_FALSE(w.fbRunning);
    const bool visible = w.Panel_Right->isVisibleTo(&w);
    w.btn_HideRightClick();
    EXPECT_TRUE(w.fbRunning);
    EXPECT_NE(w.Panel_Right->isVisibleTo(&w), visible);
    w.ThreadKTerminate();
    EXPECT_FALSE(w.fbRunning);
}

TEST_F(KlineForm, PanelTsDragStaysInside)
{
    TFrm_KX w(ctx);
    w.resize(800, 600);
    w.Panel_TS->setGeometry(100, 100, 130, 190);
    w.Panel_TS->show();
    auto send = [&](QWidget *target, QEvent::Type type, QPoint pos) {
        QMouseEvent e(type, pos, target->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    send(w.Panel_TS, QEvent::MouseMove, {50, 50});
    EXPECT_EQ(w.Panel_TS->pos(), QPoint(100, 100)) << "no move without a press";
    send(w.Panel_TS, QEvent::MouseButtonPress, {10, 10});
    send(w.Panel_TS, QEvent::MouseMove, {-500, 30});
    EXPECT_EQ(w.Panel_TS->pos(), QPoint(0, 120));
    send(w.Panel_TS, QEvent::MouseMove, {5000, 5000});
    EXPECT_EQ(w.Panel_TS->pos(), QPoint(800 - 130, 600 - 190));
    send(w.Panel_TS, QEvent::MouseButtonRelease, {0, 0});
    // Dragged by one of its value labels the same way.
    QLabel *value = w.Panel_TS->findChild<QLabel *>("Label_TS_open");
    ASSERT_NE(value, nullptr);
    w.Panel_TS->move(100, 100);
    send(value, QEvent::MouseButtonPress, {2, 2});
    send(value, QEvent::MouseMove, {12, 7});
    send(value, QEvent::MouseButtonRelease, {12, 7});
    EXPECT_EQ(w.Panel_TS->pos(), QPoint(110, 105));
}

// Each pane's help glyph opens the article of the indicator that pane shows, at 0.4 of the screen's
// width and half its height; a pane whose indicator has no article asks the viewer for no article
// (an empty id), which says so in one line, instead of doing nothing.
TEST_F(KlineForm, PaneHelpGlyphsOpenTheirArticles)
{
    QFile g(ctx.groupsFile);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
    g.write("[HELP]\r\nNameStr=help\r\nchartCount=6\r\nIndicators0=itDKX::18::\r\nIndicators1=itZJ_TD\r\n"
            "Indicators2=itZJ_D\r\nIndicators3=itZJ_S\r\nIndicators4=itVOL::5::\r\nIndicators5=itMACD::12,26,9::\r\n");
    g.close();
    std::vector<std::string> opened;
    ctx.openArticle = [&](const std::string &id, double width, double height) {
        opened.push_back(id + " " + std::to_string(width) + "x" + std::to_string(height));
    };
    TFrm_KX w(ctx);
    w.resize(1600, 900);
    w.show();
    ASSERT_TRUE(vttest::spinUntil([&] { return w.passCount() >= 1; }, kPassMs));
    w.ThreadKTerminate();
    const struct Case {
        const char *button;
        const char *article; // "": the viewer's line that there is none
    } cases[] = {
        {"GPButton_M_help", "2309031825001"},
        {"GPButton_F1_help", "2308312111001"},
        {"GPButton_F2_help", "2309031847001"},
        {"GPButton_F3_help", "2309031941001"},
        {"GPButton_F4_help", ""},
        {"GPButton_F5_help", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        auto *b = w.findChild<QPushButton *>(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisibleTo(&w));
        // At the left of the pane's legend strip, before the title.
        EXPECT_LT(b->geometry().right(),
                  w.findChild<QLabel *>(QString::fromLatin1(c.button).replace("GPButton_", "Label_").replace("_help", "_Title"))
                      ->x());
        opened.clear();
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], *c.article ? std::string(c.article) + " 0.400000x0.500000" : std::string(" 0.000000x0.000000"));
    }
}

// The shell creates the window by class name once the folder has registered it.
TEST(KlineFactory, RegisteredWithTheShell)
{
    RegisterKlineViews();
    ASSERT_TRUE(vt::isViewRegistered("TFrm_KX"));
    std::unique_ptr<QWidget> w(vt::createView("TFrm_KX"));
    auto *kx = dynamic_cast<TFrm_KX *>(w.get());
    ASSERT_NE(kx, nullptr);
    auto *sv = dynamic_cast<ShellView *>(w.get());
    ASSERT_NE(sv, nullptr);
    sv->SetViewCode("rb2405");
    EXPECT_EQ(kx->code, "rb2405");
    EXPECT_EQ(kx->period, "min3");
    EXPECT_EQ(kx->core->groupKey, "ZJFX_XX");
    EXPECT_EQ(kx->visibleBars(), 120);
}

// A free-standing K-line (the panorama's drill-down on a 1366 x 768 screen) opens at the size it is
// given: the first layout asks for the room of the styled tool strips, not of the style's wider
// buttons, so the window never grows past the room left for it.
TEST_F(KlineForm, FreeStandingOpensAtTheSizeItIsGiven)
{
    TFrm_KX w(ctx);
    w.Panel_Title->show();
    w.resize(1085, 691);
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.size(), QSize(1085, 691));
    EXPECT_LE(w.minimumSizeHint().width(), 1085);
    w.close();
}

// The free-standing window's title strip (the panorama's window) reads in every theme: its title
// in the strip buttons' colour on the form's fill.
TEST_F(KlineForm, FreeStandingTitleReadsInTheTheme)
{
    TFrm_KX w(ctx);
    w.Panel_Title->show();
    w.Label_Form_Title->setText(QString::fromUtf8("技术分析 - rb2405"));
    w.resize(900, 600);
    w.show();
    w.ApplyTheme();
    QApplication::processEvents();
    EXPECT_EQ(w.Label_Form_Title->palette().color(QPalette::WindowText), theme.label_bt);
    const QImage strip = w.Panel_Title->grab().toImage();
    EXPECT_EQ(strip.pixelColor(strip.width() / 2, 1), theme.form_color);
    w.close();
}

TEST_F(KlineForm, ThemeColoursOfTheTipPanel)
{
    TFrm_KX w(ctx);
    const QColor titleBefore = w.Label_TS_title->palette().color(QPalette::WindowText);
    w.ApplyTheme();
    auto colourOf = [&](const char *name) {
        return w.Panel_TS->findChild<QLabel *>(name)->palette().color(QPalette::WindowText);
    };
    EXPECT_EQ(colourOf("Label_TS_date"), theme.chart_title2);
    EXPECT_EQ(colourOf("Label_TS_time"), theme.chart_title2);
    EXPECT_EQ(colourOf("Label_TS_zdf"), theme.chart_title2) << "labels of the inner panels all take it";
    EXPECT_EQ(w.Label_TS_title->palette().color(QPalette::WindowText), titleBefore);
    // Filled like the charts it floats over, it is told from them by its border.
    const QImage tip = w.Panel_TS->grab().toImage();
    for (const QPoint &p : {QPoint(0, tip.height() / 2), QPoint(tip.width() - 1, 3), QPoint(60, tip.height() - 1)})
        EXPECT_EQ(tip.pixelColor(p), theme.tableview_content_up) << p.x() << "," << p.y();
    EXPECT_EQ(tip.pixelColor(1, tip.height() / 2), theme.form_color);
    EXPECT_EQ(w.core->charts[2]->color(), theme.form_color);
    EXPECT_EQ(w.core->charts[0]->rightAxis()->labelsFont().color, theme.chart_leftaxis_label_color);
    EXPECT_EQ(w.core->charts[0]->marginTop(), w.core->legendStrips[0]->height() + 1);
}
