// A market several times the demo's (more contracts, more days) served by the local data server:
// every period loads whole, and a file beyond the inflate cap is refused, said once, and loads
// once the cap allows it.
#include "tests/support/Files.h"
#include "common/Codetable.h"
#include "common/Inflate.h"
#include "data/Barperiods.h"
#include "data/Bulkload.h"
#include "data/MainData.h"
#include "platform/ErrorLog.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demobars.h"
#include "tools/demodata/Demodata.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using vttest::lineCount;
using vttest::readFile;

const char *const kBulkPeriods[] = {"min1", "min3", "min5", "min15", "day"};

class ScaledMarket : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        demo::Options opt;
        opt.lastDay = demo::daysFromCivil(2026, 12, 14);
        opt.maxContracts = 60; // the first products, each with four times its listed months
        opt.days = 2;
        opt.historyDays = 30;
        opt.scaleContracts = 4;
        opt.scaleDays = 4;
        std::string error;
        ASSERT_TRUE(demo::writeDemoData(root->path().toStdString(), opt, &summary, &error)) << error;
        plain = opt;
        plain.scaleContracts = plain.scaleDays = 1;
    }
    static void TearDownTestSuite()
    {
        delete root;
        root = nullptr;
    }
    void SetUp() override
    {
        logPath = logDir.filePath("error.log").toStdString();
        vt::setErrorLogPath(logPath);
        dataserver::Options so;
        so.root = path();
        so.httpPort = so.tcpPort = so.udpPort = 0;
        server = std::make_unique<dataserver::DataServer>(so);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        d.ServerAddress = "127.0.0.1";
        d.TcpPort = server->tcpPort();
        d.UdpPort = server->udpPort();
        d.FileHost = d.StatsFileHost = "127.0.0.1:" + std::to_string(server->httpPort());
        CreateDataClients(d);
        ASSERT_EQ(LoadCodeTable(d, path() + "/userdata/base/code2023.ini"), summary.contracts);
    }
    void TearDown() override { vt::setErrorLogPath({}); }
    static std::string path() { return root->path().toStdString(); }
    std::string log() const { return readFile(logPath); }

    static QTemporaryDir *root;
    static demo::Summary summary;
    static demo::Options plain;
    QTemporaryDir logDir;
    std::string logPath;
    std::unique_ptr<dataserver::DataServer> server;
    TMainData d;
};
QTemporaryDir *ScaledMarket::root = nullptr;
demo::Summary ScaledMarket::summary;
demo::Options ScaledMarket::plain;

TEST_F(ScaledMarket, MoreContractsAndDaysThanTheDemo)
{
    EXPECT_EQ(summary.contracts, 60);
    // The demo lists the first products' months only up to their active count: 60 contracts
    // reach further products there; scaled, they are the further months of the first ones.
    std::set<std::string> products, plainProducts;
    for (const auto &[code, ignored] : d.ContractCodeSet)
        products.insert(code.substr(0, 2));
    QTemporaryDir plainRoot;
    std::string error;
    ASSERT_TRUE(demo::writeDemoData(plainRoot.path().toStdString(), plain, nullptr, &error)) << error;
    TCodeTable plainTable;
    ASSERT_EQ(LoadCodeTable(plainTable, plainRoot.path().toStdString() + "/userdata/base/code2023.ini"), 60);
    for (const std::string &code : plainTable.ContractCodeList)
        plainProducts.insert(code.substr(0, 2));
    EXPECT_LT(products.size(), plainProducts.size());
    // Four times the minute days: a contract's 1-minute file holds four times the bars.
    const std::string code = d.ContractCodeList.front();
    EXPECT_EQ(lineCount(path() + "/userdata/min1/" + code + ".min"),
              4 * lineCount(plainRoot.path().toStdString() + "/userdata/min1/" + code + ".min"));
    EXPECT_EQ(lineCount(path() + "/userdata/day/" + code + ".min"),
              4 * lineCount(plainRoot.path().toStdString() + "/userdata/day/" + code + ".min"));
}

TEST_F(ScaledMarket, EveryPeriodLoadsWhole)
{
    for (const char *kind : {"osr", "min1", "min3", "min5", "min15", "day", "fullsx", "sx10", "cc10"})
        Initial_BC(d, kind);
    for (const char *pair : {"m1m2", "m5m10", "m15m30"})
        BuildMergedPeriods(d, pair);
    ASSERT_EQ(d.BarStore.size(), size_t(summary.contracts));
    for (const auto &[code, periods] : d.BarStore) {
        for (const char *period : kBulkPeriods) {
            const auto it = periods.find(period);
            ASSERT_NE(it, periods.end()) << code << " " << period;
            EXPECT_EQ(it->second.size(), lineCount(path() + "/userdata/" + period + "/" + code + ".min"))
                << code << " " << period;
        }
        for (const char *derived : {"min2", "min10", "min30"}) {
            const auto it = periods.find(derived);
            ASSERT_NE(it, periods.end()) << code << " " << derived;
            EXPECT_FALSE(it->second.empty()) << code << " " << derived;
        }
        EXPECT_EQ(d.OsrStore[code].size(), lineCount(path() + "/userdata/osr/" + code + ".min")) << code;
    }
    EXPECT_EQ(d.RefusedKinds.load(), 0u);
    EXPECT_EQ(log(), "");
}

// The 1-minute file beyond a cap set below it (as the old default cap was below a market four
// times the demo's): nothing of it is stored, the other periods load, one log line says which file
// and why however often it is fetched again, and the status text names it until a cap that holds
// it lets it load.
TEST_F(ScaledMarket, AFileBeyondTheCapIsRefusedAndSaidOnce)
{
    const std::string min1Text = *vt::inflateCapped(readFile(path() + "/userdata/bc/min1_all.cps"));
    const std::string min3Text = *vt::inflateCapped(readFile(path() + "/userdata/bc/min3_all.cps"));
    ASSERT_GT(min1Text.size(), min3Text.size());
    d.Inflate.cap = (min1Text.size() + min3Text.size()) / 2; // holds min3, not min1
    for (int round = 0; round < 3; ++round)
        for (const char *kind : kBulkPeriods)
            Initial_BC(d, kind);
    for (const auto &[code, periods] : d.BarStore) {
        EXPECT_EQ(periods.count("min1"), 0u) << code;
        EXPECT_EQ(periods.count("min3"), 1u) << code;
        EXPECT_EQ(periods.count("day"), 1u) << code;
    }
    EXPECT_EQ(RefusedKindsText(d.RefusedKinds.load()), "min1");
    const std::string said = log();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("min1_all.cps not loaded"), std::string::npos) << said;

    // Over TCP the same file is refused the same way, and not said again.
    d.AllDataProtocol = "TCP";
    Initial_BC(d, "min1");
    EXPECT_EQ(log(), said);
    EXPECT_EQ(d.BarStore.begin()->second.count("min1"), 0u);

    d.Inflate.cap = vt::kDefaultInflateCap;
    Initial_BC(d, "min1");
    EXPECT_EQ(d.RefusedKinds.load(), 0u);
    for (const auto &[code, periods] : d.BarStore)
        EXPECT_EQ(periods.at("min1").size(), lineCount(path() + "/userdata/min1/" + code + ".min")) << code;
}

// The whole-process budget still bounds one file whatever its cap: a text beyond it is refused,
// and said as a refusal.
TEST_F(ScaledMarket, TheBudgetStillBoundsOneFile)
{
    const size_t total = vt::inflateTotal();
    vt::setInflateTotal(size_t(1) << 20);
    d.Inflate.cap = size_t(2) << 20;
    d.Inflate.ratioFloor = size_t(2) << 20;
    Initial_BC(d, "min5");
    vt::setInflateTotal(total);
    EXPECT_TRUE(d.BarStore.empty());
    EXPECT_EQ(RefusedKindsText(d.RefusedKinds.load()), "min5");
}

} // namespace
