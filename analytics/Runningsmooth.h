#pragma once
// EMA and SMA carried bar by bar, for formulas that step several smoothings and their tests in
// one pass instead of writing every intermediate line and reading it back: each running line
// gives, bar for bar, exactly the value CalcEma or SmaLine gives of the same input.
#include "common/Commseries.h"

#include <limits>

namespace vtformula {

class TRunningSmooth {
public:
    // EMA(X, n) of the len values at(0), at(1), ... : seeded with the first number (every bar up
    // to it holds it), the input itself when n <= 0 or there is no number.
    template <class At>
    static TRunningSmooth Ema(int n, size_t len, At at)
    {
        if (n <= 0)
            return through();
        const double alpha = 2.0 / (n + 1);
        return seeded(len, at, alpha, 1 - alpha, [](double v) { return v == v; });
    }
    // SmaLine(X, n, m): seeded past leading zeros and NaNs, the input itself when there is no
    // seed, NaN throughout for weights that give SMA no series (m >= n and the like).
    template <class At>
    static TRunningSmooth Sma(int n, double m, size_t len, At at)
    {
        if (n <= 0 || m < 0 || !(m < double(n)))
            return {std::numeric_limits<size_t>::max(), std::numeric_limits<double>::quiet_NaN(), 0, 0, false};
        return seeded(len, at, m / n, (n - m) / n, [](double v) { return v == v && v != 0; });
    }
    // The line's value on bar i from the input's value v there; called for bars 0, 1, ... in order.
    double Step(size_t i, double v)
    {
        if (through_)
            return v;
        if (i > seed_ && v == v)
            y_ = wx_ * v + wy_ * y_;
        return y_;
    }

private:
    TRunningSmooth(size_t seed, double y, double wx, double wy, bool through)
        : seed_(seed), y_(y), wx_(wx), wy_(wy), through_(through)
    {
    }
    static TRunningSmooth through() { return {0, 0, 0, 0, true}; }
    template <class At, class Seeds>
    static TRunningSmooth seeded(size_t len, At &at, double wx, double wy, Seeds seeds)
    {
        for (size_t i = 0; i < len; ++i) {
            const double v = at(i);
            if (seeds(v))
                return {i, v, wx, wy, false};
        }
        return through();
    }
    size_t seed_;
    double y_, wx_, wy_;
    bool through_;
};

// The input of a smoothing that smooths another running line: its values replayed from bar 0 on
// a copy, so the outer line's seed is found without the inner line being written anywhere.
template <class At>
auto Replayed(TRunningSmooth inner, At at)
{
    return [inner, at](size_t i) mutable { return inner.Step(i, at(i)); };
}

// The values of a line as the input of a running smoothing.
inline auto ValuesOf(const double *x)
{
    return [x](size_t i) { return x[i]; };
}

} // namespace vtformula
