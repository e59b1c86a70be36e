// Pure parts of the K-line window: request texts, bar merge, pane layout, axis fitting, group reading.
#include "data/Datavalidator.h"
#include "kline/Barmerge.h"
#include "kline/Indicatorgroups.h"
#include "kline/Klinelayout.h"
#include "kline/Klineperiods.h"
#include "kline/Klinerequest.h"
#include "tests/support/Files.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kline;

namespace {

// Builds an eleven-field bar line in the order time, open, high, low, close, volume, open
// interest, then four more values. The high follows the close by 5 while open and low stay at 100
// and 90, so barLine("2403121010", 350) reads
// "2403121010,100,355.000000,90,350.000000,10,500,1,2,3,4". Tests therefore vary just the time,
// close and volume.
std::string barLine(const std::string &t, double close, int vol = 10)
{
    return t + ",100," + std::to_string(close + 5) + ",90," + std::to_string(close) + "," + std::to_string(vol) +
           ",500,1,2,3,4";
}

// Goes through the strict parser and the normal append, so the starting series has its columns
// filled the way a merge expects. Times must be given in rising order. The raw list may be shorter
// than the rows; bars beyond it keep the raw time the append gave them.
TKSeries heldBars(std::vector<std::pair<std::string, double>> rows, std::vector<std::string> raw = {})
{
    TKSeries b;
    for (size_t i = 0; i < rows.size(); ++i) {
        TBarLine l;
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
        // so does not compile in a function that returns one.
        EXPECT_TRUE(ParseBarLineStrict(barLine(rows[i].first, rows[i].second), l)) << rows[i].first;
        // The append has to come before the raw time is set, since the index b.size() - 1 must
        // already name this bar.
        AppendBarLine(b, l, 7.0);
        if (i < raw.size())
            b.setRawTime(b.size() - 1, raw[i]);
    }
    return b;
}

} // namespace

// ---------------------------------------------------------------- request texts

TEST(KlineRequest, Texts)
{
    // The newest held time is cut into date and clock time: "2403121030" becomes 240312 and 1030.
    // The K-code request names the base period's folder, so min30 asks for min15 and min2 for
    // min1. With no held time the OSR request falls back to 160101 and 0000, which asks from the
    // start.
    struct Row {
        const char *name;
        std::string got, want;
    } rows[] = {
        {"kcode min15", MakeKcodeMinRequest("rb2405", "2403121030", BasePeriodOf("min15")),
         "KCODE_MIN__rb2405__240312__1000__1030__userdata//min15//rb2405.min__other"},
        {"kcode min30 asks min15", MakeKcodeMinRequest("rb2405", "2403121015", BasePeriodOf("min30")),
         "KCODE_MIN__rb2405__240312__1000__1015__userdata//min15//rb2405.min__other"},
        {"kcode min2 asks min1", MakeKcodeMinRequest("CF405", "2403121005", BasePeriodOf("min2")),
         "KCODE_MIN__CF405__240312__1000__1005__userdata//min1//CF405.min__other"},
        {"k min", MakeKMinRequest("ag2406", "2403120905", "min5"),
         "K_MIN__ag2406__240312__1000__0905__userdata//min5//ag2406.min__other"},
        {"osr", MakeOsrRequest("rb2405", "2403121030"), "N_OSR__rb2405__240312__1000__1030__userdata//osr//rb2405.min__other"},
        {"osr holding nothing", MakeOsrRequest("rb2405", ""),
         "N_OSR__rb2405__160101__1000__0000__userdata//osr//rb2405.min__other"},
        {"tick", MakeTickRequest("rb2405"), "TICK__rb2405"},
        {"quote", MakeQuoteRequest("rb2405", "00"), "FB__rb2405__00"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.got, r.want) << r.name;
}

TEST(KlineRequest, BasePeriods)
{
    // Runs over the button table itself, so a period added there is checked without touching this
    // test. A period counts as derived exactly when its key differs from the base period it is
    // built from.
    for (const auto &b : kPeriodButtons) {
        EXPECT_EQ(BasePeriodOf(b.key), b.basePeriod) << b.buttonName;
        EXPECT_EQ(IsDerivedPeriod(b.key), b.key != b.basePeriod) << b.buttonName;
    }
    // Compared with a literal because the loop above only checks the function against the table's
    // own entries.
    EXPECT_EQ(BasePeriodOf("min60"), "min60");
}

TEST(KlineRequest, CodeCheckedReply)
{
    // Every "_rb2405" is cut out, wherever it stands, and the rest is kept byte for byte including
    // the line break. The second mark sits directly before the x, which is why a lone x remains
    // after the break.
    EXPECT_EQ(TakeCodeCheckedReply("2403121030,1,2_rb2405\r\n_rb2405x", "rb2405"), "2403121030,1,2\r\nx");
    // A reply without the asked contract's mark gives an empty text, the same result as a
    // time-out, so callers need only one check for both.
    EXPECT_EQ(TakeCodeCheckedReply("2403121030,1,2\r\n_ag2406", "rb2405"), "") << "another contract";
    EXPECT_EQ(TakeCodeCheckedReply("", "rb2405"), "") << "time-out";
    EXPECT_EQ(TakeCodeCheckedReply("_RB2405", "rb2405"), "") << "case-sensitive";
}

TEST(KlineRequest, LinesFieldsQuoteNature)
{
    // A \r\n pair is one break, and a lone \n or \r is one too. After d there are two pairs in a
    // row, so an empty line stands between d and e and must not be swallowed.
    auto lines = SplitReplyLines("a\r\nb\nc\rd\r\n\r\ne");
    // The lines are string views, so they are valid only while the text they were cut from is
    // alive and unchanged.
    EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b", "c", "d", "", "e"}));
    EXPECT_TRUE(SplitReplyLines("").empty());
    // A trailing comma opens one more, empty field: "1", "", "2" and "". Field counts in the line
    // checks depend on this.
    EXPECT_EQ(SplitFields("1,,2,").size(), 4u);

    std::string stamp, line;
    EXPECT_FALSE(SplitQuoteReply("", stamp, line));
    // The cut is made at the first "__" only. The second one, in x__y, belongs to the line and
    // stays in it.
    ASSERT_TRUE(SplitQuoteReply("0931__sc,rb2405,x__y", stamp, line));
    EXPECT_EQ(stamp, "0931");
    EXPECT_EQ(line, "sc,rb2405,x__y");

    EXPECT_EQ(TickNatureText("7"), "空换");
    EXPECT_EQ(TickNatureText("0"), "多开");
    // A code outside the known ones gives an empty text. The code is matched whole, so "77" is not
    // read as a "7" with something behind it.
    EXPECT_EQ(TickNatureText("9"), "");
    EXPECT_EQ(TickNatureText("77"), "");
}

// ---------------------------------------------------------------- bar lines

TEST(KlineBarLine, StrictParse)
{
    // Each refused row differs from the plain one in a single respect, so a failure names the rule
    // that changed. Field numbers in the names count from 0, the time being field 0: field 8 is
    // the one that holds -2.5 in the plain row.
    struct Row {
        const char *name;
        std::string line;
        bool ok;
    } rows[] = {
        {"plain", "2403121030,3500,3510,3490,3505,120,3000,1,-2.5,3,4", true},
        {"exponent in field 8", "2403121030,3500,3510,3490,3505,120,3000,1,1.5e3,3,4", false},
        {"ten fields", "2403121030,3500,3510,3490,3505,120,3000,1,2,3", false},
        {"short time code", "24031210,3500,3510,3490,3505,120,3000,1,2,3,4", false},
        {"volume 0", "2403121030,3500,3510,3490,3505,0,3000,1,2,3,4", false},
        {"letters in field 9", "2403121030,3500,3510,3490,3505,120,3000,1,2,x3,4", false},
        // The check lets empty money fields pass as 0; the strict conversion drops the line alone.
        {"empty fields 7 to 10", "2403121030,3500,3510,3490,3505,120,3000,,,,", false},
        {"volume beyond int", "2403121030,3500,3510,3490,3505,9999999999,3000,1,2,3,4", false},
    };
    for (const Row &r : rows) {
        TBarLine b;
        EXPECT_EQ(ParseBarLineStrict(r.line, b), r.ok) << r.name;
        // The relation is tested one way only: a line the strict parser takes must pass the line
        // check, while the check may let through lines the strict parser refuses.
        if (r.ok) {
            EXPECT_TRUE(ValidateBarLine(r.line)) << r.name << ": every strict line passes the line check";
        }
    }
    TBarLine b;
    // Volume and open interest are whole numbers in the bar, and a fraction is cut, not rounded:
    // 120.9 becomes 120 and 3000.7 becomes 3000. Money fields keep their fraction and sign.
    ASSERT_TRUE(ParseBarLineStrict("2403121030,3500,3510,3490,3505,120.9,3000.7,1,-2.5,3,4", b));
    EXPECT_EQ(b.volume, 120);
    EXPECT_EQ(b.openInterest, 3000);
    EXPECT_DOUBLE_EQ(b.extraLargeMoney, -2.5);
}

TEST(KlineBarLine, CloseJump)
{
    // The change is divided by the first close: 90 / 260 is 34.6 percent, and 80 / 270 is 29.6.
    // Dividing by 350 instead would give about 25.7 and 22.9 and move the point at which a merge
    // is refused.
    EXPECT_NEAR(CloseJumpPercent(260, 350), 34.615, 0.001);
    EXPECT_NEAR(CloseJumpPercent(270, 350), 29.63, 0.01);
    EXPECT_EQ(CloseJumpPercent(260, 0), 100);
    // A first close of 0 cannot be a divisor, so the result is set to 100, which the merge treats
    // as a break in the series.
    EXPECT_EQ(CloseJumpPercent(0, 260), 100);
    // A close that cannot be read counts as 0. CloseJumpPercent then turns it into 100, so a
    // damaged first line stops a merge without a separate error path.
    EXPECT_EQ(FirstLineClose({"a,b"}), 0) << "first line with fewer than five fields";
    EXPECT_EQ(FirstLineClose({}), 0);
}

// ---------------------------------------------------------------- merge

TEST(KlineMerge, ReplaceNewestThenAppend)
{
    // The reply starts with the newest held minute, 10:10. That bar is replaced, close 302 by 303
    // and volume 10 by 99, because it may still have been forming when it was stored; the two
    // later lines are appended, giving 3 + 2 bars.
    TKSeries b = heldBars({{"2403121000", 300}, {"2403121005", 301}, {"2403121010", 302}});
    std::string reply = barLine("2403121010", 303, 99) + "\r\n" + barLine("2403121015", 304) + "\r\n" +
                        barLine("2403121020", 305) + "\r\n";
    ASSERT_EQ(MergeBarReply(b, reply, 7.0), MergeOutcome::Merged);
    EXPECT_EQ(b.Time, (TTimeColumn{"2403121000", "2403121005", "2403121010", "2403121015", "2403121020"}));
    // For bars that were not folded from smaller ones the raw time equals the shown time, also
    // after a merge.
    EXPECT_EQ(b.RawTime(), b.Time);
    EXPECT_DOUBLE_EQ(b.Close[2], 303);
    EXPECT_EQ(b.Volume[2], 99);
    // The columns are separate arrays read by one shared index. If a replace or an append missed
    // one of them, later bars would pair the values of different minutes.
    for (size_t n :
         {b.Open.size(), b.High.size(), b.Low.size(), b.Close.size(), b.Weight.size(), b.Volume.size(),
          b.OpenInterest.size(), b.Value7.size(), b.ExtraLargeMoney.size(), b.LargeMoney.size(), b.RetailMoney.size()})
        EXPECT_EQ(n, 5u) << "every column in step";
    EXPECT_DOUBLE_EQ(b.Weight.back(), 7.0);
}

TEST(KlineMerge, NothingMerged)
{
    // The expected outcomes also fix the order of the checks. The broken line "2403121010,1,2" has
    // no readable close, which alone would mean Discontinuous, yet the result is NoAnchor: the
    // anchor is looked for first. The jump is then measured on the reply's first line, not on the
    // anchor, so a bad first line refuses the reply even when a good anchor follows it.
    struct Row {
        const char *name;
        std::string reply;
        MergeOutcome want;
    } rows[] = {
        {"empty reply", "", MergeOutcome::NoAnchor},
        {"no line of the newest bar", barLine("2403121015", 300) + "\n" + barLine("2403121020", 300), MergeOutcome::NoAnchor},
        {"anchor only inside a broken line", "2403121010,1,2\n" + barLine("2403121015", 300), MergeOutcome::NoAnchor},
        {"jump 34.6 percent", barLine("2403121010", 350), MergeOutcome::Discontinuous},
        {"first close 0", "2403121010,0,0,0,0,0,0,0,0,0,0\n" + barLine("2403121010", 260), MergeOutcome::Discontinuous},
        {"first line too short", "x\n" + barLine("2403121010", 260), MergeOutcome::Discontinuous},
        {"first close not a number", "x,x,x,x,nan\n" + barLine("2403121010", 260), MergeOutcome::Discontinuous},
    };
    for (const Row &r : rows) {
        TKSeries b = heldBars({{"2403121005", 259}, {"2403121010", 260}});
        // A copy taken before the call, since a refused reply must leave the held bars exactly as
        // they were and not half replaced.
        TKSeries before = b;
        EXPECT_EQ(MergeBarReply(b, r.reply, 7.0), r.want) << r.name;
        EXPECT_EQ(b.Time, before.Time) << r.name;
        EXPECT_EQ(b.Close, before.Close) << r.name;
    }
    // The counterpart of the 34.6 percent row: 270 to 350 is a jump of 80 / 270, or 29.6 percent,
    // and still merges. Together the two rows pin the limit between those values.
    TKSeries b = heldBars({{"2403121010", 270}});
    EXPECT_EQ(MergeBarReply(b, barLine("2403121010", 350), 7.0), MergeOutcome::Merged) << "jump 29.6 percent";

    // An empty series has no newest minute to anchor on, so it gets an outcome of its own. Filling
    // empty bars is the work of AppendBarReply.
    TKSeries none;
    EXPECT_EQ(MergeBarReply(none, barLine("2403121010", 350), 7.0), MergeOutcome::NoBars);
}

// The anchor is the line of the newest held minute by its own time field: the same digits in
// another field anchor nothing, and the held minute is never lost to the lines around it.
TEST(KlineMerge, AnchorIsTheLineOfTheNewestMinute)
{
    const std::string inside = "2403121015,300,305,290,301,10,500,2403121010,2,3,4"; // field 7 holds the time
    const std::string insideAhead = "9912311500,300,305,290,301,10,500,2403121010,2,3,4";
    // In the last row the 10:15 line stands before the anchor and is passed over although it is
    // newer than the held bars. Merging starts at the 10:10 line, so only 10:20 is added and 10:15
    // stays out.
    struct Row {
        const char *name;
        std::vector<std::pair<std::string, double>> held;
        std::string reply;
        MergeOutcome want;
        TTimeColumn times;
    } rows[] = {
        {"the newest time inside a newer line",
         {{"2403121005", 300}, {"2403121010", 300}},
         inside,
         MergeOutcome::NoAnchor,
         {"2403121005", "2403121010"}},
        {"the newest time inside a line dated far ahead", {{"2403121010", 300}}, insideAhead, MergeOutcome::NoAnchor, {"2403121010"}},
        {"a newer line before the anchor",
         {{"2403121005", 300}, {"2403121010", 300}},
         barLine("2403121015", 301) + "\n" + barLine("2403121010", 302) + "\n" + barLine("2403121020", 303),
         MergeOutcome::Merged,
         {"2403121005", "2403121010", "2403121020"}},
    };
    for (const Row &r : rows) {
        TKSeries b = heldBars(r.held);
        EXPECT_EQ(MergeBarReply(b, r.reply, 7.0), r.want) << r.name;
        EXPECT_EQ(b.Time, r.times) << r.name;
        // The raw times are checked as well, because the next merge looks for its anchor by them.
        EXPECT_EQ(b.RawTime(), r.times) << r.name;
    }
}

TEST(KlineMerge, RepeatsAndOlderLinesSkipped)
{
    TKSeries b = heldBars({{"2403121005", 300}, {"2403121010", 300}});
    // After the anchor a line joins only if it is newer than the last bar. The 10:05 line is older
    // and is skipped; of the two 10:15 lines the first, with close 303, is taken and the second is
    // no longer newer.
    std::string reply = barLine("2403121010", 301) + "\n" + barLine("2403121005", 302) + "\n" +
                        barLine("2403121015", 303) + "\n" + barLine("2403121015", 304);
    ASSERT_EQ(MergeBarReply(b, reply, 7.0), MergeOutcome::Merged);
    EXPECT_EQ(b.Time, (TTimeColumn{"2403121005", "2403121010", "2403121015"}));
    EXPECT_EQ(b.Close, (std::vector<double>{300, 301, 303}));
}

TEST(KlineMerge, BadLineDropsOnlyItself)
{
    TKSeries b = heldBars({{"2403121005", 300}, {"2403121010", 300}});
    // The middle line has its last four fields empty and fails the strict parse. It leaves a gap
    // at 10:15, and the 10:20 line after it still joins.
    std::string reply = barLine("2403121010", 301) + "\n2403121015,300,305,290,301,10,500,,,,\n" + barLine("2403121020", 303);
    ASSERT_EQ(MergeBarReply(b, reply, 7.0), MergeOutcome::Merged);
    EXPECT_EQ(b.Time, (TTimeColumn{"2403121005", "2403121010", "2403121020"}));
}

// A bar dated 1970 ("70", read as 2070) or 2099 is a damaged date: refused, as the bulk readers
// refuse it, so the real bars after it still join and the newest bar stays a real one.
TEST(KlineMerge, BarsDatedFarAheadAreRefused)
{
    for (const char *ahead : {"7001010900", "9912311500"}) {
        SCOPED_TRACE(ahead);
        TKSeries b = heldBars({{"2403121005", 300}, {"2403121010", 300}});
        // The far date stands between the anchor and two real bars. Were it taken, it would be the
        // newest time, and both following lines would be skipped as older.
        const std::string reply = barLine("2403121010", 301) + "\n" + barLine(ahead, 302) + "\n" +
                                  barLine("2403121015", 303) + "\n" + barLine("2403121020", 304);
        ASSERT_EQ(MergeBarReply(b, reply, 7.0), MergeOutcome::Merged);
        EXPECT_EQ(b.Time, (TTimeColumn{"2403121005", "2403121010", "2403121015", "2403121020"}));
        EXPECT_EQ(b.Close.back(), 304);

        // The same rule on the path that fills empty bars, where no anchor is involved. The
        // returned count covers the bars really appended, so the refused line is not in it.
        TKSeries empty;
        EXPECT_EQ(AppendBarReply(empty,
                                 barLine("2403121000", 300) + "\n" + barLine(ahead, 301) + "\n" + barLine("2403121005", 302),
                                 7.0),
                  2u);
        EXPECT_EQ(empty.Time, (TTimeColumn{"2403121000", "2403121005"}));
    }
}

TEST(KlineMerge, DerivedNewestBarFromItsFirstBaseMinute)
{
    // min30 bars labelled 10:00 and 10:30; the 10:30 bar was folded from 10:15 and 10:30.
    TKSeries b = heldBars({{"2403121000", 300}, {"2403121030", 301}}, {"2403120945", "2403121015"});
    // The anchor is the raw time of the newest bar, 10:15, not its label 10:30. Anchoring on the
    // label would lose the 10:15 part of that bar. The 10:00 line stands before the anchor and is
    // skipped, so it is not counted twice.
    std::string reply = barLine("2403121000", 301) + "\n" + // already folded into the 10:00 bar
                        barLine("2403121015", 302) + "\n" + barLine("2403121030", 303) + "\n" + barLine("2403121045", 304);
    ASSERT_EQ(MergeBarReply(b, reply, 7.0), MergeOutcome::Merged);
    // The folded 10:30 bar is gone and its base minutes stand in its place, each with its own time
    // as raw time. The merge does not fold; the series now mixes a finished min30 bar with min15
    // bars.
    EXPECT_EQ(b.Time, (TTimeColumn{"2403121000", "2403121015", "2403121030", "2403121045"}));
    EXPECT_EQ(b.RawTime(), (TTimeColumn{"2403120945", "2403121015", "2403121030", "2403121045"}));
}

TEST(KlineMerge, CodeInsideEveryLine)
{
    TKSeries b = heldBars({{"2403121005", 300}, {"2403121010", 300}});
    std::string raw = barLine("2403121010", 301) + "_rb2405\n" + barLine("2403121015", 302) + "_rb2405\n";
    // The contract mark has to be removed before the merge. Left in place, it would turn the last
    // field of each line into "4_rb2405", which is not a number.
    std::string reply = TakeCodeCheckedReply(raw, "rb2405");
    ASSERT_EQ(MergeBarReply(b, reply, 7.0), MergeOutcome::Merged);
    EXPECT_EQ(b.Time.size(), 3u);
    // Asked for another contract, the same raw text comes back empty, so the merge finds no anchor
    // and the bars stay untouched.
    EXPECT_EQ(MergeBarReply(b, TakeCodeCheckedReply(raw, "ag2406"), 7.0), MergeOutcome::NoAnchor);
}

// ---------------------------------------------------------------- whole history into empty bars

TEST(KlineHistory, AppendTakesNewerValidLinesInOrder)
{
    TKSeries b;
    const std::string reply = barLine("2403121000", 300) + "\n" + barLine("2403121005", 301) + "\n" +
                              "2403121010,1,2\n" + barLine("2403121000", 302) + "\n" + barLine("2403121015", 303);
    // Five lines go in and three are taken: the short 10:10 line fails the parse, and the second
    // 10:00 line is not newer than 10:05. The later 10:15 line still joins.
    EXPECT_EQ(AppendBarReply(b, reply, 7.0), 3u);
    EXPECT_EQ(b.Time, (TTimeColumn{"2403121000", "2403121005", "2403121015"}));
    EXPECT_EQ(b.RawTime(), b.Time);
    EXPECT_EQ(b.Close, (std::vector<double>{300, 301, 303}));
    EXPECT_EQ(b.Weight.size(), 3u);
}

// A time field is ten digits: control bytes (stored trimmed, an empty time taken again and again
// out of order), a letter or a high byte refuse the line.
TEST(KlineHistory, TimeFieldsOtherThanTenDigitsRefused)
{
    TKSeries b;
    // Exactly ten bytes long, so a check of the length alone would accept it as a time.
    const std::string controls(10, '\x01');
    // The high-byte literal is split after \xb2 because a hex escape runs on over following hex
    // digits and would otherwise swallow the 4 and the digits after it. The time then is that one
    // byte and nine digits, again ten bytes.
    const std::string reply = barLine(controls, 300) + "\n" + barLine(controls, 301) + "\n" +
                              barLine("24031210a0", 302) + "\n" +
                              barLine("\xb2"
                                      "403121010",
                                      303) +
                              "\n" + barLine("2403121020", 304);
    EXPECT_EQ(AppendBarReply(b, reply, 7.0), 1u);
    EXPECT_EQ(b.Time, (TTimeColumn{"2403121020"}));
}

// The reduced input of a history load that read the newest time of an emptied series: a first
// reply of one bar whose time is control bytes and digits, a second whose line holds those digits
// after a high byte.
TEST(KlineHistory, ControlByteTimeThenLineHoldingIt)
{
    // The length 36 is passed because the text contains zero bytes, at which a plain C string
    // would end. It is made up of 4 bytes of escapes and 32 characters, and the first field is 4 +
    // 6 = 10 bytes long.
    const std::string replies[] = {std::string("\x01\x00\x00\x00"
                                               "230904,8,50,3,3515,70,40,1,2,3,4",
                                               36),
                                   "\xb2"
                                   "612230904,38,3,5,3615,7,40,1,2,3,4"};
    std::vector<std::string> asked;
    TKSeries b;
    FetchFullHistory(
        b,
        [&](const std::string &from) {
            asked.push_back(from);
            // The request was already counted by the push_back, so the first call reads
            // replies[0]. Calls beyond the second get an empty reply, which ends the walk.
            return asked.size() <= 2 ? replies[asked.size() - 1] : std::string();
        },
        [] { return true; }, 7.0);
    // Only one request is made: the first reply adds no bar, and a round that brings nothing newer
    // ends the load. The second reply is there for a walk that wrongly goes on.
    EXPECT_EQ(asked, (std::vector<std::string>{"1601010000"}));
    EXPECT_TRUE(b.Time.empty());
}

// A server that answers at most three bars from the asked minute on, as the data server answers
// a bounded number per datagram.
TEST(KlineHistory, WalksForwardUntilNothingNewer)
{
    std::vector<std::string> file;
    for (int m = 0; m < 10; ++m)
        file.push_back(barLine("240312100" + std::to_string(m), 300 + m));
    std::vector<std::string> asked;
    // Times are compared as text, which gives time order because they all have ten digits. The
    // count n goes up only for lines at or after the asked minute, so a reply holds the first
    // three of those.
    auto send = [&](const std::string &from) {
        asked.push_back(from);
        std::string reply;
        int n = 0;
        for (const std::string &l : file)
            if (l.substr(0, 10) >= from && n++ < 3)
                reply += l + "\r\n";
        return reply;
    };
    TKSeries b;
    FetchFullHistory(
        b, send, [] { return true; }, 7.0);
    ASSERT_EQ(b.Time.size(), 10u);
    EXPECT_EQ(b.Time.front(), "2403121000");
    EXPECT_EQ(b.Time.back(), "2403121009");
    EXPECT_DOUBLE_EQ(b.Close.back(), 309);
    // Each request starts at the newest bar already held, so that bar comes back and only what
    // follows it is new. The first reply brings 10:00 to 10:02, the next ones two bars each up to
    // 10:08, then 10:09 alone. The last request returns just 10:09 again, nothing newer, and the
    // walk stops.
    EXPECT_EQ(asked, (std::vector<std::string>{"1601010000", "2403121002", "2403121004", "2403121006", "2403121008",
                                               "2403121009"}));

    // A silent server: one request, nothing taken. A stopping worker: no request at all.
    TKSeries none;
    asked.clear();
    FetchFullHistory(
        none,
        [&](const std::string &from) {
            asked.push_back(from);
            return std::string();
        },
        [] { return true; }, 7.0);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(none.Time.empty());
    asked.clear();
    // The go-on check is made before the first request too, so a worker told to stop never waits
    // for a reply.
    FetchFullHistory(
        none, send, [] { return false; }, 7.0);
    EXPECT_TRUE(asked.empty());
    // A server that keeps answering newer bars is asked at most maxRequests times.
    int calls = 0;
    // Each reply repeats the asked minute and adds one newer bar, 11:01, 11:02 and so on, so the
    // walk would never end by itself. The first reply has to put a real minute in place of the
    // history start.
    auto endless = [&](const std::string &from) {
        ++calls;
        const std::string first = from == kHistoryStart ? std::string("2403120900") : from;
        return barLine(first, 300) + "\n" + barLine("2403121" + std::to_string(100 + calls), 300);
    };
    FetchFullHistory(
        none, endless, [] { return true; }, 7.0, 4);
    EXPECT_EQ(calls, 4);
    // The first reply gives two bars, 09:00 and 11:01, and the three others one new bar each: 2 +
    // 3 = 5. This relies on the series still being empty after the two runs above.
    EXPECT_EQ(none.Time.size(), 5u);
}

// ---------------------------------------------------------------- layout

TEST(KlineLayout, PaneHeights)
{
    // The heights add up to the panel height less one pixel for each boundary between panes: 276 +
    // 103 + 103 + 118 = 600 for four panes in 603. The last pane is a little higher than the other
    // lower ones. A pane count outside 1 to 6 gives an empty list.
    struct Row {
        int panes, height;
        std::vector<int> want;
    } rows[] = {
        {1, 500, {500}},
        {2, 601, {360, 240}},
        {3, 602, {300, 140, 160}},
        {4, 603, {276, 103, 103, 118}},
        {5, 604, {240, 87, 87, 87, 99}},
        {6, 605, {180, 82, 82, 82, 82, 92}},
        {0, 600, {}},
        {7, 600, {}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(PaneHeights(r.panes, r.height), r.want) << r.panes << " panes";
}

// A low panel shows the group's first panes, each lower one high enough for its legend strip and two
// value labels, rather than all of them on top of one another.
TEST(KlineLayout, PanesThatFitAPanel)
{
    struct Row {
        int panes, height, want;
    } rows[] = {
        {6, 605, 6}, // the K-line page: every pane
        {6, 300, 4}, // 48, 48 and 63 below the price pane
        {6, 270, 3}, // a combined page's index K-line: six would be 35 px each
        {6, 100, 1}, // the price pane alone
        {2, 120, 2}, {3, 120, 2}, {1, 50, 1}, {0, 600, 0},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(PanesThatFit(r.panes, r.height), r.want) << r.panes << " panes in " << r.height;
        // The fitted count is laid out again with PaneHeights, so the two functions cannot drift
        // apart. The loop starts at 1 because the minimum applies to the panes below the price
        // pane; a count of 0 gives an empty list and no check.
        const std::vector<int> h = PaneHeights(r.want, r.height);
        for (size_t p = 1; p < h.size(); ++p)
            EXPECT_GE(h[p], kMinLowerPaneHeight) << r.panes << " panes in " << r.height << ", pane " << p;
    }
}

TEST(KlineLayout, BottomWindow)
{
    // The result is the first and last bar index, both included. A range of 0 to 1 stands for no
    // chosen window, so the newest `visible` bars are shown: 500 bars and 120 visible give 380 to
    // 499. Any other range keeps its width and moves to the end, 0 to 60 over 200 bars becoming
    // 139 to 199, and is cut at index 0 when there are fewer bars.
    struct Row {
        const char *name;
        int bars;
        double min, max;
        int visible;
        std::optional<std::pair<int, int>> want;
    } rows[] = {
        {"no bars", 0, 0, 1, 120, std::nullopt},
        {"50 bars, design window", 50, 0, 1, 120, std::make_pair(0, 49)},
        {"500 bars, design window", 500, 0, 1, 120, std::make_pair(380, 499)},
        {"width kept, moved to newest", 200, 0, 60, 120, std::make_pair(139, 199)},
        {"wider than the bars", 30, 0, 100, 120, std::make_pair(0, 29)},
        {"host asks 50", 500, 0, 1, 50, std::make_pair(450, 499)},
        {"one bar", 1, 0, 1, 120, std::make_pair(0, 0)},
    };
    for (const Row &r : rows)
        EXPECT_EQ(BottomWindow(r.bars, r.min, r.max, r.visible), r.want) << r.name;
}

TEST(KlineLayout, FitRules)
{
    // Ids without a rule of their own get Default. That includes 18, the id an unknown indicator
    // name is parsed to, and -1, which the pane lookup returns when there is no such pane.
    struct Row {
        int id;
        TFitRule rule;
    } rows[] = {{17, TFitRule::Exhy},     {1, TFitRule::PriceTrend}, {2, TFitRule::PriceTrend},
                {3, TFitRule::PriceHlbd}, {4, TFitRule::PriceLb},    {12, TFitRule::MoneyClasses},
                {7, TFitRule::Lmsj},      {8, TFitRule::Jhqs},       {9, TFitRule::Bdfx},
                {0, TFitRule::Default},   {5, TFitRule::Default},    {11, TFitRule::Default},
                {13, TFitRule::Default},  {18, TFitRule::Default},   {-1, TFitRule::Default}};
    for (const Row &r : rows)
        EXPECT_EQ(FitRuleFor(r.id), r.rule) << "id " << r.id;
}

TEST(KlineLayout, PriceAxisFit)
{
    // The arguments are the highest and then the lowest value, and a step is a seventh of the
    // span: (3570 - 3500) / 7 = 10. Equal values have no span, so one is made up: steps of 5 at
    // 350 correspond to a span of 35, and 1/7 at 0 to a span of 1. Without it the step would be 0.
    auto f = FitPriceAxisRange(350, 350);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->increment, 5);
    f = FitPriceAxisRange(0, 0);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->increment, 1.0 / 7);
    f = FitPriceAxisRange(3570, 3500);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->min, 3500);
    EXPECT_DOUBLE_EQ(f->increment, 10);
    // A highest value below the lowest means that no bar was scanned. No range comes back then,
    // and the caller must test for that before reading it.
    EXPECT_FALSE(FitPriceAxisRange(1, 2)) << "nothing in view";
    EXPECT_FALSE(FitPriceAxisRange(std::numeric_limits<double>::infinity(), 2));
    EXPECT_FALSE(FitPriceAxisRange(std::nan(""), 2));

    // The third argument is the number of steps: 60 / 6 = 10.
    auto d = FitExtremes(60, 0, 6);
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(d->increment, 10);
    // These are the lowest and highest finite doubles, the usual start values of a search for
    // extremes. Still having them afterwards means no value was found.
    EXPECT_FALSE(FitExtremes(-1.7976931348623157e308, 1.7976931348623157e308, 3)) << "empty pane keeps its range";

    // Both ends are moved out by half, 10 to 15 and -4 to -6, and the span of 21 is divided into
    // three steps of 7.
    auto b = FitBdfxRight(10, -4);
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->max, 15);
    EXPECT_DOUBLE_EQ(b->min, -6);
    EXPECT_DOUBLE_EQ(b->increment, 7);
    EXPECT_EQ(ClampCandleWidth(80), 50);
    EXPECT_EQ(ClampCandleWidth(0), 1);
}

// ---------------------------------------------------------------- groups

TEST(KlineGroups, ParseEntry)
{
    // An entry reads name::parameters::text, and every part after the name may be absent. A
    // parameter that is not a number is left out instead of becoming 0, so the ones after it move
    // up: "5, 10,x,20" gives three values. An unknown name still keeps its parameters and text.
    struct Row {
        const char *name;
        std::string value;
        int id;
        std::vector<int> params;
        std::string text;
    } rows[] = {
        {"full", "itKMA::5,10,20,30,60,120::avg", 0, {5, 10, 20, 30, 60, 120}, "avg"},
        {"blanks and a non-number", "itMACD::5, 10,x,20::t", 5, {5, 10, 20}, "t"},
        {"ends in ::", "itVOL::5::", 11, {5}, ""},
        {"no :: at all", "itBOLL", 10, {}, ""},
        {"one :: only", "itEXHY::60,9", 17, {60, 9}, ""},
        {"unknown name", "itFOO::1::x", 18, {1}, "x"},
        {"fractions cut", "itLB::84.7,18::", 4, {84, 18}, ""},
    };
    for (const Row &r : rows) {
        TChartIndicator ci = ParseChartIndicator(r.value);
        EXPECT_EQ(ci.id, r.id) << r.name;
        EXPECT_EQ(ci.params, r.params) << r.name;
        EXPECT_EQ(ci.text, r.text) << r.name;
    }
    EXPECT_EQ(ParamText({12, 26}), "(12,26)");
    EXPECT_EQ(ParamText({}), "");
}

TEST(KlineGroups, ReadFile)
{
    QTemporaryDir dir;
    // Indicators1 is left out on purpose of the gap it makes between 0 and 2, and the second
    // section has a chartCount that is no number and no NameStr.
    std::string text = "[ZJFX_A]\r\nNameStr=A\r\nchartCount=3\r\nIndicators0=itKMA::5,10::\r\n"
                       "Indicators2=itMACD::12,26,9::\r\nIndicators3=itVOL\r\n"
                       "[ZJFX_B]\r\nchartCount=x\r\nIndicators0=itDKX::18::\r\n";
    for (int i = 0; i < 7; ++i)
        text += "[S" + std::to_string(i) + "]\r\nNameStr=n" + std::to_string(i) + "\r\n";
    const QString path = dir.filePath("zhibiao.ini");
    ASSERT_TRUE(vttest::writeFile(path, text));

    TIndicatorGroupMap groups;
    // The index lists the sections of this one file in file order, with names running parallel to
    // it, while the groups themselves go into the map passed in.
    TGroupFileIndex idx = ReadIndicatorGroupFile(path, groups);
    ASSERT_EQ(idx.sections.size(), 9u) << "nine sections: all read, only eight get buttons";
    EXPECT_EQ(idx.sections[0], "ZJFX_A");
    EXPECT_EQ(idx.sections[8], "S6");
    EXPECT_EQ(idx.names[1], "") << "no NameStr";
    // at() is used because operator[] would add a missing group and hide a failed read.
    const TIndicatorGroup &a = groups.at("ZJFX_A");
    EXPECT_EQ(a.chartCount, 3);
    ASSERT_EQ(a.indicators.size(), 3u);
    EXPECT_EQ(a.indicators[1].id, 5) << "Indicators2 fills pane 1 when Indicators1 is empty";
    EXPECT_EQ(groups.at("ZJFX_B").chartCount, 0) << "chartCount not a whole number";
    // A pane number is the position in the packed list, not the number in the key: itVOL was
    // written as Indicators3 and is found in pane 2.
    EXPECT_EQ(FindIndicatorPane(groups, "ZJFX_A", 11), 2);
    EXPECT_EQ(FindIndicatorPane(groups, "ZJFX_A", 9), -1);
    EXPECT_EQ(FindIndicatorPane(groups, "NOPE", 0), -1);
    EXPECT_EQ(IndicatorIdOfPane(groups, "ZJFX_A", 3), -1);
    EXPECT_EQ(groups.count("NOPE"), 0u) << "lookups never insert";

    // A section removed from the file stays in the map but leaves the lists.
    const QString path2 = dir.filePath("zhibiao2.ini");
    ASSERT_TRUE(vttest::writeFile(path2, "[ZJFX_B]\r\nNameStr=B\r\n"));
    // Read into the same map on purpose, to show what a reload keeps. The group from the first
    // file that is named again loses its old itDKX entry, since the new text has none.
    idx = ReadIndicatorGroupFile(path2, groups);
    EXPECT_EQ(idx.sections, std::vector<std::string>{"ZJFX_B"});
    EXPECT_EQ(groups.count("ZJFX_A"), 1u);
    EXPECT_TRUE(groups.at("ZJFX_B").indicators.empty()) << "replaced whole";

    ASSERT_TRUE(vttest::writeFile(dir.filePath("empty.ini"), ""));
    idx = ReadIndicatorGroupFile(dir.filePath("empty.ini"), groups);
    EXPECT_TRUE(idx.sections.empty());
    // A missing file gives the same empty index as an empty one and does not clear the map, so
    // groups read earlier stay usable.
    idx = ReadIndicatorGroupFile(dir.filePath("missing.ini"), groups);
    EXPECT_TRUE(idx.sections.empty());
    EXPECT_EQ(groups.size(), 9u) << "the map is left as it was";
}

TEST(KlineGroups, DuplicatePaneTakesLowerIndex)
{
    TIndicatorGroupMap groups;
    // itMACD stands in panes 1 and 2. The search runs from the front and returns the first match,
    // 1.
    groups["G"].indicators = {ParseChartIndicator("itVOL"), ParseChartIndicator("itMACD"), ParseChartIndicator("itMACD")};
    EXPECT_EQ(FindIndicatorPane(groups, "G", 5), 1);
}
