// Composite builders: weighting and rounding, the first-member and merged rules, the fixed
// labels, the map accessors and the snapshot holder.
#include "analytics/Composite.h"
#include "tests/analytics/bar_rows.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// A trader-class row set: dates with one price for open/high/low/close and one class value.
TFullsxSeries fullsx(std::vector<std::string> dates, std::vector<double> price, double weight, std::vector<double> count = {})
{
    // Loops over dates, so price and a non-empty count must have at least as many entries as
    // dates.
    TFullsxSeries r;
    for (size_t i = 0; i < dates.size(); ++i) {
        r.Time.push_back(dates[i]);
        // RawTime and Weight are filled here so that finding them empty in a composite shows that
        // the builder left them out, not that its members had none.
        r.RawTime.push_back(dates[i]);
        for (auto *c : {&r.Open, &r.High, &r.Low, &r.Close})
            c->push_back(price[i]);
        r.Weight.push_back(weight);
        // The class values are the same on each date, so an expected sum depends only on how many
        // members hold that date.
        r.Institutions.push_back(100);
        r.PrivateFunds.push_back(-40);
        r.LargeTraders.push_back(10);
        r.MediumTraders.push_back(-50);
        r.SmallTraders.push_back(-20);
        // Without counts each row gets 1, so the Value9 of a composite tells how many members went
        // into the row.
        r.Value9.push_back(count.empty() ? 1.0 : count[i]);
    }
    return r;
}

// One case: store and members go into the builder, dates and close are what must come out. The
// rows below are brace-initialised by position, so the field order has to match them. The order of
// members matters too, since the first one decides which dates the composite can have.
struct FullsxRow {
    const char *name;
    TFullsxStore store;
    TTextList members;
    std::vector<std::string> dates;
    std::vector<double> close;
};

TEST(Composite, FirstMemberRule)
{
    const std::vector<std::string> d3 = {"2024-03-11", "2024-03-12", "2024-03-13"};
    // With equal weights the price is the members' sum divided by the number of listed codes:
    // (3501*5 + 3700.02*5) / 10 = 3600.51. An absent second code adds nothing above the line but
    // still 5 below it: 3500*5 / 10 = 1750. In the rounding case 2.125 has an exact binary form,
    // so it is a true tie. In the duplicate case the single row of "hc" is used twice: (10+30)/2 =
    // 20 and (12+30)/2 = 21.
    const FullsxRow rows[] = {
        {"weights 5: plain average, rounded",
         {{"rb", fullsx(d3, {3500, 3501, 3502}, 5)}, {"hc", fullsx(d3, {3700, 3700.02, 3702}, 5)}},
         {"rb", "hc"},
         d3,
         {3600, 3600.51, 3602}},
        {"second listed code absent: still counts in the divisor",
         {{"rb", fullsx(d3, {3500, 3501, 3502}, 5)}},
         {"rb", "hc"},
         d3,
         {1750, 1750.5, 1751}},
        {"half a cent rounds away from zero",
         {{"rb", fullsx({"2024-03-11", "2024-03-12"}, {2.125, -2.125}, 5)}},
         {"rb"},
         {"2024-03-11", "2024-03-12"},
         {2.13, -2.13}},
        {"first code absent: empty", {{"hc", fullsx(d3, {1, 2, 3}, 5)}}, {"rb", "hc"}, {}, {}},
        {"a further member lacking a date drops that date",
         {{"rb", fullsx(d3, {10, 20, 30}, 5)}, {"hc", fullsx({"2024-03-11", "2024-03-13"}, {30, 50}, 5)}},
         {"rb", "hc"},
         {"2024-03-11", "2024-03-13"},
         {20, 40}},
        {"a further member present but empty: every row fails",
         {{"rb", fullsx(d3, {10, 20, 30}, 5)}, {"hc", TFullsxSeries{}}},
         {"rb", "hc"},
         {},
         {}},
        {"a duplicate date of the first member gives two rows",
         {{"rb", fullsx({"2024-03-11", "2024-03-11"}, {10, 12}, 5)}, {"hc", fullsx({"2024-03-11"}, {30}, 5)}},
         {"rb", "hc"},
         {"2024-03-11", "2024-03-11"},
         {20, 21}},
        {"empty member list", {{"rb", fullsx(d3, {1, 2, 3}, 5)}}, {}, {}, {}},
    };
    for (const FullsxRow &r : rows) {
        const TFullsxSeries c = BuildCompositeFullSxSeries(r.store, r.members, 0);
        EXPECT_EQ(c.Time, r.dates) << r.name;
        // Must be an ASSERT: the loop below indexes c.Close by the expected length and would read
        // past the end of a shorter result.
        ASSERT_EQ(c.Close.size(), r.close.size()) << r.name;
        for (size_t i = 0; i < r.close.size(); ++i)
            EXPECT_DOUBLE_EQ(c.Close[i], r.close[i]) << r.name << " row " << i;
        EXPECT_TRUE(c.Weight.empty()) << r.name;
        EXPECT_TRUE(c.RawTime.empty()) << r.name;
    }
    TFullsxStore one = {{"rb", fullsx(d3, {1, 2, 3}, 5)}};
    EXPECT_TRUE(BuildCompositeFullSxSeries(one, {"rb"}, -1).empty()) << "negative first index";
    // Starting at index 1 skips the first of the three dates and leaves two.
    EXPECT_EQ(BuildCompositeFullSxSeries(one, {"rb"}, 1).Time.size(), 2u) << "first index 1";
}

// Prices are averaged by weight but class values are added as they stand: 100 + 100 gives 200,
// where an average would give 100.
TEST(Composite, ClassColumnsAreSummed)
{
    const TFullsxStore store = {{"rb", fullsx({"2024-03-11"}, {10}, 5)}, {"hc", fullsx({"2024-03-11"}, {10}, 5)}};
    const TFullsxSeries c = BuildCompositeFullSxSeries(store, {"rb", "hc"}, 0);
    EXPECT_EQ(c.Institutions, (std::vector<double>{200}));
    EXPECT_EQ(c.MediumTraders, (std::vector<double>{-100}));
    EXPECT_EQ(c.Value9, (std::vector<double>{2}));
}

TEST(Composite, MergedRuleWalksEveryDate)
{
    // On 03-14 only "hc" has a row and its count is -5, so the Value9 sum there is -5. On the
    // other dates the sum is 1 or 2.
    const TFullsxStore store = {
        {"rb", fullsx({"2024-03-11", "2024-03-12"}, {10, 20}, 5, {1, 1})},
        {"hc", fullsx({"2024-03-12", "2024-03-13", "2024-03-14"}, {30, 40, 50}, 5, {1, 1, -5})},
    };
    // "zz" is listed but absent: it counts in the divisor (5 x 3 = 15).
    const TFullsxSeries c = BuildIndexFullSxSeries(store, {"zz", "rb", "hc"}, 0);
    EXPECT_EQ(c.Time, (std::vector<std::string>{"2024-03-11", "2024-03-12", "2024-03-13"})) << "sum <= 0 drops 03-14";
    EXPECT_DOUBLE_EQ(c.Close[0], 3.33);  // 10*5/15
    EXPECT_DOUBLE_EQ(c.Close[1], 16.67); // (20+30)*5/15
    // The middle date is the one both members hold, hence 1 + 1; the dates on either side come
    // from one member each.
    EXPECT_EQ(c.Value9, (std::vector<double>{1, 2, 1}));
    // The first-member rule would be empty here; the merged rule builds from the others.
    EXPECT_TRUE(BuildCompositeFullSxSeries(store, {"zz", "rb"}, 0).empty());
    // The absent first code does not stop the merged rule: both dates of "rb" come through.
    EXPECT_EQ(BuildIndexFullSxSeries(store, {"zz", "rb"}, 0).Time.size(), 2u);
    EXPECT_TRUE(BuildIndexFullSxSeries(store, {}, 0).empty());
}

TEST(Composite, BarsOsrAndMemberPositions)
{
    TBarStore bstore;
    // Two volumes of 2000000000 add up to 4000000000, past the int32_t maximum of 2147483647,
    // while the open interests add up to 2000 and stay exact.
    bstore["rb2405"]["min1"] = bars({"2403111001", "2403111002"}, {3000, 3010}, 5, 2000000000, 1000, 1.5);
    bstore["hc2405"]["min1"] = bars({"2403111001", "2403111002"}, {4000, 4000}, 5, 2000000000, 1000, 1.5);
    const TKSeries k = BuildCompositeKSeries(bstore, {"rb2405", "hc2405"}, "min1", 0);
    EXPECT_EQ(k.Time, k.RawTime());
    EXPECT_EQ(k.Close, (std::vector<double>{3500, 3505}));
    EXPECT_TRUE(k.Weight.empty());
    EXPECT_EQ(k.Volume, (std::vector<int32_t>{INT32_MAX, INT32_MAX})) << "saturates, no overflow";
    EXPECT_EQ(k.OpenInterest, (std::vector<int32_t>{2000, 2000}));
    EXPECT_EQ(k.RetailMoney, (std::vector<double>{3, 3}));
    EXPECT_TRUE(BuildCompositeKSeries(bstore, {"rb2405"}, "min5", 0).empty()) << "no series of the period";

    TOsrStore ostore;
    TOsrSeries o;
    o.Time = {"2403111001"};
    // Value1 is the averaged column: (100*5 + 100*5) / 10 stays 100. The columns set to 2 below
    // are summed, so the two equal members give 4.
    o.Value1 = {100};
    o.Weight = {5};
    for (auto *c : {&o.Value2, &o.Value3, &o.Value4, &o.Value5, &o.Value6, &o.Value8, &o.Value7, &o.Value9})
        c->push_back(2);
    ostore["rb2405"] = o;
    ostore["hc2405"] = o;
    const TOsrSeries oc = BuildCompositeOsrSeries(ostore, {"rb2405", "hc2405"}, 0);
    EXPECT_EQ(oc.Value1, (std::vector<double>{100}));
    EXPECT_EQ(oc.Value9, (std::vector<double>{4}));
    EXPECT_TRUE(oc.Weight.empty());
    EXPECT_EQ(oc.RawTime(), oc.Time) << "a composite row's RawTime is its Time, as in every series the loads keep";

    TCc10Store cstore;
    TCc10Series m;
    m.Time = m.RawTime = {"2024-03-11", "2024-03-12"};
    m.Open = m.High = m.Low = m.Close = {10, 10};
    m.Weight = {5, 5};
    m.Top10Position = m.Top10Change = m.Top5Position = m.Top5Change = {1, 1};
    for (int r = 0; r < 10; ++r) {
        // Names unlike the rank labels, and different on the two dates, so the T1 to T10 expected
        // below cannot have been copied from a member.
        m.SeatName[r] = {"seat", "other"};
        // Each rank's position is its own index, so a mixed-up rank would show: rank index 9 gives
        // 9 + 9 = 18.
        m.SeatPosition[r] = {double(r), double(r)};
        m.SeatChange[r] = {1, 1};
    }
    cstore["rb"] = m;
    cstore["hc"] = m;
    const TCc10Series cc = BuildCompositeCc10Series(cstore, {"rb", "hc"}, 0);
    // Guards the reads below: they compare whole columns of two rows.
    ASSERT_EQ(cc.Time.size(), 2u);
    EXPECT_EQ(cc.SeatName[0], (std::vector<std::string>{"T1", "T1"}));
    EXPECT_EQ(cc.SeatName[9], (std::vector<std::string>{"T10", "T10"}));
    EXPECT_EQ(cc.SeatPosition[9], (std::vector<double>{18, 18}));
    EXPECT_EQ(cc.Top10Position, (std::vector<double>{2, 2}));
    EXPECT_TRUE(cc.Column8.empty());
    EXPECT_TRUE(cc.Column9.empty());
}

TEST(Composite, AccessorsAndSnapshots)
{
    TFullsxStore map;
    // The const reference picks the look-up that cannot insert. It has to be tried before the
    // look-up through map itself, which adds "block_9" and would spoil the check that the store is
    // still empty.
    const TFullsxStore &shared = map;
    EXPECT_TRUE(IndexStatsAt(shared, "block_9").empty());
    EXPECT_TRUE(map.empty()) << "a shared look-up never inserts";
    EXPECT_TRUE(IndexStatsAt(map, "block_9").empty());
    EXPECT_EQ(map.count("block_9"), 1u) << "the owner's look-up leaves the empty entry";

    TSnapshotMap<TFullsxStore> published;
    // Taken ahead of publish() so that the old, empty store can be compared with the new one
    // afterwards.
    const auto before = published.snapshot();
    TFullsxStore next;
    // The owner's look-up returns a reference into the store, so assigning to it fills the entry
    // it has just created.
    IndexStatsAt(next, "dp") = fullsx({"2024-03-11"}, {1}, 5);
    published.publish(std::move(next));
    EXPECT_TRUE(before->empty()) << "a reader's snapshot never changes under it";
    EXPECT_EQ(IndexStatsAt(*published.snapshot(), "dp").Time.size(), 1u);
    // Values outside the int range are clamped to its nearest end, because converting such a
    // double directly is undefined in C++. Values inside it lose their fraction towards zero: -2.9
    // gives -2, where rounding or flooring would give -3.
    EXPECT_EQ(SaturatedInt(-1e12), INT32_MIN);
    EXPECT_EQ(SaturatedInt(-2.9), -2);
}

} // namespace
