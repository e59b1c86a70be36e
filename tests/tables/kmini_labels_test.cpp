// Bottom-axis labels of the mini K-line window.
#include "tables/Kminilabels.h"

#include <gtest/gtest.h>

namespace {

// n bars of 3 minutes ending at first..., as yyMMddhhmm, on one day from 09:03.
std::vector<std::string> dayBars(const std::string &date, int n, int startMinute = 9 * 60 + 3)
{
    // The hour wraps at 24 but the date stays: with 300 bars from 09:03 the last one is minute 543
    // + 3 * 299 = 1440, written as 00:00 of the same day.
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) {
        const int m = startMinute + 3 * i;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s%02d%02d", date.c_str(), (m / 60) % 24, m % 60);
        v.push_back(buf);
    }
    return v;
}

} // namespace

TEST(KminiLabels, RulesOfTheThreeMinutePeriod)
{
    // Times are yyMMddhhmm. With bars from 09:03, index 19 is 543 + 57 = 600 minutes, or 10:00. It
    // gets its label among 300 bars but not among 25, where the last ten start at index 15. The
    // newest bar is exempt from that limit: index 4 of 5 shows 09:15. A time of eight characters
    // gives an empty label even on the newest bar.
    struct Case {
        const char *name;
        std::vector<std::string> times;
        int index;
        const char *period;
        std::string expect;
    } cases[] = {
        {"bars 0 and 1 never", dayBars("230815", 30), 1, "min3", ""},
        {"index outside the bars", dayBars("230815", 30), 30, "min3", ""},
        {"on the hour, hours alike follow", dayBars("230815", 300, 9 * 60 + 3), 19, "min3", "15/10:00"},
        {"not on the hour", dayBars("230815", 300), 18, "min3", ""},
        {"first bar of a new day", {"2308152254", "2308152257", "2308152300", "2308160903", "2308160906"}, 3, "min3", "08/16"},
        {"night end dropped before the morning", {"2308152254", "2308152257", "2308152300", "2308160903", "2308160906"}, 2, "min3", ""},
        {"first night bar", {"2308151454", "2308151457", "2308151500", "2308152103", "2308152106"}, 3, "min3", "15/21:03"},
        {"newest bar shows its time", dayBars("230815", 5), 4, "min3", "15/09:15"},
        {"on the hour among the last ten", dayBars("230815", 25), 19, "min3", ""},
        {"short code", {"2308150903", "2308150906", "23081509"}, 2, "min3", ""},
        {"day: January after December",
         {"2311290000", "2312290000", "2401020000", "2401030000", "2401040000", "2401050000", "2401060000",
          "2401070000", "2401080000", "2401090000", "2401100000", "2401110000", "2401120000", "2401130000"},
         2,
         "day",
         "01/02"},
        {"day: same month", {"2311290000", "2312290000", "2312300000", "2401030000"}, 2, "day", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kmini::BarLabel(c.times, c.index, c.period), c.expect) << c.name;
}

// The arguments are the period, the bar's time and the time of the bar before it. The earlier time
// matters where a new day or month is what earns the label, as from 12/29 to 01/02 for day bars.
// An unknown period such as min7 gets no label, even on the full hour.
TEST(KminiLabels, PeriodRules)
{
    EXPECT_TRUE(kmini::PeriodLabelRule("min1", "2308151015", "2308151014"));
    EXPECT_FALSE(kmini::PeriodLabelRule("min1", "2308151016", "2308151015"));
    EXPECT_TRUE(kmini::PeriodLabelRule("min15", "2308150915", "2308150900"));
    EXPECT_TRUE(kmini::PeriodLabelRule("min60", "2308160900", "2308151500"));
    EXPECT_TRUE(kmini::PeriodLabelRule("day", "2401020000", "2312290000"));
    EXPECT_FALSE(kmini::PeriodLabelRule("min7", "2308151000", "2308150957"));
}
