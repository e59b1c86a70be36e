// Hot text helpers: splitting reply lines, reading numbers, inflating a bulk reply; the code
// table at its ceiling and a reply far past it.
#include "common/Codetable.h"
#include "common/Commfun.h"
#include "bench/benchmain.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

namespace {
std::string replyText(int lines)
{
    std::string t;
    for (int i = 0; i < lines; ++i)
        t += "2407011" + std::to_string(100 + i % 900) + ",240701,3501.5,3510,3490.25,3505,1.5,12345,67890,0.1,2.5,-3.25,4\r\n";
    return t;
}

void BM_SplitTextView(benchmark::State &state)
{
    const std::string text = replyText(1000);
    std::vector<std::string_view> items;
    for (auto _ : state) {
        SplitTextView(text, ",", items);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SplitTextView);

void BM_TextToDouble(benchmark::State &state)
{
    const char *texts[] = {"3501.5", "12345", "-3.25", "0.1", "240701"};
    double sum = 0;
    for (auto _ : state) {
        for (const char *t : texts)
            sum += TextToDouble(t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 5);
}
BENCHMARK(BM_TextToDouble);

void BM_InflateToText(benchmark::State &state)
{
    const std::string text = replyText(50000);
    uLongf size = compressBound(uLong(text.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(text.data()),
             uLong(text.size()));
    packed.resize(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(InflateToText(packed));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_InflateToText);

std::string codeTableText(int lines)
{
    std::string t;
    t.reserve(size_t(lines) * 40);
    for (int i = 0; i < lines; ++i)
        t += "sc,zz" + std::to_string(1000000 + i) + ",ZZ,ZZ,10,0,0.1,2300,1\r\n";
    return t;
}

// A reply of a million contracts (37 MB) is refused at the ceiling's first line past it.
void BM_CodeTableRefusesAMillionContracts(benchmark::State &state)
{
    const std::string text = codeTableText(1000000);
    for (auto _ : state) {
        int taken = 0;
        benchmark::DoNotOptimize(CodeTableCopyText(text, &taken, kDefaultMaxContracts));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CodeTableRefusesAMillionContracts)->Unit(benchmark::kMillisecond);

// The largest table kept: its maps, built once per sign-in.
void BM_CodeTableParseAtTheCeiling(benchmark::State &state)
{
    const std::string text = codeTableText(kDefaultMaxContracts);
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseCodeTable(text).ContractCount);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDefaultMaxContracts);
}
BENCHMARK(BM_CodeTableParseAtTheCeiling)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    vt::tuneHeap(); // the terminal's allocator settings, nothing more
    return vtbench::runBenchmarks(argc, argv);
}
