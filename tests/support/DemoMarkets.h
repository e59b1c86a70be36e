#pragma once
// The demo markets a GoogleTest program shares: sharedDemoServer(history days, contracts).
#include "tests/support/DemoServer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace vttest {

// The demo markets of one test program: each shape (history days, contracts, market start)
// written and served once, when a case first asks for it, and stopped after the program's last
// case. A program run whole writes a market once instead of once per case; run one case at a
// time, each case writes its own. The market moves on as cases step it and its folder is
// shared: a case asks for the minute it needs, fills its own stores and keeps its settings and
// error log in a folder of its own, so it passes whichever cases ran before it.
class DemoMarkets : public ::testing::Environment {
public:
    // Null when the market could not be written or served; `error` then says why.
    static DemoServer *get(int historyDays, int maxContracts, int marketStart, std::string *error)
    {
        auto &all = instance().markets_;
        const auto key = std::make_tuple(historyDays, maxContracts, marketStart);
        if (auto it = all.find(key); it != all.end())
            return it->second.get();
        auto market = std::make_unique<DemoServer>();
        if (std::string why = market->start(historyDays, maxContracts, marketStart); !why.empty()) {
            if (error)
                *error = why;
            return nullptr;
        }
        return all.emplace(key, std::move(market)).first->second.get();
    }
    void TearDown() override { markets_.clear(); }

private:
    static DemoMarkets &instance();
    std::map<std::tuple<int, int, int>, std::unique_ptr<DemoServer>> markets_;
};

// Registered with GoogleTest as the program starts (it owns the environment), so the markets
// are stopped after the last case while the application object still lives.
inline DemoMarkets *const demoMarkets = [] {
    auto *markets = new DemoMarkets;
    ::testing::AddGlobalTestEnvironment(markets);
    return markets;
}();
inline DemoMarkets &DemoMarkets::instance()
{
    return *demoMarkets;
}

// The program's demo market of that shape (see DemoMarkets); null, and the case failed, when it
// could not be made.
inline DemoServer *sharedDemoServer(int historyDays, int maxContracts, int marketStart = marketStartHour())
{
    std::string error;
    DemoServer *market = DemoMarkets::get(historyDays, maxContracts, marketStart, &error);
    if (!market)
        ADD_FAILURE() << "demo market: " << error;
    return market;
}

} // namespace vttest
