// The side panel at 300 contracts (the demo market's size): a worker pass (copies out of the
// stores, the signal model's flags and states of four periods, the contract grid's rows), the
// hand-over and repaint on the GUI thread; the passes of an idle session on the demo market (every
// quote moved, every quote and bar moved, nothing moved) beside the anchor, the same pass built
// from nothing as a view that carries nothing over builds it, warm and in a fresh process; and a
// page combination retargeting its K-line while that K-line's worker sits in a
// request to a data server that never answers.
#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "kline/Kxian.h"
#include "platform/Gbk.h"
#include "shell/ViewFactory.h"
#include "side/Side.h"
#include "side/Siderows.h"
#include "side/Ym.h"
#include "bench/guibenchmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QUdpSocket>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>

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
                    s.RawTime.push_back("2407010900");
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

// The worker's state between its passes, as the side panel keeps it.
struct Passes {
    side::TSidePassOptions options;
    side::TSideSnapshotPtr snap;
    vt::GridTablePtr table;
    uint64_t barsSeen = TMainData::kNeverSeen;

    // A pass on the previous one: what stands is carried over.
    void next(const TMainData &d)
    {
        const uint64_t bars = d.BarStoreVersion.load();
        side::TSideSnapshotPtr s = side::BuildSideSnapshot(d, options, snap.get(), !snap || bars != barsSeen,
                                                           snap ? barsSeen : TMainData::kNeverSeen);
        table = side::BuildContractTable(d, *s, table, snap.get());
        snap = std::move(s);
        barsSeen = bars;
    }
    // The anchor: the same pass built from nothing.
    void whole(const TMainData &d)
    {
        snap = side::BuildSideSnapshot(d, options, nullptr);
        table = side::BuildContractTable(d, *snap);
        barsSeen = d.BarStoreVersion.load();
    }
};

double secondsOf(const std::function<void()> &f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A pass after one step of the feed, beside the anchor over the same step.
void BM_SideIdlePass(benchmark::State &state)
{
    TMainData &d = fixture();
    const Move move = Move(state.range(0));
    Passes ours, anchor;
    ours.next(d);
    anchor.whole(d);
    std::vector<double> o, a;
    int step = 0;
    for (auto _ : state) {
        stepMarket(d, move, ++step);
        o.push_back(secondsOf([&] { ours.next(d); }));
        a.push_back(secondsOf([&] { anchor.whole(d); }));
        state.SetIterationTime(o.back());
        benchmark::DoNotOptimize(ours.table);
    }
    const double om = vtbench::median(o), am = vtbench::median(a);
    state.counters["ms"] = om * 1e3;
    state.counters["anchor_ms"] = am * 1e3;
    state.counters["x_anchor"] = om > 0 ? am / om : 0;
    state.SetLabel(kMoveNames[int(move)]);
}
BENCHMARK(BM_SideIdlePass)->Arg(int(Move::Quotes))->Arg(int(Move::QuotesAndBars))->Arg(int(Move::Nothing))
    ->UseManualTime()->Unit(benchmark::kMillisecond);

// The same in a fresh process: the worker's first pass after a launch (untimed), one step of the
// feed, then the timed pass; the anchor's timed pass is its second whole pass.
vtbench::FirstRun idleFirstRun(Move move, bool carried)
{
    return [move, carried] {
        TMainData &d = fixture();
        Passes p;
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
BENCHMARK(BM_SideHandOver)->Arg(int(Move::Quotes))->Arg(int(Move::QuotesAndBars))->Arg(int(Move::Nothing))
    ->Unit(benchmark::kMicrosecond);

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

int main(int argc, char **argv) { return vtbench::runWidgetBenchmarks(argc, argv); }
