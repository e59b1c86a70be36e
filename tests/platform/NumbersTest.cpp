/*
 * Formats doubles by pattern and parses numbers from text, mostly from tables of input and
 * expected result. The pattern rows run twice, once for the function that returns a string and
 * once for the one that fills a buffer, so both must give the same text. Further tests cover very
 * long texts, the empty pattern, the limits of int and a locale with a decimal comma.
 */
#include "platform/Numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>

namespace {
struct FormatRow {
    const char *pattern;
    double value;
    const char *expected;
};
// Patterns hold up to three sections split by semicolons: positive, negative and zero. The value
// is rounded before the section is settled, so 0.004 with two decimals counts as zero and gives
// nil, and -0.001 loses its minus sign. An empty third section falls back to the first. 2.675 is
// stored slightly below its decimal form, yet gives 2.68 because rounding works on the decimal
// digits.
const FormatRow formatRows[] = {
    {"0.00", 3.14159, "3.14"},
    {"0.00", 2.675, "2.68"}, // halves away from zero on the decimal form
    {"0.00", -1.005, "-1.01"},
    {"0.00", -0.001, "0.00"},
    {"0.00", 0, "0.00"},
    {"0", 1234.5, "1235"},
    {"0", -0.4, "0"},
    {"0.0", 12, "12.0"},
    {"+0.00;-0.00", 1.5, "+1.50"},
    {"+0.00;-0.00", -1.5, "-1.50"},
    {"+0.00;-0.00", 0, "+0.00"},
    {"+0.00;-0.00;", 0, "+0.00"},
    {"+0.00%;-0.00%", 2.345, "+2.35%"},
    {"+0.00%;-0.00%", -2.345, "-2.35%"},
    {"0.00%", 12.5, "12.50%"}, // the value is already in percent
    {"0.00;-0.00", -3, "-3.00"},
    {"###0.0", 1234.56, "1234.6"},
    {"###0.0", 0.04, "0.0"},
    {"###0", 0.4, "0"},
    {"###0.#", 5, "5"},
    {"###0.#", 5.25, "5.3"},
    {"###0.00", 7.1, "7.10"},
    {",0", 1234567, "1,234,567"},
    {",0", 999, "999"},
    {",0;-,0", -1234567, "-1,234,567"},
    {"#,##0.00", 1234.5, "1,234.50"},
    {"0000", 42, "0042"},
    {"000000", 7, "000007"},
    {"0.00", 1e15, "1000000000000000.00"},
    {"0.00", 0.0001234, "0.00"},
    {"\"合\"0", 5, "合5"},
    // A carry out of the first digit, the smallest double, more decimals than the 15 digits hold.
    {"0.00", 99999.995, "100000.00"},
    {"0", 9.5, "10"},
    {"0", 999999.5, "1000000"},
    {"0", 0.5, "1"},
    {"0", -0.5, "-1"},
    {"0", 1e-300, "0"},
    {"0.00", 5e-324, "0.00"},
    {"0.#####", 5e-324, "0"},
    {"", 5e-324, "4.94065645841247E-324"},
    {"0.00000000000000000000", 0.1, "0.10000000000000000000"},
    {"0.#########################", 0.1, "0.1"},
    {",0", 1e21, "1,000,000,000,000,000,000,000"},
    {"0000.0", 0.05, "0000.1"},
    {"00.0#", 1.005, "01.01"},
    {"#,##0.00;(#,##0.00);\"nil\"", -1234.567, "(1,234.57)"},
    {"#,##0.00;(#,##0.00);\"nil\"", 0.004, "nil"},
};
class FormatFloat : public ::testing::TestWithParam<FormatRow> {};
} // namespace

TEST_P(FormatFloat, Row)
{
    const auto &r = GetParam();
    EXPECT_EQ(vt::formatFloat(r.pattern, r.value), r.expected) << "pattern " << r.pattern << " value " << r.value;
}
// Into a buffer: the whole length is returned and the buffer holds what fits of the same text.
TEST_P(FormatFloat, IntoABuffer)
{
    const auto &r = GetParam();
    const std::string expected = r.expected;
    // Large enough for the longest expected text in the table, so this call is never cut.
    char fits[64];
    const size_t n = vt::formatFloatTo(fits, sizeof fits, r.pattern, r.value);
    // Must stop the test on a mismatch, since n is used as the length to read from the buffer on
    // the next line.
    ASSERT_EQ(n, expected.size()) << "pattern " << r.pattern << " value " << r.value;
    EXPECT_EQ(std::string(fits, n), expected) << "pattern " << r.pattern << " value " << r.value;
    // Four bytes, of which only three are offered; the last one keeps its x to show a write past
    // the end. For 3.14 the buffer gets 3.1 and the result is still 4.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(vt::formatFloatTo(small, 3, r.pattern, r.value), expected.size());
    // Short results such as 0 fill fewer than three bytes, so only the part that was written is
    // compared.
    EXPECT_EQ(std::string(small, std::min<size_t>(3, n)), expected.substr(0, 3)) << "pattern " << r.pattern;
    EXPECT_EQ(small[3], 'x') << "pattern " << r.pattern; // nothing past the size given
}
INSTANTIATE_TEST_SUITE_P(Patterns, FormatFloat, ::testing::ValuesIn(formatRows));

// Texts longer than a stack buffer: 309 integer digits, their separators, and long literals.
TEST(Numbers, LongTextsWhole)
{
    const std::string digits = "1" + std::string(308, '0');
    EXPECT_EQ(vt::formatFloat("0.00", 1e308), digits + ".00");
    EXPECT_EQ(vt::formatFloat("0.00", -1e308), "-" + digits + ".00");
    // 309 digits make 103 groups of three, with 102 separators between them.
    EXPECT_EQ(vt::formatFloat(",0", 1e308).size(), 309u + 102u);
    const std::string word(100, 'w');
    EXPECT_EQ(vt::formatFloat("'" + word + "'0", 7), word + "7");
    EXPECT_EQ(vt::formatFloat("0." + std::string(80, '0'), 0.5), "0.5" + std::string(79, '0'));
}

TEST(Numbers, EmptyPatternIsGeneralForm)
{
    // The sum is slightly above 0.3 as a double; the general form rounds to 15 significant digits,
    // which hides the difference.
    EXPECT_EQ(vt::formatFloat("", 0.1 + 0.2), "0.3");
    EXPECT_EQ(vt::formatFloat("", 1234.5), "1234.5");
    EXPECT_EQ(vt::formatFloat("", -2), "-2");
    EXPECT_EQ(vt::floatToStr(1e20), "1E20");
}

namespace {
struct ParseRow {
    const char *text;
    bool ok;
    double value;
};
// Spaces around a number are accepted, but a tab, a thousands separator or a space inside is not.
// Overflow is a failure, while 1e-999 is too small for a double and reads as 0.
const ParseRow parseRows[] = {
    {"1", true, 1},      {" 12.5 ", true, 12.5}, {"+3", true, 3},      {"-0.5", true, -0.5}, {".5", true, 0.5},
    {"5.", true, 5},     {"1e3", true, 1000},    {"1E-2", true, 0.01}, {"2e+2", true, 200},  {"", false, 0},
    {" ", false, 0},     {"abc", false, 0},      {"1,000", false, 0},  {"1.2.3", false, 0},  {"e5", false, 0},
    {"1e", false, 0},    {"--1", false, 0},      {"+-1", false, 0},    {"1 2", false, 0},    {"\t1", false, 0},
    {"1e999", false, 0}, {"1e-999", true, 0},    {".", false, 0},      {"0x10", false, 0},   {"inf", false, 0},
    {"nan", false, 0},
};
class ParseDouble : public ::testing::TestWithParam<ParseRow> {};
} // namespace

TEST_P(ParseDouble, Row)
{
    const auto &r = GetParam();
    // No row has this value, so finding it afterwards proves that a failed parse left the output
    // alone.
    double v = -99;
    EXPECT_EQ(vt::tryParseDouble(r.text, v), r.ok) << '"' << r.text << '"';
    if (r.ok)
        EXPECT_DOUBLE_EQ(v, r.value) << '"' << r.text << '"';
    else
        EXPECT_EQ(v, -99) << '"' << r.text << '"';
}
INSTANTIATE_TEST_SUITE_P(Texts, ParseDouble, ::testing::ValuesIn(parseRows));

TEST(Numbers, LocaleChangesNothing)
{
    // A comma-decimal locale must not change reading or writing.
    const char *set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // If the locale is not installed, setlocale() returns null and changes nothing, and the checks
    // run under the current one.
    double v = 0;
    EXPECT_TRUE(vt::tryParseDouble("1.5", v));
    EXPECT_EQ(v, 1.5);
    EXPECT_EQ(vt::formatFloat("0.00", 1.5), "1.50");
    EXPECT_EQ(vt::floatToStr(2.25), "2.25");
    // The locale belongs to the whole process and would stay in force for later tests.
    if (set)
        std::setlocale(LC_ALL, "C");
}

TEST(Numbers, IntegerParse)
{
    int v = 0;
    EXPECT_TRUE(vt::tryParseInt(" -42 ", v));
    EXPECT_EQ(v, -42);
    EXPECT_TRUE(vt::tryParseInt("+7", v));
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(vt::tryParseInt("4.2", v));
    // One above the largest 32-bit int: refused, not wrapped to a negative number.
    EXPECT_FALSE(vt::tryParseInt("2147483648", v));
    EXPECT_FALSE(vt::tryParseInt("", v));
    EXPECT_EQ(vt::intToStr(-15), "-15");
}
