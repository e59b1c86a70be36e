// What a stored bar costs: the columns that repeat what the series already knows hold it once, and
// every value written reads back with the same bits, however the column holds it.
#include "data/Bulkparsers.h"
#include "data/Datatypes.h"
#include "data/Storebytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace {

// The same steps on a uniform column and on a plain vector, which must then read alike, bit for bit.
struct Steps {
    TUniformColumn<double> column;
    std::vector<double> plain;
    void push(double v) { column.push_back(v), plain.push_back(v); }
    void pushEach(std::initializer_list<double> vs)
    {
        for (double v : vs)
            push(v);
    }
    void set(size_t i, double v) { column.set(i, v), plain[i] = v; }
    void pop() { column.pop_back(), plain.pop_back(); }
    void resize(size_t n, double v) { column.resize(n, v), plain.resize(n, v); }
    void assign(size_t n, double v) { column.assign(n, v), plain.assign(n, v); }
};

TEST(UniformColumn, ReadsBackEveryValueAsWritten)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *name;
        std::function<void(Steps &)> steps;
        bool uniform;
    } rows[] = {
        // clang-format off
        {"empty", [](Steps &) {}, true},
        {"one value throughout", [](Steps &s) { s.assign(1000, 0.25); }, true},
        {"pushed one by one", [](Steps &s) { s.pushEach({7, 7, 7, 7}); }, true},
        {"a differing bar", [](Steps &s) { s.assign(10, 1), s.push(2), s.push(1); }, false},
        {"set to another value", [](Steps &s) { s.assign(5, 1), s.set(3, 4); }, false},
        {"set to its own value", [](Steps &s) { s.assign(5, 1), s.set(3, 1); }, true},
        {"the only entry set", [](Steps &s) { s.push(1), s.set(0, 9); }, true},
        {"-0 against 0", [](Steps &s) { s.assign(3, 0.0), s.push(-0.0); }, false},
        {"a NaN throughout", [nan](Steps &s) { s.assign(3, nan), s.push(nan); }, true},
        {"a NaN of other bits", [nan](Steps &s) { s.assign(3, nan), s.push(-nan); }, false},
        {"dropped back to one value", [](Steps &s) { s.assign(3, 1), s.push(2), s.pop(); }, false},
        {"emptied and filled again", [](Steps &s) { s.assign(3, 1), s.push(2), s.resize(0, 0), s.push(5); }, true},
        {"grown by resize", [](Steps &s) { s.assign(2, 3), s.resize(6, 3), s.resize(8, 4), s.resize(7, 0); }, false},
        // clang-format on
    };
    for (const auto &r : rows) {
        Steps s;
        r.steps(s);
        ASSERT_EQ(s.column.size(), s.plain.size()) << r.name;
        for (size_t i = 0; i < s.plain.size(); ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(s.column[i]), std::bit_cast<uint64_t>(s.plain[i])) << r.name << " " << i;
        EXPECT_EQ(s.column.uniform(), r.uniform) << r.name;
        EXPECT_EQ(s.column.capacity() == 0, r.uniform) << r.name << ": a uniform column takes no storage of its own";
        EXPECT_EQ(std::vector<double>(s.column.begin(), s.column.end()).size(), s.plain.size()) << r.name;
        TUniformColumn<double> copy;
        for (double v : s.plain)
            copy.push_back(v);
        EXPECT_EQ(copy, s.column) << r.name << ": equal however each holds its entries";
    }
}

std::string barLine(int minute)
{
    char time[24];
    std::snprintf(time, sizeof time, "2407%02d%02d%02d", 1 + minute / 555, 9 + minute % 555 / 60, minute % 60);
    return std::string(time) + ",3640,3660,3630,3650,100,250000,3651.5,-120.5,80.25,40.25";
}

// A bulk-loaded series holds per bar only what differs from bar to bar: the weight once.
TEST(StoreBytes, ABulkLoadedBarHoldsItsWeightOnce)
{
    std::vector<std::string> text;
    for (int i = 0; i < 5000; ++i)
        text.push_back(barLine(i));
    const vtdata::LineList lines(text.begin(), text.end());
    const TKSeries s = vtdata::parseBarLines(lines, 0.25);
    ASSERT_EQ(s.size(), 5000u);
    EXPECT_TRUE(s.Weight.uniform());
    EXPECT_EQ(s.Weight.back(), 0.25);
    EXPECT_TRUE(s.RawTime().sameAsTime());
    EXPECT_EQ(s.RawTime(), s.Time);
    size_t perBar = 0;
    TKSeries::eachColumn([&](auto column, auto) {
        if constexpr (!kIsUniformColumn<decltype(s.*column)> && !kIsRawTimeColumn<decltype(s.*column)>)
            perBar += sizeof((s.*column)[0]);
    });
    const size_t room = s.size() + RoomToGrow(s.size());
    EXPECT_LE(HeldBytes(s), sizeof(TKSeries) + room * perBar);
    EXPECT_EQ(HeldBytes(s) - SpareBytes(s), sizeof(TKSeries) + s.size() * perBar);

    const TOsrSeries o = vtdata::parseOsrLines({"2407010901,3650,200000,3,4,5,6,500000,8,300000"}, 0.25);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_TRUE(o.Weight.uniform());
    EXPECT_EQ(o.Weight[0], 0.25);
    EXPECT_TRUE(o.RawTime().sameAsTime());
    EXPECT_EQ(o.RawTime()[0], "2407010901");
}

// RawTime is held where it differs, and reads as written through every step over the columns.
TEST(StoreBytes, RawTimeIsHeldOnlyWhereItDiffers)
{
    TKSeries s;
    for (const char *t : {"2407010901", "2407010902", "2407010903"}) {
        s.Time.push_back(t);
        s.pushRawTime(t);
    }
    EXPECT_TRUE(s.RawTime().sameAsTime());
    EXPECT_EQ(HeldBytes(s), sizeof(TKSeries) + s.Time.capacity() * sizeof(TTimeCode));
    s.setTime(1, "2407010904"); // a derived label: the bar keeps the time it was received at
    EXPECT_FALSE(s.RawTime().sameAsTime());
    EXPECT_EQ(s.Time[1], "2407010904");
    EXPECT_EQ(s.RawTime(), (TTimeColumn{"2407010901", "2407010902", "2407010903"}));
    s.appendFrom(s, 1);
    EXPECT_EQ(s.RawTime().back(), "2407010902");
    s.Time.push_back("2407010906"); // a column written alone: its RawTime is its Time
    EXPECT_EQ(s.RawTime().back(), "2407010906");
    s.pushRawTime("2407010905");
    EXPECT_EQ(s.RawTime(), (TTimeColumn{"2407010901", "2407010902", "2407010903", "2407010902", "2407010905"}));
    s.dropLast();
    s.dropLast();
    EXPECT_EQ(s.RawTime().size(), 3u);
    s.Time.push_back("2407010907");
    EXPECT_EQ(s.RawTime().back(), "2407010907") << "a dropped bar's RawTime is gone with it";
    TKSeries same;
    for (size_t i = 0; i < s.size(); ++i) {
        same.Time.push_back(s.Time[i]);
        same.pushRawTime(s.RawTime()[i]);
    }
    EXPECT_TRUE(same == s) << "equal however each holds its RawTime";
    s.truncate(1);
    EXPECT_EQ(s.RawTime(), (TTimeColumn{"2407010901"}));
}

} // namespace
