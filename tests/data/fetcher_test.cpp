// The data-server client over each transport, against the local data server on loopback.
#include "common/Codetable.h"
#include "data/Datafetcher.h"
#include "data/Httptransfer.h"
#include "data/Inflate.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "tests/support/Files.h"
#include "tests/support/TestServers.h"
#include "tools/dataserver/Dataserver.h"

#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The error log pointed at a scratch file for one test (the default again after it), read back.
class ScratchLog {
public:
    ScratchLog() { vt::setErrorLogPath(path_); }
    ~ScratchLog() { vt::setErrorLogPath({}); }
    ScratchLog(const ScratchLog &) = delete;
    ScratchLog &operator=(const ScratchLog &) = delete;
    std::string text() const
    {
        std::ifstream f(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    void clear() const { std::remove(path_.c_str()); }

private:
    QTemporaryDir dir_;
    const std::string path_ = dir_.path().toStdString() + "/error.log";
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/root";
        ASSERT_TRUE(vttest::writeFile(root + "/userdata/bc/small.cps", vtdata::deflateText("hello,world\n")));
        ASSERT_TRUE(vttest::writeFile(root + "/userdata/plain.txt", "0123456789ab"));
        ASSERT_TRUE(vttest::writeFile(root + "/userdata/big.bin", std::string(8193, 'x')));
        ASSERT_TRUE(vttest::writeFile(root + "/userdata/exact.bin", std::string(8192, 'y')));
        ASSERT_TRUE(vttest::writeFile(
            root + "/userdata/min1/rb2410.min",
            "2407010901,1,2,1,1,1,1,1,1,1,1\n2407010902,1,2,1,1,1,1,1,1,1,1\n2407010903,1,2,1,1,1,1,1,1,1,1\n"));
        ASSERT_TRUE(vttest::writeFile(root + "/userdata/fb/rb2410.txt", "000001__sc,rb2410,2024-07-01 14:59:58.500,1"));
        ASSERT_TRUE(vttest::writeFile(dir.path().toStdString() + "/secret.txt", "outside"));
        fs::create_symlink(dir.path().toStdString() + "/secret.txt", root + "/userdata/link.txt");
        dataserver::Options opt;
        opt.root = root;
        opt.httpPort = opt.tcpPort = opt.udpPort = 0;
        opt.redirects["/moved"] = "/userdata/plain.txt";
        opt.redirects["/loop"] = "/loop";
        opt.redirects["/moved-whole"] = "http://{self}/userdata/bc/small.cps";
        opt.redirects["/hop1"] = "/hop2";
        opt.redirects["/hop2"] = "/hop3";
        opt.redirects["/hop3"] = "/userdata/plain.txt"; // /hop1: three redirects, the most followed
        opt.redirects["/hop0"] = "/hop1";               // four: one too many
        opt.redirects["/to-missing"] = "/userdata/none.txt";
        opt.redirects["/ping"] = "/pong";
        opt.redirects["/pong"] = "/ping";
        opt.redirects["/other-port"] = "http://127.0.0.1:1/userdata/plain.txt";
        opt.redirects["/other-host"] = "http://localhost:1/userdata/plain.txt";
        opt.redirects["/other-scheme"] = "https://{self}/userdata/plain.txt";
        opt.redirects["/other-file-scheme"] = "file:///etc/passwd";
        server = std::make_unique<dataserver::DataServer>(opt);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
    }
    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(server->httpPort()) + path;
    }
    TDataFetcher udp(int timeoutMs = 2000) const
    {
        return TDataFetcher("127.0.0.1", server->udpPort(), "udp", timeoutMs);
    }
    TDataFetcher tcp(int timeoutMs = 2000) const
    {
        return TDataFetcher("127.0.0.1", server->tcpPort(), "tcp", timeoutMs);
    }

    QTemporaryDir dir;
    std::string root;
    std::unique_ptr<dataserver::DataServer> server;
};

TEST_F(ServerTest, HttpTextStreamStatusAndRedirects)
{
    TDataFetcher http("placeholder", 10070, "http", 2000);
    EXPECT_EQ(http.HttpGetText(url("/userdata/plain.txt")), "0123456789ab");
    EXPECT_EQ(http.HttpGetAnsiText(url("/userdata/plain.txt")), "0123456789ab");
    auto stream = http.HttpGetStream(url("/userdata/bc/small.cps"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(vtdata::inflateCapped(*stream).value_or(""), "hello,world\n");
    EXPECT_EQ(http.HttpGetText(url("/userdata/none.txt")), "");
    EXPECT_FALSE(http.HttpGetStream(url("/userdata/none.txt")));
    EXPECT_EQ(http.HttpGetAnsiText(url("/userdata/none.txt")), "");

    // A redirect to a file of the same server (same host and port, plain HTTP) is followed, up to
    // three hops, by every kind of call, the streamed one included.
    for (const char *path : {"/moved", "/hop1"}) {
        EXPECT_EQ(http.HttpGetText(url(path)), "0123456789ab") << path;
        EXPECT_EQ(http.HttpGetAnsiText(url(path)), "0123456789ab") << path;
        EXPECT_EQ(http.HttpGetStream(url(path)).value_or(""), "0123456789ab") << path;
    }
    stream = http.HttpGetStream(url("/moved-whole"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(vtdata::inflateCapped(*stream).value_or(""), "hello,world\n");
    std::string piecewise;
    EXPECT_TRUE(http.HttpGetStreamInto(url("/moved-whole"), [&](std::string_view piece, size_t) {
        piecewise.append(piece);
        return true;
    }));
    EXPECT_EQ(vtdata::inflateCapped(piecewise).value_or(""), "hello,world\n");
    EXPECT_EQ(http.HttpGetAnsiText(url("/to-missing")), "") << "followed to a 404, which reads as no file";

    // One to another scheme, a loop, or one hop too many is refused: each call fails, the text
    // call with the target in its error.
    const struct {
        const char *path, *target;
    } refused[] = {
        {"/loop", "/loop"},
        {"/ping", "/ping"},               // /ping -> /pong -> /ping: back where it has been
        {"/hop0", "/userdata/plain.txt"}, // the fourth hop, /hop3 -> plain.txt, is not taken
        {"/other-scheme", nullptr},
        {"/other-file-scheme", "file:///etc/passwd"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(http.HttpGetText(url(r.path)), "");
        EXPECT_FALSE(http.HttpGetStream(url(r.path)));
        try {
            http.HttpGetAnsiText(url(r.path));
            ADD_FAILURE() << "a redirect read as a reply";
        } catch (const TFetchError &e) {
            EXPECT_NE(std::string(e.what()).find("redirect refused (302): "), std::string::npos) << e.what();
            if (r.target) {
                const std::string target = r.target[0] == '/' ? url(r.target) : std::string(r.target);
                EXPECT_NE(std::string(e.what()).find(" -> " + target), std::string::npos) << e.what();
            }
        }
    }
    // One to another host or port is followed: where nothing listens, the call fails as a request
    // that found no server, not as a refused redirect.
    for (const char *path : {"/other-port", "/other-host"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(http.HttpGetText(url(path)), "");
        EXPECT_FALSE(http.HttpGetStream(url(path)));
        try {
            http.HttpGetAnsiText(url(path));
            ADD_FAILURE() << "no server there";
        } catch (const TFetchError &e) {
            EXPECT_EQ(std::string(e.what()).find("redirect refused"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(http.HttpGetAnsiText(url("/userdata/plain.txt")), "0123456789ab") << "the client serves on";
    // paths out of the root are refused
    EXPECT_FALSE(http.HttpGetStream(url("/../secret.txt")));
    EXPECT_FALSE(http.HttpGetStream(url("/userdata/%2e%2e/%2e%2e/secret.txt")));
    EXPECT_FALSE(http.HttpGetStream(url("/userdata/link.txt")));
}

// A file moved to a mirror: a redirect to a second server on another port (directly, or after a
// hop on the first server) is followed by every kind of call and serves the mirror's file; every
// hop is logged with where it went.
TEST_F(ServerTest, ARedirectToAnotherServerIsFollowedAndEveryHopLogged)
{
    const std::string mirrorRoot = dir.path().toStdString() + "/mirror";
    ASSERT_TRUE(vttest::writeFile(mirrorRoot + "/userdata/bc/small.cps", vtdata::deflateText("mirror,file\n")));
    dataserver::Options mo;
    mo.root = mirrorRoot;
    mo.httpPort = mo.tcpPort = mo.udpPort = 0;
    dataserver::DataServer mirror(mo);
    std::string error;
    ASSERT_TRUE(mirror.start(&error)) << error;
    const std::string mirrored = "http://127.0.0.1:" + std::to_string(mirror.httpPort()) + "/userdata/bc/small.cps";
    dataserver::Options fo;
    fo.root = root;
    fo.httpPort = fo.tcpPort = fo.udpPort = 0;
    fo.redirects["/userdata/bc/moved.cps"] = mirrored;
    fo.redirects["/userdata/bc/hop.cps"] = "/userdata/bc/moved.cps";
    dataserver::DataServer front(fo);
    ASSERT_TRUE(front.start(&error)) << error;
    const ScratchLog log;

    TDataFetcher http("placeholder", 10070, "http", 2000);
    const std::string frontUrl = "http://127.0.0.1:" + std::to_string(front.httpPort());
    for (const std::string path : {"/userdata/bc/moved.cps", "/userdata/bc/hop.cps"}) {
        SCOPED_TRACE(path);
        log.clear();
        const auto body = http.HttpGetStream(frontUrl + path);
        ASSERT_TRUE(body);
        EXPECT_EQ(vtdata::inflateCapped(*body).value_or(""), "mirror,file\n");
        EXPECT_EQ(http.HttpGetAnsiText(frontUrl + path), *body);
        EXPECT_EQ(http.HttpGetText(frontUrl + path), *body);
        std::string piecewise;
        EXPECT_TRUE(http.HttpGetStreamInto(frontUrl + path, [&](std::string_view piece, size_t) {
            piecewise.append(piece);
            return true;
        }));
        EXPECT_EQ(piecewise, *body);
        EXPECT_NE(log.text().find("redirect followed (302: " + frontUrl + "/userdata/bc/moved.cps -> " + mirrored + ")"),
                  std::string::npos)
            << log.text();
        EXPECT_EQ(log.text().find("redirect refused"), std::string::npos) << log.text();
    }
    EXPECT_NE(log.text().find("redirect followed (302: " + frontUrl + "/userdata/bc/hop.cps -> " + frontUrl +
                              "/userdata/bc/moved.cps)"),
              std::string::npos)
        << log.text();
}

// A loopback HTTP server whose answers are scripted per path, keeping every request it was sent:
// a path that redirects answers after a delay, a file's body may trickle.
class HopServer {
public:
    struct Answer {
        int afterMs = 0;      // before the status line
        std::string location; // a 302 there ("{self}": this server's host and port), else 200
        int byteGapMs = 0;    // the 10-byte body one byte at a time, this far apart (0: at once)
    };
    explicit HopServer(std::map<std::string, Answer> answers, const std::string &address = "127.0.0.1")
        : answers_(std::move(answers)),
          server_([this](int fd, const std::atomic<bool> &stop) { serve(fd, stop); }, address), address_(address)
    {
    }
    std::string url(const std::string &path) const { return server_.url(path); }
    std::string self() const { return address_ + ":" + std::to_string(server_.port()); }
    int port() const { return server_.port(); }
    int connections() const { return server_.connections(); }
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve(int fd, const std::atomic<bool> &stop)
    {
        const auto got = vttest::ScriptedTcpServer::readHead(fd, stop, 1000);
        if (!got || got->find("\r\n\r\n") == std::string::npos)
            return;
        const std::string &request = *got;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const std::string path = request.substr(4, request.find(' ', 4) - 4);
        const auto it = answers_.find(path);
        if (it == answers_.end()) {
            vttest::ScriptedTcpServer::send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        const Answer &a = it->second;
        if (!vttest::ScriptedTcpServer::pause(a.afterMs, stop))
            return;
        std::string location = a.location;
        if (const size_t at = location.find("{self}"); at != std::string::npos)
            location.replace(at, 6, self());
        const std::string body = "0123456789";
        std::string head = location.empty() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n";
        head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        if (a.byteGapMs == 0) {
            vttest::ScriptedTcpServer::send(fd, head + body);
            return;
        }
        vttest::ScriptedTcpServer::send(fd, head);
        for (char c : body)
            if (!vttest::ScriptedTcpServer::pause(a.byteGapMs, stop) ||
                !vttest::ScriptedTcpServer::send(fd, std::string_view(&c, 1)))
                return;
    }

    std::map<std::string, Answer> answers_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    vttest::ScriptedTcpServer server_;
    std::string address_;
};

// A redirect gives a request no new time: its hops share one whole-request deadline, and the wait
// for an answer counts on through every hop until the file's own reply begins. Three hops that
// each answered just within the time-out took four time-outs for the code table.
TEST(HttpRedirects, TheHopsOfARequestShareItsLimits)
{
    using Ms = std::chrono::milliseconds;
    struct Row {
        const char *name;
        int timeoutMs, wholeMs;              // the fetcher's time-out and whole-request bound (0: its default)
        std::vector<HopServer::Answer> hops; // the first path's answer, then each redirect's target's
        bool served;
        int mostMs; // the request ends by then, however it ends
    } rows[] = {
        {"one answer near the time-out", 1000, 0, {{600, "", 0}}, true, 1800},
        {"hops that answer within one time-out together",
         1500,
         0,
         {{150, "/h1", 0}, {150, "http://{self}/h2", 0}, {150, "", 0}},
         true,
         1400},
        {"three hops each answering within the time-out, together far beyond it",
         800,
         0,
         {{500, "/h1", 0}, {500, "/h2", 0}, {500, "/h3", 0}, {500, "", 0}},
         false,
         1600},
        {"hops whose bodies trickle past the whole-request bound", 2000, 1200, {{0, "/h1", 70}, {0, "/h2", 70}, {0, "", 70}}, false, 1900},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::map<std::string, HopServer::Answer> answers;
        for (size_t i = 0; i < r.hops.size(); ++i)
            answers["/h" + std::to_string(i)] = r.hops[i];
        HopServer server(answers);
        TDataFetcher http("placeholder", 10070, "http", r.timeoutMs);
        TDataFetcher::Limits limits;
        limits.wholeRequestMs = r.wholeMs;
        http.SetLimits(limits);
        const auto start = std::chrono::steady_clock::now();
        const auto body = http.HttpGetStream(server.url("/h0"));
        const auto took = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(body.has_value(), r.served) << took.count() << " ms";
        if (r.served) {
            EXPECT_EQ(body.value_or(""), "0123456789");
        }
        EXPECT_LT(took, Ms(r.mostMs));
    }
}

// A Location may carry a user and password: they are neither sent on (as Basic authentication) nor
// written to the log or an error text, which name the address without them.
TEST(HttpRedirects, CredentialsInALocationAreNeitherSentNorLogged)
{
    const ScratchLog log;
    HopServer server({{"/moved", {0, "http://reader:s3cret@{self}/file", 0}},
                      {"/moved-name-only", {0, "http://reader@{self}/file", 0}},
                      {"/elsewhere", {0, "https://reader:s3cret@{self}/file", 0}},
                      // no host before the path: read without the first user and password, the
                      // text after them names a second pair and this server
                      {"/no-host", {0, "http://reader:s3cret@/reader:s3cret@{self}/file", 0}},
                      {"/file", {0, "", 0}}});
    const std::string target = "http://" + server.self() + "/file";
    TDataFetcher http("placeholder", 10070, "http", 2000);

    for (const char *path : {"/moved", "/moved-name-only"}) {
        SCOPED_TRACE(path);
        log.clear();
        EXPECT_EQ(http.HttpGetStream(server.url(path)).value_or(""), "0123456789");
        const std::string followed = server.requests().back();
        EXPECT_EQ(followed.rfind("GET /file ", 0), 0u) << followed;
        std::string lower = followed;
        for (char &c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(lower.find("authorization"), std::string::npos) << followed;
        EXPECT_NE(log.text().find("redirect followed (302: " + server.url(path) + " -> " + target + ")"), std::string::npos)
            << log.text();
        EXPECT_EQ(log.text().find("reader"), std::string::npos) << log.text();
    }

    log.clear();
    try {
        http.HttpGetAnsiText(server.url("/elsewhere"));
        ADD_FAILURE() << "a redirect to another scheme read as a reply";
    } catch (const TFetchError &e) {
        EXPECT_NE(std::string(e.what()).find(" -> https://" + server.self() + "/file"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
    }
    EXPECT_NE(log.text().find("redirect refused (302): "), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("s3cret"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("reader"), std::string::npos) << log.text();

    // A Location whose host is missing reads as no URL: refused, and neither pair goes anywhere.
    log.clear();
    const size_t before = server.requests().size();
    EXPECT_FALSE(http.HttpGetStream(server.url("/no-host")));
    EXPECT_THROW(http.HttpGetAnsiText(server.url("/no-host")), TFetchError);
    const std::vector<std::string> sent = server.requests();
    for (size_t i = before; i < sent.size(); ++i) {
        std::string lower = sent[i];
        for (char &c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(lower.find("authorization"), std::string::npos) << sent[i];
        EXPECT_EQ(sent[i].rfind("GET /no-host ", 0), 0u) << "followed: " << sent[i];
    }
    EXPECT_NE(log.text().find("redirect refused (302): " + server.url("/no-host")), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("s3cret"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("reader"), std::string::npos) << log.text();
}

// A fetcher's later requests meet the same replies as its first: a header block with a folded line
// right after the status line, served on the second request of one fetcher, is refused like on a
// first one (on a handle reused from the earlier request the library read freed memory there).
TEST(HttpReplies, AFoldedHeaderLineOnALaterRequestIsRefused)
{
    const std::string plain = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789";
    const std::string folded = "HTTP/1.1 200 OK\r\n\tX: y\r\nContent-Length: 10\r\n\r\n0123456789";
    std::atomic<int> served{0};
    vttest::ScriptedTcpServer server([&](int fd, const std::atomic<bool> &) {
        vttest::ScriptedTcpServer::readRequest(fd);
        vttest::ScriptedTcpServer::send(fd, served++ % 2 == 0 ? plain : folded);
    });
    TDataFetcher http("placeholder", 10070, "http", 2000);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(http.HttpGetStream(server.url()).value_or(""), "0123456789");
        EXPECT_FALSE(http.HttpGetStream(server.url())) << "a folded line taken";
    }
}

// A reply refused for its status line or a header says which, in the failure its caller logs and
// tells (it read as a reader that declined a body: "its reader stopped it after 0 of the N bytes
// announced").
TEST(HttpReplies, AReplyRefusedForItsHeadersSaysWhatWasWrong)
{
    const std::string body = "Content-Length: 10\r\n\r\n0123456789";
    const struct {
        const char *name;
        std::string reply, cause;
    } rows[] = {
        {"a folded header line", "HTTP/1.1 200 OK\r\nX-Id: 1\r\n  2\r\n" + body, "a header line folded onto the one before"},
        {"a CR inside a header", "HTTP/1.1 200 OK\r\nX-Id: 1\r2\r\n" + body, "a CR or NUL inside a header line"},
        // The library refuses these itself, before the framing rules see them.
        {"a NUL inside a header",
         std::string("HTTP/1.1 200 OK\r\nX-Id: 1\0"
                     "2\r\n",
                     28) +
             body,
         "a status line or header the HTTP library refuses"},
        {"a status of letters", "HTTP/1.1 2OO OK\r\n" + body, "a status line or header the HTTP library refuses"},
        {"a status line of another protocol", "HTTP/$.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n" + body,
         "a status line that is not HTTP/1.0 or HTTP/1.1"},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n" + body, "a Content-Length that is not one plain number"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        vttest::ScriptedTcpServer server(vttest::ScriptedTcpServer::reply(r.reply));
        TDataFetcher http("placeholder", 10070, "http", 2000);
        THttpFailure failure;
        EXPECT_FALSE(http.HttpGetStreamInto(
            server.url(), [](std::string_view, size_t) { return true; }, {}, &failure));
        EXPECT_EQ(failure.fault, THttpFault::BadReply);
        EXPECT_NE(failure.text.find("a reply refused for its headers: " + r.cause), std::string::npos) << failure.text;
        EXPECT_EQ(failure.text.find("reader"), std::string::npos) << failure.text;
    }
}

// A server's header value that reaches the log through the transfer's line and again through the
// code table's, which logs the request's failure: the log, read as the GBK it is, names the same
// text on both lines.
TEST(HttpReplies, AServerHeaderValueReadsTheSameOnEveryLogLine)
{
    const std::string name = vt::gbk("代码表"); // a server's own text, GBK as narrow text is
    const struct {
        const char *header, *what;
        std::string reply;
    } rows[] = {
        {"Location", "redirect refused",
         "HTTP/1.1 302 Found\r\nLocation: https://mirror.example/" + name + "\r\nContent-Length: 0\r\n\r\n"},
        {"Content-Encoding", "content coding refused",
         "HTTP/1.1 200 OK\r\nContent-Encoding: x-" + name + "\r\nContent-Length: 3\r\n\r\nabc"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.header);
        QTemporaryDir dir;
        const ScratchLog scratch;
        vttest::ScriptedTcpServer server(vttest::ScriptedTcpServer::reply(r.reply));
        TDataFetcher http("placeholder", 10070, "http", 2000);
        EXPECT_FALSE(DownloadCodeTable([&] { return http.HttpGetAnsiText(server.url("/userdata/base/code2023.ini")); },
                                       dir.path().toStdString() + "/code2023.ini"));

        QStringDecoder gbk("GBK");
        const QString log = gbk.decode(QByteArray::fromStdString(scratch.text()));
        ASSERT_FALSE(gbk.hasError()) << "not GBK";
        const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        int naming = 0, refusals = 0;
        for (const QString &line : lines) {
            if (!line.contains(QLatin1String(r.what)))
                continue;
            ++refusals;
            naming += line.contains(QStringLiteral("代码表"));
        }
        EXPECT_EQ(refusals, 2) << log.toStdString();
        EXPECT_EQ(naming, refusals) << log.toStdString();
    }
}

// The addresses of the user's own machine and network, which a server elsewhere may not send the
// terminal to; an IPv4 address written as IPv6 counts as itself.
TEST(HttpRedirects, PrivateAddressesAreTheMachinesAndItsNetworks)
{
    const vtdata::PrivateNets nets;
    const struct {
        const char *address;
        bool isPrivate;
    } rows[] = {
        // clang-format off
        {"0.0.0.0", true},          {"127.0.0.1", true},       {"127.255.0.9", true},
        {"10.1.2.3", true},         {"172.16.0.1", true},      {"172.31.255.255", true},
        {"192.168.1.20", true},     {"169.254.169.254", true}, {"100.100.100.200", true},
        {"::", true},               {"::1", true},             {"fe80::1", true},
        {"fd12:3456::1", true},     {"::ffff:127.0.0.1", true}, {"::ffff:169.254.169.254", true},
        {"8.8.8.8", false},         {"172.32.0.1", false},     {"100.128.0.1", false},
        {"192.169.0.1", false},     {"2001:db8::1", false},    {"::ffff:8.8.8.8", false},
        {"not an address", false},
    };
    // clang-format on
    for (const auto &r : rows)
        EXPECT_EQ(nets.contains(std::string_view(r.address)), r.isPrivate) << r.address;
}

// A server on a public address may not send the terminal to this machine: a Location naming a
// loopback or unspecified address, or a host name that resolves to one, is refused before any
// connection is made, and the log names where it pointed. Here 127.0.0.2 stands for a public
// server, the machine's own addresses being 0.0.0.0 and 127.0.0.1.
TEST(HttpRedirects, AServerElsewhereCannotSendTheRequestToThisMachine)
{
    const ScratchLog log;
    HopServer own({{"/file", {0, "", 0}}});                 // on 127.0.0.1
    HopServer mirror({{"/file", {0, "", 0}}}, "127.0.0.2"); // elsewhere too
    const std::string port = std::to_string(own.port());
    const struct {
        const char *name;
        std::string location;
        bool followed;
        const char *address; // the one refused
    } rows[] = {
        {"a loopback address", "http://127.0.0.1:" + port + "/file", false, "127.0.0.1"},
        {"a host name that resolves to it", "http://localhost:" + port + "/file", false, "127.0.0.1"},
        {"the unspecified address", "http://0.0.0.0:" + port + "/file", false, "0.0.0.0"},
        {"another public server", mirror.url("/file"), true, nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        HopServer origin({{"/moved", {0, r.location, 0}}}, "127.0.0.2");
        TDataFetcher http("placeholder", 10070, "http", 2000);
        TDataFetcher::Limits limits;
        limits.privateNets = std::vector<std::string>{"0.0.0.0/8", "127.0.0.1/32", "::/128", "::1/128"};
        http.SetLimits(limits);
        log.clear();
        const int before = own.connections();
        EXPECT_EQ(http.HttpGetStream(origin.url("/moved")).has_value(), r.followed);
        EXPECT_EQ(own.connections(), before) << "connected to this machine";
        if (r.followed) {
            EXPECT_EQ(log.text().find("redirect refused"), std::string::npos) << log.text();
            continue;
        }
        const std::string refusal = "redirect refused (302): " + origin.url("/moved") + " -> " + r.location +
                                    " (from a server on a public address to this machine or its network: ";
        const size_t at = log.text().find(refusal);
        ASSERT_NE(at, std::string::npos) << log.text();
        EXPECT_NE(log.text().find(r.address, at + refusal.size()), std::string::npos) << log.text();
        EXPECT_EQ(log.text().find("redirect followed"), std::string::npos) << log.text();
        try {
            http.HttpGetAnsiText(origin.url("/moved"));
            ADD_FAILURE() << "refused redirect read as a reply";
        } catch (const TFetchError &e) {
            EXPECT_NE(std::string(e.what()).find(refusal), std::string::npos) << e.what();
        }
    }
}

// A server on a public address may not send the terminal to this machine's own interface
// addresses either, whatever range they lie in (a machine's public address is its own as much as
// 127.0.0.1). Here the ranges leave 127.0.0.1 out, 127.0.0.2 stands for a public server, and
// 127.0.0.1 is this machine's by its interface (lo) alone.
TEST(HttpRedirects, TheMachinesOwnInterfaceAddressesAreThisMachine)
{
    const std::vector<std::string> own = vtdata::InterfaceAddresses();
    ASSERT_NE(std::find(own.begin(), own.end(), "127.0.0.1"), own.end());
    const vtdata::PrivateNets nets;
    for (const std::string &address : own)
        EXPECT_TRUE(nets.contains(std::string_view(address))) << address << " is this machine's";

    const ScratchLog log;
    HopServer target({{"/file", {0, "", 0}}}); // on 127.0.0.1
    const std::string location = "http://127.0.0.1:" + std::to_string(target.port()) + "/file";
    HopServer origin({{"/moved", {0, location, 0}}}, "127.0.0.2");
    TDataFetcher http("placeholder", 10070, "http", 2000);
    TDataFetcher::Limits limits;
    limits.privateNets = std::vector<std::string>{"0.0.0.0/8", "::/128"};
    limits.ownAddresses = own;
    http.SetLimits(limits);
    THttpFailure failure;
    EXPECT_FALSE(http.HttpGetStreamInto(
        origin.url("/moved"), [](std::string_view, size_t) { return true; }, {}, &failure));
    EXPECT_EQ(target.connections(), 0) << "connected to this machine";
    EXPECT_EQ(failure.fault, THttpFault::Redirect);
    EXPECT_TRUE(failure.toThisMachine);
    EXPECT_NE(log.text().find("redirect refused (302): " + origin.url("/moved") + " -> " + location +
                              " (from a server on a public address to this machine or its network: 127.0.0.1)"),
              std::string::npos)
        << log.text();
}

TEST_F(ServerTest, HttpFailures)
{
    TDataFetcher http("placeholder", 10070, "http", 500);
    EXPECT_THROW(http.HttpGetAnsiText("http://127.0.0.1:1/x"), TFetchError);
    EXPECT_EQ(http.HttpGetText("http://127.0.0.1:1/x"), "");
    EXPECT_EQ(http.HttpGetText("ftp://127.0.0.1/x"), "");
    TDataFetcher wrong("placeholder", 10070, "HTTP", 500); // capitals: no client
    EXPECT_FALSE(wrong.HasHttpClient());
    EXPECT_FALSE(wrong.HttpGetStream(url("/userdata/plain.txt")));
    EXPECT_THROW(wrong.HttpGetAnsiText(url("/userdata/plain.txt")), TFetchError);
}

TEST_F(ServerTest, UdpRequests)
{
    TDataFetcher f = udp();
    std::string reply = f.UdpGetText("KCODE_MIN__rb2410__240701__1000__0902__userdata//min1//rb2410.min__other");
    EXPECT_EQ(reply, "2407010902,1,2,1,1,1,1,1,1,1,1\r\n2407010903,1,2,1,1,1,1,1,1,1,1\r\n_rb2410");
    EXPECT_NE(f.UdpGetText("FB__rb2410__00").find("rb2410"), std::string::npos);
    auto file = f.UdpGetStream("YSFILE__rb2310__0000__1000__0000__userdata//bc//small.cps__other");
    ASSERT_TRUE(file);
    EXPECT_EQ(vtdata::inflateCapped(*file).value_or(""), "hello,world\n");
    auto exact = f.UdpGetStream("YSFILE__rb2310__0000__1000__0000__userdata//exact.bin__other");
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), 8192u);
    EXPECT_FALSE(f.UdpGetStream("YSFILE__rb2310__0000__1000__0000__userdata//big.bin__other"));
    // requests that leave the root get no answer
    TDataFetcher quick = udp(300);
    EXPECT_FALSE(quick.UdpGetStream("YSFILE__x__0__1000__0__..//secret.txt__other"));
    EXPECT_FALSE(quick.UdpGetStream("YSFILE__x__0__1000__0__userdata//link.txt__other"));
}

TEST_F(ServerTest, UdpTimeoutAndStaleReply)
{
    // nothing listens on a closed socket's port
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    TDataFetcher none("127.0.0.1", ntohs(a.sin_port), "udp", 300);
    EXPECT_EQ(none.UdpGetText("TICK__rb2410"), "");

    // every reply late: the first request times out, and its late reply never answers the next
    dataserver::Faults late;
    late.udpDelayShare = 1;
    late.udpDelayMs = 400;
    server->setFaults(late);
    TDataFetcher f = udp(200);
    EXPECT_EQ(f.UdpGetText("FB__rb2410__00"), "");
    server->setFaults({});
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the late reply is on its way now
    EXPECT_EQ(f.UdpGetText("K_MIN__rb2410__240701__1000__0903__userdata//min1//rb2410.min__other"),
              "2407010903,1,2,1,1,1,1,1,1,1,1\r\n");

    dataserver::Faults drop;
    drop.udpDropShare = 1;
    server->setFaults(drop);
    EXPECT_EQ(f.UdpGetText("FB__rb2410__00"), "");
}

TEST_F(ServerTest, UdpReplyForAnotherContractIsDropped)
{
    ASSERT_TRUE(vttest::writeFile(root + "/userdata/fb/hc2410.txt", "000001__sc,rb2410,2024-07-01 14:59:58.500,1"));
    TDataFetcher f = udp();
    EXPECT_EQ(f.UdpGetText("FB__hc2410__00"), "");
}

TEST_F(ServerTest, TcpLengthPrefixedFiles)
{
    TDataFetcher f = tcp();
    auto body = f.TcpGetStream("02___userdata___plain.txt");
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, "0123456789ab");
    // two requests, two connections
    EXPECT_EQ(f.TcpGetStream("02___userdata___plain.txt").value_or(""), "0123456789ab");
    EXPECT_EQ(f.TcpGetStream("02___userdata___none.txt").value_or("x"), "");
    EXPECT_EQ(f.TcpGetStream("02___..___secret.txt").value_or("x"), "");

    dataserver::Faults cut;
    cut.tcpCutBody = true;
    server->setFaults(cut);
    EXPECT_FALSE(f.TcpGetStream("02___userdata___plain.txt")); // a short body is no data

    dataserver::Faults stall;
    stall.tcpStallMs = 1500;
    server->setFaults(stall);
    EXPECT_FALSE(tcp(300).TcpGetStream("02___userdata___plain.txt"));

    dataserver::Faults trickle;
    trickle.tcpTrickle = true;
    server->setFaults(trickle);
    TDataFetcher slow = tcp(1000);
    TDataFetcher::Limits limits;
    limits.wholeRequestMs = 500;
    slow.SetLimits(limits);
    // 12 bytes at 100 ms each: every read is within the time-out, the whole is not
    EXPECT_FALSE(slow.TcpGetStream("02___userdata___plain.txt"));
}

// A server that answers every connection with scripted bytes, then holds it open a while or closes.
class RawServer : public vttest::ScriptedTcpServer {
public:
    explicit RawServer(std::string reply, bool keepOpen = false, int holdMs = 700)
        : ScriptedTcpServer([reply, keepOpen, holdMs](int fd, const std::atomic<bool> &stop) {
              readRequest(fd);
              send(fd, reply);
              if (keepOpen)
                  pause(holdMs, stop);
          })
    {
    }
};

TEST(TcpReplies, LengthLineCases)
{
    struct Case {
        const char *name;
        std::string reply;
        bool keepOpen;
        std::optional<std::string> expect;
    } cases[] = {
        {"exact body", "12\r\n0123456789ab", false, "0123456789ab"},
        {"short body", "12\r\n0123456789a", false, std::nullopt},
        {"longer body is cut to the count", "12\r\n0123456789abcdefgh", false, "0123456789ab"},
        {"exact body on an open connection", "12\n0123456789ab", true, "0123456789ab"},
        {"empty length line", "\r\nabc", false, ""},
        {"letters", "twelve\r\nabc", false, ""},
        {"overlong length line", std::string(100, '9') + "\r\n", false, ""},
        {"closed before the length line", "", false, std::nullopt},
    };
    for (const Case &c : cases) {
        RawServer raw(c.reply, c.keepOpen);
        TDataFetcher f("127.0.0.1", raw.port(), "tcp", 500);
        EXPECT_EQ(f.TcpGetStream("02___x"), c.expect) << c.name;
    }
}

TEST(Timeouts, SilentServers)
{
    {
        // no length line within 1,000 ms plus the read time-out: the empty stream
        RawServer raw("", true, 1800);
        TDataFetcher f("127.0.0.1", raw.port(), "tcp", 200);
        EXPECT_EQ(f.TcpGetStream("02___x"), std::optional<std::string>(""));
    }
    {
        RawServer raw("", true, 1000);
        TDataFetcher f("placeholder", 10070, "http", 300);
        EXPECT_FALSE(f.HttpGetStream("http://127.0.0.1:" + std::to_string(raw.port()) + "/x"));
    }
    {
        RawServer raw("", true, 1000);
        TDataFetcher f("placeholder", 10070, "http", 300);
        EXPECT_THROW(f.HttpGetAnsiText("http://127.0.0.1:" + std::to_string(raw.port()) + "/x"), TFetchError);
    }
}

TEST(TcpReplies, HugeCountIsRefused)
{
    RawServer raw("99999999999\r\nabc");
    TDataFetcher f("127.0.0.1", raw.port(), "tcp", 500);
    EXPECT_FALSE(f.TcpGetStream("02___x"));
}

TEST(Fetchers, TransportAndFactory)
{
    std::unique_ptr<TDataFetcher> holder;
    MakeDataFetcher(holder, "127.0.0.1", 16010 + 65536, "udp", 2000);
    EXPECT_TRUE(holder->HasUdpClient());
    EXPECT_EQ(holder->Port(), 16010); // low 16 bits
    MakeDataFetcher(holder, "127.0.0.1", 10051, "TCP", 5000);
    EXPECT_FALSE(holder->HasTcpClient());
    EXPECT_FALSE(holder->TcpGetStream("02___x"));
    EXPECT_EQ(holder->UdpGetText("TICK__rb2410"), "");
    holder->UdpDrain();
}

} // namespace

namespace {

TEST(HttpReplies, CharsetChunksAndShortBodies)
{
    const std::string utf8 = "\xe8\x9e\xba\xe7\xba\xb9"; // 螺纹 in UTF-8
    const std::string gbk = "\xc2\xdd\xce\xc6";          // the same in GBK
    struct Case {
        const char *name;
        std::string reply;
        std::string text; // HttpGetText
        std::string ansi; // HttpGetAnsiText
        bool stream;      // HttpGetStream gives a body
    } cases[] = {
        {"UTF-8 declared", "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 6\r\n\r\n" + utf8,
         gbk, utf8, true},
        {"GBK declared", "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=GBK\r\nContent-Length: 4\r\n\r\n" + gbk,
         gbk, gbk, true},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde",
         "abcde", true},
        {"to the close", "HTTP/1.0 200 OK\r\n\r\nuntil close", "until close", "until close", true},
        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "", "", false},
        {"closed within the headers", "HTTP/1.1 200 OK\r\nContent-Length: 1", "", "", false},
        {"not 200", "HTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\nabc", "", "", false},
        {"garbage", "SSH-2.0-OpenSSH\r\n\r\n", "", "", false},
    };
    for (const Case &c : cases) {
        TDataFetcher f("placeholder", 10070, "http", 1000);
        auto get = [&](auto fn) {
            RawServer raw(c.reply);
            return fn("http://127.0.0.1:" + std::to_string(raw.port()) + "/x");
        };
        EXPECT_EQ(get([&](const std::string &u) { return f.HttpGetText(u); }), c.text) << c.name;
        EXPECT_EQ(get([&](const std::string &u) { return f.HttpGetStream(u).has_value(); }), c.stream) << c.name;
        if (c.stream || std::string(c.name) == "not 200")
            EXPECT_EQ(get([&](const std::string &u) { return f.HttpGetAnsiText(u); }), c.ansi) << c.name;
        else
            EXPECT_THROW(get([&](const std::string &u) { return f.HttpGetAnsiText(u); }), TFetchError) << c.name;
    }
}

} // namespace
