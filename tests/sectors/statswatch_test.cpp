// The statistics worker of the sector trend and the market-index trend: it recomputes when a
// refresh publishes new statistics, hands the result to the GUI thread, and a failing pass is
// logged without ending it.
#include "analytics/EngineData.h"
#include "platform/ErrorLog.h"
#include "sectors/Statswatch.h"
#include "tests/support/Spin.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

TEST(StatsWatch, RecomputesOnANewSnapshotAndSurvivesAFailingPass)
{
    QTemporaryDir dir;
    vt::setErrorLogPath(dir.filePath("error.log").toStdString());
    TEngineData data;
    data.GroupPositionStats.publish({{"dp", {}}});
    std::atomic<int> computed{0}, shownOnGui{0};
    std::atomic<bool> failNext{true};
    TStatsWatch watch(
        &data, [] { return true; },
        [&](const TFullsxStore &stats) -> std::function<void()> {
            ++computed;
            if (failNext.exchange(false))
                throw std::runtime_error("bad record");
            const size_t n = stats.size();
            return [&, n] { shownOnGui += int(n); };
        },
        "<test - refresh> ");
    watch.slices = 1;
    watch.Start();
    // The first pass throws: it is logged, and the same snapshot is tried again on the next pass.
    ASSERT_TRUE(vttest::spinUntil([&] { return shownOnGui.load() == 1; }));
    QFile log(dir.filePath("error.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("<test - refresh> bad record"));

    // An unchanged snapshot is not computed again; a new one is.
    const int before = computed.load();
    vttest::spinUntil([] { return false; }, 200);
    EXPECT_EQ(computed.load(), before);
    data.GroupPositionStats.publish({{"dp", {}}, {"block_1", {}}});
    ASSERT_TRUE(vttest::spinUntil([&] { return shownOnGui.load() == 3; }));
    watch.Stop();
    EXPECT_FALSE(watch.Running());
}
