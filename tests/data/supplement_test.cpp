// The data supplement's hand-over at a size where its memory matters: once a supplement has
// replaced a contract's long series, the pages that the replaced series held go back to the
// system instead of staying with the heap for the rest of the session.
#include "common/Inflate.h"
#include "common/Scopedlock.h"
#include "data/Bulkparsers.h"
#include "data/Datafetcher.h"
#include "data/MainData.h"
#include "data/Supplement.h"
#include "tools/dataserver/Dataserver.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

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

// Pages of [from, from + bytes) that are resident (whole pages inside the range only); a range
// no longer mapped holds none.
size_t residentPages(const void *from, size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes) & ~(page - 1);
    if (end <= start)
        return 0;
    std::vector<unsigned char> in((end - start) / page);
    if (mincore(reinterpret_cast<void *>(start), end - start, in.data()) != 0)
        return 0; // unmapped
    size_t n = 0;
    for (unsigned char c : in)
        n += c & 1;
    return n;
}

TEST(SupplementHandOver, ThePagesOfTheReplacedSeriesGoBackToTheSystem)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    std::filesystem::create_directories(root + "/userdata/bc");
    const auto serve = [&](int bars) {
        std::ofstream(root + "/userdata/bc/min1_all.cps", std::ios::binary | std::ios::trunc)
            << vt::deflateText(minuteFile("rb2405", bars), 1);
    };
    dataserver::Options so;
    so.root = root;
    so.httpPort = so.tcpPort = so.udpPort = 0;
    dataserver::DataServer server(so);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    TMainData d;
    d.FileHost = "127.0.0.1:" + std::to_string(server.httpPort());
    TDataFetcher http("127.0.0.1", server.httpPort(), "http", 60000);

    constexpr int kBars = 200000;
    serve(kBars);
    ASSERT_EQ(RunSupplement(d, http, "min1"), TSupplementResult::Ok);
    // Where the long series keeps its columns (a few megabytes each).
    std::vector<std::pair<const void *, size_t>> columns;
    {
        TScopedLock lock(0);
        const TKSeries &s = d.BarStore["rb2405"]["min1"];
        ASSERT_EQ(s.size(), size_t(kBars));
        for (const std::vector<double> *c : {&s.Open, &s.High, &s.Low, &s.Close})
            columns.emplace_back(c->data(), c->capacity() * sizeof(double));
        columns.emplace_back(s.Time.data(), s.Time.capacity() * sizeof(std::string));
    }
    for (const auto &[at, bytes] : columns)
        ASSERT_GT(residentPages(at, bytes), 0u) << "the stored series is in memory";

    // The next supplement replaces it with a series of one bar.
    serve(1);
    ASSERT_EQ(RunSupplement(d, http, "min1"), TSupplementResult::Ok);
    {
        TScopedLock lock(0);
        ASSERT_EQ(d.BarStore["rb2405"]["min1"].size(), 1u);
    }
    // Once what the supplement leaves to be done after the replaced series are freed is done.
    std::promise<void> settled;
    vtdata::AfterReplacedSeriesFreed([&settled] { settled.set_value(); });
    ASSERT_EQ(settled.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    for (size_t i = 0; i < columns.size(); ++i)
        EXPECT_EQ(residentPages(columns[i].first, columns[i].second), 0u)
            << "column " << i << " of the replaced series still holds its pages";
}

} // namespace
