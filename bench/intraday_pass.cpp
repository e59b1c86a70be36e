// The intraday window's pass over a full night-and-day session ("0230", 559 minutes): computing
// the pass on the worker, drawing it (series refilled, axes fitted, the five charts rendered at
// 1200 x 800) and one cursor move over the main chart.
#include "data/MainData.h"
#include "intraday/Fs.h"
#include "bench/benchmain.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Every minute of the "0230" template, night minutes dated the evening before.
TOsrSeries fullSession()
{
    TOsrSeries s;
    const fs::TSessionSlotsPtr daySlots = fs::SessionSlotsFor("0230");
    double cum = 0;
    int i = 0;
    for (const std::string &hhmm : daySlots->Slots()) {
        const std::string t = (hhmm >= "2100" ? "231008" : "231009") + hhmm;
        s.Time.push_back(t);
        s.RawTime.push_back(t);
        cum += 100 + (i * 37) % 300;
        s.Value1.push_back(3800 + 20 * std::sin(i / 25.0) + (i % 7));
        s.Weight.push_back(1);
        s.Value2.push_back(1000 * std::sin(i / 40.0));
        s.Value3.push_back(500 * std::cos(i / 30.0));
        s.Value4.push_back(-800 * std::sin(i / 50.0));
        s.Value5.push_back(3800);
        s.Value6.push_back(i % 11);
        s.Value8.push_back(200000);
        s.Value7.push_back(cum);
        s.Value9.push_back(1.5 * i);
        ++i;
    }
    return s;
}

struct BenchWindow : TFrm_FS {
    using TFrm_FS::TFrm_FS;
    using TIntradayView::publishPass;
    using TFrm_FS::PrepareIntradayView;
};

struct Setup {
    TMainData data;
    TThemeColors theme;
    TIntradayContext ctx;
    std::unique_ptr<BenchWindow> w;
    TOsrSeries held = fullSession();
    fs::TSessionSlotsPtr daySlots = fs::SessionSlotsFor("0230");

    Setup()
    {
        data.SessionKeyByCode["rb2310"] = "0230";
        data.PriceFormatByCode["rb2310"] = "0";
        data.TickStore["rb2310"].PrevSettle = 3800;
        ctx.data = &data;
        ctx.theme = &theme;
        ctx.defaultCode = "rb2310";
        w = std::make_unique<BenchWindow>(ctx);
        w->resize(1200, 800);
        w->SessionKey = "0230";
        w->PrepareIntradayView();
        w->ArrangeCharts();
        w->WasShown = true;
    }
    fs::TFsPassPtr pass() const { return fs::ComputeFsPass(held, daySlots, "rb2310", "0230", fs::FullWindowLines()); }
};

void BM_ComputePass(benchmark::State &state)
{
    const TOsrSeries held = fullSession();
    const fs::TSessionSlotsPtr daySlots = fs::SessionSlotsFor("0230");
    for (auto _ : state)
        benchmark::DoNotOptimize(fs::ComputeFsPass(held, daySlots, "rb2310", "0230", fs::FullWindowLines()));
    state.counters["records"] = double(held.size());
}
BENCHMARK(BM_ComputePass)->Unit(benchmark::kMillisecond);

void BM_DrawPass(benchmark::State &state)
{
    Setup s;
    const fs::TFsPassPtr p = s.pass();
    for (auto _ : state) {
        s.w->publishPass(p);
        s.w->AdaptCharts();
        for (TChart *c : s.w->Charts)
            if (c->isVisibleTo(s.w.get()))
                c->renderPicture();
    }
    state.counters["shown"] = double(p->ShownCount());
}
BENCHMARK(BM_DrawPass)->Unit(benchmark::kMillisecond);

void BM_CursorMove(benchmark::State &state)
{
    Setup s;
    s.w->publishPass(s.pass());
    s.w->AdaptCharts();
    s.w->Chart_MDblClick();
    int x = 0;
    for (auto _ : state) {
        s.w->ChartTool_M->setXValue(x);
        x = (x + 7) % 559;
    }
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    vt::tuneHeap(); // the terminal's allocator settings, nothing more
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return vtbench::runBenchmarks(argc, argv);
}
