// The sign-in's bulk stages load several kinds at once: what they leave in the stores, against the
// local data server on loopback, must be what loading the kinds one after the other leaves.
#include "account/Startup.h"
#include "common/Scopedlock.h"
#include "data/Barperiods.h"
#include "data/Bulkload.h"
#include "tests/support/SignedInDemo.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Signs in a demo terminal and copies the five stores its sign-in filled, so that the tests
// compare private copies and hold no lock while they do. The first test then empties the live
// stores, loads the same kinds one by one through Initial_BC, adds the merged pairs and compares
// the two copies store by store. The second spoils one input file ahead of the sign-in and expects
// that period to stay empty while the others it checks are full. refreshThreads is cleared before
// start(), since a refresh in between would change what is compared.
struct Stores {
    TBarStore bars;
    TOsrStore osr;
    TTickStore ticks;
    TFullsxStore fullsx;
    TCc10Store cc10;
};

// The five locks are taken one after another, not together, so the result is no snapshot of a
// single moment; that is enough while nothing writes the stores.
Stores copyStores(const TForm1 &f)
{
    Stores s;
    {
        TScopedLock lock(0);
        s.bars = f.BarStore;
    }
    {
        TScopedLock lock(1);
        s.osr = f.OsrStore;
    }
    {
        TScopedLock lock(2);
        s.ticks = f.TickStore;
    }
    {
        std::lock_guard<std::mutex> lock(f.FullsxStoreLock);
        s.fullsx = f.FullsxStore;
    }
    std::lock_guard<std::mutex> lock(f.Cc10StoreLock);
    s.cc10 = f.Cc10Store;
    return s;
}

// A contract counts when the period's key is present and its series holds a bar, so an empty
// series is not taken for a loaded one.
size_t contractsWith(const TBarStore &store, const std::string &period)
{
    size_t n = 0;
    for (const auto &[code, periods] : store)
        if (const auto it = periods.find(period); it != periods.end() && !it->second.empty())
            ++n;
    return n;
}

TEST(StartupStagesTest, LoadingAtOnceFillsEveryStoreAsLoadingOneKindAfterTheOther)
{
    vttest::SignedInDemo demo;
    demo.refreshThreads = false; // nothing but the sign-in writes the stores
    demo.start(5, 24);
    // A fatal assertion inside a helper ends that helper alone, so the test has to look for it
    // here before it uses demo.form.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    TForm1 &f = *demo.form;
    const Stores atOnce = copyStores(f);
    for (const char *period : {"min1", "min2", "min3", "min5", "min10", "min15", "min30", "day"})
        EXPECT_EQ(contractsWith(atOnce.bars, period), f.ContractCodeSet.size()) << period;
    EXPECT_FALSE(atOnce.osr.empty());
    EXPECT_FALSE(atOnce.ticks.empty());
    EXPECT_FALSE(atOnce.fullsx.empty());
    EXPECT_FALSE(atOnce.cc10.empty());

    // The same kinds again, one after the other on the main window's own clients, into empty stores.
    {
        TScopedLock bars(0), osr(1), ticks(2);
        f.BarStore.clear();
        f.OsrStore.clear();
        f.TickStore.clear();
    }
    {
        std::lock_guard<std::mutex> lock(f.FullsxStoreLock);
        f.FullsxStore.clear();
    }
    {
        std::lock_guard<std::mutex> lock(f.Cc10StoreLock);
        f.Cc10Store.clear();
    }
    for (const TStartupStage &s : kBulkStages)
        Initial_BC(f, s.Kind);
    for (const char *pair : {"m1m2", "m5m10", "m15m30"})
        BuildMergedPeriods(f, pair);
    const Stores oneByOne = copyStores(f);

    EXPECT_TRUE(atOnce.bars == oneByOne.bars);
    EXPECT_TRUE(atOnce.osr == oneByOne.osr);
    EXPECT_TRUE(atOnce.ticks == oneByOne.ticks);
    EXPECT_TRUE(atOnce.fullsx == oneByOne.fullsx);
    EXPECT_TRUE(atOnce.cc10 == oneByOne.cc10);
    // Read after both loads, so a message under one of these tags from either way of loading fails
    // the test.
    const std::string log = demo.logText();
    for (const char *tag : {"Initial_BC", "BC_All_Data", "BC_Tick_Data"})
        EXPECT_EQ(log.find(tag), std::string::npos) << log;
}

TEST(StartupStagesTest, ABrokenFileLeavesItsStoreEmptyWhileTheOtherKindsLoad)
{
    vttest::SignedInDemo demo;
    demo.refreshThreads = false;
    demo.beforeServer = [](const QString &root) {
        QFile file(root + "/userdata/bc/min3_all.cps");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a compressed file");
    };
    demo.start(5, 24);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const Stores s = copyStores(*demo.form);
    EXPECT_EQ(contractsWith(s.bars, "min3"), 0u);
    for (const char *period : {"min1", "min2", "min5", "min15", "min30", "day"})
        EXPECT_EQ(contractsWith(s.bars, period), demo.form->ContractCodeSet.size()) << period;
    EXPECT_FALSE(s.osr.empty());
    EXPECT_FALSE(s.ticks.empty());
    EXPECT_FALSE(s.cc10.empty());
    EXPECT_TRUE(demo.form->isVisible());
}

} // namespace
