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

// As above for a column that holds one value for its entries while they have it.
template <class T>
size_t firstDifference(const TUniformColumn<T> &a, const TUniformColumn<T> &b, size_t limit)
{
    if (a.uniform() && b.uniform()) {
        const T x = a.empty() ? T{} : a.front(), y = b.empty() ? T{} : b.front();
        return std::memcmp(&x, &y, sizeof(T)) == 0 ? limit : 0;
    }
    for (size_t i = 0; i < limit; ++i)
        if (const T x = a[i], y = b[i]; std::memcmp(&x, &y, sizeof(T)) != 0)
            return i;
    return limit;
}

// As above for a column of money figures, by their hundredths where both hold them.
inline size_t firstDifference(const TCentsColumn &a, const TCentsColumn &b, size_t limit)
{
    return FirstDifference(a, b, limit);
}

// As above for RawTime as each series reads it: only where either holds entries of its own (else
// it is Time, compared already).
inline size_t firstDifference(const TRawTimes &a, const TRawTimes &b, size_t limit)
{
    if (a.sameAsTime() && b.sameAsTime())
        return limit;
    for (size_t i = 0; i < limit; ++i)
        if (a[i] != b[i])
            return i;
    return limit;
}

// to's bars from `at` on take from's RawTime, bars [first, last) of from (to's Time in place).
template <class Series>
void copyRawTimes(Series &to, size_t at, const Series &from, size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i)
        to.setRawTime(at + i - first, from.RawTime()[i]);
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
        if constexpr (kIsRawTimeColumn<decltype(a)>) {
            shared = shared_bars_detail::firstDifference(stored.RawTime(), parsed.RawTime(), shared);
        } else {
            shared = std::min({shared, a.size(), b.size()});
            shared = shared_bars_detail::firstDifference(a, b, shared);
        }
    });
    return shared;
}

// The bars of s from `from` on, in columns of their own size.
template <class Series>
Series BarsFrom(const Series &s, size_t from)
{
    Series tail;
    shared_bars_detail::eachColumnPair<Series>(tail, s, [&](auto &to, const auto &col) {
        if constexpr (kIsRawTimeColumn<decltype(to)>) {
            if (!s.RawTime().sameAsTime())
                shared_bars_detail::copyRawTimes(tail, 0, s, std::min(from, s.size()), s.size());
        } else if (from < col.size()) {
            to.assign(col.begin() + std::ptrdiff_t(from), col.end());
        }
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
    // RawTime and a uniform column hold storage of their own only where entries differ.
    shared_bars_detail::eachColumnPair<Series>(slot, slot, [&](const auto &col, const auto &) {
        if constexpr (!kIsRawTimeColumn<decltype(col)> && !kIsUniformColumn<decltype(col)>) {
            least = std::min(least, col.capacity());
            most = std::max(most, col.capacity());
        }
    });
    if (least > bars && most <= bars + 2 * RoomToGrow(bars)) {
        shared_bars_detail::eachColumnPair<Series>(slot, tail, [&](auto &col, const auto &add) {
            if constexpr (kIsRawTimeColumn<decltype(col)>) {
                col.cut(kept); // Time, first in the list, holds the new bars already
                shared_bars_detail::copyRawTimes(slot, kept, tail, 0, tail.size());
            } else {
                col.resize(std::min(col.size(), kept));
                col.insert(col.end(), add.begin(), add.end());
            }
        });
        tail = Series();
        return;
    }
    Series fresh;
    shared_bars_detail::eachColumnPair<Series>(fresh, slot, [&](auto &col, const auto &old) {
        if constexpr (!kIsRawTimeColumn<decltype(col)>) {
            col.reserve(room);
            col.assign(old.begin(), old.begin() + std::ptrdiff_t(std::min(old.size(), kept)));
        }
    });
    shared_bars_detail::eachColumnPair<Series>(fresh, tail, [&](auto &col, const auto &add) {
        if constexpr (!kIsRawTimeColumn<decltype(col)>)
            col.insert(col.end(), add.begin(), add.end());
    });
    // RawTime once Time holds every bar: entries of its own only where either part has them.
    if (!slot.RawTime().sameAsTime())
        shared_bars_detail::copyRawTimes(fresh, 0, slot, 0, std::min(slot.size(), kept));
    if (!tail.RawTime().sameAsTime())
        shared_bars_detail::copyRawTimes(fresh, std::min(slot.size(), kept), tail, 0, tail.size());
    std::swap(slot, fresh);
    tail = std::move(fresh);
}

} // namespace vtdata
