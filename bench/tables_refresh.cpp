// The quote table at 309 contracts: a pass's copy out of the stores and the rows built on the
// worker, the hand-over and repaint on the GUI thread, and a row click while the embedded mini
// K-line and intraday windows wait on a data server that never answers. The money-flow table's
// rows built on its worker. One worker pass of either table on the demo's market of about a
// hundred contracts, warm and after the wait between passes.
#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "intraday/Fsmini.h"
#include "platform/Gbk.h"
#include "shell/ViewFactory.h"
#include "tables/Bb.h"
#include "tables/Bbzj.h"
#include "tables/Kmini.h"
#include "bench/guibenchmain.h"
#include "bench/heapcount.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QUdpSocket>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>


namespace {

constexpr int kContracts = 309;

// 309 contracts with 500 three-minute and 500 five-minute bars and a quote each, as the stores hold
// them after sign-in.
TMainData &fixture()
{
    static TMainData *d = [] {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        auto *m = new TMainData;
        std::string text;
        for (int i = 0; i < kContracts; ++i)
            text += "sc,c" + std::to_string(1000 + i) + "," + vt::gbk("铜") + ",T,5,0,0.10,0100,0.5\n";
        static_cast<TCodeTable &>(*m) = ParseCodeTable(text);
        for (int i = 0; i < kContracts; ++i) {
            const std::string code = m->ContractCodeList[size_t(i)];
            TKSeries &s = PeriodSeriesAt(m->BarStore, code, "min3");
            for (int b = 0; b < 500; ++b) {
                s.Time.push_back("2407010900");
                s.Close.push_back(3000 + 50 * std::sin(b * 0.1 + i));
            }
            TKSeries &f = PeriodSeriesAt(m->BarStore, code, "min5");
            for (int b = 0; b < 500; ++b) {
                f.Time.push_back("2407010900");
                f.Close.push_back(3000 + 50 * std::sin(b * 0.1 + i));
                f.ExtraLargeMoney.push_back(1e6 * std::sin(b * 0.3 + i));
                f.LargeMoney.push_back(8e5 * std::cos(b * 0.2 + i));
                f.RetailMoney.push_back(-5e5 * std::sin(b * 0.1 + i));
            }
            TTickRecord &t = m->TickStore[code];
            t.Last = 3000 + i;
            t.PrevSettle = 3000;
            t.Open = 2990;
            t.High = 3050 + i;
            t.Low = 2950;
            t.Volume = 10000 + i;
            t.OpenInterest = 50000;
        }
        return m;
    }();
    return *d;
}

void BM_CollectAndBuildRows(benchmark::State &state)
{
    TMainData &d = fixture();
    for (auto _ : state) {
        vt::GridTablePtr t = bb::BuildTable(bb::CollectData(d), d);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_CollectAndBuildRows)->Unit(benchmark::kMillisecond);

void BM_CollectOnly(benchmark::State &state)
{
    TMainData &d = fixture();
    for (auto _ : state) {
        bb::TQuoteCopy c = bb::CollectData(d);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_CollectOnly)->Unit(benchmark::kMillisecond);

void BM_BuildOnly(benchmark::State &state)
{
    TMainData &d = fixture();
    const bb::TQuoteCopy c = bb::CollectData(d);
    for (auto _ : state) {
        vt::GridTablePtr t = bb::BuildTable(c, d);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMillisecond);

// A build as the worker makes it after the market moved: every contract's price, volume and open
// interest differ from the last pass's, and the build has the texts it kept and the table it
// replaces, whose unchanged texts it shares, and writes over the table before that.
void BM_BuildAfterAMovedMarket(benchmark::State &state)
{
    TMainData &d = fixture();
    bb::TQuoteCopy copies[2] = {bb::CollectData(d), bb::CollectData(d)};
    for (TTickRecord &t : copies[1].ticks) {
        t.Last += 1;
        t.Volume += 3;
        t.OpenInterest += 2;
    }
    bb::TQuoteTexts texts;
    vt::GridTable tables[2];
    size_t i = 0;
    for (auto _ : state) {
        // Into the table two builds old, as the worker rebuilds it.
        bb::BuildTable(copies[i % 2], d, texts, i > 0 ? &tables[(i + 1) % 2] : nullptr, tables[i % 2]);
        benchmark::DoNotOptimize(tables[i++ % 2]);
    }
}
BENCHMARK(BM_BuildAfterAMovedMarket)->Unit(benchmark::kMillisecond);

// The money-flow table's rows from one copy, every text made anew.
void BM_FlowBuildOnly(benchmark::State &state)
{
    TMainData &d = fixture();
    const bbzj::TFlowCopy c = bbzj::CollectData(d);
    for (auto _ : state) {
        vt::GridTablePtr t = bbzj::BuildTable(c, d);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_FlowBuildOnly)->Unit(benchmark::kMillisecond);

// The money-flow build as the worker makes it after the newest bar's money and every price moved.
void BM_FlowBuildAfterAMovedMarket(benchmark::State &state)
{
    TMainData &d = fixture();
    bbzj::TFlowCopy copies[2] = {bbzj::CollectData(d), bbzj::CollectData(d)};
    for (size_t k = 0; k < copies[1].ticks.size(); ++k) {
        copies[1].ticks[k].Last += 1;
        bbzj::TFlowBars &b = copies[1].bars[k];
        for (std::vector<double> *money : {&b.superLarge, &b.large, &b.retail})
            money->back() += 1000;
    }
    bbzj::TFlowTexts texts;
    vt::GridTable tables[2];
    size_t i = 0;
    for (auto _ : state) {
        bbzj::BuildTable(copies[i % 2], d, texts, i > 0 ? &tables[(i + 1) % 2] : nullptr, tables[i % 2]);
        benchmark::DoNotOptimize(tables[i++ % 2]);
    }
}
BENCHMARK(BM_FlowBuildAfterAMovedMarket)->Unit(benchmark::kMillisecond);

// ---- one worker pass on the demo's market, as the idle terminal runs it ----

// The demo's market: about a hundred contracts over the five exchanges, prices with 0 to 2
// decimals, three days of 5-minute bars with money columns and of 3-minute closes, a quote each.
constexpr int kDemoContracts = 100;
constexpr int kDemoFiveMinuteBars = 200, kDemoThreeMinuteBars = 340;

TMainData &demoMarket()
{
    static TMainData *d = [] {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        auto *m = new TMainData;
        const char *exchanges[] = {"sc", "zc", "dc", "sn", "gc"};
        const char *names[] = {"铜", "白糖", "豆粕", "原油", "碳酸锂", "螺纹钢", "棉花"};
        std::string text;
        for (int i = 0; i < kDemoContracts; ++i)
            text += std::string(exchanges[i % 5]) + ",p" + std::to_string(i / 4) + "24" + std::to_string(10 + i % 4) +
                    "," + vt::gbk(names[i % 7]) + ",PY," + std::to_string(5 + i % 3 * 5) + "," + std::to_string(i % 3) +
                    ",0.08,0100,0.5\n";
        static_cast<TCodeTable &>(*m) = ParseCodeTable(text);
        for (int i = 0; i < kDemoContracts; ++i) {
            const std::string &code = m->ContractCodeList[size_t(i)];
            const double level = 2000 + 97 * i;
            TKSeries &three = PeriodSeriesAt(m->BarStore, code, "min3");
            for (int b = 0; b < kDemoThreeMinuteBars; ++b) {
                three.Time.push_back("2407010900");
                three.Close.push_back(level + std::round(20 * std::sin(b * 0.1 + i)));
            }
            TKSeries &five = PeriodSeriesAt(m->BarStore, code, "min5");
            for (int b = 0; b < kDemoFiveMinuteBars; ++b) {
                five.Time.push_back("2407010900");
                five.Close.push_back(level + std::round(20 * std::sin(b * 0.1 + i)));
                five.ExtraLargeMoney.push_back(std::round(1e8 * std::sin(b * 0.3 + i)) / 100);
                five.LargeMoney.push_back(std::round(8e7 * std::cos(b * 0.2 + i)) / 100);
                five.RetailMoney.push_back(std::round(-5e7 * std::sin(b * 0.1 + i)) / 100);
            }
            TTickRecord &t = m->TickStore[code];
            t.Code = code;
            t.Last = five.Close.back();
            t.PrevSettle = level;
            t.Open = level - 3;
            t.High = level + 25;
            t.Low = level - 25;
            t.Volume = 10000 + 37 * i;
            t.OpenInterest = 50000 + 11 * i;
        }
        return m;
    }();
    return *d;
}

// One step of the live demo market: every contract's price, volume and open interest move, and
// its running 3- and 5-minute bars with them, as the feed writes them.
void stepDemoMarket(TMainData &d, int step)
{
    TScopedLock bars(0);
    TScopedLock quotes(2);
    int k = 0;
    for (const std::string &code : d.ContractCodeList) {
        TTickRecord &t = d.TickStore[code];
        t.Last += (step + k++) % 3 - 1;
        t.Volume += 7;
        t.OpenInterest += step % 2 ? 3 : -2;
        for (const char *period : {"min3", "min5"}) {
            TKSeries &s = PeriodSeriesAt(d.BarStore, code, period);
            s.Close.back() = t.Last;
            if (!s.ExtraLargeMoney.empty()) {
                s.ExtraLargeMoney.back() += 1234.5;
                s.LargeMoney.back() -= 321.25;
                s.RetailMoney.back() += 77.75;
            }
            d.BarSeriesChanged(s);
        }
    }
    d.TickStoreChanged();
}

// The worker's pass as TTableWindow runs it: its collect step, the hand-over rule (a table equal
// to the one handed over last is not handed again) and the release of the table it replaces.
struct WorkerPasses {
    explicit WorkerPasses(std::function<vt::GridTablePtr(const TMainData &)> c) : collect(std::move(c)) {}
    std::function<vt::GridTablePtr(const TMainData &)> collect;
    vt::GridTablePtr handed;

    void pass(const TMainData &d)
    {
        vt::GridTablePtr table = collect(d);
        if (table != handed && (!handed || !vt::SameGridTable(*handed, *table)))
            handed = std::move(table);
    }
};

using Collect = std::function<vt::GridTablePtr(const TMainData &)>;

// A worker pass after one step of the market (every contract moved), warm, by turns with its
// anchor: the textbook pass, the same table built from nothing and compared with the last one.
void runWarmPass(benchmark::State &state, const Collect &worker, const Collect &whole)
{
    TMainData &d = demoMarket();
    WorkerPasses ours{worker}, anchor{whole};
    int step = 0;
    for (; step < 3; ++step) { // the worker's first passes, after which it runs as it idles
        stepDemoMarket(d, step);
        ours.pass(d);
        anchor.pass(d);
    }
    vtbench::PassTimes times;
    for (auto _ : state) {
        stepDemoMarket(d, ++step);
        state.SetIterationTime(times.timeOurs([&] { ours.pass(d); }));
        times.timeAnchor([&] { anchor.pass(d); });
    }
    times.report(state, true);
}

// The same pass as the idle terminal meets it: the market steps, the worker sleeps ~200 ms (its
// caches go cold meanwhile), then the pass. The anchor, by turns after the same wait, is a
// textbook loop: what the pass pays beyond it is its own working set coming back.
void runPassAfterItsWait(benchmark::State &state, const Collect &worker)
{
    TMainData &d = demoMarket();
    WorkerPasses ours{worker};
    int step = 0;
    for (; step < 3; ++step) { // the worker's first passes, after which it runs as it idles
        stepDemoMarket(d, step);
        ours.pass(d);
    }
    vtbench::PassTimes times;
    for (auto _ : state) {
        stepDemoMarket(d, ++step);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        state.SetIterationTime(times.timeOurs([&] { ours.pass(d); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        times.timeAnchor(vtbench::textbookLoop);
    }
    times.report(state, false);
}

const Collect quoteWhole = [](const TMainData &d) { return bb::BuildTable(bb::CollectData(d), d); };
const Collect flowWhole = [](const TMainData &d) { return bbzj::BuildTable(bbzj::CollectData(d), d); };

void BM_QuotePass(benchmark::State &state)
{
    runWarmPass(state, bb::WorkerCollect(), quoteWhole);
}
BENCHMARK(BM_QuotePass)->UseManualTime()->Unit(benchmark::kMicrosecond);
void BM_FlowPass(benchmark::State &state)
{
    runWarmPass(state, bbzj::WorkerCollect(), flowWhole);
}
BENCHMARK(BM_FlowPass)->UseManualTime()->Unit(benchmark::kMicrosecond);
void BM_QuotePassAfterItsWait(benchmark::State &state)
{
    runPassAfterItsWait(state, bb::WorkerCollect());
}
BENCHMARK(BM_QuotePassAfterItsWait)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(25);
void BM_FlowPassAfterItsWait(benchmark::State &state)
{
    runPassAfterItsWait(state, bbzj::WorkerCollect());
}
BENCHMARK(BM_FlowPassAfterItsWait)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(25);

// The quote table at the terminal's size, shown, its worker stopped: the benchmark hands the tables over itself.
struct ShownTable {
    TKlineContext ctx;
    std::unique_ptr<TFrm_BB> table;
    explicit ShownTable(TMainData &d)
    {
        ctx.data = &d;
        table = std::make_unique<TFrm_BB>(ctx);
        table->resize(1600, 900);
        table->show();
        table->StopViewWorkers();
        QApplication::processEvents();
    }
};

void BM_HandOverAndRepaint(benchmark::State &state)
{
    TMainData &d = fixture();
    ShownTable shown(d);
    TFrm_BB &table = *shown.table;
    QPixmap target(table.cxGrid_BJ->size());
    std::vector<vt::GridTablePtr> tables = {bb::BuildTable(bb::CollectData(d), d), bb::BuildTable(bb::CollectData(d), d)};
    size_t i = 0;
    for (auto _ : state) {
        table.FillGrid(tables[i++ % 2]);
        table.cxGrid_BJ->doItemsLayout(); // what the deferred layout does
        table.cxGrid_BJ->render(&target); // the one repaint of the grid, header included
    }
}
BENCHMARK(BM_HandOverAndRepaint)->Unit(benchmark::kMillisecond);

// A pass after the live market moved: every other contract's price changed, so half the rows
// change cells in place (no row moves). The hand-over, then the repaint Qt does of the shown grid.
void BM_HandOverOfAMovedMarket(benchmark::State &state)
{
    TMainData &d = fixture();
    ShownTable shown(d);
    TFrm_BB &table = *shown.table;
    std::vector<vt::GridTablePtr> tables;
    tables.push_back(bb::BuildTable(bb::CollectData(d), d));
    auto moveEveryOther = [&](double by) {
        TScopedLock lock(2);
        int k = 0;
        for (auto &[code, quote] : d.TickStore)
            if (k++ % 2 == 0)
                quote.Last += by;
    };
    moveEveryOther(1);
    tables.push_back(bb::BuildTable(bb::CollectData(d), d));
    moveEveryOther(-1);
    size_t i = 0;
    for (auto _ : state) {
        table.FillGrid(tables[i++ % 2]);
        QApplication::processEvents(); // the repaint of what changed on screen
    }
}
BENCHMARK(BM_HandOverOfAMovedMarket)->Unit(benchmark::kMillisecond);

// A row click while the workers of the mini K-line and intraday windows sit in a request to a server
// that stays silent.
void BM_RowClickWhileWaiting(benchmark::State &state)
{
    TMainData &d = fixture();
    QUdpSocket silent; // bound, never answers
    silent.bind(QHostAddress::LocalHost, 0);
    d.ServerAddress = "127.0.0.1";
    d.UdpPort = silent.localPort();
    TKlineContext ctx;
    ctx.data = &d;
    ctx.isShown = [](const std::string &) { return true; };
    vt::registerView(QStringLiteral("TFrm_K_JH"), [ctx] { return new TFrm_K_JH(ctx); });
    TIntradayContext ictx;
    ictx.data = &d;
    ictx.isShown = ctx.isShown;
    vt::registerView(QStringLiteral("TFrm_FS_JH"), [ictx] { return new TFrm_FS_JH(ictx); });
    TFrm_BB table(ctx);
    table.resize(1600, 900);
    table.show();
    table.CellClick(0);
    auto *mini = qobject_cast<TFrm_K_JH *>(table.KLineChild.data());
    auto *intraday = qobject_cast<TFrm_FS_JH *>(table.IntradayChild.data());
    QElapsedTimer wait;
    wait.start();
    while (((mini && mini->passCount() < 1) || (intraday && intraday->passCount() < 1)) && wait.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents(QEventLoop::AllEvents, 50); // the second passes are now in their request
    int row = 1;
    double worstMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        table.CellClick(row++ % kContracts);
        worstMs = std::max(worstMs, t.nsecsElapsed() / 1e6);
    }
    state.counters["worst_ms"] = worstMs;
    vt::unregisterView(QStringLiteral("TFrm_K_JH"));
    vt::unregisterView(QStringLiteral("TFrm_FS_JH"));
}
BENCHMARK(BM_RowClickWhileWaiting)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    return vtbench::runWidgetBenchmarks(argc, argv);
}
