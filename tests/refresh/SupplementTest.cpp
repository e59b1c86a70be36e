// The data supplement against the local data server on loopback, and against a small server of
// this test that answers with a cut body or a body that is no zlib stream.
#include "common/Scopedlock.h"
#include "data/Supplement.h"
#include "refresh/Supplement.h"
#include "shell/Main.h"
#include "shell/SupplementCaption.h"
#include "tests/support/Spin.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demodata.h"

#include <QFrame>
#include <QProgressBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs supplement downloads end to end and checks what reaches the user and the bar store. The
// fixture writes a small demo data root, serves it on loopback and points a TForm1 at that server;
// failure cases swap in a server that sends one fixed raw reply. A run reports through a callback
// while the test spins the event loop, so results arrive in captured optionals that stay empty
// until then. barContracts measures what was loaded: the contracts with at least one bar in a
// period. The closing SupplementRules tests check captions, URLs and kinds without server or form.
size_t barContracts(TForm1 &form, const char *period)
{
    // The store's writers hold lock 0, so the count never sees a half-written store.
    TScopedLock lock(0);
    size_t n = 0;
    for (const auto &[code, periods] : form.BarStore)
        if (const auto it = periods.find(period); it != periods.end() && !it->second.empty())
            ++n;
    return n;
}

// Answers every request with the same raw reply, then closes.
class RawHttpServer {
public:
    explicit RawHttpServer(QByteArray reply) : Reply(std::move(reply))
    {
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            // One signal may find several connections queued, so take them until the call returns
            // null.
            while (QTcpSocket *s = Server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    s->write(Reply);
                    s->flush();
                    // Closes only after the pending bytes are written. For the cut body this close
                    // is what ends the transfer early: 13 bytes sent where the header promised
                    // 5000.
                    s->disconnectFromHost();
                });
                // The signal comes from the socket itself, so deletion waits for the event loop
                // instead of happening inside its own emit.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port; host() reads the chosen one back, so it is
        // meaningful only after this call.
        Server.listen(QHostAddress::LocalHost, 0);
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(Server.serverPort()); }

private:
    // Declared before Server and so destroyed after it: the handlers that write Reply go while it
    // still exists.
    QByteArray Reply;
    QTcpServer Server;
};

class SupplementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The locks are global to the process and an earlier test may already have set them up.
        if (!GlobalLocksInitialised())
            InitGlobalLocks();
        ASSERT_TRUE(dir.isValid());
        const std::string root = dir.filePath("root").toStdString();
        demo::Options demoOptions;
        demoOptions.days = 1;
        demoOptions.historyDays = 5;
        demoOptions.maxContracts = 6;
        std::string error;
        ASSERT_TRUE(demo::writeDemoData(root, demoOptions, nullptr, &error)) << error;
        dataserver::Options options;
        options.root = root;
        // The ports are chosen at start(), which is why the form's hosts are filled in only after
        // it.
        options.httpPort = options.tcpPort = options.udpPort = 0;
        server = std::make_unique<dataserver::DataServer>(options);
        ASSERT_TRUE(server->start(&error)) << error;
        form = std::make_unique<TForm1>();
        // Kinds are split between the two hosts (min1 from FileHost, cc10 from StatsFileHost), so
        // both must lead to the test's server.
        form->FileHost = form->StatsFileHost = "127.0.0.1:" + std::to_string(server->httpPort());
        form->Hooks.Message = [this](const QString &text) { messages << text; };
        InstallSupplement(*form);
    }

    // Runs one supplement from the menu's entry and waits for its end.
    std::optional<bool> run(const std::string &kind)
    {
        // Empty means the callback has not come, which keeps a timeout apart from a reported
        // failure.
        std::optional<bool> outcome;
        form->LoadDate_HTTP_Once(kind, [&](bool ok) { outcome = ok; });
        EXPECT_TRUE(vttest::spinUntil([&] { return outcome.has_value(); }, 20000)) << kind;
        return outcome;
    }

    // First member, so removed last, after the form and the server that reads from it.
    QTemporaryDir dir;
    std::unique_ptr<dataserver::DataServer> server;
    std::unique_ptr<TForm1> form;
    QStringList messages;
};

TEST_F(SupplementTest, ARunFillsTheBarStoreWithTheProgressPanelShowing)
{
    // Starting from zero proves that the bars counted after the run came from it.
    ASSERT_EQ(barContracts(*form, "min1"), 0u);
    std::optional<bool> outcome;
    ASSERT_TRUE(StartSupplement(*form, "min1", [&](bool ok) { outcome = ok; }));
    EXPECT_FALSE(form->Panel_Progress->isHidden());
    ASSERT_TRUE(vttest::spinUntil([&] { return outcome.has_value(); }, 20000));
    EXPECT_TRUE(*outcome);
    EXPECT_GT(barContracts(*form, "min1"), 0u);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // The panel says the run finished, under the menu item's name, and then goes by itself.
    EXPECT_FALSE(form->Panel_Progress->isHidden());
    EXPECT_EQ(form->scGPCircledProgressBar1->format(), QStringLiteral("补充1分钟完成"));
    EXPECT_EQ(form->scGPCircledProgressBar1->value(), 100);
    // The note stays for SupplementDoneNoteMs; the extra two seconds are slack for a slow machine.
    EXPECT_TRUE(vttest::spinUntil([&] { return form->Panel_Progress->isHidden(); }, SupplementDoneNoteMs + 2000));
    // The next run starts with the working caption.
    ASSERT_TRUE(StartSupplement(*form, "day"));
    EXPECT_EQ(form->scGPCircledProgressBar1->format(), QStringLiteral("数据处理中..."));
    EXPECT_TRUE(vttest::spinUntil([&] { return !SupplementRunning(*form); }, 20000));
}

// A second request while one runs fetches nothing, and the user hears that the first is still
// going (it was dropped without a word).
TEST_F(SupplementTest, ASecondRequestWhileOneRunsDoesNothingButSaysSo)
{
    std::optional<bool> first, second;
    ASSERT_TRUE(StartSupplement(*form, "day", [&](bool ok) { first = ok; }));
    EXPECT_FALSE(StartSupplement(*form, "min1", [&](bool ok) { second = ok; }));
    ASSERT_TRUE(second.has_value()); // told at once, so a caller that stopped its workers restarts them
    EXPECT_FALSE(*second);
    ASSERT_EQ(messages.size(), 1);
    // The message names the running item (day), not the refused one (min1).
    EXPECT_EQ(messages.front(), QStringLiteral("补充日线正在进行，请等它完成后再补充数据。"));
    ASSERT_TRUE(vttest::spinUntil([&] { return first.has_value(); }, 20000));
    EXPECT_TRUE(*first);
    // Checked after the first run ended, so this also shows the refused request was not queued for
    // later.
    EXPECT_EQ(barContracts(*form, "min1"), 0u);
}

TEST_F(SupplementTest, FailuresAreReportedAndLeaveTheStoresAsTheyWere)
{
    // A filled store is needed first: an unchanged count of zero would prove nothing.
    ASSERT_TRUE(run("min1").value_or(false));
    const size_t before = barContracts(*form, "min1");
    ASSERT_GT(before, 0u);
    messages.clear();

    struct Case {
        const char *name;
        // A plain literal converts only up to its first NUL, so the NUL case passes its length: 17
        // + 12 + 19 + 2 + 3 = 53 bytes.
        QByteArray reply; // empty: use the data server (a file it does not have: 404)
        QString said;     // the cause the message gives
    } cases[] = {
        // Not the network: the server has no such file.
        {"404", {}, QStringLiteral("服务器上没有这份数据")},
        {"cut body", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nonly a little", QStringLiteral("不完整或已损坏")},
        {"not a zlib stream", "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nplain text!!", QStringLiteral("不完整或已损坏")},
        {"a NUL inside a header", QByteArray("HTTP/1.1 200 OK\r\nX-Id: 1\0 2\r\nContent-Length: 3\r\n\r\nabc", 53),
         QStringLiteral("应答格式不正确")},
    };
    // The 404 case must stay first: it needs the data server, and later cases overwrite FileHost
    // without restoring it.
    for (const Case &c : cases) {
        std::unique_ptr<RawHttpServer> raw;
        if (!c.reply.isEmpty()) {
            raw = std::make_unique<RawHttpServer>(c.reply);
            form->FileHost = raw->host();
        }
        // The raw replies answer a min1 request, the period already filled, so a bad body that
        // damaged the store would show in the count.
        const std::string kind = c.reply.isEmpty() ? "min60" : "min1";
        const auto outcome = run(kind);
        EXPECT_EQ(outcome, std::optional<bool>(false)) << c.name;
        ASSERT_EQ(messages.size(), 1) << c.name;
        EXPECT_TRUE(messages.front().startsWith(SupplementCaption(kind) + QStringLiteral("失败"))) << c.name;
        EXPECT_TRUE(messages.front().contains(c.said)) << c.name << ": " << messages.front().toStdString();
        EXPECT_FALSE(messages.front().contains(QString::fromStdString(kind))) << c.name;
        EXPECT_EQ(barContracts(*form, "min1"), before) << c.name;
        // After a failure the panel is already gone when the callback has run, unlike the success
        // note, which lingers.
        EXPECT_TRUE(form->Panel_Progress->isHidden()) << c.name;
        messages.clear();
    }
}

TEST(SupplementRules, MessagesNameTheMenuItemNotTheDataKind)
{
    // Kinds without a menu item of their own, here sx10 and qjm3, get the general caption.
    const struct {
        const char *kind;
        const char *item;
    } cases[] = {
        {"osr", "补充主力图/Ostrel"}, {"min1", "补充1分钟"},   {"day", "补充日线"},  {"fullsx", "补充Quenmar数据"},
        {"cc10", "补充持仓数据"},     {"min60", "补充60分钟"}, {"sx10", "补充数据"}, {"qjm3", "补充数据"},
    };
    for (const auto &c : cases) {
        const QString item = QString::fromUtf8(c.item);
        EXPECT_EQ(SupplementCaption(c.kind), item) << c.kind;
        EXPECT_EQ(SupplementDoneText(c.kind), item + QStringLiteral("完成")) << c.kind;
        // Ok is left out because it has no failure text; it is checked after the loop.
        for (TSupplementResult r :
             {TSupplementResult::NotDownloaded, TSupplementResult::NotFound, TSupplementResult::ServerError,
              TSupplementResult::RedirectRefused, TSupplementResult::BadReply, TSupplementResult::BadStream,
              TSupplementResult::TooLarge, TSupplementResult::NoParser}) {
            const QString text = SupplementFailureText(r, c.kind);
            EXPECT_TRUE(text.startsWith(item)) << c.kind << ": " << text.toStdString();
            EXPECT_FALSE(text.contains(QString::fromLatin1(c.kind))) << c.kind << ": " << text.toStdString();
        }
        EXPECT_TRUE(SupplementFailureText(TSupplementResult::Ok, c.kind).isEmpty()) << c.kind;
    }
}

TEST(SupplementRules, KindsAndHosts)
{
    TMainData d;
    d.FileHost = "files:1";
    d.StatsFileHost = "stats:2";
    EXPECT_EQ(SupplementUrl(d, "min1"), "http://files:1/userdata/bc/min1_all.cps");
    EXPECT_EQ(SupplementUrl(d, "cc10"), "http://stats:2/userdata/bc/cc10_all.cps");
    // A period without its own download maps to a shorter one, such as min10 to min5, while day
    // and min60 map to themselves.
    const std::pair<const char *, const char *> periods[] = {
        {"min2", "min1"}, {"min10", "min5"}, {"min30", "min15"}, {"day", "day"}, {"min60", "min60"}};
    for (const auto &[period, kind] : periods)
        EXPECT_EQ(SupplementKindForPeriod(period), kind) << period;
}

} // namespace
