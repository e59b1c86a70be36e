// SSCC: each bar's change of open interest split between longs and shorts by the bar's
// direction, summed over the day's bars so far.
#include "analytics/Kformula.h"
#include "common/Commk.h"

#include <string_view>

namespace {

// Close and open give the same text with one decimal ("0.0"): the bar has no direction.
// Rounded tenths are compared (halves away from zero); two NaNs read alike.
bool sameTenth(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::round(a * 10) == std::round(b * 10);
}

bool sameDate(const std::string &a, const std::string &b)
{
    return std::string_view(a).substr(0, 6) == std::string_view(b).substr(0, 6);
}

// Running totals, so a window sum costs one subtraction whatever the window's length
// (the day window of a 1-minute bar reaches back hundreds of bars).
struct PrefixSums {
    std::vector<double> at; // at[i] = sum of the first i values
    explicit PrefixSums(size_t n) : at(n + 1, 0.0) {}
    void set(size_t i, double v) { at[i + 1] = at[i] + v; }
    // Sum of the k values ending at i (from bar 0 when k reaches past it).
    double window(size_t i, size_t k) const { return at[i + 1] - at[i + 1 - std::min(k, i + 1)]; }
};

} // namespace

TSsccLines TKFormula::CalcSscc(const std::vector<std::string> &times, const TSeries &c,
                               const TSeries &o, const std::vector<int32_t> &openInterest,
                               const std::string &period) const
{
    TSsccLines r;
    const size_t n = c.size();
    r.LongSide.assign(n, 0.0);
    r.ShortSide.assign(n, 0.0);
    r.Net.assign(n, 0.0);
    if (n == 0)
        return r;

    // The five classes as running totals: long opening, long closing, short opening,
    // short closing and the half of a bar without direction.
    PrefixSums lo(n), lc(n), so(n), sc(n), half(n);
    for (size_t i = 0; i < n; ++i) {
        // Taken in 64 bits: the difference of two 32-bit levels need not fit in 32.
        const double d = i > 0 && sameDate(times[i], times[i - 1])
                             ? double(int64_t(openInterest[i]) - int64_t(openInterest[i - 1]))
                             : 0.0;
        const bool up = c[i] > o[i], down = o[i] > c[i];
        lo.set(i, up && d >= 0 ? d : 0.0);
        lc.set(i, down && d < 0 ? d : 0.0);
        so.set(i, down && d >= 0 ? d : 0.0);
        sc.set(i, up && d < 0 ? d : 0.0);
        half.set(i, sameTenth(c[i], o[i]) ? d * 0.5 : 0.0);
    }
    for (size_t i = 0; i < n; ++i) {
        const std::string_view clock = times[i].size() > 6 ? std::string_view(times[i]).substr(6, 4)
                                                           : std::string_view();
        const size_t k = size_t(std::max(1, GetBarNoOfDay(clock, period)));
        r.LongSide[i] = lo.window(i, k) + lc.window(i, k) + half.window(i, k);
        r.ShortSide[i] = so.window(i, k) + sc.window(i, k) + half.window(i, k);
        r.Net[i] = r.LongSide[i] - r.ShortSide[i];
    }
    return r;
}
