// The statistics files (fullsx, cc10) through the real loader from the local data server on
// loopback: one row a trading day, never after the day the market's own clock has closed, each day
// once and rising, a close within the bars' jump rule of the day above it; each refusal logged
// once for its file, and a file that cannot be read logged and the last good days kept.
#include "common/Scopedlock.h"
#include "data/Bulkload.h"
#include "data/Bulkparsers.h"
#include "data/Inflate.h"
#include "data/MainData.h"
#include "data/Statsdays.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchLog.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demodata.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vttest::writeFile;

// A fullsx row: date, close, open, high, low, four classes, value 9.
std::string fullsxRow(const std::string &date, const std::string &close)
{
    return date + "," + close + ",70000,71000,69000,100,-200,300,-400,5000";
}

// A cc10 row: date, close, high, low, open, two numbers, ten seats (no "e" in a line: no exponent).
std::string cc10Row(const std::string &date, const std::string &close)
{
    std::string row = date + "," + close + ",71000,69000,70000,1,2";
    for (int k = 1; k <= 10; ++k)
        row += ",S" + std::to_string(k) + "," + std::to_string(1000 * k) + ",10";
    return row;
}

class StatsDays : public vttest::ErrorLogInTempDir {
protected:
    void SetUp() override
    {
        ErrorLogInTempDir::SetUp();
        root = dir.filePath("root").toStdString();
        demo::Options opt;
        opt.maxContracts = 4;
        opt.days = 1;
        opt.historyDays = 5;
        std::string error;
        ASSERT_TRUE(demo::writeDemoData(root, opt, nullptr, &error)) << error;
        dataserver::Options so;
        so.root = root;
        so.httpPort = so.tcpPort = so.udpPort = 0;
        server = std::make_unique<dataserver::DataServer>(so);
        ASSERT_TRUE(server->start(&error)) << error;
        d.ServerAddress = "127.0.0.1";
        d.TcpPort = server->tcpPort();
        d.UdpPort = server->udpPort();
        d.FileHost = d.StatsFileHost = "127.0.0.1:" + std::to_string(server->httpPort());
        CreateDataClients(d);
    }
    // The market's clock before the feed has shown a minute: the store's newest 1-minute bar.
    void clockAt(const std::string &minute)
    {
        TScopedLock lock(0);
        d.BarStore.clear();
        TKSeries &s = PeriodSeriesAt(d.BarStore, "cu2409", "min1");
        vtdata::BarRow row{minute, {0, 70000, 70100, 69900, 70050, 10, 1000, 0, 0, 0, 0}};
        vtdata::appendBarRow(s, row, 0);
    }
    void serve(const std::string &kind, const std::string &text)
    {
        ASSERT_TRUE(writeFile(root + "/userdata/bc/" + kind + "_all.cps", vtdata::deflateText(text)));
    }
    std::vector<std::string> fullsxDays() const
    {
        const auto it = d.FullsxStore.find("cu");
        return it == d.FullsxStore.end() ? std::vector<std::string>() : it->second.Time;
    }
    std::vector<std::string> cc10Days() const
    {
        const auto it = d.Cc10Store.find("cu");
        return it == d.Cc10Store.end() ? std::vector<std::string>() : it->second.Time;
    }

    std::string root;
    std::unique_ptr<dataserver::DataServer> server;
    TMainData d;
};

const std::vector<std::string> kGoodDays = {"2024-07-01", "2024-07-02", "2024-07-03"};

std::string goodFullsx()
{
    return fullsxRow("2024-07-01", "70000") + "\n" + fullsxRow("2024-07-02", "70500") + "\n" +
           fullsxRow("2024-07-03", "70200") + "\n";
}

std::string goodCc10()
{
    return cc10Row("2024-07-01", "70000") + "\n" + cc10Row("2024-07-02", "70500") + "\n" +
           cc10Row("2024-07-03", "70200") + "\n";
}

// The market's clock stands after the close of 2024-07-03, however far the machine's calendar is
// from it; the row a server adds after the good days is refused for what it says, the good days
// stay, and the file's log line names the cause once.
TEST_F(StatsDays, ARowBeyondWhatTheMarketHasClosedIsRefusedAndNamed)
{
    // clang-format off
    const struct {
        const char *name;
        std::string clock, date, close, reason;
    } rows[] = {
        {"a day ahead at 1.5 times", "2407031600", "2024-07-04", "105300", vtdata::kAfterClosedDay},
        {"the next day while it trades", "2407041030", "2024-07-04", "70300", vtdata::kAfterClosedDay},
        {"the next night's session", "2407032130", "2024-07-04", "70300", vtdata::kAfterClosedDay},
        {"2099-12-31", "2407031600", "2099-12-31", "70300", vtdata::kAfterClosedDay},
        {"the last day again at 999999999999", "2407031600", "2024-07-03", "999999999999", vtdata::kRepeatedDay},
        {"a day going backwards", "2407031600", "2024-07-02", "70100", vtdata::kDayBackwards},
        {"a close the bars' jump rule refuses", "2407041530", "2024-07-04", "210600", vtdata::kDayJump},
        {"no day", "2407031600", "2024-07-3x", "70100", vtdata::kNoStatsDay},
    };
    // clang-format on
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        for (const std::string kind : {"fullsx", "cc10"}) {
            SCOPED_TRACE(kind);
            clockAt(r.clock);
            d.FullsxStore.clear();
            d.Cc10Store.clear();
            const std::string planted = kind == "fullsx" ? fullsxRow(r.date, r.close) : cc10Row(r.date, r.close);
            serve(kind, (kind == "fullsx" ? goodFullsx() : goodCc10()) + planted + "\n{{}}codecu\n");
            const size_t before = vttest::lineCount(logPath.toStdString());
            Initial_BC(d, kind);
            EXPECT_EQ(kind == "fullsx" ? fullsxDays() : cc10Days(), kGoodDays);
            const std::string log = logText();
            EXPECT_EQ(vttest::lineCount(logPath.toStdString()), before + 1) << log;
            EXPECT_NE(log.find(kind + "_all.cps: 1 line at fault, the first (line 4) " + r.reason), std::string::npos) << log;
        }
    }
}

// The day the market has closed by its own clock is taken, whatever the machine's calendar says:
// once 2024-07-04's day session has ended, its row is no longer ahead.
TEST_F(StatsDays, TheClosedDayMovesWithTheMarketsClock)
{
    serve("fullsx", goodFullsx() + fullsxRow("2024-07-04", "70800") + "\n{{}}codecu\n");
    clockAt("2407041459");
    Initial_BC(d, "fullsx");
    EXPECT_EQ(fullsxDays(), kGoodDays);
    clockAt("2407041500");
    Initial_BC(d, "fullsx");
    EXPECT_EQ(fullsxDays(), (std::vector<std::string>{"2024-07-01", "2024-07-02", "2024-07-03", "2024-07-04"}));
    // A Friday's statistics stand through the weekend and Monday's day session.
    EXPECT_EQ(vtdata::ClosedTradingDay("2407081000"), 20240705);
    EXPECT_EQ(vtdata::ClosedTradingDay("2407060130"), 20240705);
    EXPECT_EQ(vtdata::ClosedTradingDay("2407052101"), 20240705);
    EXPECT_EQ(vtdata::ClosedTradingDay("2407051459"), 20240704);
}

// One market clock: once the feed has shown its minute, the statistics are held to the day it has
// closed, not to a 1-minute bar the store holds dated later (one contract's bar a day ahead, which
// the feed's clock, moved by two products, does not follow).
TEST_F(StatsDays, TheFeedsClockHoldsTheDayNotTheStoresNewestBar)
{
    serve("fullsx", goodFullsx() + fullsxRow("2024-07-04", "70800") + "\n{{}}codecu\n");
    clockAt("2407041600");
    d.FeedClock.AtLeast("2407031600");
    Initial_BC(d, "fullsx");
    EXPECT_EQ(fullsxDays(), kGoodDays);
    EXPECT_NE(logText().find("fullsx_all.cps: 1 line at fault, the first (line 4) " + std::string(vtdata::kAfterClosedDay)),
              std::string::npos)
        << logText();
    // The feed's minute passes the close of 2024-07-04: its row is taken.
    d.FeedClock.AtLeast("2407041500");
    Initial_BC(d, "fullsx");
    EXPECT_EQ(fullsxDays(), (std::vector<std::string>{"2024-07-01", "2024-07-02", "2024-07-03", "2024-07-04"}));
}

// A statistics file that cannot be read (cut short, garbled) changes nothing: the days already
// loaded stay on screen, and the log says which file and why, once a load.
TEST_F(StatsDays, AFileThatCannotBeReadKeepsTheLastGoodDaysAndSaysWhy)
{
    clockAt("2407031600");
    serve("fullsx", goodFullsx() + "{{}}codecu\n");
    Initial_BC(d, "fullsx");
    ASSERT_EQ(fullsxDays(), kGoodDays);
    std::string longer = goodFullsx();
    for (int i = 0; i < 200; ++i)
        longer += fullsxRow("2024-07-0" + std::to_string(1 + i % 3), "70000") + "\n";
    const std::string whole = vtdata::deflateText(longer + "{{}}codecu\n");
    const struct {
        const char *name;
        std::string body, cause;
    } rows[] = {
        {"cut short", whole.substr(0, whole.size() / 2), "its body ends before its stream does"},
        {"garbled", std::string("\x78\x9c garbage that is no zlib stream"), "its body is no zlib stream"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(writeFile(root + "/userdata/bc/fullsx_all.cps", r.body));
        const size_t before = vttest::lineCount(logPath.toStdString());
        Initial_BC(d, "fullsx");
        EXPECT_EQ(fullsxDays(), kGoodDays);
        const std::string log = logText();
        EXPECT_EQ(vttest::lineCount(logPath.toStdString()), before + 1) << log;
        EXPECT_NE(log.find("<main - Initial_BC> fullsx_all.cps not loaded: " + r.cause), std::string::npos) << log;
    }
}

} // namespace
