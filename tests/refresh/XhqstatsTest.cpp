#include "refresh/Xhqstats.h"

#include "analytics/Kformula.h"
#include "common/Commk.h"
#include "common/Scopedlock.h"
#include "data/Newdata.h"
#include "platform/ErrorLog.h"
#include "tests/support/DemoBars.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace {

TKSeries makeBars(size_t n, double base = 3500, size_t stepMinutes = 1)
{
    return vttest::zigzagBars(n, base, stepMinutes);
}

// The time code `minutes` after `t` (yyMMddhhmm, within the day).
std::string minuteAfter(const std::string &t, int minutes = 1)
{
    int hour = std::stoi(t.substr(6, 2)), minute = std::stoi(t.substr(8, 2)) + minutes;
    hour += minute / 60;
    minute %= 60;
    char out[16];
    std::snprintf(out, sizeof out, "%s%02d%02d", t.substr(0, 6).c_str(), hour, minute);
    return out;
}

TKSeries lastBars(const TKSeries &s, size_t n)
{
    TKSeries out;
    for (size_t i = s.size() > n ? s.size() - n : 0; i < s.size(); ++i)
        out.appendFrom(s, i);
    return out;
}

class XhqStatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        logPath = dir.filePath("error.log").toStdString();
        vt::setErrorLogPath(logPath);
    }
    void TearDown() override { vt::setErrorLogPath({}); }
    int logLines() const
    {
        QFile f(QString::fromStdString(logPath));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return int(f.readAll().count('\n'));
    }
    QTemporaryDir dir;
    std::string logPath;
};

TEST_F(XhqStatsTest, ValuesAreTheFormulasOnTheNewest80Bars)
{
    TBarStore bars;
    const size_t sizes[4] = {50, 80, 81, 300};
    for (int s = 0; s < 4; ++s)
        bars["rb2405"][kXhqPeriods[s]] = makeBars(sizes[s], 3000 + 100 * s);
    TXhqStats stats;
    Calculate_XHQ_SS({"rb2405"}, bars, stats);
    ASSERT_EQ(stats.count("rb2405"), 1u);
    const TXhqRecord &r = stats["rb2405"];
    const TKFormula kf;
    for (int s = 0; s < 4; ++s) {
        const TKSeries &all = bars["rb2405"][kXhqPeriods[s]];
        const TKSeries w = lastBars(all, 80);
        SCOPED_TRACE(kXhqPeriods[s]);
        EXPECT_EQ(r.DkxState[s], kf.CalcDkx(w.Close, w.Volume, 18).Turn.back());
        EXPECT_EQ(r.DkxUp[s], kf.CalcDkx(w.Close, w.Volume, 18).Rising.back());
        EXPECT_EQ(r.XlState[s], kf.CalcXl(w.Close, 13, 73).Turn.back());
        EXPECT_EQ(r.LbUp[s], kf.CalcLb(w.Close, w.High, w.Low, 84, 18, 92, 23).Above.back());
        EXPECT_EQ(r.HlbdState[s], kf.CalcHlbd(w.Close, 5, 30).Turn.back());
        const TLmsjLines l = kf.CalcLmsj(w.Close, w.High, w.Low);
        EXPECT_EQ(r.LmsjZone[s], l.RunState[l.RunState.size() - 2]);
        EXPECT_EQ(r.BlState[s], kf.CalcBlSignal(w.Close, w.High, w.Low, 27).Signal.back());
        // The money-divergence values run over every stored bar, not the window.
        const TBlLines bl = kf.CalcBlLines(TScratchLine(all.ExtraLargeMoney), TScratchLine(all.RetailMoney));
        EXPECT_DOUBLE_EQ(r.BlDiff[s], bl.Divergence.back());
        EXPECT_DOUBLE_EQ(r.BlSuper[s], bl.SuperLargeChange.back());
    }
    EXPECT_EQ(r.LastTime15, bars["rb2405"]["min15"].Time.back());
    EXPECT_DOUBLE_EQ(r.LastClose1, bars["rb2405"]["min1"].Close.back());
    for (int s = 4; s < 10; ++s)
        EXPECT_EQ(r.DkxState[s], 0);

    const TXhqStats before = stats;
    Calculate_XHQ_SS({"rb2405"}, bars, stats);
    EXPECT_TRUE(stats == before) << "a second pass over unchanged bars changes nothing";
    EXPECT_EQ(logLines(), 0);
}

TEST_F(XhqStatsTest, ShortWindows)
{
    struct Row {
        size_t bars;
        int lmsjStart, lmsjZone; // -9: as the formula gives at the middle bar
    } rows[] = {{1, 0, 3}, {2, 0, 3}, {3, -9, -9}};
    for (const Row &row : rows) {
        TBarStore bars;
        for (const char *p : kXhqPeriods)
            bars["cu2405"][p] = makeBars(row.bars);
        TXhqStats stats;
        Calculate_XHQ_SS({"cu2405"}, bars, stats);
        const TXhqRecord &r = stats["cu2405"];
        SCOPED_TRACE(row.bars);
        EXPECT_EQ(r.DkxState[0], 0);
        EXPECT_EQ(r.XlState[1], 0);
        EXPECT_EQ(r.LbState[2], 0);
        EXPECT_EQ(r.HlbdState[3], 0);
        if (row.lmsjZone == -9) {
            const TKSeries w = makeBars(3);
            const TLmsjLines l = TKFormula().CalcLmsj(w.Close, w.High, w.Low);
            EXPECT_EQ(r.LmsjZone[0], l.RunState[1]);
            EXPECT_EQ(r.LmsjStart[0], l.RunStart[1]);
        } else {
            EXPECT_EQ(r.LmsjStart[0], row.lmsjStart);
            EXPECT_EQ(r.LmsjZone[0], row.lmsjZone);
        }
    }
}

// The refresh computes only the codes whose bars moved since its last pass. Over a live session
// (one code's bars merged, a period that only derived writes touch, a reload, a pass with nothing
// new) its records stay those of a pass over every code.
TEST_F(XhqStatsTest, PassOverMovedCodesKeepsTheRecordsOfAFullPass)
{
    TMainData d;
    const std::vector<std::string> codes = {"rb2405", "hc2405", "cu2405"};
    for (size_t c = 0; c < codes.size(); ++c)
        for (int s = 0; s < 4; ++s)
            d.BarStore[codes[c]][kXhqPeriods[s]] = makeBars(120 + 10 * c, 3000 + 100 * double(c),
                                                            size_t(PeriodMinutes(kXhqPeriods[s]))); // on the grid
    d.BarStoreChanged();
    // The feed's record of the running bar: the close moved by `step`, the money columns as they
    // stood (the merge's jump check refuses large moves).
    const auto merge = [&](const std::string &code, const char *period, double step, bool nextMinute = false) {
        const TKSeries &k = d.BarStore[code][period];
        const double close = std::round(k.Close.back()) + step;
        const std::string record = (nextMinute ? minuteAfter(k.Time.back(), PeriodMinutes(period)) : k.Time.back().str()) +
                                   "," + std::to_string(close) + "," + std::to_string(close + 2) + "," +
                                   std::to_string(close - 2) + "," + std::to_string(close) + ",120,1000," +
                                   std::to_string(k.Value7.back()) + "," + std::to_string(k.ExtraLargeMoney.back()) +
                                   ",0," + std::to_string(k.RetailMoney.back() + 0.5);
        MergeNewBar(d, record, code, period);
        EXPECT_DOUBLE_EQ(k.Close.back(), close) << code << " " << period << ": the record was merged";
    };
    const struct {
        const char *what;
        std::function<void()> write;
        bool lmsjTurns = false; // the event changes some code's LMSJ state in the pass over every bar
    } events[] = {
        {"rb's running minute moves", [&] { merge("rb2405", "min1", 3); }},
        {"nothing new", [] {}},
        {"hc's min15 moves", [&] { merge("hc2405", "min15", -4); }},
        {"only a derived series moves", [&] { d.BarSeriesChanged(d.BarStore["cu2405"]["min2"]); }},
        {"a reload of cu",
         [&] {
             d.BarStore["cu2405"]["min5"].Close.back() += 7;
             d.BarStoreChanged();
         }},
        {"rb and cu move together",
         [&] {
             merge("rb2405", "min3", 2);
             merge("cu2405", "min1", -1);
         }},
        {"a new minute for every code",
         [&] {
             for (const std::string &code : codes)
                 for (const char *p : kXhqPeriods)
                     merge(code, p, 1, true);
         }},
        {"the new minutes run on",
         [&] {
             for (const std::string &code : codes)
                 for (const char *p : kXhqPeriods)
                     merge(code, p, -2);
         }},
        {"hc's settled min1 bars reloaded",
         [&] {
             d.BarStore["hc2405"]["min1"].RetailMoney[100] += 40;
             d.BarStoreChanged();
         }},
        {"another minute",
         [&] {
             for (const std::string &code : codes)
                 merge(code, "min1", 1, true);
         }},
        // Settled bars of a window rewritten with no load counted: the LMSJ state carried from the
        // last pass must not be taken (the rise turns it, as the check below makes sure).
        {"rb's settled min5 bars rewritten to a steady rise",
         [&] {
             TKSeries &k = d.BarStore["rb2405"]["min5"];
             for (size_t i = 0; i < k.size(); ++i) {
                 k.Close[i] = 3000 + 4 * double(i);
                 k.High[i] = k.Close[i] + 1;
                 k.Low[i] = k.Close[i] - 1;
             }
             d.BarSeriesChanged(k);
         },
         true},
        {"then only its running bar moves", [&] { merge("rb2405", "min5", 1); }},
        {"and its settled bars before the newest fall away",
         [&] {
             TKSeries &k = d.BarStore["rb2405"]["min5"];
             for (size_t i = k.size() - 16, j = 1; i + 1 < k.size(); ++i, ++j) {
                 k.Close[i] -= 30 * double(j);
                 k.High[i] = k.Close[i] + 1;
                 k.Low[i] = k.Close[i] - 1;
             }
             d.BarSeriesChanged(k);
         },
         true},
        // A running bar that is no number, or the first to move a window flat before it, reaches
        // back to the bars before it (window extremes, smoothing seeds).
        {"rb's min15 reloaded as twenty swinging bars",
         [&] {
             TKSeries k = makeBars(20);
             for (size_t i = 0; i < k.size(); ++i) {
                 k.Close[i] = 100 + 15 * std::sin(double(i + 12) / 7.0) + double(i * 12 % 4);
                 k.High[i] = k.Close[i] + 2;
                 k.Low[i] = k.Close[i] - 2;
             }
             d.BarStore["rb2405"]["min15"] = k;
             d.BarStoreChanged();
         }},
        {"whose running bar loses its high",
         [&] {
             TKSeries &k = d.BarStore["rb2405"]["min15"];
             k.High.back() = std::nan("");
             d.BarSeriesChanged(k);
         },
         true},
        {"and has it again",
         [&] {
             TKSeries &k = d.BarStore["rb2405"]["min15"];
             k.High.back() = k.Close.back() + 2;
             d.BarSeriesChanged(k);
         },
         true},
        {"cu's min3 flat up to its running bar",
         [&] {
             TKSeries &k = d.BarStore["cu2405"]["min3"];
             for (size_t i = 0; i < k.size(); ++i)
                 k.Close[i] = k.High[i] = k.Low[i] = 3000;
             d.BarSeriesChanged(k);
         }},
        {"whose running bar then moves first",
         [&] {
             TKSeries &k = d.BarStore["cu2405"]["min3"];
             k.Close.back() = 3010;
             k.High.back() = 3012;
             k.Low.back() = 2990;
             d.BarSeriesChanged(k);
         }},
    };
    // Passes over the moved codes, then also carrying the divergence lines' state, beside a
    // pass over every code and every bar: the same records, the money values to the bit.
    TXhqStats moved, carried, full;
    TXhqCarry carry;
    carry.WholeChange = &d.BarStoreWholeChange;
    uint64_t seen = TMainData::kNeverSeen;
    for (const auto &event : events) {
        const TXhqStats before = full;
        {
            TScopedLock lock(0); // the store's writers hold it
            event.write();
        }
        const uint64_t now = d.BarStoreVersion.load();
        const auto movedSince = [&](const TKSeries &k) { return d.BarSeriesMovedSince(k, seen); };
        Calculate_XHQ_SS(codes, d.BarStore, moved, movedSince);
        Calculate_XHQ_SS(codes, d.BarStore, carried, movedSince, &carry);
        seen = now;
        Calculate_XHQ_SS(codes, d.BarStore, full);
        EXPECT_EQ(moved, full) << event.what;
        EXPECT_EQ(carried, full) << event.what;
        if (event.lmsjTurns) {
            const TXhqRecord &was = before.at("rb2405"), &is = full.at("rb2405");
            EXPECT_TRUE(was.LmsjStart != is.LmsjStart || was.LmsjZone != is.LmsjZone) << event.what;
        }
        for (const std::string &code : codes)
            for (int s = 0; s < 4; ++s) {
                const TXhqRecord &a = carried[code], &b = full[code];
                EXPECT_EQ(std::memcmp(&a.BlDiff[s], &b.BlDiff[s], sizeof(double)), 0) << event.what << " " << code;
                EXPECT_EQ(std::memcmp(&a.BlSuper[s], &b.BlSuper[s], sizeof(double)), 0) << event.what << " " << code;
                EXPECT_EQ(std::memcmp(&a.BlRetail[s], &b.BlRetail[s], sizeof(double)), 0) << event.what << " " << code;
            }
    }
    EXPECT_EQ(logLines(), 0);
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameRecord(TXhqRecord a, TXhqRecord b);

// A bar settled a few passes after newer bars came (the server answered late), its money moved
// by the trades it had missed: further back than the divergence state's own check reaches, so
// only the series' rewrite stamp tells it. The carried pass reads as a pass over every bar.
TEST_F(XhqStatsTest, CarriedDivergenceFollowsABarSettledBehindTheNewest)
{
    TMainData d;
    for (const char *p : kXhqPeriods)
        d.BarStore["rb2405"][p] = makeBars(120);
    d.BarStoreChanged();
    TXhqStats carried, full;
    TXhqCarry carry;
    carry.WholeChange = &d.BarStoreWholeChange;
    uint64_t seen = TMainData::kNeverSeen;
    const auto pass = [&] {
        const uint64_t now = d.BarStoreVersion.load();
        carry.Rewritten = [seen](const TKSeries &k) { return TMainData::BarsRewrittenSince(k, seen); };
        Calculate_XHQ_SS(
            {"rb2405"}, d.BarStore, carried, [&](const TKSeries &k) { return d.BarSeriesMovedSince(k, seen); }, &carry);
        seen = now;
        d.BarsReadUpTo(TMainData::kStatsReader, seen);
        Calculate_XHQ_SS({"rb2405"}, d.BarStore, full);
        return sameRecord(carried.at("rb2405"), full.at("rb2405"));
    };
    ASSERT_TRUE(pass());
    TKSeries &k = d.BarStore["rb2405"]["min1"];
    for (int minute = 0; minute < 3; ++minute) { // new bars while the one before them waits
        TKSeries next = lastBars(k, 1);
        next.Time.back() = minuteAfter(k.Time.back());
        next.setRawTime(next.size() - 1, next.Time.back());
        next.ExtraLargeMoney.back() += 40;
        {
            TScopedLock lock(0);
            k.appendFrom(next, 0);
            d.BarSeriesChanged(k);
        }
        ASSERT_TRUE(pass()) << "minute " << minute;
    }
    const size_t settled = k.size() - 4;
    k.ExtraLargeMoney[settled] += 900;
    k.RetailMoney[settled] -= 600;
    {
        TScopedLock lock(0);
        d.BarSeriesRewritten(k, k.Time[settled]);
    }
    EXPECT_TRUE(pass()) << "the bar of " << k.Time[settled] << " settled behind the newest";
    EXPECT_NE(full.at("rb2405").BlSuper[0], 0);
}

// Two records the same, a NaN against a NaN of the same bits included (== alone would call a
// record holding a NaN different from itself).
bool sameRecord(TXhqRecord a, TXhqRecord b)
{
    const auto settle = [](double &x, double &y) {
        if (x != x && sameBits(x, y))
            x = y = 0;
    };
    for (double TXhqRecord::*close :
         {&TXhqRecord::LastClose1, &TXhqRecord::LastClose3, &TXhqRecord::LastClose5, &TXhqRecord::LastClose15})
        settle(a.*close, b.*close);
    for (std::array<double, 10> TXhqRecord::*line : {&TXhqRecord::BlDiff, &TXhqRecord::BlSuper, &TXhqRecord::BlRetail})
        for (size_t i = 0; i < 10; ++i)
            settle((a.*line)[i], (b.*line)[i]);
    return a == b;
}

// A market that keeps moving as a feed moves it: running bars replaced, new bars one or a few at a
// time, money that walks, jumps to new extremes or trends, NaN bars that come and go, reloads that
// rewrite older bars (counted), and a bar before the newest rewritten with no load counted.
struct MovingMarket {
    double drift = 0;    // added to every new money value: > 0, every bar a new extreme of the range
    double walk = 1;     // the money's step
    double jumps = 0.05; // the share of steps whose running bar jumps far past the range
    TMainData d;
    std::vector<std::string> codes;
    std::mt19937_64 rng{3};

    double uniform() { return std::uniform_real_distribution<double>(0, 1)(rng); }
    double normal(double scale) { return std::round(std::normal_distribution<double>(0, scale)(rng) * 100) / 100; }
    void moveRunningBar(TKSeries &k)
    {
        const double close = (std::isfinite(k.Close.back()) ? k.Close.back() : 3000) + normal(3);
        k.Close.back() = close;
        k.High.back() = close + 2;
        k.Low.back() = close - 2;
        k.Volume.back() += 5;
        const double jump = uniform() < jumps ? 400 * walk : 0;
        const auto step = [&](TCentsColumn::TEntry m) {
            m = (std::isfinite(m) ? m : 1000) + drift + normal(walk) + jump;
        };
        step(k.ExtraLargeMoney.back());
        step(k.RetailMoney.back());
    }
    void step()
    {
        for (const std::string &code : codes)
            for (const char *p : kXhqPeriods) {
                TKSeries &k = d.BarStore[code][p];
                const double e = uniform();
                if (e < 0.2)
                    continue;  // quiet
                if (e < 0.4) { // one to three new bars
                    for (int b = 1 + int(uniform() * 3); b > 0; --b) {
                        k.appendFrom(k, k.size() - 1);
                        k.Time.back() = minuteAfter(std::string(k.Time.back().c_str()));
                        k.setRawTime(k.size() - 1, k.Time.back());
                        moveRunningBar(k);
                    }
                } else if (e < 0.44) { // a NaN running bar, replaced by numbers at a later step
                    TSeries *columns[] = {&k.Close, &k.High, &k.Low};
                    if (const size_t c = size_t(uniform() * 4); c == 0)
                        k.ExtraLargeMoney.back() = std::nan("");
                    else
                        columns[c - 1]->back() = std::nan("");
                } else if (e < 0.46 && k.size() > 2) { // the bar before the newest rewritten, no load counted
                    const size_t i = k.size() - 2;
                    k.Close[i] += 5;
                    k.High[i] = k.Close[i] + 1;
                    k.Low[i] = k.Close[i] - 3;
                    k.RetailMoney[i] -= 50 * walk;
                } else {
                    moveRunningBar(k);
                }
                TScopedLock lock(0);
                d.BarSeriesChanged(k);
            }
        if (uniform() < 0.03) { // a reload rewrites a series' older bars
            const std::string &code = codes[size_t(uniform() * double(codes.size()))];
            TKSeries &k = d.BarStore[code][kXhqPeriods[size_t(uniform() * 4)]];
            for (size_t i = 0; i + 1 < k.size(); i += 3) {
                k.ExtraLargeMoney[i] += 20 * walk;
                k.Low[i] -= 1;
            }
            d.BarStoreChanged();
        }
    }
};

// The passes the refresh makes (over the moved codes, carrying the divergence lines' and LMSJ's
// state) give every record a pass over every code and every bar gives, through a long session,
// whatever the money does. The series start on either side of the divergence average's block
// starts (257, 514) and as short as one bar.
TEST_F(XhqStatsTest, CarriedPassesOverAMovingMarketKeepTheRecordsOfWholePasses)
{
    const struct {
        const char *name;
        double drift, walk, jumps;
    } rows[] = {
        {"money that walks", 0, 30, 0.03},
        {"money that trends: every bar a new extreme", 25, 5, 0},
        {"quiet money: the range never moves", 0, 0.01, 0},
        {"money that jumps often", 0, 10, 0.3},
    };
    const size_t sizes[][4] = {{240, 80, 48, 16}, {505, 168, 101, 33}, {1, 2, 3, 6}, {79, 81, 80, 300}, {4, 5, 12, 2}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        MovingMarket m;
        m.drift = row.drift;
        m.walk = row.walk;
        m.jumps = row.jumps;
        for (size_t c = 0; c < std::size(sizes); ++c) {
            m.codes.push_back("rb24" + std::to_string(10 + c));
            for (int s = 0; s < 4; ++s) {
                TKSeries k = makeBars(sizes[c][s], 3000 + 50 * double(c));
                double a = 1000 + 100 * double(c), b = -800;
                for (size_t i = 0; i < k.size(); ++i) {
                    k.ExtraLargeMoney[i] = a += row.drift + m.normal(row.walk);
                    k.RetailMoney[i] = b += row.drift + m.normal(row.walk);
                }
                m.d.BarStore[m.codes.back()][kXhqPeriods[s]] = k;
            }
        }
        m.d.BarStoreChanged();
        TXhqStats carried, full;
        TXhqCarry carry;
        carry.WholeChange = &m.d.BarStoreWholeChange;
        uint64_t seen = TMainData::kNeverSeen;
        for (int pass = 0; pass < 300; ++pass) {
            if (pass > 0)
                m.step();
            const uint64_t now = m.d.BarStoreVersion.load();
            Calculate_XHQ_SS(
                m.codes, m.d.BarStore, carried, [&](const TKSeries &k) { return m.d.BarSeriesMovedSince(k, seen); }, &carry);
            seen = now;
            Calculate_XHQ_SS(m.codes, m.d.BarStore, full);
            for (const std::string &code : m.codes)
                ASSERT_TRUE(sameRecord(carried.at(code), full.at(code)))
                    << "pass " << pass << ", " << code << " (min1 of " << m.d.BarStore[code]["min1"].size() << " bars)";
        }
    }
    EXPECT_EQ(logLines(), 0);
}

// The BL signal at the newest bar reads only the bars before it, so a pass takes it again from the
// last one while those bars hold the same bits. Each row's change to the bars turns the signal of
// a window where it fires (a swing of 23 bars, `phase` bars in), the feed not telling: a carried
// pass must see it as a pass over every bar does.
TEST_F(XhqStatsTest, CarriedBlSignalFollowsEveryBarBeforeTheNewest)
{
    const struct {
        const char *name;
        int phase;
        std::function<void(TKSeries &)> change;
    } rows[] = {
        {"a settled low rewritten", 12, [](TKSeries &k) { k.Low[75] -= 30; }},
        {"a settled high rewritten", 1, [](TKSeries &k) { k.High[72] += 30; }},
        {"the close before the newest rewritten", 12, [](TKSeries &k) { k.Close[78] -= 15; }},
        // A NaN high or low anywhere makes the window extremes the bars' own highs and lows.
        {"the newest bar's high no number", 12, [](TKSeries &k) { k.High.back() = std::nan(""); }},
        {"the newest bar's low no number", 12, [](TKSeries &k) { k.Low.back() = std::nan(""); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TMainData d;
        for (const char *p : kXhqPeriods)
            d.BarStore["rb2405"][p] = makeBars(120);
        TKSeries &k = d.BarStore["rb2405"]["min1"];
        k = makeBars(80);
        for (size_t i = 0; i < k.size(); ++i) {
            k.Close[i] = std::round(3000 + 40 * std::sin(double(i + size_t(row.phase)) * 2 * M_PI / 23));
            k.High[i] = k.Close[i] + 2;
            k.Low[i] = k.Close[i] - 2;
        }
        d.BarStoreChanged();
        TXhqStats carried, full;
        TXhqCarry carry;
        carry.WholeChange = &d.BarStoreWholeChange;
        const auto pass = [&] {
            Calculate_XHQ_SS({"rb2405"}, d.BarStore, carried, {}, &carry);
            Calculate_XHQ_SS({"rb2405"}, d.BarStore, full);
            ASSERT_TRUE(sameRecord(carried.at("rb2405"), full.at("rb2405")));
        };
        pass();
        k.Volume.back() += 10; // the running bar moves: the signal is carried
        {
            TScopedLock lock(0);
            d.BarSeriesChanged(k);
        }
        pass();
        const int32_t fired = full.at("rb2405").BlState[0];
        ASSERT_NE(fired, 0);
        {
            TScopedLock lock(0);
            row.change(k);
            d.BarSeriesChanged(k);
        }
        pass();
        EXPECT_NE(full.at("rb2405").BlState[0], fired) << "the change turns the signal";
    }
    EXPECT_EQ(logLines(), 0);
}

TEST_F(XhqStatsTest, EmptyPeriodStopsTheCodeAndKeepsLaterFields)
{
    TBarStore bars;
    bars["ag2406"]["min1"] = makeBars(40);
    bars["ag2406"]["min3"] = makeBars(40);
    bars["ag2406"]["min15"] = makeBars(40);
    bars["zn2405"]["min1"] = makeBars(40); // another code still goes on
    for (const char *p : kXhqPeriods)
        bars["zn2405"][p] = makeBars(30);
    TXhqStats stats;
    stats["ag2406"].LastTime5 = "old";
    stats["ag2406"].BlDiff[0] = 42;
    stats["ag2406"].LastTime15 = "old15";
    Calculate_XHQ_SS({"ag2406", "zn2405", "xx9999"}, bars, stats);
    const TXhqRecord &r = stats["ag2406"];
    EXPECT_EQ(r.LastTime1, bars["ag2406"]["min1"].Time.back());
    EXPECT_FALSE(r.LastTime3.empty());
    EXPECT_EQ(r.LastTime5, "old");
    EXPECT_EQ(r.LastTime15, "old15");
    EXPECT_EQ(r.BlDiff[0], 42);
    EXPECT_FALSE(stats["zn2405"].LastTime15.empty());
    EXPECT_EQ(stats.count("xx9999"), 0u) << "a code without bars gains no record";
    EXPECT_EQ(logLines(), 1); // ag2406 and xx9999, in one line
}

// A period whose file did not load leaves every code without it: one line says so, not one per
// code, and the passes after it say nothing more until the number of such codes changes.
TEST_F(XhqStatsTest, CodesWithoutAPeriodAreLoggedTogetherOnce)
{
    TBarStore bars;
    std::vector<std::string> codes;
    for (int i = 0; i < 309; ++i) {
        const std::string code = "rb" + std::to_string(2400 + i);
        codes.push_back(code);
        for (const char *p : {"min3", "min5", "min15"}) // no min1: its file was refused
            bars[code][p] = makeBars(30);
    }
    TXhqStats stats;
    TXhqCarry carry;
    for (int pass = 0; pass < 3; ++pass)
        Calculate_XHQ_SS(codes, bars, stats, {}, &carry);
    EXPECT_EQ(logLines(), 1);
    QFile f(QString::fromStdString(logPath));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("no bars for 309 contracts (first: rb2400 min1)"));
    bars[codes[0]]["min1"] = makeBars(30); // one code's bars arrive: the number changes
    Calculate_XHQ_SS(codes, bars, stats, {}, &carry);
    Calculate_XHQ_SS(codes, bars, stats, {}, &carry);
    EXPECT_EQ(logLines(), 2);
    EXPECT_FALSE(stats[codes[0]].LastTime1.empty());
}

// Trader-class series of `n` records whose institutions rise by 1000 a record.
TFullsxSeries makeFullsx(size_t n)
{
    TFullsxSeries s;
    for (size_t i = 0; i < n; ++i) {
        s.Time.push_back("2024-01-" + std::to_string(i + 1));
        s.RawTime.push_back(s.Time.back());
        s.Institutions.push_back(100000 + 1000.0 * double(i));
        s.PrivateFunds.push_back(50000 - 500.0 * double(i));
    }
    return s;
}

TCc10Series makeCc10(size_t n)
{
    TCc10Series s;
    for (size_t i = 0; i < n; ++i) {
        s.Time.push_back("2024-01-" + std::to_string(i + 1));
        s.Top5Position.push_back(80000 + 2000.0 * double(i));
        s.Top10Position.push_back(120000 + 3000.0 * double(i));
    }
    return s;
}

TEST_F(XhqStatsTest, PositionChangeRows)
{
    std::mutex fl, cl;
    struct Row {
        const char *label;
        size_t fullsx, cc10;
        bool written;
        double inst10, top5level;
    } rows[] = {
        {"11 full-seat records: nothing", 11, 30, false, 0, 0},
        {"12 records: change over 10 against index 1", 12, 30, true, 10, (80000 + 2000.0 * 29) / 1000},
        {"short member series: zeros", 20, 11, true, 10, 0},
        {"no member series: zeros", 20, 0, true, 10, 0},
        {"no full-seat series: nothing", 0, 30, false, 0, 0},
    };
    for (const Row &row : rows) {
        TFullsxStore fullsx;
        TCc10Store cc10;
        if (row.fullsx)
            fullsx["rb"] = makeFullsx(row.fullsx);
        if (row.cc10)
            cc10["rb"] = makeCc10(row.cc10);
        TXhqStats stats;
        if (row.written)
            stats["rb2405"].Top5Change[0] = 7; // an earlier pass's value
        CalcPositionChanges({"rb2405", "rb2410"}, fullsx, fl, cc10, cl, stats);
        SCOPED_TRACE(row.label);
        EXPECT_EQ(stats.count("rb2410"), row.written ? 1u : 0u);
        if (!row.written)
            continue;
        const TXhqRecord &r = stats["rb2405"];
        EXPECT_DOUBLE_EQ(r.InstChange[4], row.inst10);
        EXPECT_DOUBLE_EQ(r.InstChange[1], 1);
        EXPECT_DOUBLE_EQ(r.PrivChange[3], -2.5);
        EXPECT_DOUBLE_EQ(r.InstPrivChange[1], 0.5);
        EXPECT_DOUBLE_EQ(r.InstPrivChange[0], r.InstChange[0] + r.PrivChange[0]);
        EXPECT_DOUBLE_EQ(r.Top5Change[0], row.top5level);
        EXPECT_EQ(r.InstChange[5], 0);
        EXPECT_TRUE(r.InstChange == stats["rb2410"].InstChange) << "codes of one product match";
        EXPECT_TRUE(r.Top10Change == stats["rb2410"].Top10Change);
    }
}

TEST_F(XhqStatsTest, FallingPositionInThousands)
{
    std::mutex fl, cl;
    TFullsxStore fullsx;
    fullsx["cu"] = makeFullsx(15);
    fullsx["cu"].Institutions[13] = 120000;
    fullsx["cu"].Institutions[14] = 95000;
    TCc10Store cc10;
    TXhqStats stats;
    CalcPositionChanges({"cu2405"}, fullsx, fl, cc10, cl, stats);
    EXPECT_DOUBLE_EQ(stats["cu2405"].InstChange[0], 95);
    EXPECT_DOUBLE_EQ(stats["cu2405"].InstChange[1], -25);
}

TEST_F(XhqStatsTest, RaggedSeriesIsLoggedWithItsProductKey)
{
    std::mutex fl, cl;
    TFullsxStore fullsx;
    fullsx["al"] = makeFullsx(15);
    fullsx["al"].PrivateFunds.pop_back();
    TCc10Store cc10;
    TXhqStats stats;
    CalcPositionChanges({"al2405"}, fullsx, fl, cc10, cl, stats);
    QFile f(QString::fromStdString(logPath));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<main - Thread keepnew >  12 al"));
}

} // namespace