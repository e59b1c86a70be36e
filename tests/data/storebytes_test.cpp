// What a stored bar costs: the columns that repeat what the series already knows hold it once, the
// money figures their hundredths, and every value written reads back with the same bits, however
// the column holds it.
#include "data/Bulkparsers.h"
#include "data/Bytes.h"
#include "data/Datatypes.h"
#include "data/Storebytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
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

// The values a money column is written with, each with whether it has hundredths that read back
// with its bits.
struct CentsCase {
    const char *name;
    double value;
    bool hasCents;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// clang-format off
const CentsCase kCentsCases[] = {
    {"0", 0.0, true},
    {"-0", -0.0, false},
    {"two decimals", 3050.99, true},
    {"negative, two decimals", -4886.69, true},
    {"one decimal", 3651.5, true},
    {"whole", 77440.0, true},
    {"a cent", 0.01, true},
    {"half a cent", 0.005, false},
    {"three decimals", 80.125, false},
    {"the largest", 21474836.47, true},
    {"past the largest", 21474836.48, false},
    {"the smallest", -21474836.48, true},
    {"past the smallest", -21474836.49, false},
    {"far past", 1e12, false},
    {"tiny", 1e-300, false},
    {"NaN", kNaN, false},
    {"infinity", std::numeric_limits<double>::infinity(), false},
    {"0.1 + 0.2", 0.1 + 0.2, false}, // a sum's bits, not the two-decimal value's
};
// clang-format on

uint64_t bits(double v)
{
    return std::bit_cast<uint64_t>(v);
}

// Every value reads back with its bits: alone, after a run of values in hundredths (the column
// takes doubles from it on, every entry kept), and with values written after it.
TEST(CentsColumn, ReadsBackEveryValueAsWritten)
{
    const double before[] = {100.25, -3.5, 0.0, 21474836.47};
    for (const CentsCase &c : kCentsCases) {
        int32_t cents = 0;
        EXPECT_EQ(TCentsColumn::toCents(c.value, cents), c.hasCents) << c.name;
        if (c.hasCents) {
            EXPECT_EQ(bits(TCentsColumn::fromCents(cents)), bits(c.value)) << c.name;
        }

        TCentsColumn alone;
        alone.push_back(c.value);
        EXPECT_EQ(alone.inCents(), c.hasCents) << c.name;
        EXPECT_EQ(bits(alone[0]), bits(c.value)) << c.name;

        std::vector<double> plain(std::begin(before), std::end(before));
        plain.push_back(c.value);
        plain.push_back(7.25);
        plain.push_back(1e-300);
        TCentsColumn col;
        for (size_t i = 0; i < plain.size(); ++i) {
            col.push_back(plain[i]);
            EXPECT_EQ(col.inCents(), i < 4 || (c.hasCents && i < 6)) << c.name << " after entry " << i;
        }
        ASSERT_EQ(col.size(), plain.size()) << c.name;
        for (size_t i = 0; i < plain.size(); ++i)
            EXPECT_EQ(bits(col[i]), bits(plain[i])) << c.name << " entry " << i;
        std::vector<double> block(plain.size());
        col.copyTo(0, col.size(), block.data());
        EXPECT_EQ(std::memcmp(block.data(), plain.data(), plain.size() * sizeof(double)), 0) << c.name;

        // Written in place over a column in hundredths, as a bulk reader and the live feed do.
        TCentsColumn set;
        set.resize(5);
        set.set(2, c.value);
        set.set(4, 9.75);
        EXPECT_EQ(set.inCents(), c.hasCents) << c.name;
        const double expected[] = {0, 0, c.value, 0, 9.75};
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(bits(set[i]), bits(expected[i])) << c.name << " set, entry " << i;
    }
}

// A two-decimal text, as the bulk reader and the library's correctly rounding conversion read it,
// has the hundredths it was written with: every such value is held in hundredths.
TEST(CentsColumn, TwoDecimalTextsHaveTheirHundredths)
{
    const int64_t limit = INT32_MAX;
    std::vector<int64_t> cents = {0, 1, 5, 10, 99, 100, 101, limit - 1, limit, -limit, -limit - 1};
    for (int64_t c = 1; c < limit; c = c * 3 + 7) // every order of magnitude, odd last digits
        cents.insert(cents.end(), {c, -c, limit - c});
    for (int64_t c = 0; c < 200000; ++c)
        cents.push_back(c * 10007 % (limit + 1) * (c % 2 ? -1 : 1));
    for (int64_t c : cents) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%lld.%02lld", c < 0 ? "-" : "", (long long)(std::llabs(c) / 100),
                      (long long)(std::llabs(c) % 100));
        double fast = 0;
        ASSERT_TRUE(vtdata::parseNumber(text, fast)) << text;
        const double library = std::strtod(text, nullptr);
        int32_t held = 0;
        ASSERT_TRUE(TCentsColumn::toCents(fast, held)) << text;
        EXPECT_EQ(held, c) << text;
        EXPECT_EQ(bits(TCentsColumn::fromCents(held)), bits(fast)) << text;
        EXPECT_EQ(bits(library), bits(fast)) << text;
    }
}

// The steps over a series' columns keep the form and the bits: a copy in hundredths copies the
// hundredths, a drop back to nothing returns to hundredths, and equality reads through either form.
TEST(CentsColumn, StepsKeepEveryValue)
{
    TCentsColumn cents{1.5, 2.25, -3.0};
    TCentsColumn wide{1.5, 2.25, -3.0};
    wide.push_back(80.125);
    wide.pop_back();
    EXPECT_FALSE(wide.inCents()) << "once in doubles, it stays so while it holds entries";
    EXPECT_TRUE(wide == cents) << "the same entries in either form";
    EXPECT_EQ(FirstDifference(wide, cents, 3), 3u);
    wide.set(1, -0.0);
    EXPECT_FALSE(wide == cents);
    EXPECT_EQ(FirstDifference(wide, cents, 3), 1u);
    EXPECT_EQ(FirstDifference(cents, TCentsColumn{1.5, 2.5, -3.0}, 3), 1u);

    // Entries copied from another column (a derived bar's, an appended bar's): the hundredths as
    // they are, the values where either column holds doubles.
    TCentsColumn to{0.5};
    to.pushFrom(cents, 1);
    to.pushFrom(to, 0);
    EXPECT_TRUE(to.inCents());
    to.setFrom(0, wide, 1);
    EXPECT_FALSE(to.inCents());
    to.pushFrom(cents, 2);
    const double copied[] = {-0.0, 2.25, 0.5, -3.0};
    ASSERT_EQ(to.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(bits(to[i]), bits(copied[i])) << "copied " << i;

    TCentsColumn copy;
    copy.insert(copy.end(), cents.begin() + 1, cents.end());
    EXPECT_TRUE(copy.inCents());
    EXPECT_TRUE(copy == (TCentsColumn{2.25, -3.0}));
    copy.insert(copy.end(), wide.begin(), wide.end()); // doubles after hundredths: -0 among them
    EXPECT_FALSE(copy.inCents());
    const double all[] = {2.25, -3.0, 1.5, -0.0, -3.0};
    ASSERT_EQ(copy.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(bits(copy[i]), bits(all[i])) << i;
    copy[1] += 0.5; // an entry written in place
    EXPECT_EQ(copy[1], -2.5);
    EXPECT_THROW(copy.insert(copy.begin(), cents.begin(), cents.end()), std::logic_error);

    copy.resize(0);
    EXPECT_TRUE(copy.inCents()) << "emptied, it holds hundredths again";
    EXPECT_EQ(copy.heldBytes(), copy.capacity() * sizeof(int32_t));
    copy.resize(3, 0.5);
    EXPECT_TRUE(copy.inCents());
    copy.resize(4, kNaN);
    EXPECT_FALSE(copy.inCents());
    EXPECT_TRUE(std::isnan(copy.back()));
    EXPECT_EQ(copy[2], 0.5);
    copy.assign(2, 4.75);
    EXPECT_TRUE(copy.inCents());
    EXPECT_TRUE(copy == (TCentsColumn{4.75, 4.75}));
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
        using Column = decltype(s.*column);
        if constexpr (kIsCentsColumn<Column>) {
            EXPECT_TRUE((s.*column).inCents());
            perBar += sizeof(int32_t);
        } else if constexpr (!kIsUniformColumn<Column> && !kIsRawTimeColumn<Column>) {
            perBar += sizeof((s.*column)[0]);
        }
    });
    // The time 16, four prices 32, the volume and open interest 8, four money figures 16.
    EXPECT_EQ(perBar, 72u);
    const size_t room = s.size() + RoomToGrow(s.size());
    EXPECT_LE(HeldBytes(s), sizeof(TKSeries) + room * perBar);
    EXPECT_EQ(HeldBytes(s) - SpareBytes(s), sizeof(TKSeries) + s.size() * perBar);
    EXPECT_EQ(s.RetailMoney[4999], 40.25);
    EXPECT_EQ(s.ExtraLargeMoney[0], -120.5);

    // A money figure with a third decimal: its column holds doubles, from the first bar on, and
    // every value as it was read.
    text[2500].replace(text[2500].rfind(",80.25,"), 7, ",80.125,");
    const TKSeries odd = vtdata::parseBarLines(vtdata::LineList(text.begin(), text.end()), 0.25);
    ASSERT_EQ(odd.size(), 5000u);
    EXPECT_FALSE(odd.LargeMoney.inCents());
    EXPECT_TRUE(odd.Value7.inCents() && odd.ExtraLargeMoney.inCents() && odd.RetailMoney.inCents());
    EXPECT_EQ(odd.LargeMoney[2500], 80.125);
    EXPECT_EQ(odd.LargeMoney[2499], 80.25);
    EXPECT_EQ(odd.LargeMoney[2501], 80.25);
    EXPECT_EQ(HeldBytes(odd) - SpareBytes(odd), sizeof(TKSeries) + odd.size() * (perBar + sizeof(double) - sizeof(int32_t)));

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
