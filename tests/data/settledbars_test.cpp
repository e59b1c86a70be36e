// Bars the incremental file passed while they still ran: the bar store settles them, from the
// file when it carries them as they ended, else by asking the data server for them.
#include "data/Bulkload.h"
#include "data/MainData.h"
#include "data/Newdata.h"
#include "tests/support/Files.h"
#include "tests/support/LiveDemo.h"
#include "tools/dataserver/Dataserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using vttest::LiveDemo;

// A live market on loopback that moves several minutes between two fetches of the terminal. After
// each fetch every stored bar of a series on screen equals the server's bar of its minute (the
// per-contract files), none is missing behind the newest, and the newest is the server's running
// bar: with a server whose file carries each contract's newest bar and the one before, and with
// one whose file carries only the running bar (the terminal then asks for the bars it passed).
// Steps are made by hand, so nothing moves between a fetch and the look.
TEST(SettledBars, EveryStoredBarIsTheServersAfterEachFetch)
{
    LiveDemo written;
    ASSERT_EQ(written.start(8, [](dataserver::Options &) {}), "");
    // Minutes moved between two fetches: one (the 3-minute bar runs on, then a new one starts),
    // several at once (bars that ended unseen, one fetched while it ran passed by more than one).
    const int gaps[] = {1, 1, 3, 1, 2, 5, 1, 4, 1, 1, 7, 2};
    for (const int newBars : {2, 1}) {
        SCOPED_TRACE(newBars == 2 ? "a server that writes the bar before the newest" : "one that writes the newest only");
        // Each mode on demo data of its own: a step moves the per-contract files on.
        LiveDemo live;
        ASSERT_EQ(live.start(
                      8, [newBars](dataserver::Options &so) { so.liveNewBars = newBars; }, written.root),
                  "");
        TMainData &d = live.d;
        const std::string &data = live.root;
        dataserver::DataServer &server = *live.server;
        for (const char *kind : {"min1", "min3", "min5", "min15"})
            Initial_BC(d, kind);
        ASSERT_EQ(d.BarStore.size(), 8u);
        size_t fetches = 0;
        for (const int gap : gaps) {
            for (int i = 0; i < gap; ++i)
                server.stepMarket();
            const uint64_t asked = d.NewBarSettling.Requests.load();
            vttest::showEverySeries(d);
            BC_New_Data(d);
            ++fetches;
            if (newBars == 2 && gap == 1) {
                EXPECT_EQ(d.NewBarSettling.Requests.load(), asked) << "the file settles what a fetch a minute ago saw";
            }
            for (const auto &[code, periods] : d.BarStore)
                for (const char *period : {"min1", "min3", "min5", "min15"})
                    EXPECT_EQ(vttest::storedAgainstServer(d, data, code, period), "") << "after fetch " << fetches;
            if (HasFailure())
                return;
        }
        EXPECT_TRUE(d.NewBarSettling.Pending.empty());
        if (newBars == 1) {
            EXPECT_GT(d.NewBarSettling.Settled.load(), 0u) << "the passed bars were asked for";
        }
    }
}

// A server that answers no bar request: a fetch still merges its file and asks once, not once a
// series, and then not again for a while; a bar left waiting through a few such fetches is given
// up (the next bulk reload brings it).
TEST(SettledBars, AServerThatAnswersNoBarRequest)
{
    LiveDemo live;
    ASSERT_EQ(live.start(4,
                         [](dataserver::Options &so) {
                             so.liveNewBars = 1;
                             so.faults.udpDropShare = 1;
                         }),
              "");
    TMainData &d = live.d;
    const std::string &root = live.root;
    dataserver::DataServer &server = *live.server;
    Initial_BC(d, "min1");
    const std::string code = d.BarStore.begin()->first;
    server.stepMarket();
    for (int fetch = 1; fetch <= TNewBarSettle::kMisses; ++fetch) {
        SCOPED_TRACE("fetch " + std::to_string(fetch));
        server.stepMarket();
        server.stepMarket();
        const uint64_t asked = d.NewBarSettling.Requests.load();
        const auto start = std::chrono::steady_clock::now();
        BC_New_Data(d);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, kSettleBudget + std::chrono::milliseconds(d.NewBarUdpClient->TimeoutMs + 1000));
        EXPECT_EQ(d.NewBarSettling.Requests.load(), asked + 1) << "one unanswered request ends the asking";
        EXPECT_EQ(d.BarStore[code]["min1"].Time.back(), vttest::lastBarTime(root, code))
            << "the file is merged all the same";
        // Asked again on this fetch, nothing goes out while the server stays quiet.
        BC_New_Data(d);
        EXPECT_EQ(d.NewBarSettling.Requests.load(), asked + 1);
        if (fetch < TNewBarSettle::kMisses) {
            EXPECT_FALSE(d.NewBarSettling.Pending.empty());
        }
        d.NewBarSettling.QuietUntilMs = 0; // as if the quiet time had passed
    }
    EXPECT_TRUE(d.NewBarSettling.Pending.empty()) << "given up after " << TNewBarSettle::kMisses << " unanswered fetches";
}

// Bars passed in series no view shows trickle a few a pass, those waiting longest first, and a
// series a view shows is asked at once: one fetch that passes every series of a market whose
// file settles nothing asks for two of them, not for each; the rest are asked over the next
// passes until every bar is the server's.
TEST(SettledBars, SeriesNoViewShowsTrickle)
{
    LiveDemo live;
    ASSERT_EQ(live.start(8, [](dataserver::Options &so) { so.liveNewBars = 1; }), "");
    TMainData &d = live.d;
    Initial_BC(d, "min1");
    live.server->stepMarket();
    live.server->stepMarket();
    uint64_t asked = d.NewBarSettling.Requests.load();
    BC_New_Data(d);
    const size_t passed = d.NewBarSettling.Pending.size() + TNewBarSettle::kUnshownPerPass;
    ASSERT_GT(passed, size_t(TNewBarSettle::kUnshownPerPass) + 1) << "several series passed";
    EXPECT_EQ(d.NewBarSettling.Requests.load(), asked + TNewBarSettle::kUnshownPerPass);
    // A view shows the last of them: asked on the next pass, beside two more of the rest.
    const std::string shown = std::prev(d.NewBarSettling.Pending.end())->first.first;
    d.SeriesOnScreen.Showing(shown, "min1");
    asked = d.NewBarSettling.Requests.load();
    BC_New_Data(d);
    EXPECT_EQ(d.NewBarSettling.Requests.load(), asked + 1 + TNewBarSettle::kUnshownPerPass);
    EXPECT_EQ(d.NewBarSettling.Pending.count({shown, "min1"}), 0u) << "the series on screen is settled";
    for (size_t pass = 0; pass < passed && !d.NewBarSettling.Pending.empty(); ++pass)
        BC_New_Data(d);
    EXPECT_TRUE(d.NewBarSettling.Pending.empty());
    for (const auto &[code, periods] : d.BarStore)
        EXPECT_EQ(vttest::storedAgainstServer(d, live.root, code, "min1"), "");
}

// Every request's wait ends within the pass's budget: a server that answers each bar request
// after 1.95 s (the client waits up to 2 s) holds the fetch no longer than the budget.
TEST(SettledBars, EveryWaitEndsWithinTheBudget)
{
    LiveDemo live;
    ASSERT_EQ(live.start(4,
                         [](dataserver::Options &so) {
                             so.liveNewBars = 1;
                             so.faults.udpDelayShare = 1;
                             so.faults.udpDelayMs = 1950;
                         }),
              "");
    TMainData &d = live.d;
    Initial_BC(d, "min1");
    live.server->stepMarket();
    live.server->stepMarket();
    vttest::showEverySeries(d);
    const uint64_t asked = d.NewBarSettling.Requests.load();
    const auto start = std::chrono::steady_clock::now();
    BC_New_Data(d);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GT(d.NewBarSettling.Requests.load(), asked);
    EXPECT_LT(took, kSettleBudget + std::chrono::milliseconds(400));
    EXPECT_TRUE(d.NewBarSettling.QuietUntilMs == 0 || !d.NewBarSettling.Pending.empty())
        << "a wait the budget cut short waits for the next pass";
}

// A reload from a server whose bulk files lag its feed (they are rebuilt less often than the
// market moves) sets no series back: the next fetch passes nothing, asks nothing, and every bar
// stays the server's. (A reload that replaced each series whole left the bars since the file's
// newest missing, and the next fetch asked for every series at once.)
TEST(SettledBars, AReloadOfLaggingFilesAsksNothing)
{
    LiveDemo live;
    ASSERT_EQ(live.start(8, [](dataserver::Options &) {}), "");
    TMainData &d = live.d;
    for (const char *kind : {"min1", "min3", "min5", "min15"})
        Initial_BC(d, kind);
    for (int i = 0; i < 7; ++i) {
        live.server->stepMarket();
        BC_New_Data(d);
    }
    // the bulk files still hold where the market stood at the start
    for (const char *kind : {"min1", "min3", "min5", "min15"})
        Initial_BC(d, kind);
    live.server->stepMarket();
    vttest::showEverySeries(d);
    const uint64_t asked = d.NewBarSettling.Requests.load();
    BC_New_Data(d);
    EXPECT_EQ(d.NewBarSettling.Requests.load(), asked);
    EXPECT_TRUE(d.NewBarSettling.Pending.empty());
    for (const auto &[code, periods] : d.BarStore)
        for (const char *period : {"min1", "min3", "min5", "min15"})
            EXPECT_EQ(vttest::storedAgainstServer(d, live.root, code, period), "");
}

} // namespace
