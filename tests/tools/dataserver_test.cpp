// The local data server under stuck clients: idle connections are closed and never count, a
// bounded number of requests is served at once, and a reply that a client does not read is
// dropped after the send time-out.
#include "data/Datafetcher.h"
#include "tools/dataserver/Dataserver.h"
#include "tests/support/Spin.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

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
        EXPECT_EQ(http.HttpGetText("http://127.0.0.1:" + std::to_string(server->httpPort()) + "/userdata/small.txt"),
                  "small");
        // The newest idle connection is closed after the idle time (the older ones before it).
        EXPECT_TRUE(closedWithin(idle.back(), 3000)) << "closed after the idle time";
        EXPECT_TRUE(vttest::spinUntil([&] { return server->waiting() == 0; }, 3000)) << server->waiting();
        for (int fd : idle)
            ::close(fd);
    }
}

TEST_F(DataServerBounds, AReplyTheClientDoesNotReadIsDroppedAfterTheSendTimeOut)
{
    for (int i = 0; i < 3; ++i) {
        int fd = connectTo(server->tcpPort());
        ASSERT_GE(fd, 0);
        const std::string request = "02___userdata___big.bin\r\n";
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        fds.push_back(fd); // and never read
    }
    ASSERT_TRUE(vttest::spinUntil([&] { return server->connections() == 3; }, 2000));
    // Each stuck reply ends within the send time-out, freeing its connection for others.
    EXPECT_TRUE(vttest::spinUntil([&] { return server->connections() == 0; }, 8000)) << server->connections();
    const int next = connectTo(server->tcpPort());
    ASSERT_GE(next, 0);
    EXPECT_FALSE(closedWithin(next, 200)) << "served again once the stuck clients were dropped";
    ::close(next);
}

} // namespace
