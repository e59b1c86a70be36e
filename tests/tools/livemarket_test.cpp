// The state of its sessions the live market writes for the scripts that want a chart to move, and
// its minute: over a small market of one contract per session, whose demo day ended on a Friday
// at 15:00, so the night runs past midnight into Saturday and the next day session is Monday's.
#include "tests/support/Files.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/dataserver/Livemarket.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class LiveMarketHours : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString();
        for (const char *sub : {"base", "bc", "min1", "min3", "min5", "min15", "min60", "day", "osr", "tick", "fb"})
            fs::create_directories(root + "/userdata/" + sub);
        std::ofstream table(root + "/userdata/base/code2023.ini", std::ios::binary);
        for (const auto &[code, session] : {std::pair{"rb2705", "2300"}, {"cu2705", "0100"}, {"au2706", "0230"},
                                            {"wr2705", "1500"}}) {
            table << "sc," << code << ",n,p,10,0,0.10," << session << ",1\n";
            std::ofstream(root + "/userdata/min1/" + code + ".min", std::ios::binary)
                << "2612181500,100,101,99,100,10,1000,100,1,1,1\n";
        }
    }

    std::string status() const { return vttest::readFile(root + "/" + dataserver::LiveMarket::kStatusFile); }

    QTemporaryDir dir;
    std::string root;
};

// Each step states, for every session, whether it trades in the market's minute, in how many of
// the next minutes it trades on within that trading day, and when it trades next.
TEST_F(LiveMarketHours, TheStatusTellsEachSessionsMinutesLeftAndNext)
{
    const struct {
        int hhmm;
        const char *minute;
        std::vector<std::string> sessions;
    } cases[] = {
        // rb's night closes at 23:00; au's trading day goes on through Monday's day session; wr
        // trades next on Monday at 09:01, after the night's 212 minutes.
        {2258, "2612182258",
         {R"("2300": {"trading": true, "left": 2, "next": 0})", R"("0100": {"trading": true, "left": 122, "next": 0})",
          R"("0230": {"trading": true, "left": 437, "next": 0})", R"("1500": {"trading": false, "left": 0, "next": 213})"}},
        // At 02:30 the night's trading day goes on in Monday's day session.
        {230, "2612190230",
         {R"("0230": {"trading": true, "left": 225, "next": 0})", R"("0100": {"trading": false, "left": 0, "next": 1})",
          R"("1500": {"trading": false, "left": 0, "next": 1})"}},
        // At 14:59 every session has one minute left of its day: the night opens the next one.
        {1459, "2612211459",
         {R"("2300": {"trading": true, "left": 1, "next": 0})", R"("1500": {"trading": true, "left": 1, "next": 0})"}},
    };
    dataserver::LiveMarket market(root, 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hhmm);
        ASSERT_TRUE(market.moveTo(c.hhmm));
        EXPECT_EQ(market.minute(), c.minute);
        const std::string text = status();
        EXPECT_NE(text.find(std::string(R"("minute": ")") + c.minute + "\""), std::string::npos) << text;
        for (const std::string &s : c.sessions)
            EXPECT_NE(text.find(s), std::string::npos) << s << " in " << text;
    }
    market.waitForBulkFiles();
}

// A server started at a minute tells it, and its clock stands there until it steps.
TEST_F(LiveMarketHours, AServerStartedAtAMinuteStandsThere)
{
    dataserver::Options so;
    so.root = root;
    so.httpPort = so.tcpPort = so.udpPort = 0;
    so.liveFrom = 2230;
    dataserver::DataServer server(so);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    EXPECT_EQ(server.marketMinute(), "2612182230");
    EXPECT_NE(status().find(R"("minute": "2612182230")"), std::string::npos) << status();
    server.stepMarket();
    EXPECT_EQ(server.marketMinute(), "2612182231");
}

} // namespace
