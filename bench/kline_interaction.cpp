// The K-line window's interaction on the GUI thread with 10,000 bars held: a crosshair move over
// six panes (cursors, legends, tip panel), the divergence chart's redraw, one tick pass (quote block
// and list append), and stopping a worker whose request is pending on a silent server.
#include "../tests/kline/klinetestdata.h"

#include "data/Datafetcher.h"
#include "kline/Divergencechart.h"
#include "kline/Klinecore.h"
#include "kline/Klinequote.h"
#include "kline/Klinetip.h"
#include "platform/WorkerThread.h"
#include "tests/support/TestServers.h"
#include "bench/guibenchmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <thread>

namespace {

constexpr int kBars = 10000;

// The groups go in by address, so the map has to stay alive through the call. The pass is computed
// from freshly made bars each time, so callers build it before their timed loop.
TKlinePassPtr makePass(TIndicatorGroupMap &groups, const std::string &key)
{
    TKlinePassInput in;
    in.code = "rb2405";
    in.period = "min3";
    in.groupKey = key;
    in.groups = &groups;
    return ComputeKlinePass(klinetest::makeBars(kBars), in);
}

void BM_CursorMoveSixPanes(benchmark::State &state)
{
    TThemeColors theme = BuiltInTheme();
    TKlineEnv env;
    env.theme = &theme;
    QWidget host;
    host.resize(1600, 900);
    // The host owns the core and the tip panel through Qt's parent link, so nothing here deletes
    // them. The environment keeps the address of the theme, which is declared first and therefore
    // destroyed last.
    auto *core = new TKlineCore(TKlineSettings{}, env, &host);
    core->resize(1600, 900);
    core->tipPanel = new TKlineTipPanel(&host);
    core->indicatorGroups = klinetest::makeGroups();
    core->groupKey = "G6";
    core->RebuildMainSeries();
    core->LoadIndicators("G6");
    core->BindCursorTools();
    core->priceFormat = "0";
    core->shownOnce = true;
    // The pass takes the core's own group map and the key loaded above, so its indicators belong
    // to the same group as the series they will fill.
    core->SetPass(makePass(core->indicatorGroups, "G6"));
    host.show();
    core->DrawSeries();
    for (TChart *c : core->charts)
        c->layoutAxes();
    core->AdaptChart();
    core->ToggleCrosshair();
    TCursorTool *tool = core->cursorTools[1];
    TChartSeries *series = tool->series();
    // The cursor walks the newest 120 bars: x runs from 9880 to 9999, then returns to 9880, so it
    // stays a valid bar index however many iterations run.
    int x = kBars - 120;
    for (auto _ : state) {
        tool->setXValue(x); // the tool under the mouse moves
        core->SyncCursors(tool, series, x);
        x = x + 1 < kBars ? x + 1 : kBars - 120;
    }
}

void BM_DrawBlt(benchmark::State &state)
{
    TThemeColors theme = BuiltInTheme();
    TIndicatorGroupMap groups;
    TDivergenceChart chart([&]() -> const TThemeColors & { return theme; }, nullptr);
    chart.resize(250, 300);
    chart.SetTarget("rb2405", "min3", "0");
    // The map is empty, so the key matches no group in it.
    const TKlinePassPtr pass = makePass(groups, "none");
    for (auto _ : state)
        chart.DrawBlt(pass);
}

void BM_TickPassOnTheGuiThread(benchmark::State &state)
{
    TThemeColors theme = BuiltInTheme();
    auto source = [&]() -> const TThemeColors & { return theme; };
    QWidget host;
    host.resize(250, 700);
    // Both widgets are stack objects with a parent. Declared after the host, they are destroyed
    // first and leave its child list; in the other order the host would delete them itself.
    TKlineQuoteBlock block(source, &host);
    TKlineTickList list(source, &host);
    list.setGeometry(0, 200, 250, 500);
    std::vector<TTickRow> rows(50, TTickRow{"093000", 3650, 5, -2, ""});
    list.FillAll(rows, "0");
    host.show();
    TQuoteSnapshot q;
    q.Code = "rb2405";
    q.Last = 3650;
    q.PrevSettlement = 3600;
    int i = 0;
    for (auto _ : state) {
        // The price cycles from 3650 to 3656, so consecutive updates always differ. At i = 8 it is
        // 3651, and the deal's last number is 8 % 3 - 1 = 1.
        q.Last = 3650 + i % 7;
        block.Update(q, "rb2405", "rb 2405", "0");
        list.AppendDeal(TTickRow{"093001", q.Last, 3, i % 3 - 1, ""}, "0");
        ++i;
    }
}

void BM_StopWorkerWithAPendingRequest(benchmark::State &state)
{
    vttest::SilentUdpServer silent;
    TDataFetcher fetcher("127.0.0.1", silent.port(), "udp", 2000);
    for (auto _ : state) {
        // Declared before the worker that captures it by reference, so it outlives the thread
        // object.
        std::atomic<bool> sent{false};
        TWorkerThread w([&](TWorkerThread &) {
            sent = true;
            fetcher.UdpGetText("FB__rb2405__00");
        });
        w.Start();
        while (!sent)
            std::this_thread::yield();
        // The flag is raised just before the request, so this pause gives the worker time to get
        // into the call.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QElapsedTimer t;
        t.start();
        w.TerminateAndWait();
        // Only the stop is timed, converted from nanoseconds to seconds; starting the thread and
        // the pause stay out.
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}

} // namespace

BENCHMARK(BM_CursorMoveSixPanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBlt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickPassOnTheGuiThread)->Unit(benchmark::kMillisecond);
// The count is fixed because the library would otherwise choose it from the reported times, which
// omit the pause of each iteration.
BENCHMARK(BM_StopWorkerWithAPendingRequest)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return vtbench::runWidgetBenchmarks(argc, argv);
}
