// The K-line's tick list against the local data server on loopback, through a small UDP proxy that
// makes the market busy: at every quote request it adds a few hundred deals to the contract, moves
// the snapshot's day volume past them and lists them in the server's tick list.
#include "klinetestdata.h"

#include "common/Scopedlock.h"
#include "data/MainData.h"
#include "kline/Klinequote.h"
#include "kline/Klineticks.h"
#include "kline/Kxian.h"
#include "platform/Numbers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#ifdef VT_KLINE_DEMO
#include "tests/support/DemoServer.h"
#include "tests/support/Spin.h"
#include "tests/support/TestServers.h"

using namespace klinetest;

namespace {

// How long a window's pass may take under the sanitizers on a loaded machine.
constexpr int kPassMs = 60000;

std::vector<std::string> splitOn(const std::string &s, char sep)
{
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep)
            out.emplace_back();
        else
            out.back().push_back(c);
    }
    return out;
}

// Between the window and the data server on loopback: passes every request on and, while busy,
// adds `dealsPerAsk` deals at each "FB__" request (one second after the last ask's, priced at the
// snapshot's low, high and last in turn, volumes 1 to 4), answers the snapshot as the state after
// the newest of them and appends them all to the server's "TICK__" answer (the newest that fit).
class BusyMarketProxy {
public:
    explicit BusyMarketProxy(int serverPort)
    {
        front_ = vttest::loopbackUdpSocket(port_);
        back_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(serverPort));
        ::connect(back_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        thread_ = std::thread([this] { loop(); });
    }
    ~BusyMarketProxy()
    {
        stop_ = true;
        thread_.join();
        ::close(front_);
        ::close(back_);
    }
    int port() const { return port_; }
    std::atomic<int> dealsPerAsk{0};
    // Every deal added so far, oldest first.
    std::vector<TTickRow> deals() const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return deals_;
    }

private:
    void loop()
    {
        std::vector<char> buf(65536);
        while (!stop_) {
            pollfd p{front_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            sockaddr_storage peer{};
            socklen_t peerLen = sizeof peer;
            const ssize_t n = ::recvfrom(front_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr *>(&peer), &peerLen);
            if (n <= 0)
                continue;
            const std::string request(buf.data(), size_t(n));
            ::send(back_, request.data(), request.size(), 0);
            pollfd b{back_, POLLIN, 0};
            if (::poll(&b, 1, 1500) <= 0)
                continue;
            const ssize_t m = ::recv(back_, buf.data(), buf.size(), 0);
            if (m < 0)
                continue;
            std::string reply(buf.data(), size_t(m));
            if (request.rfind("FB__", 0) == 0)
                reply = snapshot(reply);
            else if (request.rfind("TICK__", 0) == 0)
                reply = tickList(reply);
            ::sendto(front_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&peer), peerLen);
        }
    }

    std::string snapshot(const std::string &reply)
    {
        const size_t cut = reply.find("__");
        if (cut == std::string::npos)
            return reply;
        std::vector<std::string> f = splitOn(reply.substr(cut + 2), ',');
        if (f.size() != 36 || f[2].size() < 19)
            return reply;
        std::lock_guard<std::mutex> lock(lock_);
        if (second_ < 0)
            second_ = std::stoi(f[2].substr(11, 2)) * 3600 + std::stoi(f[2].substr(14, 2)) * 60 +
                      std::stoi(f[2].substr(17, 2));
        const int k = dealsPerAsk;
        if (k > 0) {
            ++second_;
            char t[16];
            std::snprintf(t, sizeof t, "%02d%02d%02d", second_ / 3600 % 24, second_ / 60 % 60, second_ % 60);
            for (int j = 0; j < k; ++j) {
                TTickRow d;
                d.time = t;
                d.price = std::stod(f[j % 3 == 0 ? 6 : j % 3 == 1 ? 5 : 7]);
                d.volume = 1 + j % 4;
                d.nature = "双换";
                added_ += d.volume;
                deals_.push_back(d);
                lines_ += d.time + "," + vt::floatToStr(d.price) + "," + std::to_string(d.volume) + ",0,8\n";
            }
            // The server's answer holds the newest deals that fit into its datagram.
            if (lines_.size() > 60000)
                lines_.erase(0, lines_.find('\n', lines_.size() - 60000) + 1);
        }
        if (!deals_.empty()) {
            const TTickRow &d = deals_.back();
            f[2] = f[2].substr(0, 11) + d.time.substr(0, 2) + ":" + d.time.substr(2, 2) + ":" + d.time.substr(4, 2) + ".000";
            f[7] = vt::floatToStr(d.price);
            f[9] = std::to_string(std::stol(f[9]) + added_);
            f[13] = std::to_string(d.volume);
        }
        std::string out = reply.substr(0, cut + 2);
        for (size_t i = 0; i < f.size(); ++i)
            out += (i ? "," : "") + f[i];
        return out;
    }

    std::string tickList(std::string reply)
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!reply.empty() && reply.back() != '\n')
            reply += '\n';
        reply += lines_;
        if (reply.size() > 60000)
            reply.erase(0, reply.find('\n', reply.size() - 60000) + 1);
        return reply;
    }

    int front_ = -1, back_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<TTickRow> deals_;
    std::string lines_;
    long added_ = 0;  // the volume of the deals added
    int second_ = -1; // of the newest added deals
};

// The demo data's first contract.
std::string firstContract(const vttest::DemoServer &demo)
{
    return QDir(demo.dir.filePath("userdata/min3")).entryList({"*.min"}, QDir::Files, QDir::Name).value(0).chopped(4).toStdString();
}

// A K-line window on code whose tick worker asks the data server at udpPort, shown.
struct ShownKline {
    TThemeColors theme = distinctTheme();
    TMainData data;
    QTemporaryDir local;
    TKlineContext ctx;
    std::unique_ptr<TFrm_KX> w;

    ShownKline(int udpPort, const std::string &code, const char *name)
    {
        data.ServerAddress = "127.0.0.1";
        data.UdpPort = udpPort;
        ctx.data = &data;
        ctx.theme = &theme;
        ctx.isShown = [](const std::string &) { return true; };
        ctx.defaultCode = code;
        ctx.groupsFile = local.filePath("zhibiao.ini");
        w = std::make_unique<TFrm_KX>(ctx);
        w->setWindowTitle(name);
        w->resize(1400, 900);
        w->show();
    }
};

// A busy feed makes several hundred deals between two snapshots: every pass catches up from the
// server's tick list. The list never grows from it: a long full load comes down a row a pass as
// it does in a quiet market, a list of 50 rows stays at 50 and the newest, and what it shows is
// the feed's newest deals, row for row, in time order.
TEST(KlineTicksBusy, ListKeepsItsBoundUnderABusyServer)
{
    InitGlobalLocks();
    vttest::DemoServer demo;
    ASSERT_EQ(demo.start(3, 1), "");
    BusyMarketProxy proxy(demo.server->udpPort());
    const std::string code = firstContract(demo);
    ASSERT_FALSE(code.empty());
    ShownKline shown(proxy.port(), code, "Frm_KX_M");
    TFrm_KX &w = *shown.w;
    TKlineTickList &list = *w.TreeList1;
    ASSERT_TRUE(vttest::spinUntil(
        [&] { return list.rowCount() > 0 && w.QuoteBlock->Value("Label_Tick_New")->text() != "--"; }, kPassMs));
    const int loaded = list.rowCount();
    ASSERT_GT(loaded, 60) << "the full load is too short to show its trim";

    // Busy passes over the long full load: never a row more, and a row less at each pass.
    proxy.dealsPerAsk = 300;
    int most = loaded;
    const int passesBefore = w.tickHandOverCount();
    vttest::spinUntil(
        [&] {
            most = std::max(most, list.rowCount());
            return w.tickHandOverCount() >= passesBefore + 8;
        },
        30000);
    const int passes = w.tickHandOverCount() - passesBefore;
    ASSERT_GE(passes, 8) << "the tick worker made too few passes";
    EXPECT_LE(most, loaded) << "a busy pass lengthened the list";
    EXPECT_LE(list.rowCount(), loaded - (passes - 2)) << "the list does not come down a row a pass";

    // Down to 50 rows (the trims of many passes at once), then busy passes again.
    while (list.overlong())
        list.AppendDeal(TTickRow(), "0");
    most = list.rowCount();
    const int again = w.tickHandOverCount();
    vttest::spinUntil(
        [&] {
            most = std::max(most, list.rowCount());
            return w.tickHandOverCount() >= again + 8;
        },
        30000);
    EXPECT_LE(most, TKlineTickList::kKeptRows + 1) << "a busy pass took the list beyond 50 rows and the newest";

    // The market quiet again: the list ends on the feed's newest deals, row for row.
    proxy.dealsPerAsk = 0;
    vttest::spinUntil([] { return false; }, 1500); // an ask on its way when the market went quiet
    const std::vector<TTickRow> deals = proxy.deals();
    ASSERT_GE(deals.size(), size_t(51));
    const TTickRow &newest = deals.back();
    const QString newestTime = QString::fromStdString(newest.time.substr(0, 2) + ":" + newest.time.substr(2, 2) + ":" +
                                                      newest.time.substr(4, 2));
    ASSERT_TRUE(
        vttest::spinUntil([&] { return list.rowCount() > 0 && list.cellText(list.rowCount() - 1, 0) == newestTime; }, 20000))
        << "the newest deal is not shown";
    const int n = list.rowCount();
    EXPECT_LE(n, TKlineTickList::kKeptRows + 1);
    for (int r = 0; r < n; ++r) {
        const TTickRow &d = deals[deals.size() - size_t(n) + size_t(r)];
        const QString time = QString::fromStdString(d.time.substr(0, 2) + ":" + d.time.substr(2, 2) + ":" +
                                                    d.time.substr(4, 2));
        EXPECT_TRUE(list.cellText(r, 0) == time && list.cellText(r, 1).toDouble() == d.price &&
                    list.cellText(r, 2) == QString::number(d.volume))
            << "row " << r << " of " << n << " reads " << list.cellText(r, 0).toStdString() << " "
            << list.cellText(r, 1).toStdString() << " " << list.cellText(r, 2).toStdString() << ", the feed's "
            << d.time << " " << d.price << " " << d.volume;
    }
    w.ThreadKTerminate();
}

// The snapshot the data server holds for code: its day volume and date-time text.
bool servedSnapshot(const vttest::DemoServer &demo, const std::string &code, long &volume, std::string &when)
{
    QFile f(demo.dir.filePath(QString::fromStdString("userdata/fb/" + code + ".txt")));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const std::string line = f.readAll().toStdString();
    const size_t cut = line.find("__");
    if (cut == std::string::npos)
        return false;
    const std::vector<std::string> fields = splitOn(line.substr(cut + 2), ',');
    if (fields.size() != 36 || fields[2].size() < 19)
        return false;
    volume = std::stol(fields[9]);
    when = fields[2];
    return true;
}

// A K-line whose page was left early in a night session and shown again in the next trading
// day's night session, once that day's volume has passed the one its list had reached: the list
// follows the market again at once (the deals of the new trading day, ending on its snapshot's),
// instead of keeping the first night's rows for the rest of the session.
TEST(KlineTicksBusy, AListLeftOverATradingDayFollowsTheMarketWhenShownAgain)
{
    InitGlobalLocks();
    vttest::DemoServer demo;
    ASSERT_EQ(demo.start(3, 2), "");
    const std::string code = firstContract(demo);
    ASSERT_FALSE(code.empty());
    long volume = 0;
    std::string when;
    ShownKline shown(demo.server->udpPort(), code, "Frm_KX_YM2");
    TFrm_KX &w = *shown.w;
    TKlineTickList &list = *w.TreeList1;
    // The list ends on the deal of the snapshot its quote block shows.
    auto following = [&] {
        const QVariantMap deal = w.property("vtQuoteDeal").toMap();
        const int n = list.rowCount();
        return n > 0 && !deal.isEmpty() && list.cellText(n - 1, 0) == deal.value("time").toString() &&
               list.cellText(n - 1, 1).toDouble() == deal.value("price").toDouble() &&
               list.cellText(n - 1, 2) == QString::number(deal.value("volume").toInt());
    };
    // Into the night session, the list on screen following the market a few minutes.
    demo.server->stepMarket();
    ASSERT_TRUE(servedSnapshot(demo, code, volume, when));
    const std::string startedAt = when;
    auto step = [&] {
        demo.server->stepMarket();
        return servedSnapshot(demo, code, volume, when);
    };
    for (int guard = 0; guard < 2000 && (when.substr(11, 2) != "21" || when.substr(14, 2) < "10"); ++guard)
        ASSERT_TRUE(step());
    ASSERT_EQ(when.substr(11, 2), "21") << "no night session after " << startedAt;
    ASSERT_TRUE(vttest::spinUntil(
        [&] {
            return following() && w.property("vtQuoteDeal").toMap().value("time").toString() ==
                                      QString::fromStdString(when.substr(11, 8));
        },
        20000))
        << "the list does not follow the night session on screen";
    const long left = volume;
    const std::string leftAt = when;
    // The page left; the market goes on into the next trading day's night, past the list's volume.
    w.hide();
    for (int guard = 0;
         guard < 4000 && (when.substr(0, 10) == leftAt.substr(0, 10) || when.substr(11, 2) != "21" || volume <= left);
         ++guard)
        ASSERT_TRUE(step());
    ASSERT_TRUE(when.substr(11, 2) == "21" && volume > left) << "left at " << leftAt << ", the market at " << when;
    w.show();
    EXPECT_TRUE(vttest::spinUntil(
        [&] {
            return following() && w.property("vtQuoteDeal").toMap().value("time").toString() ==
                                      QString::fromStdString(when.substr(11, 8));
        },
        20000))
        << "left at " << leftAt << " (day volume " << left << "), shown again at " << when << " (" << volume
        << "): the list ends on " << list.cellText(list.rowCount() - 1, 0).toStdString() << " (" << list.rowCount()
        << " rows)";
    w.ThreadKTerminate();
}

} // namespace

#endif
