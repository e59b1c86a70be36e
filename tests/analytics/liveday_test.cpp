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
        {"2612181035", "261218"},                           // a day session: its own day
        {"2612171500", "261217"}, {"2612172101", "261218"}, // a night session opens the next weekday's
        {"2612180130", "261218"},                           // past midnight, still the evening's
        {"2612182300", "261221"},                           // Friday night opens Monday's
        {"2612190130", "261221"},                           // Saturday past midnight: Friday's night
        {"2612180900", "261218"}, {"261218103", ""},        {"2613181035", ""}, // no such month
        {"2612182460", ""},       {"26-2181035", ""},       {"", ""},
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
        EXPECT_EQ(std::string(days.RawTime().back()), c.newest);
        for (size_t size : {days.Open.size(), days.High.size(), days.Low.size(), days.Close.size(), days.Value7.size(),
                            days.ExtraLargeMoney.size(), days.LargeMoney.size(), days.RetailMoney.size()})
            if (c.follows) {
                EXPECT_EQ(size, days.size());
            }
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

// The days an index showed live, across trading days' closes: what the keeper holds after each
// observation of the index's newest minute and quote, as the fast refresh makes them.
TEST(LiveDay, TheKeeperSettlesEachDayTheIndexShowedAtItsLastQuote)
{
    struct Seen {
        const char *minute;
        double last, prevSettle;
        int volume;
    };
    struct Case {
        const char *what;
        std::vector<Seen> seen;
        const char *liveDay;
        double liveClose;
        std::vector<std::pair<std::string, double>> settled; // day, close
    };
    // Friday 2026-12-25's session ends at 15:00; its night opens Monday 12-28's trading day.
    const Seen close{"2612251500", 3512, 3400, 5000};
    const Case cases[] = {
        {"the day's quotes move its candle", {{"2612251455", 3500, 3400, 4800}, close}, "261225", 3512, {}},
        {"a minute of the next day settles the day at its last quote",
         {close, {"2612252101", 3515, 3509, 40}},
         "261228",
         3515,
         {{"261225", 3512}}},
        {"quotes opening the next day before its minutes: the day that closed keeps its last quote",
         {close, {"2612251500", 3514, 3509, 30}, {"2612251500", 3516, 3509, 60}, {"2612252101", 3517, 3509, 90}},
         "261228",
         3517,
         {{"261225", 3512}}},
        {"a day volume that started again alone opens the next day",
         {close, {"2612251500", 3514, 3400, 30}},
         "261228",
         3514,
         {{"261225", 3512}}},
        {"a quote of the closed day seen again changes nothing",
         {close, {"2612252101", 3515, 3509, 40}, close},
         "261228",
         3515,
         {{"261225", 3512}}},
        {"the morning after a night: quotes that turn over are the same day's",
         {{"2612260230", 3520, 3509, 900}, {"2612260230", 3522, 3512, 20}},
         "261228",
         3522,
         {}},
        {"days go on: each one kept",
         {close, {"2612252101", 3515, 3509, 40}, {"2612281500", 3530, 3509, 6000}, {"2612282101", 3531, 3525, 10}},
         "261229",
         3531,
         {{"261225", 3512}, {"261228", 3530}}},
        {"no minute: nothing to date", {{"", 3500, 3400, 10}}, "", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TLiveDayKeeper keeper;
        for (const Seen &s : c.seen) {
            TIndexLive l = live(s.minute);
            l.quote.Last = s.last;
            l.quote.PrevSettle = s.prevSettle;
            l.quote.Volume = s.volume;
            TDayCandle stats;
            LiveDayCandle(s.minute, l.quote, stats);
            keeper.Observe("dp", l, stats);
        }
        const TLiveDays days = keeper.Of("dp");
        EXPECT_EQ(days.live.day, c.liveDay);
        if (days.empty())
            continue;
        EXPECT_EQ(days.live.index.quote.Last, c.liveClose);
        EXPECT_EQ(days.live.stats.close, c.liveClose);
        EXPECT_EQ(days.live.stats.date,
                  "20" + days.live.day.substr(0, 2) + "-" + days.live.day.substr(2, 2) + "-" + days.live.day.substr(4, 2))
            << "the statistics' candle is dated by the day, not the minute";
        ASSERT_EQ(days.settled.size(), c.settled.size());
        for (size_t i = 0; i < c.settled.size(); ++i) {
            EXPECT_EQ(days.settled[i].day, c.settled[i].first);
            EXPECT_EQ(days.settled[i].index.quote.Last, c.settled[i].second);
            EXPECT_EQ(days.settled[i].stats.close, c.settled[i].second);
        }
    }
}

// The keeper's first look comes after the close (a sign-in, a restarted refresh), when the quotes
// have already turned to the next trading day and its minutes have not begun: that quote is the
// next day's, and the closed day keeps the server's bar on the 日线, not a flat candle at the next
// day's first price. A first look that finds the closed day's own last quote keeps it.
TEST(LiveDay, AFirstLookAfterTheCloseFilesTheNextDaysQuoteUnderTheNextDay)
{
    // Friday 2026-12-25 closed at O1000 H1030 L995 C1020 V950, as the server's day bar has it.
    TKSeries server = indexDays({"261224", "261225"}, {990, 1020});
    server.Open[1] = 1000;
    server.High[1] = 1030;
    server.Low[1] = 995;
    server.Volume[1] = 950;
    const auto seen = [](const char *minute, double price, double prevSettle, int volume) {
        TIndexLive l = live(minute);
        l.quote.Open = l.quote.High = l.quote.Low = l.quote.Last = price;
        l.quote.PrevSettle = prevSettle;
        l.quote.Volume = volume;
        l.dayBarTime = "2612251500";
        l.dayBarVolume = 950;
        return l;
    };
    const struct {
        const char *what;
        TIndexLive first;
        std::vector<std::string> settled;
        double closed[5]; // the 日线 bar of 12-25: open, high, low, close, volume
    } cases[] = {
        {"the next day's quote", seen("2612251500", 1024, 1020, 3), {}, {1000, 1030, 995, 1020, 950}},
        {"the closed day's own last quote", seen("2612251500", 1021, 990, 950), {"261225"}, {1021, 1021, 1021, 1021, 950}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TLiveDayKeeper keeper;
        TDayCandle stats;
        LiveDayCandle(c.first.minute, c.first.quote, stats);
        keeper.Observe("dp", c.first, stats);
        // The night's first minute of Monday's trading day.
        TIndexLive night = seen("2612252101", 1025, 1020, 5);
        LiveDayCandle(night.minute, night.quote, stats);
        keeper.Observe("dp", night, stats);

        const TLiveDays days = keeper.Of("dp");
        EXPECT_EQ(days.live.day, "261228");
        std::vector<std::string> settled;
        for (const TLiveDay &k : days.settled)
            settled.push_back(k.day);
        EXPECT_EQ(settled, c.settled);
        // The sector K-line's 日线: each kept day, then the live one, over the server's bars.
        TKSeries chart = server;
        for (const TLiveDay &k : days.settled)
            FollowLiveDay(chart, k.index, k.day);
        ASSERT_TRUE(FollowLiveDay(chart, days.live.index, days.live.day));
        ASSERT_EQ(chart.size(), 3u);
        EXPECT_EQ(std::string(chart.Time[1]), "2612251500");
        EXPECT_EQ(chart.Open[1], c.closed[0]);
        EXPECT_EQ(chart.High[1], c.closed[1]);
        EXPECT_EQ(chart.Low[1], c.closed[2]);
        EXPECT_EQ(chart.Close[1], c.closed[3]);
        EXPECT_EQ(chart.Volume[1], c.closed[4]);
        EXPECT_EQ(std::string(chart.Time[2]), "2612281500");
        EXPECT_EQ(chart.Close[2], 1025);
    }
}

TEST(LiveDay, TheKeeperHoldsAFewWeeksOfDays)
{
    TLiveDayKeeper keeper;
    std::string day = "261201";
    for (size_t i = 0; i < TLiveDayKeeper::kKeptDays + 5; ++i) {
        TIndexLive l = live((day + "1035").c_str());
        keeper.Observe("block_1", l, {});
        day = NextTradingDay(day);
    }
    const TLiveDays days = keeper.Of("block_1");
    EXPECT_EQ(days.settled.size(), TLiveDayKeeper::kKeptDays);
    EXPECT_LT(days.settled.front().day, days.settled.back().day);
    EXPECT_TRUE(keeper.Of("block_2").empty());
}

TEST(LiveDay, KeptDaysFollowEachOtherOnTheDayBars)
{
    // Sign-in left the bars on a day still trading (its bar as it stood then); the day closed and
    // the next one opened.
    TKSeries days = indexDays({"261224", "261225"}, {3400, 3450});
    TIndexLive closed = live("2612251500");
    closed.quote.Last = 3480;
    TIndexLive next = live("2612252101");
    next.quote.Last = 3482;
    next.quote.Open = next.quote.Low = 3479;
    next.quote.High = 3485;
    ASSERT_TRUE(FollowLiveDay(days, closed, "261225"));
    ASSERT_TRUE(FollowLiveDay(days, next, "261228"));
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(std::string(days.Time[1]), "2612251500");
    EXPECT_EQ(days.Close[1], 3480) << "the day that closed at its last quote, not as sign-in saw it";
    EXPECT_EQ(std::string(days.Time[2]), "2612281500");
    EXPECT_EQ(days.Close[2], 3482);
    EXPECT_EQ(NextTradingDay("261225"), "261228");
    EXPECT_EQ(NextTradingDay("261231"), "270101");
    EXPECT_EQ(NextTradingDay("2612"), "");
}

} // namespace
