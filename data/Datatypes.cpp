/*
 * Keeps bar series stored as parallel columns in step, and looks series up in nested stores.
 * Whole-series work on TKSeries and TOsrSeries goes through their eachColumn lists, so a column on
 * the list is reserved, cut and compared with the rest. The raw time column takes its own branch
 * wherever elements are removed or compared. TFullsxSeries and TCc10Series name their columns by
 * hand instead.
 */
#include "data/Datatypes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>

namespace {

template <class Fn>
void forEachBarColumn(TKSeries &s, Fn &&fn)
{
    TKSeries::eachColumn([&](auto column, auto) { fn(s.*column); });
}

template <class Fn>
void forEachOsrColumn(TOsrSeries &s, Fn &&fn)
{
    TOsrSeries::eachColumn([&](auto column) { fn(s.*column); });
}

// The same bits: -0 against 0, or another NaN, is a difference.
template <class T>
bool sameBits(const T &a, const T &b)
{
    if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
    else
        return a == b;
}

} // namespace

void TKSeries::reserve(size_t n)
{
    forEachBarColumn(*this, [n](auto &col) { col.reserve(n); });
}

void TKSeries::clear()
{
    forEachBarColumn(*this, [](auto &col) { col.clear(); });
}

// Compares one bar bit by bit, so a NaN matches a NaN of the same bits. An index past the end of a
// column on either side gives false, even when both are past it: with 3 bars each, i = j = 3 is no
// match. The size tests must stay ahead of the indexing they guard.
bool TKSeries::sameBarAs(size_t i, const TKSeries &other, size_t j) const
{
    bool same = true;
    eachColumn([&](auto column, auto) {
        const auto &a = this->*column;
        const auto &b = other.*column;
        if constexpr (kIsRawTimeColumn<decltype(a)>)
            same = same && size() > i && other.size() > j && RawTime()[i] == other.RawTime()[j];
        else
            same = same && a.size() > i && b.size() > j && sameBits(a[i], b[j]);
    });
    return same;
}

// Uses each column's own ==, not sameBits, so the two comparisons can disagree on doubles such as
// -0 and 0.
bool TKSeries::operator==(const TKSeries &other) const
{
    bool same = true;
    eachColumn([&](auto column, auto) {
        if constexpr (kIsRawTimeColumn<decltype(this->*column)>)
            same = same && RawTime() == other.RawTime();
        else
            same = same && this->*column == other.*column;
    });
    return same;
}

void TKSeries::dropLast()
{
    if (Time.empty())
        return;
    forEachBarColumn(*this, [this](auto &col) {
        if constexpr (kIsRawTimeColumn<decltype(col)>)
            col.cut(Time.size()); // Time, first in the list, has dropped its bar
        else if (!col.empty())
            col.pop_back();
    });
}

// Only shortens: a column already at n or below keeps its length and is never padded.
void TKSeries::truncate(size_t n)
{
    forEachBarColumn(*this, [n](auto &col) {
        if constexpr (kIsRawTimeColumn<decltype(col)>)
            col.cut(n);
        else if (col.size() > n)
            col.resize(n);
    });
}

bool TOsrSeries::operator==(const TOsrSeries &other) const
{
    bool same = true;
    eachColumn([&](auto column) {
        if constexpr (kIsRawTimeColumn<decltype(this->*column)>)
            same = same && RawTime() == other.RawTime();
        else
            same = same && this->*column == other.*column;
    });
    return same;
}

void TOsrSeries::reserve(size_t n)
{
    forEachOsrColumn(*this, [n](auto &col) { col.reserve(n); });
}

// A column added to the struct must be added here too; one left out still works but reallocates as
// it grows.
void TFullsxSeries::reserve(size_t n)
{
    for (auto *col : {&Open, &High, &Low, &Close, &Weight, &Institutions, &PrivateFunds, &LargeTraders, &MediumTraders,
                      &SmallTraders, &Value9})
        col->reserve(n);
    Time.reserve(n);
    RawTime.reserve(n);
}

void TCc10Series::reserve(size_t n)
{
    for (auto *col : {&Open, &High, &Low, &Close, &Weight, &Top10Position, &Top10Change, &Top5Position, &Top5Change})
        col->reserve(n);
    Time.reserve(n);
    RawTime.reserve(n);
    for (int k = 0; k < 10; ++k) {
        SeatName[k].reserve(n);
        SeatPosition[k].reserve(n);
        SeatChange[k].reserve(n);
    }
}

void TOsrSeries::dropLast()
{
    if (Time.empty())
        return;
    // Relies on Time being visited before the raw time column: with 5 bars, Time falls to 4 and
    // the raw column is then cut to 4.
    forEachOsrColumn(*this, [this](auto &col) {
        if constexpr (kIsRawTimeColumn<decltype(col)>)
            col.cut(Time.size());
        else if (!col.empty())
            col.pop_back();
    });
}

// Creates an empty series, and the code's entry too, when missing; use FindPeriodSeries to look
// without adding.
TKSeries &PeriodSeriesAt(TBarStore &store, const std::string &code, const std::string &period)
{
    return store[code][period];
}

TTickRecord &TickRecordAt(TTickStore &store, const std::string &key)
{
    return store[key];
}

// Null when either the code or the period is absent; a series that exists but is empty still gives
// a pointer. The pointer leads into the store, so it lasts only as long as that entry.
const TKSeries *FindPeriodSeries(const TBarStore &store, const std::string &code, const std::string &period)
{
    auto c = store.find(code);
    if (c == store.end())
        return nullptr;
    auto p = c->second.find(period);
    return p == c->second.end() ? nullptr : &p->second;
}
