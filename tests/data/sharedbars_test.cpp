// A reload's comparison of a parsed series with the stored one: the bars both start with, bit for
// bit, stay where the store holds them, the rest is taken from the parse, and the store's series
// is then the parsed one whatever differed, with room for the bars to come.
#include "data/Sharedbars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace vtdata;

namespace {

TTimeCode minuteCode(int i)
{
    char t[40];
    std::snprintf(t, sizeof t, "2406%02d%02d%02d", 3 + i / 240, 9 + i % 240 / 60, i % 60);
    return TTimeCode(t);
}

TKSeries bars(int n)
{
    TKSeries s;
    for (int i = 0; i < n; ++i) {
        TBar b;
        b.Time = b.RawTime = minuteCode(i);
        b.Open = b.High = b.Low = b.Close = 3000 + i % 7;
        b.Weight = 0.25;
        b.Volume = 10 + i;
        b.OpenInterest = 250000;
        b.Value7 = 3001.5;
        b.ExtraLargeMoney = -120.5;
        b.LargeMoney = 80.25;
        b.RetailMoney = 40.25;
        s.push_back(b);
    }
    return s;
}

// Every column of a and b holds the same bits (a NaN equals itself here, as the store sees it).
template <class Series>
bool sameBits(const Series &a, const Series &b)
{
    bool same = a.size() == b.size();
    Series::eachColumn([&](auto column, auto...) {
        const auto &x = a.*column, &y = b.*column;
        if constexpr (kIsRawTimeColumn<decltype(x)>)
            same = same && a.RawTime() == b.RawTime();
        else if constexpr (kIsUniformColumn<decltype(x)> || kIsCentsColumn<decltype(x)>)
            same = same && x == y; // bit for bit
        else
            same = same && x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0;
    });
    return same;
}

TKSeries changed(TKSeries s, const std::function<void(TKSeries &)> &edit)
{
    edit(s);
    return s;
}

struct Case {
    const char *name;
    TKSeries stored, parsed;
    size_t shared;
};

std::vector<Case> cases()
{
    static const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        {"the same bars: all but the stored newest, which the live feed may still rewrite", bars(100), bars(100), 99},
        {"the file a bar longer", bars(100), bars(101), 99},
        {"the file shorter (the live feed ran ahead of it)", bars(120), bars(100), 100},
        {"a bar in the middle settled otherwise", bars(100), changed(bars(100), [](TKSeries &s) { s.Close[40] += 1; }), 40},
        {"the first bar differs", bars(100), changed(bars(100), [](TKSeries &s) { s.Volume[0] = 1; }), 0},
        {"-0 against 0 in a money column", changed(bars(100), [](TKSeries &s) { s.LargeMoney[70] = 0.0; }),
         changed(bars(100), [](TKSeries &s) { s.LargeMoney[70] = -0.0; }), 70},
        {"a NaN against another", changed(bars(100), [](TKSeries &s) { s.Open[55] = nan; }),
         changed(bars(100), [](TKSeries &s) { s.Open[55] = -nan; }), 55},
        {"only a bar's received time differs", bars(100),
         changed(bars(100), [](TKSeries &s) { s.setRawTime(80, minuteCode(1000)); }), 80},
        {"the weight moved (a new code table)", bars(100),
         changed(bars(100), [](TKSeries &s) { s.Weight.assign(s.size(), 0.5); }), 0},
        {"a stored series of one bar", bars(1), bars(30), 0},
        {"a long series, a difference past the first runs compared whole", bars(5000),
         changed(bars(5000), [](TKSeries &s) { s.High[4321] += 1; }), 4321},
    };
}

TEST(SharedBars, TheStoreEndsWithTheParsedSeries)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SharedLeadingBars(c.stored, c.parsed), c.shared);
        TKSeries slot = c.stored;
        TKSeries tail = BarsFrom(c.parsed, c.shared);
        EXPECT_EQ(tail.size(), c.parsed.size() - c.shared);
        if (c.shared == 0)
            continue; // nothing shared: the parse is stored whole
        EXPECT_TRUE(StillLeadsWith(slot, c.shared, c.parsed.Time[c.shared - 1]));
        KeepLeadingAndAppend(slot, c.shared, tail);
        EXPECT_TRUE(sameBits(slot, c.parsed));
        EXPECT_GT(slot.Time.capacity(), slot.size()) << "room for the next live bar";
        EXPECT_GT(slot.RetailMoney.capacity(), slot.size()) << "room for the next live bar";
    }
}

// The Ostrel series go the same way, through their own column list.
TEST(SharedBars, OstrelSeries)
{
    const auto osr = [](int n, double v) {
        TOsrSeries s;
        TOsrSeries::eachColumn([&](auto column) {
            auto &col = s.*column;
            for (int i = 0; i < n; ++i) {
                if constexpr (std::is_same_v<std::remove_reference_t<decltype(col)>, TTimeColumn>)
                    col.push_back(minuteCode(i));
                else if constexpr (kIsRawTimeColumn<decltype(col)>)
                    (void)col; // RawTime is Time's
                else
                    col.push_back(i == n - 1 ? v : 1.5);
            }
        });
        return s;
    };
    const TOsrSeries stored = osr(50, 1), parsed = osr(52, 2);
    ASSERT_EQ(SharedLeadingBars(stored, parsed), 49u);
    TOsrSeries slot = stored, tail = BarsFrom(parsed, 49);
    KeepLeadingAndAppend(slot, 49, tail);
    EXPECT_EQ(slot, parsed);
}

// The store's blocks are kept while they hold the bars with room and not far more; else the
// series moves to blocks with the room a bulk load leaves, and the old ones go with the tail, to be
// freed outside the store's lock.
TEST(SharedBars, BlocksKeptOrRenewed)
{
    {
        SCOPED_TRACE("room left: the store's own blocks");
        TKSeries slot = bars(100);
        slot.reserve(100 + RoomToGrow(100));
        const TTimeCode *before = slot.Time.data();
        TKSeries tail = BarsFrom(bars(102), 99);
        KeepLeadingAndAppend(slot, 99, tail);
        EXPECT_EQ(slot, bars(102));
        EXPECT_EQ(slot.Time.data(), before);
        EXPECT_EQ(tail.Time.capacity(), 0u);
    }
    {
        SCOPED_TRACE("full: new blocks with room");
        TKSeries slot = bars(100);
        slot.Time.shrink_to_fit();
        TKSeries tail = BarsFrom(bars(101), 99);
        KeepLeadingAndAppend(slot, 99, tail);
        EXPECT_EQ(slot, bars(101));
        EXPECT_GE(slot.Time.capacity(), 101 + RoomToGrow(101));
        EXPECT_GE(tail.Time.capacity(), 100u) << "the old blocks, freed by the caller";
    }
    {
        SCOPED_TRACE("a file far shorter: blocks of its size");
        TKSeries slot = bars(5000);
        TKSeries tail;
        KeepLeadingAndAppend(slot, 10, tail);
        EXPECT_EQ(slot, bars(10));
        EXPECT_LE(slot.Time.capacity(), 10 + RoomToGrow(10));
        EXPECT_GE(tail.Time.capacity(), 5000u);
    }
    {
        SCOPED_TRACE("the slot no longer leads with the bars compared");
        EXPECT_FALSE(StillLeadsWith(bars(50), 60, minuteCode(59)));
        EXPECT_FALSE(
            StillLeadsWith(changed(bars(100), [](TKSeries &s) { s.Time[59] = minuteCode(500); }), 60, minuteCode(59)));
        EXPECT_TRUE(StillLeadsWith(bars(100), 60, minuteCode(59)));
    }
}

} // namespace
