// The sign-in's derived periods: the 2-minute bars of every contract built from its 1-minute bars
// as the parsing threads build them beside each load (BuildMin2FromMin1, the whole series at once),
// beside the same bars joined one at a time into a series reserved for them (AggregateBarsInto,
// the build the fast refresh keeps for its tails), on 1-minute series shaped like a 4x4 market's:
// four sessions a day of 75, 60, 90 and 120 bars, 80 days, 300 contracts (about 8 M bars). Warm,
// the series built again and again in one process; first_run, one build in a fresh process.
#include "data/Barperiods.h"
#include "bench/benchmain.h"
#include "platform/Heap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr int kContracts = 300, kDays = 80;

const std::vector<TKSeries> &minuteSeries()
{
    static const std::vector<TKSeries> all = [] {
        std::vector<TKSeries> out(kContracts);
        const std::pair<int, int> sessions[] = {{9 * 60 + 1, 75}, {10 * 60 + 31, 60}, {13 * 60 + 31, 90}, {21 * 60 + 1, 120}};
        uint64_t seed = 88172645463325252ull;
        const auto next = [&seed] {
            seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
            return double(seed % 1000) / 10.0;
        };
        for (TKSeries &s : out) {
            for (int day = 0; day < kDays; ++day)
                for (const auto &[first, bars] : sessions)
                    for (int b = 0; b < bars; ++b) {
                        const int minute = first + b;
                        char code[24];
                        std::snprintf(code, sizeof code, "%02d%02d%02d%02d%02d", 24 + day / 240, 1 + day / 20 % 12,
                                      1 + day % 20, minute / 60, minute % 60);
                        TBar bar;
                        bar.Time = bar.RawTime = TTimeCode(code, 10);
                        bar.Open = 3000 + next();
                        bar.High = bar.Open + next();
                        bar.Low = bar.Open - next();
                        bar.Close = bar.Low + next() / 2;
                        bar.Weight = 1;
                        bar.Volume = int32_t(next() * 10);
                        bar.OpenInterest = 100000 + int32_t(next());
                        bar.Value7 = bar.Close;
                        bar.ExtraLargeMoney = next();
                        bar.LargeMoney = next();
                        bar.RetailMoney = next();
                        s.push_back(bar);
                    }
        }
        return out;
    }();
    return all;
}

// The sign-in's build of every series, kept until the next so that its memory is reused.
void wholeBuilds(std::vector<TKSeries> &built)
{
    const std::vector<TKSeries> &source = minuteSeries();
    built.resize(source.size());
    for (size_t i = 0; i < source.size(); ++i)
        built[i] = BuildMin2FromMin1(source[i]);
    benchmark::DoNotOptimize(built.data());
}

// The anchor: the same bars joined one at a time, each series reserved for its bars and room.
void barAtATimeBuilds(std::vector<TKSeries> &built)
{
    const std::vector<TKSeries> &source = minuteSeries();
    built.resize(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        TKSeries out;
        const size_t bars = source[i].size() / 2 + kDays * 2;
        out.reserve(bars + RoomToGrow(bars));
        AggregateBarsInto(source[i], 2, 60, out);
        built[i] = std::move(out);
    }
    benchmark::DoNotOptimize(built.data());
}

void BM_Min2OfMin1Whole(benchmark::State &state)
{
    std::vector<TKSeries> ours, theirs;
    vtbench::runVersus(
        state, [&] { wholeBuilds(ours); }, [&] { barAtATimeBuilds(theirs); });
    state.counters["bars_M"] = double(kContracts) * kDays * 345 / 1e6;
}
BENCHMARK(BM_Min2OfMin1Whole)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

template <void (*Build)(std::vector<TKSeries> &)>
vtbench::Timing firstBuild()
{
    minuteSeries();
    std::vector<TKSeries> built;
    return vtbench::timeOnce([&] { Build(built); });
}

const bool firstRunAdded = [] {
    vtbench::addFirstRunVersus("Min2OfMin1Whole", firstBuild<wholeBuilds>, "Min2OfMin1BarAtATime",
                               firstBuild<barAtATimeBuilds>, {}, 7);
    return true;
}();

} // namespace

int main(int argc, char **argv)
{
    vt::tuneHeap(); // the terminal's allocator settings, nothing more
    return vtbench::runBenchmarks(argc, argv);
}
