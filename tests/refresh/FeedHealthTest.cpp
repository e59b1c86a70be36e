// The tick feed's health as the refresh sees it: failures while the data server is down, a good
// reply once it answers again, a server that stops answering without going away (SIGSTOP), and a
// market of real size whose second tick file is more than one UDP file reply carries.
#include "common/Scopedlock.h"
#include "data/Bulkload.h"
#include "data/Newdata.h"
#include "data/Tickdata.h"
#include "platform/ErrorLog.h"
#include "refresh/Refreshloops.h"
#include "refresh/Refreshthreads.h"
#include "shell/Feedstatus.h"
#include "shell/Main.h"
#include "tests/support/Files.h"
#include "tests/support/Spin.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demobars.h"
#include "tools/demodata/Demodata.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>

namespace {

// A demo market of three contracts over two days under dir/root, for the tests that need a
// server but not a market of any size.
void writeSmallMarket(const QTemporaryDir &dir)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    ASSERT_TRUE(dir.isValid());
    demo::Options demoOptions;
    demoOptions.days = 1;
    demoOptions.historyDays = 2;
    demoOptions.maxContracts = 3;
    std::string error;
    ASSERT_TRUE(demo::writeDemoData(dir.filePath("root").toStdString(), demoOptions, nullptr, &error)) << error;
}

TEST(FeedHealthTest, FailsWhileTheServerIsDownAndRecoversWhenItAnswers)
{
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(writeSmallMarket(dir));
    std::string error;

    // A port nobody listens on: take a free one and let it go again.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    TForm1 form;
    form.TickProtocol = "HTTP";
    form.FileHost = "127.0.0.1:" + std::to_string(closedPort);
    CreateDataClients(form);
    for (int pass = 0; pass < kFeedWarnFailures / 2; ++pass) {
        Initial_BC(form, "tick");
        Initial_BC(form, "tick2");
    }
    EXPECT_EQ(form.FeedHealth.LastGoodMs.load(), 0);
    EXPECT_TRUE(FeedStatusText(form.FeedHealth.LastGoodMs, form.FeedHealth.Failures).Warning);

    dataserver::Options options;
    options.root = dir.filePath("root").toStdString();
    options.httpPort = options.tcpPort = options.udpPort = 0;
    dataserver::DataServer server(options);
    ASSERT_TRUE(server.start(&error)) << error;
    form.FileHost = "127.0.0.1:" + std::to_string(server.httpPort());
    Initial_BC(form, "tick");
    EXPECT_GT(form.FeedHealth.LastGoodMs.load(), 0);
    EXPECT_EQ(form.FeedHealth.Failures.load(), 0);
    EXPECT_FALSE(FeedStatusText(form.FeedHealth.LastGoodMs, form.FeedHealth.Failures).Warning);
}

// The server's ports from the first line vt-dataserver prints.
struct ServerPorts {
    int http = 0, tcp = 0, udp = 0;
};
bool readPorts(QProcess &server, ServerPorts &ports)
{
    if (!server.waitForReadyRead(20000))
        return false;
    const auto m = QRegularExpression("http (\\d+) tcp (\\d+) udp (\\d+)").match(QString::fromLocal8Bit(server.readLine()));
    if (!m.hasMatch())
        return false;
    ports = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
    return true;
}

// A data server that stops answering without going away (stopped with SIGSTOP: the system still
// takes its connections and requests) is told on the status bar while the request it holds still
// waits, not after the requests' time-outs have added up; once it goes on, the feed's time is new.
TEST(FeedHealthTest, AFrozenServerIsToldWhileItsRequestWaits)
{
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(writeSmallMarket(dir));
    const struct {
        const char *name;
        const char *tickProtocol;
        int tickTimeoutMs; // 0: the client as the terminal makes it
    } cases[] = {
        // A time-out far longer than the test waits: the warning can only come from the wait.
        {"a TCP request with a long time-out", "TCP", 600000},
        {"the terminal's own UDP requests", "UDP", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess server;
        server.start(VT_DATASERVER_EXE,
                     {"--root", dir.filePath("root"), "--http-port", "0", "--tcp-port", "0", "--udp-port", "0"});
        ServerPorts ports;
        ASSERT_TRUE(readPorts(server, ports));
        const auto pid = pid_t(server.processId());

        TForm1 form;
        form.ServerAddress = "127.0.0.1";
        form.TcpPort = ports.tcp;
        form.UdpPort = ports.udp;
        form.FileHost = "127.0.0.1:" + std::to_string(ports.http);
        form.TickProtocol = c.tickProtocol;
        CreateDataClients(form);
        if (c.tickTimeoutMs > 0) {
            MakeDataFetcher(form.TickTcpClient, form.ServerAddress, form.TcpPort, "tcp", c.tickTimeoutMs);
            TDataFetcher::Limits limits;
            limits.wholeRequestMs = c.tickTimeoutMs;
            form.TickTcpClient->SetLimits(limits);
        }
        // The fast refresh's network steps, at its pace.
        TFastRefreshSteps steps;
        TForm1 *f = &form;
        steps.BC_New_Data = [f] { BC_New_Data(*f); };
        steps.BC_Tick_Data = [f] { BC_Tick_Data(*f); };
        steps.BC_Tick_Data2 = [f] { BC_Tick_Data2(*f); };
        std::atomic<bool> running{true};
        THeartbeat heartbeat;
        TWorkerThread worker([&](TWorkerThread &self) { RunFastRefresh(self, running, heartbeat, steps); });
        worker.Start();
        QLabel *feed = form.findChild<QLabel *>(QStringLiteral("Label_Feed"));
        ASSERT_TRUE(feed);
        const auto interrupted = [&] {
            form.Timer_NewTimeTimer();
            return feed->property("feedInterrupted").toBool();
        };
        ASSERT_TRUE(vttest::spinUntil([&] { return form.FeedHealth.LastGoodMs.load() > 0; }, 30000));
        EXPECT_FALSE(interrupted());
        EXPECT_TRUE(feed->text().startsWith(QStringLiteral("行情 "))) << feed->text().toStdString();

        ::kill(pid, SIGSTOP);
        QElapsedTimer stopped;
        stopped.start();
        const int64_t goodBefore = form.FeedHealth.LastGoodMs.load();
        ASSERT_TRUE(vttest::spinUntil(interrupted, 60000)) << "never told";
        const int failures = form.FeedHealth.Failures.load();
        std::printf("[ %s ] told %lld ms after the stop, %d requests failed by then\n", c.name,
                    static_cast<long long>(stopped.elapsed()), failures);
        EXPECT_TRUE(feed->text().startsWith(QStringLiteral("行情中断"))) << feed->text().toStdString();
        if (c.tickTimeoutMs > 0) {
            EXPECT_EQ(failures, 0) << "told by the wait, while the request was still waiting";
        }

        ::kill(pid, SIGCONT);
        ASSERT_TRUE(vttest::spinUntil([&] { return !interrupted() && form.FeedHealth.LastGoodMs.load() > goodBefore; }, 60000))
            << "not back";
        EXPECT_TRUE(feed->text().startsWith(QStringLiteral("行情 "))) << feed->text().toStdString();

        running = false;
        worker.TerminateAndWait();
        server.kill();
        server.waitForFinished(10000);
    }
}

// A market of real size: every contract of the 4x4 demo market (1,236), whose second tick file is
// more than one UDP file reply carries, served by the local data server.
class RealSizeMarket : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        root = new QTemporaryDir;
        demo::Options opt;
        opt.lastDay = demo::daysFromCivil(2026, 12, 14);
        opt.days = 1; // the quotes depend on the contracts alone: as few bars as the market has
        opt.historyDays = 1;
        opt.scaleContracts = 4;
        opt.scaleDays = 4;
        std::string error;
        ASSERT_TRUE(demo::writeDemoData(root->path().toStdString(), opt, &summary, &error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete root;
        root = nullptr;
    }
    void SetUp() override
    {
        ASSERT_GT(summary.tick2Compressed, size_t(TDataFetcher::UdpFileBufferSize))
            << "the second tick file is to be larger than one UDP file reply";
        logPath = logDir.filePath("error.log").toStdString();
        vt::setErrorLogPath(logPath);
        dataserver::Options so;
        so.root = root->path().toStdString();
        so.httpPort = so.tcpPort = so.udpPort = 0;
        server = std::make_unique<dataserver::DataServer>(so);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        form.ServerAddress = "127.0.0.1";
        form.TcpPort = server->tcpPort();
        form.UdpPort = server->udpPort();
        form.FileHost = form.StatsFileHost = "127.0.0.1:" + std::to_string(server->httpPort());
        CreateDataClients(form);
        ASSERT_EQ(LoadCodeTable(form, root->path().toStdString() + "/userdata/base/code2023.ini"), summary.contracts);
        feed = form.findChild<QLabel *>(QStringLiteral("Label_Feed"));
        ASSERT_TRUE(feed);
    }
    void TearDown() override { vt::setErrorLogPath({}); }
    // Contracts of the code table whose quote holds the first file's fields, and those that hold
    // the second's too.
    std::pair<size_t, size_t> quoted()
    {
        TScopedLock lock(2);
        size_t first = 0, both = 0;
        for (const auto &[code, ignored] : form.ContractCodeSet) {
            const auto it = form.TickStore.find(code);
            if (it == form.TickStore.end())
                continue;
            const TTickRecord &t = it->second;
            if (t.Last > 0 && t.PrevSettle > 0) {
                ++first;
                both += t.Volume > 0 && t.OpenInterest > 0 && t.Open > 0 && t.High > 0 && t.Low > 0;
            }
        }
        return {first, both};
    }
    QString feedText()
    {
        form.Timer_NewTimeTimer();
        return feed->text();
    }

    static QTemporaryDir *root;
    static demo::Summary summary;
    QTemporaryDir logDir;
    std::string logPath;
    std::unique_ptr<dataserver::DataServer> server;
    TForm1 form;
    QLabel *feed = nullptr;
};
QTemporaryDir *RealSizeMarket::root = nullptr;
demo::Summary RealSizeMarket::summary;

// At sign-in and on every refresh pass every contract's quote comes whole over the terminal's
// own transport (UDP), the second file over the server's TCP form of the request, and the
// status-bar index reads a price.
TEST_F(RealSizeMarket, EveryContractsQuoteArrives)
{
    Initial_BC(form, "tick");
    Initial_BC(form, "tick2");
    const size_t contracts = size_t(summary.contracts);
    EXPECT_EQ(quoted(), std::make_pair(contracts, contracts));
    EXPECT_GT(form.TickFileBytes[1].load(), size_t(TDataFetcher::UdpFileBufferSize));
    EXPECT_LE(form.TickFileBytes[0].load(), size_t(TDataFetcher::UdpFileBufferSize)) << "the first file stays on UDP";
    for (int pass = 0; pass < 3; ++pass) {
        BC_Tick_Data(form);
        BC_Tick_Data2(form);
    }
    EXPECT_EQ(quoted(), std::make_pair(contracts, contracts));
    EXPECT_EQ(form.FeedHealth.Failures.load(), 0);
    EXPECT_EQ(form.MissingTickFiles.load(), 0u);
    EXPECT_TRUE(feedText().startsWith(QStringLiteral("行情 "))) << feedText().toStdString();

    form.CalcCompositeIndexTick();
    ShowIndexQuote(form);
    bool number = false;
    EXPECT_GT(form.Label_DP_new->text().toDouble(&number), 0) << form.Label_DP_new->text().toStdString();
    EXPECT_TRUE(number);
    EXPECT_EQ(vttest::readFile(logPath), "");
}

// While the second file cannot come, the first file's prices stand (the other fields are not
// known, 0); the file that failed on three passes in a row is said once on the status bar and once
// in the error log, by name, and no more once it comes again.
TEST_F(RealSizeMarket, TheFirstFilesPricesStandWhileTheSecondCannotCome)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    MakeDataFetcher(form.TickTcpClient, form.ServerAddress, closedPort, "tcp", 5000);
    const size_t contracts = size_t(summary.contracts);
    for (int pass = 1; pass <= 5; ++pass) {
        BC_Tick_Data(form);
        BC_Tick_Data2(form);
        EXPECT_EQ(quoted(), std::make_pair(contracts, size_t(0))) << "pass " << pass;
        EXPECT_EQ(form.MissingTickFiles.load(), pass >= 3 ? 2u : 0u) << "pass " << pass;
        EXPECT_EQ(feedText().contains(QStringLiteral("未取到: bctick2.cps")), pass >= 3)
            << "pass " << pass << ": " << feedText().toStdString();
    }
    const std::string log = vttest::readFile(logPath);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("bctick2.cps not fetched on 3 passes in a row"), std::string::npos) << log;

    CreateDataClients(form);
    BC_Tick_Data2(form);
    EXPECT_EQ(quoted(), std::make_pair(contracts, contracts));
    EXPECT_EQ(form.MissingTickFiles.load(), 0u);
    EXPECT_FALSE(feedText().contains(QStringLiteral("未取到"))) << feedText().toStdString();
    EXPECT_EQ(vttest::readFile(logPath), log) << "nothing more logged";
}

} // namespace
