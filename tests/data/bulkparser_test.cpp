// The block cutter and the four block parsers.
#include "data/Bulkload.h"
#include "data/Bulkparsers.h"
#include "data/MainData.h"
#include "platform/ErrorLog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <numeric>
#include <string>
#include <vector>

using namespace vtdata;

namespace {

// Builds a bar line of eleven fields: time, open, high, low, close, volume, open interest, Value7,
// then the extra-large, large and retail money. Only time and close vary, so the literals the
// tests below expect, such as -120.5 and 40.25, come from here.
std::string bar(const std::string &time, double close = 3650)
{
    // The close passes through int because std::to_string on a double would write "3650.000000"; a
    // fractional close given by a test would lose its fraction.
    return time + ",3640,3660,3630," + std::to_string(int(close)) + ",12.9,250000.7,3651.5,-120.5,80.25,40.25";
}

// One block as the cutter delivered it: the code from its closing line and the lines collected
// before that.
struct Block {
    std::string code;
    std::vector<std::string> lines;
};

// Runs the cutter and gathers its callbacks in order. The lines are copied into strings of their
// own, so the result does not depend on how long the callback's arguments stay valid.
std::vector<Block> cut(const std::string &text)
{
    std::vector<Block> out;
    cutBlocks(text, [&](const std::string &code, const LineList &lines) {
        out.push_back({code, std::vector<std::string>(lines.begin(), lines.end())});
    });
    return out;
}

// The cutter collects lines until a line holding the marker {{}} closes the block; what is left of
// that line without the marker is the code, and it must have exactly six characters. A block with
// a code of another length, or with no lines collected, is not delivered, and its lines do not run
// on into the next block.
TEST(BlockCutter, Cases)
{
    struct Case {
        const char *name;
        std::string text;
        // Runs parallel to sizes: entry i of both describes the i-th block delivered, so a case
        // that delivers nothing leaves both empty.
        std::vector<std::string> codes;
        std::vector<size_t> sizes;
    } cases[] = {
        {"lines before the first closing line form the first block",
         bar("2407010901") + "\n" + bar("2407010902") + "\n{{}}rb2410\n",
         {"rb2410"},
         {2}},
        {"lines after the last closing line are lost",
         bar("2407010901") + "\n{{}}rb2410\n" + bar("2407010902") + "\n",
         {"rb2410"},
         {1}},
        {"four-character code discards the block",
         bar("2407010901") + "\n{{}}rb24\n" + bar("2407010902") + "\n{{}}hc2410\n",
         {"hc2410"},
         {1}},
        {"seven characters (trailing blank) discards", bar("2407010901") + "\n{{}}rb2410 \n", {}, {}},
        {"two closing lines in a row", bar("2407010901") + "\n{{}}rb2410\n{{}}hc2410\n", {"rb2410"}, {1}},
        {"marker twice keeps the text around both", bar("2407010901") + "\n{{}}rb{{}}2410\n", {"rb2410"}, {1}},
        {"marker in the middle of text", bar("2407010901") + "\nrb{{}}2410\n", {"rb2410"}, {1}},
        {"ten-character line skipped, eleven collected", "0123456789\n01234567890\n{{}}rb2410\n", {"rb2410"}, {1}},
        {"CR, LF and CR LF breaks", bar("2407010901") + "\r" + bar("2407010902") + "\r\n{{}}rb2410\r\n", {"rb2410"}, {2}},
    };
    for (const Case &c : cases) {
        auto blocks = cut(c.text);
        // Must be an ASSERT, since the loop below indexes codes and sizes by the number of blocks
        // found.
        ASSERT_EQ(blocks.size(), c.codes.size()) << c.name;
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].code, c.codes[i]) << c.name;
            EXPECT_EQ(blocks[i].lines.size(), c.sizes[i]) << c.name;
        }
    }
}

// Lines of every length from 0 to 40 (the break lands at every place within a 16-byte step), cut
// at LF, CR, CR LF and LF CR, against a byte-by-byte reference.
TEST(LineCutter, EveryBreakAtEveryPlace)
{
    // States the rule plainly: CR LF is one break, while LF CR is two and so yields an empty line
    // between them. Empty lines are kept, since the callers' length rules are not the line
    // cutter's concern.
    const auto reference = [](std::string_view text) {
        std::vector<std::string> lines;
        std::string line;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\r' && text[i] != '\n') {
                line += text[i];
                continue;
            }
            lines.push_back(line);
            line.clear();
            // Steps over the LF of a CR LF pair; without this each such pair would add an empty
            // line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
        // Text that ends in a break gets no extra empty line, while an unterminated tail still
        // counts as a line.
        if (!line.empty())
            lines.push_back(line);
        return lines;
    };
    for (const char *br : {"\n", "\r", "\r\n", "\n\r"}) {
        std::string text;
        for (int n = 0; n <= 40; ++n)
            text += std::string(size_t(n), char('a' + n % 26)) + br;
        // The second text ends without a break. The third drops the first byte, which moves every
        // later break by one place and, for the two-character breaks, starts the text with the
        // second half of a pair.
        for (const std::string &t : {text, text + "tail without a break", text.substr(1)}) {
            std::vector<std::string> got;
            forEachLine(t, [&](std::string_view line) { got.emplace_back(line); });
            EXPECT_EQ(got, reference(t)) << "break " << (br[0] == '\n' ? "LF" : "CR") << (br[1] ? "+" : "");
        }
    }
}

// GoogleTest builds a new fixture for each test, so every test starts with its own stores and sees
// only what its own parse calls put there.
class Parsers : public ::testing::Test {
protected:
    TMainData d;
};

TEST_F(Parsers, BarBlockFillsEveryColumn)
{
    // The bad line stands between two good ones on purpose: it has to be left out of all columns
    // alike, so that the third line becomes record 1 and not record 2.
    ParseBarBlock(d, bar("2407010901") + "\r\n" + "garbage,line,here\r\n" + bar("2407010902", 3655) + "\r\n", "rb2410",
                  "min5");
    const TKSeries &s = d.BarStore["rb2410"]["min5"];
    ASSERT_EQ(s.size(), 2u);
    // A record is one index across parallel columns, so a column that is shorter or longer than
    // the others would pair values of different bars.
    for (size_t n : {s.RawTime().size(), s.Open.size(), s.High.size(), s.Low.size(), s.Close.size(), s.Weight.size(),
                     s.Volume.size(), s.OpenInterest.size(), s.Value7.size(), s.ExtraLargeMoney.size(),
                     s.LargeMoney.size(), s.RetailMoney.size()})
        EXPECT_EQ(n, 2u);
    EXPECT_EQ(s.Time[1], "2407010902");
    EXPECT_EQ(s.RawTime()[1], "2407010902");
    EXPECT_EQ(s.Close[1], 3655);
    EXPECT_EQ(s.Volume[0], 12);           // 12.9 truncated
    EXPECT_EQ(s.OpenInterest[0], 250000); // 250000.7 truncated
    EXPECT_EQ(s.ExtraLargeMoney[0], -120.5);
    EXPECT_EQ(s.RetailMoney[0], 40.25);
    // Uses count because operator[] would insert an empty "min1" series and so create the very
    // entry being ruled out.
    EXPECT_EQ(d.BarStore["rb2410"].count("min1"), 0u); // other periods untouched
}

TEST_F(Parsers, HugeVolumeSaturates)
{
    // The volume of 99999999999 does not fit a signed 32-bit integer and is held at its maximum
    // instead of wrapping to an arbitrary or negative number.
    ParseBarBlock(d, "2407010901,3640,3660,3630,3650,99999999999,250000,1,1,1,1", "rb2410", "min1");
    EXPECT_EQ(d.BarStore["rb2410"]["min1"].Volume.at(0), 2147483647);
}

TEST_F(Parsers, GarbledBlockKeepsStoredSeries)
{
    ParseBarBlock(d, bar("2407010901"), "rb2410", "min1");
    ParseBarBlock(d, "this,is,not,a,bar,line,at,all\n2407010902,0,0,0,0,0,0,0,0,0,0", "rb2410", "min1");
    // A size of 0 here would mean that the second block had emptied the series stored by the
    // first.
    EXPECT_EQ(d.BarStore["rb2410"]["min1"].size(), 1u);
}

TEST_F(Parsers, ReloadReplacesWholeSeries)
{
    ParseBarBlock(d, bar("2407010901") + "\n" + bar("2407010902"), "rb2410", "min1");
    ParseBarBlock(d, bar("2407010903"), "rb2410", "min1");
    // The new block is not appended or merged: two bars followed by a load of one leave one, not
    // three.
    ASSERT_EQ(d.BarStore["rb2410"]["min1"].size(), 1u);
    EXPECT_EQ(d.BarStore["rb2410"]["min1"].Time[0], "2407010903");
}

TEST_F(Parsers, OsrKeepsValue8BeforeValue7)
{
    // Fields 2 to 9 carry their own position as their value, so two columns exchanged in the
    // parser, such as Value7 and Value8, would show at once.
    ParseOsrBlock(d, "2407010901,3650,2,3,4,5,6,7,8,9", "rb2410");
    const TOsrSeries &s = d.OsrStore["rb2410"];
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s.Value1[0], 3650);
    EXPECT_EQ(s.Value2[0], 2);
    EXPECT_EQ(s.Value6[0], 6);
    EXPECT_EQ(s.Value7[0], 7);
    EXPECT_EQ(s.Value8[0], 8);
    EXPECT_EQ(s.Value9[0], 9);
}

// The line gives its prices as close, open, high, low, and holds four trader classes. The fifth,
// MediumTraders, is not in the file: it is the negated sum of the others, here -(10 + 20 + 30 +
// 40) = -100.
TEST_F(Parsers, FullsxClassesAddUpToZero)
{
    ParseFullsxBlock(d, "2024-07-01,3650,3640,3660,3630,10,20,30,40,5000", "codea1");
    // The block code "codea1" is stored under "a2", not "a1". This is checked with count first,
    // because operator[] below would create an empty series on which the index reads would be
    // invalid.
    ASSERT_EQ(d.FullsxStore.count("a2"), 1u);
    const TFullsxSeries &s = d.FullsxStore["a2"];
    EXPECT_EQ(s.Close[0], 3650);
    EXPECT_EQ(s.Open[0], 3640);
    EXPECT_EQ(s.High[0], 3660);
    EXPECT_EQ(s.Low[0], 3630);
    EXPECT_EQ(s.Institutions[0], 10);
    EXPECT_EQ(s.PrivateFunds[0], 20);
    EXPECT_EQ(s.LargeTraders[0], 30);
    EXPECT_EQ(s.SmallTraders[0], 40);
    EXPECT_EQ(s.MediumTraders[0], -100);
    EXPECT_EQ(s.Institutions[0] + s.PrivateFunds[0] + s.LargeTraders[0] + s.MediumTraders[0] + s.SmallTraders[0], 0);
}

// Here the open is the last of the four prices, unlike in a bar line. After two more numbers come
// ten triples of seat name, position and change, from which the totals are summed.
TEST_F(Parsers, Cc10Totals)
{
    std::string line = "2024-07-01,3650,3660,3630,3640,111,222";
    // Positions run 100, 200 to 1000 and changes 1 to 10, so all ten add up to 5500 and 55, and
    // the first five to 1500 and 15.
    for (int k = 1; k <= 10; ++k)
        line += ",S" + std::to_string(k) + "," + std::to_string(100 * k) + "," + std::to_string(k);
    ParseCc10Block(d, line, "codecu");
    ASSERT_EQ(d.Cc10Store.count("cu"), 1u);
    const TCc10Series &s = d.Cc10Store["cu"];
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s.Close[0], 3650);
    EXPECT_EQ(s.Open[0], 3640);
    EXPECT_EQ(s.Top10Position[0], 5500);
    EXPECT_EQ(s.Top5Position[0], 1500);
    EXPECT_EQ(s.Top10Change[0], 55);
    EXPECT_EQ(s.Top5Change[0], 15);
    // The first index is the seat and the second the record, so this is the tenth seat on the
    // first day.
    EXPECT_EQ(s.SeatPosition[9][0], 1000);
    // These three columns stay empty even when the series has records, so they must not be indexed
    // by record number.
    EXPECT_TRUE(s.Column8.empty());
    EXPECT_TRUE(s.Column9.empty());
    EXPECT_TRUE(s.Column10.empty());
}

// Kinds match exactly, including case and trailing blanks, and anything else gives -1. A product
// key is the block code without its "code" prefix, except that "i1" becomes "i2", as "a1" becomes
// "a2" in the Fullsx test.
TEST(BulkKinds, KindIndexTable)
{
    EXPECT_EQ(KindIndex("min1"), 0);
    EXPECT_EQ(KindIndex("day"), 8);
    EXPECT_EQ(KindIndex("osr"), 41);
    EXPECT_EQ(KindIndex("cc10"), 52);
    EXPECT_EQ(KindIndex("fullsx"), 61);
    EXPECT_EQ(KindIndex("sx10"), 62);
    for (const char *other : {"MIN1", "min1 ", "", "tick"})
        EXPECT_EQ(KindIndex(other), -1) << other;
    EXPECT_EQ(productKeyOfBlockCode("codecu"), "cu");
    EXPECT_EQ(productKeyOfBlockCode("codei1"), "i2");
}

TEST(BulkKinds, FileOfThreeBlocksAndDroppedKinds)
{
    TMainData d;
    std::string text = bar("2407010901") + "\n{{}}rb2410\n" + bar("2407010901") + "\n{{}}hc2410\n" + bar("2407010901") +
                       "\n{{}}i2409\n" + bar("2407010902") + "\n";
    LoadBulkText(d, text, "min15");
    // Counted before the lookup below, since operator[] could add entries. The bar after the last
    // closing line belongs to no block, so i2409 holds one bar.
    EXPECT_EQ(d.BarStore.size(), 3u);
    EXPECT_EQ(d.BarStore["i2409"]["min15"].size(), 1u);
    TMainData other;
    // KindIndex knows "sx10", yet bar text loaded under that kind must leave the bar store
    // untouched.
    LoadBulkText(other, text, "sx10");
    LoadBulkText(other, text, "qjm3");
    EXPECT_TRUE(other.BarStore.empty());
}

// The error log of a test, in a folder of its own.
class ErrorLogFile {
public:
    // Although dir_ is declared last, it is constructed before this body runs, so path() already
    // has a folder to name.
    ErrorLogFile() { vt::setErrorLogPath(path()); }
    // The body runs before dir_ is destroyed, so the log path is reset before the folder is
    // removed.
    ~ErrorLogFile() { vt::setErrorLogPath({}); }
    std::string path() const { return dir_.filePath("error.log").toStdString(); }
    // Reads the file afresh on each call, so it can be called between loads to see what was added.
    // A log not yet written gives an empty list.
    std::vector<std::string> lines() const
    {
        std::ifstream f(path(), std::ios::binary);
        std::vector<std::string> out;
        for (std::string line; std::getline(f, line);)
            out.push_back(line);
        return out;
    }

private:
    QTemporaryDir dir_;
};

// A bulk file whose lines hold values no record can carry (a number beyond double range, a
// negative price) and bars dated decades ahead (a year "70" read as 2070, and 2099): those lines
// are refused, the good ones around them kept; a bar dated before the one above it is kept in file
// order. The log names the file, the count and the first such line once per load, and each other
// cause with its count and where it first came. Lines of a
// wrong shape are dropped without a word, as before.
TEST(BulkRefusals, ValuesAndDatesRefusedAndLoggedOncePerFile)
{
    ErrorLogFile log;
    // Four hundred digits exceed the largest double, about 1.8e308.
    const std::string huge(400, '9');
    const std::string text = bar("2407010901") + "\n" +                                       // line 1
                             "2407010902,3640,3660,3630," + huge + ",12,250000,1,1,1,1\n" +   // 2: infinite close
                             bar("2407010903") + "\n" +                                       // 3
                             "2407010904,3640,3660,-3630,3650,12,250000,1,1,1,1\n" +          // 4: negative low
                             "garbage,line,of,a,wrong,shape\n" +                              // 5: silent
                             bar("2407010902") + "\n" +                                       // 6: out of order
                             bar("2407010905") + "\n" +                                       // 7
                             bar("7001010900") + "\n" +                                       // 8: the year 2070
                             "{{}}rb2410\n" +                                                 // 9
                             bar("2407010901") + "\n" + bar("9912312359") + "\n{{}}hc2410\n"; // 10 to 12
    // The second round uses a new TMainData but the same log, so the log must hold one line after
    // the first load and two after the second.
    for (int load = 1; load <= 2; ++load) {
        TMainData d;
        LoadBulkText(d, text, "min5");
        EXPECT_EQ(d.BarStore["rb2410"]["min5"].Time,
                  (std::vector<TTimeCode>{"2407010901", "2407010903", "2407010902", "2407010905"}));
        EXPECT_EQ(d.BarStore["hc2410"]["min5"].Time, (std::vector<TTimeCode>{"2407010901"}));
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), size_t(load)) << "one line per file and load";
        const std::string &l = lines.back();
        EXPECT_NE(l.find("min5_all.cps: 5 lines at fault, the first (line 2) a value that is no finite number: "
                         "2407010902,3640,3660,3630,999"),
                  std::string::npos)
            << l;
        EXPECT_NE(l.find("...; 1 a negative value (line 4); 1 dated before the record above it (kept in file order) "
                         "(line 6); 2 dated implausibly far ahead (line 8)"),
                  std::string::npos)
            << "each other cause with its count and its first line: " << l;
        EXPECT_LT(l.size(), 500u) << "the first line is shown cut";
    }

    // Each reason on its own, first in its file; other kinds too.
    const struct {
        const char *name;
        std::string kind, text, reason;
    } rows[] = {
        {"negative price", "min1", "2407010901,3640,3660,-1,3650,1,1,1,1,1,1\n{{}}rb2410\n", "a negative value"},
        {"out of order (kept)", "min1", bar("2407010902") + "\n" + bar("2407010901") + "\n{{}}rb2410\n",
         "dated before the record above it (kept in file order)"},
        {"a year 70", "day", bar("7012310000") + "\n{{}}rb2410\n", "dated implausibly far ahead"},
        {"Ostrel dated 2099", "osr", "9901010901,3650,200000,3,4,5,6,500000,8,300000\n{{}}rb2410\n",
         "dated implausibly far ahead"},
        {"fullsx infinite", "fullsx", "2407010901,3505,3500,3510,3490,10,-20,30,-40," + huge + "\n{{}}codecu\n",
         "a value that is no finite number"},
        {"NaN text", "min1", "2407010901,3640,3660,3630,nan,1,1,1,1,1,1\n{{}}rb2410\n", "a value that is no finite number"},
    };
    for (const auto &r : rows) {
        // The log still holds the lines of earlier loads, so each row is judged by what it adds.
        const size_t before = log.lines().size();
        TMainData d;
        LoadBulkText(d, r.text, r.kind);
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), before + 1) << r.name;
        EXPECT_NE(lines.back().find(r.kind + "_all.cps: 1 line at fault, the first (line "), std::string::npos)
            << r.name << ": " << lines.back();
        EXPECT_NE(lines.back().find(r.reason), std::string::npos) << r.name << ": " << lines.back();
    }
    // a clean file logs nothing
    const size_t before = log.lines().size();
    TMainData clean;
    LoadBulkText(clean, bar("2407010901") + "\n" + bar("2407010902") + "\n{{}}rb2410\n", "min1");
    EXPECT_EQ(log.lines().size(), before);
}

} // namespace
