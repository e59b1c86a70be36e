#include "analytics/Bltail.h"

#include "analytics/Kformula.h"
#include "analytics/Windowmoments.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kSmooth = 7;       // EMA(M, 7)
constexpr size_t kAverage = 5;   // MA(., 5)
// CalcMaInto's window sums restart on bar 0 and then every max(256, w) + 1 bars (Windowmoments.h).
constexpr size_t kBlock = std::max<size_t>(256, kAverage) + 1;

size_t blockStart(size_t i) { return i / kBlock * kBlock; }

// The first bar of the scaled line that the average of bar i reads: the restart window of its
// block, and the bar before it for the first change.
size_t lineFrom(size_t i)
{
    const size_t b = blockStart(i);
    return b == 0 ? 0 : b - kAverage;
}

// CalcMaInto(x, 5) at the last bar of n, over finite values: x(j) for j from the newest block's
// restart window on, summed as the window pass sums that block (shifted by the window's first
// value, the window summed afresh at the block's start, then one bar in and one out per bar).
template <class X>
double newestAverage(const X &x, size_t n)
{
    const size_t i = n - 1;
    if (n <= kAverage)
        return x(i); // as few bars as the window: the line as it is
    const double inv = 1.0 / double(kAverage);
    const size_t b = blockStart(i);
    const size_t from = b + 1 >= kAverage ? b + 1 - kAverage : 0;
    const double c = x(from);
    double s = 0;
    for (size_t j = from; j <= b; ++j)
        s += x(j) - c;
    for (size_t t = b + 1; t <= i; ++t) {
        const double a = x(t) - c;
        if (t < kAverage) {
            s += a; // the first block while its window fills
        } else {
            const double r = x(t - kAverage) - c;
            s += a - r;
        }
    }
    return c + s * inv;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TBlNewest wholeLines(const double *m1, const double *m3, size_t n)
{
    const TBlLines l = TKFormula().CalcBlLines(TSeries(m1, m1 + n), TSeries(m3, m3 + n));
    return {l.SuperLargeChange.back(), l.RetailChange.back(), l.Divergence.back()};
}

} // namespace

size_t TBlTail::FirstNeeded(size_t n) const
{
    // The last two settled bars are given again, to check that they are the ones carried.
    return Settled >= 2 && n > Settled ? Settled - 2 : 0;
}

std::optional<TBlNewest> TBlTail::Step(const double *m1, const double *m3, size_t from, size_t n)
{
    const double *m[2] = {m1, m3};
    if (n == 0) {
        Forget();
        return TBlNewest{};
    }
    if (from != 0) {
        if (from != FirstNeeded(n)) {
            Forget();
            return std::nullopt;
        }
        for (int k = 0; k < 2; ++k)
            if (!sameBits(m[k][0], Lines[k].Check[0]) || !sameBits(m[k][1], Lines[k].Check[1])) {
                Forget();
                return std::nullopt;
            }
    }
    // The window pass leaves its fast path at a NaN or an infinity: then the whole computation.
    if (!vtwindow::allFinite(m1, n - from) || !vtwindow::allFinite(m3, n - from)) {
        Forget();
        if (from != 0)
            return std::nullopt;
        return wholeLines(m1, m3, n);
    }

    const size_t settled = from == 0 ? 0 : Settled;
    const size_t lineStart = lineFrom(n - 1);
    const double alpha = 2.0 / (kSmooth + 1), wx = alpha, wy = 1 - alpha; // CalcEma's weights
    thread_local TSeries smoothed[2], changes[2];
    double origins[2] = {}, settledLow[2] = {}, settledHigh[2] = {};
    for (int k = 0; k < 2; ++k) {
        const TLine &carried = Lines[k];
        TSeries &e = smoothed[k];
        e.resize(n - lineStart);
        double y, origin, low, high;
        size_t i;
        if (settled == 0) {
            y = origin = m[k][0]; // EMA seeded on bar 0; the re-based bar 0 is 0
            low = high = y - origin;
            e[0] = y;
            i = 1;
        } else {
            y = carried.Last;
            origin = carried.Origin;
            low = carried.Low;
            high = carried.High;
            for (size_t j = lineStart; j < settled; ++j)
                e[j - lineStart] = carried.Kept[j - KeptFrom];
            i = settled;
        }
        for (; i < n; ++i) {
            const double v = m[k][i - from];
            y = wx * v + wy * y; // finite inputs: every bar steps
            if (i >= lineStart)
                e[i - lineStart] = y;
            if (i == n - 1) { // the extremes of the bars that stay
                settledLow[k] = low;
                settledHigh[k] = high;
            }
            // SeriesMinMax of the re-based line, in bar order.
            const double r = y - origin;
            low = r < low ? r : low;
            high = r > high ? r : high;
        }
        if (!vtwindow::allFinite(e.data(), e.size())) {
            Forget();
            if (from != 0)
                return std::nullopt;
            return wholeLines(m1, m3, n);
        }
        // Re-based, scaled to span 100, then the bar-to-bar changes (0 on bar 0).
        const double range = high - low;
        const double scale = range < 0.01 ? 10.0 : range;
        TSeries &d = changes[k];
        d.resize(e.size());
        double before = (e[0] - origin) / scale * 100;
        d[0] = 0.0; // bar 0's change, or a bar before the window the average reads
        for (size_t j = 1; j < e.size(); ++j) {
            const double scaled = (e[j] - origin) / scale * 100;
            d[j] = scaled - before;
            before = scaled;
        }
        origins[k] = origin;
    }
    const TSeries &d1 = changes[0], &d3 = changes[1];
    const auto at = [lineStart](const TSeries &d) { return [&d, lineStart](size_t j) { return d[j - lineStart]; }; };
    TBlNewest out;
    out.SuperLarge = newestAverage(at(d1), n);
    out.Retail = newestAverage(at(d3), n);
    out.Divergence = newestAverage([&](size_t j) { return d1[j - lineStart] - d3[j - lineStart]; }, n);

    // Carried on: every bar but the newest, which the feed may still replace.
    if (n < 3) {
        Forget();
        return out;
    }
    Settled = n - 1;
    KeptFrom = lineStart;
    for (int k = 0; k < 2; ++k) {
        TLine &line = Lines[k];
        const TSeries &e = smoothed[k];
        line.Origin = origins[k];
        line.Last = e[n - 2 - lineStart];
        line.Low = settledLow[k];
        line.High = settledHigh[k];
        line.Kept.assign(e.begin(), e.begin() + std::ptrdiff_t(n - 1 - lineStart));
        line.Check[0] = m[k][n - 3 - from];
        line.Check[1] = m[k][n - 2 - from];
    }
    return out;
}
