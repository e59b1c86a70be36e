#pragma once
// A data root of demo data served by the local data server on loopback, for the tests of views
// that fetch (link vt_dataserver_lib and vt_demodata_lib).
#include "tests/support/DemoBars.h"
#include "tools/dataserver/Dataserver.h"
#include "tools/demodata/Demodata.h"

#include <memory>
#include <string>

namespace vttest {

// Writes demo data under root and serves it on free loopback ports; null with error set on failure.
inline std::unique_ptr<dataserver::DataServer> startDemoServer(const std::string &root, const demo::Options &options,
                                                               std::string *error)
{
    if (!demo::writeDemoData(root, options, nullptr, error))
        return nullptr;
    dataserver::Options so;
    so.root = root;
    so.httpPort = so.tcpPort = so.udpPort = 0;
    auto server = std::make_unique<dataserver::DataServer>(so);
    if (!server->start(error))
        return nullptr;
    return server;
}

} // namespace vttest
