// Across a trading day's close, on loopback: the live demo market started shortly before a close,
// the terminal signed in with the views that span days open (the sector trend, the market trend,
// the sector K-line's daily bars) and an intraday chart, and the market stepped into the next
// trading day. The day that closed stays on every daily chart as the terminal showed it, beside
// the new one, until the data server's statistics of it are taken; the intraday chart's zero line
// and per-cent scale move to the new day's previous settlement; the index figures agree.
#include "app/Terminal.h"
#include "analytics/Liveday.h"
#include "common/Scopedlock.h"
#include "intraday/Fs.h"
#include "kline_sector/Kxianbk.h"
#include "platform/Numbers.h"
#include "refresh/Refreshthreads.h"
#include "sectors/Bkqs.h"
#include "sectors/Dpqs.h"
#include "shell/Main.h"
#include "shell/ViewFactory.h"
#include "side/Tc.h"
#include "side/Tcrows.h"
#include "tests/support/SignedInDemo.h"
#include "tests/support/Spin.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <thread>

namespace {

// A signed-in terminal's passes over loopback take longer than the unit tests' waits.
constexpr int kSignInMs = 30000;

std::string dashed(const std::string &day)
{
    return "20" + day.substr(0, 2) + "-" + day.substr(2, 2) + "-" + day.substr(4, 2);
}

class Rollover : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        vt::RegisterTerminalViews();
        terminal = new vttest::SignedInDemo;
        // Two minutes before a close: the day trading at sign-in has no statistics yet.
        terminal->liveFrom = 1458;
        terminal->start(6, 0);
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

    template <class View>
    static View *open(const char *cls, const std::string &code, const char *caption)
    {
        QWidget *w = vt::createView(QString::fromLatin1(cls));
        auto *view = dynamic_cast<View *>(w);
        if (!view)
            return nullptr;
        w->setWindowTitle(QString::fromLatin1(caption));
        form->AddShownForm(caption); // on the page on screen: the views' own pace
        if (!code.empty())
            view->SetViewCode(code);
        w->resize(900, 700);
        w->show();
        return view;
    }

    static TTickRecord quote(const std::string &code, bool index)
    {
        TScopedLock lock(2);
        const auto &store = index ? form->ProductTickStore : form->TickStore;
        auto it = store.find(code);
        return it == store.end() ? TTickRecord() : it->second;
    }

    static std::string newestMinute(const std::string &id)
    {
        TScopedLock lock(3);
        const TKSeries *s = FindPeriodSeries(form->IndexBarStore, id, "min1");
        return s && !s->Time.empty() ? std::string(s->Time.back()) : std::string();
    }

    static double shownNumber(const QString &text)
    {
        double v = 0;
        QString t = text;
        t.remove(QStringLiteral("收:"));
        return vt::tryParseDouble(t.trimmed().toStdString(), v) ? v : std::nan("");
    }

    static inline vttest::SignedInDemo *terminal = nullptr;
    static inline dataserver::DataServer *server = nullptr;
    static inline TForm1 *form = nullptr;
};

TEST_F(Rollover, TheDayThatClosedStaysBesideTheNewOneAndTheDaysFiguresMoveWithTheMarket)
{
    ASSERT_NE(form, nullptr);
    // A sector whose products trade at night (the sector file's second, 贵金属), so its new day
    // opens at 21:00 as the market's does.
    const std::string sector = form->SectorIds[1];
    ASSERT_FALSE(newestMinute(sector).empty());
    const std::string day = TradingDayOf(newestMinute("dp"));
    ASSERT_EQ(newestMinute("dp").substr(6), "1458");
    std::string contract;
    {
        auto it = form->MainCodeByProduct.find("cu");
        ASSERT_NE(it, form->MainCodeByProduct.end());
        contract = it->second;
    }

    auto *dp = open<TFrm_DP_QS>("TFrm_DP_QS", "", "Frm_DP_QS_RO");
    auto *bk = open<TFrm_BK_QS>("TFrm_BK_QS", "", "Frm_BK_QS_RO");
    auto *kline = open<TFrm_KX_BK>("TFrm_KX_BK", sector, "Frm_KX_BK_RO");
    auto *intraday = open<TFrm_FS>("TFrm_FS", contract, "Frm_FS_RO");
    ASSERT_TRUE(dp && bk && kline && intraday);
    dp->LoadViews();
    bk->LoadSectorChart(sector);
    kline->PeriodButtonClick(4); // 日线
    ASSERT_EQ(kline->Period, "day");

    const auto lastBar = [&] {
        const TKSeries bars = kline->GetBars();
        return bars.empty() ? std::pair<std::string, double>()
                            : std::pair{std::string(bars.Time.back()), bars.Close.back()};
    };
    // Every chart on the live day at its index's quote, and the status bar's index with them.
    const auto onTheDay = [&](const std::string &d, bool sectorTrend = true) {
        const double dpQuote = quote("dp", true).Last, sectorQuote = quote(sector, true).Last;
        const auto &dpTrend = dp->chart->Trend(), &bkTrend = bk->chart->Trend();
        return dpTrend.size() > 2 && dpTrend.dates.back() == dashed(d) && dpTrend.close.back() == dpQuote &&
               (!sectorTrend ||
                (bkTrend.size() > 2 && bkTrend.dates.back() == dashed(d) && bkTrend.close.back() == sectorQuote)) &&
               lastBar().first == d + "1500" && lastBar().second == sectorQuote &&
               shownNumber(form->Label_DP_new->text()) == dpQuote && shownNumber(dp->chart->Label_M_1->text()) == dpQuote;
    };
    // The market to its close, the terminal following.
    for (const char *minute : {"1459", "1500"}) {
        server->stepMarket();
        ASSERT_TRUE(vttest::spinUntil(
            [&] { return newestMinute("dp").substr(6) == minute && newestMinute(sector) == newestMinute("dp"); }, kSignInMs))
            << "dp at " << newestMinute("dp") << ", " << sector << " at " << newestMinute(sector);
    }
    ASSERT_TRUE(vttest::spinUntil([&] { return onTheDay(day); }, kSignInMs)) << "the charts on the day trading, " << day;
    const sectors::TClassTrend dpBefore = dp->chart->Trend(), bkBefore = bk->chart->Trend();
    const auto barBefore = lastBar();
    const TKSeries barsBefore = kline->GetBars();
    const double oldSettle = quote(contract, false).PrevSettle;
    ASSERT_GT(oldSettle, 0);
    EXPECT_TRUE(vttest::spinUntil([&] { return intraday->property("vtRefPrice").toDouble() == oldSettle; }, kSignInMs))
        << "the intraday chart on the day's previous settlement";

    auto *tc = open<TFrm_TC>("TFrm_TC", "", "Frm_TC_RO");
    ASSERT_NE(tc, nullptr);
    const auto tcIndex = [&] {
        const int row = tc->cxGrid_BK->gridModel()->displayRowOfKey("dp");
        const vt::GridCell *c = row < 0 ? nullptr : tc->cxGrid_BK->gridModel()->cell(row, tc::bk::Last);
        return c ? shownNumber(c->text) : std::nan("");
    };
    ASSERT_TRUE(vttest::spinUntil([&] { return tcIndex() == quote("dp", true).Last; }, kSignInMs));
    // 15:00 to 21:01: the next trading day. The three index figures read as the market steps.
    const double closing = quote("dp", true).Last;
    std::thread step([] { server->stepMarket(); });
    struct Moved {
        qint64 status = -1, trend = -1, table = -1;
    } moved;
    double lastIndex = closing;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        QApplication::processEvents();
        const double q = quote("dp", true).Last;
        const double figures[3] = {shownNumber(form->Label_DP_new->text()), shownNumber(dp->chart->Label_M_1->text()),
                                   tcIndex()};
        if (q != lastIndex) { // the new day's first index; a figure counts once it shows it
            lastIndex = q;
            moved = {};
        }
        qint64 *at[3] = {&moved.status, &moved.trend, &moved.table};
        for (int k = 0; k < 3; ++k)
            if (*at[k] < 0 && q != closing && figures[k] == q)
                *at[k] = clock.elapsed();
        if (moved.status >= 0 && moved.trend >= 0 && moved.table >= 0)
            break;
        QThread::msleep(5);
    }
    step.join();
    EXPECT_NE(lastIndex, closing) << "the index moved with the new day";
    ASSERT_GE(moved.status, 0) << "the status bar never showed the new day's index " << lastIndex;
    EXPECT_GE(moved.trend, 0) << "大盘趋势's 收 never showed " << lastIndex;
    EXPECT_GE(moved.table, 0) << "the sector table's dp row never showed " << lastIndex;
    // Moved in one refresh pass: the market trend and the sector table follow the status bar at
    // once, not at paces of their own.
    EXPECT_LE(std::abs(moved.trend - moved.status), 500) << "大盘趋势 " << moved.trend << " ms, status bar " << moved.status;
    EXPECT_LE(std::abs(moved.table - moved.status), 500)
        << "sector table " << moved.table << " ms, status bar " << moved.status;
    const std::string next = TradingDayOf(day + "2101"); // the trading day the night opens
    ASSERT_TRUE(vttest::spinUntil([&] { return TradingDayOf(newestMinute("dp")) == next; }, kSignInMs));
    const double newSettle = quote(contract, false).PrevSettle;
    ASSERT_NE(newSettle, oldSettle) << "the contract trades at night: a new day, a new previous settlement";

    const bool followed = vttest::spinUntil([&] { return onTheDay(next); }, kSignInMs);
    for (const auto &[what, before, after] : {std::tuple{"大盘趋势", &dpBefore, &dp->chart->Trend()},
                                              std::tuple{"板块趋势", &bkBefore, &bk->chart->Trend()}}) {
        SCOPED_TRACE(what);
        ASSERT_GE(after->size(), 2u);
        EXPECT_TRUE(followed) << "newest day " << after->dates.back();
        const size_t n = after->size();
        EXPECT_EQ(after->dates[n - 2], dashed(day)) << "the day that closed stays, then the new one";
        EXPECT_EQ(after->close[n - 2], before->close.back()) << "as the chart showed it at the close";
        EXPECT_EQ(after->open[n - 2], before->open.back());
        EXPECT_EQ(after->dates[n - 3], before->dates[before->size() - 2]) << "the statistics' days as they were";
    }
    {
        const TKSeries bars = kline->GetBars();
        ASSERT_GE(bars.size(), 2u);
        const size_t n = bars.size();
        EXPECT_EQ(std::string(bars.Time[n - 2]), barBefore.first) << "日线: the day that closed, then the new one";
        EXPECT_EQ(bars.Close[n - 2], barBefore.second);
        EXPECT_EQ(std::string(bars.Time[n - 1]), next + "1500");
        EXPECT_EQ(n, barsBefore.size() + 1);
    }
    // The new day goes on: every chart follows its index minute after minute, the day that closed
    // staying as it was; a chart off screen meanwhile shows it once on screen again.
    bk->hide();
    for (int minute = 0; minute < 3; ++minute) {
        if (minute == 2)
            bk->show();
        const std::string before = newestMinute("dp");
        server->stepMarket();
        ASSERT_TRUE(vttest::spinUntil([&] { return newestMinute("dp") != before; }, kSignInMs));
        EXPECT_TRUE(vttest::spinUntil([&] { return onTheDay(next, bk->isVisible()); }, kSignInMs))
            << "at " << newestMinute("dp") << ": 大盘趋势 " << dp->chart->Trend().close.back() << " / "
            << quote("dp", true).Last << ", 板块趋势 " << bk->chart->Trend().close.back() << " / "
            << quote(sector, true).Last << ", 日线 " << lastBar().second << ", status bar "
            << form->Label_DP_new->text().toStdString();
        const auto &t = dp->chart->Trend();
        EXPECT_EQ(t.close[t.size() - 2], dpBefore.close.back());
    }
    // The intraday chart left open over the close: its zero line and per-cent scale on the new
    // day's previous settlement.
    EXPECT_TRUE(vttest::spinUntil([&] { return intraday->property("vtRefPrice").toDouble() == newSettle; }, kSignInMs))
        << "the reference stays at " << intraday->property("vtRefPrice").toDouble() << ", the quote's is " << newSettle;
    EXPECT_EQ(intraday->RefPrice, newSettle);
    const TChartAxis *left = intraday->Chart_M->leftAxis();
    EXPECT_NEAR((left->minimum() + left->maximum()) / 2, newSettle, 1e-6) << "the price scale centres on the reference";

    // The server's statistics of the day, as the slow refresh takes them after the close: the day
    // comes from them, once.
    TRefreshServices &refresh = RefreshServices(*form);
    for (const char *kind : {"fullsx", "sx10", "cc10"})
        refresh.SlowSteps.InitialBC(kind);
    refresh.SlowSteps.CalcGroupPositionStats();
    refresh.SlowSteps.CalcGroupRankStats();
    refresh.SlowSteps.CalcCompositeIndexStats();
    refresh.SlowSteps.CalcCompositeIndexRank();
    for (const auto &[what, chart] : {std::pair{"大盘趋势", dp->chart}, std::pair{"板块趋势", bk->chart}}) {
        SCOPED_TRACE(what);
        const bool settled = vttest::spinUntil(
            [&] {
                const auto &t = chart->Trend();
                return t.size() > 2 && t.dates[t.size() - 2] == dashed(day) && !std::isnan(t.position[0][t.size() - 2]);
            },
            kSignInMs);
        const auto &t = chart->Trend();
        EXPECT_TRUE(settled) << "the day's classes from the statistics";
        EXPECT_EQ(t.dates.back(), dashed(next));
        EXPECT_EQ(std::count(t.dates.begin(), t.dates.end(), dashed(day)), 1);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{dp, bk, kline, intraday, tc})
        w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
