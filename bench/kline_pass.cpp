// One pass of the K-line window without the fetch: 2,000 bars, a six-pane group, indicators
// computed, every series refilled, the panes fitted and drawn at 1600 x 900. As in the window, each
// pass is written into the storage of the pass before the last once nothing holds it any more.
#include "../tests/kline/klinetestdata.h"

#include "kline/Klinecore.h"
#include "bench/guibenchmain.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

struct Setup {
    TThemeColors theme = BuiltInTheme();
    std::unique_ptr<TKlineCore> core;
    TKSeries bars = klinetest::makeBars(2000);
    TKlinePassRecycler passes; // the worker's side

    explicit Setup(const std::string &group)
    {
        TKlineEnv env;
        env.theme = &theme;
        env.signalPicture = [](int) {
            QImage img(16, 16, QImage::Format_ARGB32);
            img.fill(Qt::blue);
            return img;
        };
        env.longIcon = env.shortIcon = [] { return std::string("1"); };
        core = std::make_unique<TKlineCore>(TKlineSettings{}, env);
        core->resize(1600, 900);
        core->indicatorGroups = klinetest::makeGroups();
        TIndicatorGroup g;
        g.chartCount = 6;
        g.indicators = {klinetest::entry("itDKX::18::"), klinetest::entry("itMACD"), klinetest::entry("itVOL"),
                        klinetest::entry("itZJ"),        klinetest::entry("itJHQS"), klinetest::entry("itEXHY")};
        core->indicatorGroups["BENCH"] = g;
        core->groupKey = group;
        core->RebuildMainSeries();
        core->LoadIndicators(group);
        core->show();
    }

    void pass()
    {
        TKlinePassInput in;
        in.code = "rb2405";
        in.period = "min3";
        in.groupKey = core->groupKey;
        in.groups = &core->indicatorGroups;
        in.previous = passes.Last();
        std::shared_ptr<TKlinePass> p = ComputeKlinePass(bars, in, passes.TakeSpare());
        passes.Published(p);
        core->SetPass(std::move(p));
        core->DrawSeries();
        core->AdaptChart();
        for (TChart *c : core->charts)
            if (c->isVisible())
                c->renderPicture();
    }
};

void BM_KlinePass(benchmark::State &state, const char *group)
{
    Setup s(group);
    s.pass();
    for (auto _ : state)
        s.pass();
}

void BM_KlineCompute(benchmark::State &state)
{
    Setup s("G6");
    TKlinePassInput in;
    in.period = "min3";
    in.groupKey = s.core->groupKey;
    in.groups = &s.core->indicatorGroups;
    TKlinePassRecycler passes;
    for (auto _ : state) {
        in.previous = passes.Last();
        std::shared_ptr<TKlinePass> p = ComputeKlinePass(s.bars, in, passes.TakeSpare());
        benchmark::DoNotOptimize(p.get());
        passes.Published(std::move(p));
    }
}

// The first pass of a process: the window built and shown untimed, then one pass (compute, fill,
// fit, draw) and the compute alone, each in a fresh process.
const bool firstRunsAdded = [] {
    vtbench::addFirstRun("BM_KlinePass/six_panes_dkx_macd_vol_zj_jhqs_exhy", [] {
        static Setup s("BENCH");
        return vtbench::timeOnce([] { s.pass(); });
    });
    vtbench::addFirstRun("BM_KlineCompute", [] {
        static Setup s("G6");
        TKlinePassInput in;
        in.period = "min3";
        in.groupKey = s.core->groupKey;
        in.groups = &s.core->indicatorGroups;
        return vtbench::timeOnce([&] { benchmark::DoNotOptimize(ComputeKlinePass(s.bars, in)); });
    });
    return true;
}();

} // namespace

BENCHMARK_CAPTURE(BM_KlinePass, six_panes_kma_macd_vol_zj_lmsj_exhy, "G6")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KlinePass, six_panes_dkx_macd_vol_zj_jhqs_exhy, "BENCH")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KlineCompute)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return vtbench::runWidgetBenchmarks(argc, argv);
}
