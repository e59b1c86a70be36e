// The state of its sessions the live market writes for the scripts that want a chart to move, and
// its minute: over a small market of one contract per session, whose demo day ended on a Friday
// at 15:00, so the night runs past midnight into Saturday and the next day session is Monday's.
#include "tests/support/Files.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/dataserver/Livemarket.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <vector>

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
        for (const auto &[code, session] :
             {std::pair{"rb2705", "2300"}, {"cu2705", "0100"}, {"au2706", "0230"}, {"wr2705", "1500"}}) {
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
        {2258,
         "2612182258",
         {R"("2300": {"trading": true, "left": 2, "next": 0})", R"("0100": {"trading": true, "left": 122, "next": 0})",
          R"("0230": {"trading": true, "left": 437, "next": 0})", R"("1500": {"trading": false, "left": 0, "next": 213})"}},
        // At 02:30 the night's trading day goes on in Monday's day session.
        {230,
         "2612190230",
         {R"("0230": {"trading": true, "left": 225, "next": 0})", R"("0100": {"trading": false, "left": 0, "next": 1})",
          R"("1500": {"trading": false, "left": 0, "next": 1})"}},
        // At 14:59 every session has one minute left of its day: the night opens the next one.
        {1459,
         "2612211459",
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

// A contract that stops trading on the way to the start minute (rb's night closes at 23:00, the
// market starts at 01:10) is quoted at the close of its last minute, after its last deals: its
// chart's newest bar and its quote show one price.
TEST_F(LiveMarketHours, AContractClosedOnTheWayToTheStartIsQuotedAtItsLastMinute)
{
    dataserver::LiveMarket market(root, 1);
    ASSERT_TRUE(market.moveTo(110));
    market.waitForBulkFiles();
    const auto lastFields = [](const std::string &text, char sep) {
        std::string line = text.substr(0, text.find_last_not_of('\n') + 1);
        line = line.substr(line.rfind('\n') + 1);
        std::vector<std::string> f;
        for (size_t at = 0, next; at <= line.size(); at = next + 1) {
            next = std::min(line.find(sep, at), line.size());
            f.push_back(line.substr(at, next - at));
        }
        return f;
    };
    const auto bar = lastFields(vttest::readFile(root + "/userdata/min1/rb2705.min"), ',');
    ASSERT_GE(bar.size(), 5u);
    EXPECT_EQ(bar[0], "2612182300");
    const std::string fb = vttest::readFile(root + "/userdata/fb/rb2705.txt");
    ASSERT_NE(fb.find("__"), std::string::npos) << "no quote of rb2705";
    const auto quote = lastFields(fb.substr(fb.find("__") + 2), ',');
    ASSERT_GE(quote.size(), 8u);
    EXPECT_EQ(quote[7], bar[4]) << "the quote's last price, the last bar's close";
    EXPECT_NE(quote[2].find(" 22:59:"), std::string::npos) << quote[2] << ": the time of its last deal";
    const auto deal = lastFields(vttest::readFile(root + "/userdata/tick/rb2705.txt"), ',');
    ASSERT_GE(deal.size(), 2u);
    EXPECT_EQ(deal[0].substr(0, 4), "2259");
    EXPECT_EQ(deal[1], bar[4]) << "the last deal at the close";
}

} // namespace
