// SSCC: each bar's change of open interest split between longs and shorts by the bar's
// direction, summed over the day's bars so far.
#include "analytics/Kformula.h"
#include "common/Commk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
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

// v where keep is set, else +0.0 (what keep ? v : 0.0 gives), without a branch.
double keepIf(bool keep, double v)
{
    return std::bit_cast<double>(std::bit_cast<uint64_t>(v) & (uint64_t(0) - uint64_t(keep)));
}

bool sameDate(std::string_view a, std::string_view b)
{
    if (a.size() >= 6 && b.size() >= 6) {
        // The six date characters as two loads each, no call per bar.
        uint32_t a4, b4;
        uint16_t a2, b2;
        std::memcpy(&a4, a.data(), 4);
        std::memcpy(&b4, b.data(), 4);
        std::memcpy(&a2, a.data() + 4, 2);
        std::memcpy(&b2, b.data() + 4, 2);
        return a4 == b4 && a2 == b2;
    }
    return std::string_view(a).substr(0, 6) == std::string_view(b).substr(0, 6);
}

// The five classes as running totals side by side (row i + 1 holds the sums of the first i + 1
// bars), so a window sum costs one subtraction whatever the window's length (the day window of a
// 1-minute bar reaches back hundreds of bars). Only the rows a window can still reach are kept, in
// a ring: a day holds a few hundred bars, so the rows stay in the cache and a long series takes
// no more memory than a short one.
struct ClassSums {
    enum { LongOpen, LongClose, ShortOpen, ShortClose, Half, Count };
    // at[(row & mask) * Count + k]: sum of class k over the first row bars; every row is written
    // before it is read, so the rows are not cleared first.
    size_t mask;
    std::unique_ptr<double[]> at;
    // Windows of at most reach bars: reach + 1 rows are live at a time.
    explicit ClassSums(size_t reach) : mask(std::bit_ceil(reach + 1) - 1), at(new double[(mask + 1) * Count])
    {
        std::fill(at.get(), at.get() + Count, 0.0);
    }
    void set(size_t i, const double (&v)[Count])
    {
        const double *prev = &at[(i & mask) * Count];
        double *row = &at[((i + 1) & mask) * Count];
        for (int k = 0; k < Count; ++k)
            row[k] = prev[k] + v[k];
    }
    // Sum of class k over the w values ending at i (from bar 0 when w reaches past it); w at most
    // the reach.
    double window(size_t i, size_t w, int k) const
    {
        return at[((i + 1) & mask) * Count + size_t(k)] - at[((i + 1 - std::min(w, i + 1)) & mask) * Count + size_t(k)];
    }
};

// Bar numbers within the day by clock text, worked out once per distinct hhmm of one call. The
// table is on the heap: 20 KB of a thread's stack would be fresh pages on a first call, each a
// page fault that costs more than the whole table's set-up.
class BarNumbers {
public:
    explicit BarNumbers(const std::string &period) : period_(period), known_(new int16_t[10000]()) {}
    size_t at(std::string_view clock)
    {
        if (clock.size() == 4 && std::all_of(clock.begin(), clock.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
            const int key = (clock[0] - '0') * 1000 + (clock[1] - '0') * 100 + (clock[2] - '0') * 10 + (clock[3] - '0');
            int16_t &no = known_[size_t(key)];
            // Two digits of hours and minutes give at most 60 * 93 + 99 - 675 bars: 16 bits hold it.
            if (no == 0)
                no = int16_t(std::max(1, GetBarNoOfDay(clock, period_)));
            return size_t(no);
        }
        return size_t(std::max(1, GetBarNoOfDay(clock, period_)));
    }

private:
    const std::string &period_;
    std::unique_ptr<int16_t[]> known_;
};

} // namespace

TSsccLines TKFormula::CalcSscc(const TTimeColumn &times, const TSeries &c, const TSeries &o,
                               const std::vector<int32_t> &openInterest, const std::string &period) const
{
    TSsccLines r;
    const size_t n = c.size();
    r.LongSide.assign(n, 0.0);
    r.ShortSide.assign(n, 0.0);
    r.Net.assign(n, 0.0);
    if (n == 0)
        return r;

    // The bar numbers first: the largest is the reach of the windows.
    BarNumbers barNo(period);
    std::unique_ptr<uint32_t[]> reach(new uint32_t[n]);
    size_t most = 1;
    for (size_t i = 0; i < n; ++i) {
        const std::string_view time = times[i];
        const size_t k = barNo.at(time.size() > 6 ? time.substr(6, 4) : std::string_view());
        reach[i] = uint32_t(k);
        most = std::max(most, k);
    }
    // Then one pass: a bar's window ends at its own row, summed just before it is read.
    ClassSums sums(std::min(most, n));
    double *longSide = r.LongSide.data(), *shortSide = r.ShortSide.data(), *net = r.Net.data();
    for (size_t i = 0; i < n; ++i) {
        // Taken in 64 bits: the difference of two 32-bit levels need not fit in 32.
        const double d = i > 0 && sameDate(times[i], times[i - 1])
                             ? double(int64_t(openInterest[i]) - int64_t(openInterest[i - 1]))
                             : 0.0;
        // Chosen by masks, not branches: a bar's direction is as random as the market.
        const bool up = c[i] > o[i], down = o[i] > c[i], added = d >= 0;
        const double v[ClassSums::Count] = {keepIf(up & added, d), keepIf(down & !added, d), keepIf(down & added, d),
                                            keepIf(up & !added, d), sameTenth(c[i], o[i]) ? d * 0.5 : 0.0};
        sums.set(i, v);
        const size_t k = reach[i];
        const double half = sums.window(i, k, ClassSums::Half);
        const double longs = sums.window(i, k, ClassSums::LongOpen) + sums.window(i, k, ClassSums::LongClose) + half;
        const double shorts = sums.window(i, k, ClassSums::ShortOpen) + sums.window(i, k, ClassSums::ShortClose) + half;
        longSide[i] = longs;
        shortSide[i] = shorts;
        net[i] = longs - shorts;
    }
    return r;
}
