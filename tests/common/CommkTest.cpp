/*
 * Checks the time helpers of the chart code against fixed expected values: time-code conversion,
 * bar numbers within a trading day, session marks on a series, and text stamps. The tests are
 * independent of each other. Bar numbers come from a table of clock times, while the session-mark
 * tests feed generated minute series or a short list of days through FindSessionStarts and look at
 * the codes it leaves in the output list. Malformed input is checked beside good input, because
 * most helpers answer it with a fallback value instead of an error.
 */
#include "common/Commk.h"
#include "common/Commfun.h"

#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Commk, TimeCodeConversions)
{
    EXPECT_EQ(vt::formatDateTime("yyyy-mm-dd hh:nn:ss", TimeCodeToDateTime("2407011459")), "2024-07-01 14:59:00");
    // The seconds of a twelve-digit code are dropped here, whereas TimeCodeToDateTimeText below
    // keeps them.
    EXPECT_EQ(vt::formatDateTime("yyyy-mm-dd hh:nn:ss", TimeCodeToDateTime("240701145930")), "2024-07-01 14:59:00");
    EXPECT_EQ(TimeCodeToDateTime("240701145"), vt::NoDateTime);
    EXPECT_EQ(TimeCodeToDateTime("2413011459"), vt::NoDateTime);
    EXPECT_EQ(TimeCodeToDateTime("24070114x9"), vt::NoDateTime);
    EXPECT_EQ(TimeCodeToDateText("240701"), "24/07/01");
    EXPECT_EQ(TimeCodeToDateText("24070"), "");
    EXPECT_EQ(TimeCodeToTimeText("2407011459"), "14:59");
    EXPECT_EQ(TimeCodeToTimeText("240701145"), "");
    EXPECT_EQ(TimeCodeToDateTimeText("2407011459"), "24-07-01 14:59:00");
    EXPECT_EQ(TimeCodeToDateTimeText("240701145930"), "24-07-01 14:59:30");
    // Eleven digits hold only half of the seconds, so they read as 00; below ten digits the result
    // is empty.
    EXPECT_EQ(TimeCodeToDateTimeText("24070114593"), "24-07-01 14:59:00");
    EXPECT_EQ(TimeCodeToDateTimeText("240701145"), "");
}

namespace {
struct BarNoRow {
    const char *clock;
    int min1, min5, min15;
};
// The worked values: the night session continues the day session without a gap.
const BarNoRow barNoRows[] = {
    {"0900", 1, 1, 1},     {"0915", 1, 1, 1},     {"0930", 15, 3, 1},     {"1015", 60, 12, 4},
    {"1130", 135, 27, 9},  {"1330", 135, 27, 9},  {"1500", 225, 45, 15},  {"2100", 225, 45, 15},
    {"2300", 345, 69, 23}, {"0000", 405, 81, 27}, {"0230", 555, 111, 37},
};
} // namespace

TEST(Commk, GetBarNoOfDay)
{
    // Minutes count from 09:15 and the lunch break adds none: 10:15 is minute 60, hence bar 60, 60
    // / 5 = 12 and 60 / 15 = 4. At 09:15 the count is 0, yet the bar number is 1.
    for (const auto &r : barNoRows) {
        EXPECT_EQ(GetBarNoOfDay(r.clock, "min1"), r.min1) << r.clock;
        EXPECT_EQ(GetBarNoOfDay(r.clock, "min5"), r.min5) << r.clock;
        EXPECT_EQ(GetBarNoOfDay(r.clock, "min15"), r.min15) << r.clock;
    }
    EXPECT_EQ(GetBarNoOfDay("0930", "day"), 1);
    // A short clock, a non-numeric hour and an unlisted period all fall back to bar 1.
    EXPECT_EQ(GetBarNoOfDay("093", "min1"), 1);
    EXPECT_EQ(GetBarNoOfDay("xx30", "min1"), 1);
    EXPECT_EQ(GetBarNoOfDay("0930", "min7"), 1);
    // 45 minutes do not fill an hour bar, so the lower bound of 1 applies.
    EXPECT_EQ(GetBarNoOfDay("1000", "min60"), 1);
    EXPECT_EQ(PeriodMinutes("min30"), 30);
    EXPECT_EQ(PeriodMinutes("day"), 0);
}

namespace {
TTextList minuteBars(int step, const char *date = "240701")
{
    TTextList codes;
    auto add = [&](int from, int to) {
        for (int t = from; t <= to;) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%s%02d%02d", date, t / 100, t % 100);
            codes.push_back(buf);
            // t is a clock number, not a count of minutes, so the carry is done by hand: 1055 with
            // step 5 gives m = 60, which becomes 1100.
            int m = t % 100 + step, h = t / 100;
            h += m / 60;
            m %= 60;
            t = h * 100 + m;
        }
    };
    const int first = step == 1 ? 901 : 900 + step;
    add(first, 1130);
    add(1330 + step, 1500);
    add(2100 + step, 2300);
    return codes;
}
bool has(const TTextList &l, const std::string &s)
{
    return ListContains(s, l);
}
} // namespace

TEST(Commk, FindSessionStartsMinutePeriods)
{
    // The old entry shows that the call replaces the list instead of appending to it.
    TTextList out{"stale"};
    const TTextList m1 = minuteBars(1);
    FindSessionStarts(out, 0, m1, "min1");
    EXPECT_TRUE(has(out, "2407010901"));
    EXPECT_TRUE(has(out, "2407011130"));
    EXPECT_TRUE(has(out, "2407012101"));
    EXPECT_TRUE(has(out, m1.back()));
    EXPECT_FALSE(has(out, "stale"));
    // The four codes above are the whole result, so 13:31, the first bar after lunch, has no mark
    // of its own.
    EXPECT_EQ(out.size(), 4u);

    const TTextList m5 = minuteBars(5);
    FindSessionStarts(out, 0, m5, "min5");
    EXPECT_FALSE(has(out, "2407011130"));
    EXPECT_TRUE(has(out, "2407012105"));

    const TTextList m15 = minuteBars(15);
    FindSessionStarts(out, 0, m15, "min15");
    EXPECT_TRUE(has(out, "2407011130"));
}

TEST(Commk, FindSessionStartsDropsMarksNearFirstIndex)
{
    const TTextList m1 = minuteBars(1);
    // Index of 11:30 in the series: 0901..1130 is 150 bars, so 1130 is index 149.
    TTextList out;
    // A mark seven bars after the first index is dropped; at eight bars it stays.
    FindSessionStarts(out, 149 - 7, m1, "min1");
    EXPECT_FALSE(has(out, "2407011130"));
    FindSessionStarts(out, 149 - 8, m1, "min1");
    EXPECT_TRUE(has(out, "2407011130"));
    EXPECT_EQ(out.front(), "2407010901");
    out = {"x"};
    // An index outside the series, on either side, still clears the output.
    FindSessionStarts(out, -1, m1, "min1");
    EXPECT_TRUE(out.empty());
    out = {"x"};
    FindSessionStarts(out, int(m1.size()), m1, "min1");
    EXPECT_TRUE(out.empty());
}

TEST(Commk, FindSessionStartsDays)
{
    const TTextList days{"2406281500", "2407011500", "2407021500", "2407031500", "2407041500", "2407051500",
                         "2407081500", "2407091500", "2407101500", "2407111500", "2407121500", "2407151500"};
    TTextList out;
    FindSessionStarts(out, 0, days, "day");
    EXPECT_EQ(out, (TTextList{"2406281500", "2407151500"})); // 07-01 is within 7 bars of the first
    // Index 9 is 07-11. The month's first bar, 07-01, lies eight bars before it and is kept
    // although it is out of view.
    FindSessionStarts(out, 9, days, "day");                  // the last bar is 2 bars from the first in view
    EXPECT_EQ(out, (TTextList{"2407011500", "2407111500"}));
}

TEST(Commk, TimeTextToStamp)
{
    EXPECT_EQ(TimeTextToStamp("2010-12-31 23:59:59"), 0);
    EXPECT_EQ(TimeTextToStamp("2011-01-0"), 0);
    // Stamps count from 2010 with years of 365 days and months of 31: one year, one month and one
    // day here.
    EXPECT_EQ(TimeTextToStamp("2011-01-01 00:00:00"), 31536000 + 2678400 + 86400);
    // February also counts as 31 days, so the dates lie 94 - 90 = 4 days apart: 345600 - 86399 =
    // 259201. Such stamps keep order but do not measure real elapsed time.
    EXPECT_EQ(TimeTextToStamp("2023-03-01 00:00:00") - TimeTextToStamp("2023-02-28 23:59:59"), 259201);
    EXPECT_THROW(TimeTextToStamp("not a date at all"), std::invalid_argument);
}

TEST(Commk, TextToDateTimeAndWeekday)
{
    // Text that cannot be read gives 2000-01-01, not NoDateTime.
    EXPECT_EQ(TextToDateTime("no date"), *vt::encodeDateTime(2000, 1, 1));
    EXPECT_EQ(TextToDateTime("2024-07-01 10:00:00"), *vt::encodeDateTime(2024, 7, 1, 10));
    EXPECT_EQ(WeekdayNameOf(*vt::encodeDateTime(2024, 7, 7)), vt::gbk("周日"));
    EXPECT_EQ(WeekdayNameOf(*vt::encodeDateTime(2024, 7, 8)), vt::gbk("周一"));
    // The result depends on the day the test runs, so only its presence is checked.
    EXPECT_FALSE(GetWeekdayName().empty());
}
