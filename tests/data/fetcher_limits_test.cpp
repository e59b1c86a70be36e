// The data client against misbehaving loopback servers: a worker's stop or a cancel ends a
// pending request at once, and the whole-request and low-speed bounds hold however the bytes trickle.
#include "data/Bulkload.h"
#include "data/Datafetcher.h"
#include "data/Inflate.h"
#include "data/MainData.h"
#include "platform/WorkerThread.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace {

using vttest::ScriptedTcpServer;
using vttest::SilentUdpServer;
using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// One request of each transport against a server that never answers, with time-outs far longer
// than the test may wait.
struct PendingCase {
    const char *name;
    std::function<bool(TDataFetcher &)> request; // true when the request gave data
    std::function<std::unique_ptr<TDataFetcher>(int tcpPort, int udpPort)> make;
};

std::vector<PendingCase> pendingCases()
{
    return {
        {"udp text", [](TDataFetcher &f) { return !f.UdpGetText("FB__rb2410__00").empty(); },
         [](int, int udp) { return std::make_unique<TDataFetcher>("127.0.0.1", udp, "udp", 20000); }},
        {"udp file", [](TDataFetcher &f) { return f.UdpGetStream("YSFILE__x").has_value(); },
         [](int, int udp) { return std::make_unique<TDataFetcher>("127.0.0.1", udp, "udp", 20000); }},
        {"tcp", [](TDataFetcher &f) { return f.TcpGetStream("02___x").value_or("").size() > 0; },
         [](int tcp, int) { return std::make_unique<TDataFetcher>("127.0.0.1", tcp, "tcp", 20000); }},
        {"http stream", [](TDataFetcher &f) { return f.HttpGetStream(f.Host()).has_value(); },
         [](int tcp, int) {
             return std::make_unique<TDataFetcher>("http://127.0.0.1:" + std::to_string(tcp) + "/x", 0, "http", 20000);
         }},
        {"http text", [](TDataFetcher &f) { return !f.HttpGetText(f.Host()).empty(); },
         [](int tcp, int) {
             return std::make_unique<TDataFetcher>("http://127.0.0.1:" + std::to_string(tcp) + "/x", 0, "http", 20000);
         }},
    };
}

TEST(FetcherCancel, StoppingTheWorkerEndsAPendingRequestAtOnce)
{
    constexpr long long kStopBoundMs = 4000;
    ScriptedTcpServer tcp(ScriptedTcpServer::silent());
    SilentUdpServer udp;
    for (const PendingCase &c : pendingCases()) {
        auto fetcher = c.make(tcp.port(), udp.port());
        std::atomic<bool> entered{false}, returned{false}, gotData{false};
        TWorkerThread worker([&](TWorkerThread &) {
            entered = true;
            gotData = c.request(*fetcher);
            returned = true;
        });
        worker.Start();
        while (!entered)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(150)); // well inside the wait now
        ASSERT_FALSE(returned) << c.name << ": the request did not wait";
        auto t = Clock::now();
        worker.TerminateAndWait();
        // The request's own time-out is 20 s: a stop that ends it returns within a small part of
        // that, however loaded the machine.
        EXPECT_LT(msSince(t), kStopBoundMs) << c.name;
        EXPECT_TRUE(returned) << c.name;
        EXPECT_FALSE(gotData) << c.name;

        // Started again, the worker's stop is reset: its request waits as before until the next stop.
        entered = returned = false;
        worker.Start();
        while (!entered)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_FALSE(returned) << c.name << ": a restarted worker's request ended at once";
        t = Clock::now();
        worker.TerminateAndWait();
        EXPECT_LT(msSince(t), kStopBoundMs) << c.name;
    }
}

// A server name that does not resolve (a server list naming a host that is gone): the look-up
// never holds a worker's stop, gives no data, and alone ends within the request's time-out.
TEST(FetcherCancel, AnUnresolvableNameNeitherHoldsAStopNorOutlastsTheTimeOut)
{
    const std::string host = "glo-info.invalid";
    const struct {
        const char *name;
        std::function<std::unique_ptr<TDataFetcher>(int timeoutMs)> make;
        std::function<bool(TDataFetcher &)> request;
    } rows[] = {
        {"udp", [&](int ms) { return std::make_unique<TDataFetcher>(host, 16010, "udp", ms); },
         [](TDataFetcher &f) { return !f.UdpGetText("FB__rb2410__00").empty(); }},
        {"tcp", [&](int ms) { return std::make_unique<TDataFetcher>(host, 10051, "tcp", ms); },
         [](TDataFetcher &f) { return f.TcpGetStream("02___x").has_value(); }},
        {"http", [](int ms) { return std::make_unique<TDataFetcher>("", 0, "http", ms); },
         [&](TDataFetcher &f) { return f.HttpGetStream("http://" + host + ":10070/x").has_value(); }},
    };
    for (const auto &r : rows) {
        auto fetcher = r.make(20000);
        std::atomic<bool> entered{false}, gotData{false};
        TWorkerThread worker([&](TWorkerThread &) {
            entered = true;
            gotData = r.request(*fetcher);
        });
        worker.Start();
        while (!entered)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto t = Clock::now();
        worker.TerminateAndWait();
        EXPECT_LT(msSince(t), 200) << r.name;
        EXPECT_FALSE(gotData) << r.name;

        auto quick = r.make(1000);
        t = Clock::now();
        EXPECT_FALSE(r.request(*quick)) << r.name;
        EXPECT_LT(msSince(t), 5000) << r.name << ": the look-up is bounded by the time-out";
    }
}

TEST(FetcherCancel, CancelEndsARequestOffAnyWorker)
{
    ScriptedTcpServer tcp(ScriptedTcpServer::silent());
    SilentUdpServer udp;
    for (const PendingCase &c : pendingCases()) {
        auto fetcher = c.make(tcp.port(), udp.port());
        std::atomic<bool> returned{false};
        std::thread plain([&] {
            c.request(*fetcher);
            returned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_FALSE(returned) << c.name;
        auto t = Clock::now();
        fetcher->Cancel();
        plain.join();
        EXPECT_LT(msSince(t), 100) << c.name;
        // Cancelled stays cancelled until reset, so a request that starts just after Cancel ends too.
        t = Clock::now();
        EXPECT_FALSE(c.request(*fetcher)) << c.name;
        EXPECT_LT(msSince(t), 50) << c.name;
        fetcher->ResetCancel();
        EXPECT_FALSE(fetcher->Cancelled());
    }
}

TEST(FetcherCancel, AWorkerQueuedBehindAnotherRequestStopsAtOnce)
{
    // Two threads share one fetcher: the second waits for the first's request and must still stop promptly.
    ScriptedTcpServer tcp(ScriptedTcpServer::silent());
    TDataFetcher shared("127.0.0.1", tcp.port(), "tcp", 20000);
    std::atomic<bool> firstIn{false};
    TWorkerThread first([&](TWorkerThread &) {
        firstIn = true;
        shared.TcpGetStream("02___a");
    });
    first.Start();
    while (!firstIn)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    TWorkerThread second([&](TWorkerThread &) { shared.TcpGetStream("02___b"); });
    second.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto t = Clock::now();
    second.TerminateAndWait();
    EXPECT_LT(msSince(t), 100);
    t = Clock::now();
    first.TerminateAndWait();
    EXPECT_LT(msSince(t), 100);
}

} // namespace

namespace {

// A min1 bulk file of one block: stored as one bar series if the body were taken.
std::string bulkBody()
{
    return vtdata::deflateText("2407010901,3500,3510,3490,3505,100,2000,1,1,1,1\r\n"
                               "2407010902,3505,3512,3500,3508,120,2010,1,1,1,1\r\n{{}}rb2410\r\n");
}

TEST(HttpFraming, AmbiguousFramingIsRefusedAndStoresNothing)
{
    const std::string z = bulkBody();
    const std::string n = std::to_string(z.size());
    auto chunked = [&](const std::string &sizeLine) { return sizeLine + "\r\n" + z + "\r\n0\r\n\r\n"; };
    std::ostringstream hex;
    hex << std::hex << z.size();
    struct Case {
        const char *name;
        std::string reply;
        bool taken;
    } cases[] = {
        {"one length", "HTTP/1.1 200 OK\r\nContent-Length: " + n + "\r\n\r\n" + z, true},
        {"a list of equal lengths", "HTTP/1.1 200 OK\r\nContent-Length: " + n + ", " + n + "\r\n\r\n" + z, true},
        {"plain chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(hex.str()), true},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: " + n + "\r\n\r\n" + z, false},
        {"differing lengths in one list", "HTTP/1.1 200 OK\r\nContent-Length: 3, " + n + "\r\n\r\n" + z, false},
        {"digits then letters", "HTTP/1.1 200 OK\r\nContent-Length: " + n + "abc\r\n\r\n" + z, false},
        {"a signed length", "HTTP/1.1 200 OK\r\nContent-Length: +" + n + "\r\n\r\n" + z, false},
        {"an empty length", "HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\n" + z, false},
        {"a length beside chunked",
         "HTTP/1.1 200 OK\r\nContent-Length: " + n + "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(hex.str()), false},
        {"chunked beside a length",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: " + n + "\r\n\r\n" + chunked(hex.str()), false},
        {"a coding other than chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + chunked(hex.str()), false},
        {"an oversized chunk size",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\n" + z + "\r\n0\r\n\r\n", false},
        {"a length beyond the body cap", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n" + z, false},
        // The library reads a first line that starts "HTTP/" and does not parse as an HTTP/1.0 200,
        // the reply after it as its body.
        {"a status line that does not parse",
         "HTTP/$.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: " + n + "\r\n\r\n" + z, false},
        // A folded line is a field of its own to the library, which reads no length there.
        {"a length on a folded line", "HTTP/1.1 200 OK\r\nX-Id: 1\r\n Content-Length: 3\r\n\r\n" + z, false},
        // A line that starts with CR ends the headers to the library: the rest is its body.
        {"a stray CR", "HTTP/1.1 200 OK\r\n\rX-Id: 1\r\nContent-Length: " + n + "\r\n\r\n" + z, false},
    };
    for (const Case &c : cases) {
        ScriptedTcpServer server(ScriptedTcpServer::reply(c.reply));
        TDataFetcher f("placeholder", 10070, "http", 2000);
        EXPECT_EQ(f.HttpGetStream(server.url()).has_value(), c.taken) << c.name;

        // Through the bulk loader: a refused reply leaves the store as it was.
        TMainData d;
        d.FileHost = "127.0.0.1:" + std::to_string(server.port());
        MakeDataFetcher(d.DataHttpClient, "placeholder", 10070, "http", 2000);
        BC_All_Data_HTTP(d, "min1");
        const bool stored = d.BarStore.count("rb2410") && d.BarStore.at("rb2410").count("min1") &&
                            d.BarStore.at("rb2410").at("min1").size() == 2;
        EXPECT_EQ(stored, c.taken) << c.name;
    }
}

// One byte a second: every read is well within the read time-out, the whole request is not.
TEST(TransferBounds, TricklingServersFailWithinTheBounds)
{
    const std::string z = bulkBody();
    struct Case {
        const char *name;
        bool http;
        std::string head, tail;
        int wholeMs, lowSpeedWindowMs;
        int expectMs; // the bound that should end it
    } cases[] = {
        {"tcp body, whole-request bound", false, std::to_string(z.size()) + "\r\n", z, 2000, 0, 2000},
        {"http body, whole-request bound", true,
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(z.size()) + "\r\n\r\n", z, 2000, 0, 2000},
        {"http headers, whole-request bound", true, "",
         "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(100, 'a') + "\r\n\r\n", 2000, 0, 2000},
        {"tcp body, low-speed bound", false, std::to_string(z.size()) + "\r\n", z, 60000, 1000, 1000},
        {"http body, low-speed bound", true,
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(z.size()) + "\r\n\r\n", z, 60000, 1000, 1000},
    };
    std::vector<std::thread> runs;
    std::vector<long long> took(std::size(cases));
    std::vector<int> gotData(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        runs.emplace_back([&, i] {
            const Case &c = cases[i];
            ScriptedTcpServer server(ScriptedTcpServer::trickle(c.head, c.tail, 1000));
            // A read time-out longer than any bound here, so only the bound under test can end it.
            TDataFetcher f("127.0.0.1", server.port(), c.http ? "http" : "tcp", 3000);
            TDataFetcher::Limits limits;
            limits.wholeRequestMs = c.wholeMs;
            limits.lowSpeedWindowMs = c.lowSpeedWindowMs;
            limits.lowSpeedBytesPerSecond = 100;
            f.SetLimits(limits);
            auto t = Clock::now();
            gotData[i] = c.http ? f.HttpGetStream(server.url()).has_value() : f.TcpGetStream("02___x").has_value();
            took[i] = msSince(t);
        });
    }
    for (auto &t : runs)
        t.join();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FALSE(gotData[i]) << cases[i].name;
        EXPECT_GE(took[i], cases[i].expectMs - 100) << cases[i].name;
        EXPECT_LT(took[i], cases[i].expectMs + 1200) << cases[i].name;
    }
}

} // namespace

namespace {

// The Parts' read time-out still ends a reply that never comes.
TEST(TransferBounds, ReadTimeOutEndsASilentReply)
{
    ScriptedTcpServer silent(ScriptedTcpServer::silent());
    TDataFetcher http("placeholder", 10070, "http", 600);
    auto t = Clock::now();
    EXPECT_FALSE(http.HttpGetStream(silent.url()));
    EXPECT_GE(msSince(t), 500);
    EXPECT_LT(msSince(t), 1500);
    TDataFetcher tcp("127.0.0.1", silent.port(), "tcp", 600);
    t = Clock::now();
    EXPECT_EQ(tcp.TcpGetStream("02___x"), std::optional<std::string>("")); // 1,000 ms + the read time-out
    EXPECT_GE(msSince(t), 1500);
    EXPECT_LT(msSince(t), 2500);
}

} // namespace
