// Incremental merges of new bars and new Ostrel records, and the tick-file updates.
#include "common/Scopedlock.h"
#include "data/Bulkparsers.h"
#include "data/MainData.h"
#include "data/Newdata.h"
#include "data/Storecopy.h"
#include "data/Tickdata.h"
#include "platform/ErrorLog.h"
#include "tools/dataserver/Dataserver.h"

#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

std::string bar(const std::string &time, double close, double volume = 100)
{
    return time + ",3640,3660,3630," + std::to_string(close) + "," + std::to_string(volume) +
           ",250000,3651.5,-120.5,80.25,40.25";
}

class Merge : public ::testing::Test {
protected:
    void SetUp() override
    {
        ParseBarBlock(d, bar("2407010901", 3650) + "\n" + bar("2407010902", 3652), "rb2410", "min1");
        ParseOsrBlock(d,
                      "2407010901,3650,200000,3,4,5,6,500000,8,300000\n"
                      "2407010902,3651,200000,3,4,5,6,505000,8,300000",
                      "rb2410");
    }
    const TKSeries &bars() { return d.BarStore["rb2410"]["min1"]; }
    TMainData d;
};

TEST_F(Merge, BarCases)
{
    struct Case {
        const char *name;
        std::string record;
        size_t size;
        double lastClose;
    } cases[] = {
        {"same time code replaces the newest bar", bar("2407010902", 3655), 2, 3655},
        {"later bar is appended", bar("2407010903", 3656), 3, 3656},
        {"earlier bar changes nothing", bar("2407010901", 3657), 3, 3656},
        {"a jump is rejected", bar("2407010904", 9000), 3, 3656},
        {"an invalid line is dropped", "2407010904,0,0,0,0,0,0,0,0,0,0", 3, 3656},
    };
    for (const Case &c : cases) {
        MergeNewBar(d, c.record, "rb2410", "min1");
        EXPECT_EQ(bars().size(), c.size) << c.name;
        EXPECT_EQ(bars().Close.back(), c.lastClose) << c.name;
        EXPECT_EQ(bars().Volume.size(), bars().size()) << c.name;
        EXPECT_EQ(bars().RetailMoney.size(), bars().size()) << c.name;
    }
}

TEST_F(Merge, NewBarCarryingTheNewestTimeElsewhereIsAppended)
{
    // the stored newest code 2407010902 stands inside field 6 of a later bar: it is not the
    // same minute, so the newest bar stays and the new one is appended
    std::string record = "2407010903,3640,3660,3630,3653,100,2407010902,3651.5,-120.5,80.25,40.25";
    MergeNewBar(d, record, "rb2410", "min1");
    ASSERT_EQ(bars().size(), 3u);
    EXPECT_EQ(bars().Time[1], "2407010902");
    EXPECT_EQ(bars().OpenInterest.back(), 2147483647); // out of int range: saturated
}

TEST_F(Merge, NoSeriesNoMerge)
{
    MergeNewBar(d, bar("2407010903", 3656), "hc2410", "min1");
    MergeNewBar(d, bar("2407010903", 3656), "rb2410", "min5");
    EXPECT_EQ(d.BarStore.count("hc2410"), 0u);
    EXPECT_EQ(d.BarStore["rb2410"].count("min5"), 0u);
}

TEST_F(Merge, IncrementalFileLines)
{
    std::string text = "min1,rb2410__" + bar("2407010903", 3656) + "\n" + "min1,rb2410,x__" + bar("2407010904", 3656) +
                       "\n" +                                            // head of three parts
                       "min1 rb2410 " + bar("2407010904", 3656) + "\n" + // no "__"
                       "min1,rb2410__short\n";
    ApplyNewBarText(d, text);
    EXPECT_EQ(bars().size(), 3u);
    EXPECT_EQ(bars().Time.back(), "2407010903");
}

std::vector<std::string> logLines(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(f, line);)
        out.push_back(line);
    return out;
}

// A record dated decades ahead of the series it joins (a year "70" read as 2070, or 2099) is no
// newest bar: the merges of the store and of a view's own copy refuse it, and the incremental
// file's load logs it once, with the file, beside a record whose values no record can carry.
TEST_F(Merge, RecordsDatedFarAheadAreRefusedAndLogged)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("error.log").toStdString();
    vt::setErrorLogPath(path);
    for (const char *time : {"7001010900", "9912312359"}) {
        MergeNewBar(d, bar(time, 3653), "rb2410", "min1");
        EXPECT_EQ(bars().Time.back(), "2407010902") << time;
        TKSeries copy = bars();
        EXPECT_FALSE(MergeNewBarInto(copy, bar(time, 3653), 0)) << time;
        EXPECT_EQ(copy.size(), 2u) << time;
        MergeNewOsrRecord(d, std::string(time) + ",3651,200000,3,4,5,6,505000,8,300000", "rb2410");
        EXPECT_EQ(d.OsrStore["rb2410"].Time.back(), "2407010902") << time;
    }
    EXPECT_TRUE(logLines(path).empty()) << "a single record names no file";

    const std::string text = "min1,rb2410__" + bar("2407010903", 3653) + "\n" +
                             "min1,rb2410__2407010904,3640,3660,3630,nan,100,250000,1,1,1,1\n" + "min1,rb2410__" +
                             bar("7001010900", 3653) + "\n";
    ApplyNewBarText(d, text);
    EXPECT_EQ(bars().Time.back(), "2407010903");
    ApplyNewOsrText(d, "osr,rb2410__9901010901,3651,200000,3,4,5,6,505000,8,300000\n");
    EXPECT_EQ(d.OsrStore["rb2410"].Time.back(), "2407010902");
    const std::vector<std::string> lines = logLines(path);
    vt::setErrorLogPath({});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("bcnew_all.cps: 2 lines at fault, the first (line 2) a value that is no finite number: "
                            "2407010904,3640,3660,3630,nan"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("new_k.cps: 1 line at fault, the first (line 1) dated implausibly far ahead: 9901010901"),
              std::string::npos)
        << lines[1];
}

// The live feed in steps: after each, the stored series equals a whole parse of the bars it
// should hold, and its change stamp (with the store's count) moved exactly when its bars did, so
// the readers that skip unmoved series skip only the quiet ones.
TEST_F(Merge, LiveStepsMoveTheStampOnlyWhenBarsChange)
{
    std::vector<std::string> lines{bar("2407010901", 3650), bar("2407010902", 3652)};
    const auto newest = [](long long time, const char *largeMoney) {
        return std::to_string(time) + ",3640,3660,3630," + std::to_string(3654.0) + ",100,250000,3651.5,-120.5," +
               largeMoney + ",40.25";
    };
    const struct Step {
        const char *what;
        std::string record;
        enum { Same, Replace, Append } effect;
        double weight = 0;
    } steps[] = {
        {"the newest bar again", bar("2407010902", 3652), Step::Same},
        {"the running bar moves", bar("2407010902", 3653), Step::Replace},
        {"its volume moves", bar("2407010902", 3653, 140), Step::Replace},
        {"the same again", bar("2407010902", 3653, 140), Step::Same},
        {"a new minute", bar("2407010903", 3654), Step::Append},
        {"an older minute", bar("2407010902", 3654), Step::Same},
        {"a jump", bar("2407010903", 9000), Step::Same},
        {"a money field becomes 0", newest(2407010903, "0"), Step::Replace},
        {"and -0, a change of its bits", newest(2407010903, "-0"), Step::Replace},
        {"-0 again", newest(2407010903, "-0"), Step::Same},
        {"the contract's index weight changes", newest(2407010903, "-0"), Step::Replace, 0.25},
    };
    for (const Step &step : steps) {
        d.IndexWeightByCode["rb2410"] = step.weight;
        const uint64_t before = d.BarStoreVersion.load();
        ApplyNewBarText(d, "min1,rb2410__" + step.record + "\n");
        if (step.effect == Step::Replace)
            lines.back() = step.record;
        else if (step.effect == Step::Append)
            lines.push_back(step.record);
        std::string block;
        for (const std::string &line : lines)
            block += line + "\n";
        TMainData whole;
        ParseBarBlock(whole, block, "rb2410", "min1");
        TKSeries expected = whole.BarStore["rb2410"]["min1"];
        expected.Weight.set(expected.size() - 1, step.weight); // a bar keeps the weight it was written with
        EXPECT_EQ(bars(), expected) << step.what;
        EXPECT_EQ(std::signbit(bars().LargeMoney.back()), std::signbit(expected.LargeMoney.back())) << step.what;
        const bool moved = step.effect != Step::Same;
        TScopedLock lock(0);
        EXPECT_EQ(d.BarSeriesMovedSince(bars(), before), moved) << step.what;
        EXPECT_EQ(d.BarStoreVersion.load() != before, moved) << step.what;
    }
}

TEST_F(Merge, QuietBarsLeaveTheStampAndTheBars)
{
    for (const std::string &record : {bar("2407010902", 3652), bar("2407010901", 3651), bar("2407010903", 9000)}) {
        const TKSeries kept = bars();
        const uint64_t before = d.BarStoreVersion.load();
        ApplyNewBarText(d, "min1,rb2410__" + record + "\n");
        EXPECT_EQ(bars(), kept) << record;
        TScopedLock lock(0);
        EXPECT_FALSE(d.BarSeriesMovedSince(bars(), before)) << record;
        EXPECT_EQ(d.BarStoreVersion.load(), before) << record;
    }
    // a reload rewrites the store: every series counts as moved, and a quiet bar after it still none
    ParseBarBlock(d, bar("2407010901", 3650) + "\n" + bar("2407010902", 3652), "rb2410", "min1");
    const uint64_t reloaded = d.BarStoreVersion.load();
    ApplyNewBarText(d, "min1,rb2410__" + bar("2407010902", 3652) + "\n");
    EXPECT_EQ(d.BarStoreVersion.load(), reloaded);
    TScopedLock lock(0);
    EXPECT_FALSE(d.BarSeriesMovedSince(bars(), reloaded));
    EXPECT_TRUE(d.BarSeriesMovedSince(bars(), reloaded - 1));
}

// The stored newest bar (09:02, fetched while it ran) and what the next file brings of it: a
// record of it as it ended, before the newer bar, settles it; a newer bar without it (or before
// it: the older record is then refused) leaves it pending, to be asked of the server from that
// minute on. A write that changed a bar before the newest tells the readers from which bar (the
// rewrite stamp).
TEST_F(Merge, TheNextFileSettlesTheNewestBarOrLeavesItPending)
{
    const std::string ended = "min1,rb2410__" + bar("2407010902", 3655, 160) + "\n";
    const std::string next = "min1,rb2410__" + bar("2407010903", 3656) + "\n";
    const std::string later = "min1,rb2410__" + bar("2407010904", 3657) + "\n";
    const struct {
        const char *name;
        std::string file;
        size_t bars;
        double close0902;
        const char *pending;   // the minute asked of the server, or none
        const char *rewritten; // the oldest bar rewritten behind the newest, or none
    } cases[] = {
        {"the bar as it ended, then the next", ended + next, 3, 3655, nullptr, "2407010902"},
        {"the next, then the bar as it ended", next + ended, 3, 3652, "2407010902", nullptr},
        {"the next bar alone", next, 3, 3652, "2407010902", nullptr},
        {"two minutes on", later, 3, 3652, "2407010902", nullptr},
        {"the bar as it ended, nothing newer", ended, 2, 3655, nullptr, nullptr},
        {"the bar as it stood, then the next", "min1,rb2410__" + bar("2407010902", 3652) + "\n" + next, 3, 3652,
         nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TMainData m;
        ParseBarBlock(m, bar("2407010901", 3650) + "\n" + bar("2407010902", 3652), "rb2410", "min1");
        const uint64_t before = m.BarStoreVersion.load();
        ApplyNewBarText(m, c.file);
        const TKSeries &s = m.BarStore["rb2410"]["min1"];
        ASSERT_EQ(s.size(), c.bars);
        EXPECT_EQ(s.Close[1], c.close0902);
        const auto pending = m.NewBarSettling.Pending.find({"rb2410", "min1"});
        EXPECT_EQ(pending == m.NewBarSettling.Pending.end() ? std::string() : pending->second.From.str(),
                  c.pending ? c.pending : "");
        TScopedLock lock(0);
        const TTimeCode *rewritten = TMainData::BarsRewrittenSince(s, before);
        EXPECT_EQ(rewritten ? rewritten->str() : std::string(), c.rewritten ? c.rewritten : "");
    }
}

// A reply to the bar request, from the pending minute on, written into the stored series: the
// server's bar replaces the stored one of that minute and fills the minutes the store lacks up to
// its next bar, which with the bars after it is the files' and stays; a reply that does not start
// at that minute, or jumps away from it, changes nothing.
TEST_F(Merge, ARepliesBarsSettleTheStoredOnes)
{
    const auto lines = [](std::initializer_list<std::string> bars) {
        std::string text;
        for (const std::string &b : bars)
            text += b + "\r\n";
        return text;
    };
    const struct {
        const char *name;
        std::vector<std::string> stored; // after 09:01 and 09:02 as the fixture stores them
        std::string reply;
        bool settles;
        std::vector<double> closes; // of the stored bars after the reply
        const char *rewritten;
    } cases[] = {
        // clang-format off
        {"the passed bar as it ended; the running one stays the file's", {bar("2407010903", 3656)},
         lines({bar("2407010902", 3655, 160), bar("2407010903", 3657, 120)}), true, {3650, 3655, 3656}, "2407010902"},
        {"a minute the store never had filled in", {bar("2407010904", 3658)},
         lines({bar("2407010902", 3655, 160), bar("2407010903", 3656), bar("2407010904", 3658)}), true,
         {3650, 3655, 3656, 3658}, "2407010902"},
        {"stored bars past the reply's last stay", {bar("2407010903", 3656), bar("2407010904", 3658)},
         lines({bar("2407010902", 3655, 160), bar("2407010903", 3656)}), true, {3650, 3655, 3656, 3658}, "2407010902"},
        {"repeats and a minute gone back are left out", {bar("2407010903", 3656)},
         lines({bar("2407010902", 3655, 160), bar("2407010902", 3600), bar("2407010901", 3600), bar("2407010903", 3656)}),
         true, {3650, 3655, 3656}, "2407010902"},
        {"the stored bars again", {bar("2407010903", 3656)}, lines({bar("2407010902", 3652), bar("2407010903", 3656)}),
         false, {3650, 3652, 3656}, nullptr},
        {"a reply that starts after the minute", {bar("2407010903", 3656)}, lines({bar("2407010903", 3659)}), false,
         {3650, 3652, 3656}, nullptr},
        {"a reply that jumps from the stored bar", {bar("2407010903", 3656)},
         lines({bar("2407010902", 9000), bar("2407010903", 9000)}), false, {3650, 3652, 3656}, nullptr},
        {"no reply", {bar("2407010903", 3656)}, "", false, {3650, 3652, 3656}, nullptr},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TMainData m;
        std::string block = bar("2407010901", 3650) + "\n" + bar("2407010902", 3652) + "\n";
        for (const std::string &b : c.stored)
            block += b + "\n";
        ParseBarBlock(m, block, "rb2410", "min1");
        const uint64_t before = m.BarStoreVersion.load();
        EXPECT_EQ(SettleBarsFromReply(m, "rb2410", "min1", "2407010902", c.reply), c.settles);
        const TKSeries &s = m.BarStore["rb2410"]["min1"];
        EXPECT_EQ(s.Close, c.closes);
        EXPECT_EQ(s.Volume.size(), s.size());
        EXPECT_EQ(s.RetailMoney.size(), s.size());
        TScopedLock lock(0);
        const TTimeCode *rewritten = TMainData::BarsRewrittenSince(s, before);
        EXPECT_EQ(rewritten ? rewritten->str() : std::string(), c.rewritten ? c.rewritten : "");
        EXPECT_EQ(m.BarStoreVersion.load() != before, c.settles);
    }
}

// One file carries many contracts and periods in any order, with codes the store lacks between
// them: each line lands in its own series, as merging the lines one by one does.
TEST(MergeFile, LinesGoToTheirOwnSeries)
{
    const std::vector<std::string> lines = {
        "min1,rb2410__" + bar("2407010903", 3656), "min5,rb2410__" + bar("2407010905", 3657),
        "min1,zz2410__" + bar("2407010903", 3656), "min1,hc2410__" + bar("2407010902", 3662),
        "min1,rb2410__" + bar("2407010904", 3658), "min15,hc2410__" + bar("2407010903", 3656),
        "min5,hc2410__" + bar("2407010905", 3661), "min1,hc2410__" + bar("2407010903", 3663, 120),
    };
    auto load = [](TMainData &d) {
        for (const char *code : {"rb2410", "hc2410"})
            for (const char *period : {"min1", "min5"})
                ParseBarBlock(d, bar("2407010901", 3650) + "\n" + bar("2407010902", 3652), code, period);
    };
    TMainData file, oneByOne;
    load(file);
    load(oneByOne);
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
        ApplyNewBarText(oneByOne, line);
    }
    ApplyNewBarText(file, text);
    EXPECT_EQ(file.BarStore, oneByOne.BarStore);
    EXPECT_EQ(file.BarStore["rb2410"]["min1"].size(), 4u);
    EXPECT_EQ(file.BarStore["hc2410"]["min1"].Close.back(), 3663);
    EXPECT_EQ(file.BarStore["hc2410"]["min5"].size(), 3u);
    EXPECT_EQ(file.BarStore.count("zz2410"), 0u);
    EXPECT_EQ(file.BarStore["hc2410"].count("min15"), 0u);
}

TEST_F(Merge, OsrRecords)
{
    ApplyNewOsrText(d, "osr,rb2410__2407010902,3652,200000,3,4,5,6,505500,88,300000\n");
    const TOsrSeries &s = d.OsrStore["rb2410"];
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s.Value1.back(), 3652);
    EXPECT_EQ(s.Value8.back(), 88);
    EXPECT_EQ(s.Value7.back(), 505500);
    ApplyNewOsrText(d, "osr,rb2410__2407010903,3653,200000,3,4,5,6,600000,8,300000\n"); // 18% volume jump
    EXPECT_EQ(d.OsrStore["rb2410"].size(), 2u);
    ApplyNewOsrText(d, "osr,rb2410__2407010903,3653,200000,3,4,5,6,510000,8,300000\n");
    EXPECT_EQ(d.OsrStore["rb2410"].size(), 3u);
}

// Each record of a file is measured against its series as it stood before the file, so a file
// cannot walk a series forward a month a record; and a time code is ten digits.
TEST(NewOsrText, LimitFromBeforeTheFileAndTimesOfDigits)
{
    const std::string values = ",3651,200000,3,4,5,6,505000,8,300000";
    TMainData d;
    const vtdata::TRowChecks anyDate{"9912312359"};
    // held beyond any today: the limit counts from it
    d.OsrStore["rb2410"] = vtdata::parseOsrLines({"9001010900" + values}, 0, &anyDate);
    ApplyNewOsrText(d, "osr,rb2410__9001200900" + values + "\nosr,rb2410__9002100900" + values + "\n");
    EXPECT_EQ(d.OsrStore["rb2410"].RawTime(), (TTimeColumn{"9001010900", "9001200900"}));

    d.OsrStore["rb2410"] = vtdata::parseOsrLines({"2407010901" + values}, 0);
    for (const std::string time : {"240701090a",
                                   "2407010\xd0"
                                   "09",
                                   "24070109:2"}) {
        ApplyNewOsrText(d, ",rb2410__" + time + values + "\n");
        MergeNewOsrRecord(d, time + values, "rb2410");
        EXPECT_EQ(d.OsrStore["rb2410"].RawTime(), (TTimeColumn{"2407010901"})) << time;
    }
}

// The incremental bar file as the Ostrel one: each record is measured against the series' newest
// bar before the file (two records a few weeks apart each cannot walk a series months ahead), and
// a time code is ten digits. With a feed whose minute is known, a record weeks past it is refused
// whatever the calendar allows.
TEST(NewBarText, LimitFromBeforeTheFileAndTimesOfDigits)
{
    const vtdata::TRowChecks anyDate{"9912312359"};
    {
        // held beyond any today: the limit counts from it (no minute bars: the feed has shown no minute)
        TMainData d;
        d.BarStore["rb2410"]["min5"] = vtdata::parseBarLines({bar("9001010900", 3650)}, 0, &anyDate);
        ApplyNewBarText(d, "min5,rb2410__" + bar("9001200900", 3651) + "\nmin5,rb2410__" + bar("9002100900", 3652) + "\n");
        EXPECT_EQ(d.BarStore["rb2410"]["min5"].RawTime(), (TTimeColumn{"9001010900", "9001200900"}));
        EXPECT_FALSE(d.FeedClock.Known());
    }
    {
        TMainData d;
        d.BarStore["rb2410"]["min1"] = vtdata::parseBarLines({bar("9001010900", 3650)}, 0, &anyDate);
        ApplyNewBarText(d, "min1,rb2410__" + bar("9001200900", 3651) + "\nmin1,rb2410__" + bar("9001010901", 3652) + "\n");
        EXPECT_EQ(d.FeedClock.Minute(), "9001010901") << "the store's minute, then the file's next one";
        EXPECT_EQ(d.BarStore["rb2410"]["min1"].RawTime(), (TTimeColumn{"9001010900", "9001010901"}));
    }
    TMainData d;

    d.BarStore["rb2410"]["min1"] = vtdata::parseBarLines({bar("2407010901", 3650)}, 0);
    for (const std::string time : {"240701090a",
                                   "2407010\xd0"
                                   "09",
                                   "24070109:2"}) {
        ApplyNewBarText(d, "min1,rb2410__" + bar(time, 3651) + "\n");
        MergeNewBar(d, bar(time, 3651), "rb2410", "min1");
        TKSeries copy = d.BarStore["rb2410"]["min1"];
        EXPECT_FALSE(MergeNewBarInto(copy, bar(time, 3651), 0)) << time;
        EXPECT_EQ(d.BarStore["rb2410"]["min1"].RawTime(), (TTimeColumn{"2407010901"})) << time;
    }
}

TEST(Ticks, FileLines)
{
    TMainData d;
    ApplyTickText(d, "rb2405,3650,3600\nrb24,1,1\nrb2405,3.6e3,1\nhc2405,0,3600\nhc2405,3700,3690\nhc2405,3710,3690\n", false);
    ApplyTickText(d, "rb2405,1234.9,250000,3640,3660,3630\nrb2405,0,1,1,1,1\n", true);
    const TTickRecord &rb = d.TickStore["rb2405"];
    EXPECT_EQ(rb.Code, "rb2405");
    EXPECT_EQ(rb.Last, 3650);
    EXPECT_EQ(rb.PrevSettle, 3600);
    EXPECT_EQ(rb.Volume, 1234);
    EXPECT_EQ(rb.OpenInterest, 250000);
    EXPECT_EQ(rb.Open, 3640);
    EXPECT_EQ(rb.High, 3660);
    EXPECT_EQ(rb.Low, 3630);
    EXPECT_EQ(rb.Weight, 0); // not in the code table
    // hc2405 has only the first file's line so far: its price is there, the other file's fields
    // are 0 (not known yet)
    EXPECT_EQ(d.TickStore.at("hc2405").Last, 3710); // the later line wins
    EXPECT_EQ(d.TickStore.at("hc2405").Volume, 0);
    EXPECT_EQ(d.TickStore.at("hc2405").Open, 0);
    ApplyTickText(d, "hc2405,900,120000,3705,3720,3690\n", true);
    EXPECT_EQ(d.TickStore.at("hc2405").Last, 3710);
    EXPECT_EQ(d.TickStore.at("hc2405").Volume, 900);
    ApplyTickText(d, "hc2405,3720,3690\n", false);
    EXPECT_EQ(d.TickStore.at("hc2405").Last, 3720);
    EXPECT_EQ(d.TickStore.at("hc2405").Volume, 900); // the other file's fields untouched
    ApplyTickText(d, "", false);
    EXPECT_EQ(d.TickStore.size(), 2u);
}

// A garbled row beside good ones is dropped alone: its contract keeps what the other file gave it
// (the price shows at once), the fields of the refused line stay not known (0, never a value the
// line did not pass), and a stored record keeps the last good values of a file whose row is garbled
// later.
TEST(Ticks, AGarbledRowIsDroppedAloneItsContractKeepsTheOtherFile)
{
    const std::string tick = "cu2701,70050,69900\nzn2702,23400,23300\nal2701,20010,19990\n";
    const std::string good2 = "cu2701,50,2000,70000,70100,69900\nzn2702,50947,101469,23260,23645,23235\n"
                              "al2701,80,3000,20000,20020,19980\n";
    const struct {
        const char *name;
        std::string zn; // zn2702's line of the second file
    } rows[] = {
        {"a letter in a price", "zn2702,50947,101469,2326O,23645,23235"},
        {"a field short", "zn2702,50947,101469,23260,23645"},
        {"a field too many", "zn2702,50947,101469,23260,23645,23235,1"},
        {"a negative open interest", "zn2702,50947,-101469,23260,23645,23235"},
        {"an empty price", "zn2702,50947,101469,,23645,23235"},
        {"an infinite volume", "zn2702," + std::string(400, '9') + ",101469,23260,23645,23235"},
        {"garbage bytes", "zn2702\x01\xff,,,\x7f"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        for (bool secondFirst : {false, true}) {
            TMainData d;
            const std::string garbled = "cu2701,50,2000,70000,70100,69900\n" + r.zn + "\nal2701,80,3000,20000,20020,19980\n";
            if (secondFirst)
                ApplyTickText(d, garbled, true);
            ApplyTickText(d, tick, false);
            if (!secondFirst)
                ApplyTickText(d, garbled, true);
            EXPECT_EQ(d.TickStore.size(), 3u) << "the good rows beside it count";
            const TTickRecord &half = d.TickStore.at("zn2702");
            EXPECT_EQ(half.Last, 23400) << "the first file's price shows";
            EXPECT_EQ(half.PrevSettle, 23300);
            EXPECT_TRUE(half.Volume == 0 && half.OpenInterest == 0 && half.Open == 0 && half.High == 0 && half.Low == 0)
                << "nothing of the refused line";
            EXPECT_EQ(d.TickStore.at("al2701").Open, 20000);

            // the next file brings the good row: the record is whole
            ApplyTickText(d, good2, true);
            const TTickRecord &zn = d.TickStore.at("zn2702");
            EXPECT_EQ(zn.Code, "zn2702");
            EXPECT_EQ(zn.Last, 23400);
            EXPECT_EQ(zn.Open, 23260);
            EXPECT_EQ(zn.High, 23645);
            EXPECT_EQ(zn.Low, 23235);
            EXPECT_EQ(zn.OpenInterest, 101469);
            EXPECT_EQ(zn.Volume, 50947);

            // garbled again: the stored record keeps its good values
            const TTickRecord before = zn;
            ApplyTickText(d, garbled, true);
            EXPECT_TRUE(d.TickStore.at("zn2702") == before);
        }
    }
}

// A tick file's lines refused for their values are logged once for the file, not again while the
// feed sends the same file every second; a line of a wrong shape is not logged.
TEST(Ticks, RefusedValuesLoggedOncePerFile)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("error.log").toStdString();
    vt::setErrorLogPath(path);
    TMainData d;
    const std::string bad = "cu2701,70050,69900\nzn2702,nan,23300\nal2701,20010,-19990\nrb24,1,1\n";
    ApplyTickText(d, bad, false);
    ApplyTickText(d, bad, false);
    ApplyTickText(d, "cu2701,1,1,1,1,1\nzn2702,1," + std::string(400, '9') + ",1,1,1\n", true);
    ApplyTickText(d, "cu2701,70050,69900\nrb24,1,1\n", false); // the refusal gone
    ApplyTickText(d, bad, false);                              // and back
    const std::vector<std::string> lines = logLines(path);
    vt::setErrorLogPath({});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(
                  "<main - BC_Tick_Data>  01 bctick.cps: 2 lines at fault, the first (line 2) a value that is no "
                  "finite number: zn2702,nan,23300"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("bctick2.cps: 1 line at fault, the first (line 2) a value that is no finite number"), std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[2].substr(lines[2].find("): ")), lines[0].substr(lines[0].find("): ")));
    EXPECT_EQ(d.TickStore.size(), 1u);
}

// Lines in any order (runs of ascending codes, codes out of place, repeats, codes first seen
// between known ones) give the records that applying them one line at a time gives.
TEST(Ticks, AnyLineOrderGivesTheSameRecords)
{
    const std::vector<std::string> lines = {
        "cu2701,10,500,70000,70100,69900", "cu2702,11,501,70010,70110,69910", "cu2704,12,502,70020,70120,69920",
        "cu2703,13,503,70030,70130,69930", "al2701,14,504,20000,20100,19900", "cu2702,15,505,70040,70140,69940",
        "zn2701,16,506,25000,25100,24900", "cu2705,17,507,70050,70150,69950", "al2702,18,508,20010,20110,19910",
    };
    TMainData whole, oneByOne;
    // the first file's line of each contract, so the second file's lines find most records stored
    const std::string first = "cu2701,70000,69000\ncu2702,70010,69000\ncu2703,70020,69000\ncu2704,70030,69000\n"
                              "cu2705,70040,69000\nal2701,20000,19000\nal2702,20010,19000\nzn2701,25000,24000\n";
    ApplyTickText(whole, first, false);
    ApplyTickText(oneByOne, first, false);
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
        ApplyTickText(oneByOne, line, true);
    }
    for (int pass = 0; pass < 2; ++pass) { // a first pass that creates the records, then one that finds them
        ApplyTickText(whole, text, true);
        EXPECT_EQ(whole.TickStore, oneByOne.TickStore) << "pass " << pass;
    }
    EXPECT_EQ(whole.TickStore.at("cu2702").Volume, 15);
}

// A reader that skips unmoved quotes sees the count move for the writes that changed the store,
// not for the ones that brought the same quotes again.
TEST(Ticks, OnlyChangesMoveTheCount)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    TMainData d;
    ApplyTickText(d, "rb2405,100,2000,3640,3660,3630\n", true); // the other file's line first
    const uint64_t start = d.TickStoreVersion.load();
    const struct {
        const char *what, *text;
        uint64_t moves;
    } steps[] = {
        {"a new price", "rb2405,3650,3600\n", 1},
        {"the same quote again", "rb2405,3650,3600\n", 1},
        {"the price moves", "rb2405,3651,3600\n", 2},
        {"an unreadable line", "rb24,1,1\n", 2},
    };
    for (const auto &step : steps) {
        ApplyTickText(d, step.text, false);
        EXPECT_EQ(d.TickStoreVersion.load() - start, step.moves) << step.what;
    }
}

} // namespace

namespace {

TEST(StoreCopies, ReadersNeverInsertAndSeeWholeRecords)
{
    TMainData d;
    EXPECT_TRUE(CopyFullsxSeries(d, "cu").empty());
    EXPECT_TRUE(CopyCc10Series(d, "cu").empty());
    EXPECT_TRUE(d.FullsxStore.empty());
    EXPECT_TRUE(d.Cc10Store.empty());
    // a reader thread copying while the writer replaces the record sees whole rows only
    std::string block;
    for (int i = 1; i <= 28; ++i)
        block += "2024-06-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ",3650,3640,3660,3630,10,20,30,40,5000\n";
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            TFullsxSeries s = CopyFullsxSeries(d, "cu");
            ASSERT_EQ(s.Close.size(), s.size());
            ASSERT_EQ(s.MediumTraders.size(), s.size());
        }
    });
    for (int k = 0; k < 200; ++k)
        ParseFullsxBlock(d, block, "codecu");
    stop = true;
    reader.join();
    EXPECT_EQ(CopyFullsxStore(d).at("cu").size(), 28u);
    EXPECT_TRUE(CopyCc10Store(d).empty());
}

TEST(Fetchers, OneUdpFetcherSharedByThreads)
{
    // two threads on one fetcher: each request is answered by its own reply
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    std::filesystem::create_directories(root + "/userdata/fb");
    for (const char *code : {"rb2410", "hc2410"})
        std::ofstream(root + "/userdata/fb/" + code + ".txt") << "1__sc," << code << ",2024-07-01 14:59:58.500,1";
    dataserver::Options opt;
    opt.root = root;
    opt.httpPort = opt.tcpPort = opt.udpPort = 0;
    dataserver::DataServer server(opt);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    TDataFetcher shared("127.0.0.1", server.udpPort(), "udp", 2000);
    auto run = [&](const std::string &code, int &right) {
        for (int i = 0; i < 30; ++i)
            right += shared.UdpGetText("FB__" + code + "__00").find("," + code + ",") != std::string::npos;
    };
    int rb = 0, hc = 0;
    std::thread a(run, "rb2410", std::ref(rb));
    std::thread b(run, "hc2410", std::ref(hc));
    a.join();
    b.join();
    EXPECT_EQ(rb, 30);
    EXPECT_EQ(hc, 30);
}

} // namespace
