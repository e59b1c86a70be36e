#pragma once
// What the bulk targets share: the stores compared bit for bit (a NaN equals itself, so a row
// whose sums overflowed still compares), and the loader run against a plain model of the file.
#include "tests/fuzz/Fuzz.h"

#include "data/Bulkblockloader.h"
#include "data/Bytes.h"
#include "data/MainData.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vtfuzz {

template <class T>
bool sameColumn(const TUniformColumn<T> &a, const TUniformColumn<T> &b)
{
    return a == b; // bit for bit
}

inline bool sameColumn(const TCentsColumn &a, const TCentsColumn &b)
{
    return a == b; // bit for bit
}

template <class T>
bool sameColumn(const std::vector<T> &a, const std::vector<T> &b)
{
    if constexpr (std::is_same_v<T, std::string>)
        return a == b;
    else
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

inline bool sameSeries(const TKSeries &a, const TKSeries &b)
{
    return sameColumn(a.Time, b.Time) && a.RawTime() == b.RawTime() && sameColumn(a.Open, b.Open) &&
           sameColumn(a.High, b.High) && sameColumn(a.Low, b.Low) && sameColumn(a.Close, b.Close) &&
           sameColumn(a.Weight, b.Weight) && sameColumn(a.Volume, b.Volume) && sameColumn(a.OpenInterest, b.OpenInterest) &&
           sameColumn(a.Value7, b.Value7) && sameColumn(a.ExtraLargeMoney, b.ExtraLargeMoney) &&
           sameColumn(a.LargeMoney, b.LargeMoney) && sameColumn(a.RetailMoney, b.RetailMoney);
}

inline bool sameSeries(const TOsrSeries &a, const TOsrSeries &b)
{
    return sameColumn(a.Time, b.Time) && a.RawTime() == b.RawTime() && sameColumn(a.Value1, b.Value1) &&
           sameColumn(a.Weight, b.Weight) && sameColumn(a.Value2, b.Value2) && sameColumn(a.Value3, b.Value3) &&
           sameColumn(a.Value4, b.Value4) && sameColumn(a.Value5, b.Value5) && sameColumn(a.Value6, b.Value6) &&
           sameColumn(a.Value8, b.Value8) && sameColumn(a.Value7, b.Value7) && sameColumn(a.Value9, b.Value9);
}

inline bool sameSeries(const TFullsxSeries &a, const TFullsxSeries &b)
{
    return sameColumn(a.Time, b.Time) && sameColumn(a.RawTime, b.RawTime) && sameColumn(a.Open, b.Open) &&
           sameColumn(a.High, b.High) && sameColumn(a.Low, b.Low) && sameColumn(a.Close, b.Close) &&
           sameColumn(a.Weight, b.Weight) && sameColumn(a.Institutions, b.Institutions) &&
           sameColumn(a.PrivateFunds, b.PrivateFunds) && sameColumn(a.LargeTraders, b.LargeTraders) &&
           sameColumn(a.MediumTraders, b.MediumTraders) && sameColumn(a.SmallTraders, b.SmallTraders) &&
           sameColumn(a.Value9, b.Value9);
}

inline bool sameSeries(const TCc10Series &a, const TCc10Series &b)
{
    bool same = sameColumn(a.Time, b.Time) && sameColumn(a.RawTime, b.RawTime) && sameColumn(a.Open, b.Open) &&
                sameColumn(a.High, b.High) && sameColumn(a.Low, b.Low) && sameColumn(a.Close, b.Close) &&
                sameColumn(a.Weight, b.Weight) && sameColumn(a.Column8, b.Column8) &&
                sameColumn(a.Column9, b.Column9) && sameColumn(a.Column10, b.Column10) &&
                sameColumn(a.Top10Position, b.Top10Position) && sameColumn(a.Top10Change, b.Top10Change) &&
                sameColumn(a.Top5Position, b.Top5Position) && sameColumn(a.Top5Change, b.Top5Change);
    for (int k = 0; k < 10 && same; ++k)
        same = sameColumn(a.SeatName[k], b.SeatName[k]) && sameColumn(a.SeatPosition[k], b.SeatPosition[k]) &&
               sameColumn(a.SeatChange[k], b.SeatChange[k]);
    return same;
}

inline bool sameSeries(const TPeriodSeriesMap &a, const TPeriodSeriesMap &b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !sameSeries(i->second, j->second))
            return false;
    return true;
}

template <class Store>
bool sameStore(const Store &a, const Store &b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !sameSeries(i->second, j->second))
            return false;
    return true;
}

// The time codes of the text's lines that pass the line test.
template <class Row, bool (*Parse)(std::string_view, Row &)>
std::set<std::string_view> passedTimes(std::string_view text, size_t &passed)
{
    std::set<std::string_view> times;
    passed = 0;
    Row row;
    vtdata::forEachLine(text, [&](std::string_view line) {
        if (Parse(line, row)) {
            times.insert(line.substr(0, 10));
            ++passed;
        }
    });
    return times;
}

// The RawTime column of each kind of record as it reads.
inline TRawTimes rawTimesOf(const TKSeries &s)
{
    return s.RawTime();
}
inline TRawTimes rawTimesOf(const TOsrSeries &s)
{
    return s.RawTime();
}
inline const std::vector<std::string> &rawTimesOf(const TFullsxSeries &s)
{
    return s.RawTime;
}
inline const std::vector<std::string> &rawTimesOf(const TCc10Series &s)
{
    return s.RawTime;
}

// Every stored row stands for a line of the text that passed its line test, and a series is
// never longer than the lines that passed.
template <class Series>
void checkRowsFromText(const Series &s, const std::set<std::string_view> &times, size_t passed)
{
    FUZZ_CHECK(!s.empty());
    const auto &rawTimes = rawTimesOf(s);
    FUZZ_CHECK(rawTimes.size() == s.size() && s.size() <= passed);
    for (size_t i = 0; i < s.size(); ++i)
        FUZZ_CHECK(times.count(s.Time[i]) == 1 && rawTimes[i] == s.Time[i]);
}

// The loader as the sign-in drives it, with the settings the first bytes choose: its part size,
// its helper threads, the pieces the text arrives in, and whether the text ends cut short (then
// nothing may be stored). The store must then equal the plain model: the seed, with every block
// of the file that kept a line put in its place, in file order. checkStored sees the store and the
// text afterwards.
template <class Store, class Model, class Check>
void runBulkLoader(const uint8_t *data, size_t size, vtdata::BulkParser parser, const std::string &kind,
                   Store TMainData::*member, const Store &seed, Model &&modelBlock, Check &&checkStored)
{
    static TMainData *d = new TMainData; // made once: its clients are costly, its stores are reset
    Input in(data, size);
    const uint8_t a = in.byte(), b = in.byte();
    const size_t partBytes = size_t(8) << (a & 15);
    const unsigned helpers = (a >> 4) & 3;
    const bool cutShort = (a & 0xC0) == 0xC0;
    const size_t piece = 1 + size_t(b) * 37;
    const std::string_view text = in.rest();

    d->*member = seed;
    Store expected = seed;
    vtdata::cutBlocks(text,
                      [&](const std::string &code, const vtdata::LineList &lines) { modelBlock(expected, code, lines); });
    {
        vtdata::TBulkBlockLoader loader(*d, parser, kind, partBytes, helpers);
        for (size_t n = piece; n < text.size(); n += piece)
            loader.textUpTo(text.substr(0, n));
        if (!cutShort)
            loader.finish(text);
    }
    FUZZ_CHECK(sameStore(d->*member, cutShort ? seed : expected));
    checkStored(d->*member, text);
}

} // namespace vtfuzz
