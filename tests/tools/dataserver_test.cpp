// The local data server under stuck clients: idle connections are closed and never count, a
// bounded number of requests is served at once, and a reply that a client does not read is
// dropped after the send time-out.
#include "data/Datafetcher.h"
#include "tools/dataserver/Dataserver.h"
#include "tests/support/Spin.h"
#include "tools/demodata/Demodata.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

int connectTo(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A small receive buffer, so a reply the client does not read fills the pipe quickly.
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the server closed the connection within ms.
bool closedWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return false;
    char c;
    return ::recv(fd, &c, 1, MSG_PEEK) == 0;
}

class DataServerBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const std::string root = dir.path().toStdString();
        fs::create_directories(root + "/userdata");
        std::ofstream(root + "/userdata/big.bin", std::ios::binary) << std::string(size_t(6) << 20, 'x');
        // A prepared data file: sent from the file itself, not from a copy in memory.
        std::ofstream(root + "/userdata/big.cps", std::ios::binary) << std::string(size_t(6) << 20, 'y');
        std::ofstream(root + "/userdata/small.txt", std::ios::binary) << "small";
        dataserver::Options opt;
        opt.root = root;
        opt.httpPort = opt.tcpPort = opt.udpPort = 0;
        opt.maxConnections = 3;
        opt.sendStallMs = 300;
        opt.sendWholeMs = 1000;
        opt.idleCloseMs = 500;
        opt.maxWaiting = 256;
        server = std::make_unique<dataserver::DataServer>(opt);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
    }
    void TearDown() override
    {
        for (int fd : fds)
            ::close(fd);
    }

    QTemporaryDir dir;
    std::unique_ptr<dataserver::DataServer> server;
    std::vector<int> fds;
};

TEST_F(DataServerBounds, RequestsBeyondTheBoundBeingServedAreClosedAtOnce)
{
    dataserver::Faults stall;
    stall.tcpStallMs = 5000; // each served request holds its connection
    server->setFaults(stall);
    for (int i = 0; i < 3; ++i) {
        fds.push_back(connectTo(server->tcpPort()));
        ASSERT_GE(fds.back(), 0);
        const std::string request = "02___userdata___small.txt\r\n";
        ASSERT_EQ(::send(fds.back(), request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    }
    ASSERT_TRUE(vttest::spinUntil([&] { return server->connections() == 3; }, 2000));
    const int extra = connectTo(server->httpPort());
    ASSERT_GE(extra, 0);
    const std::string get = "GET /userdata/small.txt HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(extra, get.data(), get.size(), MSG_NOSIGNAL), ssize_t(get.size()));
    EXPECT_TRUE(closedWithin(extra, 1000)) << "a fourth request is not served";
    ::close(extra);
    EXPECT_EQ(server->connections(), 3);
    server->setFaults({});
}

// Connections that never send a request, each row a way to open them: none counts as served, none
// keeps a client out, and each is closed within the idle time.
TEST_F(DataServerBounds, IdleConnectionsNeitherCountNorLockClientsOut)
{
    enum class To { Both, Http, Tcp };
    const struct {
        const char *name;
        int count;
        To to;
        const char *sent; // what each sends before going quiet
    } rows[] = {
        {"a thousand silent connections", 1000, To::Both, ""},
        {"half an HTTP request each", 40, To::Http, "GET /userdata/small.txt HTTP/1.1\r\n"},
        {"a TCP request without its end", 40, To::Tcp, "02___userdata___small.txt"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<int> idle;
        for (int i = 0; i < r.count; ++i) {
            const bool http = r.to == To::Http || (r.to == To::Both && i % 2);
            const int fd = connectTo(http ? server->httpPort() : server->tcpPort());
            ASSERT_GE(fd, 0) << i;
            if (*r.sent)
                ::send(fd, r.sent, std::strlen(r.sent), MSG_NOSIGNAL);
            idle.push_back(fd);
        }
        EXPECT_EQ(server->connections(), 0) << "idle connections are not being served";
        // A client still gets its files over both transports.
        TDataFetcher tcp("127.0.0.1", server->tcpPort(), "tcp", 2000);
        EXPECT_EQ(tcp.TcpGetStream("02___userdata___small.txt").value_or("(failed)"), "small");
        TDataFetcher http("127.0.0.1", 0, "http", 2000);
        EXPECT_EQ(http.HttpGetText("http://127.0.0.1:" + std::to_string(server->httpPort()) + "/userdata/small.txt"), "small");
        // The newest idle connection is closed after the idle time (the older ones before it).
        EXPECT_TRUE(closedWithin(idle.back(), 3000)) << "closed after the idle time";
        EXPECT_TRUE(vttest::spinUntil([&] { return server->waiting() == 0; }, 3000)) << server->waiting();
        for (int fd : idle)
            ::close(fd);
    }
}

// Over both transports, for a body in memory and for a prepared file sent from the file itself.
TEST_F(DataServerBounds, AReplyTheClientDoesNotReadIsDroppedAfterTheSendTimeOut)
{
    const struct {
        const char *name;
        bool http;
        const char *file;
    } rows[] = {
        {"TCP, a file read into memory", false, "big.bin"},
        {"TCP, a prepared file", false, "big.cps"},
        {"HTTP, a prepared file", true, "big.cps"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<int> stuck;
        for (int i = 0; i < 3; ++i) {
            int fd = connectTo(r.http ? server->httpPort() : server->tcpPort());
            ASSERT_GE(fd, 0);
            const std::string request = r.http ? "GET /userdata/" + std::string(r.file) + " HTTP/1.1\r\nHost: x\r\n\r\n"
                                               : "02___userdata___" + std::string(r.file) + "\r\n";
            ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
            stuck.push_back(fd); // and never read
        }
        ASSERT_TRUE(vttest::spinUntil([&] { return server->connections() == 3; }, 2000));
        // Each stuck reply ends within the send time-out, freeing its connection for others.
        EXPECT_TRUE(vttest::spinUntil([&] { return server->connections() == 0; }, 8000)) << server->connections();
        const int next = connectTo(server->tcpPort());
        ASSERT_GE(next, 0);
        EXPECT_FALSE(closedWithin(next, 200)) << "served again once the stuck clients were dropped";
        ::close(next);
        for (int fd : stuck)
            ::close(fd);
    }
}

// Reads what the server sends on fd until it closes the connection (at most 10 s).
std::string readToClose(int fd)
{
    std::string got;
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return got + "(stalled)";
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return got;
        got.append(buf, size_t(n));
    }
}

// A prepared file is sent from the file as it was when its reply began: a new file put in its
// place meanwhile (as the live market rebuilds the bulk files) reaches the next request only, and
// the reply in flight still ends whole, over HTTP and TCP.
TEST_F(DataServerBounds, APreparedFileReplacedWhileSentEndsWholeAndTheNextRequestGetsTheNewOne)
{
    const std::string root = dir.path().toStdString();
    std::string before(size_t(3) << 20, 'a'), after(size_t(2) << 20, 'b');
    for (size_t i = 0; i < before.size(); i += 4099)
        before[i] = char('0' + i % 10); // not one byte over and over: a shifted copy would show
    const auto put = [&](const std::string &bytes) {
        std::ofstream(root + "/userdata/bulk.cps.new", std::ios::binary) << bytes;
        fs::rename(root + "/userdata/bulk.cps.new", root + "/userdata/bulk.cps");
    };
    const struct {
        const char *name;
        bool http;
    } rows[] = {{"HTTP", true}, {"TCP", false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        put(before);
        const auto ask = [&] {
            const int fd = connectTo(r.http ? server->httpPort() : server->tcpPort());
            const std::string request = r.http ? "GET /userdata/bulk.cps HTTP/1.1\r\nHost: x\r\n\r\n"
                                               : "02___userdata___bulk.cps\r\n";
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            return fd;
        };
        const int fd = ask();
        ASSERT_GE(fd, 0);
        // The reply has begun (its first bytes are here) before the file is replaced.
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        put(after);
        const std::string got = readToClose(fd);
        ::close(fd);
        const size_t bodyAt = got.find(r.http ? "\r\n\r\n" : "\r\n");
        ASSERT_NE(bodyAt, std::string::npos);
        EXPECT_TRUE(got.substr(bodyAt + (r.http ? 4 : 2)) == before) << got.size() << " bytes";
        const int next = ask();
        const std::string again = readToClose(next);
        ::close(next);
        EXPECT_TRUE(again.ends_with(after) && again.size() < after.size() + 200) << again.size() << " bytes";
    }
}

// The data server program stood still (stopped, as in an outage) while clients asked for a
// prepared file and gave up on it (their read time-out), then goes on: the replies to the clients
// that left end alone, and the program serves the next requests whole over both transports.
TEST(DataServerProgram, ServesAgainAfterStandingStillWhileClientsGaveUp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    fs::create_directories(root + "/userdata");
    // Larger than what a socket takes at once: a reply to a client gone takes more than one send.
    std::string bulk(size_t(8) << 20, 'z');
    for (size_t i = 0; i < bulk.size(); i += 4093)
        bulk[i] = char('0' + i % 10);
    std::ofstream(root + "/userdata/bulk.cps", std::ios::binary) << bulk;
    QProcess server;
    server.start(VT_DATASERVER_EXE, {"--root", dir.path(), "--http-port", "0", "--tcp-port", "0", "--udp-port", "0"});
    ASSERT_TRUE(server.waitForReadyRead(20000));
    const auto ports = QRegularExpression("http (\\d+) tcp (\\d+)").match(QString::fromLocal8Bit(server.readLine()));
    ASSERT_TRUE(ports.hasMatch());
    const int httpPort = ports.captured(1).toInt(), tcpPort = ports.captured(2).toInt();
    const std::string url = "http://127.0.0.1:" + std::to_string(httpPort) + "/userdata/bulk.cps";
    TDataFetcher http("127.0.0.1", 0, "http", 5000), tcp("127.0.0.1", tcpPort, "tcp", 5000);
    ASSERT_TRUE(http.HttpGetStream(url) == bulk) << "served before the stop";

    ::kill(pid_t(server.processId()), SIGSTOP);
    // The system takes the connections and their requests meanwhile; the clients give up on them.
    std::vector<int> gaveUp;
    for (int i = 0; i < 6; ++i) {
        const bool overHttp = i % 2;
        const int fd = connectTo(overHttp ? httpPort : tcpPort);
        ASSERT_GE(fd, 0);
        const std::string request = overHttp ? "GET /userdata/bulk.cps HTTP/1.1\r\nHost: x\r\n\r\n"
                                             : "02___userdata___bulk.cps\r\n";
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        gaveUp.push_back(fd);
    }
    for (int fd : gaveUp)
        ::close(fd);
    ::kill(pid_t(server.processId()), SIGCONT);

    // The replies to the clients that left have been tried by the time these are served.
    EXPECT_TRUE(tcp.TcpGetStream("02___userdata___bulk.cps") == bulk) << "TCP after the stop";
    EXPECT_TRUE(http.HttpGetStream(url) == bulk) << "HTTP after the stop";
    EXPECT_FALSE(server.waitForFinished(300))
        << "the program ended, exit status " << server.exitStatus() << " code " << server.exitCode();
    EXPECT_TRUE(http.HttpGetStream(url) == bulk) << "HTTP a moment later";
    server.terminate();
    server.waitForFinished(10000);
}

} // namespace

namespace {

// A client that asks for a file and then reads it slowly (a trickle, as over a poor line), so its
// reply is being served the whole time.
class SlowReader {
public:
    SlowReader(int port, bool http, const std::string &file)
    {
        fd_ = connectTo(port);
        const std::string request = http ? "GET /userdata/" + file + " HTTP/1.1\r\nHost: x\r\n\r\n"
                                         : "02___userdata___" + file + "\r\n";
        if (fd_ >= 0)
            ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
        thread_ = std::thread([this] {
            char buf[1024];
            while (!stop_ && ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
    }
    ~SlowReader()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    bool connected() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

// The live market keeps its clock while clients take large files over HTTP and TCP, and while it
// rebuilds its bulk files (which takes a minute at the size of a large market; the fault stands
// for that): the quotes it serves move with every minute it steps, never standing for seconds.
TEST(LiveMarketClock, QuotesMoveWhileLargeFilesAreServedAndTheBulkFilesAreRebuilt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    demo::Options o;
    o.maxContracts = 6;
    o.days = 1;
    o.historyDays = 5;
    std::string error;
    ASSERT_TRUE(demo::writeDemoData(root, o, nullptr, &error)) << error;
    std::string big(size_t(32) << 20, 'q');
    for (size_t i = 0; i < big.size(); i += 4093)
        big[i] = char('0' + i % 10);
    std::ofstream(root + "/userdata/bc/big_all.cps", std::ios::binary) << big;

    dataserver::Options so;
    so.root = root;
    so.httpPort = so.tcpPort = so.udpPort = 0;
    so.live = true;
    so.liveIntervalMs = 100;
    so.liveBulkEvery = 2;
    so.faults.bulkRebuildMs = 3000;
    so.sendStallMs = 30000; // the slow readers stay served
    dataserver::DataServer server(so);
    ASSERT_TRUE(server.start(&error)) << error;
    const SlowReader overHttp(server.httpPort(), true, "bc/big_all.cps"),
        overTcp(server.tcpPort(), false, "bc___big_all.cps");
    ASSERT_TRUE(overHttp.connected() && overTcp.connected());
    ASSERT_TRUE(vttest::spinUntil([&] { return server.connections() == 2; }, 3000));

    // The whole market's quotes as a client asks for them (the second tick file, whose volumes grow with every minute a contract trades).
    const auto quotes = [&] { return server.udpReply("YSFILE__0__0__0__0__userdata//bc//bctick2.cps").value_or(""); };
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto changed = start;
    std::string seen = quotes();
    long longestMs = 0;
    int moves = 0;
    while (Clock::now() - start < std::chrono::seconds(6)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string now = quotes();
        const auto at = Clock::now();
        if (now != seen) {
            seen = now;
            ++moves;
            changed = at;
        }
        longestMs = std::max(longestMs, long(std::chrono::duration_cast<std::chrono::milliseconds>(at - changed).count()));
    }
    EXPECT_EQ(server.connections(), 2) << "both files were being served the whole time";
    EXPECT_LT(longestMs, 1500) << "the quotes stood still that long; they moved " << moves << " times in 6 s";
    EXPECT_GE(moves, 10);
}
