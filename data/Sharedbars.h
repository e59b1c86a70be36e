#pragma once
// What a reload changes of a stored series: the bars a parsed series shares with the stored one
// from the start, bit for bit, stay where the store holds them, and only the parsed bars after
// them are kept to be stored. A reload of the market the store holds already (the slow refresh's
// periodic one, a supplement) then takes a few bars a series beside the store instead of a second
// store, and frees none of the store's blocks: the first left the process some 600 MB above its
// stores for a moment at a 4x4 market, the second left as many free holes inside the heap, which
// the passes of the views made resident again one by one for the rest of the session.
// For TKSeries and TOsrSeries (their columns through eachColumn).
#include "data/Datatypes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vtdata {

namespace shared_bars_detail {

// fn(column of a, column of b) for every column of the series, in their list's order.
template <class Series, class A, class B, class Fn>
void eachColumnPair(A &a, B &b, Fn &&fn)
{
    Series::eachColumn([&](auto column, auto...) { fn(a.*column, b.*column); });
}

// The first element of [0, limit) where a and b differ in their bits (limit when none does): the
// columns hold only numbers and time codes in place, whose bytes are their values (a time code's
// room past its text is zeros).
template <class T>
size_t firstDifference(const std::vector<T> &a, const std::vector<T> &b, size_t limit)
{
    static_assert(std::is_trivially_copyable_v<T>);
    constexpr size_t kRun = 512; // compared a run at a time, then within the run that differs
    size_t i = 0;
    for (; i + kRun <= limit; i += kRun)
        if (std::memcmp(a.data() + i, b.data() + i, kRun * sizeof(T)) != 0)
            break;
    for (; i < limit; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0)
            return i;
    return limit;
}

} // namespace shared_bars_detail

// How many bars from the start `parsed` holds as `stored` does, in every column bit for bit (-0
// against 0, or another NaN, differs), and at most all of stored's but its newest: that is the bar
// the live feed may still write over, so a reload always takes it from its file.
template <class Series>
size_t SharedLeadingBars(const Series &stored, const Series &parsed)
{
    if (stored.size() < 2)
        return 0;
    size_t shared = std::min(stored.size() - 1, parsed.size());
    shared_bars_detail::eachColumnPair<Series>(stored, parsed, [&](const auto &a, const auto &b) {
        shared = std::min({shared, a.size(), b.size()});
        shared = shared_bars_detail::firstDifference(a, b, shared);
    });
    return shared;
}

// The bars of s from `from` on, in columns of their own size.
template <class Series>
Series BarsFrom(const Series &s, size_t from)
{
    Series tail;
    shared_bars_detail::eachColumnPair<Series>(tail, s, [&](auto &to, const auto &col) {
        if (from < col.size())
            to.assign(col.begin() + std::ptrdiff_t(from), col.end());
    });
    return tail;
}

// Whether slot starts with `kept` bars whose last bar's time is lastKept: those a reload compared
// its parsed series with are still in place.
template <class Series>
bool StillLeadsWith(const Series &slot, size_t kept, const TTimeCode &lastKept)
{
    return kept > 0 && slot.size() >= kept && slot.Time[kept - 1] == lastKept;
}

// The store's series becomes its first `kept` bars followed by `tail`, in one step (under the
// store's lock): in its own blocks when they hold that with room for the bars to come and not far
// more; else in new blocks with the room a bulk load leaves (RoomToGrow), and the old blocks end up
// in `tail`, to be freed outside the lock. `tail` is emptied otherwise.
template <class Series>
void KeepLeadingAndAppend(Series &slot, size_t kept, Series &tail)
{
    const size_t bars = kept + tail.size();
    const size_t room = bars + RoomToGrow(bars);
    size_t least = SIZE_MAX, most = 0;
    shared_bars_detail::eachColumnPair<Series>(slot, slot, [&](const auto &col, const auto &) {
        least = std::min(least, col.capacity());
        most = std::max(most, col.capacity());
    });
    if (least > bars && most <= bars + 2 * RoomToGrow(bars)) {
        shared_bars_detail::eachColumnPair<Series>(slot, tail, [&](auto &col, const auto &add) {
            col.resize(std::min(col.size(), kept));
            col.insert(col.end(), add.begin(), add.end());
        });
        tail = Series();
        return;
    }
    Series fresh;
    shared_bars_detail::eachColumnPair<Series>(fresh, slot, [&](auto &col, const auto &old) {
        col.reserve(room);
        col.assign(old.begin(), old.begin() + std::ptrdiff_t(std::min(old.size(), kept)));
    });
    shared_bars_detail::eachColumnPair<Series>(fresh, tail, [&](auto &col, const auto &add) {
        col.insert(col.end(), add.begin(), add.end());
    });
    std::swap(slot, fresh);
    tail = std::move(fresh);
}

} // namespace vtdata
