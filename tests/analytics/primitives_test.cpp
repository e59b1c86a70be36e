// The series primitives and their edge rules, row by row.
#include "analytics/Kformula.h"
#include "analytics/Primitives.h"

#include <gtest/gtest.h>

#include <array>

#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

void expectSeries(const TSeries &got, const TSeries &want, const std::string &row)
{
    ASSERT_EQ(got.size(), want.size()) << row;
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << row << " bar " << i << " got " << got[i];
        else if (std::isinf(want[i]))
            EXPECT_EQ(got[i], want[i]) << row << " bar " << i;
        else
            EXPECT_NEAR(got[i], want[i], 1e-12) << row << " bar " << i;
    }
}

struct Row {
    const char *name;
    TSeries got, want;
};

TEST(Primitives, EdgeRules)
{
    const Row rows[] = {
        {"EMA leading NaN takes the seed", CalcEma({NaN, NaN, 4, 6}, 3), {4, 4, 4, 5}},
        {"EMA NaN after seed repeats", CalcEma({4, NaN, 6}, 3), {4, 4, 5}},
        {"EMA zero is a seed", CalcEma({0, 4}, 3), {0, 2}},
        {"EMA N=0 copies", CalcEma({1, 2}, 0), {1, 2}},
        {"EMA all NaN copies", CalcEma({NaN, NaN}, 3), {NaN, NaN}},
        {"EMA empty", CalcEma({}, 3), {}},
        {"SMA seeds past zeros", CalcSma({0, 0, 3, NaN, 6}, 2, 1), {3, 3, 3, 3, 4.5}},
        {"SMA zero after seed counts", CalcSma({2, 0}, 2, 1), {2, 1}},
        {"SMA M=N empty", CalcSma({1, 2, 3}, 2, 2), {}},
        {"SMA M>N empty", CalcSma({1, 2, 3}, 2, 3), {}},
        {"SMA M<0 empty", CalcSma({1, 2, 3}, 2, -1), {}},
        {"SMA N=0 empty", CalcSma({1, 2, 3}, 0, 0), {}},
        {"SMA only zeros and NaN copies", CalcSma({0, NaN, 0}, 3, 1), {0, NaN, 0}},
        {"MA first mean at N", CalcMa({1, 2, 3, 4, 5}, 2), {1, 2, 2.5, 3.5, 4.5}},
        {"MA N equal to length copies", CalcMa({1, 2, 3, 4, 5}, 5), {1, 2, 3, 4, 5}},
        {"MA N=1 copies", CalcMa({1, 2, 3}, 1), {1, 2, 3}},
        // a NaN spoils exactly the windows that hold it; the mean comes back after it leaves
        {"MA NaN window only", CalcMa({1, 2, NaN, 4, 5, 6, 7}, 2), {1, 2, NaN, NaN, 4.5, 5.5, 6.5}},
        {"MA infinity window", CalcMa({1, 2, 3, Inf, 5, 6}, 2), {1, 2, 2.5, Inf, Inf, 5.5}},
        {"STD population, first at N-1", CalcStd({1, 3, 1, 3}, 2), {0, 1, 1, 1}},
        {"STD N above length zeros", CalcStd({1, 3, 1, 3}, 5), {0, 0, 0, 0}},
        {"STD N=0 zeros", CalcStd({1, 3}, 0), {0, 0}},
        {"STD empty", CalcStd({}, 2), {}},
        {"STD NaN window only", CalcStd({1, 3, NaN, 1, 3, 1}, 2), {0, 1, NaN, NaN, 1, 1}},
        {"STD flat window exactly 0", CalcStd({3500.1, 3500.1, 3500.1, 3499.7}, 3), {0, 0, 0, std::sqrt(0.16 * 2 / 9)}},
        {"HHV window 2", CalcHhv({1, 3, 2, 1, 0}, 2), {1, 3, 3, 2, 1}},
        {"HHV N=0 from first bar", CalcHhv({1, 3, 2, 1, 0}, 0), {1, 3, 3, 3, 3}},
        {"HHV NaN returns input", CalcHhv({1, NaN, 2}, 2), {1, NaN, 2}},
        {"HHV N<0 returns input", CalcHhv({1, 3, 2}, -1), {1, 3, 2}},
        {"LLV N past length runs from 0", CalcLlv({3, 1, 2, 4}, 10), {3, 1, 1, 1}},
        {"LLV window 3", CalcLlv({5, 4, 6, 7, 8, 2}, 3), {5, 4, 4, 4, 6, 2}},
        {"REF 1", CalcRef({5, 6, 7}, 1), {5, 5, 6}},
        {"REF past length copies", CalcRef({5, 6, 7}, 3), {5, 6, 7}},
        {"REF 0 copies", CalcRef({5, 6, 7}, 0), {5, 6, 7}},
        {"REF negative counts as 0", CalcRef({5, 6, 7}, -2), {5, 6, 7}},
        {"running average skips NaN and infinity", CalcRunningAverage({NaN, 2, Inf, 4}), {0, 2, 2, 3}},
        {"filled", MakeFilledSeries(3, 0), {0, 0, 0}},
        {"stoch flat range 0, high 100", StochPosition({5, 7, 7}, {5, 7, 7}, {5, 5, 5}, 3), {0, 100, 100}},
        {"stoch NaN close 0", StochPosition({NaN, 6}, {7, 7}, {5, 5}, 2), {0, 50}},
    };
    for (const Row &r : rows)
        expectSeries(r.got, r.want, r.name);
}

// MA and STD against the plain window definition on long series with missing and infinite
// values at several spacings, for windows shorter and longer than the sums' restart period: one
// missing a value from the start, one whose first bad value comes after runs of finite blocks
// (whose sums take the fast path, several blocks side by side) and a short finite block at its end.
TEST(Primitives, MeanAndDeviationMatchTheWindowDefinition)
{
    TSeries early(1500), late(6000);
    for (TSeries *x : {&early, &late})
        for (size_t i = 0; i < x->size(); ++i)
            (*x)[i] = 3000 + 40 * std::sin(double(i) / 23) + double(i % 5) * 0.1;
    for (size_t at : {5u, 6u, 300u, 301u, 700u, 1100u})
        early[at] = NaN;
    early[900] = Inf;
    for (size_t at = 1200; at < 1260; ++at)
        early[at] = 3001.5; // a flat run
    for (size_t at = 2000; at < 2100; ++at)
        late[at] = 3001.5;
    late[3500] = NaN;
    late[5000] = -Inf;
    for (const TSeries *xs : {&early, &late}) {
        const TSeries &x = *xs;
        const std::string series = xs == &early ? "early gaps" : "late gaps";
        for (int n : {2, 20, 255, 256, 400}) {
            const TSeries ma = CalcMa(x, n), sd = CalcStd(x, n);
            for (size_t i = size_t(n); i < x.size(); ++i) {
                double sum = 0;
                for (size_t j = i + 1 - size_t(n); j <= i; ++j)
                    sum += x[j];
                const double mean = sum / n;
                double sq = 0;
                for (size_t j = i + 1 - size_t(n); j <= i; ++j)
                    sq += (x[j] - mean) * (x[j] - mean);
                const double dev = std::sqrt(sq / n);
                if (std::isnan(mean) || std::isinf(mean)) {
                    ASSERT_FALSE(std::isfinite(ma[i])) << series << " n " << n << " bar " << i;
                    ASSERT_FALSE(std::isfinite(sd[i])) << series << " n " << n << " bar " << i;
                    continue;
                }
                ASSERT_NEAR(ma[i], mean, 1e-9 * std::fabs(mean)) << series << " n " << n << " bar " << i;
                ASSERT_NEAR(sd[i], dev, 1e-7 + 1e-9 * dev) << series << " n " << n << " bar " << i;
                if (dev == 0) {
                    ASSERT_EQ(sd[i], 0.0) << series << " flat window, n " << n << " bar " << i;
                }
            }
        }
    }
}

TEST(Primitives, SumWindowAt)
{
    const TSeries x = {1, 2, 3, 4};
    const struct {
        int n, index;
        double want;
    } rows[] = {{2, 3, 7}, {2, 9, 7}, {2, 0, 1}, {2, -2, 1}, {0, 2, 0}, {10, 3, 10}};
    for (const auto &r : rows)
        EXPECT_EQ(SumWindowAt(x, r.n, r.index), r.want) << "n " << r.n << " index " << r.index;
    EXPECT_EQ(SumWindowAt({}, 2, 0), 0);
}

TEST(Primitives, SmallHelpers)
{
    double a = 1, b = 1, c = 0.5;
    EXPECT_EQ(&MinRef(a, b), &a);
    EXPECT_EQ(&MinRef(a, c), &c);
    EXPECT_TRUE(IsNanValue(NaN));
    EXPECT_FALSE(IsFiniteValue(Inf));
    TSeries s = {1, 2}, t;
    MoveSeries(t, s);
    EXPECT_EQ(t, (TSeries{1, 2}));
}

TEST(Primitives, KdjAndRsi)
{
    // K = SMA(P,3,1), D = SMA(K,3,1), J = 3K - 2D.
    const TKdjLines kdj = CalcKdjLines({30, 60, 90}, 3, 3);
    expectSeries(kdj.K, {30, 40, 170.0 / 3}, "K");
    expectSeries(kdj.D, {30, 30 + 10.0 / 3, 30 + 10.0 / 3 + (170.0 / 3 - 30 - 10.0 / 3) / 3}, "D");
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(kdj.J[i], 3 * kdj.K[i] - 2 * kdj.D[i], 1e-12);
    // Parameters that give SMA no series still give one value per bar.
    EXPECT_EQ(CalcKdjLines({1, 2}, 1, 3).K.size(), 2u);
    // A close that never rises: the strength index is 0 throughout.
    expectSeries(CalcRsi({5, 4, 3, 3, 2}, 9), {0, 0, 0, 0, 0}, "falling RSI");
}

// The into forms write into a caller's series that may hold anything from an earlier call (longer,
// shorter, NaN): the result is the returning form's, bit for bit.
TEST(Primitives, IntoFormsIgnoreWhatTheOutputHeld)
{
    std::mt19937_64 rng(23);
    std::normal_distribution<double> step(0, 3);
    TSeries walk, gaps;
    for (double p = 3500; walk.size() < 600; p += step(rng))
        walk.push_back(p);
    gaps = walk;
    for (size_t i = 0; i < gaps.size(); i += 37)
        gaps[i] = NaN;
    const std::vector<std::pair<std::string, TSeries>> inputs = {
        {"empty", {}},
        {"one bar", {5}},
        {"shorter than the window", {3, 1, 4, 1, 5}},
        {"leading zeros and NaN", {NaN, 0, 0, 2, 3, NaN, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"600 bars", walk},
        {"600 bars with gaps", gaps},
        {"all NaN", TSeries(40, NaN)}};
    const std::vector<TSeries> held = {{}, TSeries(3, 7.0), TSeries(1000, NaN), TSeries(2000, -1.0)};
    auto same = [](const TSeries &got, const TSeries &want, const std::string &row) {
        ASSERT_EQ(got.size(), want.size()) << row;
        EXPECT_TRUE(got.empty() || std::memcmp(got.data(), want.data(), got.size() * sizeof(double)) == 0) << row;
    };
    using Into = std::function<void(const TSeries &, TSeries &)>;
    using Returning = std::function<TSeries(const TSeries &)>;
    const std::vector<std::tuple<std::string, Into, Returning>> forms = {
        {"EMA", [](const TSeries &x, TSeries &o) { CalcEmaInto(x, 12, o); },
         [](const TSeries &x) { return CalcEma(x, 12); }},
        {"SMA", [](const TSeries &x, TSeries &o) { CalcSmaInto(x, 13, 8, o); },
         [](const TSeries &x) { return CalcSma(x, 13, 8); }},
        {"SMA M>=N", [](const TSeries &x, TSeries &o) { CalcSmaInto(x, 3, 3, o); },
         [](const TSeries &x) { return CalcSma(x, 3, 3); }},
        {"MA", [](const TSeries &x, TSeries &o) { CalcMaInto(x, 20, o); }, [](const TSeries &x) { return CalcMa(x, 20); }},
        {"STD", [](const TSeries &x, TSeries &o) { CalcStdInto(x, 20, o); },
         [](const TSeries &x) { return CalcStd(x, 20); }},
        {"HHV", [](const TSeries &x, TSeries &o) { CalcHhvInto(x, 20, o); },
         [](const TSeries &x) { return CalcHhv(x, 20); }},
        {"REF", [](const TSeries &x, TSeries &o) { CalcRefInto(x, 3, o); },
         [](const TSeries &x) { return CalcRef(x, 3); }},
    };
    const TKFormula f;
    for (const auto &[name, x] : inputs) {
        for (const TSeries &before : held) {
            const std::string row = name + ", output held " + std::to_string(before.size());
            for (const auto &[what, into, returning] : forms) {
                TSeries out = before;
                into(x, out);
                same(out, returning(x), row + " " + what);
            }
            TMacdLines macd{before, before, before};
            f.CalcMacdInto(x, 12, 26, 9, macd);
            const TMacdLines macdWant = f.CalcMacd(x, 12, 26, 9);
            same(macd.Dif, macdWant.Dif, row + " MACD dif");
            same(macd.Dea, macdWant.Dea, row + " MACD dea");
            same(macd.Macd, macdWant.Macd, row + " MACD");
            TSeries mid = before, upper = before, lower = before;
            CalcBollInto(x, 20, 2.0, mid, upper, lower);
            const TBollLines boll = f.CalcBoll(x, 20, 2.0);
            same(mid, boll.Mid, row + " BOLL mid");
            same(upper, boll.Upper, row + " BOLL upper");
            same(lower, boll.Lower, row + " BOLL lower");
            // KDJ with the close as high and low shifted by a tick: the lines hold the extremes on the way.
            TSeries high = x, low = x;
            for (double &v : high)
                v += 1;
            for (double &v : low)
                v -= 1;
            TKdjLines kdj{before, before, before};
            CalcStochKdjInto(x, high, low, 9, 3, 3, kdj);
            const TKdjLines kdjWant = CalcKdjLines(StochPosition(x, high, low, 9), 3, 3);
            same(kdj.K, kdjWant.K, row + " KDJ K");
            same(kdj.D, kdjWant.D, row + " KDJ D");
            same(kdj.J, kdjWant.J, row + " KDJ J");
        }
    }
}

// The indicator records' into forms, as the quote statistics call them with one record per
// indicator kept from the last window (longer, shorter, other values): the returning form's lines,
// bit for bit. Rows: windows; the record first holds each row's lines in turn.
TEST(Primitives, IndicatorIntoFormsIgnoreWhatTheRecordHeld)
{
    std::mt19937_64 rng(5);
    std::normal_distribution<double> step(0, 3);
    const auto bars = [&](size_t n, bool gaps) {
        std::array<TSeries, 3> chl;
        double p = 3500;
        for (size_t i = 0; i < n; ++i, p += step(rng)) {
            chl[0].push_back(gaps && i % 29 == 7 ? NaN : p);
            chl[1].push_back(p + 2);
            chl[2].push_back(p - 2);
        }
        return chl;
    };
    const std::vector<std::pair<std::string, std::array<TSeries, 3>>> windows = {
        {"80 bars", bars(80, false)}, {"empty", bars(0, false)},
        {"two bars", bars(2, false)}, {"150 bars with gaps", bars(150, true)},
        {"20 bars", bars(20, false)}, {"flat", {TSeries(30, 5.0), TSeries(30, 5.0), TSeries(30, 5.0)}}};
    const auto same = [](const TSeries &got, const TSeries &want) {
        return got.size() == want.size() &&
               (got.empty() || std::memcmp(got.data(), want.data(), got.size() * sizeof(double)) == 0);
    };
    const TKFormula f;
    TDkxLines dkx;
    TXlLines xl;
    THlbdLines hlbd;
    TLbLines lb;
    TBlSignalLines bl;
    TLmsjLines lmsj;
    for (int round = 0; round < 2; ++round)
        for (const auto &[name, w] : windows) {
            const TSeries &c = w[0], &h = w[1], &l = w[2];
            std::vector<int32_t> v(c.size());
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = int32_t(100 + i % 9);
            f.CalcDkxInto(c, v, 18, dkx);
            const TDkxLines dkxWant = f.CalcDkx(c, v, 18);
            EXPECT_TRUE(same(dkx.Line, dkxWant.Line) && dkx.Rising == dkxWant.Rising && dkx.Turn == dkxWant.Turn)
                << name << " DKX";
            f.CalcXlInto(c, 13, 73, xl);
            const TXlLines xlWant = f.CalcXl(c, 13, 73);
            EXPECT_TRUE(same(xl.Fast, xlWant.Fast) && same(xl.Slow, xlWant.Slow) && same(xl.Spread, xlWant.Spread) &&
                        xl.Above == xlWant.Above && xl.Turn == xlWant.Turn)
                << name << " XL";
            f.CalcHlbdInto(c, 5, 30, hlbd);
            const THlbdLines hlbdWant = f.CalcHlbd(c, 5, 30);
            EXPECT_TRUE(same(hlbd.Trend, hlbdWant.Trend) && same(hlbd.TrendPrev, hlbdWant.TrendPrev) &&
                        same(hlbd.Fast, hlbdWant.Fast) && same(hlbd.Lower, hlbdWant.Lower) &&
                        same(hlbd.Upper, hlbdWant.Upper) && hlbd.Rising == hlbdWant.Rising && hlbd.Turn == hlbdWant.Turn)
                << name << " HLBD";
            f.CalcLbInto(c, h, l, 84, 18, 92, 23, lb);
            const TLbLines lbWant = f.CalcLb(c, h, l, 84, 18, 92, 23);
            EXPECT_TRUE(same(lb.Fast, lbWant.Fast) && same(lb.Slow, lbWant.Slow) && lb.Above == lbWant.Above &&
                        lb.Turn == lbWant.Turn)
                << name << " LB";
            f.CalcBlSignalInto(c, h, l, 27, bl);
            const TBlSignalLines blWant = f.CalcBlSignal(c, h, l, 27);
            EXPECT_TRUE(same(bl.Line, blWant.Line) && same(bl.LinePrev, blWant.LinePrev) && bl.Buy == blWant.Buy &&
                        bl.Sell == blWant.Sell && bl.Signal == blWant.Signal)
                << name << " BL signal";
            f.CalcLmsjInto(c, h, l, lmsj);
            const TLmsjLines lmsjWant = f.CalcLmsj(c, h, l);
            EXPECT_TRUE(lmsj.MacdLong == lmsjWant.MacdLong && lmsj.KdjLong == lmsjWant.KdjLong &&
                        lmsj.RsiLong == lmsjWant.RsiLong && lmsj.KdjLong2 == lmsjWant.KdjLong2 &&
                        lmsj.AvgLong == lmsjWant.AvgLong && lmsj.MomentumLong == lmsjWant.MomentumLong &&
                        lmsj.BullCount == lmsjWant.BullCount && lmsj.LongRun == lmsjWant.LongRun &&
                        lmsj.ShortRun == lmsjWant.ShortRun && lmsj.RunState == lmsjWant.RunState &&
                        lmsj.RunStart == lmsjWant.RunStart)
                << name << " LMSJ";
        }
}

// The stochastic KDJ in one pass against its composition, bit for bit: windows that cut the bars
// into blocks at and off their edges, a window longer than the bars and one of 300 (scratch off
// the stack), smoothing lengths the running K does not take, flat stretches before the first
// position that is not 0, NaN and infinities in the close, a NaN in the high or the low.
TEST(Primitives, StochKdjOnePassEqualsItsComposition)
{
    std::mt19937_64 rng(42);
    std::normal_distribution<double> step(0, 3), spread(0, 2);
    TSeries close, high, low;
    for (double p = 3500; close.size() < 700; p += step(rng)) {
        close.push_back(p);
        high.push_back(p + std::fabs(spread(rng)));
        low.push_back(p - std::fabs(spread(rng)));
    }
    struct Bars {
        std::string name;
        TSeries c, h, l;
    };
    std::vector<Bars> inputs = {{"walk", close, high, low}};
    {
        Bars flat{"flat start", close, high, low};
        for (size_t i = 0; i < 40; ++i)
            flat.c[i] = flat.h[i] = flat.l[i] = 3500;
        inputs.push_back(flat);
        Bars allFlat{"all flat", TSeries(50, 7.0), TSeries(50, 7.0), TSeries(50, 7.0)};
        inputs.push_back(allFlat);
        Bars atLow{"close at the low", low, high, low}; // positions 0 to the end: no seed
        inputs.push_back(atLow);
        Bars gaps{"close with NaN and infinities", close, high, low};
        for (size_t i = 5; i < gaps.c.size(); i += 41)
            gaps.c[i] = NaN;
        gaps.c[300] = Inf;
        gaps.c[301] = -Inf;
        inputs.push_back(gaps);
        Bars highNan{"a NaN in the high", close, high, low};
        highNan.h[333] = NaN;
        inputs.push_back(highNan);
        Bars lowNan{"a NaN in the low", close, high, low};
        lowNan.l[20] = NaN;
        inputs.push_back(lowNan);
        Bars zeros{"signed zeros", TSeries(30, 0.0), TSeries(30, -0.0), TSeries(30, 0.0)};
        zeros.h[7] = 0.0;
        zeros.l[9] = -0.0;
        zeros.c[12] = 1;
        zeros.h[12] = 2;
        inputs.push_back(zeros);
        inputs.push_back({"one bar", {5}, {6}, {4}});
        inputs.push_back({"empty", {}, {}, {}});
    }
    const int windows[] = {1, 2, 7, 9, 10, 27, 300, 5000, 0, -1};
    const std::pair<int, int> smoothing[] = {{3, 3}, {5, 3}, {3, 4}, {1, 3}, {3, 1}};
    auto same = [](const TSeries &got, const TSeries &want, const std::string &row) {
        ASSERT_EQ(got.size(), want.size()) << row;
        EXPECT_TRUE(got.empty() || std::memcmp(got.data(), want.data(), got.size() * sizeof(double)) == 0) << row;
    };
    for (const Bars &in : inputs)
        for (int n : windows)
            for (const auto &[a, b] : smoothing) {
                const std::string row = in.name + ", KDJ(" + std::to_string(n) + "," + std::to_string(a) + "," +
                                        std::to_string(b) + ")";
                const TKdjLines want = CalcKdjLines(StochPosition(in.c, in.h, in.l, n), a, b);
                const TKdjLines got = CalcStochKdj(in.c, in.h, in.l, n, a, b);
                same(got.K, want.K, row + " K");
                same(got.D, want.D, row + " D");
                same(got.J, want.J, row + " J");
            }
}

} // namespace
