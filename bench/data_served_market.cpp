// The local data server's live market at the size of a 4x4 market while it serves its two files
// that a supplement asks for most (the Ostrel and 1-minute bulk files, 15 and 130 MB), each taken
// again and again by a client of its own over HTTP: market minutes stepped per second, the quotes
// they write per second (every contract's, each minute), and the longest minute (as long as the
// quotes stand still). The bulk files are rebuilt every fifth minute (about as often, in seconds,
// as every twentieth at the --live clock's pace), and not at all, for the step's own cost. The
// anchor is the same stepping with nothing served, timed by turns in the same run.
//
// The data root: bench/demo4x4.h. The steps extend its files (as the --live server does).
#include "bench/benchmain.h"
#include "bench/demo4x4.h"
#include "data/Datafetcher.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/dataserver/Livemarket.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string &dataRoot()
{
    static std::string root;
    return root;
}

double contractsListed()
{
    std::ifstream table(dataRoot() + "/userdata/base/code2023.ini");
    double lines = 0;
    for (std::string line; std::getline(table, line);)
        lines += line.size() > 10;
    return lines;
}

// Clients that take the files again and again while they exist.
class Downloads {
public:
    Downloads(int httpPort, const std::vector<std::string> &paths)
    {
        for (const std::string &path : paths)
            threads_.emplace_back([this, httpPort, path] {
                TDataFetcher http("127.0.0.1", httpPort, "http", 60000);
                while (!stop_)
                    if (const auto body = http.HttpGetStream("http://127.0.0.1:" + std::to_string(httpPort) + path))
                        bytes_ += body->size();
            });
    }
    ~Downloads()
    {
        stop_ = true;
        for (auto &t : threads_)
            t.join();
    }
    double bytes() const { return double(bytes_.load()); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<size_t> bytes_{0};
    std::vector<std::thread> threads_;
};

void BM_MarketWhileServing(benchmark::State &state)
{
    constexpr int kMinutes = 10;
    dataserver::Options o;
    o.root = dataRoot();
    o.httpPort = o.tcpPort = o.udpPort = 0;
    o.sendWholeMs = 600000;
    dataserver::DataServer server(o);
    std::string error;
    if (!server.start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    dataserver::LiveMarket market(dataRoot(), 7, int(state.range(0)));
    market.step(); // loads the market
    double served = 0, servedSeconds = 0, longestMs = 0;
    const auto minutes = [&] {
        for (int i = 0; i < kMinutes; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            market.step();
            longestMs = std::max(longestMs,
                                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    };
    vtbench::runVersus(
        state,
        [&] {
            const Downloads downloads(server.httpPort(), {"/userdata/bc/osr_all.cps", "/userdata/bc/min1_all.cps"});
            const auto t0 = std::chrono::steady_clock::now();
            minutes();
            servedSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            served += downloads.bytes();
        },
        minutes);
    market.waitForBulkFiles();
    const double msPerMinute = state.counters["ms"] / kMinutes;
    state.counters["minutes/s"] = 1000.0 / msPerMinute;
    state.counters["quotes/s"] = contractsListed() * 1000.0 / msPerMinute;
    state.counters["anchor_quotes/s"] = contractsListed() * 1000.0 / (state.counters["anchor_ms"] / kMinutes);
    state.counters["longest_minute_ms"] = longestMs; // the longest the quotes stood still
    state.counters["served_MB/s"] = servedSeconds > 0 ? served / servedSeconds / 1e6 : 0;
}
// The argument: minutes between rebuilds of the bulk files (1000: none while timed).
BENCHMARK(BM_MarketWhileServing)->Arg(5)->Arg(1000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // No vt::tuneHeap(): the figures are the data server's, and vt-dataserver runs on the
    // allocator's own settings (its threads on arenas of their own, large blocks mapped apart).
    QCoreApplication app(argc, argv);
    std::unique_ptr<QTemporaryDir> written;
    dataRoot() = vtbench::demo4x4Root(written);
    if (dataRoot().empty())
        return 1;
    benchmark::AddCustomContext("data_root", dataRoot());
    return vtbench::runBenchmarks(argc, argv);
}
