// Bulk, tick and incremental loads from demo data served by the local data server.
#include "tests/support/Bomb.h"
#include "tests/support/Files.h"
#include "tests/support/TestServers.h"
#include "common/Lines.h"
#include "data/Barperiods.h"
#include "data/Bulkbounds.h"
#include "data/Bulkload.h"
#include "platform/ErrorLog.h"
#include "data/Bulkblockloader.h"
#include "data/Inflate.h"
#include "data/MainData.h"
#include "data/Newdata.h"
#include "data/Tickdata.h"
#include "tests/support/MarketHour.h"
#include "tools/dataserver/Dataserver.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "tools/demodata/Demodata.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

using vttest::lineCount;
using vttest::readFile;

class DemoServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString();
        demo::Options opt;
        opt.maxContracts = 12;
        opt.days = 1;
        opt.historyDays = 20;
        std::string error;
        ASSERT_TRUE(demo::writeDemoData(root, opt, nullptr, &error)) << error;
        dataserver::Options so;
        so.root = root;
        so.httpPort = so.tcpPort = so.udpPort = 0;
        so.liveFrom = vttest::marketStartHour();
        server = std::make_unique<dataserver::DataServer>(so);
        ASSERT_TRUE(server->start(&error)) << error;
        d.ServerAddress = "127.0.0.1";
        d.TcpPort = server->tcpPort();
        d.UdpPort = server->udpPort();
        d.FileHost = d.StatsFileHost = "127.0.0.1:" + std::to_string(server->httpPort());
        CreateDataClients(d);
    }
    void loadAll()
    {
        for (const char *kind : {"osr", "min1", "min3", "min5", "min15", "day", "fullsx", "sx10", "cc10", "tick", "tick2"})
            Initial_BC(d, kind);
    }

    QTemporaryDir dir;
    std::string root;
    std::unique_ptr<dataserver::DataServer> server;
    TMainData d;
};

TEST_F(DemoServer, EveryBulkKindOverHttpAndTcp)
{
    ASSERT_EQ(LoadCodeTable(d, root + "/userdata/base/code2023.ini"), 12);
    loadAll();
    ASSERT_EQ(d.BarStore.size(), 12u);
    for (const auto &[code, periods] : d.BarStore) {
        for (const char *period : {"min1", "min3", "min5", "min15", "day"}) {
            auto it = periods.find(period);
            ASSERT_NE(it, periods.end()) << code << " " << period;
            EXPECT_EQ(it->second.size(), lineCount(root + "/userdata/" + period + "/" + code + ".min"))
                << code << " " << period;
            EXPECT_EQ(it->second.RetailMoney.size(), it->second.size());
        }
        EXPECT_EQ(d.OsrStore[code].size(), lineCount(root + "/userdata/osr/" + code + ".min")) << code;
        const double weight = LookupNumber(d.IndexWeightByCode, code);
        EXPECT_GT(weight, 0);
        EXPECT_EQ(periods.at("min1").Weight.back(), weight) << code;
        EXPECT_EQ(d.OsrStore[code].Weight.back(), weight) << code;
        const TTickRecord &t = d.TickStore[code];
        EXPECT_EQ(t.Weight, weight) << code;
        EXPECT_EQ(t.Code, code);
        EXPECT_GT(t.Last, 0);
        EXPECT_GT(t.PrevSettle, 0);
        EXPECT_GT(t.Volume, 0);
        EXPECT_GE(t.High, t.Low);
    }
    // cu and al are the first products: their trader-class and position series are there
    ASSERT_FALSE(d.FullsxStore.empty());
    ASSERT_FALSE(d.Cc10Store.empty());
    for (const auto &[key, s] : d.FullsxStore) {
        EXPECT_EQ(key.size(), 2u);
        for (size_t i = 0; i < s.size(); ++i)
            EXPECT_NEAR(s.Institutions[i] + s.PrivateFunds[i] + s.LargeTraders[i] + s.MediumTraders[i] + s.SmallTraders[i],
                        0, 1e-6);
    }
    for (const auto &[key, s] : d.Cc10Store)
        EXPECT_EQ(s.SeatName[9].size(), s.size()) << key;

    TMainData overTcp;
    overTcp.ServerAddress = "127.0.0.1";
    overTcp.TcpPort = server->tcpPort();
    overTcp.UdpPort = server->udpPort();
    LoadCodeTable(overTcp, root + "/userdata/base/code2023.ini");
    overTcp.AllDataProtocol = "TCP";
    overTcp.TickProtocol = "TCP";
    CreateDataClients(overTcp);
    for (const char *kind : {"osr", "min1", "min5", "day", "fullsx", "cc10", "tick", "tick2"})
        Initial_BC(overTcp, kind);
    EXPECT_TRUE(overTcp.BarStore.begin()->second["min1"] == d.BarStore.begin()->second["min1"]);
    EXPECT_TRUE(overTcp.OsrStore == d.OsrStore);
    EXPECT_TRUE(overTcp.FullsxStore == d.FullsxStore);
    EXPECT_TRUE(overTcp.Cc10Store == d.Cc10Store);
    EXPECT_TRUE(overTcp.TickStore == d.TickStore);
}

TEST_F(DemoServer, DerivedPeriodsAtSignIn)
{
    LoadCodeTable(d, root + "/userdata/base/code2023.ini");
    loadAll();
    d.ContractCodeSet["zz2409"] = "zz2409"; // in the table, without bars
    for (const char *pair : {"m1m2", "m5m10", "m15m30", "M1M2", "m1m2 "})
        BuildMergedPeriods(d, pair);
    for (const auto &[code, ignored] : d.ContractCodeSet) {
        EXPECT_TRUE(d.BarStore[code]["min2"] == BuildMin2FromMin1(d.BarStore[code]["min1"])) << code;
        EXPECT_TRUE(d.BarStore[code]["min10"] == BuildMin10FromMin5(d.BarStore[code]["min5"])) << code;
        EXPECT_TRUE(d.BarStore[code]["min30"] == BuildMin30FromMin15(d.BarStore[code]["min15"])) << code;
    }
    EXPECT_TRUE(d.BarStore["zz2409"]["min2"].empty());
    EXPECT_FALSE(d.BarStore.begin()->second["min30"].empty());
}

// A derived period built beside its source's load, on the parsing threads, leaves the store the
// build after the load leaves: over both transports, with a contract of the table that has no
// bars and a file block whose code the table lacks (its bars stored, nothing derived).
TEST_F(DemoServer, DerivedPeriodsBesideTheLoad)
{
    for (const char *protocol : {"HTTP", "TCP"}) {
        TMainData after, beside;
        for (TMainData *t : {&after, &beside}) {
            t->ServerAddress = "127.0.0.1";
            t->TcpPort = server->tcpPort();
            t->FileHost = t->StatsFileHost = d.FileHost;
            t->AllDataProtocol = protocol;
            CreateDataClients(*t);
            LoadCodeTable(*t, root + "/userdata/base/code2023.ini");
            t->ContractCodeSet["zz2409"] = "zz2409";
            t->ContractCodeSet.erase(t->ContractCodeSet.begin()->first == "zz2409" ? std::next(t->ContractCodeSet.begin())
                                                                                   : t->ContractCodeSet.begin());
        }
        for (const char *pair : {"m1m2", "m5m10", "m15m30"}) {
            const TDerivedPeriod *period = DerivedPeriodOf(pair);
            ASSERT_TRUE(period);
            Initial_BC(after, period->Source);
            BuildMergedPeriods(after, pair);
            vtdata::TDerivedAlong along{period->Target, period->Build, {"left from before"}};
            Initial_BC(beside, period->Source, MainDataClients(beside), &along);
            ASSERT_EQ(along.Codes.size(), beside.ContractCodeSet.size() - 1) << protocol << " " << pair;
            EXPECT_FALSE(beside.BarStore[along.Codes.front()][period->Target].empty()) << protocol << " " << pair;
            BuildMergedPeriods(beside, pair, along.Codes);
            EXPECT_TRUE(after.BarStore == beside.BarStore) << protocol << " " << pair;
        }
    }
}

TEST_F(DemoServer, TickFilesOverEachTransport)
{
    for (const char *protocol : {"UDP", "TCP", "HTTP"}) {
        TMainData t;
        t.ServerAddress = "127.0.0.1";
        t.TcpPort = server->tcpPort();
        t.UdpPort = server->udpPort();
        t.FileHost = d.FileHost;
        t.TickProtocol = protocol;
        CreateDataClients(t);
        BC_Tick_Data(t);
        BC_Tick_Data2(t);
        EXPECT_EQ(t.TickStore.size(), 12u) << protocol;
    }
    TMainData none;
    none.TickProtocol = "udp"; // lower case asks nothing
    CreateDataClients(none);
    BC_Tick_Data(none);
    EXPECT_TRUE(none.TickStore.empty());
}

// The feed sends both files every second: a body as last applied, while the store stands as that
// apply left it, is not read again; once anything else wrote the store, or the file changed, it is.
TEST_F(DemoServer, ATickFileFetchedAgainUnchangedIsReadOnlyWhenSomethingMoved)
{
    TMainData t;
    t.ServerAddress = "127.0.0.1";
    t.TcpPort = server->tcpPort();
    t.UdpPort = server->udpPort();
    t.FileHost = d.FileHost;
    t.TickProtocol = "UDP";
    CreateDataClients(t);
    BC_Tick_Data(t);
    BC_Tick_Data2(t);
    ASSERT_EQ(t.TickStore.size(), 12u);
    // The second file's apply moved the store after the first file's: the first is read once more.
    BC_Tick_Data(t);
    const TTickStore fetched = t.TickStore;
    const uint64_t version = t.TickStoreVersion.load();
    TTickRecord &first = t.TickStore.begin()->second;

    // An edit that does not raise the store's count stays: the repeated body was not read.
    first.Last += 1;
    BC_Tick_Data(t);
    EXPECT_EQ(first.Last, fetched.begin()->second.Last + 1);
    EXPECT_EQ(t.TickStoreVersion.load(), version);
    EXPECT_EQ(t.FeedHealth.Failures.load(), 0) << "a repeated body is a good reply";
    // Counted, the same body is read again and puts the price back.
    t.TickStoreChanged();
    BC_Tick_Data(t);
    EXPECT_TRUE(t.TickStore == fetched);
    // A store emptied is filled again.
    t.TickStore.clear();
    BC_Tick_Data(t);
    BC_Tick_Data2(t);
    EXPECT_TRUE(t.TickStore == fetched);

    // A new body is read: the first line's price moved.
    const std::string rel = root + "/userdata/bc/bctick.cps";
    std::string text = *vtdata::inflateCapped(readFile(rel));
    const size_t comma = text.find(',');
    ASSERT_NE(comma, std::string::npos);
    const std::string code = text.substr(0, comma);
    text.replace(comma + 1, text.find(',', comma + 1) - comma - 1, "1234.5");
    std::ofstream(rel + ".new", std::ios::binary) << vtdata::deflateText(text);
    std::filesystem::rename(rel + ".new", rel); // a new inode, so the server reads it again
    BC_Tick_Data(t);
    ASSERT_TRUE(t.TickStore.count(code));
    EXPECT_EQ(t.TickStore.at(code).Last, 1234.5);
    EXPECT_GT(t.TickStoreVersion.load(), version);
}

// The tick files with their lines ended by CR LF, LF or CR alone give the same quotes over every
// transport: no line break costs a line.
TEST_F(DemoServer, TickFilesWithEveryLineBreak)
{
    const auto rewrite = [&](const std::string &rel, const std::string &lineBreak) {
        std::string text = *vtdata::inflateCapped(readFile(root + "/" + rel));
        std::string out;
        vt::forEachLine(text, [&](std::string_view line) { out.append(line).append(lineBreak); });
        // a new file (a new inode), so the server reads it again
        std::ofstream(root + "/" + rel + ".new", std::ios::binary) << vtdata::deflateText(out);
        std::filesystem::rename(root + "/" + rel + ".new", root + "/" + rel);
    };
    TTickStore first;
    for (const char *lineBreak : {"\r\n", "\n", "\r"}) {
        rewrite("userdata/bc/bctick.cps", lineBreak);
        rewrite("userdata/bc/bctick2.cps", lineBreak);
        for (const char *protocol : {"UDP", "TCP", "HTTP"}) {
            const std::string row = std::string(protocol) + (lineBreak[0] == '\n' ? " LF"
                                                             : lineBreak[1]       ? " CR LF"
                                                                                  : " CR");
            TMainData t;
            t.ServerAddress = "127.0.0.1";
            t.TcpPort = server->tcpPort();
            t.UdpPort = server->udpPort();
            t.FileHost = d.FileHost;
            t.TickProtocol = protocol;
            CreateDataClients(t);
            BC_Tick_Data(t);
            BC_Tick_Data2(t);
            ASSERT_EQ(t.TickStore.size(), 12u) << row;
            if (first.empty())
                first = t.TickStore;
            EXPECT_TRUE(t.TickStore == first) << row;
            for (const auto &[code, tick] : t.TickStore)
                EXPECT_TRUE(tick.Last > 0 && tick.Open > 0 && tick.Volume > 0) << row << " " << code;
        }
    }
}

TEST_F(DemoServer, ProtocolNamesAreExact)
{
    d.AllDataProtocol = "tcp";
    Initial_BC(d, "min1");
    Initial_BC(d, "min2");
    EXPECT_TRUE(d.BarStore.empty());
    Initial_BC(d, "tick");
    EXPECT_FALSE(d.TickStore.empty()) << "the tick file is fetched whatever the bulk transport";
}

TEST_F(DemoServer, LiveMarketMovesIncrementalData)
{
    loadAll();
    const std::string code = d.BarStore.begin()->first;
    size_t before = d.BarStore[code]["min1"].size();
    size_t osrBefore = d.OsrStore[code].size();
    double volumeBefore = d.TickStore[code].Volume;
    server->stepMarket();
    BC_New_Data(d);
    BC_NewK_Data(d);
    BC_Tick_Data2(d);
    EXPECT_EQ(d.BarStore[code]["min1"].size(), before + 1);
    EXPECT_EQ(d.BarStore[code]["min1"].Time.back().substr(6), "2101"); // the night session
    std::string file = readFile(root + "/userdata/min1/" + code + ".min");
    EXPECT_EQ(file.substr(file.rfind('\n', file.size() - 2) + 1, 10), d.BarStore[code]["min1"].Time.back());
    EXPECT_GE(d.OsrStore[code].size(), osrBefore);
    EXPECT_NE(d.TickStore[code].Volume, volumeBefore); // the day closed at 15:00: a new day began
    double firstMinute = d.TickStore[code].Volume;
    server->stepMarket();
    BC_Tick_Data2(d);
    EXPECT_GT(d.TickStore[code].Volume, firstMinute);
    BC_New_Data(d);
    // incremental requests see the same minute
    TDataFetcher udp("127.0.0.1", server->udpPort(), "udp", 2000);
    const std::string newest = d.BarStore[code]["min1"].Time.back();
    std::string reply = udp.UdpGetText("KCODE_MIN__" + code + "__" + newest.substr(0, 6) + "__1000__" +
                                       newest.substr(6, 4) + "__userdata//min1//" + code + ".min__other");
    EXPECT_EQ(reply.rfind(newest, 0), 0u) << reply;
}

TEST_F(DemoServer, LiveBulkFilesFollowTheMarket)
{
    dataserver::Options so;
    so.root = root;
    so.httpPort = so.tcpPort = so.udpPort = 0;
    so.liveBulkEvery = 2;
    so.liveFrom = vttest::marketStartHour();
    server = std::make_unique<dataserver::DataServer>(so);
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    d.FileHost = d.StatsFileHost = "127.0.0.1:" + std::to_string(server->httpPort());
    loadAll();
    const std::string code = d.BarStore.begin()->first;
    const size_t before = d.BarStore[code]["min1"].size();
    server->stepMarket();
    server->stepMarket();
    Initial_BC(d, "min1"); // the periodic bulk reload keeps the live minutes
    EXPECT_EQ(d.BarStore[code]["min1"].size(), before + 2);
    // The slow refresh's thread lives for the session: the reload's inflate buffer is given back.
    EXPECT_EQ(vt::threadTextInflater().keptBytes(), 0u);
}

TEST_F(DemoServer, HostileFilesChangeNothing)
{
    loadAll();
    TBarStore before = d.BarStore;
    auto write = [&](const std::string &rel, const std::string &data) {
        std::ofstream(root + "/" + rel, std::ios::binary | std::ios::trunc) << data;
    };
    // a zip bomb: a small body that would inflate beyond the cap
    d.Inflate.cap = size_t(4) << 20;
    write("userdata/bc/min1_all.cps", vtdata::deflateText(std::string(size_t(16) << 20, 'x'), 9));
    Initial_BC(d, "min1");
    // garbage, and garbage lines inside blocks
    write("userdata/bc/min3_all.cps", "\x78\x9c garbage that is no zlib stream");
    Initial_BC(d, "min3");
    const std::string code = d.BarStore.begin()->first;
    write("userdata/bc/min5_all.cps", vtdata::deflateText("1,2,3,4,5,6,7,8,9,10,11\n,,,,,,,,,,,,\n{{}}" + code + "\n"));
    Initial_BC(d, "min5");
    EXPECT_TRUE(d.BarStore == before);

    // Below the absolute cap: a body that inflates 1,000 times its size is refused by its ratio.
    d.Inflate = vtdata::InflateLimits{};
    write("userdata/bc/min15_all.cps", vtdata::deflateText(std::string(size_t(32) << 20, 'x'), 9));
    Initial_BC(d, "min15");
    EXPECT_TRUE(d.BarStore == before) << "ratio bomb";

    // Market-like text of a sound ratio, but beyond the absolute cap that the setting gives.
    std::string bars;
    for (int i = 0; bars.size() < (size_t(2) << 20); ++i)
        bars += "24070" + std::to_string(10000 + i % 80000) + "," + std::to_string(3000 + i % 337) + ",3600,2900," +
                std::to_string(3000 + (i * 7) % 331) + "," + std::to_string(100 + (i * 13) % 997) + "," +
                std::to_string(200000 + i) + ",1,1,1,1\r\n";
    write("userdata/bc/day_all.cps", vtdata::deflateText(bars + "{{}}" + code + "\r\n"));
    d.Inflate.cap = size_t(1) << 20;
    Initial_BC(d, "day");
    EXPECT_TRUE(d.BarStore == before) << "over the absolute cap";
    d.Inflate.cap = size_t(64) << 20;
    Initial_BC(d, "day");
    EXPECT_FALSE(d.BarStore == before) << "the same file within the cap is loaded";
}

// Under the default limits (a 1 GiB cap for a whole market's file), a bomb is refused while it
// inflates, over TCP and HTTP alike, and the log says why: a text out of proportion to the bytes
// read (a thousand times them), or one that runs on without a code line far beyond any contract's
// series (at a sound ratio, where only the block shows it is no market file).
TEST_F(DemoServer, BombsAreRefusedWhileTheyInflateAndTheLogSaysWhy)
{
    const std::string logPath = root + "/error.log";
    vt::setErrorLogPath(logPath);
    loadAll();
    const TBarStore before = d.BarStore;
    const auto write = [&](const std::string &rel, const std::string &data) {
        std::ofstream(root + "/" + rel, std::ios::binary | std::ios::trunc) << data;
    };
    const auto readLog = [&] {
        std::ifstream f(logPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    std::string lines; // bar lines of a sound ratio, no code line among them
    for (uint32_t i = 0; lines.size() < (size_t(24) << 20); ++i)
        lines += "2407010" + std::to_string(100000 + i % 899999).substr(0, 3) + "," + std::to_string(3000 + i % 337) + "," +
                 std::to_string(i * 2654435761u % 100000) + ",2900,3001," + std::to_string(i % 997) + ",2,1,1,1,1\r\n";
    const struct {
        const char *name, *kind, *protocol;
        std::string body;
        const char *logged;
    } rows[] = {
        {"1,000 times over TCP", "min1", "TCP", vt::deflateText(std::string(size_t(128) << 20, 'x'), 9),
         "min1_all.cps not loaded: its text grows to more than 100 times the compressed bytes read"},
        {"1,000 times over HTTP", "min3", "HTTP", vt::deflateText(std::string(size_t(128) << 20, '\0'), 9),
         "min3_all.cps not loaded: its text grows to more than 100 times"},
        {"24 MB without a code line", "min5", "HTTP", vt::deflateText(lines, 6),
         "min5_all.cps not loaded: it runs for more than 16 MB without a code line"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        std::remove(logPath.c_str());
        write(std::string("userdata/bc/") + r.kind + "_all.cps", r.body);
        d.AllDataProtocol = r.protocol;
        Initial_BC(d, r.kind);
        EXPECT_TRUE(d.BarStore == before);
        EXPECT_NE(readLog().find(r.logged), std::string::npos) << readLog();
        EXPECT_NE(RefusedKindsText(d.RefusedKinds.load()).find(r.kind), std::string::npos);
    }
    vt::setErrorLogPath({});
}

// A bomb served as a tick file over TCP or HTTP is refused while it inflates, once its text passes
// what a tick file can hold (a body given whole may run to its budget, a hundred times itself),
// and the log says why, once: the same body on the next passes is not inflated again, though the
// other tick file moves the store meanwhile. The quotes stand; the file, once sound again, is read.
TEST_F(DemoServer, ATickFileBombIsRefusedWhileItInflatesAndNotAgain)
{
    const std::string logPath = root + "/error.log";
    vt::setErrorLogPath(logPath);
    const std::string file = root + "/userdata/bc/bctick.cps";
    const std::string sound = readFile(file);
    const auto serve = [&](const std::string &body) {
        std::ofstream(file + ".new", std::ios::binary | std::ios::trunc) << body;
        std::filesystem::rename(file + ".new", file); // a new inode, so the server reads it again
    };
    const auto refusals = [&] {
        const std::string log = readFile(logPath);
        size_t n = 0;
        for (size_t at = log.find("bctick.cps refused: "); at != std::string::npos;
             at = log.find("bctick.cps refused: ", at + 1))
            ++n;
        return n;
    };
    const struct {
        const char *name, *protocol, *pattern;
    } rows[] = {
        {"one endless line over TCP", "TCP", "x"},
        {"short tick lines over HTTP", "HTTP", "rb2405,3650,3600\r\n"},
        {"short tick lines over TCP", "TCP", "rb2405,3650,3600\r\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        std::remove(logPath.c_str());
        TMainData t;
        t.ServerAddress = "127.0.0.1";
        t.TcpPort = server->tcpPort();
        t.UdpPort = server->udpPort();
        t.FileHost = d.FileHost;
        t.TickProtocol = r.protocol;
        CreateDataClients(t);
        serve(sound);
        BC_Tick_Data(t);
        BC_Tick_Data2(t);
        ASSERT_EQ(t.TickStore.size(), 12u);
        const TTickStore quotes = t.TickStore;

        serve(vttest::bombBody(r.pattern, size_t(3) << 20)); // 3 GiB of text and more
        BC_Tick_Data(t);
        EXPECT_TRUE(vt::threadTextInflater().refusedForSize()) << "refused while it inflates";
        EXPECT_TRUE(t.TickStore == quotes);
        // what an honest tick file holds, here for the most contracts a code table may hold
        EXPECT_NE(readFile(logPath).find("bctick.cps refused: its text is larger than " +
                                         vtdata::ByteCountText(vtdata::MostHonestText(t, "tick")) + ": no tick file"),
                  std::string::npos)
            << readFile(logPath);
        for (int pass = 0; pass < 3; ++pass) {
            t.TickStoreChanged();                                       // as the other file's apply does every second
            vt::inflateCapped(vt::deflateText("rb2405,3650,3600\r\n")); // the thread's last inflation: a sound one
            BC_Tick_Data(t);
            EXPECT_FALSE(vt::threadTextInflater().refusedForSize()) << "inflated again on pass " << pass;
            EXPECT_TRUE(t.TickStore == quotes);
        }
        EXPECT_EQ(refusals(), 1u) << readFile(logPath);

        serve(sound);
        for (auto &[code, tick] : t.TickStore)
            tick.Last = 0;
        t.TickStoreChanged();
        BC_Tick_Data(t);
        EXPECT_TRUE(t.TickStore == quotes) << "the sound file is read again";
    }
    vt::setErrorLogPath({});
}

// A tick file host on loopback that tells a body taken from one declined at its length: it announces
// the body's length (an HTTP reply's headers, or the TCP length line), then sends the body only to a
// client that stays for it. One that declines it hangs up at once.
class AnnouncingTickHost {
public:
    explicit AnnouncingTickHost(bool http)
        : server_([this, http](int fd, const std::atomic<bool> &) { answer(fd, http); })
    {
    }
    void serve(std::string body)
    {
        std::lock_guard lock(mutex_);
        body_ = std::make_shared<const std::string>(std::move(body));
    }
    int port() const { return server_.port(); }
    int bodiesSent() const { return bodies_; }

private:
    void answer(int fd, bool http)
    {
        vttest::ScriptedTcpServer::readRequest(fd);
        std::shared_ptr<const std::string> body;
        {
            std::lock_guard lock(mutex_);
            body = body_;
        }
        const std::string length = std::to_string(body->size());
        vttest::ScriptedTcpServer::send(fd, http ? "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n"
                                                 : length + "\r\n");
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        char byte = 0;
        if (::poll(&p, 1, 500) > 0 && ::recv(fd, &byte, 1, MSG_PEEK) <= 0)
            return; // hung up at the length
        ++bodies_;
        vttest::ScriptedTcpServer::send(fd, *body);
    }

    std::mutex mutex_;
    std::shared_ptr<const std::string> body_ = std::make_shared<const std::string>();
    std::atomic<int> bodies_{0};
    vttest::ScriptedTcpServer server_;
};

struct TickHostCase {
    const char *protocol;
    bool http;
};
const TickHostCase kTickHostCases[] = {{"HTTP", true}, {"TCP", false}};

void askTickHost(TMainData &t, const TickHostCase &c, const AnnouncingTickHost &host)
{
    t.ServerAddress = "127.0.0.1";
    t.TcpPort = host.port();
    t.FileHost = "127.0.0.1:" + std::to_string(host.port());
    t.TickProtocol = c.protocol;
    CreateDataClients(t);
}

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A refused tick body (here a bomb of a few megabytes) cost its download and checksum on every pass
// of the fast refresh, a second or more and 10 MB a file at a market's load; declined at its length
// until the slow reload (48 minutes and more), it kept an honest file of that length off screen as
// long. The fast passes take a body of the refused length again after a back-off: the pass after
// the refusal, then 3, 7, 15 passes and at most 31 after each refusal in a row. The slow refresh's
// reload takes it whole (and knows it again without inflating it); a body of another length, or an
// honest one of the same length after the back-off, is taken and read.
TEST(TickFileRefusals, ARefusedLengthIsTakenAgainAfterABackOff)
{
    QTemporaryDir dir;
    const std::string logPath = dir.path().toStdString() + "/error.log";
    vt::setErrorLogPath(logPath);
    const std::string bomb = vttest::bombBody("rb2405,3650,3600\r\n", size_t(3) << 20);
    const std::string sound = vtdata::deflateText("rb2405,3650,3600\r\n");
    // An honest file of a refused one's length: bytes that inflate to nothing, then the file.
    const std::string honest = vtdata::deflateText("rb2405,3651,3600\r\nhc2405,3512,3500\r\n");
    std::string noise(honest.size(), 'x');
    for (const TickHostCase &c : kTickHostCases) {
        SCOPED_TRACE(c.protocol);
        std::remove(logPath.c_str());
        AnnouncingTickHost host(c.http);
        TMainData t;
        askTickHost(t, c, host);
        host.serve(bomb);
        BC_Tick_Data(t);
        EXPECT_EQ(host.bodiesSent(), 1);
        EXPECT_EQ(countOf(readFile(logPath), "bctick.cps refused: "), 1u) << readFile(logPath);
        // The fast passes that take the refused length again, counted from the refusal.
        std::vector<int> taken;
        for (int pass = 1; pass <= 30; ++pass) {
            const int before = host.bodiesSent();
            BC_Tick_Data(t);
            if (host.bodiesSent() > before)
                taken.push_back(pass);
        }
        EXPECT_EQ(taken, (std::vector<int>{2, 6, 14, 30}));
        EXPECT_EQ(t.FeedHealth.UnansweredForMs(), 0) << "the server did answer";
        Initial_BC(t, "tick"); // the slow refresh's reload
        EXPECT_EQ(host.bodiesSent(), 6);
        EXPECT_EQ(countOf(readFile(logPath), "bctick.cps refused: "), 1u) << "the same body, refused once";
        EXPECT_TRUE(t.TickStore.empty());

        host.serve(sound); // another length
        BC_Tick_Data(t);
        EXPECT_EQ(host.bodiesSent(), 7);
        ASSERT_EQ(t.TickStore.count("rb2405"), 1u);
        EXPECT_EQ(t.TickStore.at("rb2405").Last, 3650);

        host.serve(noise);
        BC_Tick_Data(t);
        host.serve(honest); // the refused one's length
        BC_Tick_Data(t);
        EXPECT_EQ(t.TickStore.at("rb2405").Last, 3650) << "declined on the pass after the refusal";
        BC_Tick_Data(t);
        EXPECT_EQ(t.TickStore.at("rb2405").Last, 3651) << "the honest file is read after the back-off";
        EXPECT_EQ(t.TickStore.count("hc2405"), 1u);
    }
    vt::setErrorLogPath({});
}

// A body larger than any tick file (here random bytes, which no inflation refuses first) was refused
// at the fetch with nothing in the log but, three passes on, "not fetched": it is refused at its
// announced length, without its download, and the log says why in one line.
TEST(TickFileRefusals, ABodyLargerThanATickFileIsRefusedAtItsLengthWithOneReason)
{
    QTemporaryDir dir;
    const std::string logPath = dir.path().toStdString() + "/error.log";
    vt::setErrorLogPath(logPath);
    std::string noise(kMostTickFileBytes + (size_t(1) << 20), '\0');
    uint64_t x = 0x9e3779b97f4a7c15ull;
    for (size_t i = 0; i + 8 <= noise.size(); i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::memcpy(noise.data() + i, &x, 8);
    }
    for (const TickHostCase &c : kTickHostCases) {
        SCOPED_TRACE(c.protocol);
        std::remove(logPath.c_str());
        AnnouncingTickHost host(c.http);
        host.serve(noise);
        TMainData t;
        askTickHost(t, c, host);
        for (int pass = 0; pass < 3; ++pass)
            BC_Tick_Data(t);
        Initial_BC(t, "tick");
        EXPECT_EQ(host.bodiesSent(), 0);
        EXPECT_TRUE(t.TickStore.empty());
        EXPECT_EQ(countOf(readFile(logPath), "bctick.cps refused: its body is larger than 24 MB"), 1u) << readFile(logPath);
    }
    vt::setErrorLogPath({});
}

// A data server that takes every request and answers none costs a tick file no more over UDP than
// the UDP time-out (2 s), as before tick files came over TCP too: the wait is shared by the UDP
// request and the TCP one that follows while the file's size is not known, and a file known to be
// larger than one UDP reply asks TCP within the same time. Both files of a pass took 8 s and more.
TEST_F(DemoServer, ASilentServerCostsATickFileNoMoreThanTheUdpWait)
{
    vttest::SilentUdpServer udp;
    vttest::ScriptedTcpServer tcp(vttest::ScriptedTcpServer::silent());
    TMainData t;
    t.ServerAddress = "127.0.0.1";
    t.UdpPort = udp.port();
    t.TcpPort = tcp.port();
    t.TickProtocol = "UDP";
    CreateDataClients(t);
    ASSERT_EQ(t.TickUdpClient->TimeoutMs, 2000);
    t.TickFileBytes[1] = 100000; // the second file came over TCP last time
    const auto start = std::chrono::steady_clock::now();
    BC_Tick_Data(t);
    BC_Tick_Data2(t);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(t.TickStore.empty());
    EXPECT_EQ(tcp.connections(), 2) << "the size not known, the first file was asked over TCP too";
    // 4 s at most by the waits; the margin is for a loaded machine.
    EXPECT_LT(took, std::chrono::milliseconds(6500));
}

TEST(InflateSettings, CapRatioAndTotalComeFromTheSettings)
{
    QTemporaryDir cfg;
    const QString oldFolder = vt::settingsFolder();
    vt::setSettingsFolder(cfg.path() + "/");
    struct Row {
        const char *cap, *ratio, *total;
        size_t wantCap, wantRatio, wantTotal;
    } rows[] = {
        {"", "", "", vt::kDefaultInflateCap, 100, vt::kDefaultInflateTotal},
        {"200", "50", "1024", size_t(200) << 20, 50, size_t(1024) << 20},
        {"0", "5", "1", vt::kDefaultInflateCap, 100, vt::kDefaultInflateTotal},       // out of range: the defaults
        {"many", "-1", "all", vt::kDefaultInflateCap, 100, vt::kDefaultInflateTotal}, // not numbers: the defaults
        {"4096", "", "", size_t(4096) << 20, 100, vt::kDefaultInflateTotal},          // a larger cap leaves the total
    };
    for (const Row &r : rows) {
        vt::iniWrite(vt::settingsFolder() + "config2.ini", "data", "inflate_cap_mb", r.cap);
        vt::iniWrite(vt::settingsFolder() + "config2.ini", "data", "inflate_max_ratio", r.ratio);
        vt::iniWrite(vt::settingsFolder() + "config2.ini", "data", "inflate_total_mb", r.total);
        TMainData d;
        ReadInflateSettings(d);
        EXPECT_EQ(d.Inflate.cap, r.wantCap) << r.cap;
        EXPECT_EQ(d.Inflate.maxRatio, r.wantRatio) << r.ratio;
        EXPECT_EQ(vt::inflateTotal(), r.wantTotal) << r.total;
        EXPECT_LE(vt::inflateBudget(size_t(1) << 30, d.Inflate), vt::inflateTotal()) << r.cap;
    }
    vt::setInflateTotal(vt::kDefaultInflateTotal);
    vt::setSettingsFolder(oldFolder);
}

} // namespace
