// Zip bombs of every kind of file the terminal fetches, against what an honest file of the kind
// holds at the market's size.
#include "tests/support/Bomb.h"
#include "tests/support/DemoServer.h"
#include "tests/support/Files.h"
#include "common/Inflate.h"
#include "data/Bulkbounds.h"
#include "data/Bulkload.h"
#include "data/MainData.h"
#include "data/Newdata.h"
#include "data/Tickdata.h"
#include "platform/ErrorLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// A bomb's text is what its body's ratio allows (a hundred times the body for one given whole, as
// over TCP: 200 MB for these 2 MB), unless the kind's own bound ends it first. Each bomb repeats a
// block of the kind's own sound rows and its code line, so no line, block or proportion check
// tells it from a file of the kind before its size does. Its cost is the inflater's high-water
// mark, the bytes of text it wrote and of the pages it faulted in ahead (the parse of the text
// follows that text). A reader by lines (the tick files) may take its allowance for overlong
// lines beyond the bound: an honest file with a garbage line of that size is still read.
TEST(ZipBombs, ABombOfAnyKindCostsNoMoreThanAnHonestFileOfItsKind)
{
    vttest::DemoServer site;
    ASSERT_EQ(site.start(20, 12, -1), "");
    const std::string root = site.dir.path().toStdString();
    TMainData d;
    ASSERT_EQ(LoadCodeTable(d, root + "/userdata/base/code2023.ini"), 12);
    d.ServerAddress = "127.0.0.1";
    d.TcpPort = site.server->tcpPort();
    d.UdpPort = site.server->udpPort();
    d.FileHost = d.StatsFileHost = "127.0.0.1:" + std::to_string(site.server->httpPort());
    d.AllDataProtocol = d.NewDataProtocol = d.TickProtocol = "TCP";
    CreateDataClients(d);
    const std::string logPath = root + "/error.log";
    vt::setErrorLogPath(logPath);

    const std::string bar = "2401020901,3650,3660,3640,3655,1234,250000,3652.35,12345.67,-9876.54,3456.78\r\n";
    const std::string osr = "2401020901,3650,12345.67,-9876.54,3456.78,3652.35,12,1234,250000,45678.9\r\n";
    const std::string fullsx = "2024-01-02,3650,3640,3660,3630,1200,-800,500,-300,250000\r\n";
    const std::string cc10 = [] {
        std::string row = "2024-01-02,3650,3660,3640,3645,123456,250000";
        for (int seat = 0; seat < 10; ++seat)
            row += ",seat" + std::to_string(seat) + "," + std::to_string(20000 - seat * 100) + ",-12";
        return row + "\r\n";
    }();
    const auto block = [](const std::string &row, const std::string &code) {
        return row + row + row + "{{}}" + code + "\r\n";
    };
    const auto bulk = [&d](const char *kind) { return [&d, kind] { Initial_BC(d, kind); }; };
    const struct {
        const char *kind, *file;
        std::string pattern;
        std::function<void()> load;
        bool byLines;
    } rows[] = {
        // clang-format off
        {"min1", "bc/min1_all.cps", block(bar, "rb2405"), bulk("min1"), false},
        {"min3", "bc/min3_all.cps", block(bar, "rb2405"), bulk("min3"), false},
        {"min5", "bc/min5_all.cps", block(bar, "rb2405"), bulk("min5"), false},
        {"min15", "bc/min15_all.cps", block(bar, "rb2405"), bulk("min15"), false},
        {"day", "bc/day_all.cps", block(bar, "rb2405"), bulk("day"), false},
        {"osr", "bc/osr_all.cps", block(osr, "rb2405"), bulk("osr"), false},
        {"fullsx", "bc/fullsx_all.cps", block(fullsx, "codecu"), bulk("fullsx"), false},
        {"sx10", "bc/sx10_all.cps", block("2024-01-02,3650,1,2,3\r\n", "codecu"), bulk("sx10"), false},
        {"cc10", "bc/cc10_all.cps", block(cc10, "codecu"), bulk("cc10"), false},
        {"tick", "bc/bctick.cps", "rb2405,3650,3600\r\n", [&d] { Initial_BC(d, "tick"); }, true},
        {"tick2", "bc/bctick2.cps", "rb2405,1234,250000,3640,3660,3630\r\n", [&d] { Initial_BC(d, "tick2"); }, true},
        {"bcnew", "bc/bcnew_all.cps", "min1,rb2405__" + bar, [&d] { BC_New_Data(d); }, false},
        {"new_k", "osr/new_k.cps", "osr,rb2405__" + osr, [&d] { BC_NewK_Data(d); }, false},
        // clang-format on
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.kind);
        const std::string path = root + "/userdata/" + r.file;
        std::ofstream(path + ".new", std::ios::binary | std::ios::trunc) << vttest::bombBody(r.pattern, size_t(2) << 20);
        std::filesystem::rename(path + ".new", path); // a new inode, so the server reads it again
        r.load();
        const size_t bound = vtdata::MostHonestText(d, r.kind) + (r.byLines ? vt::InflateLimits{}.overlongAllowance : 0);
        EXPECT_LT(bound, size_t(100) << 20) << "the kind's bound is below the body's ratio";
        EXPECT_GT(vt::threadTextInflater().highWater(), 0u) << "the bomb was inflated";
        EXPECT_LE(vt::threadTextInflater().highWater(), bound + 1);
    }
    vt::setErrorLogPath({});
}

} // namespace
