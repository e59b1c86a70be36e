// Records a broken or hostile server dates ahead of the market, through the terminal's own fetch
// and merge path on loopback: one contract's records of the incremental files copied a day ahead,
// settle answers holding a line a day after their first, an answer with a bar for every minute to
// midnight. The stores hold them to the feed's own minute and the periods' grids: the market goes
// on moving in every series, every bar stays the server's, and each file's or answer's refusals
// are logged once with their cause.
#include "common/Inflate.h"
#include "common/Scopedlock.h"
#include "data/Bulkload.h"
#include "data/Feedclock.h"
#include "data/MainData.h"
#include "data/Newdata.h"
#include "data/Recordlines.h"
#include "data/Refusals.h"
#include "tests/support/Files.h"
#include "tests/support/LiveDemo.h"
#include "tests/support/ScratchLog.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using vttest::LiveDemo;

// The time code a day after `t` (yyMMddhhmm), the same minute.
std::string aDayAfter(std::string_view t)
{
    return vtdata::TimeCodeOfMinute(vtdata::MinuteOfTimeCode(t) + 1440);
}

// A bar line with another time code and volume.
std::string retimed(std::string_view line, const std::string &time, const char *volume = "7777777")
{
    vtdata::Fields f;
    vtdata::splitFields(line, ',', f);
    std::string out = time;
    for (int i = 1; i < f.count; ++i)
        out += "," + (i == 5 ? std::string(volume) : std::string(f[i]));
    return out;
}

// Serves the data root's files over HTTP as a file host would, handing the inflated text of each
// compressed file to plant (with its path) while planting is on: a proxy that rewrites what the
// server wrote.
class PlantingFileHost {
public:
    using Plant = std::function<std::string(std::string_view path, const std::string &text)>;
    PlantingFileHost(std::string root, Plant plant)
        : root_(std::move(root)), plant_(std::move(plant)),
          server_([this](int fd, const std::atomic<bool> &stop) { answer(fd, stop); })
    {
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    std::atomic<bool> planting{false};
    std::atomic<int> planted{0}; // bodies rewritten

private:
    void answer(int fd, const std::atomic<bool> &stop)
    {
        const auto head = vttest::ScriptedTcpServer::readHead(fd, stop);
        if (!head)
            return;
        const std::string &request = *head;
        const size_t start = request.find(' ') + 1, end = request.find(' ', start);
        const std::string path = request.substr(start, end - start);
        const std::string file = vttest::readFile(root_ + path);
        if (file.empty()) {
            vttest::ScriptedTcpServer::send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        std::string body = file;
        if (planting && path.ends_with(".cps"))
            if (const auto text = vt::inflateCapped(file)) {
                const std::string changed = plant_(path, *text);
                if (changed != *text) {
                    body = vt::deflateText(changed);
                    ++planted;
                }
            }
        vttest::ScriptedTcpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                                "\r\nConnection: close\r\n\r\n" + body);
    }

    std::string root_;
    Plant plant_;
    vttest::ScriptedTcpServer server_; // last: its threads run answer
};

// Every line of the incremental file for `code` followed by its copy a day ahead (same minute,
// volume 7777777), as a proxy planted them.
std::string plantADayAhead(const std::string &text, const std::string &code)
{
    std::string out;
    vtdata::forEachLine(text, [&](std::string_view line) {
        out.append(line).append("\n");
        const size_t sep = line.find("__");
        if (sep == std::string_view::npos || line.substr(0, sep).find("," + code) == std::string_view::npos)
            return;
        const std::string_view record = line.substr(sep + 2);
        out.append(line.substr(0, sep + 2)).append(retimed(record, aDayAfter(record.substr(0, 10)))).append("\n");
    });
    return out;
}

// The error log's lines that hold every one of the texts.
size_t logLinesWith(const std::string &log, std::initializer_list<std::string_view> texts)
{
    size_t n = 0;
    vtdata::forEachLine(log, [&](std::string_view line) {
        bool all = true;
        for (std::string_view t : texts)
            all = all && line.find(t) != std::string_view::npos;
        n += all;
    });
    return n;
}

class FutureBars : public vttest::ErrorLogInTempDir {
protected:
    // A live market of eight contracts at hhmm (10:00: every one of them trades) on demo data of
    // its own.
    void startMarket(int newBars, int hhmm = 1000)
    {
        ASSERT_EQ(live.start(8,
                             [newBars, hhmm](dataserver::Options &so) {
                                 so.liveNewBars = newBars;
                                 so.liveFrom = hhmm;
                             }),
                  "");
        live.server->marketMinute(); // the market moved to its start
    }
    void loadBars()
    {
        for (const char *kind : {"min1", "min3", "min5", "min15"})
            Initial_BC(live.d, kind);
        ASSERT_EQ(live.d.BarStore.size(), 8u);
    }
    // A contract that trades in the market's minute.
    std::string tradingCode()
    {
        const std::string minute = live.server->marketMinute();
        for (const auto &[code, periods] : live.d.BarStore)
            if (vttest::lastBarTime(live.root, code) == minute)
                return code;
        ADD_FAILURE() << "no contract trades at " << minute;
        return {};
    }
    // Every stored bar of every period the server's bar of its minute, none missing or extra.
    void expectEveryBarTheServers(const std::string &when)
    {
        for (const auto &[code, periods] : live.d.BarStore)
            for (const char *period : {"min1", "min3", "min5", "min15"})
                EXPECT_EQ(vttest::storedAgainstServer(live.d, live.root, code, period), "") << when;
    }
    // No stored bar later than the market's minute by more than one bar of its period.
    void expectNoneAhead(const std::string &when)
    {
        vtdata::TFeedClock market;
        market.AtLeast(live.server->marketMinute());
        TScopedLock lock(0);
        for (const auto &[code, periods] : live.d.BarStore)
            for (const auto &[period, s] : periods)
                if (!s.empty()) {
                    const std::string latest = market.LatestFor(period, "9912312359");
                    EXPECT_LE(s.RawTime().back().str(), latest) << code << " " << period << " " << when;
                }
    }

    LiveDemo live;
};

// A proxy adds, for every record of one contract in bcnew_all.cps, the same record dated a day
// later, for a few fetches, then passes the server's files as they are. No planted bar joins a
// series (the 3-minute one included, which a switch of the K-line to 3分 copies anew): the market
// moves on in every series and each stored bar is the server's, and each planted file is logged
// once with its cause and the feed's minute. (Before the feed's clock, the planted bars stood as
// each series' newest and every honest bar after them was refused as older.)
TEST_F(FutureBars, IncrementalFileRecordsADayAheadAreRefused)
{
    startMarket(2);
    std::string code;
    PlantingFileHost host(live.root, [&code](std::string_view path, const std::string &text) {
        return path == "/userdata/bc/bcnew_all.cps" ? plantADayAhead(text, code) : text;
    });
    live.d.FileHost = host.host();
    loadBars();
    code = tradingCode();
    ASSERT_FALSE(code.empty());
    host.planting = true;
    for (int fetch = 1; fetch <= 6; ++fetch) {
        live.server->stepMarket();
        BC_New_Data(live.d);
        expectNoneAhead("after planted fetch " + std::to_string(fetch));
    }
    EXPECT_EQ(host.planted.load(), 6);
    host.planting = false;
    for (int fetch = 1; fetch <= 8; ++fetch) {
        live.server->stepMarket();
        if (fetch % 3 == 0)
            live.server->stepMarket(); // now and then two minutes between fetches
        vttest::showEverySeries(live.d);
        BC_New_Data(live.d);
    }
    expectEveryBarTheServers("after the honest fetches");
    EXPECT_EQ(vttest::storedAgainstServer(live.d, live.root, code, "min3"), "") << "the 3-minute series moves on";
    EXPECT_EQ(logLinesWith(logText(), {"<main - BC_New_Data> bcnew_all.cps", vtdata::kPastFeed, "the feed's minute"}), 6u)
        << logText();
}

// The same for the Ostrel file: records a day ahead are refused, the series moves on.
TEST_F(FutureBars, OstrelRecordsADayAheadAreRefused)
{
    startMarket(2);
    std::string code;
    PlantingFileHost host(live.root, [&code](std::string_view path, const std::string &text) {
        return path == "/userdata/osr/new_k.cps" ? plantADayAhead(text, code) : text;
    });
    live.d.FileHost = host.host();
    loadBars();
    Initial_BC(live.d, "osr");
    code = tradingCode();
    ASSERT_FALSE(code.empty());
    host.planting = true;
    for (int fetch = 1; fetch <= 4; ++fetch) {
        live.server->stepMarket();
        BC_New_Data(live.d);
        BC_NewK_Data(live.d);
    }
    host.planting = false;
    for (int fetch = 1; fetch <= 4; ++fetch) {
        live.server->stepMarket();
        BC_New_Data(live.d);
        BC_NewK_Data(live.d);
    }
    {
        TScopedLock lock(1);
        const TOsrSeries &s = live.d.OsrStore[code];
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s.RawTime().back().str(), live.server->marketMinute()) << "the Ostrel series moves on";
    }
    EXPECT_EQ(logLinesWith(logText(), {"<main - BC_NewK_Data> new_k.cps", vtdata::kPastFeed}), 4u) << logText();
}

// The settle requests' answers, from a server whose file carries only the running bars (so the
// terminal asks for every bar it passed) behind a UDP relay that rewrites them.
class SettleAnswers : public FutureBars {
protected:
    using Rewrite = std::function<std::string(std::string_view request, const std::string &answer)>;
    void startRelay(Rewrite rewrite)
    {
        rewrite_ = std::move(rewrite);
        relay_ = std::make_unique<vttest::ScriptedUdpServer>([this](std::string_view request) {
            std::string answer = live.server->udpReply(request).value_or(std::string());
            if (planting && request.starts_with("KCODE_MIN__")) {
                const std::lock_guard<std::mutex> lock(asked_);
                askedRequests.emplace_back(request);
                answer = rewrite_(request, answer);
            }
            return answer;
        });
        live.d.UdpPort = relay_->port();
        CreateDataClients(live.d);
    }
    // Fetches of the incremental file with a minute or a few between them: the running bars the
    // terminal stored are passed, and asked for.
    void fetchWithGaps()
    {
        for (const int gap : {2, 1, 3, 2, 1, 3, 2, 2}) {
            for (int i = 0; i < gap; ++i)
                live.server->stepMarket();
            live.d.NewBarSettling.QuietUntilMs = 0;
            vttest::showEverySeries(live.d);
            BC_New_Data(live.d);
            expectNoneAhead("after a fetch");
        }
    }
    std::atomic<bool> planting{true};
    std::vector<std::string> askedRequests;

private:
    Rewrite rewrite_;
    std::mutex asked_;
    std::unique_ptr<vttest::ScriptedUdpServer> relay_;
};

// One line dated a day after the answer's first (its volume 7777777) in every answer: refused, and
// logged once for the answer with its cause; every stored bar stays the server's. (Before, the
// line stood as the series' newest bar, in every fresh copy of the store, and the series froze.)
TEST_F(SettleAnswers, ALineADayAfterTheFirstIsRefused)
{
    startMarket(1);
    startRelay([](std::string_view, const std::string &answer) {
        // the server's answer: its lines, each ended by CR LF, then "_" + code
        const size_t eol = answer.find("\r\n");
        if (eol == std::string::npos || eol < 10)
            return answer;
        const std::string first = answer.substr(0, eol);
        return first + "\r\n" + retimed(first, aDayAfter(first.substr(0, 10))) + answer.substr(eol);
    });
    loadBars();
    fetchWithGaps();
    planting = false;
    EXPECT_FALSE(askedRequests.empty()) << "the terminal asked for the bars it passed";
    expectEveryBarTheServers("after the planted answers");
    EXPECT_GE(logLinesWith(logText(), {"<main - BC_New_Data> KCODE_MIN__", vtdata::kPastFeed, "the feed's minute"}),
              askedRequests.size() / 2)
        << logText();
}

// In the night session from 21:21, an answer to a 3-minute series' request holding, after the
// server's bar of the minute asked, a bar for every minute to 23:59 (volume 7777777): only the
// bars asked for change, none off the 3-minute grid or ahead of the market joins the series, and
// no volume of the answer's own stands in the store. (Before, 158 such bars went into one series,
// 2.5 hours ahead, and real bars' volumes were rewritten.)
TEST_F(SettleAnswers, AnAnswerOfEveryMinuteToMidnightChangesOnlyTheBarsAsked)
{
    startMarket(1, 2121);
    size_t longest = 0;
    startRelay([&longest](std::string_view request, const std::string &answer) {
        // the server's answer: its lines, each ended by CR LF, then "_" + code
        const size_t eol = answer.find("\r\n");
        if (request.find("//min3//") == std::string_view::npos || eol == std::string::npos || eol < 10)
            return answer;
        const std::string first = answer.substr(0, eol);
        std::string out = first + "\r\n";
        for (int64_t m = vtdata::MinuteOfTimeCode(first.substr(0, 10)) + 1; m % 1440 != 0; ++m)
            out += retimed(first, vtdata::TimeCodeOfMinute(m)) + "\r\n";
        out += answer.substr(answer.rfind('_'));
        longest = std::max(longest, out.size());
        return out;
    });
    loadBars();
    fetchWithGaps();
    planting = false;
    EXPECT_GT(longest, 10000u) << "answers of kilobytes";
    bool askedMin3 = false;
    for (const std::string &r : askedRequests)
        askedMin3 = askedMin3 || r.find("//min3//") != std::string::npos;
    EXPECT_TRUE(askedMin3) << "3-minute bars were asked for";
    expectEveryBarTheServers("after the planted answers");
    TScopedLock lock(0);
    for (const auto &[code, periods] : live.d.BarStore)
        for (const int32_t v : periods.at("min3").Volume)
            ASSERT_NE(v, 7777777) << code << ": a volume of the answer's own";
}

} // namespace
