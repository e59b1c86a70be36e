// What a reload leaves the process holding, at a size where it matters: once a supplement or the
// slow refresh's reload has replaced a contract's long series, or a supplement has failed after
// parsing much of its file, the process's resident memory is back near what the stores hold. The
// heap is on the terminal's allocator settings (vt::tuneHeap, in this program's main), which keep
// freed memory for good unless it is given back, so a reload that forgets to give it back keeps a
// second generation.
#include "common/Inflate.h"
#include "common/Scopedlock.h"
#include "data/Bulkload.h"
#include "data/Bulkblockloader.h"
#include "data/Datafetcher.h"
#include "data/MainData.h"
#include "data/Storebytes.h"
#include "data/Supplement.h"
#include "tests/support/Bomb.h"
#include "tests/support/ScratchLog.h"
#include "tests/support/TestServers.h"
#include "tools/dataserver/Dataserver.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace {

// A 1-minute bulk file of one contract: bars minutes of 09:00 to 14:59, day after day from 2023.
std::string minuteFile(const std::string &code, int bars)
{
    std::string text;
    text.reserve(size_t(bars) * 64);
    std::chrono::sys_days day = std::chrono::year{2023} / 1 / 2;
    char line[128];
    for (int i = 0; i < bars; ++i) {
        if (i > 0 && i % 360 == 0)
            day += std::chrono::days(1);
        const std::chrono::year_month_day ymd{day};
        const int minute = i % 360, price = 3000 + i % 97;
        const int n = std::snprintf(line, sizeof line, "%02d%02u%02u%02d%02d,%d,%d,%d,%d,%d,%d,%d.5,100.00,-70.00,20.00\r\n",
                                    int(ymd.year()) % 100, unsigned(ymd.month()), unsigned(ymd.day()), 9 + minute / 60,
                                    minute % 60, price, price + 2, price - 2, price + 1, 100 + i % 50, 250000, price);
        text.append(line, size_t(n));
    }
    return text + "{{}}" + code + "\r\n";
}

// The resident set in bytes, read into a buffer on the stack: a FILE's block taken from the heap
// would stay in the thread's cache.
long long residentBytes()
{
    char buf[256];
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    buf[n > 0 ? n : 0] = 0;
    long pages = 0, resident = 0;
    if (std::sscanf(buf, "%ld %ld", &pages, &resident) != 2)
        return 0;
    return (long long)resident * sysconf(_SC_PAGESIZE);
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#endif

// The resident set once every free page of the heap is given back (by the test, not the
// terminal): what the process holds in use, the yardstick a reload's end is measured against.
long long residentInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#else
    malloc_trim(0);
#endif
    return residentBytes();
}

constexpr int kBars = 200000; // a series of some 20 MB

// The error log in a file of the test's own (the failed runs' lines are read back).
class ReplacedSeriesMemory : public vttest::ErrorLogInTempDir {
protected:
    void SetUp() override
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        ASSERT_NO_FATAL_FAILURE(ErrorLogInTempDir::SetUp());
        root = dir.path().toStdString();
        std::filesystem::create_directories(root + "/userdata/bc");
        dataserver::Options so;
        so.root = root;
        so.httpPort = so.tcpPort = so.udpPort = 0;
        server = std::make_unique<dataserver::DataServer>(so);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        d.FileHost = "127.0.0.1:" + std::to_string(server->httpPort());
        d.AllDataProtocol = "HTTP";
        // The slow refresh reloads on the main window's client; the supplement has its own.
        d.DataHttpClient = std::make_unique<TDataFetcher>("127.0.0.1", server->httpPort(), "http", 60000);
        http = std::make_unique<TDataFetcher>("127.0.0.1", server->httpPort(), "http", 60000);
        // Everything a load sets up once (threads, the clients' first request) is in place
        // before the memory is read.
        serve(2000);
        ASSERT_EQ(RunSupplement(d, *http, "min1"), TSupplementResult::Ok);
        settle();
    }

    void serve(int bars)
    {
        std::ofstream(root + "/userdata/bc/min1_all.cps", std::ios::binary | std::ios::trunc)
            << vt::deflateText(minuteFile("rb2405", bars), 1);
    }

    // Once what the loads so far left to be done after their replaced series are freed is done.
    static void settle()
    {
        std::promise<void> settled;
        vtdata::AfterReplacedSeriesFreed([&settled] { settled.set_value(); });
        ASSERT_EQ(settled.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }

    size_t storedBars()
    {
        TScopedLock lock(0);
        const auto it = d.BarStore.find("rb2405");
        if (it == d.BarStore.end())
            return 0;
        const auto s = it->second.find("min1");
        return s == it->second.end() ? 0 : s->second.size();
    }

    size_t storedBytes()
    {
        TScopedLock lock(0);
        return HeldBytes(d.BarStore.at("rb2405").at("min1"));
    }

    // One long series stored and then replaced by reload (a supplement or the slow refresh's
    // reload of one bar): how far the resident set ends above where it stood before the long
    // series came, against what the long series held.
    void expectReplacedSeriesGiveTheirPagesBack(const std::function<void()> &reload)
    {
        const long long before = residentInUse();
        serve(kBars);
        reload();
        settle();
        ASSERT_EQ(storedBars(), size_t(kBars));
        const long long held = (long long)storedBytes();
        const long long full = residentBytes();
        ASSERT_GT(full - before, held / 2) << "the stored series is in memory";

        serve(1);
        reload();
        settle();
        ASSERT_EQ(storedBars(), 1u);
        const long long after = residentBytes();
        EXPECT_LT(after - before, held / 4)
            << "resident " << before / 1024 << " KiB before the long series, " << full / 1024 << " KiB with it ("
            << held / 1024 << " KiB stored), " << after / 1024 << " KiB once it is replaced";
    }

    std::string root;
    std::unique_ptr<dataserver::DataServer> server;
    TMainData d;
    std::unique_ptr<TDataFetcher> http;
};

using SupplementHandOver = ReplacedSeriesMemory;

TEST_F(SupplementHandOver, ThePagesOfTheReplacedSeriesGoBackToTheSystem)
{
    expectReplacedSeriesGiveTheirPagesBack([&] { ASSERT_EQ(RunSupplement(d, *http, "min1"), TSupplementResult::Ok); });
}

// The slow refresh's periodic reload (on the main window's clients) leaves no second generation
// either: the terminal reloads the four intraday periods every 72 minutes for the whole session.
TEST_F(ReplacedSeriesMemory, ThePeriodicReloadGivesThePagesOfTheReplacedSeriesBack)
{
    expectReplacedSeriesGiveTheirPagesBack([&] { Initial_BC(d, "min1"); });
}

// A 1-minute bulk file of many contracts (rb1000, rb1001, ...), each with bars bars: its parts are
// parsed while the rest of it still arrives.
std::string marketFile(int contracts, int bars)
{
    std::string text;
    for (int i = 0; i < contracts; ++i)
        text += minuteFile("rb" + std::to_string(1000 + i), bars);
    return text;
}

// A supplement that fails says why in one line of the error log, whatever the failure, and when it
// fails after much of its file has come and been parsed it gives what it parsed back as a good one
// gives the replaced series back: the process ends where it stood before it.
TEST_F(ReplacedSeriesMemory, AFailedSupplementSaysWhyAndGivesBackWhatItParsed)
{
    const std::string body = vt::deflateText(marketFile(100, kBars / 100), 1);
    std::ofstream(root + "/userdata/bc/min1_all.cps", std::ios::binary | std::ios::trunc) << body;
    ASSERT_EQ(RunSupplement(d, *http, "min1"), TSupplementResult::Ok);
    settle();
    long long held = 0;
    {
        TScopedLock lock(0);
        for (const auto &[code, periods] : d.BarStore)
            if (code.rfind("rb1", 0) == 0)
                held += (long long)HeldBytes(periods.at("min1"));
    }
    // Scripts that send the file's own bytes (no copies of it: the test's memory stays put).
    using Server = vttest::ScriptedTcpServer;
    const size_t most = body.size() * 9 / 10;
    std::string garbled = body; // one byte flipped: what follows inflates to garbage, and the check fails
    garbled[most] = char(garbled[most] ^ 0x5a);
    const std::string bomb = vttest::bombBody("not a market file, line after line\r\n", size_t(2) << 20);
    const auto head = [&](size_t announced) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n";
    };
    const std::string_view file(body);
    const struct Case {
        const char *name;
        Server::Script script;
        TSupplementResult result;
        const char *cause; // what its log line says
    } cases[] = {
        {"cut short",
         [&](int fd, const std::atomic<bool> &) {
             Server::readRequest(fd);
             Server::send(fd, head(file.size())) && Server::send(fd, file.substr(0, most));
         },
         TSupplementResult::NotDownloaded, "the connection closed after"},
        {"garbled",
         [&](int fd, const std::atomic<bool> &) {
             Server::readRequest(fd);
             Server::send(fd, head(garbled.size())) && Server::send(fd, garbled);
         },
         TSupplementResult::BadStream, "its stream is damaged after"},
        {"trickled",
         [&](int fd, const std::atomic<bool> &stop) {
             Server::readRequest(fd);
             if (!Server::send(fd, head(file.size())) || !Server::send(fd, file.substr(0, most)))
                 return;
             for (size_t i = most; i < file.size(); ++i)
                 if (!Server::pause(50, stop) || !Server::send(fd, file.substr(i, 1)))
                     return;
         },
         TSupplementResult::NotDownloaded, "slower than 1024 bytes a second"},
        {"announced longer than it is",
         [&](int fd, const std::atomic<bool> &stop) {
             Server::readRequest(fd);
             if (Server::send(fd, head(file.size() + 1000)) && Server::send(fd, file))
                 while (Server::pause(20, stop)) {
                 }
         },
         TSupplementResult::NotDownloaded, "no byte for 1500 ms"},
        {"no such file",
         [&](int fd, const std::atomic<bool> &) {
             Server::readRequest(fd);
             Server::send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
         },
         TSupplementResult::NotFound, "status 404"},
        {"the server's own failure",
         [&](int fd, const std::atomic<bool> &) {
             Server::readRequest(fd);
             Server::send(fd, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
         },
         TSupplementResult::ServerError, "status 503"},
        {"a folded header line",
         [&](int fd, const std::atomic<bool> &) {
             Server::readRequest(fd);
             Server::send(fd, "HTTP/1.1 200 OK\r\nX-Id: 1\r\n Content-Length: 3\r\n\r\nabc");
         },
         TSupplementResult::BadReply, "a header line folded onto the one before"},
        {"a zip bomb (said once, under the supplement's tag)",
         [&](int fd, const std::atomic<bool> &) {
             Server::readRequest(fd);
             Server::send(fd, head(bomb.size())) && Server::send(fd, bomb);
         },
         TSupplementResult::TooLarge, "no market file"},
    };
    for (const Case &c : cases) {
        QFile::remove(logPath); // the lines of this case only
        Server faulty(c.script);
        TDataFetcher client("127.0.0.1", faulty.port(), "http", 1500);
        TDataFetcher::Limits limits = client.GetLimits();
        limits.lowSpeedWindowMs = 1000;
        client.SetLimits(limits);
        const long long before = residentInUse();
        // Into the stores that hold the file already: what the run parses is a second generation.
        const std::string host = std::exchange(d.FileHost, "127.0.0.1:" + std::to_string(faulty.port()));
        const TSupplementResult result = RunSupplement(d, client, "min1");
        d.FileHost = host;
        settle();
        EXPECT_EQ(result, c.result) << c.name;
        const long long after = residentBytes();
        // A kept second generation would be most of held. Under the sanitizer the download's own
        // freed blocks wait in its quarantine, some 3.5 MB here whatever the bars weigh, so the
        // bound there is half of held: still far below what keeping the parse would leave.
#if defined(__SANITIZE_ADDRESS__)
        const long long bound = held / 2;
#else
        const long long bound = held / 4;
#endif
        EXPECT_LT(after - before, bound) << c.name << ": resident " << before / 1024 << " KiB before, " << after / 1024
                                         << " KiB after (" << held / 1024 << " KiB stored)";
        const std::string log = logText();
        ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.name << ": " << log;
        EXPECT_NE(log.find("<main - LoadDate_HTTP_Once > min1_all.cps not loaded: "), std::string::npos)
            << c.name << ": " << log;
        EXPECT_NE(log.find(c.cause), std::string::npos) << c.name << ": " << log;
        EXPECT_EQ(log.find("its reader stopped it"), std::string::npos) << c.name << ": " << log;
    }
}

// The peak resident set from here on: the kernel's high-water mark set back to the resident set.
void resetPeakResident()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        EXPECT_EQ(::write(fd, "5", 1), 1);
        ::close(fd);
    }
}

long long peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

// A supplement of the market the store holds already (as every one in a session is, the live feed
// having kept the store up to date) takes no second store beside it: it keeps only the bars that
// differ, and the process peaks near where it stood (a 4x4 market's 1-minute supplement and the
// periodic reload each took some 600 MB more for a moment). The text on its way is given back
// behind the parse, so what is left is far below what the store holds.
TEST_F(ReplacedSeriesMemory, ASupplementOfWhatTheStoreHoldsTakesNoSecondStore)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps the blocks freed during the parse in quarantine";
#endif
    const std::string body = vt::deflateText(marketFile(100, kBars / 100), 1);
    std::ofstream(root + "/userdata/bc/min1_all.cps", std::ios::binary | std::ios::trunc) << body;
    ASSERT_EQ(RunSupplement(d, *http, "min1"), TSupplementResult::Ok);
    settle();
    long long held = 0;
    {
        TScopedLock lock(0);
        for (const auto &[code, periods] : d.BarStore)
            if (code.rfind("rb1", 0) == 0)
                held += (long long)HeldBytes(periods.at("min1"));
    }
    const long long before = residentInUse();
    resetPeakResident();
    ASSERT_EQ(RunSupplement(d, *http, "min1"), TSupplementResult::Ok);
    const long long peak = peakResidentBytes();
    settle();
    EXPECT_LT(peak - before, held * 3 / 4) << "resident " << before / 1024 << " KiB before, a peak of " << peak / 1024
                                           << " KiB (" << held / 1024 << " KiB stored)";
}

} // namespace
