// How the stored series grow once loaded: a bulk load gives every column the exact size of its
// bars, and the session then adds a bar at a time. The columns must not double at the first new
// bar, and every value already held must stay exactly as it was.
#include "data/Barperiods.h"
#include "data/Bulkparsers.h"
#include "data/Newdata.h"
#include "data/MainData.h"
#include "data/Storebytes.h"
#include "common/Scopedlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string barLine(int minute, double close)
{
    char time[24];
    std::snprintf(time, sizeof time, "24070%05d", 10000 + minute); // 2407010000 + minute
    return std::string(time) + ",3640,3660,3630," + std::to_string(close) + ",100,250000,3651.5,-120.5,80.25,40.25";
}

// A bulk-loaded series of n bars: columns of exactly n entries.
TKSeries loaded(size_t n)
{
    std::vector<std::string> text;
    for (size_t i = 0; i < n; ++i)
        text.push_back(barLine(int(i % 50), 3600 + double(i)));
    vtdata::LineList lines(text.begin(), text.end());
    return vtdata::parseBarLines(lines, 0.25);
}

size_t allowedCapacity(size_t n)
{
    return n + 1 + std::max<size_t>(16, n / 32);
}

template <class Series, class Fn>
void expectEveryColumnWithin(const Series &s, size_t limit, Fn &&each)
{
    each(s, [&](const auto &col) { EXPECT_LE(col.capacity(), limit) << "size " << col.size(); });
}

const auto barColumns = [](const TKSeries &s, auto &&fn) {
    fn(s.Time), fn(s.RawTimeOwn), fn(s.Open), fn(s.High), fn(s.Low), fn(s.Close), fn(s.Weight), fn(s.Volume),
        fn(s.OpenInterest), fn(s.Value7), fn(s.ExtraLargeMoney), fn(s.LargeMoney), fn(s.RetailMoney);
};

const auto osrColumns = [](const TOsrSeries &s, auto &&fn) {
    fn(s.Time), fn(s.RawTimeOwn), fn(s.Value1), fn(s.Weight), fn(s.Value2), fn(s.Value3), fn(s.Value4), fn(s.Value5),
        fn(s.Value6), fn(s.Value8), fn(s.Value7), fn(s.Value9);
};

// Where a column's entries are: a uniform column's single value lives in the record.
template <class Column>
const void *storageOf(const Column &col)
{
    if constexpr (kIsUniformColumn<Column>)
        return col.uniform() ? static_cast<const void *>(&col) : static_cast<const void *>(col.own());
    else if constexpr (kIsCentsColumn<Column>)
        return col.inCents() ? static_cast<const void *>(col.centsData()) : static_cast<const void *>(col.wideData());
    else
        return col.data();
}

class StoreGrowth : public ::testing::TestWithParam<size_t> {};

TEST_P(StoreGrowth, ANewBarAddsA32ndAtMostAndKeepsEveryValue)
{
    const size_t n = GetParam();
    TKSeries s = loaded(n);
    ASSERT_EQ(s.size(), n);
    const TKSeries before = s;

    const std::string line = barLine(59, 9999.5); // the row reads its time from the line
    vtdata::BarRow row;
    ASSERT_TRUE(vtdata::parseBarRow(line, row));
    vtdata::appendBarRow(s, row, 0.25);
    ASSERT_EQ(s.size(), n + 1);
    expectEveryColumnWithin(s, allowedCapacity(n), barColumns);
    // The bars held before are the same to the bit; the new one is what was read.
    s.dropLast();
    EXPECT_EQ(s, before);

    // A bar copied from another series (the derived periods' merge) grows the same way.
    if (n > 0) {
        TKSeries copy = before;
        copy.appendFrom(before, n - 1);
        expectEveryColumnWithin(copy, allowedCapacity(n), barColumns);
    }

    // Many bars one after the other still cost amortised copies only: capacity stays ahead.
    TKSeries grown = before;
    for (int i = 0; i < 1000; ++i)
        vtdata::appendBarRow(grown, row, 0.25);
    EXPECT_EQ(grown.size(), n + 1000);
    EXPECT_LE(grown.Close.capacity(), allowedCapacity(n + 1000));
}

// A load leaves the room the live bars take: the first of them moves no column (every series of
// the store took a copy of each of its columns into new blocks at once, and left the old ones
// free and resident).
TEST_P(StoreGrowth, TheFirstLiveBarAfterALoadMovesNoColumn)
{
    TKSeries s = loaded(GetParam());
    std::vector<const void *> columns;
    barColumns(s, [&](const auto &col) { columns.push_back(storageOf(col)); });
    const std::string line = barLine(59, 9999.5); // the row reads its time from the line
    vtdata::BarRow row;
    ASSERT_TRUE(vtdata::parseBarRow(line, row));
    vtdata::appendBarRow(s, row, 0.25);
    size_t i = 0;
    barColumns(s, [&](const auto &col) { EXPECT_EQ(storageOf(col), columns[i++]) << "column " << i - 1; });
}

// The room is small, but live bars do not each reallocate the series: at most once in 16 bars.
TEST_P(StoreGrowth, LiveBarsReallocateOnceInSixteenAtMost)
{
    const size_t n = GetParam();
    TKSeries s = loaded(n);
    vtdata::BarRow row;
    const std::string line = barLine(59, 9999.5);
    ASSERT_TRUE(vtdata::parseBarRow(line, row));
    size_t reallocations = 0;
    const double *at = s.Close.data();
    for (int i = 0; i < 1000; ++i) {
        vtdata::appendBarRow(s, row, 0.25);
        if (s.Close.data() != at)
            ++reallocations, at = s.Close.data();
    }
    EXPECT_LE(reallocations, 1000 / 16 + 1);
}

TEST_P(StoreGrowth, AnOstrelRecordAddsA32ndAtMost)
{
    const size_t n = GetParam();
    TOsrSeries s;
    vtdata::OsrRow row;
    ASSERT_TRUE(vtdata::parseOsrRow("2407010901,3650,200000,3,4,5,6,500000,8,300000", row)); // a literal: lives on
    for (size_t i = 0; i < n; ++i)
        vtdata::appendOsrRow(s, row, 1);
    s.Time.shrink_to_fit(), s.RawTimeOwn.shrink_to_fit();
    std::vector<double> *numbers[] = {&s.Value1, &s.Value2, &s.Value3, &s.Value4, &s.Value5,
                                      &s.Value6, &s.Value8, &s.Value7, &s.Value9};
    for (auto *col : numbers)
        col->shrink_to_fit();
    s.Weight.shrink_to_fit();
    ASSERT_TRUE(vtdata::parseOsrRow("2407010902,3651,200000,3,4,5,6,505000,8,300000", row));
    ASSERT_TRUE(MergeOsrRow(s, row, 1));
    EXPECT_EQ(s.size(), n + 1);
    expectEveryColumnWithin(s, allowedCapacity(n), osrColumns);
    EXPECT_EQ(s.Value1.back(), 3651);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StoreGrowth, ::testing::Values(0, 1, 63, 64, 511, 512, 10000, 100001));

// Values of every kind survive the growth unchanged: extremes of the number columns included.
TEST(StoreGrowthValues, EdgeValuesStayExact)
{
    TKSeries s = loaded(3);
    s.Open[0] = std::numeric_limits<double>::max();
    s.High[1] = std::numeric_limits<double>::denorm_min();
    s.Low[2] = -0.0;
    s.Close[0] = std::numeric_limits<double>::quiet_NaN();
    s.Volume[1] = std::numeric_limits<int32_t>::min();
    s.OpenInterest[2] = std::numeric_limits<int32_t>::max();
    s.Time[1] = "2407010931";
    for (size_t i = 0; i < 3; ++i)
        s.appendFrom(s, i);
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s.Open[3], std::numeric_limits<double>::max());
    EXPECT_EQ(s.High[4], std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE(std::signbit(s.Low[5]));
    EXPECT_TRUE(std::isnan(s.Close[3]));
    EXPECT_EQ(s.Volume[4], std::numeric_limits<int32_t>::min());
    EXPECT_EQ(s.OpenInterest[5], std::numeric_limits<int32_t>::max());
    EXPECT_EQ(s.Time[4], "2407010931");
}

// The memory figures: a series holds its columns' storage, the spare is the room its columns keep
// beyond its bars, and the bar store's derived periods are counted apart from the received ones.
TEST(StoreBytes, CountsColumnStorageByKind)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    const TKSeries fromLoad = loaded(1000);
    // Time, four prices, two integers and four money figures in hundredths: a received bar's
    // RawTime is its Time and its weight the series', held nowhere per bar.
    const size_t perBar = sizeof(fromLoad.Time[0]) + 4 * sizeof(double) + 2 * sizeof(int32_t) + 4 * sizeof(int32_t);
    EXPECT_EQ(HeldBytes(fromLoad), sizeof(TKSeries) + (1000 + RoomToGrow(1000)) * perBar);
    EXPECT_EQ(SpareBytes(fromLoad), RoomToGrow(1000) * perBar) << "a load leaves room for the live bars";
    const TKSeries exact = fromLoad; // a copy has no room
    EXPECT_EQ(HeldBytes(exact), sizeof(TKSeries) + 1000 * perBar);
    EXPECT_EQ(SpareBytes(exact), 0u);
    TKSeries grown = exact;
    grown.appendFrom(exact, 0);
    EXPECT_EQ(SpareBytes(grown), (grown.Close.capacity() - grown.size()) * perBar);
    EXPECT_EQ(HeldBytes(grown), sizeof(TKSeries) + grown.Close.capacity() * perBar);

    const size_t heldGrown = HeldBytes(grown), spareGrown = SpareBytes(grown);
    TMainData d;
    d.BarStore["rb2410"]["min1"] = std::move(grown); // a copy would have no room left
    d.BarStore["rb2410"]["min2"] = exact;
    d.IndexBarStore["rb"]["min1"] = exact;
    const TStoreBytes b = MeasureStores(d);
    EXPECT_GE(b.Bars, heldGrown);
    EXPECT_LT(b.Bars, heldGrown + 1024) << "the map's own nodes are small";
    EXPECT_GE(b.Derived, HeldBytes(exact));
    EXPECT_LT(b.Derived, HeldBytes(exact) + 1024);
    EXPECT_EQ(b.Spare, spareGrown);
    EXPECT_GE(b.Index, HeldBytes(exact));
    EXPECT_EQ(b.Ticks + b.Others, 0u);
    EXPECT_EQ(b.Total(), b.Bars + b.Derived + b.Index);
}

} // namespace
