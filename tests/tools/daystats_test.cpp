// The live market across a trading day's close: the data server publishes the day's statistics
// (trader classes, seats, member positions, the position report) as the market steps into the
// next trading day, at the day's prices of each product's main contract, and the bulk files hold
// the day's bars; a market started shortly before the close gets there in a few steps.
#include "data/Bulkparsers.h"
#include "data/Inflate.h"
#include "tests/support/Files.h"
#include "tools/dataserver/Daystats.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demobars.h"
#include "tools/demodata/Demodata.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using vttest::readFile;

std::string inflated(const std::string &path)
{
    return vtdata::inflateCapped(readFile(path)).value_or("");
}

using Lines = std::vector<std::string>;

// The bulk file's blocks: code -> data lines.
std::map<std::string, Lines> blocks(const std::string &text)
{
    std::map<std::string, Lines> out;
    vtdata::cutBlocks(text, [&](const std::string &code, const vtdata::LineList &lines) {
        out[code] = Lines(lines.begin(), lines.end());
    });
    return out;
}

vtdata::LineList views(const Lines &lines)
{
    return vtdata::LineList(lines.begin(), lines.end());
}

std::vector<std::string> fields(std::string_view line)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = line.find(',', from)) != std::string_view::npos; from = at + 1)
        out.emplace_back(line.substr(from, at - from));
    out.emplace_back(line.substr(from));
    return out;
}

std::string lastLine(const std::string &text)
{
    const size_t end = text.find_last_not_of("\r\n");
    const size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

// The newest minute of the market: the newest bar of any contract.
std::string newestMinute(const std::string &root, const std::vector<std::string> &codes)
{
    std::string newest;
    for (const std::string &c : codes)
        newest = std::max(newest, fields(lastLine(readFile(root + "/userdata/min1/" + c + ".min")))[0]);
    return newest;
}

TEST(DayStatistics, TheServerPublishesTheDayThatClosedAtItsMainContractsPrices)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    demo::Options o;
    o.maxContracts = 8;
    o.days = 1;
    o.historyDays = 5;
    std::string error;
    ASSERT_TRUE(demo::writeDemoData(root, o, nullptr, &error)) << error;
    // Products by statistics key, each with its main contract (the code table's last of it).
    std::map<std::string, std::string> mainOf;
    std::vector<std::string> codes;
    vtdata::forEachLine(readFile(root + "/userdata/base/code2023.ini"), [&](std::string_view line) {
        const auto f = fields(line);
        if (f.size() >= 9) {
            codes.push_back(f[1]);
            mainOf[dataserver::StatsKeyOfCode(f[1])] = f[1];
        }
    });
    ASSERT_FALSE(mainOf.empty());
    const auto before = blocks(inflated(root + "/userdata/bc/fullsx_all.cps"));
    const std::string reportBefore = readFile(root + "/userdata/bc/cc10_tj.min");

    // Started two minutes before a close: the night and the morning go by before it serves.
    dataserver::Options so;
    so.root = root;
    so.httpPort = so.tcpPort = so.udpPort = 0;
    so.liveFrom = 1458;
    dataserver::DataServer server(so);
    ASSERT_TRUE(server.start(&error)) << error;
    const std::string start = newestMinute(root, codes);
    ASSERT_EQ(start.substr(6), "1458");
    const std::string day = "20" + start.substr(0, 2) + "-" + start.substr(2, 2) + "-" + start.substr(4, 2);
    const auto settled = blocks(inflated(root + "/userdata/bc/fullsx_all.cps"));
    for (const auto &[code, lines] : settled) {
        ASSERT_FALSE(lines.empty()) << code;
        EXPECT_LT(fields(lines.back())[0], day) << code << ": the day trading now has no statistics yet";
        EXPECT_EQ(lines, before.at(code)) << code << ": the day that closed on the way has its statistics already";
    }

    server.stepMarket();
    server.stepMarket();
    ASSERT_EQ(newestMinute(root, codes).substr(6), "1500");
    EXPECT_EQ(blocks(inflated(root + "/userdata/bc/fullsx_all.cps")), settled) << "the close comes with the next day";
    server.stepMarket();
    ASSERT_GE(newestMinute(root, codes).substr(6), "2101");

    const auto fullsx = blocks(inflated(root + "/userdata/bc/fullsx_all.cps"));
    const auto sx10 = blocks(inflated(root + "/userdata/bc/sx10_all.cps"));
    const auto cc10 = blocks(inflated(root + "/userdata/bc/cc10_all.cps"));
    const auto days = blocks(inflated(root + "/userdata/bc/day_all.cps"));
    ASSERT_EQ(fullsx.size(), settled.size()) << "no product gained or lost its statistics";
    for (const auto &[block, lines] : fullsx) {
        const std::string key = block.substr(4); // "code" + key
        SCOPED_TRACE(key);
        ASSERT_TRUE(mainOf.count(key));
        const std::string &main = mainOf.at(key);
        ASSERT_EQ(lines.size(), settled.at(block).size() + 1) << "one row for the day that closed";
        // The main contract's bar of the day, as the bulk file has it (the next day's follows it).
        ASSERT_TRUE(days.count(main));
        const Lines &dayBars = days.at(main);
        const auto closed = std::find_if(dayBars.begin(), dayBars.end(), [&](const std::string &l) {
            return l.rfind(start.substr(0, 6) + "1500,", 0) == 0;
        });
        ASSERT_NE(closed, dayBars.end()) << "the day's bar is in the bulk file";
        const auto bar = fields(*closed);
        // date, close, open, high, low, four classes, open interest
        const auto row = fields(lines.back());
        ASSERT_EQ(row.size(), 10u);
        EXPECT_EQ(row[0], day);
        EXPECT_EQ(row[1], bar[4]) << "close";
        EXPECT_EQ(row[2], bar[1]) << "open";
        EXPECT_EQ(row[3], bar[2]) << "high";
        EXPECT_EQ(row[4], bar[3]) << "low";
        EXPECT_EQ(row[9], bar[6]) << "open interest";
        const auto previous = fields(settled.at(block).back());
        EXPECT_NE(std::vector<std::string>(row.begin() + 5, row.begin() + 9),
                  std::vector<std::string>(previous.begin() + 5, previous.begin() + 9))
            << "the classes moved on from the day before";
        // The terminal's readers take the rows whole.
        const TFullsxSeries parsed = vtdata::parseFullsxLines(views(lines), 1.0);
        EXPECT_EQ(parsed.size(), lines.size());
        ASSERT_EQ(sx10.at(block).size(), lines.size());
        EXPECT_EQ(fields(sx10.at(block).back())[0], day);
        EXPECT_EQ(fields(sx10.at(block).back())[1], bar[4]);

        const Lines &seats = cc10.at(block);
        ASSERT_GE(seats.size(), 2u);
        const auto now = fields(seats.back()), then = fields(seats[seats.size() - 2]);
        ASSERT_EQ(now.size(), then.size());
        EXPECT_EQ(now[0], day);
        EXPECT_EQ(now[1], bar[4]);
        EXPECT_EQ(now[5], bar[5]) << "volume";
        for (size_t name = 7; name + 2 < now.size(); name += 3) {
            EXPECT_EQ(now[name], then[name]) << "the same seats in the same ranks";
            const double moved = std::stod(now[name + 1]) - std::stod(then[name + 1]);
            EXPECT_TRUE(moved == std::stod(now[name + 2]) || std::stod(now[name + 1]) == 100)
                << "a seat's change is its move from the day before";
        }
        EXPECT_EQ(vtdata::parseCc10Lines(views(seats), 1.0).size(), seats.size());
    }
    EXPECT_NE(readFile(root + "/userdata/bc/cc10_tj.min"), reportBefore) << "the position report's figures of the day";

    // The new day's minutes publish nothing more.
    server.stepMarket();
    EXPECT_EQ(blocks(inflated(root + "/userdata/bc/fullsx_all.cps")), fullsx);
}

TEST(DayStatistics, AStartMinuteNoSessionReadsIsRefused)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    demo::Options o;
    o.maxContracts = 2;
    o.days = 1;
    o.historyDays = 2;
    std::string error;
    ASSERT_TRUE(demo::writeDemoData(root, o, nullptr, &error)) << error;
    dataserver::Options so;
    so.root = root;
    so.httpPort = so.tcpPort = so.udpPort = 0;
    so.liveFrom = 1205; // the midday break
    dataserver::DataServer server(so);
    EXPECT_FALSE(server.start(&error));
    EXPECT_NE(error.find("1205"), std::string::npos) << error;
}

} // namespace
