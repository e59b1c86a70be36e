// The fast refresh thread's K-line steps over a live market: every contract's base series have
// moved since the last pass (the running bar replaced, a new minute every third pass), as on the
// demo feed; the contracts are the demo set's 310 with its 710 min1 bars.
#include "analytics/EngineData.h"

#include "bench/benchmain.h"
#include "common/Scopedlock.h"
#include "tests/support/DemoBars.h"

namespace {

constexpr int kContracts = 310;

struct Market {
    TEngineData d;
    uint64_t pass = 0;

    Market()
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        const char *periods[] = {"min1", "min3", "min5", "min15"};
        const size_t bars[] = {710, 237, 142, 48};
        for (int c = 0; c < kContracts; ++c) {
            const std::string code = "c" + std::to_string(1000 + c);
            d.ContractCodeSet[code] = code;
            d.ContractCodeList.push_back(code);
            for (int s = 0; s < 4; ++s)
                d.BarStore[code][periods[s]] = vttest::zigzagBars(bars[s], 3000 + 10 * c);
        }
        d.BarStoreChanged();
    }
    // The feed's step on the base series of the derived periods.
    void step()
    {
        ++pass;
        TScopedLock lock(0);
        for (auto &code : d.BarStore)
            for (const char *period : {"min1", "min5", "min15"}) {
                TKSeries &s = code.second[period];
                if (pass % 3 == 0)
                    s.appendFrom(s, s.size() - 1);
                s.Close.back() += 1;
                s.ExtraLargeMoney.back() += 300;
                d.BarSeriesChanged(s);
            }
    }
};

void BM_MergedPeriods(benchmark::State &state)
{
    Market m;
    m.d.BuildMergedPeriodSeries();
    for (auto _ : state) {
        state.PauseTiming();
        m.step();
        state.ResumeTiming();
        m.d.BuildMergedPeriodSeries();
    }
}

} // namespace

BENCHMARK(BM_MergedPeriods)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    vt::tuneHeap(); // the terminal's allocator settings, nothing more
    return vtbench::runBenchmarks(argc, argv);
}
