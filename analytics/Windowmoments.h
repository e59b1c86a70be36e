#pragma once
// The moving window sums behind MA, STD and BOLL, with a fast path for series that hold neither
// NaN nor infinity (every price series that loaded whole).
#include "common/Commseries.h"

#include <atomic>
#include <bit>
#include <vector>

namespace vtwindow {

// The passes' loops come in two builds: for SSE2, which every x86-64 processor has, and for AVX2
// (four values a lane instead of two: twice the square roots and adds per instruction), taken
// where the processor has it. Both do the same operations on each value in the same order, so
// their results are the same bit for bit; wideLanesAllowed off keeps to the SSE2 build (tests
// compare the two).
inline bool wideLanesAvailable()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
inline std::atomic<bool> wideLanesAllowed{true};
inline bool wideLanes()
{
    return wideLanesAllowed.load(std::memory_order_relaxed) && wideLanesAvailable();
}

// A loop built for AVX2: its body is inlined (always_inline) into a function of this target.
#define VT_WIDE_LANES gnu::target("avx2")

// The loops over a run of bars (means, deviations, bands, streamed stores) come in a third build,
// for AVX-512 (eight values a lane: twice the square roots of AVX2 per instruction where the
// processor executes them whole), taken where the processor has it and the wide lanes are allowed.
// The same operations in the same order again: the formulas' code fuses no multiply and add
// (-ffp-contract=off), which AVX-512 could. widestLanesAllowed off keeps to the AVX2 build.
inline bool widestLanesAvailable()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}
inline std::atomic<bool> widestLanesAllowed{true};
inline bool widestLanes()
{
    return wideLanes() && widestLanesAllowed.load(std::memory_order_relaxed) && widestLanesAvailable();
}
#define VT_WIDEST_LANES gnu::target("avx512f")

// True when every value is finite: X - X is +0 (all bits clear) for a finite value and NaN for
// any other, and an or of the bits runs in vector lanes with no chain of selects.
inline bool allFinite(const double *x, size_t n)
{
    uint64_t bits = 0;
    for (size_t i = 0; i < n; ++i)
        bits |= std::bit_cast<uint64_t>(x[i] - x[i]);
    return bits == 0;
}

// The passes are marked hot, as the primitives calling them are (see Primitives.cpp).
namespace detail {

// Where the values are finite nothing drops out of a window, so the general pass restarts its
// sums only on bar 0 and then every max(256, w) + 1 bars: the blocks between restarts are
// independent, each summed against its own shift c = X[first bar of its restart window].
struct Block {
    size_t start, end, from; // bars [start, end); the restart window [from, start]
    double c;
};

inline Block blockAt(const double *x, size_t w, size_t start, size_t end)
{
    const size_t from = start + 1 >= w ? start + 1 - w : 0;
    return {start, end, from, x[from]};
}

// The per-bar terms of a block after its first bar, in vector lanes: T0 = a - r and T1 = a*a - r*r
// (a alone while the window fills), a = X[i] - c entering and r = X[i - w] - c leaving, as the
// general pass forms them. A NaN or an infinity among the values makes its T0 NaN or infinite.
template <int K>
[[gnu::always_inline]] inline void blockTerms(const double *x, size_t w, const Block &b, double *t0, double *t1)
{
    const double c = b.c;
    size_t i = b.start + 1;
    for (; i < b.end && i < w; ++i) { // the window still filling: only the first block
        const double a = x[i] - c;
        t0[i - b.start] = a;
        if constexpr (K == 2)
            t1[i - b.start] = a * a;
    }
    for (; i < b.end; ++i) {
        const double a = x[i] - c, r = x[i - w] - c;
        t0[i - b.start] = a - r;
        if constexpr (K == 2)
            t1[i - b.start] = a * a - r * r;
    }
}

// The sums of L blocks of one length: each block's restart (its window summed afresh), then its
// running sums written over its terms. The blocks' chains are interleaved so that their adds
// overlap; each block's own order of adds is the general pass's. Four bars of a block are summed,
// then stored one after the other: stores that follow each other into one cache line are committed
// faster than stores visiting the eight lines of the blocks in turn, which held the pass back.
// AHEAD, when set, is the input of the next group, brought into the cache meanwhile: a long line's
// next values then wait in the cache, not in memory, when its terms are formed.
template <int K, int L>
[[gnu::always_inline]] inline void blockSums(const double *x, const Block *b, size_t len, double *t0, double *t1,
                                             size_t stride, const double *ahead)
{
    double s0[L], s1[L];
    for (int k = 0; k < L; ++k)
        s0[k] = s1[k] = 0;
    const size_t count = b[0].start + 1 - b[0].from; // the same for every block but bar 0's
#pragma GCC unroll 4
    for (size_t j = 0; j < count; ++j) {
        for (int k = 0; k < L; ++k) {
            const double a = x[b[k].from + j] - b[k].c;
            s0[k] += a;
            if constexpr (K == 2)
                s1[k] += a * a;
        }
    }
    for (int k = 0; k < L; ++k) {
        t0[k * stride] = s0[k];
        if constexpr (K == 2)
            t1[k * stride] = s1[k];
    }
    // Running sums over four terms at P, stored after the last add.
    const auto fourSums = [](double &s, double *p) {
        const double a0 = s + p[0], a1 = a0 + p[1], a2 = a1 + p[2], a3 = a2 + p[3];
        p[0] = a0;
        p[1] = a1;
        p[2] = a2;
        p[3] = a3;
        s = a3;
    };
    size_t j = 1;
    for (; j + 4 <= len; j += 4) {
        if (ahead) // the group's next 16 values (two lines) for each four bars of a block
            for (size_t q = 0; q < 2; ++q)
                __builtin_prefetch(ahead + L * j + 8 * q, 0, 3);
        for (int k = 0; k < L; ++k) {
            fourSums(s0[k], t0 + k * stride + j);
            if constexpr (K == 2)
                fourSums(s1[k], t1 + k * stride + j);
        }
    }
    for (; j < len; ++j) {
        for (int k = 0; k < L; ++k) {
            s0[k] += t0[k * stride + j];
            t0[k * stride + j] = s0[k];
            if constexpr (K == 2) {
                s1[k] += t1[k * stride + j];
                t1[k * stride + j] = s1[k];
            }
        }
    }
}

// The terms and sums of L blocks of one length, in either build.
template <int K, int L>
[[gnu::always_inline]] inline void groupSums(const double *x, size_t w, const Block *b, size_t len, double *t0,
                                             double *t1, size_t stride, const double *ahead)
{
    for (int k = 0; k < L; ++k)
        blockTerms<K>(x, w, b[k], t0 + k * stride, t1 + k * stride);
    blockSums<K, L>(x, b, len, t0, t1, stride, ahead);
}
template <int K, int L>
[[gnu::hot, gnu::noinline]] void groupSumsNarrow(const double *x, size_t w, const Block *b, size_t len, double *t0,
                                                 double *t1, size_t stride, const double *ahead)
{
    groupSums<K, L>(x, w, b, len, t0, t1, stride, ahead);
}
template <int K, int L>
[[gnu::hot, gnu::noinline, VT_WIDE_LANES]] void groupSumsWide(const double *x, size_t w, const Block *b, size_t len,
                                                              double *t0, double *t1, size_t stride, const double *ahead)
{
    groupSums<K, L>(x, w, b, len, t0, t1, stride, ahead);
}

// A running sum that met a NaN or an infinity stays NaN or infinite, so a block whose last sum
// (of its values, shifted) is finite holds only finite values. (One that overflows without them
// takes the general pass, which gives the same sums.)
inline bool finiteSum(double s)
{
    return s - s == 0;
}

constexpr int kLanes = 4;

// The scratch of kLanes blocks: the T0 arrays one after another, then the T1 arrays, each LEN
// long and PITCH apart, where PITCH is 321 modulo 512 values: the eight starts fall some 500
// bytes apart modulo 4 KiB, the span a load and an earlier store must not share in their low
// address bits (else the load waits for the store, as if it depended on it). Kept compact: a
// first call faults in every page it touches.
constexpr size_t scratchPitch(size_t len)
{
    return len + (321 + 512 - len % 512) % 512;
}
constexpr size_t scratchSize(size_t w)
{
    return 2 * kLanes * scratchPitch(std::max<size_t>(256, w) + 1);
}

// The scratch of windows up to 256 bars, one per thread (one block for every caller).
constexpr size_t kFixedScratch = scratchSize(256);
inline double *fixedScratch()
{
    thread_local double block[kFixedScratch];
    return block;
}

template <int K, class Run>
[[gnu::hot]] void forEachRun(const double *x, size_t n, size_t w, double *scratch, Run &run, bool wide)
{
    const auto sumsOf1 = wide ? groupSumsWide<K, 1> : groupSumsNarrow<K, 1>;
    const auto sumsOf4 = wide ? groupSumsWide<K, kLanes> : groupSumsNarrow<K, kLanes>;
    const size_t period = std::max<size_t>(256, w), len = period + 1, stride = scratchPitch(len);
    double *t0 = scratch, *t1 = scratch + kLanes * stride;
    // From a block holding a NaN or an infinity on, the general pass, which restarts at the same
    // bar. Its sums are gathered a block at a time, with the bars where the shift changes (at its
    // restarts), and reach run() in runs of one shift.
    double *cutAt = t0 + stride, *cutShift = t1 + stride; // the second block's arrays
    auto flush = [&](size_t first, size_t m, size_t cuts) {
        for (size_t q = 0; q < cuts; ++q) {
            const size_t from = size_t(cutAt[q]), to = q + 1 < cuts ? size_t(cutAt[q + 1]) : m;
            run(first + from, first + to, t0 + from, t1 + from, cutShift[q]);
        }
    };
    auto general = [&](size_t start) {
        size_t lastCuts = 0; // the cuts of the block in hand, kept where the pass ends
        vtseries::forEachWindowMoment<K>(
            x, n, w,
            [&, m = size_t(0), cuts = size_t(0), last = uint64_t(0)](size_t i, double s0, double s1, double c) mutable {
                if (m == 0 || std::bit_cast<uint64_t>(c) != last) {
                    cutAt[cuts] = double(m);
                    cutShift[cuts++] = c;
                    last = std::bit_cast<uint64_t>(c);
                    lastCuts = cuts;
                }
                t0[m] = s0;
                if constexpr (K == 2)
                    t1[m] = s1;
                if (++m == len) {
                    flush(i + 1 - len, len, cuts);
                    m = cuts = lastCuts = 0;
                }
            },
            start);
        const size_t m = (n - start) % len;
        flush(n - m, m, lastCuts);
    };
    // One block alone: bar 0's, and the short last one.
    auto single = [&](size_t start) {
        const Block b = blockAt(x, w, start, std::min(n, start + len));
        sumsOf1(x, w, &b, b.end - b.start, t0, t1, stride, nullptr);
        if (!finiteSum(t0[b.end - b.start - 1])) {
            general(start);
            return false;
        }
        run(b.start, b.end, t0, t1, b.c);
        return true;
    };
    if (!single(0))
        return;
    size_t start = len;
    for (; start + kLanes * len <= n; start += kLanes * len) {
        Block b[kLanes];
        for (int k = 0; k < kLanes; ++k)
            b[k] = blockAt(x, w, start + k * len, start + (k + 1) * len);
        const size_t next = start + kLanes * len;
        sumsOf4(x, w, b, len, t0, t1, stride, next + kLanes * len <= n ? x + next : nullptr);
        for (int k = 0; k < kLanes; ++k) {
            if (!finiteSum(t0[k * stride + len - 1])) {
                general(b[k].start);
                return;
            }
            run(b[k].start, b[k].end, t0 + k * stride, t1 + k * stride, b[k].c);
        }
    }
    for (; start < n; start += len)
        if (!single(start))
            return;
}

} // namespace detail

// vtseries::forEachWindowMoment, bit for bit, handed over in runs: run(from, to, s0, s1, c) for
// runs of bars [from, to) in order and covering every bar, where s0[j] and s1[j] are the window
// sums of bar from + j (s1 unset when K = 1) and c the shift they were taken against, the same
// over the run. A run is at most max(256, w) + 1 bars, still in the cache, and its arrays are
// plain, so the caller's loop over them runs in vector lanes (a square root per bar in a loop of
// its own takes half the time of one beside the sums). wide: the AVX2 build of the sums (the
// caller's wideLanes()). The passes of a thread share its scratch: run() starts no pass of its own.
template <int K, class Run>
[[gnu::hot]] void forEachWindowMoment(const double *x, size_t n, size_t w, Run run, bool wide = wideLanes())
{
    static_assert(K == 1 || K == 2);
    if (n == 0 || w == 0)
        return;
    // The scratch is kept per thread, not taken on the stack: a first call on a fresh stack
    // faults in each of its pages (tens of microseconds apiece here). For windows up to 256 bars
    // (those of every formula) it is a fixed block of the thread's own storage, set up with the
    // thread: a first call neither allocates nor registers a destructor, some microseconds in a
    // fresh process, a fifth of a pass over 10,000 bars.
    double *scratch = detail::fixedScratch();
    const size_t size = detail::scratchSize(w);
    if (size > detail::kFixedScratch) {
        thread_local std::vector<double> grown;
        if (grown.size() < size)
            grown.resize(size);
        scratch = grown.data();
    }
    detail::forEachRun<K>(x, n, w, scratch, run, wide);
}

} // namespace vtwindow
