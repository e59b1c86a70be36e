#pragma once
// Demo data written into a temporary folder and the local data server on it, on free loopback
// ports, for the tests of views that fetch for themselves (tests/support/DemoMarkets.h: the one a
// test program shares). Link vt_dataserver_lib and vt_demodata_lib.
#include "tests/support/DemoBars.h"
#include "tests/support/MarketHour.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demodata.h"

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace vttest {

struct DemoServer {
    QTemporaryDir dir;
    std::unique_ptr<dataserver::DataServer> server;

    // Empty on success, else what failed. The market starts at the hour VT_TEST_MARKET_START
    // names, else (and always with marketStart -1) where the demo data end, at 15:00.
    std::string start(int historyDays, int maxContracts, int marketStart = marketStartHour())
    {
        demo::Options o;
        o.days = 2;
        o.historyDays = historyDays;
        o.maxContracts = maxContracts;
        std::string error;
        if (!demo::writeDemoData(dir.path().toStdString(), o, nullptr, &error))
            return error.empty() ? std::string("demo data not written") : error;
        return serve(dir.path().toStdString(), marketStart);
    }
    // A server on another root (for a server that knows less than the demo data).
    std::string serve(const std::string &root, int marketStart = marketStartHour())
    {
        dataserver::Options so;
        so.root = root;
        so.httpPort = so.tcpPort = so.udpPort = 0;
        so.liveFrom = marketStart;
        server = std::make_unique<dataserver::DataServer>(so);
        std::string error;
        return server->start(&error) ? std::string() : (error.empty() ? std::string("server not started") : error);
    }
};

} // namespace vttest
