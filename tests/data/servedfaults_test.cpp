// What a misbehaving data server sends, served by the local data server with its fault switches:
// an oversized code table, a redirect to another server, a garbage line in the tick files. Each
// row a case; the terminal keeps what it had and says why in the log.
#include "common/Codetable.h"
#include "common/Commfun.h"
#include "data/Bulkload.h"
#include "data/Datafetcher.h"
#include "data/Inflate.h"
#include "data/MainData.h"
#include "data/Tickdata.h"
#include "platform/ErrorLog.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demodata.h"
#include "tests/support/Files.h"
#include "tests/support/TestServers.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

class ServedFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid() && work.isValid());
        root = dir.path().toStdString();
        demo::Options opt;
        opt.maxContracts = 12;
        opt.days = 1;
        opt.historyDays = 5;
        std::string error;
        ASSERT_TRUE(demo::writeDemoData(root, opt, nullptr, &error)) << error;
        oldCwd = QDir::currentPath();
        QDir::setCurrent(work.path());
        QDir().mkpath("userdata/base");
        logPath = work.filePath("error.log").toStdString();
        vt::setErrorLogPath(logPath);
    }
    void TearDown() override
    {
        vt::setErrorLogPath({});
        QDir::setCurrent(oldCwd);
    }
    std::unique_ptr<dataserver::DataServer> serve(const std::string &on, const dataserver::Faults &faults,
                                                  std::map<std::string, std::string> redirects = {})
    {
        dataserver::Options so;
        so.root = on;
        so.httpPort = so.tcpPort = so.udpPort = 0;
        so.faults = faults;
        so.redirects = std::move(redirects);
        auto s = std::make_unique<dataserver::DataServer>(so);
        std::string error;
        EXPECT_TRUE(s->start(&error)) << error;
        return s;
    }
    std::string log() const { return vttest::readFile(logPath); }

    QTemporaryDir dir, work;
    QString oldCwd;
    std::string root, logPath;
};

TEST_F(ServedFaults, CodeTableDownloadsKeepTheSavedTableUnlessTheReplyIsSound)
{
    // Another server with a table of its own, where a redirect sends the client.
    QTemporaryDir otherDir;
    const std::string otherRoot = otherDir.path().toStdString();
    QDir().mkpath(otherDir.filePath("userdata/base"));
    std::ofstream(otherRoot + "/userdata/base/code2023.ini", std::ios::binary) << [] {
        std::string t;
        for (int i = 0; i < 40; ++i)
            t += "sc,xx" + std::to_string(1000 + i) + ",OTHER,OT,10,0,0.1,2300,1\r\n";
        return t;
    }();
    const auto other = serve(otherRoot, {});
    const std::string otherUrl = "http://127.0.0.1:" + std::to_string(other->httpPort()) + "/userdata/base/code2023.ini";

    const struct {
        const char *name;
        int lines;       // the served table's size (0: the demo table, 12 contracts)
        bool redirected; // the table's path answers with a redirect to the other server
        bool saved;
        const char *logged; // in the log when not saved
    } rows[] = {
        {"a table of 31 contracts", 31, false, true, ""},
        {"a table at the ceiling", kDefaultMaxContracts, false, true, ""},
        {"one contract past the ceiling", kDefaultMaxContracts + 1, false, false, "code table refused: more than 20000"},
        {"a million contracts (37 MB)", 1000000, false, false, "code table refused: more than 20000"},
        {"a redirect to another server (a mirror)", 40, true, true, ""},
    };
    const std::string saved = [] {
        std::string t;
        for (int i = 0; i < 35; ++i)
            t += "sc,rb" + std::to_string(2400 + i) + ",SAVED,LW,10,0,0.1,2300,1\r\n";
        return t;
    }();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        WriteFileMapped(CodeTableFile, saved);
        QFile::remove(QString::fromStdString(logPath));
        dataserver::Faults f;
        f.codeTableLines = r.lines;
        std::map<std::string, std::string> redirects;
        if (r.redirected)
            redirects["/userdata/base/code2023.ini"] = otherUrl;
        const auto server = serve(root, f, redirects);
        TDataFetcher http("127.0.0.1", 0, "http", 10000);
        const std::string host = "127.0.0.1:" + std::to_string(server->httpPort());
        EXPECT_EQ(DownloadCodeTable([&] { return http.HttpGetAnsiText(CodeTableUrl(host)); }), r.saved);
        const std::string now = vttest::readFile(std::string(CodeTableFile));
        TCodeTable table;
        const int contracts = LoadCodeTable(table);
        if (r.saved) {
            EXPECT_NE(now, saved);
            EXPECT_EQ(contracts, r.lines);
        } else {
            EXPECT_EQ(now, saved) << "the saved table is kept";
            EXPECT_EQ(contracts, 35);
            EXPECT_NE(log().find(r.logged), std::string::npos) << log();
        }
        if (r.redirected) {
            EXPECT_NE(log().find("redirect followed (302: "), std::string::npos) << log();
            EXPECT_NE(log().find(otherUrl), std::string::npos) << "the log names the target: " << log();
            EXPECT_EQ(LookupText(table.NameByCode, "xx1000"), "OTHER") << "the table the mirror holds";
        }
    }
}

// A reply labelled with a content coding the client never asks for (it asks for none: the files
// travel compressed as they are) is not the file. Every request refuses it with a log line that
// names the coding and the URL, and nothing reaches a store or the saved code table.
TEST_F(ServedFaults, AContentCodingNotAskedForIsRefused)
{
    const std::string fake = [] {
        std::string t;
        for (int i = 0; i < 31; ++i)
            t += "sc,zz" + std::to_string(1000 + i) + ",FAKE,FK,10,0,0.1,2300,1\r\n";
        return t;
    }();
    const std::string bars = vtdata::deflateText("2407010901,3500,3510,3490,3505,100,2000,1,1,1,1\r\n"
                                                 "2407010902,3505,3512,3500,3508,120,2010,1,1,1,1\r\n{{}}rb2410\r\n");
    const std::string saved = [] {
        std::string t;
        for (int i = 0; i < 35; ++i)
            t += "sc,rb" + std::to_string(2400 + i) + ",SAVED,LW,10,0,0.1,2300,1\r\n";
        return t;
    }();
    const struct {
        const char *name;
        const char *header; // the Content-Encoding line, or ""
        bool taken;
        const char *logged; // the coding as the log names it
    } rows[] = {
        {"no coding", "", true, ""},
        {"identity", "Content-Encoding: identity\r\n", true, ""},
        {"gzip", "Content-Encoding: gzip\r\n", false, "(gzip)"},
        {"gzip in capitals", "Content-Encoding: GZIP\r\n", false, "(GZIP)"},
        {"deflate", "Content-Encoding: deflate\r\n", false, "(deflate)"},
        {"br", "Content-Encoding: br\r\n", false, "(br)"},
        {"identity, then gzip", "Content-Encoding: identity, gzip\r\n", false, "(identity, gzip)"},
        {"a second header", "Content-Encoding: identity\r\nContent-Encoding: x-custom\r\n", false, "(x-custom)"},
    };
    const auto reply = [](const std::string &header, const std::string &body) {
        return "HTTP/1.1 200 OK\r\n" + header + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        QFile::remove(QString::fromStdString(logPath));
        // the code table: 31 fake contracts taken as plain text would replace the saved table
        WriteFileMapped(CodeTableFile, saved);
        {
            vttest::ScriptedTcpServer server(vttest::ScriptedTcpServer::reply(reply(r.header, fake)));
            TDataFetcher http("placeholder", 10070, "http", 2000);
            const std::string url = server.url("/userdata/base/code2023.ini");
            EXPECT_EQ(DownloadCodeTable([&] { return http.HttpGetAnsiText(url); }), r.taken);
            TCodeTable table;
            EXPECT_EQ(LoadCodeTable(table), r.taken ? 31 : 35);
            EXPECT_EQ(http.HttpGetText(url).empty(), !r.taken);
            EXPECT_EQ(http.HttpGetStream(url).has_value(), r.taken);
            if (!r.taken) {
                EXPECT_NE(log().find(std::string("content coding refused ") + r.logged + ", nothing stored: " + url), std::string::npos)
                    << log();
            }
        }
        // a bulk file through the streaming loader: the store stays as it was
        vttest::ScriptedTcpServer server(vttest::ScriptedTcpServer::reply(reply(r.header, bars)));
        TMainData d;
        d.FileHost = "127.0.0.1:" + std::to_string(server.port());
        MakeDataFetcher(d.DataHttpClient, "placeholder", 10070, "http", 2000);
        BC_All_Data_HTTP(d, "min1");
        const bool stored = d.BarStore.count("rb2410") && d.BarStore.at("rb2410").count("min1") &&
                            d.BarStore.at("rb2410").at("min1").size() == 2;
        EXPECT_EQ(stored, r.taken);
        EXPECT_EQ(log().find("content coding refused") == std::string::npos, r.taken) << log();
    }
}

TEST_F(ServedFaults, AGarbageLineInATickFileCostsOnlyItself)
{
    const struct {
        const char *name;
        const char *protocol;
        int garbageBytes;
    } rows[] = {
        {"clean files over HTTP", "HTTP", 0},
        {"1 MB garbage line over HTTP", "HTTP", 1 << 20},
        {"1 MB garbage line over TCP", "TCP", 1 << 20},
        {"1 MB garbage line over UDP", "UDP", 1 << 20},
        {"a 2 KB line, just past a line's length, over HTTP", "HTTP", 2048},
    };
    TTickStore clean; // the first row's, loaded from the files as they are
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        QFile::remove(QString::fromStdString(logPath));
        dataserver::Faults f;
        f.tickGarbageBytes = r.garbageBytes;
        const auto server = serve(root, f);
        TMainData d;
        d.ServerAddress = "127.0.0.1";
        d.TcpPort = server->tcpPort();
        d.UdpPort = server->udpPort();
        d.FileHost = "127.0.0.1:" + std::to_string(server->httpPort());
        d.TickProtocol = r.protocol;
        CreateDataClients(d);
        BC_Tick_Data(d);
        BC_Tick_Data2(d);
        ASSERT_EQ(d.TickStore.size(), 12u) << "every good line is kept";
        if (clean.empty())
            clean = d.TickStore;
        for (const auto &[code, tick] : d.TickStore) {
            ASSERT_TRUE(clean.count(code)) << code;
            EXPECT_EQ(tick.Last, clean.at(code).Last) << code;
            EXPECT_EQ(tick.High, clean.at(code).High) << code;
            EXPECT_EQ(tick.Volume, clean.at(code).Volume) << code;
        }
        EXPECT_EQ(log().find("overlong lines refused") != std::string::npos, r.garbageBytes > 0) << log();
        // each line names the file it refused lines of
        for (const char *file : {"bctick.cps: 1 overlong lines refused", "bctick2.cps: 1 overlong lines refused"})
            EXPECT_EQ(log().find(file) != std::string::npos, r.garbageBytes > 0) << log();
    }
}

} // namespace
