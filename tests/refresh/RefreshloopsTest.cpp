/*
 * Tests the two refresh loops from their timetable up to the watchdog that restarts them. The
 * schedules and time windows are plain calculations, checked pass by pass and at their edges. The
 * loops run on a real worker thread with recording steps in place of the real ones, and the order
 * of the recorded calls is compared afterwards. In these threaded tests the running flag goes down
 * and the thread is waited for before the locals its lambdas refer to go out of scope.
 */
#include "refresh/Refreshloops.h"

#include "platform/ErrorLog.h"
#include "tests/support/Spin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using vttest::spinUntil;

TDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    // The encoder's result is dereferenced unchecked, so callers must pass real dates and times.
    return *vt::encodeDateTime(y, mo, d, h, mi, s, ms);
}

// The names of the steps in the order they ran. The worker adds while the test's thread counts, so
// every access holds the mutex.
class CallLog {
public:
    void add(const std::string &s)
    {
        std::lock_guard l(m);
        calls.push_back(s);
    }
    // Returns a copy and leaves the log as it was; calling it twice gives the earlier entries
    // again.
    std::vector<std::string> take()
    {
        std::lock_guard l(m);
        return calls;
    }
    size_t count(const std::string &s)
    {
        std::lock_guard l(m);
        return size_t(std::count(calls.begin(), calls.end(), s));
    }

private:
    std::mutex m;
    std::vector<std::string> calls;
};

class RefreshLoopTest : public ::testing::Test {
protected:
    // Errors the loops catch go to a file in this test's own temporary directory, so log() sees
    // nothing from other tests. TearDown resets the path before the directory is removed with the
    // fixture.
    void SetUp() override { vt::setErrorLogPath(dir.filePath("error.log").toStdString()); }
    void TearDown() override { vt::setErrorLogPath({}); }
    QByteArray log() const
    {
        QFile f(dir.filePath("error.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

TEST(SlowScheduleTest, FirstTurnsAndCombinedPass)
{
    TSlowSchedule s{TSlowRefreshPacing{}};
    int firstTick = 0, firstBar = 0, firstWindow = 0;
    bool allAt10801 = false;
    for (int pass = 1; pass <= 10801; ++pass) {
        const auto d = s.next();
        if (d.Tick && !firstTick)
            firstTick = pass;
        if (d.Bar && !firstBar)
            firstBar = pass;
        if (d.Window && !firstWindow)
            firstWindow = pass;
        if (pass == 10801)
            allAt10801 = d.Tick && d.Bar && d.Window;
    }
    // No block is due on pass 1: each waits out its whole period first, 400, 3600 and 5400 passes.
    // 10800 is 27 x 400, 3 x 3600 and 2 x 5400, so all three meet on pass 10801.
    EXPECT_EQ(firstWindow, 401);
    EXPECT_EQ(firstTick, 3601);
    EXPECT_EQ(firstBar, 5401);
    EXPECT_TRUE(allAt10801);
}

TEST(FastScheduleTest, PassesOfEachBlock)
{
    TFastSchedule s;
    // Unlike the slow schedule, every block is due on pass 1. The rows fit steps of 4, 5, 8 and
    // 300 passes counted from there: pass 301 is 300 later, which 4, 5 and 300 divide but 8 does
    // not, so stats is not due.
    struct Row {
        int pass;
        bool kline, osr, stats, position;
    } rows[] = {{1, true, true, true, true},    {2, false, false, false, false}, {4, false, false, false, false},
                {5, true, false, false, false}, {6, false, true, false, false},  {9, true, false, true, false},
                {301, true, true, false, true}};
    // next() moves the schedule on by one pass, so all 301 are taken in order and kept, and the
    // rows pick from them.
    std::map<int, TFastSchedule::Due> seen;
    for (int pass = 1; pass <= 301; ++pass)
        seen[pass] = s.next();
    for (const Row &r : rows) {
        EXPECT_EQ(seen[r.pass].Kline, r.kline) << "pass " << r.pass;
        EXPECT_EQ(seen[r.pass].Osr, r.osr) << "pass " << r.pass;
        EXPECT_EQ(seen[r.pass].Stats, r.stats) << "pass " << r.pass;
        EXPECT_EQ(seen[r.pass].Position, r.position) << "pass " << r.pass;
    }
}

TEST(TimeWindowTest, Rows)
{
    // 2024-01-08 is a Monday, 2024-01-13 a Saturday.
    struct Row {
        const char *label;
        TDateTime t;
        // The evening window takes in 20:00:00 and ends before 20:40:00, on a Saturday too. The
        // seat window runs from 15:40:00 to the end of minute 18:30 and is shut on Saturday.
        bool evening, seat;
    } rows[] = {
        {"20:39:59", at(2024, 1, 8, 20, 39, 59), true, false},
        {"20:40:00.500", at(2024, 1, 8, 20, 40, 0, 500), false, false},
        {"20:00:00.000", at(2024, 1, 8, 20, 0, 0), true, false},
        {"Saturday evening", at(2024, 1, 13, 20, 10, 0), true, false},
        {"15:39:59", at(2024, 1, 8, 15, 39, 59), false, false},
        {"15:40:00", at(2024, 1, 8, 15, 40, 0), false, true},
        {"18:30:59", at(2024, 1, 8, 18, 30, 59), false, true},
        {"18:31:00", at(2024, 1, 8, 18, 31, 0), false, false},
        {"Saturday afternoon", at(2024, 1, 13, 16, 0, 0), false, false},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(InEveningWindow(r.t), r.evening) << r.label;
        EXPECT_EQ(InSeatWindow(r.t), r.seat) << r.label;
    }
}

TEST_F(RefreshLoopTest, SlowLoopRunsItsBlocksAndGuardsEachStep)
{
    CallLog calls;
    TSlowRefreshSteps steps;
    steps.InitialBC = [&](const std::string &kind) {
        calls.add(kind);
        // Thrown after the call is recorded, so "tick" still shows in the sequence; the steps
        // recorded after it prove that the failure did not end the pass.
        if (kind == "tick")
            throw std::runtime_error("no server");
    };
    steps.CalcGroupPositionStats = [&] { calls.add("group"); };
    steps.CalcCompositeIndexRank = [&] { calls.add("dprank"); };
    // A fixed clock inside the seat window and outside the evening one, so the result does not
    // depend on when the test is run.
    steps.Now = [] { return at(2024, 1, 8, 16, 0, 0); }; // a Monday afternoon
    TSlowRefreshPacing pacing;
    pacing.SliceMs = 1;
    pacing.Slices = 2;
    pacing.TickPeriod = 1;
    pacing.BarPeriod = 2;
    pacing.WindowPeriod = 1;
    std::atomic<bool> running{true};
    THeartbeat hb;
    TWorkerThread t([&](TWorkerThread &self) { RunSlowRefresh(self, running, hb, steps, pacing); });
    t.Start();
    // "dprank" closes the expected sequence and bars come every second pass, so three of them
    // cover at least one complete pass with bars.
    ASSERT_TRUE(spinUntil([&] { return calls.count("dprank") >= 3; }));
    running = false;
    t.TerminateAndWait();
    const auto seq = calls.take();
    // Pass 2 is the first with every block: tick, bars, then the seat window.
    const std::vector<std::string> pass2 = {"tick",   "tick2", "min1", "min3",  "min5",  "min15",
                                            "fullsx", "sx10",  "cc10", "group", "dprank"};
    // The sequence must appear unbroken, but may start anywhere in the log.
    auto it = std::search(seq.begin(), seq.end(), pass2.begin(), pass2.end());
    EXPECT_NE(it, seq.end());
    EXPECT_EQ(std::count(seq.begin(), seq.end(), "osr"), 0) << "no evening reload in the afternoon";
    EXPECT_TRUE(log().contains("<main - Thread BC >  01"));
    EXPECT_TRUE(hb.Stamped());
}

TEST_F(RefreshLoopTest, FastLoopFirstPassOrderHandOverAndGuards)
{
    CallLog calls;
    std::atomic<bool> quoteOnGui{false};
    TFastRefreshSteps steps;
    // Makes a step that records its name. The name is captured by value because the parameter is
    // gone by the time the step runs.
    const auto rec = [&](const char *name) { return [&calls, name] { calls.add(name); }; };
    steps.BC_New_Data = [&] {
        calls.add("new");
        throw std::runtime_error("unreachable");
    };
    steps.BuildMergedPeriodSeries = rec("merge");
    steps.CalcProductIndexSeries = rec("sector-k");
    steps.CalcCompositeIndexKLines = rec("dp-k");
    steps.BC_NewK_Data = rec("newk");
    steps.BC_Tick_Data = rec("tick");
    steps.BC_Tick_Data2 = rec("tick2");
    steps.CalcProductIndexTicks = rec("sector-tick");
    steps.CalcCompositeIndexTick = rec("dp-tick");
    steps.ShowIndexQuote = [&] {
        // The loop itself runs on the worker, so true here means that it handed this step over to
        // the GUI thread.
        quoteOnGui = IsGuiThread();
        calls.add("quote");
    };
    steps.Calculate_XHQ_SS = rec("xhq");
    steps.CalcPositionChanges = rec("pos");
    TFastRefreshPacing pacing;
    pacing.SliceMs = 1;
    pacing.Slices = 1;
    pacing.KlineSleepMs = 0;
    std::atomic<bool> running{true};
    THeartbeat hb;
    TWorkerThread t([&](TWorkerThread &self) { RunFastRefresh(self, running, hb, steps, pacing); });
    t.Start();
    // "tick" runs on every pass, so a fifth one means the first pass is complete and later ones
    // are recorded behind it.
    ASSERT_TRUE(spinUntil([&] { return calls.count("tick") >= 5; }));
    running = false;
    t.TerminateAndWait();
    const auto seq = calls.take();
    const std::vector<std::string> first = {"new",   "merge",       "sector-k", "dp-k",  "newk", "tick",
                                            "tick2", "sector-tick", "dp-tick",  "quote", "xhq",  "pos"};
    ASSERT_GE(seq.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), seq.begin()));
    EXPECT_EQ(seq[first.size()], "tick") << "pass 2 runs only the every-pass steps";
    EXPECT_TRUE(quoteOnGui);
    EXPECT_TRUE(log().contains("<main - Thread keepnew >  01"));
}

TEST(FastLoopTest, FlagDownAtEntryReturnsAtOnce)
{
    int calls = 0;
    TFastRefreshSteps steps;
    steps.BC_Tick_Data = [&] { ++calls; };
    std::atomic<bool> running{false};
    THeartbeat hb;
    TWorkerThread t([&](TWorkerThread &self) { RunFastRefresh(self, running, hb, steps); });
    t.Start();
    t.TerminateAndWait();
    // A plain int is enough: it is read only after the thread has ended.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(hb.Stamped());
}

TEST(WatchdogTest, StalledThreadIsRestartedWithoutBlockingTheCaller)
{
    std::atomic<bool> running{true};
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    THeartbeat hb;
    TWorkerThread t([&](TWorkerThread &self) {
        // Each start of the thread gets its own number, so only run 1 stalls and the restarted run
        // goes straight to the stamping loop.
        const int run = ++runs;
        hb.Stamp();
        // The first run stalls inside a step, without stamping, until released.
        while (run == 1 && !release.load())
            QThread::msleep(2);
        while (running.load() && !self.Terminated()) {
            self.WaitSlices(5, 1);
            hb.Stamp();
        }
    });
    // With a limit of 0 seconds, the 1100 ms without a stamp awaited below is clearly too old.
    TWatchedThread w{&t, &running, &hb, 0};
    EXPECT_FALSE(CheckWatchedThread(w)) << "nothing happens before the first stamp";
    running = true;
    t.Start();
    ASSERT_TRUE(spinUntil([&] { return runs.load() == 1 && hb.AgeMs() >= 1100; }));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(CheckWatchedThread(w)) << "the stalled run is told to stop";
    EXPECT_LT(clock.elapsed(), 500) << "the check does not wait for the stalled step";
    EXPECT_FALSE(running.load());
    EXPECT_TRUE(CheckWatchedThread(w)) << "still stalled: restart stays pending";
    release = true;
    // Once released, the first run finds its flag down and ends. The repeated check itself does
    // the restart, and returns false when nothing is pending any more.
    ASSERT_TRUE(spinUntil([&] { return !CheckWatchedThread(w); }));
    EXPECT_EQ(w.Restarts, 1);
    ASSERT_TRUE(spinUntil([&] { return runs.load() == 2; }));
    EXPECT_TRUE(running.load());
    EXPECT_FALSE(CheckWatchedThread(w)) << "a fresh heartbeat is left alone";
    running = false;
    t.TerminateAndWait();
}

TEST(WatchdogTest, NeverStampedIsPassedOver)
{
    std::atomic<bool> running{false};
    THeartbeat hb;
    TWorkerThread t([](TWorkerThread &) {});
    // The thread is never started and the heartbeat never stamped; the check must leave both the
    // flag and the restart count alone.
    TWatchedThread w{&t, &running, &hb, 5};
    EXPECT_FALSE(CheckWatchedThread(w));
    EXPECT_EQ(w.Restarts, 0);
    EXPECT_FALSE(running.load());
}

} // namespace
