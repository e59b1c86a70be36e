#pragma once
// Counts of the allocator's calls on this thread, for the allocations and frees of a pass: each
// is a visit to the terminal's one arena. They count and pass on to the same allocator.
// It replaces malloc and free for the whole program: include it in one file of a bench program.
// Under the address sanitizer, whose allocator must see every call, nothing is replaced and the
// counts stay at zero.
#include <cstddef>

namespace {
thread_local __attribute__((tls_model("initial-exec"))) long heapAllocs = 0, heapFrees = 0;
} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define VT_BENCH_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_BENCH_HEAP_SANITIZED 1
#endif
#endif

#if !defined(VT_BENCH_HEAP_SANITIZED)
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
void *malloc(size_t n)
{
    ++heapAllocs;
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size)
{
    ++heapAllocs;
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n)
{
    ++heapAllocs;
    return __libc_realloc(p, n);
}
void free(void *p)
{
    if (p)
        ++heapFrees;
    __libc_free(p);
}
}
#endif

#include "bench/benchmain.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace vtbench {

// A pass bench's passes, timed by turns with its anchor's: each one's seconds, the heap calls of
// ours, and the counters every such bench reports (the medians in ms, a pass's allocations and
// frees, and their ratio where the anchor does the same work).
struct PassTimes {
    std::vector<double> ours, anchor;
    long allocs = 0, frees = 0;

    template <class F>
    double timeOurs(F &&pass)
    {
        const long allocs0 = heapAllocs, frees0 = heapFrees;
        ours.push_back(secondsOf(pass));
        allocs += heapAllocs - allocs0;
        frees += heapFrees - frees0;
        return ours.back();
    }
    template <class F>
    double timeAnchor(F &&pass)
    {
        anchor.push_back(secondsOf(pass));
        return anchor.back();
    }
    void report(benchmark::State &state, bool ratio) const
    {
        const double om = median(ours), am = median(anchor);
        state.counters["ms"] = om * 1e3;
        state.counters["anchor_ms"] = am * 1e3;
        if (ratio)
            state.counters["x_anchor"] = om > 0 ? am / om : 0;
        // The allocations and frees of one pass (the pass's own, the anchor's not counted).
        state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
        state.counters["frees"] = benchmark::Counter(double(frees), benchmark::Counter::kAvgIterations);
    }
};

// The anchor of a pass after its wait: a textbook loop after the same wait, so what the pass pays
// beyond it is its own working set coming back.
inline void textbookLoop()
{
    long sum = 0;
    for (int k = 0; k < 1000; ++k)
        sum += k;
    benchmark::DoNotOptimize(sum);
}

} // namespace vtbench
