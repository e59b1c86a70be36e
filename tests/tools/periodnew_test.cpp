// The per-period incremental bar file: written with the demo data and rewritten on every live
// step, one valid record per contract of that period only, matching the per-contract files.
#include "tests/support/Files.h"
#include "data/Bytes.h"
#include "data/Datavalidator.h"
#include "data/Inflate.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demodata.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using vttest::readFile;

std::string lastLine(const std::string &text)
{
    size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos)
        return {};
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// period key -> (code -> last record) of the file, every line checked on the way.
std::map<std::string, std::string> records(const std::string &root, const std::string &period)
{
    std::map<std::string, std::string> out;
    auto text = vtdata::inflateCapped(readFile(root + "/userdata/" + period + "/new_k.cps"));
    EXPECT_TRUE(text.has_value()) << period;
    if (!text)
        return out;
    vtdata::forEachLine(*text, [&](std::string_view line) {
        const size_t sep = line.find("__");
        ASSERT_NE(sep, std::string_view::npos) << line;
        const std::string_view head = line.substr(0, sep), record = line.substr(sep + 2);
        EXPECT_EQ(head.substr(0, head.find(',')), period) << line;
        EXPECT_TRUE(ValidateBarLine(record)) << line;
        out[std::string(head.substr(head.find(',') + 1))] = std::string(record);
    });
    return out;
}

TEST(PeriodIncrementalFile, DemoDataAndLiveSteps)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    demo::Options o;
    o.maxContracts = 6;
    o.days = 1;
    o.historyDays = 5;
    std::string error;
    ASSERT_TRUE(demo::writeDemoData(root, o, nullptr, &error)) << error;
    for (const char *period : {"min1", "min3", "min5", "min15"})
        EXPECT_EQ(records(root, period).size(), 6u) << period;

    dataserver::Options so;
    so.root = root;
    so.httpPort = so.tcpPort = so.udpPort = 0;
    dataserver::DataServer server(so);
    ASSERT_TRUE(server.start(&error)) << error;
    server.stepMarket();
    server.stepMarket();
    for (const char *period : {"min1", "min3", "min5", "min15"}) {
        const auto recs = records(root, period);
        ASSERT_EQ(recs.size(), 6u) << period;
        for (const auto &[code, record] : recs)
            EXPECT_EQ(record, lastLine(readFile(root + "/userdata/" + period + "/" + code + ".min")))
                << period << " " << code << ": the running bar of the per-contract file";
    }
    EXPECT_TRUE(server.resolve("userdata/min3/new_k.cps").has_value()) << "served over HTTP and TCP";
}

// The live market runs on one clock, as a real one does. From the demo's 15:00 close the next
// minute is 21:01: the contracts with a night session trade it, wr (no night session) stands at
// its 15:00 close with its quote unchanged; after 23:00 only the nights that run longer go on.
TEST(LiveMarket, OneClockForTheWholeMarket)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    demo::Options o;
    o.maxContracts = 50; // cu .. rb, then wr
    o.days = 1;
    o.historyDays = 3;
    std::string error;
    ASSERT_TRUE(demo::writeDemoData(root, o, nullptr, &error)) << error;
    dataserver::Options so;
    so.root = root;
    so.httpPort = so.tcpPort = so.udpPort = 0;
    so.liveBulkEvery = 1000; // no bulk files are read here
    dataserver::DataServer server(so);
    ASSERT_TRUE(server.start(&error)) << error;

    std::map<std::string, std::string> lastOf; // product root -> the newest min1 minute "hhmm" of its contracts
    const auto minutes = [&] {
        lastOf.clear();
        for (const auto &file : std::filesystem::directory_iterator(root + "/userdata/min1")) {
            const std::string code = file.path().stem().string();
            if (file.path().extension() != ".min")
                continue;
            const std::string line = lastLine(readFile(file.path().string()));
            std::string product = code.substr(0, code.find_first_of("0123456789"));
            std::string &minute = lastOf[product];
            const std::string hhmm = line.substr(6, 4);
            if (!minute.empty() && minute != hhmm)
                minute = "mixed";
            else
                minute = hhmm;
        }
    };
    const auto tickLine = [&](const std::string &prefix) {
        auto text = vtdata::inflateCapped(readFile(root + "/userdata/bc/bctick.cps"));
        std::string found;
        if (text)
            vtdata::forEachLine(*text, [&](std::string_view line) {
                if (found.empty() && line.substr(0, prefix.size()) == prefix)
                    found = std::string(line);
            });
        return found;
    };
    minutes();
    ASSERT_EQ(lastOf.count("wr"), 1u);
    ASSERT_EQ(lastOf["wr"], "1500");
    ASSERT_EQ(lastOf["rb"], "1500");

    server.stepMarket();
    const std::string wrQuote = tickLine("wr");
    ASSERT_FALSE(wrQuote.empty());
    minutes();
    EXPECT_EQ(lastOf["rb"], "2101");
    EXPECT_EQ(lastOf["cu"], "2101");
    EXPECT_EQ(lastOf["wr"], "1500") << "no night session: no bar at night";

    for (int i = 0; i < 120; ++i)
        server.stepMarket();
    minutes();
    EXPECT_EQ(lastOf["rb"], "2300") << "its night ends at 23:00";
    EXPECT_EQ(lastOf["cu"], "2301");
    EXPECT_EQ(lastOf["au"], "2301");
    EXPECT_EQ(lastOf["wr"], "1500");
    EXPECT_EQ(tickLine("wr"), wrQuote) << "a contract that does not trade keeps its quote";
}

} // namespace
