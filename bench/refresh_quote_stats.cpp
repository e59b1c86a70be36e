// One pass of the quote statistics over a live market: every contract's four periods have moved
// (the running bar replaced, a new minute now and then), as on the demo feed. "whole" runs the
// money-divergence lines over every stored bar, "carried" steps them on from the last pass's
// state; the argument is the min1 history in bars (the other periods hold a third, a fifth and a
// fifteenth of it), the contracts are the demo set's 310.
// In "Whole" and "Carried" the money columns drift one way, so every pass's newest bar sets a new
// extreme of the divergence lines' range; "Walk" moves them as the demo data does (a random walk
// around a level), where the range seldom moves, and "WalkCold" also sweeps the caches before each
// pass, as the eight seconds between two passes of the terminal do.
#include "refresh/Xhqstats.h"

#include "bench/benchmain.h"
#include "common/Scopedlock.h"
#include "tests/support/DemoBars.h"

#include <random>

namespace {

constexpr int kContracts = 310;

struct Market {
    TMainData d;
    std::vector<std::string> codes;
    uint64_t pass = 0;
    bool walk = false;
    std::mt19937_64 rng{11};

    double noise(double scale) { return std::round(std::normal_distribution<double>(0, scale)(rng) * 100) / 100; }

    Market(size_t min1Bars, bool walkMoney) : walk(walkMoney)
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        const size_t per[4] = {min1Bars, min1Bars / 3, min1Bars / 5, min1Bars / 15};
        for (int c = 0; c < kContracts; ++c) {
            codes.push_back("c");
            codes.back() += std::to_string(1000 + c);
            for (int s = 0; s < 4; ++s) {
                TKSeries k = vttest::zigzagBars(per[s], 3000 + 10 * c);
                if (walk) {
                    double xl = 3000 + 10 * c, retail = -2500 - 5 * c;
                    for (size_t i = 0; i < k.size(); ++i) {
                        k.ExtraLargeMoney[i] = xl += noise(30);
                        k.RetailMoney[i] = retail += noise(25);
                    }
                }
                d.BarStore[codes.back()][kXhqPeriods[s]] = std::move(k);
            }
        }
        d.BarStoreChanged();
    }
    // The feed's step: every series' running bar moves; every third step it is a new bar.
    void step()
    {
        ++pass;
        TScopedLock lock(0);
        for (auto &code : d.BarStore)
            for (auto &period : code.second) {
                TKSeries &s = period.second;
                if (pass % 3 == 0)
                    s.appendFrom(s, s.size() - 1);
                s.Close.back() += 1;
                s.ExtraLargeMoney.back() += walk ? noise(30) : 300;
                s.RetailMoney.back() += walk ? noise(25) : -40;
                d.BarSeriesChanged(s);
            }
    }
};

// Writes over more memory than the caches hold, so the pass meets its data cold.
void sweepCaches()
{
    static std::vector<char> junk(size_t(256) << 20);
    static char next = 0;
    std::fill(junk.begin(), junk.end(), ++next);
    benchmark::DoNotOptimize(junk.data());
}

void run(benchmark::State &state, bool carried, bool walk = false, bool cold = false)
{
    Market m(size_t(state.range(0)), walk);
    TXhqStats stats;
    TXhqCarry carry;
    carry.WholeChange = &m.d.BarStoreWholeChange;
    Calculate_XHQ_SS(m.codes, m.d.BarStore, stats, {}, carried ? &carry : nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        m.step();
        if (cold)
            sweepCaches();
        state.ResumeTiming();
        Calculate_XHQ_SS(m.codes, m.d.BarStore, stats, {}, carried ? &carry : nullptr);
    }
    benchmark::DoNotOptimize(stats);
}

// clang-format off
void BM_QuoteStatsWhole(benchmark::State &state) { run(state, false); }
void BM_QuoteStatsCarried(benchmark::State &state) { run(state, true); }
void BM_QuoteStatsCarriedWalk(benchmark::State &state) { run(state, true, true); }
void BM_QuoteStatsCarriedWalkCold(benchmark::State &state) { run(state, true, true, true); }
// clang-format on

} // namespace

// The demo's 710 min1 bars, and thirty days of them.
BENCHMARK(BM_QuoteStatsWhole)->Arg(710)->Arg(16650)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuoteStatsCarried)->Arg(710)->Arg(16650)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuoteStatsCarriedWalk)->Arg(710)->Arg(16650)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuoteStatsCarriedWalkCold)->Arg(710)->Unit(benchmark::kMillisecond)->Iterations(40);

int main(int argc, char **argv)
{
    vt::tuneHeap(); // the terminal's allocator settings, nothing more
    return vtbench::runBenchmarks(argc, argv);
}
