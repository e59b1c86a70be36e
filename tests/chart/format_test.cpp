/*
 * Checks number-to-text conversion with two tables of rows, each fed to one parameterized test
 * that compares the whole result string. The first gives chartFormatFloat a pattern and a value;
 * the second gives shorterNumberText a text and a limit on its length. Values that are not finite,
 * or are huge, have a test of their own. The rows share no state, so they can be added or
 * reordered freely.
 */
#include "tests/support/CaseName.h"
#include "chart/ChartFormat.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>

namespace {

struct FormatRow {
    const char *name;
    const char *pattern;
    double value;
    const char *expected;
};

// A percent sign does not scale the value: 3.3333 gives +3.33%. 2.005 has no exact double, so
// 2.005001 keeps clear of the tie, while 2.5 is exact and tells rounding away from zero (3) from
// rounding to even (2).
const FormatRow kRows[] = {
    {"price no decimals", "0", 3512.4, "3512"},
    {"price one decimal", "0.0", 3512.46, "3512.5"},
    {"price two decimals", "0.00", 2.005001, "2.01"},
    {"indicator negative", "0.00", -1.234, "-1.23"},
    {"optional decimals trimmed", "###0.#", 12.0, "12"},
    {"optional decimal kept", "###0.#", 12.34, "12.3"},
    {"optional integer zero", "#.##", 0.5, ".5"},
    {"thousands", "#,##0", 1234567, "1,234,567"},
    {"percent plus", "+0.00%;-0.00%", 3.3333, "+3.33%"},
    {"percent minus section", "+0.00%;-0.00%", -2.5, "-2.50%"},
    {"percent zero takes plus", "+0.00%;-0.00%", 0.0, "+0.00%"},
    {"empty zero section", "+0.00;-0.00;", 0.0, "+0.00"},
    {"tiny negative rounds to zero", "+0.00;-0.00", -0.001, "+0.00"},
    {"zero section used", "0.0;-0.0;'zero'", 0.0, "zero"},
    {"quoted literal", "0'手'", 15, "15手"},
    {"volume", "0", 0.4, "0"},
    {"half rounds away from zero", "0", 2.5, "3"},
    {"thousands from a leading comma", ",0", 1234567, "1,234,567"},
};

class FormatTable : public ::testing::TestWithParam<FormatRow> {};

TEST_P(FormatTable, Formats)
{
    const FormatRow &r = GetParam();
    // Both sides are compared as UTF-8 bytes, which lets rows hold literals such as 手.
    EXPECT_EQ(chartFormatFloat(QString::fromUtf8(r.pattern), r.value).toStdString(), r.expected) << r.name;
}

INSTANTIATE_TEST_SUITE_P(Patterns, FormatTable, ::testing::ValuesIn(kRows), vttest::CaseName());

TEST(Format, NonFiniteValuesGiveMarkersNotGarbage)
{
    EXPECT_EQ(chartFormatFloat("0.00", std::nan("")), "NAN");
    EXPECT_EQ(chartFormatFloat("0.00", std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(chartFormatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
    // 301 integer digits, the point and two decimals make 304.
    EXPECT_EQ(chartFormatFloat("0.00", 1e300).size(), 304); // no truncation or crash on huge values
}

} // namespace

namespace {

struct ShorterRow {
    const char *name;
    const char *text;
    // Counted in UTF-16 units, so 万 and 亿 take one each.
    int room; // the widest form accepted, in characters
    const char *expected;
};

// Each room rules out the longer forms: 1742.786 still has 8 characters without its comma, so a
// room of 7 costs one decimal and gives 1742.79.
const ShorterRow kShorter[] = {
    {"separators go first", "-17,584.395", 10, "-17584.395"},
    {"then decimals, rounded", "1,742.786", 7, "1742.79"},
    {"down to none", "14688.5", 5, "14689"},
    {"a sign and a suffix stay", "+12.34%", 5, "+12%"},
    {"ten thousands in 万", "1234567", 6, "123.5万"},
    {"hundreds of millions in 亿", "-123456789", 5, "-1.2亿"},
    {"a prefix stays", "总 122769", 7, "总 12.3万"},
    {"nothing fits", "123456", 1, ""},
    {"not a number", "开盘", 1, ""},
};

class ShorterNumber : public ::testing::TestWithParam<ShorterRow> {};

TEST_P(ShorterNumber, GivesTheFirstFormThatFits)
{
    const ShorterRow &r = GetParam();
    const QString got = shorterNumberText(QString::fromUtf8(r.text), [&](const QString &s) { return s.size() <= r.room; });
    EXPECT_EQ(got.toStdString(), r.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ShorterNumber, ::testing::ValuesIn(kShorter), vttest::CaseName());

} // namespace
