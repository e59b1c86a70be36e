// The feed's clock: minutes of time codes, the trading day, the periods' grids, and the minute the
// market has reached as the files of the whole market show it, which no single series moves.
#include "data/Feedclock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vtdata::MinuteOfTimeCode;
using vtdata::OnPeriodGrid;
using vtdata::TFeedClock;
using vtdata::TFeedMinutes;
using vtdata::TimeCodeOfMinute;
using vtdata::TradingDayOfMinute;

// Each code goes to a minute number, gains one and comes back, so a wrong carry shows in the text:
// 2612312359 must become 2701010000, and 28 February runs into the 29th in 2024 but not in 2023.
TEST(FeedClock, MinutesOfTimeCodes)
{
    const struct {
        const char *code;
        const char *plus; // the code a minute later ("" for no time code)
    } rows[] = {
        {"2612250909", "2612250910"}, {"2612252359", "2612260000"},
        {"2612312359", "2701010000"}, {"2402282359", "2402290000"},
        {"2302282359", "2303010000"}, {"261225090930", "2612250910"}, // seconds dropped
        {"2612252460", ""},           {"2613010900", ""},
        {"2602300900", ""},           {"261225090", ""},
        {"26122509x9", ""},
    };
    for (const auto &r : rows) {
        const int64_t m = MinuteOfTimeCode(r.code);
        // An empty plus marks a code that must give -1: hour 24 with minute 60, month 13, 30
        // February, nine digits, or a letter among the digits. The continue keeps that -1 from
        // being converted back below.
        if (*r.plus == 0) {
            EXPECT_EQ(m, -1) << r.code;
            continue;
        }
        EXPECT_EQ(TimeCodeOfMinute(m + 1), r.plus) << r.code;
        // The twelve-digit row comes back without its seconds, so only the first ten characters
        // are compared.
        EXPECT_EQ(TimeCodeOfMinute(m), std::string(r.code).substr(0, 10)) << r.code;
    }
}

// The answer depends on hour and weekday together: 21:01 on Friday the 25th skips the weekend to
// the 28th, while 02:30 on Tuesday the 29th keeps its own date. Unreadable input gives an empty
// day.
TEST(FeedClock, TradingDays)
{
    const struct {
        const char *minute, *day;
    } rows[] = {
        {"2612251459", "261225"}, // Friday's day session
        {"2612252101", "261228"}, // Friday night: Monday's
        {"2612260130", "261228"}, // past midnight, Saturday: still Friday evening's
        {"2612282101", "261229"}, // Monday night: Tuesday's
        {"2612290230", "261229"}, // and its small hours
        {"2612290900", "261229"}, {"2612250859", "261225"}, {"x", ""},
    };
    for (const auto &r : rows)
        EXPECT_EQ(TradingDayOfMinute(r.minute), r.day) << r.minute;
}

// A minute is on the grid when it can end a bar: 09:03 is minute 543 of the day, a multiple of 3,
// and 09:04 is not. The rows past midnight are the exceptions, counted on from 23:59: five minutes
// more give 00:04, fifteen give 00:14. For min60, day and an unknown period, 10:17 passes although
// it is no round time.
TEST(FeedClock, PeriodGrids)
{
    const struct {
        const char *time, *period;
        bool on;
    } rows[] = {
        {"2612250901", "min1", true},   {"2612250903", "min3", true},
        {"2612250904", "min3", false},  {"2612251015", "min3", true},
        {"2612252359", "min3", true},   {"2612260000", "min3", true}, // a day's last bar, then midnight
        {"2612252358", "min3", false},  {"2612251015", "min5", true},
        {"2612251013", "min5", false},  {"2612251130", "min15", true},
        {"2612251020", "min15", false}, {"2612250902", "min2", true},
        {"2612250901", "min2", false},  {"2612260000", "min2", true},
        {"2612251030", "min10", true},  {"2612260004", "min10", true}, // the bucket of a 23:59 five-minute bar
        {"2612260005", "min10", false}, {"2612251030", "min30", true}, // 10:15 alone ends here
        {"2612251015", "min30", false}, {"2612260014", "min30", true}, // the bucket of a 23:59 quarter
        {"2612251017", "min60", true},  {"2612251017", "day", true},
        {"2612251017", "other", true},  {"2612252460", "min1", false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(OnPeriodGrid(r.time, r.period), r.on) << r.time << " " << r.period;
}

// One file's records, as (contract, period, time code).
struct Record {
    // The letters of the contract code tell the product, so rb2705 and rb2710 count as one product
    // and cu2701 as another.
    const char *code, *period, *time;
};

bool observe(TFeedClock &clock, const std::vector<Record> &records)
{
    // All records of a file are gathered before the clock judges them, because the result depends
    // on how many products reached a minute, not on one record.
    TFeedMinutes m(clock);
    for (const Record &r : records)
        m.Add(r.code, r.period, r.time);
    return clock.Observe(m);
}

TEST(FeedClock, TheMinuteTwoProductsReachNoSingleSeriesMovesIt)
{
    const struct {
        const char *name;
        const char *before; // "" : unknown
        // With a minute known, a lone leader counts only if it is near: from 15:00 on the 25th,
        // 21:01 that night is taken, but from 10:01 the next day's 10:01 is not. A min3 bar
        // stamped 10:06 covers 10:04 to 10:06, hence 10:04.
        std::vector<Record> file;
        const char *after;
    } rows[] = {
        {"the first file, several products: where two have come",
         "",
         {{"rb2705", "min1", "2612251001"}, {"cu2701", "min1", "2612251002"}, {"ag2706", "min1", "2612251003"}},
         "2612251002"},
        {"the first file, one product: all there is", "", {{"rb2705", "min1", "2612251001"}}, "2612251001"},
        {"the market moves on", "2612251001", {{"rb2705", "min1", "2612251002"}, {"cu2701", "min1", "2612251002"}}, "2612251002"},
        {"one contract dated a day ahead among the market: no move",
         "2612251001",
         {{"rb2705", "min1", "2612261002"}, {"rb2705", "min1", "2612251002"}, {"cu2701", "min1", "2612251002"}},
         "2612251002"},
        {"two contracts of one product dated ahead are one product",
         "2612251001",
         {{"rb2705", "min1", "2612261002"}, {"rb2710", "min1", "2612261002"}, {"cu2701", "min1", "2612251002"}},
         "2612251002"},
        {"a lone product across the break to the night session",
         "2612251500",
         {{"rb2705", "min1", "2612252101"}, {"cu2701", "min1", "2612251500"}},
         "2612252101"},
        {"a lone product a day ahead, even its honest minute beside it counts",
         "2612251001",
         {{"rb2705", "min1", "2612261001"}, {"rb2705", "min1", "2612251002"}},
         "2612251002"},
        {"a lone product from 15:00 to the next morning", "2612241500", {{"rb2705", "min1", "2612250901"}}, "2612250901"},
        {"never back", "2612251005", {{"rb2705", "min1", "2612251002"}, {"cu2701", "min1", "2612251003"}}, "2612251005"},
        {"a running 3-minute bar: the market has reached its first minute",
         "",
         {{"rb2705", "min3", "2612251006"}, {"cu2701", "min3", "2612251006"}},
         "2612251004"},
        {"a day bar tells no minute", "2612251001", {{"rb2705", "day", "2612291500"}, {"cu2701", "day", "2612291500"}}, "2612251001"},
    };
    for (const auto &r : rows) {
        // A new clock for each row, since a clock never goes back: the 21:01 of one row would hide
        // the earlier minutes expected after it.
        TFeedClock clock;
        if (*r.before)
            clock.AtLeast(r.before);
        observe(clock, r.file);
        EXPECT_EQ(clock.Minute(), r.after) << r.name;
    }
}

TEST(FeedClock, LatestByPeriod)
{
    TFeedClock clock;
    EXPECT_EQ(clock.LatestFor("min3", "2701252359"), "2701252359") << "no minute yet: the calendar's limit";
    // Must follow the check above, which needs a clock without a minute. From 21:21 each minute
    // period allows one bar length more: min3 gives 21:24, min30 gives 21:51.
    clock.AtLeast("2612252121"); // Friday night
    const struct {
        const char *period, *latest;
    } rows[] = {
        {"min1", "2612252122"},  {"min3", "2612252124"}, {"min15", "2612252136"},
        {"min30", "2612252151"}, {"day", "2612292359"}, // the live trading day is Monday's; one bar more is Tuesday's
        {"other", "2701252359"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(clock.LatestFor(r.period, "2701252359"), r.latest) << r.period;
    // The clock alone would allow 21:24, but the limit of 20:00 is earlier and wins.
    EXPECT_EQ(clock.LatestFor("min3", "2612252000"), "2612252000") << "the calendar's limit when it comes first";
}

} // namespace
