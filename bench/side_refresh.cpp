// The side panel at 300 contracts: a worker pass (copies out of the stores, the signal model's
// flags and states of four periods, the contract grid's rows), the hand-over and repaint on the
// GUI thread; the passes of an idle session (every quote moved, every quote and bar moved, nothing
// moved) beside the anchor, the same pass built from nothing as a view that carries nothing over
// builds it, warm and in a fresh process. At the live demo market's size (100 contracts, each a
// market minute per step): the worker's pass as the panel runs it, warm and after the worker's
// wait, with its allocations, and the GUI thread's hand-over of it. And a page combination
// retargeting its K-line while that K-line's worker sits in a request to a data server that never
// answers.
#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "kline/Kxian.h"
#include "platform/Gbk.h"
#include "shell/ViewFactory.h"
#include "side/Side.h"
#include "side/Sidepass.h"
#include "side/Siderows.h"
#include "side/Ym.h"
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
#include <thread>


namespace {

constexpr int kContracts = 300;

TMainData &fixture()
{
    static TMainData *d = [] {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        auto *m = new TMainData;
        std::string text;
        const char *exchanges[] = {"sc", "zc", "dc", "sn", "gc"};
        for (int i = 0; i < kContracts; ++i)
            text += std::string(exchanges[i % 5]) + ",c" + std::to_string(1000 + i) + "," + vt::gbk("螺纹钢") +
                    ",T,5,0,0.10,0100,0.5\n";
        static_cast<TCodeTable &>(*m) = ParseCodeTable(text);
        for (int i = 0; i < kContracts; ++i) {
            const std::string code = m->ContractCodeList[size_t(i)];
            for (const char *p : {"min1", "min3", "min5", "min15"}) {
                TKSeries &s = PeriodSeriesAt(m->BarStore, code, p);
                for (int b = 0; b < 500; ++b) {
                    const double c = 3000 + 50 * std::sin(b * 0.1 + i);
                    s.Time.push_back("2407010900");
                    s.Open.push_back(c);
                    s.High.push_back(c + 5);
                    s.Low.push_back(c - 5);
                    s.Close.push_back(c);
                    s.Weight.push_back(0);
                    s.Volume.push_back(100 + b);
                    s.OpenInterest.push_back(1000);
                    s.Value7.push_back(0);
                    s.ExtraLargeMoney.push_back(0);
                    s.LargeMoney.push_back(0);
                    s.RetailMoney.push_back(0);
                }
            }
            TTickRecord &t = m->TickStore[code];
            t.Last = 3000 + i;
            t.PrevSettle = 3000;
        }
        m->ScreenScale = 1.0;
        m->DblClickSetting = "0";
        return m;
    }();
    return *d;
}

// The worker's part of a cycle, for each signal model.
void BM_SideWorkerPass(benchmark::State &state)
{
    TMainData &d = fixture();
    side::TSidePassOptions o;
    o.model = side::TSignalModel(state.range(0));
    side::TSideSnapshotPtr last;
    for (auto _ : state) {
        side::TSideSnapshotPtr snap = side::BuildSideSnapshot(d, o, last.get());
        vt::GridTablePtr rows = side::BuildContractTable(d, *snap);
        benchmark::DoNotOptimize(rows);
        last = snap;
    }
}
BENCHMARK(BM_SideWorkerPass)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The worker's pass after new quotes alone (the feed's passes between its bar files): every
// contract's last price moved, the bars stand, so the rows' bar data and painted cells come from
// the previous pass.
void BM_SideQuotesPass(benchmark::State &state)
{
    TMainData &d = fixture();
    side::TSidePassOptions o;
    side::TSideSnapshotPtr last = side::BuildSideSnapshot(d, o, nullptr);
    vt::GridTablePtr table = side::BuildContractTable(d, *last);
    const uint64_t seen = d.BarStoreVersion.load();
    for (auto _ : state) {
        state.PauseTiming();
        {
            TScopedLock lock(2);
            for (auto &quote : d.TickStore)
                quote.second.Last += 1;
        }
        state.ResumeTiming();
        side::TSideSnapshotPtr snap = side::BuildSideSnapshot(d, o, last.get(), false, seen);
        vt::GridTablePtr rows = side::BuildContractTable(d, *snap, table, last.get());
        benchmark::DoNotOptimize(rows);
        last = snap;
        table = rows;
    }
}
BENCHMARK(BM_SideQuotesPass)->Unit(benchmark::kMillisecond);

// What the demo feed brings between two passes.
enum class Move { Nothing, Quotes, QuotesAndBars };
const char *const kMoveNames[] = {"nothing_moved", "every_quote_moved", "every_quote_and_bar_moved"};

// One step of the demo feed: every contract's last price moves (and with the bars, every period's
// running bar), up and down by turns so that the market stays where it is. Nothing moved: the feed
// wrote its quote files again with the same prices.
void stepMarket(TMainData &d, Move move, int step)
{
    const double by = step % 2 ? 1 : -1;
    if (move != Move::Nothing) {
        TScopedLock lock(2);
        for (auto &quote : d.TickStore)
            quote.second.Last += by;
    }
    d.TickStoreChanged();
    if (move == Move::QuotesAndBars) {
        TScopedLock lock(0);
        for (auto &periods : d.BarStore)
            for (auto &[period, s] : periods.second) {
                s.Close.back() += by;
                s.High.back() = std::max(s.High.back(), s.Close.back());
                s.Volume.back() += 1;
                d.BarSeriesChanged(s);
            }
    }
}

// The worker's state between its passes, as the side panel keeps it (on the contract tab), and
// what the GUI thread holds of them: the snapshot and contract table handed over last (letting go
// of the ones they replace is part of a pass).
struct Passes {
    side::TSidePassInputs in;
    side::TSidePasses worker{nullptr};
    side::TSideSnapshotPtr snap;
    vt::GridTablePtr table;

    // The worker's pass: what stands is carried over, and a pass that finds nothing new shown
    // hands nothing over.
    void next(const TMainData &d)
    {
        side::TSideHandOver out;
        if (!worker.Due(d, in) || !worker.Pass(d, in, out, [](const std::exception &) {}) || !out.snap)
            return;
        snap = out.snap;
        if (out.contracts)
            table = out.contracts;
        worker.Handed(out);
    }
    // The anchor: the same pass built from nothing.
    void whole(const TMainData &d)
    {
        snap = side::BuildSideSnapshot(d, in.options, nullptr);
        table = side::BuildContractTable(d, *snap);
    }
};

// A pass after one step of the feed, beside the anchor over the same step.
void BM_SideIdlePass(benchmark::State &state)
{
    TMainData &d = fixture();
    const Move move = Move(state.range(0));
    Passes ours, anchor;
    ours.next(d);
    anchor.whole(d);
    vtbench::PassTimes times;
    int step = 0;
    for (auto _ : state) {
        stepMarket(d, move, ++step);
        state.SetIterationTime(times.timeOurs([&] { ours.next(d); }));
        times.timeAnchor([&] { anchor.whole(d); });
        benchmark::DoNotOptimize(ours.table);
    }
    times.report(state, true);
    state.SetLabel(kMoveNames[int(move)]);
}
BENCHMARK(BM_SideIdlePass)
    ->Arg(int(Move::Quotes))
    ->Arg(int(Move::QuotesAndBars))
    ->Arg(int(Move::Nothing))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same in a fresh process: the worker's first pass after a launch (untimed), one step of the
// feed, then the timed pass; the anchor's timed pass is its second whole pass.
vtbench::FirstRun idleFirstRun(Move move, bool carried)
{
    return [move, carried] {
        TMainData &d = fixture();
        Passes p;
        if (carried)
            p.next(d);
        else
            p.whole(d);
        stepMarket(d, move, 1);
        return vtbench::timeOnce([&] {
            if (carried)
                p.next(d);
            else
                p.whole(d);
        });
    };
}
const bool idleFirstRuns = [] {
    for (const Move move : {Move::Quotes, Move::QuotesAndBars, Move::Nothing}) {
        const std::string name = std::string("SideIdlePass_") + kMoveNames[int(move)];
        vtbench::addFirstRunVersus(name, idleFirstRun(move, true), name + "_anchor", idleFirstRun(move, false));
    }
    return true;
}();

// A side panel on screen at its usual size, its worker stopped: the bench hands the passes over itself.
TFrm_Side *shownPanel(const TSideContext &ctx, QWidget &host)
{
    host.resize(229, 900);
    auto *panel = new TFrm_Side(ctx, &host);
    panel->setGeometry(0, 0, 229, 900);
    host.show();
    panel->StopRefreshThread();
    QApplication::processEvents();
    return panel;
}

// The GUI's part of those passes: the hand-over alone, between the two passes by turns (no paint).
void BM_SideHandOver(benchmark::State &state)
{
    TMainData &d = fixture();
    const Move move = Move(state.range(0));
    TSideContext ctx;
    ctx.view.data = &d;
    QWidget host;
    TFrm_Side *panel = shownPanel(ctx, host);
    Passes p;
    p.next(d);
    const side::TSideSnapshotPtr a = p.snap;
    const vt::GridTablePtr ta = p.table;
    stepMarket(d, move, 1);
    p.next(d);
    const side::TSideSnapshotPtr b = p.snap;
    const vt::GridTablePtr tb = p.table;
    stepMarket(d, move, 2); // the market as it was
    size_t i = 0;
    for (auto _ : state) {
        const bool even = i++ % 2 == 0;
        panel->HandOver(even ? a : b, even ? ta : tb, 0);
    }
    state.SetLabel(kMoveNames[int(move)]);
}
BENCHMARK(BM_SideHandOver)->Arg(int(Move::Quotes))->Arg(int(Move::QuotesAndBars))->Arg(int(Move::Nothing))->Unit(benchmark::kMicrosecond);

// The GUI part: the hand-over and one repaint of the contract grid with its mini charts and dots.
void BM_SideHandOverAndPaint(benchmark::State &state)
{
    TMainData &d = fixture();
    TSideContext ctx;
    ctx.view.data = &d;
    QWidget host;
    TFrm_Side *panel = shownPanel(ctx, host);
    side::TSidePassOptions o;
    auto a = side::BuildSideSnapshot(d, o, nullptr), b = side::BuildSideSnapshot(d, o, a.get());
    const vt::GridTablePtr ta = side::BuildContractTable(d, *a), tb = side::BuildContractTable(d, *b);
    QPixmap target(panel->cxGrid_PZ->size());
    size_t i = 0;
    for (auto _ : state) {
        const bool even = i++ % 2 == 0;
        panel->HandOver(even ? a : b, even ? ta : tb, 0);
        panel->cxGrid_PZ->doItemsLayout();
        panel->cxGrid_PZ->render(&target);
    }
}
BENCHMARK(BM_SideHandOverAndPaint)->Unit(benchmark::kMillisecond);

// ---- The live demo market's size ----

constexpr int kDemoContracts = 100;
constexpr int kDemoBars = 300; // bars a period holds at the start

// 100 contracts of 25 products over the five exchanges, four periods of bars and a quote each.
TMainData &demoMarket()
{
    static TMainData *d = [] {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        auto *m = new TMainData;
        struct Product {
            const char *exchange, *root, *name;
            double price;
        } products[] = {
            {"sc", "cu", "铜", 78000},     {"sc", "al", "铝", 20500},      {"sc", "au", "黄金", 553},
            {"sc", "rb", "螺纹", 3620},    {"sc", "ss", "不锈钢", 14100},  {"sc", "br", "丁二烯橡胶", 13600},
            {"sn", "sc", "原油", 586.5},   {"sn", "lu", "低硫燃油", 4350}, {"sn", "ec", "集运欧线", 4260},
            {"dc", "m", "豆粕", 3330},     {"dc", "p", "棕榈油", 7920},    {"dc", "i", "铁矿石", 831.5},
            {"dc", "jm", "焦煤", 1508.5},  {"dc", "v", "PVC", 6020},       {"dc", "bb", "胶合板", 162.45},
            {"zc", "CF", "棉花", 15550},   {"zc", "SR", "白糖", 6510},     {"zc", "TA", "PTA", 5880},
            {"zc", "MA", "甲醇", 2560},    {"zc", "FG", "玻璃", 1502},     {"zc", "AP", "苹果", 7890},
            {"gc", "si", "工业硅", 11200}, {"gc", "lc", "碳酸锂", 98500},  {"gc", "ps", "多晶硅", 42000},
            {"sc", "ag", "白银", 7600},
        };
        std::string text;
        std::vector<double> levels;
        for (int i = 0; i < kDemoContracts; ++i) {
            const Product &p = products[i / 4];
            text += std::string(p.exchange) + "," + p.root + "24" + std::to_string(10 + i % 4) + "," + vt::gbk(p.name) +
                    ",PY,10,0,0.10,2300,0.5\n";
            levels.push_back(p.price * (1 + 0.01 * (i % 4)));
        }
        static_cast<TCodeTable &>(*m) = ParseCodeTable(text);
        for (int i = 0; i < kDemoContracts; ++i) {
            const std::string code = m->ContractCodeList[size_t(i)];
            int k = 0;
            for (const char *period : {"min1", "min3", "min5", "min15"}) {
                TKSeries &s = PeriodSeriesAt(m->BarStore, code, period);
                for (int b = 0; b < kDemoBars; ++b) {
                    const double c = std::round(levels[size_t(i)] * (1 + 0.01 * std::sin(b * 0.13 + i + k)));
                    s.Time.push_back("2407010900");
                    s.Open.push_back(c - 1);
                    s.High.push_back(c + 3);
                    s.Low.push_back(c - 3);
                    s.Close.push_back(c);
                    s.Weight.push_back(0);
                    s.Volume.push_back(100 + (b * 37 + i) % 400);
                    s.OpenInterest.push_back(50000 + b);
                    s.Value7.push_back(0);
                    s.ExtraLargeMoney.push_back(0);
                    s.LargeMoney.push_back(0);
                    s.RetailMoney.push_back(0);
                }
                ++k;
            }
            TTickRecord &t = m->TickStore[code];
            t.Code = code;
            t.Last = PeriodSeriesAt(m->BarStore, code, "min1").Close.back();
            t.PrevSettle = std::round(levels[size_t(i)]);
            t.Open = t.PrevSettle - 3;
            t.High = t.PrevSettle + 25;
            t.Low = t.PrevSettle - 25;
            t.Volume = 10000 + 37 * i;
            t.OpenInterest = 50000 + 11 * i;
        }
        m->BarStoreChanged();
        m->TickStoreChanged();
        m->ScreenScale = 1.0;
        m->DblClickSetting = "0";
        return m;
    }();
    return *d;
}

// One market minute of the live demo: every contract's price, volume and open interest move; its
// one-minute series gains a bar and the running bar of each longer period takes the new price (a
// new bar when its period begins), as the feed merges them. Without bars: the quote file of the
// minute has come in, its bar file not yet.
void stepDemoMarket(TMainData &d, int step, bool withBars = true)
{
    TScopedLock bars(0);
    TScopedLock quotes(2);
    int k = 0;
    for (const std::string &code : d.ContractCodeList) {
        TTickRecord &t = d.TickStore[code];
        t.Last += double((step + k) % 3 - 1) * (1 + k % 5);
        ++k;
        t.Volume += 7;
        t.OpenInterest += step % 2 ? 3 : -2;
        int minutes[] = {1, 3, 5, 15}, p = 0;
        for (const char *period : {"min1", "min3", "min5", "min15"}) {
            if (!withBars)
                break;
            TKSeries &s = PeriodSeriesAt(d.BarStore, code, period);
            if (step % minutes[p++] == 0)
                s.appendFrom(s, s.size() - 1);
            s.Close.back() = t.Last;
            s.High.back() = std::max(s.High.back(), t.Last);
            s.Low.back() = std::min(s.Low.back(), t.Last);
            s.Volume.back() += 7;
            d.BarSeriesChanged(s);
        }
    }
    d.TickStoreChanged();
}

// What a step of the demo brings: a market minute, or its quotes alone.
const char *const kDemoStepNames[] = {"market_minute", "quotes_alone"};

// The pass after one market minute (or its quotes alone), warm, by turns with its anchor: the same
// pass built from nothing (the snapshot and the table of a view that keeps nothing between its
// passes).
void BM_SideDemoPass(benchmark::State &state)
{
    const bool withBars = state.range(0) == 0;
    TMainData &d = demoMarket();
    Passes ours, anchor;
    ours.next(d);
    vtbench::PassTimes times;
    int step = 0;
    for (auto _ : state) {
        stepDemoMarket(d, ++step, withBars);
        state.SetIterationTime(times.timeOurs([&] { ours.next(d); }));
        times.timeAnchor([&] { anchor.whole(d); });
    }
    times.report(state, true);
    state.SetLabel(kDemoStepNames[withBars ? 0 : 1]);
}
BENCHMARK(BM_SideDemoPass)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same pass as the idle terminal meets it: the market steps, the worker sleeps ~200 ms (its
// caches go cold meanwhile), then the pass. The anchor, by turns after the same wait, is a
// textbook loop: what the pass pays beyond it is its own working set coming back.
void BM_SideDemoPassAfterItsWait(benchmark::State &state)
{
    const bool withBars = state.range(0) == 0;
    TMainData &d = demoMarket();
    Passes ours;
    int step = 1000;
    for (int k = 0; k < 3; ++k) {
        // The first passes make what the later ones reuse.
        stepDemoMarket(d, ++step);
        ours.next(d);
    }
    vtbench::PassTimes times;
    for (auto _ : state) {
        stepDemoMarket(d, ++step, withBars);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        state.SetIterationTime(times.timeOurs([&] { ours.next(d); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        times.timeAnchor(vtbench::textbookLoop);
    }
    times.report(state, false);
    state.SetLabel(kDemoStepNames[withBars ? 0 : 1]);
}
BENCHMARK(BM_SideDemoPassAfterItsWait)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(60);

// The GUI thread's part of that pass: the hand-over to the panel on screen (the grid told which
// cells changed), warm and after the wait, with the anchor loop after the same wait.
void BM_SideDemoHandOver(benchmark::State &state)
{
    const bool wait = state.range(0) != 0;
    TMainData &d = demoMarket();
    TSideContext ctx;
    ctx.view.data = &d;
    QWidget host;
    TFrm_Side *panel = shownPanel(ctx, host);
    side::TSidePasses passes(panel->Snapshot());
    side::TSidePassInputs in;
    vtbench::PassTimes times;
    int step = 2000;
    for (auto _ : state) {
        stepDemoMarket(d, ++step);
        side::TSideHandOver out;
        passes.Pass(d, in, out, [](const std::exception &) {});
        if (wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double handOver = times.timeOurs([&] {
            if (out.snap)
                panel->HandOver(out.snap, out.contracts, 0);
        });
        passes.Handed(out);
        out = {};
        QApplication::processEvents(); // the repaint the hand-over asked for, untimed
        if (wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        times.timeAnchor(vtbench::textbookLoop);
        state.SetIterationTime(handOver);
    }
    times.report(state, false);
    state.SetLabel(wait ? "after_its_wait" : "warm");
}
BENCHMARK(BM_SideDemoHandOver)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SideDemoHandOver)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(60);

// A new contract for the page combination on screen while its K-line's workers wait on a silent server.
void BM_PageRetargetWhileWaiting(benchmark::State &state)
{
    TMainData &d = fixture();
    QUdpSocket silent;
    silent.bind(QHostAddress::LocalHost, 0);
    d.ServerAddress = "127.0.0.1";
    d.UdpPort = silent.localPort();
    d.TcpPort = silent.localPort();
    TKlineContext kctx;
    kctx.data = &d;
    kctx.isShown = [](const std::string &) { return true; };
    vt::registerView(QStringLiteral("TFrm_KX"), [kctx] { return new TFrm_KX(kctx); });
    TSideContext ctx;
    ctx.view = kctx;
    TFrm_YM ym(ctx);
    ym.resize(1400, 800);
    ym.SetViewCode(d.ContractCodeList.front());
    ym.show();
    ym.SetCombinationTab(2);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    int n = 1;
    double worstMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        ym.SetViewCode(d.ContractCodeList[size_t(n++ % kContracts)]);
        ym.LoadCombinationPage(2);
        worstMs = std::max(worstMs, t.nsecsElapsed() / 1e6);
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.counters["worst_ms"] = worstMs;
    vt::unregisterView(QStringLiteral("TFrm_KX"));
}
BENCHMARK(BM_PageRetargetWhileWaiting)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    return vtbench::runWidgetBenchmarks(argc, argv);
}
