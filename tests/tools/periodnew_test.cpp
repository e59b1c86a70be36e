// The incremental bar files: written with the demo data and rewritten on every live step, with
// the records of the per-contract files.
#include "tests/support/Files.h"
#include "data/Bytes.h"
#include "data/Datavalidator.h"
#include "data/Inflate.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demodata.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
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

// Every live step rewrites both incremental bar files with each contract's newest bar and the
// one before it in every period, as the per-contract files hold them: a terminal that fetched the
// newest bar while it still ran finds it settled in the next file. The night session leaves the
// contracts without one standing, and their bars stay in the files. With one bar a period, the
// files carry only the running bar of the contracts that traded in the step (a server that
// settles nothing, which the terminal must still handle).
TEST(IncrementalBarFiles, TheNewestBarAndTheOneBeforeOfEveryContract)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    demo::Options o;
    o.maxContracts = 50; // cu .. rb, then wr (no night session)
    o.days = 1;
    o.historyDays = 3;
    std::string error;
    ASSERT_TRUE(demo::writeDemoData(root, o, nullptr, &error)) << error;
    // (period, code) -> the records of that contract and period, in file order.
    using Records = std::map<std::pair<std::string, std::string>, std::vector<std::string>>;
    const auto read = [&](const std::string &rel, const std::string &only) {
        Records out;
        auto text = vtdata::inflateCapped(readFile(root + "/" + rel));
        EXPECT_TRUE(text.has_value()) << rel;
        if (text)
            vtdata::forEachLine(*text, [&](std::string_view line) {
                const size_t sep = line.find("__"), comma = line.find(',');
                ASSERT_TRUE(sep != std::string_view::npos && comma < sep) << line;
                const std::string period(line.substr(0, comma)), record(line.substr(sep + 2));
                EXPECT_TRUE(only.empty() || period == only) << rel << ": " << line;
                EXPECT_TRUE(ValidateBarLine(record)) << line;
                out[{period, std::string(line.substr(comma + 1, sep - comma - 1))}].push_back(record);
            });
        return out;
    };
    const auto lastLines = [&](const std::string &period, const std::string &code, size_t n) {
        std::vector<std::string> lines;
        std::istringstream file(readFile(root + "/userdata/" + period + "/" + code + ".min"));
        for (std::string line; std::getline(file, line);)
            if (!line.empty())
                lines.push_back(line);
        lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(std::min(n, lines.size())));
        return lines;
    };
    std::vector<std::string> codes;
    for (const auto &file : std::filesystem::directory_iterator(root + "/userdata/min1"))
        if (file.path().extension() == ".min")
            codes.push_back(file.path().stem().string());

    for (const int bars : {2, 1}) {
        SCOPED_TRACE(std::to_string(bars) + " bar(s) a period");
        dataserver::Options so;
        so.root = root;
        so.httpPort = so.tcpPort = so.udpPort = 0;
        so.liveBulkEvery = 1000;
        so.liveNewBars = bars;
        dataserver::DataServer server(so);
        ASSERT_TRUE(server.start(&error)) << error;
        // Five minutes: the 3- and 5-minute bars both run on within a bucket and start new ones.
        int standing = 0;
        for (int step = 0; step < 5; ++step) {
            server.stepMarket();
            const Records all = read("userdata/bc/bcnew_all.cps", "");
            for (const char *period : {"min1", "min3", "min5", "min15"}) {
                const Records own = read(std::string("userdata/") + period + "/new_k.cps", period);
                for (const std::string &code : codes) {
                    const auto it = all.find({period, code});
                    const bool traded = lastLines("min1", code, 1).front().substr(6, 4) != "1500";
                    standing += !traded;
                    if (bars == 1 && !traded) {
                        EXPECT_TRUE(it == all.end()) << period << " " << code << ": no bar in the step, no line";
                        continue;
                    }
                    ASSERT_TRUE(it != all.end()) << period << " " << code << " at step " << step;
                    EXPECT_EQ(it->second, lastLines(period, code, size_t(bars))) << period << " " << code;
                    EXPECT_EQ(own.at({period, code}), it->second) << period << " " << code;
                }
            }
        }
        EXPECT_GT(standing, 0) << "a contract without a night session stands";
    }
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
