#pragma once
// Demo data of a few contracts and the data server's live market on it, stepped by hand, with a
// terminal's data clients and code table on that server, for the data tests that follow a market
// minute by minute. Link vt_dataserver_lib and vt_demodata_lib.
#include "common/Codetable.h"
#include "common/Scopedlock.h"
#include "data/Bulkload.h"
#include "data/Bulkparsers.h"
#include "data/MainData.h"
#include "tests/support/Files.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demodata.h"

#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vttest {

struct LiveDemo {
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::unique_ptr<dataserver::DataServer> server;
    TMainData d;

    // Empty on success, else what failed. `from`: demo data written before (copied, so each
    // market moves its own files); empty: written here.
    std::string start(int contracts, const std::function<void(dataserver::Options &)> &options, const std::string &from = {})
    {
        std::string error;
        if (from.empty()) {
            demo::Options o;
            o.maxContracts = contracts;
            o.days = 1;
            o.historyDays = 2;
            if (!demo::writeDemoData(root, o, nullptr, &error))
                return error;
        } else {
            std::filesystem::copy(from, root, std::filesystem::copy_options::recursive);
        }
        dataserver::Options so;
        so.root = root;
        so.httpPort = so.tcpPort = so.udpPort = 0;
        so.liveBulkEvery = 1000;
        options(so);
        server = std::make_unique<dataserver::DataServer>(so);
        if (!server->start(&error))
            return error.empty() ? std::string("server not started") : error;
        d.ServerAddress = "127.0.0.1";
        d.TcpPort = server->tcpPort();
        d.UdpPort = server->udpPort();
        d.FileHost = d.StatsFileHost = "127.0.0.1:" + std::to_string(server->httpPort());
        CreateDataClients(d);
        if (LoadCodeTable(d, root + "/userdata/base/code2023.ini") != contracts)
            return "the code table did not load";
        return {};
    }
};

// The time code of the newest bar of a contract's per-contract file of a period.
inline std::string lastBarTime(const std::string &root, const std::string &code, const std::string &period = "min1")
{
    const std::string text = readFile(root + "/userdata/" + period + "/" + code + ".min");
    const size_t end = text.find_last_not_of("\r\n");
    const size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, 10);
}

// Every stored series of the four intraday periods marked as on screen (a view shows it), so the
// settling of passed bars asks for each at once.
inline void showEverySeries(const TMainData &d)
{
    std::vector<std::string> codes;
    {
        TScopedLock lock(0);
        for (const auto &[code, periods] : d.BarStore)
            codes.push_back(code);
    }
    for (const std::string &code : codes)
        for (const char *period : {"min1", "min3", "min5", "min15"})
            d.SeriesOnScreen.Showing(code, period);
}

// How the stored series of a contract and period stands against the server's per-contract file:
// empty when every bar is the server's bar of its minute and none is missing or extra, else the
// first difference.
inline std::string storedAgainstServer(TMainData &d, const std::string &root, const std::string &code,
                                       const std::string &period)
{
    TMainData whole;
    whole.IndexWeightByCode = d.IndexWeightByCode;
    ParseBarBlock(whole, readFile(root + "/userdata/" + period + "/" + code + ".min"), code, period);
    const TKSeries &server = whole.BarStore[code][period];
    TScopedLock lock(0);
    const TKSeries *stored = FindPeriodSeries(d.BarStore, code, period);
    if (!stored || stored->empty())
        return code + " " + period + ": no bars stored";
    size_t first = 0; // the first bar that differs from the server's
    while (first < stored->size() && first < server.size() && stored->sameBarAs(first, server, first))
        ++first;
    if (first < stored->size() && first < server.size())
        return code + " " + period + ": the bar of " + stored->Time[first].str() + " (the server's " +
               server.Time[first].str() + ") of " + std::to_string(stored->size()) + " closes " +
               std::to_string(stored->Close[first]) + " with volume " + std::to_string(stored->Volume[first]) +
               ", the server's " + std::to_string(server.Close[first]) + " with " + std::to_string(server.Volume[first]);
    if (stored->size() != server.size())
        return code + " " + period + ": " + std::to_string(stored->size()) + " bars stored up to " +
               stored->Time.back().str() + ", the server's " + std::to_string(server.size()) + " up to " +
               (server.empty() ? std::string("none") : server.Time.back().str());
    return {};
}

} // namespace vttest
