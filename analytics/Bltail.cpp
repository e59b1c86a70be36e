#include "analytics/Bltail.h"

#include "analytics/Kformula.h"
#include "analytics/Windowmoments.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kSmooth = 7; // EMA(M, 7)
constexpr size_t kAverage = TBlTail::kAverage;
// CalcMaInto's window sums restart on bar 0 and then every max(256, w) + 1 bars (Windowmoments.h).
constexpr size_t kBlock = std::max<size_t>(256, kAverage) + 1;

size_t blockStart(size_t i)
{
    return i / kBlock * kBlock;
}

// The first bar of the scaled line that the average of bar i reads: the restart window of its
// block, and the bar before it for the first change.
size_t lineFrom(size_t i)
{
    const size_t b = blockStart(i);
    return b == 0 ? 0 : b - kAverage;
}

using TRun = TBlTail::TRun;

// The sums of CalcMaInto(x, 5) over the block starting at bar b, over finite values: its restart
// window (from b - 4, or bar 0) summed afresh against the window's first value.
template <class X>
TRun startRun(const X &x, size_t b)
{
    const size_t from = b + 1 >= kAverage ? b + 1 - kAverage : 0;
    TRun r;
    r.First = x(from);
    for (size_t j = from; j <= b; ++j)
        r.Sum += x(j) - r.First;
    return r;
}

// Bar t of the block in: one bar in and one out, as the window pass sums them.
template <class X>
void stepRun(const X &x, size_t t, TRun &r)
{
    const double a = x(t) - r.First;
    if (t < kAverage) {
        r.Sum += a; // the first block while its window fills
    } else {
        const double out = x(t - kAverage) - r.First;
        r.Sum += a - out;
    }
}

double runValue(const TRun &r)
{
    return r.First + r.Sum * (1.0 / double(kAverage));
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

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
    // The smoothed line's values the averages read past the kept ones: bars [fresh, n).
    const size_t fresh = std::max(settled, lineStart);
    const double alpha = 2.0 / (kSmooth + 1), wx = alpha, wy = 1 - alpha; // CalcEma's weights
    thread_local TSeries smoothed[2], changes[2];
    double origins[2] = {}, scales[2] = {}, settledLow[2] = {}, settledHigh[2] = {};
    for (int k = 0; k < 2; ++k) {
        const TLine &carried = Lines[k];
        TSeries &e = smoothed[k];
        e.resize(n - fresh);
        double y, origin, low, high;
        size_t i;
        if (settled == 0) {
            y = origin = m[k][0]; // EMA seeded on bar 0; the re-based bar 0 is 0
            low = high = y - origin;
            if (fresh == 0)
                e[0] = y;
            i = 1;
        } else {
            y = carried.Last;
            origin = carried.Origin;
            low = carried.Low;
            high = carried.High;
            i = settled;
        }
        for (; i < n; ++i) {
            const double v = m[k][i - from];
            y = wx * v + wy * y; // finite inputs: every bar steps
            if (i >= fresh)
                e[i - fresh] = y;
            if (i == n - 1) { // the extremes of the bars that stay
                settledLow[k] = low;
                settledHigh[k] = high;
            }
            // SeriesMinMax of the re-based line, in bar order.
            const double r = y - origin;
            low = r < low ? r : low;
            high = r > high ? r : high;
        }
        // From finite inputs an infinite smoothing stays infinite, so the newest value tells for
        // every bar (the kept ones were finite when they were the newest).
        if (!std::isfinite(y)) {
            Forget();
            if (from != 0)
                return std::nullopt;
            return wholeLines(m1, m3, n);
        }
        // Re-based and scaled to span 100.
        const double range = high - low;
        scales[k] = range < 0.01 ? 10.0 : range;
        origins[k] = origin;
    }

    // The bar-to-bar changes the averages read, of bars [first, n): at the last step's scales, the
    // settled bars' changes and sums are those it left, and only the bars past them are formed.
    const bool resume = from != 0 && Averages.Valid && fresh == settled && sameBits(scales[0], Averages.Scale[0]) &&
                        sameBits(scales[1], Averages.Scale[1]);
    const size_t last = n - 1, block = blockStart(last);
    // Bars before 0 (a resumed step of under five settled bars) hold no change and are never read.
    const ptrdiff_t first = resume ? ptrdiff_t(settled) - ptrdiff_t(kAverage) : ptrdiff_t(lineStart);
    const size_t scaledFrom = resume ? settled : lineStart; // the first bar whose change is formed
    // The kept values are read again only here, a pass after they were written and long out of the
    // caches: both lines' are asked for at once, so their misses overlap.
    if (scaledFrom < fresh)
        for (const TLine &line : Lines) {
            const double *kept = line.Kept.data() + (scaledFrom - KeptFrom);
            for (size_t i = 0; i < fresh - scaledFrom; i += 64 / sizeof(double))
                __builtin_prefetch(kept + i);
        }
    for (int k = 0; k < 2; ++k) {
        TSeries &d = changes[k];
        d.resize(size_t(ptrdiff_t(n) - first));
        // Each bar's re-based and scaled value in its place first, the divisions in vector lanes,
        // then the changes over them.
        const double origin = origins[k], scale = scales[k];
        const auto scaleInto = [origin, scale](const double *e, size_t count, double *out) {
            for (size_t i = 0; i < count; ++i)
                out[i] = (e[i] - origin) / scale * 100;
        };
        double *out = d.data() + (ptrdiff_t(scaledFrom) - first);
        if (scaledFrom < fresh)
            scaleInto(Lines[k].Kept.data() + (scaledFrom - KeptFrom), fresh - scaledFrom, out);
        scaleInto(smoothed[k].data(), n - fresh, out + (fresh - scaledFrom));
        double before;
        size_t j;
        if (resume) {
            std::copy(Averages.Changes[k], Averages.Changes[k] + kAverage, d.begin());
            before = (Lines[k].Last - origin) / scale * 100; // the last settled bar's
            j = settled;
        } else {
            before = d[0];
            d[0] = 0.0; // bar 0's change, or a bar before the window the average reads
            j = lineStart + 1;
        }
        for (; j < n; ++j) {
            double &v = d[size_t(ptrdiff_t(j) - first)];
            const double now = v;
            v = now - before;
            before = now;
        }
    }
    const TSeries &d1 = changes[0], &d3 = changes[1];
    const auto at = [first](const TSeries &d) {
        return [&d, first](size_t j) { return d[size_t(ptrdiff_t(j) - first)]; };
    };
    const auto x1 = at(d1), x3 = at(d3);
    const auto gap = [&](size_t j) { return x1(j) - x3(j); };

    // The newest block's sums up to the bar before the newest (kept for the next step), then the
    // newest bar in.
    TRun runs[3];
    size_t t;
    if (resume && block <= settled - 1) {
        std::copy(Averages.Runs, Averages.Runs + 3, runs);
        t = settled;
    } else {
        runs[0] = startRun(x1, block);
        runs[1] = startRun(x3, block);
        runs[2] = startRun(gap, block);
        t = block + 1;
    }
    const auto step = [&](size_t bar) {
        stepRun(x1, bar, runs[0]);
        stepRun(x3, bar, runs[1]);
        stepRun(gap, bar, runs[2]);
    };
    for (; t < last; ++t)
        step(t);
    TRun settledRuns[3];
    std::copy(runs, runs + 3, settledRuns);
    if (t == last)
        step(last);
    TBlNewest out;
    if (n <= kAverage) { // as few bars as the window: the lines as they are
        out = {x1(last), x3(last), gap(last)};
    } else {
        out = {runValue(runs[0]), runValue(runs[1]), runValue(runs[2])};
    }

    // Carried on: every bar but the newest, which the feed may still replace.
    if (n < 3) {
        Forget();
        return out;
    }
    Settled = n - 1;
    for (int k = 0; k < 2; ++k) {
        TLine &line = Lines[k];
        if (n - 2 >= fresh) // else the last settled bar stays the one it was
            line.Last = smoothed[k][n - 2 - fresh];
        // The smoothed line from lineStart to the settled end: the kept values past lineStart and
        // those this step formed.
        if (settled == 0 || lineStart >= KeptFrom + line.Kept.size()) {
            line.Kept.clear();
        } else if (lineStart > KeptFrom) {
            line.Kept.erase(line.Kept.begin(), line.Kept.begin() + std::ptrdiff_t(lineStart - KeptFrom));
        }
        line.Kept.insert(line.Kept.end(), smoothed[k].begin(), smoothed[k].end() - 1);
        line.Origin = origins[k];
        line.Low = settledLow[k];
        line.High = settledHigh[k];
        line.Check[0] = m[k][n - 3 - from];
        line.Check[1] = m[k][n - 2 - from];
    }
    KeptFrom = lineStart;
    // The sums kept hold the newest block up to the new last settled bar: none when the newest
    // bar opened its block.
    Averages.Valid = last > block;
    for (int k = 0; k < 2; ++k) {
        Averages.Scale[k] = scales[k];
        for (size_t a = 0; a < kAverage; ++a) {
            const ptrdiff_t j = ptrdiff_t(n) - 1 - ptrdiff_t(kAverage) + ptrdiff_t(a);
            Averages.Changes[k][a] = j >= first ? changes[k][size_t(j - first)] : 0.0;
        }
    }
    std::copy(settledRuns, settledRuns + 3, Averages.Runs);
    return out;
}
