// SSCC: each bar's change of open interest split between longs and shorts by the bar's
// direction, summed over the day's bars so far.
#include "analytics/Kformula.h"
#include "common/Commk.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Close and open give the same text with one decimal ("0.0"): the bar has no direction.
// Rounded tenths are compared (halves away from zero); two NaNs read alike.
double roundedTenths(double v)
{
    const double t = v * 10;
    // Prices fit an integer by far; the conversion keeps this inline where a rounding call would not.
    if (std::fabs(t) < 1e15)
        return double(int64_t(t + (t < 0 ? -0.5 : 0.5)));
    return std::round(t);
}

bool sameTenth(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return roundedTenths(a) == roundedTenths(b);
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

// Bar numbers within the day by clock text, worked out once per distinct hhmm of one call.
class BarNumbers {
public:
    explicit BarNumbers(const std::string &period) : period_(period) { known_.fill(0); }
    size_t at(std::string_view clock)
    {
        if (clock.size() == 4 && std::all_of(clock.begin(), clock.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
            const int key = (clock[0] - '0') * 1000 + (clock[1] - '0') * 100 + (clock[2] - '0') * 10 + (clock[3] - '0');
            int &no = known_[size_t(key)];
            if (no == 0)
                no = std::max(1, GetBarNoOfDay(clock, period_));
            return size_t(no);
        }
        return size_t(std::max(1, GetBarNoOfDay(clock, period_)));
    }

private:
    const std::string &period_;
    std::array<int, 10000> known_;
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
    BarNumbers barNo(period);
    for (size_t i = 0; i < n; ++i) {
        const std::string_view clock = times[i].size() > 6 ? std::string_view(times[i]).substr(6, 4)
                                                           : std::string_view();
        const size_t k = barNo.at(clock);
        r.LongSide[i] = lo.window(i, k) + lc.window(i, k) + half.window(i, k);
        r.ShortSide[i] = so.window(i, k) + sc.window(i, k) + half.window(i, k);
        r.Net[i] = r.LongSide[i] - r.ShortSide[i];
    }
    return r;
}
