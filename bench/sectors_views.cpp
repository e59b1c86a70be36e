// The GUI-thread side of loading each sector view, with its data computed beforehand as its
// worker computes it: the trend chart of a sector or "dp" (250 trading days), the radar and the
// ranking grid of 40 sectors, the sector bars of 40 sectors, and the divergence chart of 2,000
// three-minute bars. Each must stay under 10 ms; the worker-side steps are measured beside them.
#include "analytics/EngineData.h"
#include "kline/Klinepass.h"
#include "sectors/Bkqs.h"
#include "sectors/Bktjbar.h"
#include "sectors/Bl.h"
#include "sectors/Classtrendchart.h"
#include "sectors/Sectordata.h"
#include "bench/guibenchmain.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// At 250 entries the series runs past the 240-day year that days() builds, so the dates cross one
// year boundary.
constexpr int kDays = 250;
constexpr int kSectors = 40;
constexpr int kBars = 2000;

// Fills the vectors in step, one push to each per pass, so an index means the same day in all of
// them. A new field needs its own push here.
TFullsxSeries days(int n, double phase)
{
    TFullsxSeries s;
    for (int i = 0; i < n; ++i) {
        char date[16];
        // A made-up calendar of 20 days a month and 12 months a year, which keeps the dates unique
        // and rising: i = 239 gives 2024-12-20, i = 240 gives 2025-01-01 and the last, i = 249,
        // gives 2025-01-10.
        std::snprintf(date, sizeof date, "20%02d-%02d-%02d", 24 + i / 240, 1 + (i / 20) % 12, 1 + i % 20);
        s.Time.push_back(date);
        s.RawTime.push_back(date);
        // The close swings between 950 and 1050, and the fixed offsets below keep low < open <
        // close < high on every day. The phase shifts the wave, so sectors differ while each run
        // gets the same data.
        const double c = 1000 + 50 * std::sin(i * 0.05 + phase);
        s.Open.push_back(c - 3);
        s.High.push_back(c + 6);
        s.Low.push_back(c - 7);
        s.Close.push_back(c);
        s.Weight.push_back(1);
        s.Institutions.push_back(20000 * std::sin(i * 0.03 + phase));
        s.PrivateFunds.push_back(10000 * std::cos(i * 0.04 + phase));
        s.LargeTraders.push_back(5000 * std::sin(i * 0.07));
        s.MediumTraders.push_back(-3000 * std::cos(i * 0.02));
        s.SmallTraders.push_back(-8000 * std::sin(i * 0.05 + phase));
        s.Value9.push_back(0);
    }
    return s;
}

// Takes no phase: two calls with the same n give identical bars.
TKSeries minuteBars(int n)
{
    TKSeries b;
    for (int i = 0; i < n; ++i) {
        char t[16];
        std::snprintf(t, sizeof t, "2501%02d%02d%02d", 2 + i / 300, 9 + (i / 60) % 6, i % 60);
        b.Time.push_back(t);
        const double c = 3500 + 20 * std::sin(i * 0.01);
        b.Open.push_back(c);
        b.High.push_back(c + 2);
        b.Low.push_back(c - 2);
        b.Close.push_back(c);
        b.Weight.push_back(1);
        b.Volume.push_back(100);
        b.OpenInterest.push_back(1000);
        b.Value7.push_back(0);
        b.ExtraLargeMoney.push_back(1000 * std::sin(i * 0.02));
        b.LargeMoney.push_back(500 * std::cos(i * 0.03));
        b.RetailMoney.push_back(-800 * std::sin(i * 0.025));
    }
    return b;
}

struct Engine {
    TEngineData data;
    Engine()
    {
        TFullsxStore stats;
        for (int k = 0; k < kSectors; ++k) {
            // Ids count from 1 but names and phases from 0, so k = 6 makes "block_7", named "S6",
            // with phase 6.
            const std::string id = "block_" + std::to_string(k + 1);
            data.SectorDefs.push_back({id, "S" + std::to_string(k), {"rb"}});
            data.SectorIds.push_back(id);
            data.SectorNameById[id] = "S" + std::to_string(k);
            stats[id] = days(kDays, k);
        }
        // "dp" joins the ids, names and statistics but not SectorDefs: 41 ids stand against 40
        // definitions. It must be added before the loop below, which gives bars to whatever
        // SectorIds holds.
        data.SectorIds.push_back("dp");
        data.SectorNameById["dp"] = "DP";
        stats["dp"] = days(kDays, 0.5);
        // The local map is moved away here, so statistics have to be complete by now; the
        // benchmarks read them back through snapshot().
        data.GroupPositionStats.publish(std::move(stats));
        for (const std::string &id : data.SectorIds)
            PeriodSeriesAt(data.IndexBarStore, id, "min3") = minuteBars(240);
    }
};

Engine &engine()
{
    // Built on the first call and shared by the benchmarks after it. Callers reach it before their
    // timed loops, so the cost of filling it enters no figure.
    static Engine e;
    return e;
}

TSectorContext context()
{
    TSectorContext c;
    // Only a pointer is handed over; the static engine outlives the views that hold it.
    c.data = &engine().data;
    return c;
}

void BM_TrendChartLoad(benchmark::State &state)
{
    TClassTrendSettings settings;
    TClassTrendChart chart(settings);
    chart.resize(900, 700);
    chart.show();
    chart.Loaded = true;
    const auto trend = std::make_shared<const sectors::TClassTrend>(
        sectors::BuildClassTrend(IndexStatsAt(*engine().data.GroupPositionStats.snapshot(), "dp"), "dp"));
    for (auto _ : state) {
        chart.SetTrend(trend);
        // The loop never serves events, so the drawing is asked for directly to be part of the
        // timed work.
        chart.Chart_M->renderPicture();
    }
}
BENCHMARK(BM_TrendChartLoad)->Unit(benchmark::kMillisecond);

void BM_TrendCompute(benchmark::State &state)
{
    // Taken once and held through the loop, which keeps the statistics alive and leaves the cost
    // of taking it out of the figure.
    const auto snap = engine().data.GroupPositionStats.snapshot();
    for (auto _ : state)
        benchmark::DoNotOptimize(sectors::BuildClassTrend(IndexStatsAt(*snap, "dp"), "dp"));
}
BENCHMARK(BM_TrendCompute)->Unit(benchmark::kMicrosecond);

void BM_RadarAndGridLoad(benchmark::State &state)
{
    TFrm_BK_QS view(context());
    view.resize(500, 800);
    const auto snap = engine().data.GroupPositionStats.snapshot();
    const auto radar = sectors::BuildRadarEntries(engine().data, *snap);
    const auto rows = sectors::BuildRankingRows(engine().data, *snap);
    for (auto _ : state) {
        view.LoadRadar(radar);
        view.LoadRankingGrid(rows);
        // One iteration is both loads plus this draw, so the figure is their sum and can't be
        // split between radar and grid.
        view.Chart_LD->renderPicture();
    }
}
BENCHMARK(BM_RadarAndGridLoad)->Unit(benchmark::kMillisecond);

void BM_SectorPick(benchmark::State &state)
{
    TFrm_BK_QS view(context());
    view.resize(500, 800);
    view.chart->Loaded = true;
    for (auto _ : state) {
        view.LoadSectorChart("block_7");
        view.chart->Chart_M->renderPicture();
    }
}
BENCHMARK(BM_SectorPick)->Unit(benchmark::kMillisecond);

void BM_SectorBarsFill(benchmark::State &state)
{
    TFrm_BKTJBar view(context());
    view.resize(500, 800);
    // Collected once outside the loop; BM_SectorBarsCollect times that step alone.
    const auto rows = view.CollectData();
    for (auto _ : state) {
        view.FillChart(rows);
        view.Chart_M->renderPicture();
    }
}
BENCHMARK(BM_SectorBarsFill)->Unit(benchmark::kMillisecond);

void BM_SectorBarsCollect(benchmark::State &state)
{
    TFrm_BKTJBar view(context());
    for (auto _ : state)
        benchmark::DoNotOptimize(view.CollectData());
}
BENCHMARK(BM_SectorBarsCollect)->Unit(benchmark::kMillisecond);

void BM_DivergenceShowPass(benchmark::State &state)
{
    TFrm_BL view(context());
    view.resize(800, 500);
    view.chart->shown = true;
    TKlinePassInput in;
    in.code = "dp";
    in.period = "min3";
    // Uses its own 2,000 bars, not the 240 stored in the engine for "dp". The pass is computed
    // once, and each iteration shows the same one.
    const TKlinePassPtr pass = ComputeKlinePass(minuteBars(kBars), in);
    for (auto _ : state) {
        view.ShowPass(pass);
        view.chart->Chart_BL->renderPicture();
    }
}
BENCHMARK(BM_DivergenceShowPass)->Unit(benchmark::kMillisecond);

void BM_DivergenceCompute(benchmark::State &state)
{
    TKlinePassInput in;
    in.code = "dp";
    in.period = "min3";
    // Made before the loop so that generating the bars is not timed with the computation.
    const TKSeries bars = minuteBars(kBars);
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeKlinePass(bars, in));
}
BENCHMARK(BM_DivergenceCompute)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The BENCHMARK lines have registered their functions before main starts. Widgets are created
    // only inside those functions, because Qt needs its application object first.
    return vtbench::runWidgetBenchmarks(argc, argv);
}
