#pragma once
// Series and signal helpers shared by the indicator formulas and the chart views: the slope
// projection, the run detectors, FILTER and BACKSET, series extremes, and the block-window
// engine that the windowed sums of the engine are built on.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// A series: one double per bar, index 0 the oldest bar, NaN for a missing value.
using TSeries = std::vector<double>;
// One condition per bar.
using TFlags = std::vector<bool>;
// One small integer state per bar.
using TStates = std::vector<int32_t>;

// Least-squares slope of the last min(n, i + 1) values ending at bar i (abscissas 1..m).
double LinearSlopeAt(const TSeries &x, int n, int i);
// Each value moved n - 1 bars ahead along its local regression slope.
TSeries CalcSlopeLine(const TSeries &x, int n);
// Runs that open on a state of 6 and last while the state stays at 4 or above.
TFlags FlagHighRuns(const TStates &states);
// Runs that open on a state of 0 and last while the state stays below 3.
TFlags FlagLowRuns(const TStates &states);
// FILTER: a signal suppresses the signals of the next N bars.
TSeries FilterSeries(const TSeries &x, int n);
// FILTER into out, which may be x itself: every bar of out is written.
void FilterSeriesInto(const TSeries &x, int n, TSeries &out);
// BACKSET: a signal marks itself and the N - 1 bars before it.
TSeries BackSetSeries(const TSeries &x, int n);
// BACKSET into out, which may be x itself: every bar of out is written.
void BackSetSeriesInto(const TSeries &x, int n, TSeries &out);
// Smallest and largest value of a series.
struct TSeriesRange {
    double Min, Max;
};
// Both extremes in one pass (0 for an empty series; a NaN first value is returned as is, later
// NaNs are passed over; of equal extremes, such as 0 and -0, the first one is kept).
TSeriesRange SeriesMinMax(const TSeries &x);
// Largest value, with the rules of SeriesMinMax.
inline double SeriesMax(const TSeries &x)
{
    return SeriesMinMax(x).Max;
}
// Smallest value, with the rules of SeriesMinMax.
inline double SeriesMin(const TSeries &x)
{
    return SeriesMinMax(x).Min;
}

namespace vtseries {

// A finite shift for the values of one block: near the window's values, so the sums of the
// shifted values stay small and a flat window sums to exactly zero.
inline double blockShift(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

// Window sums over [i - w + 1, i] for every i (over [0, i] while i < w - 1), in time linear in
// n whatever w is, without the drift of a running sum: the bars are cut into blocks of w, and
// every full window is a suffix of one block plus a prefix of the next, each summed afresh.
// Each window crosses exactly one block start b*w, and the values are summed after subtracting
// c = X[b*w], a value of the window itself. term(j, x_j - c, j - b*w, t) writes K terms for bar
// j; emit(b*w, len, rows, c) receives, block by block, K rows of the window sums of bars b*w to
// b*w + len - 1 (plain arrays, so the caller's loop over them vectorises). A NaN makes exactly
// the windows that hold it NaN. scratch is reused between calls.
template <int K>
struct BlockRows {
    size_t w;
    std::vector<double> &scratch;
    // K prefix rows of w, then K suffix rows of w + 1 (the extra slot, 0, serves whole blocks).
    BlockRows(size_t width, std::vector<double> &s) : w(width), scratch(s) { scratch.assign(K * (3 * w + 1), 0.0); }
    double *pre(int k) { return scratch.data() + size_t(k) * w; }
    double *suf(int k) { return scratch.data() + K * w + size_t(k) * (w + 1); }
};

// The exact window sums of one block into the prefix rows.
template <int K, class Term>
void exactBlockSums(const double *x, size_t base, size_t len, double c, BlockRows<K> &rows, Term term)
{
    const size_t w = rows.w;
    if (base > 0) {
        // Suffix sums of the previous block against this block's shift and base, four bars per
        // step of the running total so the adds of one step do not wait on each other.
        const size_t prev = base - w;
        double acc[K] = {};
        size_t j = w;
        for (; j >= 4; j -= 4) {
            double t[4][K];
            for (int q = 0; q < 4; ++q) {
                const size_t at = prev + j - 1 - size_t(q);
                term(at, x[at] - c, double(ptrdiff_t(at) - ptrdiff_t(base)), t[q]);
            }
            for (int k = 0; k < K; ++k) {
                const double l0 = t[0][k], l1 = l0 + t[1][k], l2 = l1 + t[2][k], l3 = l2 + t[3][k];
                double *row = rows.suf(k);
                row[j - 1] = acc[k] + l0;
                row[j - 2] = acc[k] + l1;
                row[j - 3] = acc[k] + l2;
                acc[k] += l3;
                row[j - 4] = acc[k];
            }
        }
        for (; j > 0; --j) {
            double t[K];
            const size_t at = prev + j - 1;
            term(at, x[at] - c, double(ptrdiff_t(at) - ptrdiff_t(base)), t);
            for (int k = 0; k < K; ++k) {
                acc[k] += t[k];
                rows.suf(k)[j - 1] = acc[k];
            }
        }
    }
    // Window i: the suffix from i - w + 1 (slot i + 1 of the previous block's suffix row) plus
    // this block's prefix to i, summed forward the same way. Block 0 has no previous block:
    // its suffix rows are still all 0.
    double acc[K] = {};
    size_t i = 0;
    for (; i + 4 <= len; i += 4) {
        double t[4][K];
        for (int q = 0; q < 4; ++q)
            term(base + i + size_t(q), x[base + i + size_t(q)] - c, double(i + size_t(q)), t[q]);
        for (int k = 0; k < K; ++k) {
            const double l0 = t[0][k], l1 = l0 + t[1][k], l2 = l1 + t[2][k], l3 = l2 + t[3][k];
            double *row = rows.pre(k);
            const double *q = rows.suf(k) + 1;
            row[i] = (acc[k] + l0) + q[i];
            row[i + 1] = (acc[k] + l1) + q[i + 1];
            row[i + 2] = (acc[k] + l2) + q[i + 2];
            acc[k] += l3;
            row[i + 3] = acc[k] + q[i + 3];
        }
    }
    for (; i < len; ++i) {
        double t[K];
        term(base + i, x[base + i] - c, double(i), t);
        for (int k = 0; k < K; ++k) {
            acc[k] += t[k];
            rows.pre(k)[i] = acc[k] + rows.suf(k)[1 + i];
        }
    }
}

template <int K, class Term, class Emit>
void forEachWindowSum(const double *x, size_t n, size_t w, std::vector<double> &scratch, Term term, Emit emit)
{
    if (n == 0 || w == 0)
        return;
    BlockRows<K> rows(w, scratch);
    for (size_t base = 0; base < n; base += w) {
        const double c = blockShift(x[base]);
        const size_t len = std::min(n, base + w) - base;
        exactBlockSums<K>(x, base, len, c, rows, term);
        const double *out[K];
        for (int k = 0; k < K; ++k)
            out[k] = rows.pre(k);
        emit(base, len, out, c);
    }
}

// Window sums of the values (K = 1) or of the values and their squares (K = 2) over
// [i - w + 1, i] (over [0, i] while i < w - 1), for the mean and the deviation: one value in and
// one out per bar, the values shifted by c, a value of the window when the sums were last
// formed afresh. They are formed afresh every 256 bars (every w when w is longer), so rounding never carries far, and on
// the first bar whose window no longer holds a NaN or an infinity that had entered (a moving
// sum could not drop it again); a window that holds one sums to NaN or infinity, as it should.
// (Finite values whose sums overflow recover at the next periodic restart.)
// Each restart costs one window, and there is at most one per w bars for each reason: linear.
// emit(i, s0, s1, c) is called for every bar in order (s1 is 0 when K = 1).
// first > 0 starts the pass at that bar, where the sums are formed afresh: for a series whose
// values before it are all finite, the pass from 0 restarts there too when first is a multiple
// of max(256, w) + 1, so the bars from first on get the same sums.
template <int K, class Emit>
void forEachWindowMoment(const double *x, size_t n, size_t w, Emit emit, size_t first = 0)
{
    static_assert(K == 1 || K == 2);
    if (n == 0 || w == 0)
        return;
    const size_t period = std::max<size_t>(256, w); // a restart costs one window: once per window at most
    double c = 0, s0 = 0, s1 = 0;
    size_t cleanAt = 0, sinceRestart = 0; // cleanAt: the first bar whose window holds no bad value
    for (size_t i = first; i < n; ++i) {
        const double v = x[i];
        if (!std::isfinite(v))
            cleanAt = i + w;
        if (i == first || (sinceRestart >= period && i >= w) || (i == cleanAt && i > 0)) {
            const size_t from = i + 1 >= w ? i + 1 - w : 0;
            c = blockShift(x[from]);
            s0 = s1 = 0;
            for (size_t j = from; j <= i; ++j) {
                const double a = x[j] - c;
                s0 += a;
                if constexpr (K == 2)
                    s1 += a * a;
            }
            sinceRestart = 0;
        } else {
            const double a = v - c;
            if (i >= w) {
                const double r = x[i - w] - c;
                s0 += a - r;
                if constexpr (K == 2)
                    s1 += a * a - r * r;
            } else {
                s0 += a;
                if constexpr (K == 2)
                    s1 += a * a;
            }
            ++sinceRestart;
        }
        emit(i, s0, s1, c);
    }
}

// Window extremes over [i - w + 1, i] (over [0, i] while i < w - 1) by the same block cut:
// better(a, b) is true when a beats b. Linear time; scratch holds w elements.
template <class Better>
void windowExtremes(const double *x, size_t n, size_t w, std::vector<double> &suffix, double *out, Better better)
{
    if (n == 0 || w == 0)
        return;
    suffix.resize(w);
    for (size_t base = 0; base < n; base += w) {
        const size_t end = std::min(n, base + w);
        if (base > 0) {
            double acc = x[base - 1];
            for (size_t j = base; j-- > base - w;) {
                if (better(x[j], acc))
                    acc = x[j];
                suffix[j - (base - w)] = acc;
            }
        }
        double pre = x[base];
        for (size_t i = base; i < end; ++i) {
            if (better(x[i], pre))
                pre = x[i];
            if (base == 0 || i == base + w - 1) {
                out[i] = pre;
            } else {
                const double s = suffix[i + 1 - base];
                out[i] = better(s, pre) ? s : pre;
            }
        }
    }
}

} // namespace vtseries
