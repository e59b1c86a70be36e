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
// BACKSET: a signal marks itself and the N - 1 bars before it.
TSeries BackSetSeries(const TSeries &x, int n);
// Largest value (0 for an empty series; a NaN first value is returned as is).
double SeriesMax(const TSeries &x);
// Smallest value, with the rules of SeriesMax.
double SeriesMin(const TSeries &x);

namespace vtseries {

// A finite shift for the values of one block: near the window's values, so the sums of the
// shifted values stay small and a flat window sums to exactly zero.
inline double blockShift(double v) { return std::isfinite(v) ? v : 0.0; }

// Window sums over [i - w + 1, i] for every i (over [0, i] while i < w - 1), in time linear in
// n whatever w is, without the drift of a running sum: the bars are cut into blocks of w, and
// every full window is a suffix of one block plus a prefix of the next, each summed afresh.
// Each window crosses exactly one block start b*w, and the values are summed after subtracting
// c = X[b*w], a value of the window itself. term(j, x_j - c, j - b*w) gives K terms for bar j;
// emit(i, sums, c, b*w) receives the K window sums of bar i. A NaN makes exactly the windows
// that hold it NaN. suffix is scratch of w elements.
template <int K, class Term, class Emit>
void forEachWindowSum(const double *x, size_t n, size_t w, std::vector<double> &suffix, Term term,
                      Emit emit)
{
    if (n == 0 || w == 0)
        return;
    suffix.resize(w * K);
    for (size_t base = 0; base < n; base += w) {
        const double c = blockShift(x[base]);
        const size_t end = std::min(n, base + w);
        if (base > 0) {
            // Suffix sums of the previous block, against this block's shift and base.
            double acc[K] = {};
            for (size_t j = base; j-- > base - w;) {
                double t[K];
                term(j, x[j] - c, double(ptrdiff_t(j) - ptrdiff_t(base)), t);
                for (int k = 0; k < K; ++k) {
                    acc[k] += t[k];
                    suffix[(j - (base - w)) * K + k] = acc[k];
                }
            }
        }
        double pre[K] = {};
        for (size_t i = base; i < end; ++i) {
            double t[K];
            term(i, x[i] - c, double(i - base), t);
            double s[K];
            const bool whole = base == 0 || i == base + w - 1;
            for (int k = 0; k < K; ++k) {
                pre[k] += t[k];
                s[k] = whole ? pre[k] : pre[k] + suffix[(i + 1 - base) * K + k];
            }
            emit(i, s, c, base);
        }
    }
}

// Window extremes over [i - w + 1, i] (over [0, i] while i < w - 1) by the same block cut:
// better(a, b) is true when a beats b. Linear time; scratch holds w elements.
template <class Better>
void windowExtremes(const double *x, size_t n, size_t w, std::vector<double> &suffix, double *out,
                    Better better)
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
