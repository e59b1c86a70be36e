// The divergence lines' newest values stepped on from pass to pass are those of CalcBlLines over
// the whole series, bit for bit, through the events of a live session.
#include "analytics/Bltail.h"
#include "analytics/Kformula.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace {

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Two money columns as the store holds them, and the tail stepped over them.
struct Session {
    TSeries m1, m3;
    TBlTail tail;
    std::mt19937_64 rng{7};
    int steps = 0;
    int wholePasses = 0; // passes that read every bar

    double move(double scale) { return std::normal_distribution<double>(0, scale)(rng); }
    void append(double jump = 1)
    {
        const double a = m1.empty() ? 1e6 : m1.back(), b = m3.empty() ? -2e5 : m3.back();
        m1.push_back(std::round(a + move(5000 * jump)));
        m3.push_back(std::round(b + move(800 * jump)));
    }
    void replaceNewest(double jump = 1)
    {
        m1.back() = std::round(m1.back() + move(3000 * jump));
        m3.back() = std::round(m3.back() + move(500 * jump));
    }
    // One pass: the bars the tail asks for, the whole series when it finds its bars rewritten.
    TBlNewest pass()
    {
        const size_t n = m1.size();
        const size_t from = tail.FirstNeeded(n);
        if (auto v = tail.Step(m1.data() + from, m3.data() + from, from, n)) {
            wholePasses += from == 0;
            return *v;
        }
        ++wholePasses;
        return *tail.Step(m1.data(), m3.data(), 0, n);
    }
    // Steps the tail and compares with the whole computation; false (with a message) on a difference.
    ::testing::AssertionResult check()
    {
        ++steps;
        const TBlNewest got = pass();
        const TBlLines whole = TKFormula().CalcBlLines(m1, m3);
        const TBlNewest want{whole.SuperLargeChange.back(), whole.RetailChange.back(), whole.Divergence.back()};
        if (sameBits(got.SuperLarge, want.SuperLarge) && sameBits(got.Retail, want.Retail) &&
            sameBits(got.Divergence, want.Divergence))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "pass " << steps << " over " << m1.size() << " bars: " << got.SuperLarge << " " << got.Retail << " "
               << got.Divergence << " instead of " << want.SuperLarge << " " << want.Retail << " " << want.Divergence;
    }
};

struct Case {
    std::string name;
    std::function<void(Session &)> run; // events, each followed by check()
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class BlTailTest : public ::testing::TestWithParam<Case> {};

TEST_P(BlTailTest, SameBitsAsTheWholeSeries)
{
    Session s;
    GetParam().run(s);
}

// Each case checks after every event and stops at the first difference.
#define CHECKED(s) ASSERT_TRUE((s).check())

const Case kCases[] = {
    {"grows_bar_by_bar_through_three_average_blocks",
     [](Session &s) {
         for (int i = 0; i < 800; ++i) {
             s.append();
             CHECKED(s);
             s.replaceNewest(); // the running minute moves twice before the next one starts
             CHECKED(s);
             s.replaceNewest();
             CHECKED(s);
         }
         EXPECT_EQ(s.wholePasses, 4 * 3 - 2) << "only the passes over the first four bars read them all";
     }},
    {"newest_bar_sets_new_extremes",
     [](Session &s) {
         for (int i = 0; i < 300; ++i)
             s.append();
         CHECKED(s);
         for (int i = 0; i < 40; ++i) {
             s.replaceNewest(60); // far past the range of every bar before: the scale moves
             CHECKED(s);
             s.append(i % 2 ? 40 : 0.1);
             CHECKED(s);
         }
     }},
    // The scale the last step's sums were formed at goes and comes back: a running bar far past the
    // range, then back inside it, then the next minute.
    {"newest_bar_leaves_the_range_and_comes_back",
     [](Session &s) {
         for (int i = 0; i < 290; ++i)
             s.append();
         CHECKED(s);
         for (int i = 0; i < 30; ++i) {
             const double m1 = s.m1.back(), m3 = s.m3.back();
             s.replaceNewest(60);
             CHECKED(s);
             s.m1.back() = m1;
             s.m3.back() = m3;
             CHECKED(s);
             s.replaceNewest(0.2);
             CHECKED(s);
             s.append(i % 3 ? 0.5 : 50);
             CHECKED(s);
         }
     }},
    {"flat_lines_take_the_fixed_scale",
     [](Session &s) {
         for (int i = 0; i < 270; ++i) {
             s.m1.push_back(5e5);
             s.m3.push_back(-1e5);
             CHECKED(s);
         }
         s.m1.back() += 0.001; // still under the smallest range
         CHECKED(s);
         s.m1.push_back(5e5 + 40);
         s.m3.push_back(-1e5);
         CHECKED(s);
     }},
    {"a_long_history_then_a_session",
     [](Session &s) {
         for (int i = 0; i < 3000; ++i)
             s.append();
         CHECKED(s);
         for (int i = 0; i < 600; ++i) {
             s.append();
             CHECKED(s);
             s.replaceNewest();
             CHECKED(s);
         }
     }},
    {"feed_pauses_and_brings_several_bars",
     [](Session &s) {
         for (int i = 0; i < 250; ++i)
             s.append();
         CHECKED(s);
         for (int k = 1; k < 30; ++k) {
             for (int i = 0; i < k; ++i)
                 s.append();
             CHECKED(s);
         }
     }},
    {"reload_rewrites_older_bars",
     [](Session &s) {
         for (int i = 0; i < 400; ++i)
             s.append();
         CHECKED(s);
         s.m1[100] += 1e6; // a reload told to the tail
         s.tail.Forget();
         CHECKED(s);
         s.append();
         CHECKED(s);
         s.m3[s.m3.size() - 2] -= 7000; // the last settled bar rewritten, the tail not told
         const int whole = s.wholePasses;
         CHECKED(s);
         EXPECT_EQ(s.wholePasses, whole + 1) << "the tail found its carried bar changed";
         s.m1.resize(200); // a shorter series after a reload
         s.m3.resize(200);
         s.tail.Forget();
         CHECKED(s);
         s.append();
         CHECKED(s);
     }},
    {"short_series",
     [](Session &s) {
         for (int i = 0; i < 8; ++i) {
             s.append();
             CHECKED(s);
             s.replaceNewest();
             CHECKED(s);
         }
     }},
    {"money_holding_nan_or_infinity",
     [](Session &s) {
         for (int i = 0; i < 300; ++i)
             s.append();
         CHECKED(s);
         s.m3.back() = std::numeric_limits<double>::quiet_NaN();
         CHECKED(s);
         s.append();
         CHECKED(s);
         s.m1[10] = std::numeric_limits<double>::infinity();
         s.tail.Forget();
         CHECKED(s);
         s.m1[10] = 1e6;
         s.m3[299] = 1;
         s.tail.Forget();
         CHECKED(s);
         s.append();
         CHECKED(s);
     }},
};

INSTANTIATE_TEST_SUITE_P(Sessions, BlTailTest, ::testing::ValuesIn(kCases), vttest::CaseName{});

} // namespace
