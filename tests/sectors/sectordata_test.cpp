// What the sector views compute, on small fixtures: the radar and the ranking rows of a
// composite, the daily trend, the sector bar changes and the two bottom-axis label rules.
#include "kline/Divergencechart.h"
#include "sectors/Sectordata.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sectors;

namespace {

// Three sectors and "dp"; two of the sectors share one name.
TSectorTable table()
{
    // "dp" is among the ids but has no sector definition, which is why the radar and the bar rows
    // expect three entries and the ranking four. The map from name to id can hold one id per name,
    // so "B" leads to block_3 and block_1 cannot be reached by name.
    TSectorTable t;
    t.SectorDefs = {{"block_1", "B", {"rb"}}, {"block_2", "A", {"cu"}}, {"block_3", "B", {"m2"}}};
    t.SectorIds = {"block_1", "block_2", "block_3", "dp"};
    t.SectorNameById = {{"block_1", "B"}, {"block_2", "A"}, {"block_3", "B"}, {"dp", "DP"}};
    t.SectorIdByName = {{"A", "block_2"}, {"B", "block_3"}, {"DP", "dp"}};
    return t;
}

// Row i holds inst0 + step * i for the institutions and closes at 101 + i, so a test can tell from
// a value which row it came from: record(3, 10000, 5000) gives 10000, 15000, 20000 and closes 101,
// 102, 103. The other classes stay constant.
TFullsxSeries record(size_t n, double inst0, double step)
{
    TFullsxSeries s;
    for (size_t i = 0; i < n; ++i) {
        char date[48]; // room for any size_t, so the compiler sees no truncation
        // Months of 28 days keep the dates valid and ascending: i = 27 gives 2025-01-28 and i = 28
        // gives 2025-02-01.
        std::snprintf(date, sizeof date, "2025-%02zu-%02zu", 1 + i / 28, 1 + i % 28);
        s.Time.push_back(date);
        s.RawTime.push_back(date);
        s.Open.push_back(100 + double(i));
        s.High.push_back(102 + double(i));
        s.Low.push_back(99 + double(i));
        s.Close.push_back(101 + double(i));
        s.Weight.push_back(1);
        s.Institutions.push_back(inst0 + step * double(i));
        s.PrivateFunds.push_back(-inst0);
        s.LargeTraders.push_back(0);
        s.MediumTraders.push_back(0);
        s.SmallTraders.push_back(30000);
        s.Value9.push_back(0);
    }
    return s;
}

// The two money columns alone change from bar to bar, by +10 and -1, so a change over k bars must
// come out as 10k and -k.
TKSeries bars(size_t n)
{
    TKSeries b;
    for (size_t i = 0; i < n; ++i) {
        b.push_back({.Time = "2501020900",
                     .RawTime = "2501020900",
                     .Open = 1,
                     .High = 1,
                     .Low = 1,
                     .Close = 1,
                     .Weight = 1,
                     .Volume = 1,
                     .OpenInterest = 1,
                     .ExtraLargeMoney = double(i) * 10,
                     .RetailMoney = -double(i)});
    }
    return b;
}

} // namespace

TEST(SectorRadar, EntriesTakeTheNewestValuesLargestInstitutionsFirst)
{
    TFullsxStore stats;
    stats["block_1"] = record(3, 50000 - 2, 1); // newest 50000
    stats["block_2"] = record(1, -20000, 0);    // a single row still has a newest value
    stats["block_3"] = record(2, 90000 - 1, 1); // newest 90000
    const auto e = BuildRadarEntries(table(), stats);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].Id, "block_3");
    EXPECT_EQ(e[1].Id, "block_1");
    EXPECT_EQ(e[2].Id, "block_2");
    // The entries hold raw amounts and the caller divides: 90000 / 10000 is 9, and the constant
    // 30000 of the small traders becomes -3 with the sign turned.
    EXPECT_DOUBLE_EQ(e[0].Institutions / kClassScale, 9.0);
    EXPECT_DOUBLE_EQ(e[2].Institutions / kClassScale, -2.0);
    EXPECT_DOUBLE_EQ(e[0].SmallTraders / -kClassScale, -3.0) << "small traders are drawn negated";
    // Two sectors of one name keep their own ids (a click maps by id, never by name).
    EXPECT_EQ(e[0].Name, e[1].Name);
}

TEST(SectorRadar, ASectorWithoutStatisticsHoldsZeros)
{
    // With no statistics at all each defined sector still gets its entry, so the radar keeps its
    // three axes.
    const auto e = BuildRadarEntries(table(), {});
    ASSERT_EQ(e.size(), 3u);
    for (const auto &x : e)
        EXPECT_EQ(x.Institutions, 0);
    EXPECT_EQ(e[0].Id, "block_1") << "ties keep the file order";
}

TEST(SectorRanking, RowsKeepEveryIdAndTheNewestSixtyValues)
{
    struct Case {
        const char *name;
        size_t rows;
        size_t expected;
    };
    const Case cases[] = {{"61 values give the newest 60", 61, 60},
                          {"exactly 60 give all 60", 60, 60},
                          {"a short history gives what it has", 20, 20},
                          {"a single row gives one value", 1, 1},
                          {"no record gives none", 0, 0}};
    for (const Case &c : cases) {
        TFullsxStore stats;
        // For zero rows the key is left out altogether, so that case covers a sector missing from
        // the store, not one with an empty record.
        if (c.rows)
            stats["block_2"] = record(c.rows, 0, 1);
        const auto rows = BuildRankingRows(table(), stats);
        // Rows are ordered by name, so the one wanted is looked up by id and not by position.
        auto it = std::find_if(rows.begin(), rows.end(), [](const TRankingRow &r) { return r.Id == "block_2"; });
        ASSERT_NE(it, rows.end()) << c.name;
        EXPECT_EQ(it->Institutions.size(), c.expected) << c.name;
        EXPECT_EQ(it->PrivateFunds.size(), c.expected) << c.name;
        // back() on an empty vector is undefined, so the case without a record stops at the sizes.
        // With 61 rows the values run from 0 to 60; the newest 60 are 1 to 60.
        if (c.expected) {
            EXPECT_EQ(it->Institutions.back(), double(c.rows - 1)) << c.name << ": oldest first, newest last";
        }
        if (c.rows == 61) {
            EXPECT_EQ(it->Institutions.front(), 1.0) << "rows 1 to 60";
        }
    }
}

TEST(SectorRanking, DuplicateNamesNeitherCollapseNorLoseTheirIds)
{
    const auto rows = BuildRankingRows(table(), {});
    ASSERT_EQ(rows.size(), 4u);
    // Ordered by name bytes; the two "B" rows stay two rows in file order.
    EXPECT_EQ(rows[0].Id, "block_2");
    EXPECT_EQ(rows[1].Id, "block_1");
    EXPECT_EQ(rows[2].Id, "block_3");
    EXPECT_EQ(rows[3].Id, "dp");
}

TEST(ClassTrend, PointsScaleTheClassesAndStartWithNoChange)
{
    // Scaled by 10000 the institutions stand at 1, 1.5 and 2, a change of 0.5 a day. The large
    // traders, class index 2, fall by 1.5 on the second day and then hold. Both arrays are indexed
    // by class first, then by day.
    TFullsxSeries s = record(3, 10000, 5000);
    s.LargeTraders = {0, -15000, -15000};
    const TClassTrend t = BuildClassTrend(s, "block_1");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t.code, "block_1");
    EXPECT_DOUBLE_EQ(t.position[0][2], 2.0);
    EXPECT_DOUBLE_EQ(t.change[0][0], 0.0) << "the first day has no day before it";
    EXPECT_DOUBLE_EQ(t.change[0][1], 0.5);
    EXPECT_DOUBLE_EQ(t.change[2][1], -1.5);
    EXPECT_DOUBLE_EQ(t.change[2][2], 0.0) << "a class that did not move";
    EXPECT_EQ(t.dates[1], s.Time[1]);
}

TEST(ClassTrend, ShortOrRaggedRecordsAreCheckedNotRead)
{
    EXPECT_TRUE(BuildClassTrend(record(0, 0, 0), "dp").empty());
    EXPECT_TRUE(BuildClassTrend(record(1, 0, 0), "dp").empty()) << "a single row plots nothing";
    TFullsxSeries ragged = record(5, 0, 1);
    // One column of three values among columns of five: the trend must stop at the shortest, or it
    // would read past that column's end.
    ragged.SmallTraders.resize(3);
    EXPECT_EQ(BuildClassTrend(ragged, "dp").size(), 3u) << "a short column ends the record there";
}

// The statistics end on the last settled day (2025-01-03, a Friday, here); the index's quote
// carries the live trading day, whose candle follows them with no class values yet.
TEST(ClassTrend, TheLiveDayFollowsTheIndexQuote)
{
    TTickRecord quote;
    quote.Open = 103.5;
    quote.High = 106;
    quote.Low = 103;
    quote.Last = 105.25;
    struct Dated {
        const char *minute, *date;
    };
    // The minute reads yyMMddHHmm. 2501032101 is Friday 21:01, so its candle belongs to Monday the
    // 6th, and so does Saturday 01:30; 23:00 on that Monday already counts for Tuesday the 7th.
    const Dated dates[] = {
        {"2501031035", "2025-01-03"}, // the day session: its own day
        {"2501032101", "2025-01-06"}, // Friday's night session opens Monday's trading day
        {"2501040130", "2025-01-06"}, // past midnight, still Friday's night
        {"2501062300", "2025-01-07"},
    };
    TDayCandle live;
    for (const Dated &d : dates) {
        ASSERT_TRUE(LiveDayCandle(d.minute, quote, live)) << d.minute;
        EXPECT_EQ(live, (TDayCandle{d.date, 103.5, 106, 103, 105.25})) << d.minute;
    }
    // With the last price alone set, open, high and low take it too, which gives a flat candle
    // instead of one reaching down to zero.
    TTickRecord bare;
    bare.Last = 100;
    ASSERT_TRUE(LiveDayCandle("2501032101", bare, live));
    EXPECT_EQ(live, (TDayCandle{"2025-01-06", 100, 100, 100, 100})) << "no day fields yet: the last price";
    EXPECT_FALSE(LiveDayCandle("2501032101", TTickRecord(), live)) << "no price";
    EXPECT_FALSE(LiveDayCandle("", quote, live)) << "no minute";
    // Ten characters long like a valid minute, so checking the length is not enough; the dashes
    // have to be refused.
    EXPECT_FALSE(LiveDayCandle("25-01-0321", quote, live));
    EXPECT_FALSE(LiveDayCandle("2513032101", quote, live)) << "no such month";

    // The cases below copy this candle and change its date, so it is filled again after the
    // refused calls.
    ASSERT_TRUE(LiveDayCandle("2501032101", quote, live));
    struct Case {
        const char *what;
        size_t rows;
        std::string date;
        size_t expected;
    };
    const Case cases[] = {
        {"a trading day past the statistics: appended", 3, "2025-01-06", 4},
        {"the statistics' own newest day: as the statistics have it", 3, "2025-01-03", 3},
        {"an older day: nothing", 3, "2025-01-02", 3},
        {"no candle read: nothing", 3, "", 3},
        {"no statistics: the chart stays empty", 1, "2025-01-06", 0},
    };
    for (const Case &c : cases) {
        TClassTrend t = BuildClassTrend(record(c.rows, 10000, 5000), "dp");
        TDayCandle candle = live;
        candle.date = c.date;
        AppendLiveDay(t, candle);
        ASSERT_EQ(t.size(), c.expected) << c.what;
        // The class arrays must grow together with the dates, since one index addresses them all;
        // a day appended to the dates alone would leave reads past their end.
        for (int k = 0; k < kClasses; ++k)
            ASSERT_TRUE(t.position[size_t(k)].size() == t.size() && t.change[size_t(k)].size() == t.size()) << c.what;
        if (c.expected != 4)
            continue;
        EXPECT_EQ(t.dates.back(), "2025-01-06");
        EXPECT_EQ(t.close.back(), 105.25) << "the caption's close is the quote's";
        EXPECT_EQ(t.open.back(), 103.5);
        EXPECT_TRUE(std::isnan(t.position[0].back()) && std::isnan(t.change[4].back()))
            << "the day's classes come with its statistics";
        EXPECT_DOUBLE_EQ(t.position[0][2], 2.0) << "the settled days stay as they were";
    }
}

// The days the terminal showed live since the statistics' newest day stand after it, each with
// its candle and no class values, until the statistics hold them; then the live day.
TEST(ClassTrend, DaysShownLiveStandUntilTheStatisticsHoldThem)
{
    // day + 4 skips the year and month digits, so "250103" becomes 2025-01-03. The open, high and
    // low are set around the close, which is the value the cases compare.
    const auto kept = [](const char *day, double close) {
        TLiveDay d;
        d.day = day;
        d.stats = {"2025-01-" + std::string(day + 4), close - 1, close + 1, close - 2, close};
        return d;
    };
    TLiveDays days;
    days.settled = {kept("250103", 110), kept("250104", 111)};
    days.live = kept("250105", 112);
    struct Case {
        const char *what;
        size_t rows; // statistics through 2025-01-<rows>
        std::vector<std::string> dates;
        std::vector<double> closes;
    };
    // The closes show which source won for a day. Statistics give 101, 102, 103 and so on, the
    // kept days 110, 111, 112. With three rows of statistics the 3rd closes at 103 and its kept
    // 110 is dropped, while 111 and 112 still follow; with five rows even the live day gives way,
    // so the last close is 105.
    const Case cases[] = {
        {"two days shown live after the statistics, then the live day",
         2,
         {"2025-01-01", "2025-01-02", "2025-01-03", "2025-01-04", "2025-01-05"},
         {101, 102, 110, 111, 112}},
        {"the statistics came for the first of them",
         3,
         {"2025-01-01", "2025-01-02", "2025-01-03", "2025-01-04", "2025-01-05"},
         {101, 102, 103, 111, 112}},
        {"the statistics hold every day shown",
         5,
         {"2025-01-01", "2025-01-02", "2025-01-03", "2025-01-04", "2025-01-05"},
         {101, 102, 103, 104, 105}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TClassTrend t = BuildClassTrend(record(c.rows, 10000, 5000), "dp");
        AppendLiveDays(t, days);
        EXPECT_EQ(t.dates, c.dates);
        EXPECT_EQ(t.close, c.closes);
        for (size_t i = 0; i < t.size(); ++i)
            EXPECT_EQ(std::isnan(t.position[0][i]), i >= c.rows) << t.dates[i] << ": classes only from the statistics";
    }
}

TEST(SectorBars, ChangesOverTenAndTwentyBarsFromTwentyThreeBarsOn)
{
    TSectorTable t = table();
    std::map<std::string, TKSeries> byId;
    // One bar short of the 23 needed, next to a sector that has exactly enough. dp gets 40, so its
    // missing row cannot be put down to a lack of bars, and block_3 has no entry in the map.
    byId["block_1"] = bars(22);
    byId["block_2"] = bars(23);
    byId["dp"] = bars(40);
    const auto rows = BuildSectorBarRows(t, byId);
    ASSERT_EQ(rows.size(), 3u) << "dp gets no row";
    EXPECT_EQ(rows[0].Main30, 0) << "22 bars show zeros";
    EXPECT_EQ(rows[0].Retail60, 0);
    // The newest of 23 bars is index 22. Main30 looks back ten bars, to index 12, and Main60
    // twenty, to index 2: 220 - 20 = 200. Retail falls by 1 a bar, hence -10 and -20.
    EXPECT_DOUBLE_EQ(rows[1].Main30, 100); // 220 - 120
    EXPECT_DOUBLE_EQ(rows[1].Main60, 200); // against the third bar (index 2)
    EXPECT_DOUBLE_EQ(rows[1].Retail30, -10);
    EXPECT_DOUBLE_EQ(rows[1].Retail60, -20);
    EXPECT_EQ(rows[2].Id, "block_3");
    EXPECT_EQ(rows[2].Main30, 0) << "no bars at all";
}

TEST(SectorBars, MarksHideValuesWithinOneHundredth)
{
    EXPECT_FALSE(BarMarkShown(0));
    // The bound itself is hidden on both sides of zero; a mark needs a size above 0.01.
    EXPECT_FALSE(BarMarkShown(0.01));
    EXPECT_FALSE(BarMarkShown(-0.01));
    EXPECT_TRUE(BarMarkShown(0.011));
    EXPECT_TRUE(BarMarkShown(-12.5));
}

TEST(DailyAxisLabel, YearFirstMonthChangesAndMonthDayLast)
{
    std::vector<std::string> d(80, "2024-12-15");
    d[40] = "2024-12-30";
    d[41] = "2024-12-31";
    d[42] = "2025-01-02";
    d[43] = "2025-01-03";
    for (size_t i = 44; i < d.size(); ++i)
        d[i] = "2025-01-06";
    // Index 70 is both a change of month and the right end of the range 10 to 70, so its case
    // shows that the month and day of the last point win over the year and month.
    d[70] = "2025-03-15";
    // Index 42 is the first day of a new month and gets 2025/01, while 41 shares its month with 40
    // and stays blank. Index 90 lies past the 80 dates and must give an empty label, not a read.
    // An infinite range gives none either, yet a NaN lower end still lets the month label through.
    struct Case {
        int i;
        double lo, hi;
        const char *label;
    };
    // clang-format off
    const Case cases[] = {
        {42, 10, 70, "2025/01"},   {41, 10, 70, ""},          {10, 10, 70, "   2024年"}, {70, 10, 70, "03/15"},
        {1, 0, 70, ""},            {0, 0, 70, ""},            {2, -10, 29, ""},         {62, 10, 70, ""},
        {90, 10, 95, ""},          {42, -INFINITY, INFINITY, ""}, {42, NAN, 70, "2025/01"},
    };
    // clang-format on
    for (const Case &c : cases)
        EXPECT_EQ(DailyAxisLabel(d, c.i, c.lo, c.hi), QString::fromUtf8(c.label))
            << c.i << " in [" << c.lo << ", " << c.hi << "]";
    EXPECT_EQ(DateYyMmDd("2025-03-15"), QStringLiteral("25/03/15"));
    EXPECT_EQ(DateMmDd("2025-03-15"), QStringLiteral("03/15"));
    EXPECT_EQ(DateMmDd("2025"), QString());
}

TEST(BlWindowAxisLabel, EndsAndSessionBoundaries)
{
    struct Case {
        const char *label;
        int i, n;
        const char *period, *expected;
    };
    // Labels read ddHHmm. The first point shows day and time, the last the time alone, and between
    // them a session's opening bar such as 09:03 is labelled unless it stands close to an end:
    // index 10 of 100 shows it, 3 and 95 do not. A label of the wrong length, or a count of zero,
    // comes back unchanged.
    const Case cases[] = {
        {"120903", 3, 100, "min3", ""},          {"120903", 10, 100, "min3", "09:03"},
        {"120903", 95, 100, "min3", ""},         {"121015", 0, 100, "min3", "12/10:15"},
        {"121015", 99, 100, "min3", "10:15"},    {"121015", 50, 100, "min3", ""},
        {"122101", 10, 100, "min1", "21:01"},    {"121130", 10, 100, "min15", ""},
        {"121130", 0, 100, "min15", "12/11:30"}, {"12093", 5, 100, "min3", "12093"},
        {"120903", 5, 0, "min3", "120903"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kline::BlWindowAxisLabel(QString::fromLatin1(c.label), c.i, c.n, c.period), QString::fromLatin1(c.expected))
            << c.label << " at " << c.i;
    // The first four of ten digits, year and month, are dropped, which leaves the ddHHmm form used
    // above; a shorter stamp gives an empty string.
    EXPECT_EQ(kline::DivergencePointLabel("2312120903"), QStringLiteral("120903"));
    EXPECT_EQ(kline::DivergencePointLabel("231212"), QString());
}
