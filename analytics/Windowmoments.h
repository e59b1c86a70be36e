#pragma once
// The moving window sums behind MA, STD and BOLL, with a fast path for series that hold neither
// NaN nor infinity (every price series that loaded whole).
#include "common/Commseries.h"

#include <bit>

namespace vtwindow {

// True when every value is finite: X - X is +0 (all bits clear) for a finite value and NaN for
// any other, and an or of the bits runs in vector lanes with no chain of selects.
inline bool allFinite(const double *x, size_t n)
{
    uint64_t bits = 0;
    for (size_t i = 0; i < n; ++i)
        bits |= std::bit_cast<uint64_t>(x[i] - x[i]);
    return bits == 0;
}

// vtseries::forEachWindowMoment, bit for bit, with finish(from, to) called after the emits of
// each run of bars [from, to), the runs in order and covering every bar (a second step over
// bars still in the cache). Where the values are finite, which is every price series that loaded
// whole, nothing drops out of a window, so the sums restart only on bar 0 and then every
// max(256, w) + 1 bars: the restart tests move out of the per-bar loop, which carries nothing but
// the two running sums. Each such block's values are checked as it starts; from the first block
// that holds a NaN or an infinity on, the general pass takes over (it restarts at the same bar).
template <int K, class Emit, class Finish>
void forEachWindowMoment(const double *x, size_t n, size_t w, Emit emit, Finish finish)
{
    static_assert(K == 1 || K == 2);
    if (n == 0 || w == 0)
        return;
    const size_t period = std::max<size_t>(256, w);
    for (size_t start = 0; start < n; start += period + 1) {
        const size_t end = std::min(n, start + period + 1);
        if (!allFinite(x + start, end - start)) {
            vtseries::forEachWindowMoment<K>(x, n, w, emit, start);
            finish(start, n);
            return;
        }
        // The restart: the window ending at start, summed afresh against its first value.
        const size_t from = start + 1 >= w ? start + 1 - w : 0;
        const double c = x[from];
        double s0 = 0, s1 = 0;
        for (size_t j = from; j <= start; ++j) {
            const double a = x[j] - c;
            s0 += a;
            if constexpr (K == 2)
                s1 += a * a;
        }
        emit(start, s0, s1, c);
        size_t i = start + 1;
        for (; i < end && i < w; ++i) { // the window still filling: only the first block
            const double a = x[i] - c;
            s0 += a;
            if constexpr (K == 2)
                s1 += a * a;
            emit(i, s0, s1, c);
        }
        for (; i < end; ++i) {
            const double a = x[i] - c, r = x[i - w] - c;
            s0 += a - r;
            if constexpr (K == 2)
                s1 += a * a - r * r;
            emit(i, s0, s1, c);
        }
        finish(start, end);
    }
}

template <int K, class Emit>
void forEachWindowMoment(const double *x, size_t n, size_t w, Emit emit)
{
    forEachWindowMoment<K>(x, n, w, emit, [](size_t, size_t) {});
}

} // namespace vtwindow
