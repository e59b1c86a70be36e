// The one-pass forms of the formulas (smoothings side by side, K and D in one pass, shared
// window extremes) against the plain compositions of the formula alphabet, bit for bit.
#include "analytics/Kformula.h"
#include "analytics/Seriesops.h"
#include "analytics/Windowmoments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace vtformula;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Equal bit for bit (two NaNs of any payload count as equal).
void expectSame(const TSeries &got, const TSeries &want, const std::string &row)
{
    ASSERT_EQ(got.size(), want.size()) << row;
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i]) && std::isnan(got[i]))
            continue;
        EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(double)), 0)
            << row << " bar " << i << ": " << got[i] << " vs " << want[i];
    }
}

struct Market {
    std::string name;
    TSeries c, h, l;
};

// A random walk of n bars; gaps put NaN bars (and a leading NaN run) into every column.
Market walk(const std::string &name, size_t n, bool gaps)
{
    Market m{name, {}, {}, {}};
    std::mt19937_64 rng(n * 7 + gaps);
    std::normal_distribution<double> step(0, 3), spread(0, 2);
    double p = 3500;
    for (size_t i = 0; i < n; ++i) {
        const double o = p;
        p += step(rng);
        if (i % 97 > 90) // a flat run
            p = o;
        m.c.push_back(p);
        m.h.push_back(std::max(o, p) + std::fabs(spread(rng)));
        m.l.push_back(std::min(o, p) - std::fabs(spread(rng)));
        if (gaps && (i < 3 || i % 53 == 7))
            m.c.back() = m.h.back() = m.l.back() = NaN;
    }
    return m;
}

std::vector<Market> markets()
{
    return {walk("empty", 0, false),
            walk("one bar", 1, false),
            walk("short", 30, false),
            walk("long", 1500, false),
            walk("short with gaps", 40, true),
            walk("long with gaps", 1500, true),
            {"all NaN", TSeries(50, NaN), TSeries(50, NaN), TSeries(50, NaN)},
            {"all zero", TSeries(50, 0.0), TSeries(50, 0.0), TSeries(50, 0.0)}};
}

TEST(SideBySide, EachLineEqualsItsOwnSmoothing)
{
    struct Row {
        const char *name;
        TSeries x;
    };
    const std::vector<Row> rows = {
        {"plain", {3, 1, 4, 1, 5, 9, 2, 6, 5, 3}},
        {"leading NaN and zeros", {NaN, 0, NaN, 0, 2, NaN, 3, 0, 7, 1}},
        {"infinities", {1, Inf, 2, -Inf, 3, 4, NaN, 5, 6, 7}},
        {"all NaN", TSeries(10, NaN)},
        {"all zero", TSeries(10, 0.0)},
        {"empty", {}},
    };
    for (const Row &row : rows) {
        // Every lane count and mixed kinds, lengths that give no line included (N <= 0, M >= N).
        TSeries e1, e2, e3, s1, s2, s3, s4;
        SmoothSideBySide({EmaJob(row.x, 3, e1), SmaJob(row.x, 5, 2, s1), EmaJob(row.x, 0, e2), SmaJob(row.x, 3, 3, s2),
                          EmaJob(row.x, 12, e3), SmaJob(row.x, 7, 1, s3), SmaJob(row.x, -1, 1, s4)});
        const std::string at = row.name;
        expectSame(e1, CalcEma(row.x, 3), at + " EMA 3");
        expectSame(e2, CalcEma(row.x, 0), at + " EMA 0");
        expectSame(e3, CalcEma(row.x, 12), at + " EMA 12");
        expectSame(s1, SmaLine(row.x, 5, 2), at + " SMA 5,2");
        expectSame(s2, SmaLine(row.x, 3, 3), at + " SMA 3,3");
        expectSame(s3, SmaLine(row.x, 7, 1), at + " SMA 7,1");
        expectSame(s4, SmaLine(row.x, -1, 1), at + " SMA -1,1");
    }
}

TEST(SideBySide, LinesOfDifferentLengthsInOneBatch)
{
    const TSeries a = {1, 2, 3, 4, 5, 6}, b = {NaN, 4, 3, 2};
    TSeries ea, eb, sa;
    SmoothSideBySide({EmaJob(a, 3, ea), EmaJob(b, 3, eb), SmaJob(a, 4, 1, sa)});
    expectSame(ea, CalcEma(a, 3), "a");
    expectSame(eb, CalcEma(b, 3), "b");
    expectSame(sa, SmaLine(a, 4, 1), "a sma");
}

TEST(OnePass, KdjEqualsItsComposition)
{
    for (const Market &m : markets()) {
        const TSeries p = StochPosition(m.c, m.h, m.l, 9);
        const std::vector<TSeries> inputs = {p, m.c, {0, 0, 5, NaN, 7, Inf, 1}, {NaN, 2, -Inf, 3}};
        for (size_t in = 0; in < inputs.size(); ++in) {
            for (const auto &[a, b] : std::vector<std::pair<int, int>>{{3, 3}, {5, 3}, {1, 3}, {3, 1}, {0, 0}}) {
                const std::string row = m.name + " input " + std::to_string(in) + " a=" + std::to_string(a) +
                                        " b=" + std::to_string(b);
                const TSeries &x = inputs[in];
                const TSeries k = SmaLine(x, a, 1), d = SmaLine(k, b, 1);
                TSeries j(x.size());
                for (size_t i = 0; i < j.size(); ++i)
                    j[i] = 3 * k[i] - 2 * d[i];
                const TKdjLines got = CalcKdjLines(x, a, b);
                expectSame(got.K, k, row + " K");
                expectSame(got.D, d, row + " D");
                expectSame(got.J, j, row + " J");
            }
        }
    }
}

TEST(OnePass, FlagWordsAndTurnsEqualBitByBit)
{
    for (size_t n : {0, 1, 3, 4, 63, 64, 65, 128, 200}) {
        auto pred = [](size_t i) { return (i * 2654435761u) % 7 < 3; };
        const TFlags got = FlagsOf(n, pred);
        TFlags want(n);
        for (size_t i = 0; i < n; ++i)
            want[i] = pred(i);
        EXPECT_EQ(got, want) << n << " bars";
        TStates turns(n, 0);
        for (size_t i = 3; i < n; ++i)
            turns[i] = want[i - 1] && !want[i - 2] ? 1 : (!want[i - 1] && want[i - 2] ? -1 : 0);
        EXPECT_EQ(TurnStates(want), turns) << n << " bars";
    }
}

// The sums, shifts and bars of the general moving pass, bar by bar.
template <int K>
std::vector<TSeries> generalMoments(const TSeries &x, size_t w)
{
    std::vector<TSeries> rows(4);
    vtseries::forEachWindowMoment<K>(x.data(), x.size(), w, [&](size_t i, double s0, double s1, double c) {
        rows[0].push_back(double(i));
        rows[1].push_back(s0);
        rows[2].push_back(s1);
        rows[3].push_back(c);
    });
    return rows;
}

// The same rows from the fast pass's runs; a run that does not start where the last ended, is
// empty or is longer than a block is reported in FAULT, as is a pass that misses the last bars.
template <int K>
std::vector<TSeries> fastMoments(const TSeries &x, size_t w, bool wide, std::string &fault)
{
    std::vector<TSeries> rows(4);
    size_t next = 0;
    vtwindow::forEachWindowMoment<K>(
        x.data(), x.size(), w,
        [&](size_t from, size_t to, const double *s0, const double *s1, double c) {
            if (from != next || to <= from || to - from > std::max<size_t>(256, w) + 1)
                fault += " run [" + std::to_string(from) + ", " + std::to_string(to) + ")";
            next = to;
            for (size_t i = from; i < to; ++i) {
                rows[0].push_back(double(i));
                rows[1].push_back(s0[i - from]);
                rows[2].push_back(K == 2 ? s1[i - from] : 0.0);
                rows[3].push_back(c);
            }
        },
        wide);
    if (w > 0 && next != x.size())
        fault += " ends at " + std::to_string(next);
    return rows;
}

// The builds of the fast pass this processor runs: SSE2, and AVX2 where it has it.
std::vector<bool> laneBuilds()
{
    if (vtwindow::wideLanesAvailable())
        return {false, true};
    return {false};
}

// The fast pass runs several blocks side by side and falls back to the general pass from the
// first block that holds a NaN or an infinity: the same sums bit for bit, across block and group
// boundaries, for windows shorter and longer than a block, with the bad value in the first block,
// in a block of a group of four, in the short blocks after the groups, or nowhere; in each build.
TEST(OnePass, FiniteWindowSumsEqualTheGeneralPass)
{
    const Market m = walk("long", 6000, false);
    auto with = [&](std::initializer_list<std::pair<size_t, double>> values) {
        TSeries x = m.c;
        for (const auto &[at, v] : values)
            x[at] = v;
        return x;
    };
    const struct {
        std::string name;
        TSeries x;
    } series[] = {
        {"closes", m.c},
        {"highs", m.h},
        {"infinity at 700", with({{700, Inf}})},
        {"NaN at 0", with({{0, NaN}})},
        {"NaN in the third block of a group", with({{257 * 3 + 100, NaN}})},
        {"NaN late", with({{4000, NaN}, {4001, -Inf}})},
        {"NaN in the last short block", with({{5990, NaN}})},
        {"sums that overflow", with({{3000, 1e300}, {3001, -1e300}})},
    };
    for (const auto &[name, x] : series) {
        for (size_t n : {0, 1, 19, 20, 257, 258, 600, 1285, 1286, 1500, 2571, 6000}) {
            const TSeries head(x.begin(), x.begin() + ptrdiff_t(n));
            for (size_t w : {1, 2, 20, 255, 256, 257, 300, 600, 1300}) {
                const auto want1 = generalMoments<1>(head, w), want2 = generalMoments<2>(head, w);
                for (const bool wide : laneBuilds()) {
                    const std::string row = name + " n=" + std::to_string(n) + " w=" + std::to_string(w) +
                                            (wide ? " AVX2" : " SSE2");
                    std::string fault1, fault2;
                    const auto got1 = fastMoments<1>(head, w, wide, fault1), got2 = fastMoments<2>(head, w, wide, fault2);
                    EXPECT_EQ(fault1, "") << row << " K=1";
                    EXPECT_EQ(fault2, "") << row << " K=2";
                    for (size_t k = 0; k < 4; ++k) {
                        expectSame(got1[k], want1[k], row + " K=1 row " + std::to_string(k));
                        expectSame(got2[k], want2[k], row + " K=2 row " + std::to_string(k));
                    }
                }
            }
        }
    }
}

TEST(OnePass, BollEqualsMaAndStd)
{
    const TKFormula f;
    for (const Market &m : markets()) {
        for (int n : {1, 2, 20, 300}) {
            const TBollLines b = f.CalcBoll(m.c, n, 2.0);
            const TSeries ma = CalcMa(m.c, n), sd = CalcStd(m.c, n);
            const std::string row = m.name + " N=" + std::to_string(n);
            expectSame(b.Mid, ma, row + " mid");
            expectSame(b.Upper, Zip(ma, sd, [](double a, double d) { return a + 2.0 * d; }), row + " upper");
            expectSame(b.Lower, Zip(ma, sd, [](double a, double d) { return a - 2.0 * d; }), row + " lower");
        }
    }
}

// X with some values put in and NaN over [nanFrom, nanTo).
TSeries withValues(TSeries x, std::initializer_list<std::pair<size_t, double>> values, size_t nanFrom, size_t nanTo)
{
    for (const auto &[at, v] : values)
        x[at] = v;
    std::fill(x.begin() + ptrdiff_t(nanFrom), x.begin() + ptrdiff_t(nanTo), NaN);
    return x;
}

// MA's, STD's and BOLL's lines written past the caches from BARS bars on while it lives
// (elsewhere the size of the processor's last-level cache decides).
struct LinesStreamedFrom {
    explicit LinesStreamedFrom(size_t bars) { SetStreamedFrom(bars); }
    ~LinesStreamedFrom() { SetStreamedFrom(0); }
};

// Lines of half a million bars and more here are written past the caches, staged and stored a
// whole cache line at a time: BOLL's the same bits as MA and STD give, with runs of NaN, an
// infinity, flat stretches (no spread), windows short and long, and no window at all.
TEST(OnePass, LongBollEqualsMaAndStd)
{
    const LinesStreamedFrom streamed(size_t(1) << 19);
    const size_t len = (size_t(1) << 20) + 3;
    const Market m = walk("long walk", len, false);
    auto with = [&](std::initializer_list<std::pair<size_t, double>> values, size_t nanFrom = 0, size_t nanTo = 0) {
        return withValues(m.c, values, nanFrom, nanTo);
    };
    const struct {
        std::string name;
        TSeries x;
        std::vector<int> windows;
    } cases[] = {
        {"walk", m.c, {2, 20, 300}},
        {"NaN run in the middle", with({}, 500000, 500050), {20}},
        {"NaN at the start", with({}, 0, 3), {20}},
        {"infinity late", with({{len - 10, Inf}}), {20}},
        {"flat", TSeries(len, 3500.0), {20}},
        {"window longer than the series", TSeries(m.c.begin(), m.c.end()), {int(len) + 1}},
    };
    const TKFormula f;
    for (const auto &[name, x, windows] : cases) {
        for (int n : windows) {
            const std::string row = name + " N=" + std::to_string(n);
            const TBollLines b = f.CalcBoll(x, n, 2.0);
            const TSeries sd = CalcStd(x, n);
            const TSeries ma = n < int(len) ? CalcMa(x, n) : x; // no mean: the bands open around the close
            expectSame(b.Mid, ma, row + " mid");
            expectSame(b.Upper, Zip(ma, sd, [](double a, double d) { return a + 2.0 * d; }), row + " upper");
            expectSame(b.Lower, Zip(ma, sd, [](double a, double d) { return a - 2.0 * d; }), row + " lower");
        }
    }
}

// The builds of the loops over a run of bars this processor runs: SSE2, and AVX2 and AVX-512 where
// it has them (the window sums run in AVX2 in the last two).
struct RunBuild {
    const char *name;
    bool wide, widest;
};
std::vector<RunBuild> runBuilds()
{
    std::vector<RunBuild> builds = {{"SSE2", false, false}};
    if (vtwindow::wideLanesAvailable())
        builds.push_back({"AVX2", true, false});
    if (vtwindow::widestLanesAvailable())
        builds.push_back({"AVX-512", true, true});
    return builds;
}
// The passes keep to one build while it lives.
struct InBuild {
    explicit InBuild(const RunBuild &b)
    {
        vtwindow::wideLanesAllowed = b.wide;
        vtwindow::widestLanesAllowed = b.widest;
    }
    ~InBuild()
    {
        vtwindow::wideLanesAllowed = true;
        vtwindow::widestLanesAllowed = true;
    }
};

// Lines written past the caches (MA's, STD's and BOLL's) are staged and stored a whole cache line
// at a time, the values of a line that a run leaves over waiting for the next run, the lines shared
// with other memory at the ends stored plainly: the same bits as the plain stores, for lines ending
// on either side of a cache line and of a block, shorter than a line, runs cut short by a NaN (the
// general pass's runs), in each build.
TEST(OnePass, StreamedLinesEqualThePlainOnes)
{
    const Market m = walk("walk", 6000, false);
    for (size_t len : {3, 7, 8, 9, 21, 22, 29, 30, 257, 258, 263, 1028, 1285, 1286, 1291, 5141, 6000}) {
        TSeries x(m.c.begin(), m.c.begin() + ptrdiff_t(len)), gap = x;
        std::fill(gap.begin() + ptrdiff_t(len / 3), gap.begin() + ptrdiff_t(len / 3 + std::min<size_t>(len / 3, 5)), NaN);
        for (const auto &[name, line] : {std::pair<std::string, const TSeries &>{"walk", x}, {"NaN run", gap}}) {
            for (int n : {1, 2, 20, 300}) {
                for (const RunBuild &build : runBuilds()) {
                    const std::string row = name + " len=" + std::to_string(len) + " N=" + std::to_string(n) + " " +
                                            build.name;
                    const InBuild in(build);
                    TBollLines plain, streamed;
                    TSeries plainMa, plainStd, streamedMa, streamedStd;
                    {
                        const LinesStreamedFrom never(size_t(1) << 40);
                        CalcBollInto(line, n, 2.0, plain.Mid, plain.Upper, plain.Lower);
                        CalcMaInto(line, n, plainMa);
                        CalcStdInto(line, n, plainStd);
                    }
                    {
                        const LinesStreamedFrom always(1);
                        CalcBollInto(line, n, 2.0, streamed.Mid, streamed.Upper, streamed.Lower);
                        CalcMaInto(line, n, streamedMa);
                        CalcStdInto(line, n, streamedStd);
                    }
                    expectSame(streamed.Mid, plain.Mid, row + " mid");
                    expectSame(streamed.Upper, plain.Upper, row + " upper");
                    expectSame(streamed.Lower, plain.Lower, row + " lower");
                    expectSame(streamedMa, plainMa, row + " MA");
                    expectSame(streamedStd, plainStd, row + " STD");
                }
            }
        }
    }
}

// Where the processor has AVX2, the window passes and the mean, deviation and band loops run four
// values a lane, and where it has AVX-512 the latter run eight: the same bits as the SSE2 build
// gives, over lines long enough for the streamed lines, with NaN runs, infinities, flat stretches,
// windows short and long and windows past the line.
TEST(OnePass, WideLanesEqualTheGenericPath)
{
    if (!vtwindow::wideLanesAvailable())
        GTEST_SKIP() << "no AVX2 on this processor";
    const LinesStreamedFrom streamed(size_t(1) << 19);
    const size_t len = (size_t(1) << 20) + 3;
    const Market m = walk("long walk", len, false);
    auto with = [&](std::initializer_list<std::pair<size_t, double>> values, size_t nanFrom = 0, size_t nanTo = 0) {
        return withValues(m.c, values, nanFrom, nanTo);
    };
    TSeries flatRuns = m.c;
    for (size_t i = 0; i < len; i += 5000)
        std::fill(flatRuns.begin() + ptrdiff_t(i), flatRuns.begin() + ptrdiff_t(std::min(len, i + 700)), 3500.25);
    const struct {
        std::string name;
        TSeries x;
        std::vector<int> windows;
    } cases[] = {
        {"walk", m.c, {1, 20, 257, 1300}},
        {"NaN runs", with({{7, NaN}}, 500000, 500050), {20, 300}},
        {"NaN at the start", with({}, 0, 3), {20}},
        {"infinities", with({{1000, Inf}, {600001, -Inf}, {len - 10, Inf}}), {20, 300}},
        {"flat", TSeries(len, 3500.0), {20}},
        {"flat stretches", flatRuns, {20, 600}},
        {"window longer than the line", m.c, {int(len), int(len) + 1}},
        {"short line", TSeries(m.c.begin(), m.c.begin() + 1001), {20, 1000, 1001, 1002}},
    };
    const TKFormula f;
    for (const auto &[name, x, windows] : cases) {
        for (int n : windows) {
            const std::string row = name + " N=" + std::to_string(n);
            const std::vector<RunBuild> builds = runBuilds();
            TBollLines boll;
            TSeries sd, ma;
            {
                const InBuild in(builds[0]); // SSE2
                boll = f.CalcBoll(x, n, 2.0);
                sd = CalcStd(x, n);
                ma = CalcMa(x, n);
            }
            for (size_t b = 1; b < builds.size(); ++b) {
                const InBuild in(builds[b]);
                const std::string built = row + " " + builds[b].name;
                const TBollLines wideBoll = f.CalcBoll(x, n, 2.0);
                expectSame(wideBoll.Mid, boll.Mid, built + " mid");
                expectSame(wideBoll.Upper, boll.Upper, built + " upper");
                expectSame(wideBoll.Lower, boll.Lower, built + " lower");
                expectSame(CalcStd(x, n), sd, built + " std");
                expectSame(CalcMa(x, n), ma, built + " ma");
            }
        }
    }
}

// ---- the house formulas as their plain compositions ----

TFlags atLeast(const TSeries &a, const TSeries &b)
{
    return FlagsOf(a.size(), [&](size_t i) { return a[i] >= b[i]; });
}

TSeries ratio100(const TSeries &x, const TSeries &y)
{
    return Zip(x, y, [](double a, double b) { return b > 0 ? a / b * 100 : 0.0; });
}

TLmsjLines plainLmsj(const TSeries &c, const TSeries &h, const TSeries &l)
{
    const TKFormula f;
    TLmsjLines r = f.CalcLmsj(c, h, l); // runs and counts are checked through the six tests
    const size_t n = c.size();
    const TMacdLines macd = f.CalcMacd(c, 12, 26, 9);
    r.MacdLong = atLeast(macd.Dif, macd.Dea);
    const TSeries hh = CalcHhv(h, 12), ll = CalcLlv(l, 12);
    TSeries rsv(n);
    for (size_t i = 0; i < n; ++i)
        rsv[i] = hh[i] > ll[i] ? (c[i] - ll[i]) / (hh[i] - ll[i]) * 100 : 0.0;
    const TSeries k = SmaLine(rsv, 3, 1), d = SmaLine(k, 3, 1);
    r.KdjLong = r.KdjLong2 = atLeast(k, d);
    const TSeries prev = CalcRef(c, 1);
    const TSeries mom = Minus(c, prev);
    const TSeries absMom = Map(mom, [](double v) { return std::fabs(v); });
    const TSeries gain = Zip(c, prev, [](double close, double p) { return close >= p ? close - p : 0.0; });
    r.RsiLong = atLeast(RsiOfMoves(gain, absMom, 9), RsiOfMoves(gain, absMom, 26));
    const TSeries ma3 = CalcMa(c, 3), ma9 = CalcMa(c, 9), ma12 = CalcMa(c, 12), ma26 = CalcMa(c, 26);
    r.AvgLong = FlagsOf(n, [&](size_t i) { return c[i] >= (ma3[i] + ma9[i] + ma12[i] + ma26[i]) / 4; });
    r.MomentumLong = atLeast(ratio100(CalcEma(CalcEma(mom, 9), 9), CalcEma(CalcEma(absMom, 9), 3)),
                             ratio100(CalcEma(CalcEma(mom, 26), 12), CalcEma(CalcEma(absMom, 26), 12)));
    return r;
}

TEST(OnePass, LmsjTestsEqualTheirCompositions)
{
    const TKFormula f;
    for (const Market &m : markets()) {
        const TLmsjLines got = f.CalcLmsj(m.c, m.h, m.l), want = plainLmsj(m.c, m.h, m.l);
        EXPECT_EQ(got.MacdLong, want.MacdLong) << m.name;
        EXPECT_EQ(got.KdjLong, want.KdjLong) << m.name;
        EXPECT_EQ(got.KdjLong2, want.KdjLong2) << m.name;
        EXPECT_EQ(got.RsiLong, want.RsiLong) << m.name;
        EXPECT_EQ(got.AvgLong, want.AvgLong) << m.name;
        EXPECT_EQ(got.MomentumLong, want.MomentumLong) << m.name;
        TStates count(m.c.size());
        for (size_t i = 0; i < count.size(); ++i)
            count[i] = int(want.MacdLong[i]) + int(want.KdjLong[i]) + int(want.RsiLong[i]) + int(want.KdjLong2[i]) +
                       int(want.AvgLong[i]) + int(want.MomentumLong[i]);
        EXPECT_EQ(got.BullCount, count) << m.name;
        EXPECT_EQ(got.LongRun, FlagHighRuns(count)) << m.name;
        EXPECT_EQ(got.ShortRun, FlagLowRuns(count)) << m.name;
        TStates state(count.size()), start(count.size(), 0);
        for (size_t i = 0; i < count.size(); ++i) {
            state[i] = got.LongRun[i] ? 1 : (got.ShortRun[i] ? -1 : 0);
            if (i > 0)
                start[i] = got.LongRun[i] && !got.LongRun[i - 1] ? 1 : (got.ShortRun[i] && !got.ShortRun[i - 1] ? -1 : 0);
        }
        EXPECT_EQ(got.RunState, state) << m.name;
        EXPECT_EQ(got.RunStart, start) << m.name;
    }
}

TEST(OnePass, JhqsLinesEqualTheirCompositions)
{
    const TKFormula f;
    for (const Market &m : markets()) {
        const TSeries &c = m.c, &h = m.h, &l = m.l;
        const size_t n = c.size();
        const TJhqsLines got = f.CalcJhqs(c, h, l, 84, 18, 91, 23);
        expectSame(got.Swing, SmaLine(SmaLine(StochPosition(c, h, l, 91), 7, 1), 7, 1), m.name + " swing");
        expectSame(got.ShortLine, StochFromHigh(c, h, l, 84), m.name + " short");
        expectSame(got.MidLine, CalcMa(StochFromHigh(c, h, l, 27), 9), m.name + " mid");
        const TSeries qLong = StochFromHigh(c, h, l, 18);
        expectSame(got.LongLine, CalcEma(qLong, 9), m.name + " long");
        const TSeries fast = Map(SmaLine(SmaLine(StochPosition(c, h, l, 21), 13, 8), 13, 8),
                                 [](double v) { return std::ceil(v); });
        const TSeries hh21 = CalcHhv(h, 21), ll21 = CalcLlv(l, 21);
        TSeries w(n);
        for (size_t i = 0; i < n; ++i) {
            const double range = hh21[i] - ll21[i];
            if (std::isnan(c[i]) || std::isnan(hh21[i]) || std::isnan(ll21[i]))
                w[i] = qLong[i];
            else
                w[i] = range > 0 ? (hh21[i] - c[i]) / range * 100 - 10 : 0.0;
        }
        const TSeries d = Minus(fast, SmaLine(w, 21, 8));
        EXPECT_EQ(got.TopZone, FlagsOf(n, [&](size_t i) { return d[i] > 85; })) << m.name;
        EXPECT_EQ(got.LowZone, FlagsOf(n, [&](size_t i) { return d[i] < -65; })) << m.name;

        // The crosses of DIF and DEA against the swing's turns, and the bottom signals.
        const TMacdLines macd = f.CalcMacd(c, 12, 26, 9);
        const TSeries &dif = macd.Dif, &dea = macd.Dea, &swing = got.Swing;
        TSeries up(n, 0.0), down(n, 0.0);
        for (size_t i = 1; i < n; ++i) {
            if (swing[i] >= swing[i - 1] && dea[i] > dif[i] && dif[i - 1] >= dea[i - 1])
                down[i] = 1.0;
            if (swing[i - 1] > swing[i] && dif[i] >= dea[i] && dea[i - 1] > dif[i - 1])
                up[i] = 1.0;
        }
        expectSame(got.CrossUp, up, m.name + " cross up");
        expectSame(got.CrossDown, down, m.name + " cross down");
        const TSeries &k = got.ShortLine, &mid = got.MidLine, &e = got.LongLine;
        TFlags bottom(n, false);
        for (size_t i = 1; i < n; ++i)
            bottom[i] = (e[i] < 12 && mid[i] < 8 && (k[i] < 7.2 || k[i - 1] < 5) &&
                         (mid[i] > mid[i - 1] || k[i] > k[i - 1])) ||
                        (e[i] < 8 && mid[i] < 7 && k[i] < 15 && k[i] > k[i - 1]) || (e[i] < 10 && mid[i] < 7 && k[i] < 1);
        EXPECT_EQ(got.BottomSignal, bottom) << m.name;
    }
}

// The lines the trend formulas make from their smoothings (spreads, bands, flags and turns), and
// the lines of DKX and EXHY not checked above, against their plain compositions.
TEST(OnePass, TrendFlagsAndBandsEqualTheirCompositions)
{
    const TKFormula f;
    for (const Market &m : markets()) {
        const TSeries &c = m.c, &h = m.h, &l = m.l;
        const size_t n = c.size();
        auto above = [n](const TSeries &a, const TSeries &b) {
            return FlagsOf(n, [&](size_t i) { return a[i] >= b[i]; });
        };

        const TXlLines xl = f.CalcXl(c, 13, 73);
        const TSeries spread = Minus(xl.Fast, xl.Slow);
        expectSame(xl.Spread, spread, m.name + " XL spread");
        EXPECT_EQ(xl.Above, above(spread, TSeries(n, 0.0))) << m.name;
        EXPECT_EQ(xl.Turn, TurnStates(xl.Above)) << m.name;

        const THlbdLines hlbd = f.CalcHlbd(c, 5, 30);
        const TSeries prev = CalcRef(hlbd.Trend, 1);
        expectSame(hlbd.TrendPrev, prev, m.name + " HLBD prev");
        expectSame(hlbd.Lower,
                   Zip(hlbd.Trend, prev,
                       [](double t, double p) { return (t == p ? t : std::min(t, p)) - std::fabs(t - p); }),
                   m.name + " HLBD lower");
        expectSame(hlbd.Upper,
                   Zip(hlbd.Trend, prev,
                       [](double t, double p) { return (t == p ? t : std::max(t, p)) + std::fabs(t - p); }),
                   m.name + " HLBD upper");
        EXPECT_EQ(hlbd.Rising, above(hlbd.Trend, prev)) << m.name;
        EXPECT_EQ(hlbd.Turn, TurnStates(hlbd.Rising)) << m.name;

        const TLbLines lb = f.CalcLb(c, h, l, 84, 18, 92, 23);
        EXPECT_EQ(lb.Above, above(lb.Fast, lb.Slow)) << m.name;
        EXPECT_EQ(lb.Turn, TurnStates(lb.Above)) << m.name;

        const TExhyLines exhy = f.CalcExhy(c, h, l, 60, 9, 27);
        const TSeries d60 = SmaLine(SmaLine(StochPosition(c, h, l, 60), 3, 1), 4, 1);
        expectSame(exhy.Mirror, Map(d60, [](double d) { return 10 - d; }), m.name + " EXHY mirror");
        const TSeries k27 = SmaLine(StochPosition(c, h, l, 27), 5, 1), d27 = SmaLine(k27, 3, 1);
        expectSame(exhy.JLong, Zip(k27, d27, [](double k, double d) { return 3 * k - 2 * d; }), m.name + " EXHY J long");

        // DKX with volumes that hold zeros (the amounts NaN where the market has gaps): the mean
        // of EMA(V*C,k) / EMA(V,k) over k = 3, 6, 12, 24 (10000 for a volume average near 0), its EMA.
        TSeries volume(n), amount(n), p(n, 0.0);
        for (size_t i = 0; i < n; ++i) {
            volume[i] = i % 11 == 4 ? 0.0 : double(100 + i % 37);
            amount[i] = volume[i] * c[i];
        }
        for (int k : {3, 6, 12, 24}) {
            const TSeries ea = CalcEma(amount, k), ew = CalcEma(volume, k);
            for (size_t i = 0; i < n; ++i)
                p[i] += ea[i] / (std::fabs(ew[i]) <= 0.0001 ? 10000.0 : ew[i]);
        }
        for (double &x : p)
            x /= 4;
        const TDkxLines dkx = f.CalcDkx(c, volume, 18);
        const TSeries line = CalcEma(p, 18);
        expectSame(dkx.Line, line, m.name + " DKX");
        EXPECT_EQ(dkx.Rising, FlagsOf(n, [&](size_t i) { return i == 0 || line[i] >= line[i - 1]; })) << m.name;
        EXPECT_EQ(dkx.Turn, TurnStates(dkx.Rising)) << m.name;
    }
}

// BL's change line of a money line: EMA(M,7) re-based on bar 0, scaled so that its range spans
// 100, then the bar-to-bar changes (0 on bar 0).
TSeries blChanges(const TSeries &money)
{
    const TSeries r = Rebased(CalcEma(money, 7));
    double range = SeriesMax(r) - SeriesMin(r);
    if (range < 0.01)
        range = 10.0;
    const TSeries scaled = Map(r, [range](double v) { return v / range * 100; });
    TSeries d(scaled.size(), 0.0);
    for (size_t i = 1; i < scaled.size(); ++i)
        d[i] = scaled[i] - scaled[i - 1];
    return d;
}

TEST(OnePass, TrendAndAverageLinesEqualTheirCompositions)
{
    const TKFormula f;
    for (const Market &m : markets()) {
        const TSeries &c = m.c, &h = m.h, &l = m.l;
        const TKmaLines kma = f.CalcKma(c, 5, 10, 20, 30, 60, 120);
        const TSeries *lines[] = {&kma.Ema1, &kma.Ema2, &kma.Ema3, &kma.Ema4, &kma.Ema5, &kma.Ema6};
        const int spans[] = {5, 10, 20, 30, 60, 120};
        for (int k = 0; k < 6; ++k)
            expectSame(*lines[k], CalcEma(c, spans[k]), m.name + " KMA " + std::to_string(spans[k]));

        const TXlLines xl = f.CalcXl(c, 13, 73);
        expectSame(xl.Fast, CalcEma(c, 13), m.name + " XL fast");
        expectSame(xl.Slow, CalcEma(CalcSlopeLine(c, 21), 73), m.name + " XL slow");

        const THlbdLines hlbd = f.CalcHlbd(c, 5, 30);
        expectSame(hlbd.Trend, CalcEma(c, 30), m.name + " HLBD trend");
        expectSame(hlbd.Fast, CalcEma(c, 5), m.name + " HLBD fast");

        const TLbLines lb = f.CalcLb(c, h, l, 84, 18, 92, 23);
        expectSame(lb.Fast, CalcEma(StochFromHigh(c, h, l, 84), 18), m.name + " LB fast");
        expectSame(lb.Slow, SmaLine(SmaLine(StochPosition(c, h, l, 92), 23, 1), 23, 1), m.name + " LB slow");

        const TExhyLines exhy = f.CalcExhy(c, h, l, 60, 9, 27);
        const TSeries p60 = StochPosition(c, h, l, 60);
        const TSeries d60 = SmaLine(SmaLine(p60, 3, 1), 4, 1);
        expectSame(exhy.Line, Map(d60, [](double d) { return d - 10; }), m.name + " EXHY line");
        const TSeries k9 = SmaLine(StochPosition(c, h, l, 9), 3, 1), d9 = SmaLine(k9, 3, 1);
        expectSame(exhy.JShort, Zip(k9, d9, [](double k, double d) { return 3 * k - 2 * d; }), m.name + " EXHY J");

        if (!c.empty()) {
            const TSeries d1 = blChanges(h), d3 = blChanges(l);
            const TBlLines bl = f.CalcBlLines(h, l);
            expectSame(bl.SuperLargeChange, CalcMa(d1, 5), m.name + " BL super large");
            expectSame(bl.Divergence, CalcMa(Minus(d1, d3), 5), m.name + " BL divergence");
        }

        const TBdfxLines bdfx = f.CalcBdfx(c, l, h, l, 12, 26, 9, 10);
        {
            const TSeries hh = CalcHhv(h, 34), ll = CalcLlv(l, 34);
            TSeries q(c.size());
            for (size_t i = 0; i < c.size(); ++i) {
                const double t = (c[i] + l[i] + h[i] + l[i]) / 4, range = hh[i] - ll[i];
                q[i] = std::fabs(range) > 0.001 ? (t - ll[i]) / range * 100 : 0.0;
            }
            const TSeries position = CalcEma(q, 13);
            const TSeries fast = CalcEma(
                Zip(CalcRef(position, 1), position, [](double prev, double now) { return 0.667 * prev + 0.333 * now; }), 2);
            expectSame(bdfx.Position, position, m.name + " BDFX position");
            expectSame(bdfx.Fast, fast, m.name + " BDFX fast");
            expectSame(bdfx.Slow, Map(CalcEma(fast, 10), [](double v) { return v - 50; }), m.name + " BDFX slow");
            const TSeries k = SmaLine(StochPosition(c, h, l, 27), 5, 1), d = SmaLine(k, 3, 1);
            expectSame(bdfx.Stoch, Zip(k, d, [](double a, double b) { return 3 * a - 2 * b; }), m.name + " BDFX J");
        }

        const TFundFlowLines money = f.CalcFundFlowLines(c, h, l);
        expectSame(money.Money1, Rebased(CalcEma(c, 7)), m.name + " money 1");
        expectSame(money.Money3, Rebased(CalcEma(l, 7)), m.name + " money 3");
    }
}

// MACD's three averages in one pass against DIF:EMA(X,S)-EMA(X,L), DEA:EMA(DIF,M), (DIF-DEA)*2,
// and BDFX's copy of them: on finite closes bit for bit, and after an infinite close (DIF is NaN
// from there) DEA holds its last value as EMA does over a NaN.
TEST(OnePass, MacdEqualsItsComposition)
{
    const TKFormula f;
    std::vector<Market> rows = markets();
    const auto withClose = [](const char *name, std::vector<std::pair<size_t, double>> at) {
        Market m = walk(name, 120, false);
        m.name = name;
        for (const auto &[i, v] : at)
            m.c[i] = v;
        return m;
    };
    rows.push_back(withClose("infinite close at bar 60", {{60, Inf}}));
    rows.push_back(withClose("-inf close at bar 60", {{60, -Inf}}));
    rows.push_back(withClose("both infinities", {{40, Inf}, {80, -Inf}}));
    rows.push_back(withClose("infinite first close", {{0, Inf}}));
    rows.push_back(withClose("NaN, then an infinite close", {{0, NaN}, {1, NaN}, {50, Inf}}));
    rows.push_back(withClose("infinite last close", {{119, Inf}}));
    for (const Market &m : rows) {
        const TSeries &c = m.c;
        const TSeries dif = Minus(CalcEma(c, 12), CalcEma(c, 26));
        const TSeries dea = CalcEma(dif, 9);
        const TSeries macd = Zip(dif, dea, [](double d, double e) { return 2 * (d - e); });
        const TMacdLines got = f.CalcMacd(c, 12, 26, 9);
        expectSame(got.Dif, dif, m.name + " DIF");
        expectSame(got.Dea, dea, m.name + " DEA");
        expectSame(got.Macd, macd, m.name + " MACD");
        const TBdfxLines bdfx = f.CalcBdfx(c, c, m.h, m.l, 12, 26, 9, 10);
        expectSame(bdfx.Dif, dif, m.name + " BDFX DIF");
        expectSame(bdfx.Dea, dea, m.name + " BDFX DEA");
        expectSame(bdfx.Macd, macd, m.name + " BDFX MACD");
    }
}

// BDFX's three averages stepped in one pass: every smoothing length of SLOW (none, 1, the usual)
// and first bars that are infinite or missing (then the averages are taken one after another).
TEST(OnePass, BdfxAveragesEqualTheirComposition)
{
    const TKFormula f;
    std::vector<Market> rows = markets();
    Market rising = walk("infinite first bar", 200, false), falling = rising;
    rising.name = "+inf first bar";
    rising.c[0] = rising.h[0] = Inf;
    falling.name = "-inf first close";
    falling.c[0] = -Inf;
    rows.push_back(rising);
    rows.push_back(falling);
    for (const Market &m : rows) {
        const TSeries &c = m.c, &h = m.h, &l = m.l;
        const TSeries hh = CalcHhv(h, 34), ll = CalcLlv(l, 34);
        TSeries q(c.size());
        for (size_t i = 0; i < c.size(); ++i) {
            const double t = (c[i] + l[i] + h[i] + l[i]) / 4, range = hh[i] - ll[i];
            q[i] = std::fabs(range) > 0.001 ? (t - ll[i]) / range * 100 : 0.0;
        }
        const TSeries position = CalcEma(q, 13);
        const TSeries fast = CalcEma(
            Zip(CalcRef(position, 1), position, [](double prev, double now) { return 0.667 * prev + 0.333 * now; }), 2);
        for (int n4 : {10, 1, 0, -3}) {
            const std::string at = m.name + " N4 " + std::to_string(n4);
            const TBdfxLines bdfx = f.CalcBdfx(c, l, h, l, 12, 26, 9, n4);
            expectSame(bdfx.Position, position, at + " position");
            expectSame(bdfx.Fast, fast, at + " fast");
            expectSame(bdfx.Slow, Map(CalcEma(fast, n4), [](double v) { return v - 50; }), at + " slow");
        }
    }
}

// Swing marks formed in scratch lines: FILTER(BACKSET(FILTER(REF(C,N1)=HHV(C,N2),N1),N1+1),N1)
// and the same with LLV, for lengths down to 0.
TEST(OnePass, SignalMarksEqualTheirComposition)
{
    const TKFormula f;
    for (const Market &m : markets()) {
        for (const auto &[n1, n2] : {std::pair{10, 21}, {0, 5}, {3, 0}, {1, 1}, {-2, 4}}) {
            const std::string at = m.name + " N1 " + std::to_string(n1) + " N2 " + std::to_string(n2);
            const TSeries g = CalcRef(m.c, n1);
            auto mark = [&](const TSeries &extreme) {
                const TSeries raw = Zip(g, extreme, [](double x, double y) { return x == y ? 1.0 : 0.0; });
                return FilterSeries(BackSetSeries(FilterSeries(raw, n1), n1 + 1), n1);
            };
            const TSignalMarkLines got = f.CalcSignalMarks(m.c, n1, n2);
            expectSame(got.HighMarks, mark(CalcHhv(m.c, n2)), at + " high");
            expectSame(got.LowMarks, mark(CalcLlv(m.c, n2)), at + " low");
        }
    }
}

// Money lines of different lengths: each change line keeps its own length, the divergence has
// the bars both lines have (it read past the shorter line before).
TEST(OnePass, BlLinesOfDifferentLengths)
{
    const TKFormula f;
    const TSeries a = walk("a", 60, false).c, b = walk("b", 45, false).c;
    for (const auto &[m1, m3] : {std::pair{&a, &b}, {&b, &a}}) {
        const TBlLines bl = f.CalcBlLines(*m1, *m3);
        const TSeries d1 = blChanges(*m1), d3 = blChanges(*m3);
        expectSame(bl.SuperLargeChange, CalcMa(d1, 5), "super large");
        expectSame(bl.RetailChange, CalcMa(d3, 5), "retail");
        const TSeries both1(d1.begin(), d1.begin() + 45), both3(d3.begin(), d3.begin() + 45);
        expectSame(bl.Divergence, CalcMa(Minus(both1, both3), 5), "divergence");
    }
}

// ---- lines shared between the formulas of one window ----

std::string at0(const Market &m, const char *what, int w)
{
    return m.name + " " + what + " " + std::to_string(w);
}

// Extremes from a share where equal values differ in their bits (+0 and -0) or a NaN sits
// among finite values: the same lines as the window's own pass, bit for bit (which zero stands
// where included).
TEST(Share, ExtremesWithSignedZerosAndNaN)
{
    const TSeries rows[] = {
        {0.0, -0.0, 0.0, -0.0, 1, -0.0, 0.0, -1, 0.0, -0.0, 0.0},
        {0.0, 0.0, 3, 0.0, -2, 0.0, 0.0, 5, 0.0},
        {1, 2, NaN, 4, 5, 1, 0.5, 7, 8},
        {Inf, 1, -Inf, 2, Inf, 3, -Inf},
    };
    for (const TSeries &x : rows) {
        TKFormulaShare share(x, x, x);
        for (int w : {8, 2, 3, 4, 5}) {
            const std::string at = "bars " + std::to_string(x.size()) + " window " + std::to_string(w);
            TSeries hh, ll;
            ASSERT_TRUE(share.HhvInto(x, w, hh) && share.LlvInto(x, w, ll));
            expectSame(hh, CalcHhv(x, w), at + " HHV");
            expectSame(ll, CalcLlv(x, w), at + " LLV");
        }
    }
}

// The formulas of a window in the order its pass computes them, with and without a share, bit for bit;
// the share's lines are asked for by several formulas, so a line handed out twice is checked too.
TEST(Share, EveryFormulaEqualsItsOwnComputation)
{
    const TKFormula plain;
    for (const Market &m : markets()) {
        const TSeries &c = m.c, &h = m.h, &l = m.l;
        TKFormulaShare share(c, h, l);
        const TKFormula f(&share);
        for (int round = 0; round < 2; ++round) { // the second round takes every line from the share
            const std::string at = m.name + " round " + std::to_string(round);
            const TLbLines lb = f.CalcLb(c, h, l, 84, 18, 92, 23), lbWant = plain.CalcLb(c, h, l, 84, 18, 92, 23);
            expectSame(lb.Fast, lbWant.Fast, at + " LB fast");
            expectSame(lb.Slow, lbWant.Slow, at + " LB slow");
            EXPECT_EQ(lb.Turn, lbWant.Turn) << at;
            const TMacdLines macd = f.CalcMacd(c, 12, 26, 9), macdWant = plain.CalcMacd(c, 12, 26, 9);
            expectSame(macd.Dif, macdWant.Dif, at + " MACD dif");
            expectSame(macd.Dea, macdWant.Dea, at + " MACD dea");
            expectSame(macd.Macd, macdWant.Macd, at + " MACD");
            const TLmsjLines lmsj = f.CalcLmsj(c, h, l), lmsjWant = plain.CalcLmsj(c, h, l);
            EXPECT_EQ(lmsj.MacdLong, lmsjWant.MacdLong) << at;
            EXPECT_EQ(lmsj.KdjLong, lmsjWant.KdjLong) << at;
            EXPECT_EQ(lmsj.BullCount, lmsjWant.BullCount) << at;
            EXPECT_EQ(lmsj.RunStart, lmsjWant.RunStart) << at;
            const TJhqsLines jhqs = f.CalcJhqs(c, h, l, 84, 18, 91, 23), jhqsWant = plain.CalcJhqs(c, h, l, 84, 18, 91, 23);
            for (auto line : {&TJhqsLines::Swing, &TJhqsLines::CrossUp, &TJhqsLines::CrossDown, &TJhqsLines::ShortLine,
                              &TJhqsLines::MidLine, &TJhqsLines::LongLine})
                expectSame(jhqs.*line, jhqsWant.*line, at + " JHQS");
            EXPECT_EQ(jhqs.TopZone, jhqsWant.TopZone) << at;
            EXPECT_EQ(jhqs.BottomSignal, jhqsWant.BottomSignal) << at;
            const TBdfxLines bdfx = f.CalcBdfx(c, l, h, l, 12, 26, 9, 10),
                             bdfxWant = plain.CalcBdfx(c, l, h, l, 12, 26, 9, 10);
            for (auto line : {&TBdfxLines::Dif, &TBdfxLines::Dea, &TBdfxLines::Macd, &TBdfxLines::Slow,
                              &TBdfxLines::Position, &TBdfxLines::Fast, &TBdfxLines::Stoch})
                expectSame(bdfx.*line, bdfxWant.*line, at + " BDFX");
            const TExhyLines exhy = f.CalcExhy(c, h, l, 60, 9, 27), exhyWant = plain.CalcExhy(c, h, l, 60, 9, 27);
            for (auto line : {&TExhyLines::Line, &TExhyLines::Mirror, &TExhyLines::JShort, &TExhyLines::JLong})
                expectSame(exhy.*line, exhyWant.*line, at + " EXHY");
            const TBlSignalLines bl = f.CalcBlSignal(c, h, l, 27), blWant = plain.CalcBlSignal(c, h, l, 27);
            expectSame(bl.Line, blWant.Line, at + " BL signal");
            EXPECT_EQ(bl.Signal, blWant.Signal) << at;
        }
        // Window extremes of every length, longer spans asked first (their levels serve the shorter
        // windows), against the window's own pass.
        for (int w : {100, 0, 1, 2, 3, 4, 7, 8, 9, 16, 17, 64, 65, 1499, 1500, 1501, -1}) {
            TSeries hh(3000, 7.0), ll; // an output that held a longer line
            ASSERT_TRUE(share.HhvInto(h, w, hh) && share.LlvInto(l, w, ll));
            expectSame(hh, CalcHhv(h, w), at0(m, "HHV", w));
            expectSame(ll, CalcLlv(l, w), at0(m, "LLV", w));
        }
        // Shorter spans asked first: the level of 8 bars is formed from the bars themselves (the
        // levels of 2 and 4 bars on the way), each longer level from the one below.
        TKFormulaShare rising(c, h, l);
        for (int w : {2, 7, 8, 15, 16, 33, 64, 200}) {
            TSeries hh, ll;
            ASSERT_TRUE(rising.HhvInto(h, w, hh) && rising.LlvInto(l, w, ll));
            expectSame(hh, CalcHhv(h, w), at0(m, "HHV rising", w));
            expectSame(ll, CalcLlv(l, w), at0(m, "LLV rising", w));
        }
        // Equal copies are not the share's own series: computed afresh, still the same lines.
        const TSeries c2 = c, h2 = h, l2 = l;
        TSeries untouched = {1, 2};
        EXPECT_FALSE(share.HhvInto(h2, 12, untouched)) << m.name;
        EXPECT_EQ(untouched, (TSeries{1, 2})) << m.name;
        EXPECT_EQ(share.Macd(c2, 12, 26, 9), nullptr) << m.name;
        const TSeries q = f.CalcLb(c2, h2, l2, 84, 18, 92, 23).Fast;
        expectSame(q, plain.CalcLb(c, h, l, 84, 18, 92, 23).Fast, m.name + " copies");
    }
}

} // namespace
