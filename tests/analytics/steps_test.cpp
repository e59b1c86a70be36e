// The main window's engine steps over small stores: sign-in data sets, statistics steps,
// newest-bar and quote refresh of the indexes, and the derived-period refresh.
#include "analytics/EngineData.h"
#include "common/Commbk.h"
#include "data/Barperiods.h"
#include "data/Bulkparsers.h"
#include "data/Newdata.h"
#include "data/Tickdata.h"
#include "tests/analytics/bar_rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <functional>
#include <thread>

namespace {

TFullsxSeries fullsx(const std::string &date, double price)
{
    TFullsxSeries r;
    r.Time = r.RawTime = {date};
    r.Open = r.High = r.Low = r.Close = {price};
    r.Weight = {5};
    r.Institutions = r.PrivateFunds = r.LargeTraders = r.MediumTraders = r.SmallTraders = {1};
    r.Value9 = {1};
    return r;
}

// Two sectors over rb and hc; block_2 also lists sc.
class Steps : public ::testing::Test {
protected:
    void SetUp() override { setUpReference(d); }
    static void setUpReference(TEngineData &d)
    {
        d.SectorDefs = {{"block_1", "黑色", {"rb", "hc"}}, {"block_2", "能源", {"sc", "rb", "sc"}}, {"block_3", "空", {}}};
        d.MainCodeByProduct = {{"rb", "rb2405"}, {"hc", "hc2405"}, {"sc", "sc2406"}};
        d.IndexWeightByCode = {{"rb2405", 5}, {"hc2405", 5}, {"sc2406", 5}};
        d.ContractCodeSet = {{"rb2405", "rb2405"}, {"hc2405", "hc2405"}, {"zz2405", "zz2405"}};
    }
    // A writer of the bar store raises its count: the refresh steps skip a pass while it stands.
    TKSeries &series(const std::string &code, const std::string &period)
    {
        d.BarStoreChanged();
        return d.BarStore[code][period];
    }
    const TKSeries &index(const std::string &key, const std::string &period) { return d.IndexBarStore[key][period]; }
    TEngineData d;
};

TEST_F(Steps, SignInDataSets)
{
    for (const char *p : {"min1", "min3", "min5", "min15", "day"}) {
        series("rb2405", p) = bars({"2403111001"}, {3000});
        series("hc2405", p) = bars({"2403111001"}, {4000});
    }
    for (const char *kind : {"min1", "min3", "min5", "min15", "day", "osr", "fullsx", "cc10", "dpmin1", "dpmin3",
                             "dpmin5", "dpmin15", "dpday", "dposr", "dpfullsx", "dpcc10"})
        d.BuildIndexDataSets(kind);
    for (const std::string key : {"block_1", "block_2", "block_3", "dp"}) {
        ASSERT_EQ(d.IndexBarStore.count(key), 1u) << key;
        std::vector<std::string> periods;
        for (const auto &[p, s] : d.IndexBarStore[key])
            periods.push_back(p);
        EXPECT_EQ(periods, (std::vector<std::string>{"day", "min1", "min15", "min3", "min5"})) << key;
    }
    EXPECT_EQ(index("block_1", "min1").Close, (std::vector<double>{3500}));
    EXPECT_TRUE(index("block_2", "min1").empty()) << "first member sc has no bars";
    EXPECT_TRUE(index("block_1", "min1").Weight.empty());
    // "dp" lists 34 products; only rb and hc have bars, and rb is not the first ("CF" is).
    EXPECT_TRUE(index("dp", "min1").empty());

    const auto stats = d.GroupPositionStats.snapshot();
    EXPECT_EQ(stats->size(), 4u) << "one record per sector plus dp";
}

TEST_F(Steps, DispatchByExactKindName)
{
    series("rb2405", "min2") = bars({"2403111002"}, {3000});
    d.BuildIndexDataSets("dpmin2");
    EXPECT_EQ(d.IndexBarStore.count("dp"), 1u);
    EXPECT_EQ(d.IndexBarStore["dp"].count("min2"), 1u);
    TEngineData other;
    other.SectorDefs = d.SectorDefs;
    for (const char *kind : {"Min1", "tick", "", "DPmin1", "dpdpmin1"})
        other.BuildIndexDataSets(kind);
    EXPECT_TRUE(other.IndexBarStore.empty());
    EXPECT_TRUE(other.GroupOsrStats.empty());
    EXPECT_TRUE(other.GroupPositionStats.snapshot()->empty());
}

TEST_F(Steps, PositionStatsDropScButOsrKeepsIt)
{
    d.SectorDefs = {{"block_9", "原油", {"sc"}}, {"block_8", "双", {"sc", "rb", "sc"}}};
    d.FullsxStore["sc"] = fullsx("2024-03-11", 500);
    d.FullsxStore["rb"] = fullsx("2024-03-11", 3000);
    TOsrSeries o;
    o.Time = {"2403111001"};
    o.Value1 = {600};
    o.Weight = {5};
    for (auto *c : {&o.Value2, &o.Value3, &o.Value4, &o.Value5, &o.Value6, &o.Value8, &o.Value7, &o.Value9})
        c->push_back(1);
    d.OsrStore["sc2406"] = o;
    d.CalcGroupPositionStats();
    d.CalcGroupOsrStats();
    const auto stats = d.GroupPositionStats.snapshot();
    EXPECT_TRUE(IndexStatsAt(*stats, "block_9").empty());
    // Both "sc" removed: the member list is rb alone, divisor 5.
    EXPECT_EQ(IndexStatsAt(*stats, "block_8").Close, (std::vector<double>{3000}));
    EXPECT_EQ(OsrStatsAt(d.GroupOsrStats, "block_9").Value1, (std::vector<double>{600}));
}

TEST_F(Steps, RebuildPublishesWhileReadersKeepTheirSnapshot)
{
    d.FullsxStore["rb"] = fullsx("2024-03-11", 3000);
    d.FullsxStore["hc"] = fullsx("2024-03-11", 4000);
    d.CalcGroupPositionStats();
    const auto first = d.GroupPositionStats.snapshot();
    d.FullsxStore["rb"] = fullsx("2024-03-11", 3100);
    // A reader on another thread sees either the old or the new record, never a torn one.
    std::thread reader([&] {
        for (int i = 0; i < 200; ++i) {
            const double c = IndexStatsAt(*d.GroupPositionStats.snapshot(), "block_1").Close.at(0);
            ASSERT_TRUE(c == 3500 || c == 3550) << c;
        }
    });
    for (int i = 0; i < 50; ++i)
        d.CalcGroupPositionStats();
    reader.join();
    EXPECT_EQ(IndexStatsAt(*first, "block_1").Close, (std::vector<double>{3500}));
    EXPECT_EQ(IndexStatsAt(*d.GroupPositionStats.snapshot(), "block_1").Close, (std::vector<double>{3550}));
}

TEST_F(Steps, NewestIndexBar)
{
    series("rb2405", "min1") = bars({"2403111004", "2403111005"}, {2990, 3000}, 5, 2000000);
    series("hc2405", "min1") = bars({"2403111004", "2403111005"}, {3990, 4000}, 5, 3500000);
    d.IndexBarStore["block_1"]["min1"] = bars({"2403111004"}, {3490});
    d.IndexBarStore["block_1"]["min1"].Weight.clear();

    d.CalcProductIndexSeries();
    EXPECT_EQ(index("block_1", "min1").Time, (TTimeColumn{"2403111004", "2403111005"}));
    EXPECT_EQ(index("block_1", "min1").Close.back(), 3500);
    EXPECT_EQ(index("block_1", "min1").Volume.back(), 5500000);
    EXPECT_EQ(index("block_1", "min1").RetailMoney.back(), 1.0);
    EXPECT_TRUE(index("block_1", "min1").Weight.empty());

    series("rb2405", "min1").Close.back() = 3010;
    d.CalcProductIndexSeries();
    EXPECT_EQ(index("block_1", "min1").Time.size(), 2u) << "same time: overwritten, not appended";
    EXPECT_EQ(index("block_1", "min1").Close.back(), 3505);

    // rb trades at 10:07 while hc stands at its 10:05 close: the index follows the newest minute.
    TKSeries rb = bars({"2403111007"}, {3000}, 5, 700);
    rb.Open = {2996};
    rb.High = {3004};
    rb.Low = {2994};
    series("rb2405", "min1") = rb;
    d.CalcProductIndexSeries();
    {
        const TKSeries &s = index("block_1", "min1");
        ASSERT_EQ(s.Time.back(), "2403111007") << "a member standing still does not hold the index back";
        EXPECT_EQ(s.Close.back(), 3500);
        EXPECT_EQ(s.Open.back(), 3498) << "hc stands at its close through the minute";
        EXPECT_EQ(s.High.back(), 3502);
        EXPECT_EQ(s.Low.back(), 3497);
        EXPECT_EQ(s.Volume.back(), 700) << "a member that did not trade adds no volume";
        EXPECT_EQ(s.OpenInterest.back(), 200) << "its open interest stands";
    }

    series("hc2405", "min1") = bars({"2403111007"}, {4000});
    d.CalcProductIndexSeries();
    EXPECT_EQ(index("block_1", "min1").Time.size(), 3u) << "hc's 10:07 overwrites the bar it stood in";
    EXPECT_EQ(index("block_1", "min1").Volume.back(), 710);

    series("rb2405", "min1") = bars({"2403111009"}, {3000});
    series("hc2405", "min1") = bars({"2403111009"}, {4000});
    d.CalcProductIndexSeries();
    EXPECT_EQ(index("block_1", "min1").Time.back(), "2403111009") << "a jump gets the newest bar only";
    EXPECT_EQ(index("block_1", "min1").Time.size(), 4u);

    d.IndexBarStore["block_1"]["min1"].Time.back() = "2403111011";
    d.BarStoreChanged();
    d.CalcProductIndexSeries();
    EXPECT_EQ(index("block_1", "min1").Time.size(), 4u) << "index ahead of its members: unchanged";
    EXPECT_EQ(index("block_1", "min1").Time.back(), "2403111011");
    EXPECT_EQ(d.BarStore.count("sc2406"), 0u) << "the refresh reads the bar store without inserting";
}

// An index whose member list names products without bars (a key the code table lacks, a
// contract never loaded) still moves with the members that have them; those add nothing and
// count in the divisor, as in the whole-series build. A member that has bars but stopped
// trading stands at its close.
TEST_F(Steps, NewestIndexBarWithMembersWithoutBars)
{
    series("rb2405", "min1") = bars({"2403111004", "2403111005"}, {2990, 3000}, 5, 2000000);
    series("hc2405", "min1") = bars({"2403111004", "2403111005"}, {3990, 4000}, 5, 3500000);
    d.IndexBarStore["dp"]["min1"] = bars({"2403111004"}, {40});
    d.IndexBarStore["block_2"]["min1"] = bars({"2403111004"}, {1000});

    d.CalcCompositeIndexKLines();
    const TKSeries &dp = index("dp", "min1");
    ASSERT_EQ(dp.Time, (TTimeColumn{"2403111004", "2403111005"})) << "CF, the first listed, has no bars";
    EXPECT_EQ(dp.Close.back(), std::round((3000 * 5 + 4000 * 5) / 170.0 * 100) / 100) << "D = 5 x 34";
    EXPECT_EQ(dp.Volume.back(), 5500000);

    // block_2 lists sc (no bars) twice around rb: rb leads, D = 15.
    d.CalcProductIndexSeries();
    EXPECT_EQ(index("block_2", "min1").Time.back(), "2403111005");
    EXPECT_EQ(index("block_2", "min1").Close.back(), 1000);

    series("rb2405", "min1") = bars({"2403111006"}, {3100});
    d.CalcCompositeIndexKLines();
    EXPECT_EQ(index("dp", "min1").Time.back(), "2403111006") << "hc has bars but stopped: the index goes on";
    EXPECT_EQ(index("dp", "min1").Close.back(), std::round((3100 * 5 + 4000 * 5) / 170.0 * 100) / 100);
    EXPECT_EQ(d.BarStore.count("CF"), 0u);
    EXPECT_EQ(d.BarStore.count(""), 0u) << "the refresh reads the bar store without inserting";
}

TEST_F(Steps, IndexQuotes)
{
    d.TickStore["rb2405"] = {"rb2405", 1, 2, 3, 3500, 5, 1000.5, 120000, 3400};
    d.TickStore["hc2405"] = {"hc2405", 1, 2, 3, 3700, 5, 2000, 80000, 3600};
    d.CalcProductIndexTicks();
    const TTickRecord &b1 = d.ProductTickStore["block_1"];
    EXPECT_EQ(b1.Last, 3600);
    EXPECT_EQ(b1.PrevSettle, 3500);
    EXPECT_EQ(b1.Volume, 200000);
    EXPECT_EQ(b1.OpenInterest, 3000.5);
    // block_2 lists sc (never quoted) twice and rb once: D = 15, rb adds 3500 * 5 / 15.
    EXPECT_EQ(d.ProductTickStore["block_2"].Last, 1166.67);
    EXPECT_EQ(d.TickStore.count("sc2406"), 0u);
    const TTickRecord &empty = d.ProductTickStore["block_3"];
    EXPECT_EQ(empty.Last, 0);
    EXPECT_EQ(empty.Volume, 0);

    d.IndexWeightByCode["rb2405"] = 4;
    d.IndexWeightByCode["hc2405"] = 6;
    d.TickStore["rb2405"].Last = 100;
    d.TickStore["hc2405"].Last = 200;
    d.TickStoreChanged();
    d.CalcProductIndexTicks();
    EXPECT_EQ(d.ProductTickStore["block_1"].Last, 160);

    // "dp": 34 listed products, D = 170; rb and hc are the only ones quoted.
    d.CalcCompositeIndexTick();
    EXPECT_DOUBLE_EQ(d.ProductTickStore["dp"].Last, std::round((100 * 4 + 200 * 6) / 170.0 * 100) / 100);
}

TEST_F(Steps, DerivedPeriodRefresh)
{
    // Five min1 bars: too few, the min2 series stays as it is.
    series("hc2405", "min1") = bars({"2403111001", "2403111002", "2403111003", "2403111004", "2403111005"}, {1, 2, 3, 4, 5});
    series("hc2405", "min2") = bars({"2403111002"}, {9});
    // rb: min2 ends with the bucket 10:02 built from 10:01 alone; 10:02 has arrived since.
    series("rb2405", "min1") = bars({"2403110957", "2403110958", "2403110959", "2403111000", "2403111001", "2403111002"},
                                    {1, 2, 3, 4, 5, 6}, 5, 7);
    series("rb2405", "min2") = bars({"2403111000", "2403111002"}, {4, 5}, 5, 7);
    d.BuildMergedPeriodSeries();
    EXPECT_EQ(series("hc2405", "min2").Close, (std::vector<double>{9}));
    const TKSeries &m2 = series("rb2405", "min2");
    EXPECT_EQ(m2.Time.back(), "2403111002");
    EXPECT_EQ(m2.Close.back(), 6);
    EXPECT_EQ(m2.Open.back(), 5);
    EXPECT_EQ(m2.Volume.back(), 14);
    EXPECT_EQ(d.BarStore.count("zz2405"), 0u) << "a code without bars is skipped";
}

// The fast refresh steps skip a pass while the stores' counts stand. Over a live session (new
// bars merged as the feed brings them, a member lagging, a member without bars, a pass with
// nothing new, quotes moving and standing) they leave the stores exactly as steps that run
// every pass, and the derived min2 series stays equal to a whole rebuild from min1.
TEST_F(Steps, SkippedPassesLeaveTheStoresOfFullPasses)
{
    TEngineData every;
    setUpReference(every);
    const auto record = [](const std::string &time, double close) {
        return time + "," + std::to_string(close) + "," + std::to_string(close + 1) + "," + std::to_string(close - 1) +
               "," + std::to_string(close) + ",10,100,0.5,0.5,0.5,0.5";
    };
    for (TEngineData *e : {&d, &every}) {
        std::vector<std::string> times;
        for (int m = 1; m <= 6; ++m)
            times.push_back("240311100" + std::to_string(m));
        e->BarStore["rb2405"]["min1"] = bars(times, {3000, 3001, 3002, 3003, 3004, 3005});
        e->BarStore["hc2405"]["min1"] = bars(times, {4000, 4001, 4002, 4003, 4004, 4005});
        for (const char *code : {"rb2405", "hc2405"})
            e->BarStore[code]["min2"] = BuildMin2FromMin1(e->BarStore[code]["min1"]);
        e->CalcGroupIndexSeries("min1");
        e->CalcCompositeIndexSeries("min1");
        ApplyTickText(*e, "rb2405,3005,2990\nhc2405,4005,3990\n", false);
        ApplyTickText(*e, "rb2405,10,1000,3000,3010,2990\nhc2405,10,1000,4000,4010,3990\n", true); // whole records
    }
    struct Event {
        const char *what;
        std::function<void(TEngineData &)> write;
    };
    const Event events[] = {
        {"both members move on",
         [&](TEngineData &e) {
             MergeNewBar(e, record("2403111007", 3006), "rb2405", "min1");
             MergeNewBar(e, record("2403111007", 4006), "hc2405", "min1");
         }},
        {"hc lags", [&](TEngineData &e) { MergeNewBar(e, record("2403111008", 3007), "rb2405", "min1"); }},
        {"nothing new", [](TEngineData &) {}},
        {"hc catches up, rb's running bar changes",
         [&](TEngineData &e) {
             MergeNewBar(e, record("2403111008", 4007), "hc2405", "min1");
             MergeNewBar(e, record("2403111008", 3009), "rb2405", "min1");
         }},
        {"hc alone moves", [&](TEngineData &e) { MergeNewBar(e, record("2403111008", 4008), "hc2405", "min1"); }},
        {"a reload replaces rb's bars",
         [&](TEngineData &e) {
             TKSeries &rb = e.BarStore["rb2405"]["min1"];
             rb.Close.back() = 2999;
             rb.Open.back() = 2998;
             e.BarStoreChanged();
         }},
        {"a quote moves", [](TEngineData &e) { ApplyTickText(e, "rb2405,3010,2990\n", false); }},
        {"the same quotes again", [](TEngineData &e) { ApplyTickText(e, "rb2405,3010,2990\nhc2405,4005,3990\n", false); }},
        {"two minutes at once",
         [&](TEngineData &e) {
             for (const char *t : {"2403111009", "2403111010"}) {
                 MergeNewBar(e, record(t, 3010), "rb2405", "min1");
                 MergeNewBar(e, record(t, 4010), "hc2405", "min1");
             }
         }},
    };
    const auto steps = [](TEngineData &e) {
        e.BuildMergedPeriodSeries();
        e.CalcProductIndexSeries();
        e.CalcCompositeIndexKLines();
        e.CalcProductIndexTicks();
        e.CalcCompositeIndexTick();
    };
    for (const Event &event : events) {
        event.write(d);
        event.write(every);
        steps(d);
        steps(d);                     // nothing moved since: a pass that must change nothing
        for (int i = 0; i < 5; ++i) { // each step of every pass runs
            every.StepInputs = {};
            steps(every);
        }
        EXPECT_EQ(d.BarStore, every.BarStore) << event.what;
        EXPECT_EQ(d.IndexBarStore, every.IndexBarStore) << event.what;
        EXPECT_EQ(d.ProductTickStore, every.ProductTickStore) << event.what;
        for (const char *code : {"rb2405", "hc2405"})
            EXPECT_EQ(d.BarStore[code]["min2"], BuildMin2FromMin1(d.BarStore[code]["min1"])) << event.what << " " << code;
    }
    EXPECT_EQ(d.IndexBarStore["block_1"]["min1"].Time.back(), "2403111010");
}

// Bars that ended unseen and were settled afterwards, from the next file or from a reply to the
// bar request a pass or more later (also further back than the derived refresh's six-bar tail):
// the min2 bars and the sector and composite index bars of their minutes come out as those of a
// feed that brought every bar as it ended, through the same steps. hc does not trade in one minute.
TEST_F(Steps, DerivedAndIndexBarsFollowBarsSettledBehindTheNewest)
{
    // A code's bar of minute m (10:01 on) as it first came and as it ended.
    const auto record = [](const std::string &code, int m, bool ended) {
        const double base = code == "rb2405" ? 3000 : 4000;
        const double close = base + m + (ended ? (m % 2 ? 1.5 : -1.5) : 0);
        char time[16];
        std::snprintf(time, sizeof time, "24031110%02d", m);
        return std::string(time) + "," + std::to_string(base + m) + "," + std::to_string(std::max(base + m, close) + 1) +
               "," + std::to_string(std::min(base + m, close) - 1) + "," + std::to_string(close) + "," +
               std::to_string(ended ? 12 + m : 10) + "," + std::to_string(100 + (ended ? m : 0)) + ",3000," +
               std::to_string(100 + m + (ended ? 0.5 : 0)) + ",0.5," + std::to_string(ended ? -0.25 : 0.25);
    };
    const char *codes[] = {"rb2405", "hc2405"};
    const struct {
        const char *name;
        bool fromFile;
        int settleEvery; // passes between two replies
    } modes[] = {
        {"each bar settled by the next file", true, 1},
        {"each bar settled from a reply on the next pass", false, 1},
        {"bars settled from a reply three passes on", false, 3},
        {"bars settled from a reply nine passes on, past the six-bar tail", false, 9},
    };
    const auto steps = [](TEngineData &e) {
        e.BuildMergedPeriodSeries();
        e.CalcProductIndexSeries();
        e.CalcCompositeIndexKLines();
    };
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.name);
        TEngineData late, truth;
        // The server's bars of each code, minute by minute, as it has them now.
        std::map<std::string, std::vector<std::pair<int, std::string>>> server;
        for (TEngineData *e : {&late, &truth}) {
            setUpReference(*e);
            for (const char *code : codes) {
                std::string block;
                for (int m = 1; m <= 6; ++m)
                    block += record(code, m, true) + "\n";
                ParseBarBlock(*e, block, code, "min1");
                e->BarStore[code]["min2"] = BuildMin2FromMin1(e->BarStore[code]["min1"]);
            }
            e->CalcGroupIndexSeries("min1");
            e->CalcCompositeIndexSeries("min1");
            e->BarStoreChanged();
        }
        for (const char *code : codes)
            for (int m = 1; m <= 6; ++m)
                server[code].push_back({m, record(code, m, true)});
        for (int m = 7; m <= 30; ++m) {
            SCOPED_TRACE("minute 10:" + std::to_string(m));
            std::vector<std::string> traders = {"rb2405"};
            if (m != 11)
                traders.push_back("hc2405");
            // What comes of the minute first: the running bars.
            for (const std::string &code : traders) {
                server[code].push_back({m, record(code, m, false)});
                ApplyNewBarText(truth, "min1," + code + "__" + record(code, m, false) + "\n");
            }
            steps(truth);
            std::string file; // the newest bar of each code, with the one before it from a settling server
            for (const char *code : codes) {
                const auto &bars = server[code];
                for (size_t k = bars.size() - (mode.fromFile ? 2 : 1); k < bars.size(); ++k)
                    file += std::string("min1,") + code + "__" + bars[k].second + "\n";
            }
            ApplyNewBarText(late, file);
            const bool settles = mode.fromFile || (m - 6) % mode.settleEvery == 0;
            if (!mode.fromFile && settles) {
                for (const char *code : codes) {
                    const auto pending = late.NewBarSettling.Pending.find({code, "min1"});
                    if (pending == late.NewBarSettling.Pending.end())
                        continue;
                    std::string reply;
                    for (const auto &[minute, line] : server[code])
                        if (line.substr(0, 10) >= pending->second.From.view())
                            reply += line + "\r\n";
                    const TTimeCode from = pending->second.From, through = pending->second.Through;
                    late.NewBarSettling.Pending.erase(pending);
                    SettleBarsFromReply(late, code, "min1", from, through, reply);
                }
            }
            steps(late);
            if (settles) {
                EXPECT_EQ(late.BarStore, truth.BarStore);
                EXPECT_EQ(late.IndexBarStore, truth.IndexBarStore);
                if (HasFailure())
                    return;
            }
            // Then the same minute as it ended.
            for (const std::string &code : traders) {
                server[code].back().second = record(code, m, true);
                ApplyNewBarText(truth, "min1," + code + "__" + record(code, m, true) + "\n");
            }
            steps(truth);
        }
        EXPECT_EQ(late.BarStore.at("rb2405").at("min2"), BuildMin2FromMin1(late.BarStore.at("rb2405").at("min1")));
    }
}

} // namespace
