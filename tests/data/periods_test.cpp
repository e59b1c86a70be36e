// Derived-period aggregation, bar windows and the derived-period tail merge, against hand-worked bars.
#include "data/Barperiods.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Checks how 2, 10 and 30 minute bars are built from 1, 5 and 15 minute bars, how windows of bars
// are copied, and how a freshly built tail is merged into a stored series. Input comes from short
// literal bars or from generated sessions, and results are compared either with values worked by
// hand or with a second route that must agree, such as a build into a new series. The tests share
// no state, so they can run in any order. Within the reuse and merge tests the order of steps
// matters, because one series is carried from step to step.
struct SrcBar {
    const char *time;
    double open, high, low, close;
    int volume;
};

// Prices and volume come from the literals. The columns a literal lacks are derived from the bar's
// position, so a test can tell which source bar a joined bar took them from: the second bar has
// open interest 1001 and retail money 30.
TKSeries series(std::initializer_list<SrcBar> bars)
{
    TKSeries s;
    int i = 0;
    for (const SrcBar &b : bars) {
        s.push_back({.Time = b.time,
                     .RawTime = b.time,
                     .Open = b.open,
                     .High = b.high,
                     .Low = b.low,
                     .Close = b.close,
                     .Weight = 1,
                     .Volume = b.volume,
                     .OpenInterest = 1000 + i,
                     .Value7 = double(i),
                     .ExtraLargeMoney = 10.0 * i,
                     .LargeMoney = 20.0 * i,
                     .RetailMoney = 30.0 * i});
        ++i;
    }
    return s;
}

// Copies the time column into plain strings so that a whole list of buckets is compared at once; a
// missing, extra or misplaced bucket fails just as a wrong code does.
std::vector<std::string> times(const TKSeries &s)
{
    return {s.Time.begin(), s.Time.end()};
}

TEST(TimeCodes, RoundTripAndRollover)
{
    // The codes read as YYMMDDHHMM, so one more minute has to carry through hour, day, month and
    // year.
    EXPECT_EQ(TimeToTimeCode(TimeCodeToTime("2312312359") + 60), "2401010000");
    // 2024 is a leap year, so the minute after 28 February 23:59 is the 29th, not 1 March.
    EXPECT_EQ(TimeToTimeCode(TimeCodeToTime("2402282359") + 60), "2402290000");
    EXPECT_EQ(TimeToTimeCode(TimeCodeToTime("2407011459")), "2407011459");
    // A code that is too short or not made of digits gives -1, which callers can tell from a time
    // by its sign.
    EXPECT_EQ(TimeCodeToTime("2407"), -1);
    EXPECT_EQ(TimeCodeToTime("abcdefghij"), -1);
}

TEST(Aggregation, HandWorkedBuckets)
{
    struct Case {
        const char *name;
        TKSeries (*build)(const TKSeries &);
        TKSeries source;
        // Buckets are named by the time they end. A bar whose minute is a multiple of the period
        // keeps its time; another moves on by one source bar, so 10:01 goes to 10:02 and 10:45 to
        // 11:00. A pause yields no filler bars, and an off-grid 10:13 in min10 goes to 10:18, not
        // to the next multiple of ten.
        std::vector<std::string> expect;
    } cases[] = {
        {"min1 to min2",
         BuildMin2FromMin1,
         series({{"2407011000", 1, 2, 1, 1, 1},
                 {"2407011001", 1, 2, 1, 1, 1},
                 {"2407011002", 1, 2, 1, 1, 1},
                 {"2407011003", 1, 2, 1, 1, 1}}),
         {"2407011000", "2407011002", "2407011004"}},
        {"min5 to min10",
         BuildMin10FromMin5,
         series({{"2407011005", 1, 2, 1, 1, 1}, {"2407011010", 1, 2, 1, 1, 1}, {"2407011015", 1, 2, 1, 1, 1}}),
         {"2407011010", "2407011020"}},
        {"min15 to min30",
         BuildMin30FromMin15,
         series({{"2407011015", 1, 2, 1, 1, 1},
                 {"2407011030", 1, 2, 1, 1, 1},
                 {"2407011045", 1, 2, 1, 1, 1},
                 {"2407011100", 1, 2, 1, 1, 1}}),
         {"2407011030", "2407011100"}},
        {"pause in trading",
         BuildMin2FromMin1,
         series({{"2407011015", 1, 2, 1, 1, 1}, {"2407011031", 1, 2, 1, 1, 1}}),
         {"2407011016", "2407011032"}},
        {"23:59 rolls into the new year", BuildMin2FromMin1, series({{"2312312359", 1, 2, 1, 1, 1}}), {"2401010000"}},
        {"off-grid min5 moves exactly 300 seconds", BuildMin10FromMin5, series({{"2407011013", 1, 2, 1, 1, 1}}), {"2407011018"}},
        {"min15 10:15, 10:45, 11:00",
         BuildMin30FromMin15,
         series({{"2407011015", 1, 2, 1, 1, 1}, {"2407011045", 1, 2, 1, 1, 1}, {"2407011100", 1, 2, 1, 1, 1}}),
         {"2407011030", "2407011100"}},
        {"empty source", BuildMin2FromMin1, TKSeries{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(times(c.build(c.source)), c.expect) << c.name;
}

// A bar's bucket read off its time code as it stands (a minute on the grid, or one whose bucket
// stays in its hour) is the calendar's: every roll-over and every code whose fields are out of
// range (which the calendar normalises) lands where the seconds say.
TEST(Aggregation, BucketsReadOffTheCodeAreTheCalendars)
{
    // Besides ordinary minutes and roll-overs, the list has months 00 and 13, day 00, hour 24,
    // minutes 60 and 99, and codes that are short or hold a letter or a space.
    const char *const codes[] = {
        "2407011000", "2407011001", "2407011013", "2407011029", "2407011044", "2407011045", "2407011058",
        "2407011059", "2407012359", "2407312359", "2312312359", "2302282359", "2402282359", "2402292359",
        "2302291259", "2402301259", "2304311259", "2313011259", "2400011259", "2407001259", "2407012459",
        "2407011260", "2407011299", "6912312359", "7001010000", "9912312359", "0002282359", "0002292359",
        "2407011455", "2407011445", "2407011415", "2407011430", "24070110",   "24O7011001", " 407011001",
    };
    const struct {
        TKSeries (*build)(const TKSeries &);
        // The shift is the length of one source bar in seconds, which is half the period in each
        // row.
        int minutes, shift;
    } periods[] = {{BuildMin2FromMin1, 2, 60}, {BuildMin10FromMin5, 10, 300}, {BuildMin30FromMin15, 30, 900}};
    for (const auto &p : periods)
        for (const char *code : codes) {
            std::vector<std::string> expect;
            // An unreadable code leaves the expected list empty: its bar must produce no bucket at
            // all, not one with a bad name.
            if (const int64_t t = TimeCodeToTime(code); t >= 0) {
                // The minute is taken from the seconds, not from the text, so overflowing fields
                // are already carried. 2407011260 becomes 13:00, is on the grid, and must come out
                // as 2407011300. 10:59 in min10 has remainder 9 and moves 300 seconds to 11:04.
                const int64_t minute = (t / 60) % 60;
                expect.push_back(TimeToTimeCode(minute % p.minutes != 0 ? t + p.shift : t));
            }
            EXPECT_EQ(times(p.build(series({{code, 1, 2, 1, 1, 1}}))), expect) << code << " in min" << p.minutes;
        }
}

TEST(Aggregation, ColumnsOfAJoinedBar)
{
    // 14:31 and 14:32 share the bucket 14:32, while 14:33 opens 14:34 by itself.
    TKSeries src = series({{"2407011431", 10, 10.0, 10.0, 10.2, 5},
                           {"2407011432", 10.2, 10.5, 9.9, 10.3, 3},
                           {"2407011433", 10.3, 10.4, 10.1, 10.2, 7}});
    TKSeries out = BuildMin2FromMin1(src);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.Time[0], "2407011432");
    EXPECT_EQ(out.RawTime()[0], "2407011431"); // first source bar's
    // Open is the first source bar's, high and low are the extremes of both, close is the later
    // bar's, and volume is the sum 5 + 3.
    EXPECT_EQ(out.Open[0], 10);
    EXPECT_EQ(out.High[0], 10.5);
    EXPECT_EQ(out.Low[0], 9.9);
    EXPECT_EQ(out.Close[0], 10.3);
    EXPECT_EQ(out.Volume[0], 8);
    EXPECT_EQ(out.OpenInterest[0], 1001); // the later bar's
    EXPECT_EQ(out.RetailMoney[0], 30);
    // A bucket carries its end time from its first source bar on, so the newest derived bar can
    // still be incomplete.
    EXPECT_EQ(out.Time[1], "2407011434");
    EXPECT_EQ(out.Volume[1], 7);
}

TEST(Aggregation, LateBarJoinsItsEarlierBucket)
{
    // The third bar belongs to 10:02 although 10:04 has already been opened. It must be found by
    // its bucket, not joined to the newest bar; its close wins because it arrives last, and the
    // volumes add to 3.
    TKSeries src = series(
        {{"2407011001", 1, 2, 1, 1.5, 1}, {"2407011003", 1, 2, 1, 1, 1}, {"2407011002", 1, 3, 0.5, 1.8, 2}});
    TKSeries out = BuildMin2FromMin1(src);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.Time[0], "2407011002");
    EXPECT_EQ(out.Close[0], 1.8);
    EXPECT_EQ(out.Volume[0], 3);
}

// The fast refresh aggregates into series it keeps from pass to pass: whatever they held before,
// they end with the bars of a fresh build, for short tails and for series long enough for the
// bucket table, late bars included.
TEST(Aggregation, IntoReusedSeriesGivesTheFreshBuild)
{
    TKSeries longer;
    for (int m = 0; m < 40; ++m) {
        const std::string t = "24070110" + std::string(1, char('0' + m / 10)) + char('0' + m % 10);
        longer.Time.push_back(t);
        // The values go up and down between 100 and 110 (100, 107, 103 and so on), so a bucket's
        // high and low do not simply follow the order of its bars.
        for (auto *col : {&longer.Open, &longer.High, &longer.Low, &longer.Close})
            col->push_back(100 + (m * 7) % 11);
        for (auto *col : {&longer.Value7, &longer.ExtraLargeMoney, &longer.LargeMoney, &longer.RetailMoney})
            col->push_back(100 + (m * 7) % 11);
        longer.Weight.push_back(100 + (m * 7) % 11);
        longer.Volume.push_back(m + 1);
        longer.OpenInterest.push_back(1000 + m);
    }
    TKSeries longerLate = longer;
    // Swapping the two times puts 10:35 ahead of its turn and 10:30 behind it, so later bars must
    // go back to buckets that are no longer the newest.
    std::swap(longerLate.Time[30], longerLate.Time[35]);
    const struct {
        const char *name;
        TKSeries source;
    } cases[] = {
        // clang-format off
        {"six bars", series({{"2407010959", 1, 2, 1, 1, 1}, {"2407011000", 1, 3, 1, 2, 2}, {"2407011001", 2, 4, 1, 3, 3},
                             {"2407011002", 3, 5, 2, 4, 4}, {"2407011003", 4, 6, 3, 5, 5}, {"2407011004", 5, 7, 4, 6, 6}})},
        {"late bar", series({{"2407011001", 1, 2, 1, 1.5, 1}, {"2407011003", 1, 2, 1, 1, 1}, {"2407011002", 1, 3, 0.5, 1.8, 2}})},
        {"unreadable time", series({{"2407011001", 1, 2, 1, 1, 1}, {"24070", 1, 9, 0, 1, 1}, {"2407011002", 1, 2, 1, 1, 1}})},
        {"empty", TKSeries{}},
        {"forty bars", longer},
        {"forty bars, one late", longerLate},
    };
    // clang-format on
    const struct {
        int minutes, shift;
        TKSeries (*build)(const TKSeries &);
    } periods[] = {{2, 60, BuildMin2FromMin1}, {10, 300, BuildMin10FromMin5}, {30, 900, BuildMin30FromMin15}};
    // Starts with more bars than some results will have, all with distinct old times and nines, so
    // anything left over from before shows up in the comparison.
    TKSeries out = series({{"2301010000", 9, 9, 9, 9, 9},
                           {"2301010001", 9, 9, 9, 9, 9},
                           {"2301010002", 9, 9, 9, 9, 9},
                           {"2301010003", 9, 9, 9, 9, 9},
                           {"2301010004", 9, 9, 9, 9, 9},
                           {"2301010005", 9, 9, 9, 9, 9},
                           {"2301010006", 9, 9, 9, 9, 9}});
    TKSeries tail = out;
    // Neither out nor tail is cleared between passes; each call meets what the previous one left,
    // whether longer, shorter or empty.
    for (const auto &c : cases)
        for (const auto &p : periods) {
            AggregateBarsInto(c.source, p.minutes, p.shift, out);
            EXPECT_EQ(out, p.build(c.source)) << c.name << ", " << p.minutes << " minutes";
            // Covers a window larger than some sources, a partial one, zero and a negative count.
            for (int n : {6, 3, 0, -1}) {
                TakeMergeTailInto(c.source, n, tail);
                EXPECT_EQ(tail, TakeMergeTail(c.source, n)) << c.name << ", tail of " << n;
            }
            // The newest bars aggregated in place give what the copied tail gives.
            for (size_t n : {size_t(0), size_t(3), size_t(6), size_t(17), size_t(40), size_t(41)}) {
                // The result says whether the source held n bars. If not, out must end empty
                // instead of keeping old bars: six bars asked for 17 give false and an empty
                // series. 41 is one more than the longest source, so every source meets that case
                // at least once.
                const bool whole = AggregateNewestInto(c.source, n, p.minutes, p.shift, out);
                EXPECT_EQ(whole, c.source.size() >= n) << c.name << ", newest " << n;
                EXPECT_EQ(out, whole ? p.build(TakeMergeTail(c.source, int(n))) : TKSeries{})
                    << c.name << ", " << p.minutes << " minutes of the newest " << n;
            }
        }
}

// A build in time order takes one block per column, of its bars and their room: reserved for half
// the source, each session of odd length (the next period's first bar begins mid-way) overran it
// and every column was copied into a larger block. Each row: sessions of (first minute, bars) a day.
TEST(Aggregation, ABuildInTimeOrderTakesOneBlockPerColumn)
{
    const struct {
        const char *name;
        TKSeries (*build)(const TKSeries &);
        int stepMinutes;
        // An odd session leaves its last bucket with one bar: 75 one-minute bars from 9:01 end at
        // 10:15 and make 38 buckets, the last named 10:16.
        std::vector<std::pair<int, int>> sessions; // (minute of the day of the first bar, bars)
    } rows[] = {
        {"min2 of min1, sessions of 75, 60, 90 and 120 minutes",
         BuildMin2FromMin1,
         1,
         {{9 * 60 + 1, 75}, {10 * 60 + 31, 60}, {13 * 60 + 31, 90}, {21 * 60 + 1, 120}}},
        {"min10 of min5", BuildMin10FromMin5, 5, {{9 * 60 + 5, 15}, {10 * 60 + 35, 12}, {13 * 60 + 35, 18}}},
        {"min30 of min15", BuildMin30FromMin15, 15, {{9 * 60 + 15, 5}, {10 * 60 + 45, 4}, {13 * 60 + 45, 6}}},
    };
    for (const auto &r : rows) {
        TKSeries source;
        for (int day = 1; day <= 20; ++day)
            for (const auto &[first, bars] : r.sessions)
                for (int b = 0; b < bars; ++b) {
                    const int minute = first + b * r.stepMinutes;
                    char code[24];
                    std::snprintf(code, sizeof code, "2407%02d%02d%02d", day, minute / 60, minute % 60);
                    source.Time.push_back(code);
                    for (auto *col : {&source.Open, &source.High, &source.Low, &source.Close})
                        col->push_back(100 + b % 7);
                    for (auto *col : {&source.Value7, &source.ExtraLargeMoney, &source.LargeMoney, &source.RetailMoney})
                        col->push_back(100 + b % 7);
                    source.Weight.push_back(100 + b % 7);
                    source.Volume.push_back(b + 1);
                    source.OpenInterest.push_back(1000 + b);
                }
        const TKSeries out = r.build(source);
        // Makes sure the data really exceeds half the source, or the capacity checks below would
        // prove little. The min2 row has 345 source bars and 173 buckets a day, so 3460 against a
        // limit of 3451 over 20 days.
        ASSERT_GT(out.size(), source.size() / 2 + 1) << r.name << ": more than half, by the odd sessions";
        // Its bars and the live bars' room, as a load leaves it: reserved once, never grown.
        const size_t room = out.size() + RoomToGrow(out.size());
        // Equality catches both a column that grew and one reserved too generously, for instance
        // by the size of the source.
        EXPECT_EQ(out.Time.capacity(), room) << r.name;
        EXPECT_EQ(out.Close.capacity(), room) << r.name;
        EXPECT_EQ(out.Volume.capacity(), room) << r.name;
        EXPECT_EQ(out.RetailMoney.capacity(), room) << r.name;
    }
}

TEST(Windows, Counts)
{
    TKSeries five = series({{"2407011001", 1, 1, 1, 1, 1},
                            {"2407011002", 1, 1, 1, 1, 1},
                            {"2407011003", 1, 1, 1, 1, 1},
                            {"2407011004", 1, 1, 1, 1, 1},
                            {"2407011005", 1, 1, 1, 1, 1}});
    // A merge tail is all or nothing: asking for six of five bars gives none, whereas TakeLastBars
    // below returns the five it has.
    EXPECT_TRUE(TakeMergeTail(five, 6).empty());
    EXPECT_EQ(TakeMergeTail(five, 5).size(), 5u);
    EXPECT_EQ(TakeMergeTail(five, 2).Time.front(), "2407011004");
    EXPECT_EQ(TakeLastBars(five, 80).size(), 5u);
    EXPECT_EQ(TakeLastBars(five, 0).size(), 0u);
    // A negative start copies the whole series, while a negative count for a merge tail gives an
    // empty one.
    EXPECT_EQ(CopyBarsFrom(five, -1).size(), 5u);
    EXPECT_TRUE(TakeMergeTail(five, -1).empty());
    // Only some columns are filled here, so the columns of this series differ in length; code that
    // reads weight, open interest or retail money by bar index must not be handed one.
    TKSeries range = CopyBarsRange(five, 3);
    EXPECT_EQ(range.Close.size(), 3u);
    EXPECT_EQ(range.Volume.size(), 3u);
    EXPECT_TRUE(range.Weight.empty());
    EXPECT_TRUE(range.OpenInterest.empty());
    EXPECT_TRUE(range.RetailMoney.empty());
}

TEST(TailMerge, Cases)
{
    TKSeries base = series({{"2407010959", 1, 2, 1, 1, 1},
                            {"2407011000", 1, 2, 1, 1, 1},
                            {"2407011001", 1, 2, 1, 1, 1},
                            {"2407011002", 1, 2, 1, 1, 1},
                            {"2407011003", 1, 2, 1, 1, 1},
                            {"2407011004", 1, 2, 1, 1, 9}});
    // The six bars pair up exactly, and the last bucket's volume is 1 + 9 = 10.
    TKSeries tail = BuildMin2FromMin1(TakeMergeTail(base, 6)); // 10:00, 10:02, 10:04
    ASSERT_EQ(times(tail), (std::vector<std::string>{"2407011000", "2407011002", "2407011004"}));

    // stored ends with 10:02 built from 10:01 only: ends with the tail's 10:02 and 10:04
    TKSeries stored = BuildMin2FromMin1(
        series({{"2407010959", 1, 2, 1, 1, 1}, {"2407011000", 1, 2, 1, 1, 1}, {"2407011001", 1, 2, 1, 1, 1}}));
    // The stored 10:02 has volume 1 and is replaced by the tail's complete one with volume 2;
    // adding them would give 3. 10:04 is then appended.
    TKSeries merged = MergeDerivedTail(stored, tail);
    EXPECT_EQ(times(merged), (std::vector<std::string>{"2407011000", "2407011002", "2407011004"}));
    EXPECT_EQ(merged.Volume[1], 2);

    // same newest bucket: only the newest bar changes
    TKSeries sameEnd = tail;
    // The stored close is made to differ from the tail's, so the merge has to overwrite it. Volume
    // stays 10, not 20, because the bar is replaced and not accumulated.
    sameEnd.Close.back() = 5;
    merged = MergeDerivedTail(sameEnd, tail);
    EXPECT_EQ(merged.Close.back(), tail.Close.back());
    EXPECT_EQ(merged.Volume.back(), 10);
    EXPECT_EQ(merged.size(), sameEnd.size());

    // the same newest bucket again: changed only where some column's bits differ
    {
        // Compares doubles by their bits, since with == a NaN would differ from itself and -0
        // would equal 0. Raw time is text and is checked separately.
        const auto newestBits = [](const TKSeries &s) {
            std::vector<uint64_t> v;
            for (double x : {s.Open.back(), s.High.back(), s.Low.back(), s.Close.back(), s.Value7.back(),
                             s.ExtraLargeMoney.back(), s.LargeMoney.back(), s.RetailMoney.back()})
                v.push_back(std::bit_cast<uint64_t>(x));
            v.push_back(std::bit_cast<uint64_t>(s.Weight.back()));
            v.push_back(uint64_t(s.Volume.back()));
            v.push_back(uint64_t(s.OpenInterest.back()));
            return v;
        };
        const auto nan = [](TKSeries &s) { s.Weight.set(s.size() - 1, std::nan("")); };
        const auto none = [](TKSeries &) {};
        const struct {
            const char *name;
            // The first edit is made before the fresh series is copied from the stored one, so
            // both sides have it; the second touches only the fresh side and is the sole
            // difference between them.
            std::function<void(TKSeries &)> both, fresh;
            bool changed;
        } rows[] = {
            {"as stored", none, none, false},
            {"NaN as stored", nan, none, false},
            {"close moved", none, [](TKSeries &s) { s.Close.back() += 1; }, true},
            {"volume moved", none, [](TKSeries &s) { s.Volume.back() += 1; }, true},
            {"open interest moved", none, [](TKSeries &s) { s.OpenInterest.back() += 1; }, true},
            {"money moved", none, [](TKSeries &s) { s.RetailMoney.back() += 0.5; }, true},
            {"raw time differs", none, [](TKSeries &s) { s.setRawTime(s.size() - 1, "2407010001"); }, true},
            {"-0 against 0", none, [](TKSeries &s) { s.Value7.back() = -0.0; }, true},
            {"a NaN with other bits", nan, [](TKSeries &s) { s.Weight.set(s.size() - 1, -std::nan("")); }, true},
        };
        for (const auto &r : rows) {
            TKSeries stored = tail;
            // Positive zero is set on both sides so that the -0 row differs in the sign bit alone.
            stored.Value7.back() = 0.0;
            r.both(stored);
            TKSeries fresh = stored;
            r.fresh(fresh);
            const size_t before = stored.size();
            // The return value must be false when the newest bars match bit for bit, so a caller
            // can tell a pass that changed nothing.
            EXPECT_EQ(MergeDerivedTailInto(stored, fresh), r.changed) << r.name;
            // What the merge leaves is the tail's newest bar, whether rewritten or left alone.
            EXPECT_EQ(stored.size(), before) << r.name;
            EXPECT_EQ(newestBits(stored), newestBits(fresh)) << r.name;
            EXPECT_EQ(stored.RawTime().back(), fresh.RawTime().back()) << r.name;
        }
    }

    // stored ahead of the tail: unchanged
    TKSeries ahead = series({{"2407011006", 1, 2, 1, 1, 1}});
    // 10:06 is later than the tail's last bucket, 10:04; an older or empty tail must neither
    // rewrite nor remove stored bars.
    EXPECT_EQ(MergeDerivedTail(ahead, tail), ahead);
    EXPECT_EQ(MergeDerivedTail(ahead, TKSeries{}), ahead);

    // a tail several buckets ahead after a pause leaves no bucket out
    TKSeries old = series({{"2407010950", 1, 2, 1, 1, 1}});
    // The tail's oldest bucket, 10:00, is not appended; 10:02 and 10:04 are. A tail cut by bar
    // count can begin inside a bucket: five bars here would start at 10:00 without 9:59, leaving
    // that first bucket short.
    merged = MergeDerivedTail(old, tail);
    EXPECT_EQ(times(merged), (std::vector<std::string>{"2407010950", "2407011002", "2407011004"}));
}

} // namespace
