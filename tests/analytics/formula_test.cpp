// The moving-average family, trend and swing indicators, money divergence, signal marks and
// band analysis on small hand-worked fixtures.
#include "analytics/Kformula.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <string>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

void expectSeries(const TSeries &got, const TSeries &want, const std::string &row, double tol = 1e-9)
{
    ASSERT_EQ(got.size(), want.size()) << row;
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << row << " bar " << i;
        else
            EXPECT_NEAR(got[i], want[i], tol) << row << " bar " << i;
    }
}

TSeries ramp(size_t n, double start, double step)
{
    TSeries x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = start + step * double(i);
    return x;
}

std::vector<size_t> marked(const TSeries &s)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] > 0)
            at.push_back(i);
    return at;
}

class Formula : public ::testing::Test {
protected:
    TKFormula f;
};

TEST_F(Formula, EmptyInputGivesEmptyRecords)
{
    const TSeries e;
    EXPECT_TRUE(f.CalcMacd(e, 12, 26, 9).Dif.empty());
    EXPECT_TRUE(f.CalcBoll(e, 20, 2).Upper.empty());
    EXPECT_TRUE(f.CalcDkx(e, std::vector<int32_t>{}, 18).Turn.empty());
    EXPECT_TRUE(f.CalcXl(e, 13, 73).Above.empty());
    EXPECT_TRUE(f.CalcHlbd(e, 5, 30).Upper.empty());
    EXPECT_TRUE(f.CalcLb(e, e, e, 84, 18, 92, 23).Slow.empty());
    EXPECT_TRUE(f.CalcExhy(e, e, e, 60, 9, 27).JLong.empty());
    EXPECT_TRUE(f.CalcBlLines(e, e).Divergence.empty());
    EXPECT_TRUE(f.CalcBlSignal(e, e, e, 27).Signal.empty());
    EXPECT_TRUE(f.CalcSignalMarks(e, 10, 21).HighMarks.empty());
    EXPECT_TRUE(f.CalcBdfx(e, e, e, e, 12, 26, 9, 10).Stoch.empty());
    EXPECT_TRUE(f.CalcJhqs(e, e, e, 84, 18, 91, 23).BottomSignal.empty());
    EXPECT_TRUE(f.CalcSscc({}, e, e, {}, "min1").Net.empty());
    EXPECT_TRUE(f.CalcLmsj(e, e, e).RunStart.empty());
}

// Every formula on one to five bars of awkward data: one entry per bar in every member, and no
// read outside the input (the sanitizers watch this).
TEST_F(Formula, ShortAndAwkwardInputsKeepOneEntryPerBar)
{
    const double Inf = std::numeric_limits<double>::infinity();
    const std::vector<TSeries> kinds = {{NaN, NaN, NaN, NaN, NaN}, {0, 0, 0, 0, 0}, {5, NaN, 0, Inf, 7}, {1, 2, 3, 4, 5}};
    for (const TSeries &base : kinds) {
        for (size_t n = 1; n <= base.size(); ++n) {
            const TSeries x(base.begin(), base.begin() + ptrdiff_t(n));
            const std::vector<int32_t> v(n, 3), oi(n, 100);
            TTimeColumn t;
            for (size_t i = 0; i < n; ++i)
                t.push_back("24031110" + std::to_string(10 + i));
            const std::string row = "bars " + std::to_string(n);
            EXPECT_EQ(f.CalcMacd(x, 12, 26, 9).Macd.size(), n) << row;
            EXPECT_EQ(f.CalcBoll(x, 20, 2).Lower.size(), n) << row;
            EXPECT_EQ(f.CalcBoll(x, 2, 2).Lower.size(), n) << row;
            EXPECT_EQ(f.CalcKma(x, 5, 10, 20, 30, 60, 120).Ema6.size(), n) << row;
            EXPECT_EQ(f.CalcFundFlowLines(x, x, x).Money3.size(), n) << row;
            EXPECT_EQ(f.CalcDkx(x, v, 18).Turn.size(), n) << row;
            EXPECT_EQ(f.CalcXl(x, 13, 73).Turn.size(), n) << row;
            EXPECT_EQ(f.CalcHlbd(x, 5, 30).Turn.size(), n) << row;
            EXPECT_EQ(f.CalcLb(x, x, x, 84, 18, 92, 23).Turn.size(), n) << row;
            EXPECT_EQ(f.CalcExhy(x, x, x, 60, 9, 27).JLong.size(), n) << row;
            EXPECT_EQ(f.CalcBlLines(x, x).Divergence.size(), n) << row;
            EXPECT_EQ(f.CalcBlSignal(x, x, x, 27).Signal.size(), n) << row;
            EXPECT_EQ(f.CalcSignalMarks(x, 10, 21).LowMarks.size(), n) << row;
            EXPECT_EQ(f.CalcBdfx(x, x, x, x, 12, 26, 9, 10).Stoch.size(), n) << row;
            EXPECT_EQ(f.CalcJhqs(x, x, x, 84, 18, 91, 23).BottomSignal.size(), n) << row;
            EXPECT_EQ(f.CalcSscc(t, x, x, oi, "min1").Net.size(), n) << row;
            EXPECT_EQ(f.CalcLmsj(x, x, x).RunStart.size(), n) << row;
            for (int w : {0, 1, 2, 7})
                EXPECT_EQ(CalcStd(x, w).size() + CalcMa(x, w).size() + CalcHhv(x, w).size() + CalcSlopeLine(x, w).size(), 4 * n)
                    << row;
        }
    }
}

TEST_F(Formula, Macd)
{
    const TMacdLines flat = f.CalcMacd(TSeries(40, 3500.0), 12, 26, 9);
    expectSeries(flat.Dif, TSeries(40, 0.0), "flat DIF");
    expectSeries(flat.Macd, TSeries(40, 0.0), "flat MACD");
    // Leading NaN bars take the first valid close in both averages.
    const TMacdLines lead = f.CalcMacd({NaN, NaN, 10, 12, 11}, 12, 26, 9);
    EXPECT_EQ(lead.Dif[0], 0);
    EXPECT_EQ(lead.Dif[1], 0);
    EXPECT_EQ(lead.Dif[2], 0);
    EXPECT_NE(lead.Dif[3], 0);
    // An infinite close: DIF is NaN from there (infinity less infinity), DEA keeps the value it had
    // before, as every average of the engine keeps its value over a NaN.
    TSeries c = ramp(40, 3500, 2);
    c[30] = std::numeric_limits<double>::infinity();
    for (const TSeries &dea : {f.CalcMacd(c, 12, 26, 9).Dea, f.CalcBdfx(c, c, c, c, 12, 26, 9, 10).Dea}) {
        ASSERT_EQ(dea.size(), 40u);
        EXPECT_TRUE(std::isfinite(dea[29]));
        for (size_t i = 30; i < 40; ++i)
            EXPECT_EQ(dea[i], dea[29]) << "bar " << i;
    }
}

TEST_F(Formula, BollWindowEdges)
{
    const TSeries c = ramp(25, 100, 1.5);
    const TBollLines b = f.CalcBoll(c, 20, 2.0);
    for (size_t i = 0; i < 19; ++i) {
        EXPECT_EQ(b.Mid[i], c[i]) << i;
        EXPECT_EQ(b.Upper[i], c[i]) << i;
        EXPECT_EQ(b.Lower[i], c[i]) << i;
    }
    // Bar 19: the mean is not yet there, the first deviation is.
    EXPECT_EQ(b.Mid[19], c[19]);
    const double sd = 1.5 * std::sqrt((20.0 * 20 - 1) / 12); // deviation of 20 evenly spaced values
    EXPECT_NEAR(b.Upper[19], c[19] + 2 * sd, 1e-9);
    for (size_t i = 20; i < 25; ++i)
        EXPECT_NEAR(b.Mid[i], (c[i] + c[i - 19]) / 2, 1e-9) << i;

    const TBollLines exact = f.CalcBoll(ramp(20, 100, 1), 20, 2.0);
    expectSeries(exact.Mid, ramp(20, 100, 1), "20 bars: mid is the close");
    EXPECT_EQ(exact.Upper[18], exact.Mid[18]);
    EXPECT_GT(exact.Upper[19], exact.Mid[19]);
    const TBollLines few = f.CalcBoll(ramp(10, 100, 1), 20, 2.0);
    expectSeries(few.Lower, ramp(10, 100, 1), "fewer than N bars");
}

TEST_F(Formula, KmaAndFundFlow)
{
    const TSeries c = {10, 12, 11, 15, 14, 13};
    const TKmaLines k = f.CalcKma(c, 5, 10, 20, 30, 60, 120);
    expectSeries(k.Ema1, CalcEma(c, 5), "Ema1");
    expectSeries(k.Ema6, CalcEma(c, 120), "Ema6");
    const TFundFlowLines m = f.CalcFundFlowLines({100, 108}, {5, 5}, {0, -8});
    // EMA over 7 bars has alpha 1/4: the second value moves a quarter of the way.
    expectSeries(m.Money1, {0, 2}, "Money1");
    expectSeries(m.Money2, {0, 0}, "Money2");
    expectSeries(m.Money3, {0, -2}, "Money3");
}

TEST_F(Formula, TurnStatesReportOneBarLate)
{
    EXPECT_EQ(TurnStates({true, true, false, false, true, true}), (TStates{0, 0, 0, -1, 0, 1}));
    EXPECT_EQ(TurnStates({false, true, false}), (TStates{0, 0, 0}));
}

TEST_F(Formula, DkxXlHlbdLbOnFewerThanFourBarsHaveNoTurns)
{
    const TSeries c = {10, 9, 12}, h = {11, 10, 13}, l = {9, 8, 11};
    const std::vector<int32_t> v = {5, 6, 7};
    EXPECT_EQ(f.CalcDkx(c, v, 18).Turn, TStates(3, 0));
    EXPECT_EQ(f.CalcXl(c, 13, 73).Turn, TStates(3, 0));
    EXPECT_EQ(f.CalcHlbd(c, 5, 30).Turn, TStates(3, 0));
    EXPECT_EQ(f.CalcLb(c, h, l, 84, 18, 92, 23).Turn, TStates(3, 0));
}

TEST_F(Formula, Dkx)
{
    const TSeries c = {10, 11, 12, 13, 12, 11};
    const TDkxLines zero = f.CalcDkx(c, std::vector<int32_t>(6, 0), 18);
    expectSeries(zero.Line, TSeries(6, 0.0), "zero volume");
    EXPECT_EQ(zero.Rising, TFlags(6, true));
    EXPECT_EQ(zero.Turn, TStates(6, 0));
    // With one volume throughout every weighted average is the close's EMA.
    const TDkxLines even = f.CalcDkx(c, std::vector<int32_t>(6, 7), 18);
    TSeries p(6, 0.0);
    for (int n : {3, 6, 12, 24})
        for (size_t i = 0; i < 6; ++i)
            p[i] += CalcEma(c, n)[i] / 4;
    expectSeries(even.Line, CalcEma(p, 18), "even volume");
    // A close that stays put keeps the line flat: rising on every bar, no turns.
    const TDkxLines still = f.CalcDkx(TSeries(6, 10.0), std::vector<int32_t>(6, 3), 18);
    EXPECT_EQ(still.Rising, TFlags(6, true));
    EXPECT_EQ(still.Turn, TStates(6, 0));
}

// DKX as its formula reads, from the primitives, on closes with gaps and volumes with zeros.
TEST_F(Formula, DkxMatchesItsFormula)
{
    TSeries c;
    std::vector<int32_t> v;
    for (int i = 0; i < 60; ++i) {
        c.push_back(i < 2 || i == 30 ? NaN : 3000 + 20 * std::sin(i / 5.0));
        v.push_back(i % 7 == 0 ? 0 : 100 + i);
    }
    TSeries amount(c.size()), volume(c.size()), p(c.size(), 0.0);
    for (size_t i = 0; i < c.size(); ++i) {
        volume[i] = v[i];
        amount[i] = volume[i] * c[i];
    }
    for (int n : {3, 6, 12, 24}) {
        const TSeries ea = CalcEma(amount, n), ew = CalcEma(volume, n);
        for (size_t i = 0; i < c.size(); ++i)
            p[i] += ea[i] / (std::fabs(ew[i]) <= 0.0001 ? 10000.0 : ew[i]);
    }
    for (double &x : p)
        x /= 4;
    expectSeries(f.CalcDkx(c, v, 18).Line, CalcEma(p, 18), "DKX", 0);
}

TEST_F(Formula, XlAndHlbd)
{
    const TSeries c = {10, 11, 13, 12, 10, 9, 11};
    const TXlLines xl = f.CalcXl(c, 3, 5);
    expectSeries(xl.Slow, CalcEma(CalcSlopeLine(c, 21), 5), "XL slow");
    for (size_t i = 0; i < c.size(); ++i)
        EXPECT_EQ(xl.Above[i], xl.Fast[i] - xl.Slow[i] >= 0) << i;

    const THlbdLines flat = f.CalcHlbd(TSeries(8, 50.0), 5, 30);
    expectSeries(flat.Lower, TSeries(8, 50.0), "flat lower");
    expectSeries(flat.Upper, TSeries(8, 50.0), "flat upper");
    EXPECT_EQ(flat.Rising, TFlags(8, true));
    EXPECT_EQ(flat.Turn, TStates(8, 0));

    // Trend 10 -> 12 (N2 = 3, alpha 1/2 on a close of 14): D = 2, band 8 .. 14.
    const THlbdLines h = f.CalcHlbd({10, 14}, 5, 3);
    expectSeries(h.Trend, {10, 12}, "trend");
    expectSeries(h.TrendPrev, {10, 10}, "trend prev");
    expectSeries(h.Lower, {10, 8}, "lower");
    expectSeries(h.Upper, {10, 14}, "upper");
}

TEST_F(Formula, LbAndExhyFlatRangeGivesZeroPositions)
{
    const TSeries flat(30, 20.0);
    const TLbLines lb = f.CalcLb(flat, flat, flat, 84, 18, 92, 23);
    expectSeries(lb.Fast, TSeries(30, 0.0), "LB fast");
    expectSeries(lb.Slow, TSeries(30, 0.0), "LB slow");
    const TExhyLines ex = f.CalcExhy(flat, flat, flat, 60, 9, 27);
    expectSeries(ex.JShort, TSeries(30, 0.0), "EXHY J short");
    // Line and Mirror are mirrored about 0 on every bar of any input.
    const TSeries c = {10, 12, 11, 14, 13, 15, 9}, h = {11, 13, 12, 15, 14, 16, 11}, l = {9, 10, 10, 12, 12, 13, 8};
    const TExhyLines e = f.CalcExhy(c, h, l, 60, 9, 27);
    for (size_t i = 0; i < c.size(); ++i)
        EXPECT_NEAR(e.Line[i] + e.Mirror[i], 0, 1e-12) << i;
}

// N4 = 1 asks SMA for M = N, which gives no series: the slow line is missing (NaN), the
// flags are clear, and the record still has one entry per bar.
TEST_F(Formula, LbWithSmoothingThatGivesNoSeries)
{
    const TSeries c = {10, 12, 11, 14, 13}, h = {11, 13, 12, 15, 14}, l = {9, 10, 10, 12, 12};
    const TLbLines lb = f.CalcLb(c, h, l, 84, 18, 92, 1);
    ASSERT_EQ(lb.Slow.size(), 5u);
    EXPECT_TRUE(std::isnan(lb.Slow[4]));
    EXPECT_EQ(lb.Above, TFlags(5, false));
}

TEST_F(Formula, BlLines)
{
    // A first money column that does not change: its lines are 0, the divergence is the other's change negated.
    const TSeries still(12, 500.0);
    const TSeries moving = {0, 10, 30, 20, 60, 50, 40, 90, 70, 80, 100, 95};
    const TBlLines bl = f.CalcBlLines(still, moving);
    expectSeries(bl.SuperLargeChange, TSeries(12, 0.0), "still");
    for (size_t i = 0; i < 12; ++i)
        EXPECT_NEAR(bl.Divergence[i], -bl.RetailChange[i], 1e-12) << i;
    EXPECT_EQ(bl.RetailChange[0], 0);
    EXPECT_EQ(bl.Divergence[0], 0);
    // The scaled line spans 100 over the loaded bars, so its changes add up to its end minus its start.
    const TSeries e = CalcEma(moving, 7);
    const double range = SeriesMax(e) - SeriesMin(e);
    const TSeries raw = f.CalcBlLines(moving, still).SuperLargeChange; // bars 0..4 are the raw changes
    EXPECT_NEAR(raw[1], (e[1] - e[0]) / range * 100, 1e-9);
}

TEST_F(Formula, BlSignalReportsTurnsTwoBarsLate)
{
    EXPECT_EQ(f.CalcBlSignal({1, 2, 3}, {2, 3, 4}, {0, 1, 2}, 27).Signal, TStates(3, 0));
    // A market that runs up to the top of its range and then falls away: one sell, on the
    // second bar after the peak of the smoothed line.
    TSeries c;
    for (int i = 0; i < 16; ++i)
        c.push_back(100 + 3 * i);
    for (int i = 0; i < 14; ++i)
        c.push_back(c.back() - 4);
    TSeries h = c, l = c;
    for (size_t i = 0; i < c.size(); ++i) {
        h[i] += 1;
        l[i] -= 1;
    }
    const TBlSignalLines s = f.CalcBlSignal(c, h, l, 27);
    const size_t peak = size_t(std::max_element(s.Line.begin(), s.Line.end()) - s.Line.begin());
    ASSERT_GT(s.Line[peak], 85);
    std::vector<size_t> sells;
    for (size_t i = 0; i < c.size(); ++i)
        if (s.Sell[i])
            sells.push_back(i);
    EXPECT_EQ(sells, (std::vector<size_t>{peak + 2}));
    EXPECT_EQ(s.Signal[peak + 2], -1);
}

TEST_F(Formula, SignalMarks)
{
    // A close rising on every bar: a single mark in each row, on bar 0.
    const TSignalMarkLines up = f.CalcSignalMarks(ramp(40, 10, 1), 10, 21);
    EXPECT_EQ(marked(up.HighMarks), (std::vector<size_t>{0}));
    EXPECT_EQ(marked(up.LowMarks), (std::vector<size_t>{0}));
    // A peak at bar 15: detected on bar 25, marked on bar 15.
    TSeries c;
    for (int i = 0; i < 40; ++i)
        c.push_back(i <= 15 ? 100 + i : 115 - (i - 15));
    EXPECT_EQ(marked(f.CalcSignalMarks(c, 10, 21).HighMarks), (std::vector<size_t>{0, 15}));
}

TEST_F(Formula, Bdfx)
{
    TSeries c = ramp(50, 100, 0.7), o = ramp(50, 99.8, 0.7), h = ramp(50, 101, 0.7), l = ramp(50, 99, 0.7);
    const TBdfxLines b = f.CalcBdfx(c, o, h, l, 12, 26, 9, 10);
    const TMacdLines m = f.CalcMacd(c, 12, 26, 9);
    expectSeries(b.Dif, m.Dif, "DIF", 0);
    expectSeries(b.Macd, m.Macd, "MACD", 0);
    // Bar 0: the blend takes Position[0] for both terms, so Fast starts at Position[0].
    EXPECT_NEAR(b.Fast[0], b.Position[0], 1e-12);
    expectSeries(
        b.Slow,
        [&] {
            TSeries s = CalcEma(b.Fast, 10);
            for (double &v : s)
                v -= 50;
            return s;
        }(),
        "slow centred");
    // 34 bars with one high and low: range 0, position 0.
    const TSeries flat(40, 10.0);
    expectSeries(f.CalcBdfx(flat, flat, flat, flat, 12, 26, 9, 10).Position, TSeries(40, 0.0), "flat");
}

} // namespace
