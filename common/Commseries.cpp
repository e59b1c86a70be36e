#include "common/Commseries.h"

#include <utility>

namespace {

// Sums of the abscissas 1..m and of their squares.
double abscissaSum(double m)
{
    return m * (m + 1) / 2;
}
double abscissaSquares(double m)
{
    return m * (m + 1) * (2 * m + 1) / 6;
}

// Least-squares slope from the sums of a window of m values against the abscissas 1..m.
double slopeFromSums(double m, double sy, double sxy)
{
    if (m < 2)
        return 0;
    const double sx = abscissaSum(m);
    const double d = abscissaSquares(m) - sx * sx / m;
    if (std::fabs(d) < 1e-08)
        return 0;
    return (sxy - sx * sy / m) / d;
}

template <class Opens, class Closes>
TFlags flagRuns(const TStates &states, Opens opens, Closes closes)
{
    TFlags out(states.size());
    bool inRun = false;
    for (size_t i = 0; i < states.size(); ++i) {
        if (opens(states[i]))
            inRun = true;
        if (inRun && closes(states[i]))
            inRun = false;
        out[i] = inRun;
    }
    return out;
}

} // namespace

double LinearSlopeAt(const TSeries &x, int n, int i)
{
    if (x.empty() || n <= 0 || i < 0 || size_t(i) >= x.size())
        return 0;
    const int m = std::min(n, i + 1);
    if (m <= 1)
        return 0;
    double sy = 0, sxy = 0;
    for (int k = 0; k < m; ++k) {
        const double y = x[size_t(i - k)];
        sy += y;
        sxy += double(m - k) * y;
    }
    return slopeFromSums(m, sy, sxy);
}

TSeries CalcSlopeLine(const TSeries &x, int n)
{
    if (x.empty() || n <= 1)
        return x;
    TSeries out(x.size());
    std::vector<double> scratch;
    const size_t w = std::min(size_t(n), x.size());
    const double reach = double(n - 1);
    // A whole window's base - start + 1 by the bar's place k in its block: n - k, the same in
    // every block (read from here, as the loop has no vector conversion of a 64-bit count).
    std::vector<double> shift(w);
    for (size_t k = 0; k < w; ++k)
        shift[k] = double(n) - double(k);
    // Slopes do not change when every value is shifted, so the shifted block sums serve as is.
    vtseries::forEachWindowSum<2>(
        x.data(), x.size(), w, scratch,
        [](size_t, double v, double u, double *t) {
            t[0] = v;
            t[1] = u * v;
        },
        [&](size_t base, size_t len, const double *const *s, double) {
            // abscissa of bar j is j - start + 1 = (j - base) + (base - start + 1)
            size_t k = 0;
            for (; k < len && base + k + 1 < size_t(n); ++k) { // the first bars: the window still filling
                const size_t i = base + k;
                const double sxy = s[1][k] + (double(base) + 1) * s[0][k];
                out[i] = x[i] + slopeFromSums(double(i + 1), s[0][k], sxy) * reach;
            }
            // Whole windows: the abscissas' sums are the same on every bar, so the slope's two
            // divisions are all a bar does (in vector lanes, with no choice among them).
            const double m = double(n), sx = abscissaSum(m), d = abscissaSquares(m) - sx * sx / m;
            for (; k < len; ++k) {
                const size_t i = base + k;
                const double sxy = s[1][k] + shift[k] * s[0][k];
                out[i] = x[i] + (sxy - sx * s[0][k] / m) / d * reach;
            }
        });
    return out;
}

TFlags FlagHighRuns(const TStates &states)
{
    return flagRuns(
        states, [](int s) { return s == 6; }, [](int s) { return s < 4; });
}

TFlags FlagLowRuns(const TStates &states)
{
    return flagRuns(
        states, [](int s) { return s == 0; }, [](int s) { return s >= 3; });
}

TSeries FilterSeries(const TSeries &x, int n)
{
    TSeries out;
    FilterSeriesInto(x, n, out);
    return out;
}

void FilterSeriesInto(const TSeries &x, int n, TSeries &out)
{
    const size_t len = x.size();
    out.resize(len);
    if (n < 0) {
        std::fill(out.begin(), out.end(), 0.0);
        return;
    }
    // Forward: bar i is read before any bar from i on is written, so out may be x.
    for (size_t i = 0; i < len; ++i) {
        if (x[i] > 0) {
            out[i] = 1.0;
            const size_t end = std::min(i + size_t(n), len - 1);
            std::fill(out.begin() + ptrdiff_t(i) + 1, out.begin() + ptrdiff_t(end) + 1, 0.0);
            i = end;
        } else {
            out[i] = 0.0;
        }
    }
}

TSeries BackSetSeries(const TSeries &x, int n)
{
    TSeries out;
    BackSetSeriesInto(x, n, out);
    return out;
}

void BackSetSeriesInto(const TSeries &x, int n, TSeries &out)
{
    out.resize(x.size());
    if (n < 0) {
        std::fill(out.begin(), out.end(), 0.0);
        return;
    }
    // Backward: bar i is read before any bar from i down is written, so out may be x. With n = 0
    // the stretch is the signal bar alone, so the walk always moves down.
    const size_t span = size_t(std::max(n, 1));
    for (size_t i = x.size(); i-- > 0;) {
        if (x[i] > 0) {
            const size_t first = i + 1 >= span ? i + 1 - span : 0;
            std::fill(out.begin() + ptrdiff_t(first), out.begin() + ptrdiff_t(i) + 1, 1.0);
            i = first;
            if (i == 0)
                break;
        } else {
            out[i] = 0.0;
        }
    }
}

TSeriesRange SeriesMinMax(const TSeries &x)
{
    if (x.empty())
        return {0, 0};
    // In bar order: of equal values the first is kept, and a NaN never beats a number nor is beaten.
    TSeriesRange r{x[0], x[0]};
    for (size_t i = 1; i < x.size(); ++i) {
        r.Min = x[i] < r.Min ? x[i] : r.Min;
        r.Max = x[i] > r.Max ? x[i] : r.Max;
    }
    return r;
}
