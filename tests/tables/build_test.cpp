// The quote and money-flow tables as built today, pinned cell by cell for values where a faster
// build could slip: negative zero, halves on the 15-digit decimal form, values that are not numbers,
// numbers too long for a small buffer, GBK names, contracts missing from the code table.
#include "common/Codetable.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"
#include "tables/Bb.h"
#include "tables/Bbzj.h"
#include "tables/Tablecells.h"
#include "tests/support/CaseName.h"
#include "tests/tables/Ticks.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using tablestest::tick;

// Stands for a price or count with no value. NaN compares unequal to itself, so the tests compare
// numbers as text through bitsOf; a direct EXPECT_EQ on the doubles would fail even where both
// sides are NaN.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A double as its shortest round-trip form: "-0", "nan" and "inf" stay apart from 0.
std::string bitsOf(double v)
{
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // to_chars' error code needs no look. No terminator is written; ptr marks the end.
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string textOf(const QString &t)
{
    // QString takes a null and an empty string as equal, so the dump keeps them apart itself: null
    // stands bare, an empty text shows as a pair of quotes.
    return t.isNull() ? "null" : '"' + t.toStdString() + '"';
}

// Everything a table shows and sorts by: one line per cell.
std::string dump(const vt::GridTable &table)
{
    std::string out;
    for (const vt::GridRow &r : table.rows) {
        out += "row " + r.key + (r.group ? " group" : "") + "\n";
        for (size_t c = 0; c < r.cells.size(); ++c) {
            const vt::GridCell &cell = r.cells[c];
            out += "  " + std::to_string(c) + " " + textOf(cell.text) + " " + bitsOf(cell.number) + " tint" +
                   std::to_string(int(cell.tint));
            // A cell flagged chartBySign is written even when its chart is empty, so losing the
            // flag alone changes the dump.
            if (!cell.chart.empty() || cell.chartBySign) {
                out += cell.chartBySign ? " signed[" : " [";
                // Chart points are floats and are widened before printing, so the dump shows what
                // the float really holds: 2.675 appears as 2.674999952316284 and 1e30 as
                // 1.0000000150474662e+30.
                for (float f : cell.chart)
                    out += bitsOf(double(f)) + " ";
                out += "]";
            }
            out += "\n";
        }
    }
    return out;
}

// Two decimals, none, one, an exchange without a colour, decimals no pattern covers (the general
// form), and a name with a character outside the basic set.
TCodeTable pinCodes()
{
    // The literals here are turned into GBK bytes before parsing. The fifth, sixth and seventh
    // fields are the multiplier, the decimals of a price and the margin as a fraction: cu2407
    // shows 5 and, for 0.07, a margin of 7. There is deliberately no line for the code "gone" that
    // the copies below contain.
    return ParseCodeTable(vt::gbk("sc,cu2407,铜,T,5,2,0.07,0100,0.5\n"
                                  "dc,m2409,豆粕,DP,10,0,0.10,0100,0.5\n"
                                  "dc,y2409,豆油,DY,10,1,0.125,0100,0.5\n"
                                  "xx,zz2409,未知,ZZ,1,0,0.1,0100,0.5\n"
                                  "gc,lc2409,碳酸锂,LC,1E20,3,0.0123456789,0100,0.5\n"));
}

bb::TQuoteCopy pinQuotes()
{
    // Codes, ticks and closes belong together by position: entry i of each describes row i. Adding
    // or moving a code means doing the same in the other two lists and in the expected text of
    // QuoteTable.
    bb::TQuoteCopy c;
    c.codes = {"cu2407", "m2409", "y2409", "zz2409", "lc2409", "gone"};
    c.ticks = {
        tick(2.675, 2.665, 0.125, 1.005, -0.0, -5, 1234567890123.0),
        tick(kNan, 3000, kInf, -kInf, 2.5, 2147483647, kNan),
        tick(1e20, 1e-7, -0.05, 0.05, 0.04, 0, 1.7e308),
        TTickRecord{},
        tick(3650.4567, 3650.4567, 1e300, -1e300, 5e-324, 7, 3),
        tick(-0.125, 0.1 + 0.2, -2.675, 99999.995, 1e-7, 1, 0.5),
    };
    // The empty lists give rows without a chart, which the dump shows by leaving out the brackets.
    // The NaN and the -0.0 must come through to the chart unchanged.
    c.closes = {{1.5f, -0.0f, 3}, {}, {std::numeric_limits<float>::quiet_NaN()}, {}, {1e30f}, {2}};
    return c;
}

bbzj::TFlowCopy pinFlows()
{
    // As in pinQuotes, entry i of codes, ticks and bars makes row i. The last two rows have no
    // bars, so their charts and window cells stay null while the price cells are still worked out.
    bbzj::TFlowCopy c;
    c.codes = {"cu2407", "m2409", "lc2409", "gone"};
    c.ticks = {tick(2.675, 2.665, 0, 0, 0, 0, 0), tick(-0.0, 0, 0, 0, 0, 0, 0), tick(1e300, 1, 0, 0, 0, 0, 0),
               tick(kNan, 3, 0, 0, 0, 0, 0)};
    // The windows read values[12] against values[10], [6] and [0].
    bbzj::TFlowBars ties;
    ties.close = {0, 0.125, 0.25, 0.375, 2.675, 3, 4, 5, 6, 7, 8, 9, 10};
    // The three windows give 0.125 - 0 = 0.125, shown as 0.13; 0.125 - 2.8 = -2.675, shown as
    // -2.68; and 0.125 + 1e15, shown as 1000000000000000.00. The first two are halves that must
    // round away from zero.
    ties.superLarge = {-1e15, 0, 0, 0, 0, 0, 2.8, 0, 0, 0, 0, 0, 0.125};
    // Here the differences are -0.0, -0.004 and -0.006. The first two show as 0.00 with no minus
    // sign and take the tint of a value that is not falling; only the last reaches -0.01 and the
    // falling tint.
    ties.large = {0.006, 0, 0, 0, 0, 0, 0.004, 0, 0, 0, 0.0, 0, -0.0};
    // The newest value is NaN, so all three differences are NaN and show as 0.00.
    ties.retail = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, kNan};
    bbzj::TFlowBars negativeZero;
    // With three bars only the shortest window fits, the last value against the one two before it;
    // the two longer ones stay null. For large that is 2 - inf, shown as 0.00, and for retail 5 -
    // 1e300, written out in full. As chart points 1e300 and -1e300 exceed a float and become inf
    // and -inf.
    negativeZero.close = {-0.0, -0.0, -0.0};
    negativeZero.superLarge = {0.0, -0.0, -0.0};
    negativeZero.large = {kInf, 1, 2};
    negativeZero.retail = {1e300, -1e300, 5};
    c.bars = {ties, negativeZero, {}, {}};
    return c;
}

} // namespace

// Each cell helper for one value: its text and its sort key, bit for bit.
namespace {
// One value put through one helper. The helper is held as a plain function pointer, so the
// wrappers below fix the pattern and leave the double as their only argument.
struct CellCase {
    const char *name;
    vt::GridCell (*make)(double);
    double value;
    std::string text;
    double number;
};
// clang-format off
vt::GridCell fixed2(double v) { return tables::FixedCell("0.00", v); }
vt::GridCell shortest2(double v) { return tables::ShortestCell("0.00", v); }
vt::GridCell shortest1(double v) { return tables::ShortestCell("0.0", v); }
vt::GridCell general(double v) { return tables::ShortestCell("", v); }
vt::GridCell margin(double v) { return tables::ShortestCell("0.######", v); }
// The tint is the caller's choice here; Content is passed because TextAndSortKey expects that tint
// of each case.
vt::GridCell percent(double v) { return tables::PercentCell(v, vt::GridTint::Content); }
vt::GridCell grouped(double v) { return tables::GroupedIntegerCell(v); }
// clang-format on

const std::string k309 = "1" + std::string(308, '0'); // 1e308 written out
// Builds the expected grouping without the code under test. A comma goes before a digit when the
// digits left, itself included, are a multiple of three: "1234567" gets one at six left and at
// three left, giving 1,234,567. The i > 0 test keeps a comma off the front of k309, whose 309
// digits divide evenly. Digits only: a minus sign would be counted as one.
std::string groupedDigits(const std::string &digits)
{
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// Must stay below k309, which it reads while being initialised; within one source file that runs
// from top to bottom. The ties show that rounding works on the 15-digit decimal form: the double
// nearest 2.675 lies slightly under it, yet 2.68 is expected, and 0.1 + 0.2 gives 0.3. The number
// column is the rounded value, not the input, and zero there is positive.
const CellCase cellCases[] = {
    {"fixed negative zero", fixed2, -0.0, "0.00", 0.0},
    {"fixed tiny negative", fixed2, -0.004, "0.00", 0.0},
    {"fixed tie 0.125", fixed2, 0.125, "0.13", 0.13},
    {"fixed tie 2.675", fixed2, 2.675, "2.68", 2.68},
    {"fixed tie -2.675", fixed2, -2.675, "-2.68", -2.68},
    {"fixed tie 1.005", fixed2, 1.005, "1.01", 1.01},
    {"fixed nan", fixed2, kNan, "0.00", 0.0},
    {"fixed inf", fixed2, kInf, "0.00", 0.0},
    {"fixed minus inf", fixed2, -kInf, "0.00", 0.0},
    {"fixed carry", fixed2, 99999.995, "100000.00", 100000.0},
    {"fixed 1e15", fixed2, 1e15, "1000000000000000.00", 1e15},
    {"fixed 1e308", fixed2, 1e308, k309 + ".00", 1e308},
    {"fixed smallest", fixed2, 5e-324, "0.00", 0.0},
    {"shortest negative zero", shortest2, -0.0, "0", 0.0},
    {"shortest tie", shortest2, 0.125, "0.13", 0.13},
    {"shortest trims", shortest2, 12.001, "12", 12.0},
    {"shortest one decimal", shortest1, 3650.46, "3650.5", 3650.5},
    {"shortest one decimal tie", shortest1, -0.05, "-0.1", -0.1},
    {"shortest 1e20", shortest2, 1e20, "100000000000000000000", 1e20},
    {"shortest 1e308", shortest2, -1e308, "-" + k309, -1e308},
    {"general 0.1+0.2", general, 0.1 + 0.2, "0.3", 0.3},
    {"general 1e20", general, 1e20, "1E20", 1e20},
    {"general 1e-7", general, 1e-7, "1E-7", 1e-7},
    {"general negative zero", general, -0.0, "0", 0.0},
    {"general nan", general, kNan, "0", 0.0},
    {"general smallest", general, 5e-324, "4.94065645841247E-324", 4.94065645841247e-324},
    {"margin 7", margin, 0.07 * 100, "7", 7.0},
    {"margin digits", margin, 0.0123456789 * 100, "1.234568", 1.234568},
    {"percent negative zero", percent, -0.0, "0.00%", 0.0},
    {"percent tie", percent, 0.125, "0.13%", 0.13},
    {"percent nan", percent, kNan, "0.00%", 0.0},
    {"grouped", grouped, -1234567.5, "-1,234,568", -1234568.0},
    {"grouped three digits", grouped, -999.4, "-999", -999.0},
    {"grouped negative zero", grouped, -0.4, "0", 0.0},
    {"grouped 1e308", grouped, 1e308, groupedDigits(k309), 1e308},
    {"grouped nan", grouped, kNan, "0", 0.0},
};
// The instantiated cases run as Values/CellPin, so they do not mix with the plain TEST(CellPin,
// ...) tests below, which use no fixture class.
class CellPin : public ::testing::TestWithParam<CellCase> {};
} // namespace

TEST_P(CellPin, TextAndSortKey)
{
    const CellCase &c = GetParam();
    const vt::GridCell cell = c.make(c.value);
    EXPECT_EQ(cell.text.toStdString(), c.text);
    // Compared as text because 0.0 == -0.0 holds for doubles: a negative zero left in the sort key
    // would pass a plain comparison.
    EXPECT_EQ(bitsOf(cell.number), bitsOf(c.number));
    EXPECT_EQ(cell.tint, vt::GridTint::Content);
}
INSTANTIATE_TEST_SUITE_P(Values, CellPin, ::testing::ValuesIn(cellCases), vttest::CaseName());

namespace {
// Values of every size, and the halves and near-halves where a rounding could slip: random doubles
// (17 digits), and decimals of up to 15 digits at and beside the halves of the shown decimals.
const std::vector<double> &roundingValues()
{
    // Built once, on first use, and shared by the tests that walk it: 14 picked values and five
    // for each of the 20000 rounds, 100014 in all.
    static const std::vector<double> values = [] {
        // The fixed seed gives a build the same values on each run, so a failure can be repeated.
        std::mt19937_64 random(7);
        std::vector<double> values = {0.125,
                                      2.675,
                                      1.005,
                                      99999.995,
                                      0.1 + 0.2,
                                      1e15,
                                      9.99e14,
                                      123456789012345.6,
                                      999999999999999.0,
                                      0.005,
                                      -0.005,
                                      0.0049999999999999,
                                      1e-9,
                                      9.9e-10};
        for (int i = 0; i < 20000; ++i) {
            // Powers of ten from 1e-8 to 1e15.
            const double magnitude = std::pow(10.0, double(int(random() % 24)) - 8);
            // The shift keeps 53 random bits, as many as a double holds exactly. Divided by 2^53
            // they lie in [0, 1), so v lies between minus and plus half the magnitude.
            const double v = (double(random() >> 11) / double(1ull << 53) - 0.5) * magnitude;
            values.push_back(v);
            // Whole thousandths: v = 1.2344 gives k = 1234, and both of the next two lines then
            // aim at 1.2345. Their arithmetic rounds differently, so the two doubles may differ in
            // the last bit.
            const double k = std::round(v * 1000);
            values.push_back(k / 1000 + 0.0005); // a half at the third decimal
            values.push_back((k + 0.5) / 1000);  // the same reached another way
            // One step nearer zero than k/1000 + 0.005. Where k is a multiple of ten this sits
            // just short of a half of the second decimal: k = 1230 gives the double next below
            // 1.235.
            values.push_back(std::nextafter(k / 1000 + 0.005, 0.0));
            // A whole number of up to 15 digits divided by 1 to 1e15, so a decimal with no more
            // digits than the rounding form keeps.
            values.push_back(double(int64_t(random() % 1000000000000000ull)) / std::pow(10.0, double(random() % 16)));
        }
        return values;
    }();
    return values;
}
} // namespace

// The sort key is the shown text read back as a number: bit for bit what the decimal parser reads.
TEST(CellPin, SortKeyIsTheShownTextParsed)
{
    struct Maker {
        const char *name;
        vt::GridCell (*make)(double);
    } makers[] = {{"fixed 0.00", fixed2}, {"shortest 0.00", shortest2}, {"shortest 0.0", shortest1},
                  {"general", general},   {"margin", margin},           {"percent", percent},
                  {"grouped", grouped}};
    // The assertions end the test at the first mismatch; with seven makers and over 100000 values,
    // EXPECT could flood the log.
    for (const Maker &m : makers)
        for (double v : roundingValues()) {
            const vt::GridCell cell = m.make(v);
            std::string text = cell.text.toStdString();
            // Grouping commas and the percent sign are decoration the number parser is not given.
            // The key of a percent cell stays in percent: "0.13%" sorts by 0.13, not 0.0013.
            std::erase(text, ',');
            std::erase(text, '%');
            double parsed = 0;
            ASSERT_TRUE(vt::tryParseDouble(text, parsed)) << m.name << " " << text;
            if (parsed == 0)
                parsed = 0.0; // no "-0" is shown, nor sorted by
            ASSERT_EQ(bitsOf(cell.number), bitsOf(parsed)) << m.name << " " << bitsOf(v) << " shows " << text;
        }
}

// The price and money patterns' texts are what the pattern writes, character for character.
TEST(CellPin, FixedTextIsWhatThePatternWrites)
{
    // formatFloat is the reference here, so this test shows that FixedCell agrees with it, while
    // the literal texts in cellCases pin what the result should be.
    for (const char *pattern : {"0", "0.0", "0.00"})
        for (double v : roundingValues())
            ASSERT_EQ(tables::FixedCell(pattern, v).text.toStdString(), vt::formatFloat(pattern, v))
                << pattern << " " << bitsOf(v);
}

TEST(BuildPin, QuoteTable)
{
    // Each line is column, text, sort key, tint and chart. Some cells come from several values: in
    // y2409 column 10 is (0.05 - 0.04) / 0.04 * 100 = 25, and in lc2409 column 15 is 7 / 3 = 2.33,
    // volume over open interest. The tint follows the unrounded price: the low of y2409, 0.04,
    // shows as 0 at one decimal but is tinted as above the reference of 1e-7. The text starts
    // right after the opening parenthesis and ends with a newline, as dump writes it.
    const std::string expected = R"(row cu2407
  0 null nan tint4
  1 "cu2407" nan tint0
  2 "铜2407" nan tint0
  3 null nan tint0 [1.5 -0 3 ]
  4 "2.68" 2.68 tint1
  5 "0.01" 0.01 tint1
  6 "0.38%" 0.38 tint1
  7 "--" nan tint3
  8 "1,234,567,890,123" 1234567890123 tint3
  9 "2.67" 2.67 tint0
  10 "--" nan tint3
  11 "上期所" nan tint0
  12 "0.13" 0.13 tint2
  13 "1.01" 1.01 tint2
  14 "--" nan tint0
  15 "--" nan tint0
  16 "5" 5 tint0
  17 "7" 7 tint0
  18 "T" nan tint0
row m2409
  0 null nan tint6
  1 "m2409" nan tint0
  2 "豆粕2409" nan tint0
  3 null nan tint0
  4 "--" nan tint0
  5 "--" nan tint0
  6 "--" nan tint0
  7 "2147483647" 2147483647 tint3
  8 "--" nan tint3
  9 "3000" 3000 tint0
  10 "--" nan tint3
  11 "大商所" nan tint0
  12 "0" 0 tint2
  13 "--" nan tint0
  14 "3" 3 tint2
  15 "--" nan tint0
  16 "10" 10 tint0
  17 "10" 10 tint0
  18 "DP" nan tint0
row y2409
  0 null nan tint6
  1 "y2409" nan tint0
  2 "豆油2409" nan tint0
  3 null nan tint0 [nan ]
  4 "100000000000000000000" 1e+20 tint1
  5 "100000000000000000000" 1e+20 tint1
  6 "100000000000000000000000000000.00%" 1e+29 tint1
  7 "--" nan tint3
  8 "170,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000" 1.7e+308 tint3
  9 "0" 0 tint0
  10 "25" 25 tint3
  11 "大商所" nan tint0
  12 "--" nan tint0
  13 "0.1" 0.1 tint1
  14 "0" 0 tint1
  15 "--" nan tint0
  16 "10" 10 tint0
  17 "12.5" 12.5 tint0
  18 "DY" nan tint0
row zz2409
  0 null nan tint0
  1 "zz2409" nan tint0
  2 "未知2409" nan tint0
  3 null nan tint0
  4 "--" nan tint0
  5 "--" nan tint0
  6 "--" nan tint0
  7 "--" nan tint3
  8 "--" nan tint3
  9 "--" nan tint0
  10 "--" nan tint3
  11 null nan tint0
  12 "--" nan tint0
  13 "--" nan tint0
  14 "--" nan tint0
  15 "--" nan tint0
  16 "1" 1 tint0
  17 "10" 10 tint0
  18 "ZZ" nan tint0
row lc2409
  0 null nan tint8
  1 "lc2409" nan tint0
  2 "碳酸锂2409" nan tint0
  3 null nan tint0 [1.0000000150474662e+30 ]
  4 "3650.4567" 3650.4567 tint1
  5 "0" 0 tint1
  6 "0.00%" 0 tint1
  7 "7" 7 tint3
  8 "3" 3 tint3
  9 "3650.4567" 3650.4567 tint0
  10 "--" nan tint3
  11 "广期所" nan tint0
  12 "1E300" 1e+300 tint1
  13 "--" nan tint0
  14 "4.94065645841247E-324" 5e-324 tint2
  15 "2.33" 2.33 tint0
  16 "1E20" 1e+20 tint0
  17 "1.234568" 1.234568 tint0
  18 "LC" nan tint0
row gone
  0 null nan tint0
  1 "gone" nan tint0
  2 null nan tint0
  3 null nan tint0 [2 ]
  4 "--" nan tint0
  5 "--" nan tint0
  6 "--" nan tint0
  7 "1" 1 tint3
  8 "1" 1 tint3
  9 "0.3" 0.3 tint0
  10 "99999994999900" 99999994999900 tint3
  11 null nan tint0
  12 "--" nan tint0
  13 "99999.995" 99999.995 tint1
  14 "1E-7" 1e-07 tint2
  15 "2.00" 2 tint0
  16 "0" 0 tint0
  17 "0" 0 tint0
  18 null nan tint0
)";
    EXPECT_EQ(dump(*bb::BuildTable(pinQuotes(), pinCodes())), expected);
}

TEST(BuildPin, FlowTable)
{
    // Column 5 is the change in percent without a sign: (2.675 - 2.665) / 2.665 * 100 = 0.375,
    // shown as 0.38. Columns 9 to 11 are the three windows of superLarge, 12 to 14 those of large
    // and 15 to 17 those of retail, shortest first. A null text means the window had too few bars,
    // while 0.00 can also stand for a difference that is not a finite number.
    const std::string expected = R"(row cu2407
  0 null nan tint4
  1 "cu2407" nan tint0
  2 "铜2407" nan tint0
  3 null nan tint0 [0 0.125 0.25 0.375 2.674999952316284 3 4 5 6 7 8 9 10 ]
  4 "2.68" 2.68 tint0
  5 "0.38" 0.38 tint1
  6 null nan tint0 [-999999986991104 0 0 0 0 0 2.799999952316284 0 0 0 0 0 0.125 ]
  7 null nan tint0 [0.006000000052154064 0 0 0 0 0 0.004000000189989805 0 0 0 0 0 -0 ]
  8 null nan tint0 [0 1 2 3 4 5 6 7 8 9 10 11 nan ]
  9 "0.13" 0.13 tint1
  10 "-2.68" -2.68 tint2
  11 "1000000000000000.00" 1e+15 tint1
  12 "0.00" 0 tint1
  13 "0.00" 0 tint1
  14 "-0.01" -0.01 tint2
  15 "0.00" 0 tint1
  16 "0.00" 0 tint1
  17 "0.00" 0 tint1
row m2409
  0 null nan tint6
  1 "m2409" nan tint0
  2 "豆粕2409" nan tint0
  3 null nan tint0 [-0 -0 -0 ]
  4 "--" nan tint0
  5 "--" nan tint0
  6 null nan tint0 [0 -0 -0 ]
  7 null nan tint0 [inf 1 2 ]
  8 null nan tint0 [inf -inf 5 ]
  9 "0.00" 0 tint1
  10 null nan tint0
  11 null nan tint0
  12 "0.00" 0 tint1
  13 null nan tint0
  14 null nan tint0
  15 "-1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000.00" -1e+300 tint2
  16 null nan tint0
  17 null nan tint0
row lc2409
  0 null nan tint8
  1 "lc2409" nan tint0
  2 "碳酸锂2409" nan tint0
  3 null nan tint0
  4 "1E300" 1e+300 tint0
  5 "100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000" 1e+302 tint1
  6 null nan tint0
  7 null nan tint0
  8 null nan tint0
  9 null nan tint0
  10 null nan tint0
  11 null nan tint0
  12 null nan tint0
  13 null nan tint0
  14 null nan tint0
  15 null nan tint0
  16 null nan tint0
  17 null nan tint0
row gone
  0 null nan tint0
  1 "gone" nan tint0
  2 null nan tint0
  3 null nan tint0
  4 "--" nan tint0
  5 "--" nan tint0
  6 null nan tint0
  7 null nan tint0
  8 null nan tint0
  9 null nan tint0
  10 null nan tint0
  11 null nan tint0
  12 null nan tint0
  13 null nan tint0
  14 null nan tint0
  15 null nan tint0
  16 null nan tint0
  17 null nan tint0
)";
    EXPECT_EQ(dump(*bbzj::BuildTable(pinFlows(), pinCodes())), expected);
}

// The worker's builds (texts kept from the last pass, texts shared with the table replaced, rows
// written over the table two passes old) equal builds made from nothing, pass after pass: through
// moved prices, a reloaded code table with other names and exchanges, a code list in another order,
// rows that lose their values, and fewer rows and then more than the table rebuilt held.
namespace {
TCodeTable reloadedCodes()
{
    // Against pinCodes, cu2407 has another name and other letters, and m2409 moves to another
    // exchange and gains a decimal. The other lines are the same, so texts that must change and
    // texts that may be kept occur in one pass.
    return ParseCodeTable(vt::gbk("sc,cu2407,铜新,TX,5,2,0.07,0100,0.5\n"
                                  "sc,m2409,豆粕,DP,10,1,0.10,0100,0.5\n"
                                  "dc,y2409,豆油,DY,10,1,0.125,0100,0.5\n"
                                  "xx,zz2409,未知,ZZ,1,0,0.1,0100,0.5\n"
                                  "gc,lc2409,碳酸锂,LC,1E20,3,0.0123456789,0100,0.5\n"));
}

// The input of one build, with a code table of its own; the name tells which pass failed.
template <class Copy>
struct Pass {
    const char *name;
    Copy copy;
    TCodeTable refs;
};

// Runs the passes in order with one set of kept texts and compares each table with one built from
// nothing. Copy and Texts are named by the caller; the two builders are deduced. The order of the
// passes matters, as each starts from what the earlier ones left behind.
template <class Copy, class Texts, class Fresh, class Kept>
void expectKeptEqualsFresh(const std::vector<Pass<Copy>> &passes, Fresh fresh, Kept kept)
{
    Texts texts;
    std::shared_ptr<vt::GridTable> before, older;
    for (const Pass<Copy> &p : passes) {
        // The first two passes get a new table; from the third on, pass n writes over the table of
        // pass n - 2, with its old rows still in it.
        std::shared_ptr<vt::GridTable> into = older ? std::move(older) : std::make_shared<vt::GridTable>();
        // Taken before the build, so that a write through a shared text shows up as a difference
        // afterwards.
        const std::string beforeShows = before ? dump(*before) : "";
        kept(p.copy, p.refs, texts, before.get(), *into);
        EXPECT_EQ(dump(*into), dump(*fresh(p.copy, p.refs))) << p.name;
        if (before) { // its texts are shared, never written over
            EXPECT_EQ(dump(*before), beforeShows) << p.name;
        }
        // older has to take the table over before before is replaced; the other way round, the
        // table two passes old would be lost and nothing would be written over.
        older = std::move(before);
        before = std::move(into);
    }
}
} // namespace

TEST(BuildPin, QuoteTablePassAfterPass)
{
    const bb::TQuoteCopy first = pinQuotes();
    bb::TQuoteCopy moved = first;
    moved.ticks[0].Last = 2.685;
    moved.ticks[1].Volume = 5;
    moved.ticks[2].OpenInterest = 12345;
    bb::TQuoteCopy reordered = moved;
    // Codes and ticks trade places but closes stay, so the first two rows also get each other's
    // charts. Dropping the last code leaves ticks and closes one entry longer than codes.
    std::swap(reordered.codes[0], reordered.codes[1]);
    std::swap(reordered.ticks[0], reordered.ticks[1]);
    reordered.codes.pop_back();
    // Starts from moved, so it has six codes again. The first row loses its prices and its chart,
    // which must not linger from earlier passes.
    bb::TQuoteCopy emptied = moved;
    emptied.closes[0].clear();
    emptied.ticks[0] = TTickRecord{};
    // The fourth pass writes five rows over the six of the second, and the sixth writes six over
    // the five of the fourth, so a reused table both shrinks and grows.
    const std::vector<Pass<bb::TQuoteCopy>> passes = {
        {"first", first, pinCodes()},         {"moved", moved, pinCodes()},
        {"reloaded", moved, reloadedCodes()}, {"reordered", reordered, reloadedCodes()},
        {"emptied", emptied, pinCodes()},     {"as at first", first, pinCodes()},
    };
    // BuildTable is overloaded, so its bare name cannot be deduced as a template argument; the
    // lambdas pick the overload by their number of arguments.
    expectKeptEqualsFresh<bb::TQuoteCopy, bb::TQuoteTexts>(
        passes, [](const auto &c, const auto &r) { return bb::BuildTable(c, r); },
        [](const auto &c, const auto &r, auto &t, auto *b, auto &into) { bb::BuildTable(c, r, t, b, into); });
}

TEST(BuildPin, FlowTablePassAfterPass)
{
    const bbzj::TFlowCopy first = pinFlows();
    bbzj::TFlowCopy moved = first;
    moved.ticks[0].Last = 2.685;
    moved.bars[0].superLarge.back() = 1.125;
    bbzj::TFlowCopy reordered = moved;
    // The ticks stay in place here, so lc2409 and cu2407 also swap prices, a change in the values
    // as well as in the order.
    std::swap(reordered.codes[0], reordered.codes[2]);
    std::swap(reordered.bars[0], reordered.bars[2]);
    bbzj::TFlowCopy shrunk = moved;
    // The four columns are cut alike to keep them the same length. Four bars still fit the window
    // that looks two back, but not those looking six and twelve back.
    for (std::vector<double> *column :
         {&shrunk.bars[0].close, &shrunk.bars[0].superLarge, &shrunk.bars[0].large, &shrunk.bars[0].retail})
        column->resize(4); // the 30- and 60-minute cells lose their values
    shrunk.codes.pop_back();
    // The shrunk pass writes three rows over the four of the second pass, and the last one writes
    // four over those three.
    const std::vector<Pass<bbzj::TFlowCopy>> passes = {
        {"first", first, pinCodes()},
        {"moved", moved, pinCodes()},
        {"reloaded", moved, reloadedCodes()},
        {"shrunk", shrunk, reloadedCodes()},
        {"reordered", reordered, reloadedCodes()},
        {"as at first", first, pinCodes()},
    };
    expectKeptEqualsFresh<bbzj::TFlowCopy, bbzj::TFlowTexts>(
        passes, [](const auto &c, const auto &r) { return bbzj::BuildTable(c, r); },
        [](const auto &c, const auto &r, auto &t, auto *b, auto &into) { bbzj::BuildTable(c, r, t, b, into); });
}

// What the worker's build is for: a text that reads as before is the same QString as before, so the
// pass made nothing for it and the old table's release frees nothing of it.
TEST(BuildPin, UnchangedTextsAreShared)
{
    // One code table serves both builds, so the moved price is the only difference between them.
    const TCodeTable refs = pinCodes();
    const bb::TQuoteCopy first = pinQuotes();
    bb::TQuoteCopy moved = first;
    moved.ticks[0].Last = 2.685;
    bb::TQuoteTexts texts;
    vt::GridTable a, b;
    // There is no earlier table to share with yet, hence the null; this build fills texts and a
    // for the next one.
    bb::BuildTable(first, refs, texts, nullptr, a);
    bb::BuildTable(moved, refs, texts, &a, b);
    const auto &was = a.rows[0].cells, &now = b.rows[0].cells;
    // The columns of cu2407 that do not depend on the last price; the change and its percentage
    // are left out because they move with it. isSharedWith asks whether two strings hold the same
    // buffer, so an equal text made anew would fail.
    for (int column : {bb::Code, bb::Name, bb::Market, bb::Pinyin, bb::PrevSettle, bb::Open, bb::OpenInterest,
                       bb::Volume, bb::Margin, bb::Multiplier})
        EXPECT_TRUE(now[size_t(column)].text.isSharedWith(was[size_t(column)].text)) << "column " << column;
    // 2.685 rounds to 2.69 where the first build showed 2.68, so this text has to be a new string.
    EXPECT_EQ(now[bb::Last].text, "2.69");
    EXPECT_FALSE(now[bb::Last].text.isSharedWith(was[bb::Last].text));
}
