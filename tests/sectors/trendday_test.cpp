// The live trading day at the end of the sector trend, over the whole demo market loaded from
// the local data server: the day's statistics come after the close, and until then the sector's
// candle of the session is composed from its members' quotes. It must continue the statistics'
// days before it: the same members, weights and rule, so that it is the very candle the
// statistics will write for that day once the day closes.
#include "analytics/EngineData.h"
#include "common/Codetable.h"
#include "common/Commbk.h"
#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "data/Bulkload.h"
#include "platform/Gbk.h"
#include "sectors/Bkqs.h"
#include "sectors/Dpqs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#ifdef VT_SECTORS_DEMO
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demodata.h"

namespace {

// The terminal in the middle of the demo's last session: every contract's bars and quotes, and the
// statistics up to the day before (each product's last statistics row is the session's day, which
// the statistics hold only after its close: `settled` keeps what they will be then).
class TrendLiveDay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        dir = new QTemporaryDir;
        const std::string root = dir->path().toStdString();
        demo::Options o;
        o.days = 1;
        o.historyDays = 3;
        o.maxContracts = 0; // the whole market: every sector has its members
        std::string error;
        ASSERT_TRUE(demo::writeDemoData(root, o, nullptr, &error)) << error;
        dataserver::Options so;
        so.root = root;
        so.httpPort = so.tcpPort = so.udpPort = 0;
        server = new dataserver::DataServer(so);
        ASSERT_TRUE(server->start(&error)) << error;

        d = new TEngineData;
        d->FileHost = d->StatsFileHost = "127.0.0.1:" + std::to_string(server->httpPort());
        d->TcpPort = server->tcpPort();
        d->UdpPort = server->udpPort();
        ASSERT_GT(LoadCodeTable(*d, root + "/userdata/base/code2023.ini"), 100);
        LoadSectorDefs(*d, root + "/cfg/block");
        ASSERT_GE(d->SectorDefs.size(), 8u);
        CreateDataClients(*d);
        for (const char *kind : {"min1", "fullsx", "tick", "tick2"})
            Initial_BC(*d, kind);
        ASSERT_FALSE(d->FullsxStore.empty());
        ASSERT_FALSE(d->TickStore.empty());

        d->CalcGroupPositionStats();
        d->CalcCompositeIndexStats();
        settled = new std::shared_ptr<const TFullsxStore>(d->GroupPositionStats.snapshot());
        for (auto &[key, s] : d->FullsxStore)
            for (auto *col : {&s.Open, &s.High, &s.Low, &s.Close, &s.Weight, &s.Institutions, &s.PrivateFunds,
                              &s.LargeTraders, &s.MediumTraders, &s.SmallTraders, &s.Value9})
                col->pop_back();
        for (auto &[key, s] : d->FullsxStore) {
            s.Time.pop_back();
            s.RawTime.pop_back();
        }
        d->CalcGroupPositionStats();
        d->CalcCompositeIndexStats();
        d->BuildIndexDataSets("min1");
        d->BuildIndexDataSets("dpmin1");
        d->CalcProductIndexTicks();
        d->CalcCompositeIndexTick();
        ready = true;
    }

    void SetUp() override { ASSERT_TRUE(ready) << "the demo market was not loaded"; }

    static void TearDownTestSuite()
    {
        delete settled;
        delete d;
        delete server;
        delete dir;
    }

    static TSectorContext context()
    {
        TSectorContext c;
        c.data = d;
        return c;
    }

    // The live day by hand: every member of the statistics (the sector's products but "sc") that
    // has statistics adds its main contract's quote times its statistics weight; the sum over 5 x
    // the members listed, to the cent.
    static sectors::TDayCandle byHand(const std::string &id)
    {
        const auto listed = d->SectorProductsById.find(id);
        const TTextList members = listed == d->SectorProductsById.end() ? TTextList()
                                  : id == "dp"                          ? listed->second
                                                                        : RemoveFromList(listed->second, "sc");
        double sums[4] = {};
        for (const std::string &key : members) {
            auto stats = d->FullsxStore.find(key);
            if (stats == d->FullsxStore.end())
                continue;
            const TTickRecord &q = d->TickStore.at(LookupText(d->MainCodeByProduct, key));
            const double w = stats->second.Weight.back();
            const double prices[4] = {q.Open, q.High, q.Low, q.Last};
            for (int p = 0; p < 4; ++p)
                sums[p] += prices[p] * w;
        }
        const double divisor = 5.0 * double(members.size());
        const auto cent = [&](double sum) { return std::round(sum / divisor * 100) / 100; };
        return {"", cent(sums[0]), cent(sums[1]), cent(sums[2]), cent(sums[3])};
    }

    // A candle as a failure reads it.
    static std::string text(const sectors::TDayCandle &c)
    {
        std::ostringstream os;
        os.precision(17);
        os << c.date << " O " << c.open << " H " << c.high << " L " << c.low << " C " << c.close;
        return os.str();
    }

    static sectors::TDayCandle newestOf(const sectors::TClassTrend &t)
    {
        if (t.empty())
            return {};
        return {t.dates.back(), t.open.back(), t.high.back(), t.low.back(), t.close.back()};
    }

    static inline bool ready = false;
    static inline QTemporaryDir *dir = nullptr;
    static inline dataserver::DataServer *server = nullptr;
    static inline TEngineData *d = nullptr;
    static inline std::shared_ptr<const TFullsxStore> *settled = nullptr;
};

TEST_F(TrendLiveDay, EverySectorsLiveDayContinuesItsStatistics)
{
    TFrm_BK_QS view(context());
    const auto stats = d->GroupPositionStats.snapshot();
    for (const std::string &id : d->SectorIds) {
        SCOPED_TRACE(id + " " + vt::gbkToUtf16(LookupText(d->SectorNameById, id)).toStdString());
        const TFullsxSeries &before = IndexStatsAt(*stats, id);
        const TFullsxSeries &after = IndexStatsAt(**settled, id);
        ASSERT_GE(before.size(), 2u) << "the demo market gives every sector its statistics";
        ASSERT_EQ(after.size(), before.size() + 1);
        const std::string day = after.Time.back();

        const sectors::TClassTrend trend = view.BuildTrend(*stats, id);
        ASSERT_EQ(trend.size(), before.size() + 1) << "a live day after the statistics";
        const sectors::TDayCandle shown = newestOf(trend);
        EXPECT_EQ(shown.date, day);
        // The candle the statistics write for that day once it has closed (the demo's quotes stand
        // at the close): today's open against yesterday's close moves by what the members moved.
        const sectors::TDayCandle closed{day, after.Open.back(), after.High.back(), after.Low.back(), after.Close.back()};
        EXPECT_TRUE(shown == closed) << text(shown) << ", the statistics close the day at " << text(closed);
        sectors::TDayCandle hand = byHand(id);
        hand.date = day;
        EXPECT_TRUE(shown == hand) << text(shown) << ", by hand " << text(hand);
        // A script comparing the chart with the sector table must know when the two are different
        // indexes: only where the statistics leave out a member the quote counts.
        const bool leavesOut = id != "dp" &&
                               std::find(d->SectorProductsById.at(id).begin(), d->SectorProductsById.at(id).end(), "sc") !=
                                   d->SectorProductsById.at(id).end();
        EXPECT_EQ(trend.fewerMembersThanQuote, leavesOut);
    }

    // The market-index trend beside it shows the same live day of "dp".
    TFrm_DP_QS dp(context());
    dp.LoadData();
    EXPECT_EQ(text(newestOf(dp.chart->Trend())), text(newestOf(view.BuildTrend(*stats, "dp"))));
}

// Where a member of the statistics has no quote the live day cannot be composed on their basis:
// the trend ends on its statistics ("dp" too, whose rule would build a day of the members it
// finds). A quote of a product the statistics leave out ("sc") is not needed.
TEST_F(TrendLiveDay, NoLiveDayWithoutEveryMembersQuote)
{
    TFrm_BK_QS view(context());
    const auto stats = d->GroupPositionStats.snapshot();
    const std::string energy = LookupText(d->SectorIdByName, vt::gbk("能源化工"));
    ASSERT_FALSE(energy.empty());
    const struct {
        std::string id;
        const char *product;
        bool live;
    } cases[] = {{energy, "sc", true}, {energy, "MA", false}, {energy, "fu", false},
                 {"dp", "CF", false},  {"dp", "zn", false},   {"dp", "sc", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id + " without " + c.product);
        const std::string code = LookupText(d->MainCodeByProduct, c.product);
        ASSERT_FALSE(code.empty());
        TTickRecord kept;
        {
            TScopedLock hold(2);
            kept = d->TickStore.at(code);
            d->TickStore.erase(code);
        }
        const sectors::TClassTrend trend = view.BuildTrend(*stats, c.id);
        EXPECT_EQ(trend.size(), IndexStatsAt(*stats, c.id).size() + (c.live ? 1 : 0));
        TScopedLock hold(2);
        d->TickStore[code] = kept;
    }
}

} // namespace

#endif
