// The tick feed's health as the refresh sees it: failures while the data server is down, and a
// good reply once it answers again.
#include "common/Scopedlock.h"
#include "data/Bulkload.h"
#include "shell/Feedstatus.h"
#include "shell/Main.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demodata.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(FeedHealthTest, FailsWhileTheServerIsDownAndRecoversWhenItAnswers)
{
    if (!GlobalLocksInitialised())
        InitGlobalLocks();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    demo::Options demoOptions;
    demoOptions.days = 1;
    demoOptions.historyDays = 2;
    demoOptions.maxContracts = 3;
    std::string error;
    ASSERT_TRUE(demo::writeDemoData(dir.filePath("root").toStdString(), demoOptions, nullptr, &error)) << error;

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

} // namespace
