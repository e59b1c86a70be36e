// Series and signal helpers: slope projection, run detectors, FILTER, BACKSET, extremes.
#include "common/Commseries.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <string>

namespace {

// NaN compares unequal even to itself, so rows that expect it are checked through std::isnan and
// never with EXPECT_EQ.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The sizes are asserted first because the loop indexes got by want's length. A failed ASSERT_EQ
// leaves only this helper, so the caller goes on to its next row. A NaN in got where want holds a
// number fails too, since EXPECT_NEAR cannot be met by NaN.
void expectSeries(const TSeries &got, const TSeries &want, const std::string &row)
{
    ASSERT_EQ(got.size(), want.size()) << row;
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << row << " bar " << i;
        else
            EXPECT_NEAR(got[i], want[i], 1e-12) << row << " bar " << i;
    }
}

struct SlopeRow {
    const char *name;
    TSeries x;
    int n, i;
    double want;
};

TEST(Commseries, LinearSlopeAt)
{
    // The slope is the least-squares one over the last n bars, per bar: for 1,2,4 the offsets
    // -1,0,1 give (4 - 1) / 2 = 1.5, and with n=2 it is 4 - 2 = 2. A window of one value, n of
    // zero and an index outside the series all give 0.
    const SlopeRow rows[] = {
        {"1,2,4 n=3 at 2", {1, 2, 4}, 3, 2, 1.5}, {"1,2,4 n=2 at 2", {1, 2, 4}, 2, 2, 2},
        {"one value window", {1, 2, 4}, 3, 0, 0}, {"empty", {}, 3, 0, 0},
        {"n zero", {1, 2, 4}, 0, 2, 0},           {"index past end", {1, 2, 4}, 3, 3, 0},
        {"negative index", {1, 2, 4}, 3, -1, 0},  {"flat", {5, 5, 5, 5}, 4, 3, 0},
    };
    for (const SlopeRow &r : rows)
        EXPECT_NEAR(LinearSlopeAt(r.x, r.n, r.i), r.want, 1e-12) << r.name;
    // Kept out of the table because EXPECT_NEAR cannot match an expected NaN.
    EXPECT_TRUE(std::isnan(LinearSlopeAt({1, NaN, 4}, 3, 2)));
}

struct SeriesRow {
    const char *name;
    TSeries got, want;
};

TEST(Commseries, SlopeLine)
{
    // Each bar is its value plus slope times (n - 1). With n=3, bar 1 sees only 1,2 and gives 2 +
    // 1 * 2 = 4, and bar 2 gives 4 + 1.5 * 2 = 7. With n=1 the factor is 0, which leaves a copy.
    const SeriesRow rows[] = {
        {"slope 1,2,4 n=3", CalcSlopeLine({1, 2, 4}, 3), {1, 4, 7}},
        {"slope n=1 copies", CalcSlopeLine({1, 2, 4}, 1), {1, 2, 4}},
        {"slope empty", CalcSlopeLine({}, 3), {}},
        // a NaN makes every bar whose window holds it NaN, and only those
        {"slope NaN window", CalcSlopeLine({1, 2, NaN, 4, 5, 6, 7}, 2), {1, 3, NaN, NaN, 6, 7, 8}},
    };
    for (const SeriesRow &r : rows)
        expectSeries(r.got, r.want, r.name);
}

// backSet chooses BACKSET over FILTER for the row; n is passed on as it stands, negative values
// included.
struct SignalRow {
    const char *name;
    bool backSet;
    TSeries x;
    int n;
    TSeries want;
};

// FILTER and BACKSET, each returned, written into a line holding other values and other bars,
// and written over its own input.
TEST(Commseries, FilterBackSet)
{
    // With a signal at bar 1, bar + n no longer fits an int, so these rows fail if the reach is
    // computed in int without a bound.
    const int huge = std::numeric_limits<int>::max();
    // FILTER keeps a signal and silences the n bars after it: n=2 over four signals keeps bars 0
    // and 3. BACKSET counts the signal bar in its n, so n=2 at bar 3 marks bars 2 and 3. Signals
    // are met from the end backwards: with n=3 the one at bar 3 marks 1 to 3, and the signal at
    // bar 1 inside that stretch marks nothing more, or bar 0 would be set. A negative n gives all
    // zeros for both.
    const SignalRow rows[] = {
        {"filter n=2", false, {1, 1, 1, 1}, 2, {1, 0, 0, 1}},
        {"filter n=0", false, {1, 1, 1, 1}, 0, {1, 1, 1, 1}},
        {"filter n<0", false, {1, 1, 1, 1}, -1, {0, 0, 0, 0}},
        {"filter NaN no signal", false, {NaN, 0, 2}, 1, {0, 0, 1}},
        {"filter reach past the end", false, {0, 1, 1, 1}, huge, {0, 1, 0, 0}},
        {"filter signals after a stretch", false, {1, 1, 0, 1, 1, 0, 0, 2}, 1, {1, 0, 0, 1, 0, 0, 0, 1}},
        {"filter empty", false, {}, 3, {}},
        {"backset n=2", true, {0, 0, 0, 1}, 2, {0, 0, 1, 1}},
        {"backset skips inside stretch", true, {0, 1, 0, 1}, 3, {0, 1, 1, 1}},
        {"backset stops at bar 0", true, {0, 0, 0, 1}, 10, {1, 1, 1, 1}},
        {"backset n=0 marks signals", true, {1, 0, 1}, 0, {1, 0, 1}},
        {"backset n<0", true, {1, 1}, -2, {0, 0}},
        {"backset reach past bar 0", true, {0, 0, 1, 0}, huge, {1, 1, 1, 0}},
        {"backset NaN no signal", true, {1, 0, NaN, -1, 0}, 1, {1, 0, 0, 0, 0}},
        {"backset stretches apart", true, {0, 0, 1, 0, 0, 1, 0}, 2, {0, 1, 1, 0, 1, 1, 0}},
        {"backset empty", true, {}, 2, {}},
    };
    for (const SignalRow &r : rows) {
        const std::string name = r.name;
        // Both parameters are references, so passing one series twice really makes input and
        // output the same memory.
        auto into = [&](const TSeries &x, TSeries &out) {
            if (r.backSet)
                BackSetSeriesInto(x, r.n, out);
            else
                FilterSeriesInto(x, r.n, out);
        };
        expectSeries(r.backSet ? BackSetSeries(r.x, r.n) : FilterSeries(r.x, r.n), r.want, name);
        // Three bars too many, all 7: the call has to set the length and write the zeros as well
        // as the ones, or old values show through.
        TSeries other(r.x.size() + 3, 7.0);
        into(r.x, other);
        expectSeries(other, r.want, name + " into another line");
        // In place, a result written too early would be read back as a signal.
        TSeries self = r.x;
        into(self, self);
        expectSeries(self, r.want, name + " in place");
    }
}

// A long slope line agrees with the direct per-bar definition (no drift over many blocks).
TEST(Commseries, SlopeLineMatchesDirectSlopeOnLongSeries)
{
    // Long and at a level near 3000, so rounding that piled up from bar to bar would show against
    // the slopes computed afresh.
    TSeries x(5000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 3000 + 50 * std::sin(double(i) / 37) + double(i % 7);
    const TSeries line = CalcSlopeLine(x, 21);
    // Bars 0, 1 and 5 have windows still filling, 20 is the first full one, and 21, 22, 41 and 42
    // lie around multiples of the window length. The factor 20 is n - 1.
    for (int i : {0, 1, 5, 20, 21, 22, 41, 42, 2500, 4999})
        EXPECT_NEAR(line[size_t(i)], x[size_t(i)] + LinearSlopeAt(x, 21, i) * 20, 1e-8) << "bar " << i;
}

struct RunRow {
    const char *name;
    TStates states;
    std::vector<bool> high, low;
};

TEST(Commseries, RunDetectors)
{
    // The bar that opens a run belongs to it, the bar that closes it does not. In the first row 6
    // opens at bar 1, 5 and 4 keep it open, 3 ends it, and the last 6 opens another; the leading 5
    // opens nothing.
    const RunRow rows[] = {
        {"high opens on 6, closes below 4", {5, 6, 5, 4, 3, 6}, {0, 1, 1, 1, 0, 1}, {0, 0, 0, 0, 0, 0}},
        {"no 6, no run", {4, 5, 4}, {0, 0, 0}, {0, 0, 0}},
        {"low opens on 0, closes at 3", {1, 0, 2, 1, 3, 0}, {0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 1}},
        {"empty", {}, {}, {}},
    };
    for (const RunRow &r : rows) {
        EXPECT_EQ(FlagHighRuns(r.states), TFlags(r.high)) << r.name;
        EXPECT_EQ(FlagLowRuns(r.states), TFlags(r.low)) << r.name;
    }
}

// Both extremes against a plain pass in bar order, over lengths that end in every lane and
// leave a tail, with NaNs and equal zeros of either sign in different lanes.
TEST(Commseries, Extremes)
{
    EXPECT_EQ(SeriesMax({}), 0);
    EXPECT_EQ(SeriesMin({}), 0);
    // A NaN at bar 0 stays the result because no comparison with it is true; a later NaN is passed
    // over for the same reason.
    EXPECT_TRUE(std::isnan(SeriesMax({NaN, 5})));
    EXPECT_EQ(SeriesMax({5, NaN, 7}), 7);
    EXPECT_EQ(SeriesMin({5, NaN, 3, 4}), 3);
    const double inf = std::numeric_limits<double>::infinity();
    const TSeries rows[] = {
        {3},
        {NaN, 1, 2, 3, 4, 5, 6},
        {2, NaN, NaN, NaN, NaN, 1, 9, NaN},
        {0.0, -0.0, 0.0, -0.0, 0.0},
        {-0.0, 0.0, -0.0, 0.0, -0.0, 0.0},
        {1, 2, 0.0, -0.0, 3, -0.0, 0.0},
        {-1, -2, -0.0, 0.0, -3, 0.0, -0.0, -4},
        {5, 4, 3, 2, 1, 0.0, 6, 7, -0.0},
        {-inf, 1, inf, 2, NaN},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
        {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
    };
    for (size_t row = 0; row < std::size(rows); ++row) {
        // Every prefix is tried, so each row also covers all its shorter lengths.
        for (size_t len = 1; len <= rows[row].size(); ++len) {
            const TSeries x(rows[row].begin(), rows[row].begin() + ptrdiff_t(len));
            // Strict comparisons from x[0] set the rule: the first of equal values wins, so of 0.0
            // and -0.0 the earlier one keeps its sign.
            double lo = x[0], hi = x[0];
            for (double v : x) {
                if (v < lo)
                    lo = v;
                if (v > hi)
                    hi = v;
            }
            const TSeriesRange r = SeriesMinMax(x);
            const std::string at = "row " + std::to_string(row) + " length " + std::to_string(len);
            EXPECT_EQ(std::isnan(r.Min), std::isnan(lo)) << at;
            EXPECT_EQ(std::isnan(r.Max), std::isnan(hi)) << at;
            // lo and hi start from the same x[0], so one is NaN exactly when the other is, and one
            // test covers both.
            if (!std::isnan(lo)) {
                EXPECT_EQ(r.Min, lo) << at;
                // 0.0 equals -0.0, so only the sign bit tells which zero was kept.
                EXPECT_EQ(std::signbit(r.Min), std::signbit(lo)) << at;
                EXPECT_EQ(r.Max, hi) << at;
                EXPECT_EQ(std::signbit(r.Max), std::signbit(hi)) << at;
            }
        }
    }
}

// The block engine against a plain window loop, over window lengths around the block edges.
TEST(Commseries, BlockWindowSumsAndExtremesMatchPlainLoops)
{
    TSeries x(257);
    // Whole numbers from -50 to 50, so the plain sums below are exact.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = double((i * 7919) % 101) - 50;
    std::vector<double> scratch;
    for (size_t w : {1u, 2u, 3u, 16u, 100u, 256u, 257u}) {
        TSeries sums(x.size()), maxes(x.size());
        // The sums arrive in runs of count bars from base, with c taken off each value, so c times
        // the window's length is added back. The length is cut at the start: with w=3, bar 1 has 2
        // values.
        vtseries::forEachWindowSum<1>(
            x.data(), x.size(), w, scratch, [](size_t, double v, double, double *t) { t[0] = v; },
            [&](size_t base, size_t count, const double *const *s, double c) {
                for (size_t k = 0; k < count; ++k) {
                    const size_t i = base + k, len = std::min(w, i + 1);
                    sums[i] = s[0][k] + c * double(len);
                }
            });
        vtseries::windowExtremes(x.data(), x.size(), w, scratch, maxes.data(), [](double a, double b) { return a > b; });
        for (size_t i = 0; i < x.size(); ++i) {
            double sum = 0, mx = -1e300;
            // Taking min(w, i + 1) first keeps the unsigned start from wrapping below 0: with w=3,
            // bar 1 starts at 0 and bar 5 at 3.
            for (size_t j = i + 1 - std::min(w, i + 1); j <= i; ++j) {
                sum += x[j];
                mx = std::max(mx, x[j]);
            }
            ASSERT_NEAR(sums[i], sum, 1e-9) << "w " << w << " bar " << i;
            // An extreme is one of the inputs, so it must match exactly, while a sum is allowed
            // rounding.
            ASSERT_EQ(maxes[i], mx) << "w " << w << " bar " << i;
        }
    }
}

} // namespace
