// The data supplement ("补充数据") at the size of a 4x4 market (the demo data with four times the
// contracts and four times the days): each kind downloaded again from the local data server on
// loopback over a full set of stores loaded as the sign-in loads them, inflated, parsed, stored,
// the series it replaced freed and the heap's free pages given back. Each figure is a fresh
// process per supplement (first_run_vs_anchor) and the same supplement repeated in one process
// (warm). Beside the time: the resident set before the supplement and once the hand-over has
// settled (the heap's top trimmed as the terminal's idle trim does after a minute without input),
// and what the stores hold. The anchor downloads the same file and inflates it into memory with
// zlib, the least any supplement does.
//
// The data root: bench/demo4x4.h (it is only read here).
#include "common/Inflate.h"
#include "common/Scopedlock.h"
#include "data/Bulkload.h"
#include "data/Datafetcher.h"
#include "data/MainData.h"
#include "data/Storebytes.h"
#include "data/Supplement.h"
#include "data/Tickdata.h"
#include "bench/benchmain.h"
#include "bench/demo4x4.h"
#include "bench/zlibanchor.h"
#include "tools/dataserver/Dataserver.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

const char *const kKinds[] = {"osr", "min1", "min3", "min5", "min15", "day", "fullsx", "cc10"};

std::string &dataRoot()
{
    static std::string root;
    return root;
}

// A data server on the root, for one process.
struct Site {
    std::unique_ptr<dataserver::DataServer> server;
    TMainData d;
    std::unique_ptr<TDataFetcher> http;

    bool start()
    {
        dataserver::Options o;
        o.root = dataRoot();
        o.httpPort = o.tcpPort = o.udpPort = 0;
        o.sendWholeMs = 600000;
        server = std::make_unique<dataserver::DataServer>(o);
        std::string error;
        if (!server->start(&error)) {
            std::fprintf(stderr, "data server: %s\n", error.c_str());
            return false;
        }
        d.FileHost = d.StatsFileHost = "127.0.0.1:" + std::to_string(server->httpPort());
        d.ServerAddress = "127.0.0.1";
        d.TcpPort = server->tcpPort();
        d.UdpPort = server->udpPort();
        CreateDataClients(d); // the quote refresh's clients
        http = std::make_unique<TDataFetcher>("127.0.0.1", server->httpPort(), "http", 60000);
        return true;
    }
    // Every bulk kind, as the sign-in loads them, and the heap as the sign-in leaves it.
    void loadStores()
    {
        TLoadClients clients;
        clients.Http = http.get();
        for (const char *kind : kKinds)
            Initial_BC(d, kind, clients);
        vt::threadTextInflater().release();
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the replaced series are freed meanwhile
        vt::trimHeap();
    }
};

double storeMiB(const TMainData &d)
{
    return double(MeasureStores(d).Total()) / 1048576.0;
}

// What the process holds once the hand-over has settled: the replaced series freed (on their own
// thread, within a second), and the heap's top given back as the idle trim gives it after a
// minute without input.
double settledResidentMiB()
{
    std::this_thread::sleep_for(std::chrono::seconds(1));
    vt::trimHeap();
    return vtbench::residentKiB() / 1024.0;
}

// One supplement of the kind in a fresh process over freshly loaded stores.
vtbench::FirstRun supplementOnce(const std::string &kind)
{
    return [kind] {
        vtbench::Timing t;
        Site site;
        if (!site.start())
            return t;
        site.loadStores();
        const double before = vtbench::residentKiB() / 1024.0;
        const double storeBefore = storeMiB(site.d);
        TSupplementResult result = TSupplementResult::NotDownloaded;
        t = vtbench::timeOnce([&] { result = RunSupplement(site.d, *site.http, kind); });
        if (result != TSupplementResult::Ok) {
            t.wall = -1;
            return t;
        }
        const double after = settledResidentMiB();
        t.counters["rss_before_MiB"] = before;
        t.counters["rss_settled_MiB"] = after;
        t.counters["rss_growth_MiB"] = after - before;
        t.counters["store_before_MiB"] = storeBefore;
        t.counters["store_MiB"] = storeMiB(site.d);
        t.counters["heap_in_use_MiB"] = vtbench::heapInUseMiB();
        return t;
    };
}

// The anchor: the same file downloaded, then inflated into memory by zlib's streaming inflater.
size_t zlibInflatedBytes(const std::string &body)
{
    return vtbench::zlibInflate(body, 4).size();
}

vtbench::FirstRun downloadAndInflate(const std::string &kind)
{
    return [kind] {
        vtbench::Timing t;
        Site site;
        if (!site.start())
            return t;
        size_t inflated = 0;
        t = vtbench::timeOnce([&] {
            const auto body = site.http->HttpGetStream(SupplementUrl(site.d, kind));
            inflated = body ? zlibInflatedBytes(*body) : 0;
        });
        if (inflated == 0)
            t.wall = -1;
        return t;
    };
}

double fileBytes(const std::string &kind)
{
    std::error_code ec;
    const auto n = std::filesystem::file_size(dataRoot() + "/userdata/bc/" + kind + "_all.cps", ec);
    return ec ? 0 : double(n);
}

// The stores of the warm figures, loaded once for the process.
Site *warmSite()
{
    static Site *site = [] {
        auto *s = new Site;
        if (!s->start())
            return static_cast<Site *>(nullptr);
        s->loadStores();
        return s;
    }();
    return site;
}

// The warm figure: the stores loaded once, the supplement repeated beside its anchor.
void BM_SupplementWarm(benchmark::State &state, const std::string &kind)
{
    Site *site = warmSite();
    if (!site) {
        state.SkipWithError("no data server");
        return;
    }
    const double before = vtbench::residentKiB() / 1024.0;
    bool ok = true;
    vtbench::runVersus(
        state, [&] { ok = ok && RunSupplement(site->d, *site->http, kind) == TSupplementResult::Ok; },
        [&] {
            const auto body = site->http->HttpGetStream(SupplementUrl(site->d, kind));
            benchmark::DoNotOptimize(body ? zlibInflatedBytes(*body) : 0);
        });
    // What the process holds after a supplement (the anchor's last download freed before it).
    ok = ok && RunSupplement(site->d, *site->http, kind) == TSupplementResult::Ok;
    if (!ok)
        state.SkipWithError("a supplement failed");
    const double after = settledResidentMiB();
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_settled_MiB"] = after;
    state.counters["rss_growth_MiB"] = after - before;
    state.counters["store_MiB"] = storeMiB(site->d);
    state.counters["file_MB"] = fileBytes(kind) / 1e6;
}

// The quote refresh's tick passes (both tick files, as the fast refresh takes them every pass,
// 100 ms apart) on a thread of their own while the work runs: the longest time between two
// passes' ends.
double longestQuoteGapMs(TMainData &d, const std::function<void()> &work)
{
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> stop{false};
    double longest = 0;
    std::thread quotes([&] {
        auto last = Clock::now();
        while (!stop) {
            BC_Tick_Data(d);
            BC_Tick_Data2(d);
            const auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    work();
    stop = true;
    quotes.join();
    return longest;
}

// The live quotes while supplements of the kind run one after another, beside the same quote
// passes over as long a time with nothing else going on (the anchor).
void BM_QuotesDuringSupplement(benchmark::State &state, const std::string &kind)
{
    Site *site = warmSite();
    if (!site) {
        state.SkipWithError("no data server");
        return;
    }
    double during = 0, idle = 0, seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        during = std::max(during, longestQuoteGapMs(site->d, [&] { RunSupplement(site->d, *site->http, kind); }));
        const auto took = std::chrono::steady_clock::now() - t0;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        seconds += std::chrono::duration<double>(took).count();
        idle = std::max(idle, longestQuoteGapMs(site->d, [&] { std::this_thread::sleep_for(took); }));
    }
    state.counters["quote_gap_ms"] = during;
    state.counters["anchor_quote_gap_ms"] = idle;
}

void registerAll()
{
    for (const char *kind : kKinds) {
        const std::string name = std::string("Supplement/") + kind;
        // The resident set and store counters of fresh processes, then the time beside the anchor's.
        vtbench::addFirstRun(name + "/held", supplementOnce(kind), {fileBytes(kind), 0}, 3);
        vtbench::addFirstRunVersus(name, supplementOnce(kind), name + "/download_and_zlib", downloadAndInflate(kind),
                                   {fileBytes(kind), 0}, 3);
        benchmark::RegisterBenchmark((name + "/warm").c_str(),
                                     [kind = std::string(kind)](benchmark::State &s) { BM_SupplementWarm(s, kind); })
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/quotes_meanwhile").c_str(),
                                     [kind = std::string(kind)](benchmark::State &s) {
                                         BM_QuotesDuringSupplement(s, kind);
                                     })
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    vt::tuneHeap(); // the terminal's allocator settings, nothing more
    QCoreApplication app(argc, argv);
    InitGlobalLocks();
    std::unique_ptr<QTemporaryDir> written;
    dataRoot() = vtbench::demo4x4Root(written);
    if (dataRoot().empty())
        return 1;
    benchmark::AddCustomContext("data_root", dataRoot());
    registerAll();
    return vtbench::runBenchmarks(argc, argv);
}
