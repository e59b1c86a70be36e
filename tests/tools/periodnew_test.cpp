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

} // namespace
