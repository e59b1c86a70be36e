// Bulk bar files and the incremental bar file: inflate alone, cut + parse + store alone, and both.
// Bytes per second count the inflated text.
#include "data/Bulkload.h"
#include "data/Inflate.h"
#include "data/MainData.h"
#include "data/Newdata.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <string>

namespace {

struct Corpus {
    std::string bulkText, bulkZ;
    std::string newText, newZ;
    size_t bars = 0, newBars = 0;
};

void num(std::string &out, double v, int decimals)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

// A min1 bulk file shaped like the demo data: 300 contracts, 1200 bars each (about 27 MB).
const Corpus &corpus()
{
    static const Corpus c = [] {
        Corpus c;
        uint64_t s = 42;
        auto rnd = [&s] {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            return double(s >> 11) / 9007199254740992.0;
        };
        for (int k = 0; k < 300; ++k) {
            char code[16];
            std::snprintf(code, sizeof code, "rb%04d", 2401 + k);
            double price = 3000 + 100 * k;
            double money = 5000;
            std::string lastBar;
            for (int i = 0; i < 1200; ++i) {
                int minute = 901 + i % 59 + (i / 59 % 6) * 100;
                char time[16];
                std::snprintf(time, sizeof time, "24%02d%02d%04d", 6 + i / 600, 1 + i / 60 % 28, minute);
                double open = price;
                price = std::round(price * (1 + 0.001 * (rnd() - 0.5)));
                std::string line = time;
                line += ',';
                num(line, open, 0), line += ',';
                num(line, std::max(open, price) + 2, 0), line += ',';
                num(line, std::min(open, price) - 2, 0), line += ',';
                num(line, price, 0), line += ',';
                line += std::to_string(100 + int(900 * rnd())) + ',' + std::to_string(250000 + i) + ',';
                money *= 1 + 0.01 * (rnd() - 0.5);
                num(line, price + 0.5, 2), line += ',';
                num(line, money, 2), line += ',';
                num(line, -money * 0.7, 2), line += ',';
                num(line, money * 0.2, 2);
                c.bulkText += line + "\r\n";
                lastBar = line;
                ++c.bars;
            }
            c.bulkText += std::string("{{}}") + code + "\r\n";
            for (const char *period : {"min1", "min3", "min5", "min15"}) {
                c.newText += std::string(period) + "," + code + "__" + lastBar + "\n";
                ++c.newBars;
            }
        }
        c.bulkZ = vtdata::deflateText(c.bulkText, 6);
        c.newZ = vtdata::deflateText(c.newText, 6);
        return c;
    }();
    return c;
}

void report(benchmark::State &state, size_t textBytes, size_t bars)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(textBytes));
    state.counters["bars/s"] =
        benchmark::Counter(double(state.iterations()) * double(bars), benchmark::Counter::kIsRate);
}

// The loaders' inflate: the absolute cap and the ratio check of the default limits included.
void BM_BulkInflate(benchmark::State &state)
{
    const Corpus &c = corpus();
    if (!vtdata::inflateBounded(c.bulkZ))
        state.SkipWithError("the corpus is refused by the default inflate limits");
    for (auto _ : state)
        benchmark::DoNotOptimize(vtdata::inflateBounded(c.bulkZ));
    report(state, c.bulkText.size(), c.bars);
    state.counters["ratio"] = double(c.bulkText.size()) / double(c.bulkZ.size());
}
BENCHMARK(BM_BulkInflate)->Unit(benchmark::kMillisecond);

void BM_BulkInflateZlib(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(vtdata::inflateCappedZlib(c.bulkZ));
    report(state, c.bulkText.size(), c.bars);
}
BENCHMARK(BM_BulkInflateZlib)->Unit(benchmark::kMillisecond);

void BM_BulkParseStore(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state) {
        TMainData d;
        LoadBulkText(d, c.bulkText, "min1");
        benchmark::DoNotOptimize(d.BarStore.size());
        state.PauseTiming(); // freeing the store is not the load's work
        d.BarStore.clear();
        state.ResumeTiming();
    }
    report(state, c.bulkText.size(), c.bars);
}
BENCHMARK(BM_BulkParseStore)->Unit(benchmark::kMillisecond);

void BM_BulkInflateParseStore(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state) {
        TMainData d;
        auto text = vtdata::inflateBounded(c.bulkZ, d.Inflate);
        LoadBulkText(d, *text, "min1");
        benchmark::DoNotOptimize(d.BarStore.size());
        state.PauseTiming();
        d.BarStore.clear();
        text.reset();
        state.ResumeTiming();
    }
    report(state, c.bulkText.size(), c.bars);
}
BENCHMARK(BM_BulkInflateParseStore)->Unit(benchmark::kMillisecond);

void BM_NewBarsInflate(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(vtdata::inflateBounded(c.newZ));
    report(state, c.newText.size(), c.newBars);
}
BENCHMARK(BM_NewBarsInflate)->Unit(benchmark::kMicrosecond);

// bcnew_all.cps: every line merged into a loaded store (the newest bar is replaced).
void BM_NewBarsInflateMerge(benchmark::State &state)
{
    const Corpus &c = corpus();
    TMainData d;
    for (const char *period : {"min1", "min3", "min5", "min15"})
        LoadBulkText(d, c.bulkText, period);
    for (auto _ : state) {
        auto text = vtdata::inflateBounded(c.newZ, d.Inflate);
        ApplyNewBarText(d, *text);
    }
    report(state, c.newText.size(), c.newBars);
}
BENCHMARK(BM_NewBarsInflateMerge)->Unit(benchmark::kMicrosecond);

void BM_NewBarsMerge(benchmark::State &state)
{
    const Corpus &c = corpus();
    TMainData d;
    for (const char *period : {"min1", "min3", "min5", "min15"})
        LoadBulkText(d, c.bulkText, period);
    for (auto _ : state)
        ApplyNewBarText(d, c.newText);
    report(state, c.newText.size(), c.newBars);
}
BENCHMARK(BM_NewBarsMerge)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
