// The live trading day of an index: an index's day bars, which end where sign-in left them,
// read as of the trading day of the feed's newest minute, closing at the index's quote.
#include "analytics/Liveday.h"
#include "tests/analytics/bar_rows.h"

#include <gtest/gtest.h>

namespace {

// Day bars of an index as the store holds them: labelled at 15:00, no weight column.
TKSeries indexDays(const std::vector<std::string> &days, const std::vector<double> &close)
{
    std::vector<std::string> times;
    for (const std::string &d : days)
        times.push_back(d + "1500");
    TKSeries s = bars(times, close);
    s.Weight.clear();
    return s;
}

TIndexLive live(const char *minute)
{
    TIndexLive l;
    l.minute = minute;
    l.value7 = 3500;
    l.extraLargeMoney = 7.25;
    l.largeMoney = -3.5;
    l.retailMoney = 1.75;
    l.quote.Open = 3490;
    l.quote.High = 3530;
    l.quote.Low = 3480;
    l.quote.Last = 3512.34;
    l.quote.Volume = 123456;
    l.quote.OpenInterest = 98765.4;
    return l;
}

TEST(LiveDay, TradingDayOfAMinute)
{
    const struct {
        const char *minute, *day;
    } cases[] = {
        {"2612181035", "261218"}, // a day session: its own day
        {"2612171500", "261217"},
        {"2612172101", "261218"}, // a night session opens the next weekday's
        {"2612180130", "261218"}, // past midnight, still the evening's
        {"2612182300", "261221"}, // Friday night opens Monday's
        {"2612190130", "261221"}, // Saturday past midnight: Friday's night
        {"2612180900", "261218"},
        {"261218103", ""},
        {"2613181035", ""}, // no such month
        {"2612182460", ""},
        {"26-2181035", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TradingDayOf(c.minute), c.day) << c.minute;
}

TEST(LiveDay, TheDayBarsEndOnTheFeedsTradingDayAtTheQuote)
{
    const TKSeries before = indexDays({"261216", "261217"}, {3400, 3450});
    struct Case {
        const char *what;
        TKSeries days;
        TIndexLive live;
        bool follows;
        size_t bars;
        std::string newest;
    };
    TIndexLive noPrice = live("2612172101");
    noPrice.quote.Last = 0;
    TIndexLive noMinute = live("");
    TKSeries ragged = before;
    ragged.RetailMoney.pop_back();
    const Case cases[] = {
        {"the night session opens a day the bars lack: appended", before, live("2612172101"), true, 3, "2612181500"},
        {"a day session of a day the bars lack: appended", before, live("2612181035"), true, 3, "2612181500"},
        {"the bars' own newest day: its bar follows the quote", before, live("2612171435"), true, 2, "2612171500"},
        {"a day behind the bars: nothing", before, live("2612161435"), false, 2, "2612171500"},
        {"a quote without a price: nothing", before, noPrice, false, 2, "2612171500"},
        {"no minute yet: nothing", before, noMinute, false, 2, "2612171500"},
        {"no day bars: nothing", TKSeries(), live("2612172101"), false, 0, ""},
        {"a newest bar not whole: nothing", ragged, live("2612172101"), false, 2, "2612171500"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TKSeries days = c.days;
        EXPECT_EQ(FollowLiveDay(days, c.live), c.follows);
        ASSERT_EQ(days.size(), c.bars);
        if (days.empty())
            continue;
        EXPECT_EQ(std::string(days.Time.back()), c.newest);
        EXPECT_EQ(std::string(days.RawTime.back()), c.newest);
        for (auto *col : {&days.Open, &days.High, &days.Low, &days.Close, &days.Value7, &days.ExtraLargeMoney,
                          &days.LargeMoney, &days.RetailMoney})
            if (c.follows)
                EXPECT_EQ(col->size(), days.size());
        EXPECT_TRUE(days.Weight.empty()) << "an index has no weight column";
        if (!c.follows) {
            EXPECT_EQ(days, c.days);
            continue;
        }
        const size_t k = days.size() - 1;
        EXPECT_EQ(days.Close[k], 3512.34) << "the close is the quote's";
        EXPECT_EQ(days.Open[k], 3490);
        EXPECT_EQ(days.High[k], 3530);
        EXPECT_EQ(days.Low[k], 3480);
        EXPECT_EQ(days.Volume[k], 123456);
        EXPECT_EQ(days.OpenInterest[k], 98765);
        EXPECT_EQ(days.Value7[k], 3500);
        EXPECT_EQ(days.ExtraLargeMoney[k], 7.25) << "the money levels as the newest minute leaves them";
        EXPECT_EQ(days.LargeMoney[k], -3.5);
        EXPECT_EQ(days.RetailMoney[k], 1.75);
        EXPECT_EQ(days.Close[0], 3400) << "the settled days stay as they were";
    }
}

TEST(LiveDay, AQuoteWithoutItsDaysFieldsReadsAsItsPrice)
{
    TKSeries days = indexDays({"261217"}, {3450});
    TIndexLive l = live("2612172101");
    l.quote.Open = l.quote.High = l.quote.Low = 0;
    ASSERT_TRUE(FollowLiveDay(days, l));
    EXPECT_EQ(days.Open.back(), 3512.34);
    EXPECT_EQ(days.High.back(), 3512.34);
    EXPECT_EQ(days.Low.back(), 3512.34);
    // A day's high below its last price (the members' highs summed before the last moved) is
    // widened to take it.
    l.quote.High = 3500;
    l.quote.Low = 3520;
    ASSERT_TRUE(FollowLiveDay(days, l));
    EXPECT_EQ(days.size(), 2u) << "the same day again: no second bar";
    EXPECT_EQ(days.High.back(), 3512.34);
    EXPECT_EQ(days.Low.back(), 3512.34);
}

} // namespace
