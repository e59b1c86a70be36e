// The house composites JHQS, SSCC and LMSJ on hand-worked fixtures, one rule per case.
#include "analytics/Kformula.h"
#include "common/Commk.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

TSeries ramp(size_t n, double start, double step)
{
    TSeries x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = start + step * double(i);
    return x;
}

class House : public ::testing::Test {
protected:
    TKFormula f;
};

TEST_F(House, JhqsOnAnAllZeroMarket)
{
    const TSeries z(30, 0.0);
    const TJhqsLines j = f.CalcJhqs(z, z, z, 84, 18, 91, 23);
    for (const TSeries *s : {&j.Swing, &j.ShortLine, &j.MidLine, &j.LongLine, &j.CrossUp, &j.CrossDown})
        EXPECT_EQ(*s, TSeries(30, 0.0));
    EXPECT_EQ(j.TopZone, TFlags(30, false));
    EXPECT_EQ(j.LowZone, TFlags(30, false));
    // Condition C (E < 10, M < 7, K < 1) holds from bar 1 on; bar 0 never signals.
    TFlags bottom(30, true);
    bottom[0] = false;
    EXPECT_EQ(j.BottomSignal, bottom);
}

TEST_F(House, JhqsZones)
{
    // Closing at the top of a rising range: the fast oscillator reaches 100 while the slow one
    // falls toward -10. At the bottom of a falling range, the other way round.
    const TSeries up = ramp(80, 100, 1), down = ramp(80, 200, -1);
    const TJhqsLines top = f.CalcJhqs(up, up, ramp(80, 99, 1), 84, 18, 91, 23);
    const TJhqsLines low = f.CalcJhqs(down, ramp(80, 201, -1), down, 84, 18, 91, 23);
    EXPECT_TRUE(top.TopZone.back());
    EXPECT_FALSE(top.LowZone.back());
    EXPECT_TRUE(low.LowZone.back());
    EXPECT_FALSE(low.TopZone.back());
    for (size_t i = 0; i < 80; ++i) {
        EXPECT_FALSE(top.TopZone[i] && top.LowZone[i]) << i;
        EXPECT_FALSE(low.TopZone[i] && low.LowZone[i]) << i;
    }
}

TEST_F(House, JhqsIgnoresN4AndNeverSignalsOnBarZero)
{
    TSeries c, h, l;
    for (int i = 0; i < 120; ++i) {
        c.push_back(100 + 10 * std::sin(i / 6.0));
        h.push_back(c.back() + 1);
        l.push_back(c.back() - 1);
    }
    const TJhqsLines a = f.CalcJhqs(c, h, l, 84, 18, 91, 23);
    const TJhqsLines b = f.CalcJhqs(c, h, l, 84, 18, 91, 5);
    EXPECT_EQ(a.Swing, b.Swing);
    EXPECT_EQ(a.CrossUp, b.CrossUp);
    EXPECT_EQ(a.BottomSignal, b.BottomSignal);
    EXPECT_EQ(a.CrossUp[0], 0);
    EXPECT_EQ(a.CrossDown[0], 0);
    EXPECT_FALSE(a.BottomSignal[0]);
    // A swinging market crosses its MACD both ways.
    EXPECT_GT(std::count(a.CrossUp.begin(), a.CrossUp.end(), 1.0) + std::count(a.CrossDown.begin(), a.CrossDown.end(), 1.0),
              0);
}

TEST_F(House, JhqsNanCloseGivesZeroPositions)
{
    TSeries c = ramp(30, 100, 0.5), h = ramp(30, 101, 0.5), l = ramp(30, 99, 0.5);
    c[20] = NaN;
    const TJhqsLines j = f.CalcJhqs(c, h, l, 84, 18, 91, 23);
    EXPECT_EQ(j.ShortLine[20], 0);
    EXPECT_FALSE(std::isnan(j.LongLine[20]));
}

struct SsccRow {
    const char *name;
    double close, open;
    int32_t oiChange;
    double longSide, shortSide, net;
};

// One bar after a reference bar of the same date, period "day" (no accumulation).
TEST_F(House, SsccClassifiesEachBar)
{
    const SsccRow rows[] = {
        {"rising, interest added", 3510, 3500, 10, 10, 0, 10},
        {"falling, interest added", 3490, 3500, 10, 0, 10, -10},
        {"rising, interest removed", 3510, 3500, -10, 0, -10, 10},
        {"falling, interest removed", 3490, 3500, -10, -10, 0, -10},
        {"no direction", 3500, 3500, 10, 5, 5, 0},
        {"direction beyond the first decimal", 3501.04, 3501.0, 10, 15, 5, 10},
    };
    for (const SsccRow &r : rows) {
        const TSsccLines s = f.CalcSscc({"2403110900", "2403110901"}, {3500, r.close}, {3500, r.open},
                                        {1000, 1000 + r.oiChange}, "day");
        EXPECT_EQ(s.LongSide[1], r.longSide) << r.name;
        EXPECT_EQ(s.ShortSide[1], r.shortSide) << r.name;
        EXPECT_EQ(s.Net[1], r.net) << r.name;
        EXPECT_EQ(s.Net[0], 0) << r.name;
    }
}

TEST_F(House, SsccAccumulatesOverTheDaysBars)
{
    const TTimeColumn t = {"2403081500", "2403111000", "2403111001", "2403111002"};
    // Bar 1 opens a new date (its change is 0), bars 2 and 3 add 10 each on rising bars.
    const TSsccLines s = f.CalcSscc(t, {1, 2, 3, 4}, {0, 1, 2, 3}, {500, 900, 910, 920}, "min1");
    EXPECT_EQ(s.LongSide, (TSeries{0, 0, 10, 20}));
    EXPECT_EQ(s.Net, (TSeries{0, 0, 10, 20}));
    // Only bars of different dates: every value is 0.
    const TSsccLines apart = f.CalcSscc({"2403081000", "2403111000"}, {2, 3}, {1, 1}, {5, 50}, "min1");
    EXPECT_EQ(apart.Net, (TSeries{0, 0}));
}

// The window counts bars, not dates: a missing morning lets the sums reach into the day before.
TEST_F(House, SsccWindowReachesThePreviousDate)
{
    const TTimeColumn t = {"2403081459", "2403081500", "2403111030"};
    const TSsccLines s = f.CalcSscc(t, {2, 3, 4}, {1, 2, 3}, {100, 107, 200}, "min1");
    // Bar 2 (10:30, bar number well above 3) sums bars 0..2: 0 + 7 + 0 (new date).
    EXPECT_EQ(s.LongSide[2], 7);
}

TEST_F(House, SsccOpenInterestExtremesDoNotOverflow)
{
    const TSsccLines s = f.CalcSscc({"2403111000", "2403111001"}, {2, 1}, {1, 2}, {INT_MAX, INT_MIN}, "day");
    EXPECT_EQ(s.LongSide[1], -4294967295.0); // falling bar, interest removed
}

// Three trading days of 1-minute bars (night, morning and afternoon sessions, a malformed clock
// and a late one): every bar's sums over its day window, added up bar by bar here, for periods
// whose windows reach back hundreds of bars and for none.
TEST_F(House, SsccEqualsTheWindowSumsOfEachBar)
{
    TTimeColumn t;
    TSeries c, o;
    std::vector<int32_t> oi;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, int((seed >> 8) % 1000); };
    int32_t interest = 100000;
    auto bar = [&](int day, int hour, int minute) {
        char code[16];
        std::snprintf(code, sizeof code, "2403%02d%02d%02d", day, hour, minute);
        t.push_back(code);
        const double open = 3500 + next() % 50;
        o.push_back(open);
        c.push_back(open + (next() % 7 - 3) * 0.05); // some bars alike to the tenth
        interest += next() % 41 - 20;
        oi.push_back(interest);
    };
    for (int day = 11; day <= 13; ++day) {
        for (int m = 0; m < 120; ++m)
            bar(day, 21 + m / 60, m % 60);
        for (int m = 0; m < 150; ++m)
            bar(day, 9 + m / 60, m % 60);
        for (int m = 30; m < 120; ++m)
            bar(day, 13 + m / 60, m % 60);
    }
    bar(13, 23, 59);
    t.push_back("24031315"); // too short for a clock: a window of its own bar
    c.push_back(1);
    o.push_back(2);
    oi.push_back(interest + 5);
    bar(13, 23, 59);

    for (const char *period : {"min1", "min5", "min15", "day"}) {
        const TSsccLines s = f.CalcSscc(t, c, o, oi, period);
        ASSERT_EQ(s.Net.size(), t.size()) << period;
        std::vector<std::array<double, 5>> cls; // long open, long close, short open, short close, half
        for (size_t i = 0; i < t.size(); ++i) {
            const double d = i > 0 && t[i].substr(0, 6) == t[i - 1].substr(0, 6) ? double(oi[i] - oi[i - 1]) : 0.0;
            const bool up = c[i] > o[i], down = o[i] > c[i];
            const bool alike = std::llround(c[i] * 10) == std::llround(o[i] * 10);
            cls.push_back({up && d >= 0 ? d : 0, down && d < 0 ? d : 0, down && d >= 0 ? d : 0, up && d < 0 ? d : 0,
                           alike ? d / 2 : 0});
            const std::string clock = t[i].size() > 6 ? t[i].substr(6, 4) : std::string();
            const size_t k = size_t(std::max(1, GetBarNoOfDay(clock, period)));
            double sum[5] = {};
            for (size_t j = i + 1 - std::min(k, i + 1); j <= i; ++j)
                for (int q = 0; q < 5; ++q)
                    sum[q] += cls[j][size_t(q)];
            const std::string at = std::string(period) + " bar " + std::to_string(i);
            EXPECT_EQ(s.LongSide[i], sum[0] + sum[1] + sum[4]) << at;
            EXPECT_EQ(s.ShortSide[i], sum[2] + sum[3] + sum[4]) << at;
            EXPECT_EQ(s.Net[i], s.LongSide[i] - s.ShortSide[i]) << at;
        }
    }
}

TEST_F(House, LmsjOnAnAllZeroMarket)
{
    const TSeries z(20, 0.0);
    const TLmsjLines m = f.CalcLmsj(z, z, z);
    EXPECT_EQ(m.BullCount, TStates(20, 6));
    EXPECT_EQ(m.LongRun, TFlags(20, true));
    EXPECT_EQ(m.RunState, TStates(20, 1));
    EXPECT_EQ(m.RunStart, TStates(20, 0));
}

// A market swinging round 100 with a small saw on top; highs and lows 2 either side of the close.
static void swingingBars(int n, double period, int saw, TSeries &c, TSeries &h, TSeries &l)
{
    for (int i = 0; i < n; ++i) {
        c.push_back(100 + 15 * std::sin(i / period) + (i % saw));
        h.push_back(c.back() + 2);
        l.push_back(c.back() - 2);
    }
}

TEST_F(House, LmsjRulesOnAMovingMarket)
{
    TSeries c, h, l;
    swingingBars(150, 9.0, 3, c, h, l);
    const TLmsjLines m = f.CalcLmsj(c, h, l);
    EXPECT_EQ(m.KdjLong2, m.KdjLong);
    EXPECT_EQ(m.LongRun, FlagHighRuns(m.BullCount));
    EXPECT_EQ(m.ShortRun, FlagLowRuns(m.BullCount));
    EXPECT_EQ(m.RunStart[0], 0);
    // The strength-index test is RSI(9) >= RSI(26) with the Chinese SMA.
    const TSeries r9 = CalcRsi(c, 9), r26 = CalcRsi(c, 26);
    for (size_t i = 0; i < c.size(); ++i)
        EXPECT_EQ(m.RsiLong[i], r9[i] >= r26[i]) << i;
    // A swinging market has both kinds of run, and a run start marks the first bar of each.
    int longStarts = 0, shortStarts = 0;
    for (size_t i = 1; i < c.size(); ++i) {
        longStarts += m.RunStart[i] == 1;
        shortStarts += m.RunStart[i] == -1;
        if (m.RunStart[i] == 1) {
            EXPECT_TRUE(m.LongRun[i] && !m.LongRun[i - 1]) << i;
        }
    }
    EXPECT_GT(longStarts, 0);
    EXPECT_GT(shortStarts, 0);
    // A close that never rises: both strength indices are 0 and the RSI test reads long.
    const TSeries fall = ramp(40, 100, -1);
    EXPECT_EQ(f.CalcLmsj(fall, fall, fall).RsiLong, TFlags(40, true));
}

// Every LMSJ line at a bar looks back only, over finite bars whose smoothings seeded before the
// newest bar: the quote statistics take the state at the bar before the newest again, unrecomputed,
// while only the newest bar moves. Rows: what the newest bar does.
TEST_F(House, LmsjBeforeTheNewestBarIgnoresIt)
{
    TSeries c, h, l;
    swingingBars(80, 7.0, 4, c, h, l);
    const TLmsjLines base = f.CalcLmsj(c, h, l);
    const struct {
        const char *name;
        double close, high, low;
    } rows[] = {
        {"soars", 400, 401, 399},         {"crashes", -200, -199, -201},  {"flat", 100, 100, 100},
        {"inverted range", 100, 90, 110}, {"huge", 1e300, 1e300, -1e300},
    };
    for (const auto &r : rows) {
        TSeries c2 = c, h2 = h, l2 = l;
        c2.back() = r.close;
        h2.back() = r.high;
        l2.back() = r.low;
        const TLmsjLines m = f.CalcLmsj(c2, h2, l2);
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            ASSERT_EQ(m.RunState[i], base.RunState[i]) << r.name << ", bar " << i;
            ASSERT_EQ(m.RunStart[i], base.RunStart[i]) << r.name << ", bar " << i;
            ASSERT_EQ(m.BullCount[i], base.BullCount[i]) << r.name << ", bar " << i;
        }
    }
}

} // namespace
