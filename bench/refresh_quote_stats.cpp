// One pass of the quote statistics over a live market: every contract's four periods have moved
// (the running bar replaced, a new minute now and then), as on the demo feed. "whole" runs the
// money-divergence lines over every stored bar, "carried" steps them on from the last pass's
// state; the argument is the min1 history in bars (the other periods hold a third, a fifth and a
// fifteenth of it), the contracts are the demo set's 310.
#include "refresh/Xhqstats.h"

#include "bench/benchmain.h"
#include "common/Scopedlock.h"
#include "tests/support/DemoBars.h"

namespace {

constexpr int kContracts = 310;

struct Market {
    TMainData d;
    std::vector<std::string> codes;
    uint64_t pass = 0;

    explicit Market(size_t min1Bars)
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        const size_t per[4] = {min1Bars, min1Bars / 3, min1Bars / 5, min1Bars / 15};
        for (int c = 0; c < kContracts; ++c) {
            codes.push_back("c" + std::to_string(1000 + c));
            for (int s = 0; s < 4; ++s)
                d.BarStore[codes.back()][kXhqPeriods[s]] = vttest::zigzagBars(per[s], 3000 + 10 * c);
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
                s.ExtraLargeMoney.back() += 300;
                s.RetailMoney.back() -= 40;
                d.BarSeriesChanged(s);
            }
    }
};

void run(benchmark::State &state, bool carried)
{
    Market m(size_t(state.range(0)));
    TXhqStats stats;
    TXhqCarry carry;
    carry.WholeChange = &m.d.BarStoreWholeChange;
    Calculate_XHQ_SS(m.codes, m.d.BarStore, stats, {}, carried ? &carry : nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        m.step();
        state.ResumeTiming();
        Calculate_XHQ_SS(m.codes, m.d.BarStore, stats, {}, carried ? &carry : nullptr);
    }
    benchmark::DoNotOptimize(stats);
}

void BM_QuoteStatsWhole(benchmark::State &state) { run(state, false); }
void BM_QuoteStatsCarried(benchmark::State &state) { run(state, true); }

} // namespace

// The demo's 710 min1 bars, and thirty days of them.
BENCHMARK(BM_QuoteStatsWhole)->Arg(710)->Arg(16650)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuoteStatsCarried)->Arg(710)->Arg(16650)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    vt::tuneHeap(); // the terminal's allocator settings, nothing more
    return vtbench::runBenchmarks(argc, argv);
}
