#include "platform/WorkerThread.h"
#include "tests/support/Spin.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <stdexcept>

namespace {
// Serves queued hand-overs until cond holds or the limit passes.
template <class Cond>
bool pumpUntil(Cond cond)
{
    return vttest::spinUntil(cond, 5000);
}
} // namespace

TEST(WorkerThread, SynchronizeRunsOnGuiThreadAndBlocksWorker)
{
    std::atomic<int> served{0};
    std::atomic<bool> ranOnGui{false};
    TWorkerThread w([&](TWorkerThread &self) {
        self.Synchronize([&] {
            ranOnGui = QThread::currentThread() == QCoreApplication::instance()->thread();
            ++served;
        });
        // The step is done when Synchronize returns.
        if (served.load() != 1)
            throw std::logic_error("returned before the step ran");
    });
    w.Start();
    ASSERT_TRUE(pumpUntil([&] { return !w.Running(); }));
    EXPECT_EQ(served.load(), 1);
    EXPECT_TRUE(ranOnGui.load());
}

TEST(WorkerThread, ExceptionInStepIsRethrownInWorker)
{
    std::atomic<bool> caught{false};
    TWorkerThread w([&](TWorkerThread &self) {
        try {
            self.Synchronize([] { throw std::runtime_error("grid gone"); });
        } catch (const std::runtime_error &e) {
            caught = std::string(e.what()) == "grid gone";
        }
    });
    w.Start();
    ASSERT_TRUE(pumpUntil([&] { return !w.Running(); }));
    EXPECT_TRUE(caught.load());
}

TEST(WorkerThread, StopWhileHandOverPendingEndsWithoutEventLoop)
{
    // The worker sits in a hand-over the GUI thread has not served yet: TerminateAndWait
    // serves it itself (no processEvents here), so the stop returns.
    std::atomic<bool> inStep{false};
    std::atomic<int> steps{0};
    TWorkerThread w([&](TWorkerThread &self) {
        while (!self.Terminated()) {
            inStep = true;
            self.Synchronize([&] { ++steps; });
            self.WaitSlices(1, 1);
        }
    });
    w.Start();
    while (!inStep.load())
        QThread::msleep(1);
    QThread::msleep(20); // let the worker block inside Synchronize
    w.TerminateAndWait();
    EXPECT_FALSE(w.Running());
    EXPECT_GE(steps.load(), 1);
    // The queued copy of the served step must do nothing later.
    const int before = steps.load();
    QCoreApplication::processEvents();
    EXPECT_EQ(steps.load(), before);
}

TEST(WorkerThread, DestructorStopsWorkerInsideHandOver)
{
    std::atomic<bool> entered{false};
    {
        TWorkerThread w([&](TWorkerThread &self) {
            for (;;) {
                entered = true;
                self.Synchronize([] {});
                if (!self.WaitSlices(5, 2))
                    break;
            }
        });
        w.Start();
        while (!entered.load())
            QThread::msleep(1);
    }
    QCoreApplication::processEvents(); // stale queued hand-overs find their state served
    SUCCEED();
}

TEST(WorkerThread, RestartAfterStop)
{
    std::atomic<int> runs{0};
    TWorkerThread w([&](TWorkerThread &self) {
        ++runs;
        while (self.WaitSlices(2, 1)) {
        }
    });
    for (int i = 0; i < 3; ++i) {
        w.Start();
        EXPECT_TRUE(w.Running());
        EXPECT_FALSE(w.Terminated());
        w.TerminateAndWait();
        EXPECT_FALSE(w.Running());
        EXPECT_TRUE(w.Terminated());
    }
    EXPECT_EQ(runs.load(), 3);
}

TEST(WorkerThread, StartWhileRunningDoesNotStartSecondBody)
{
    std::atomic<int> runs{0};
    TWorkerThread w([&](TWorkerThread &self) {
        ++runs;
        while (self.WaitSlices(2, 1)) {
        }
    });
    w.Start();
    w.Start();
    w.TerminateAndWait();
    EXPECT_EQ(runs.load(), 1);
}

TEST(WorkerThread, WaitSlicesLeavesEarlyWhenFlagDrops)
{
    std::atomic<bool> result{true};
    std::atomic<bool> waiting{false};
    TWorkerThread w([&](TWorkerThread &self) {
        waiting = true;
        result = self.WaitSlices(1000, 600); // ten minutes unless the flag drops
    });
    w.Start();
    while (!waiting.load())
        QThread::msleep(1);
    w.TerminateAndWait(); // would hang for ten minutes if the wait did not wake
    EXPECT_FALSE(result.load());
}

TEST(WorkerThread, WaitSlicesTrueAfterAllSlices)
{
    std::atomic<bool> result{false};
    TWorkerThread w([&](TWorkerThread &self) { result = self.WaitSlices(1, 3); });
    w.Start();
    ASSERT_TRUE(pumpUntil([&] { return !w.Running(); }));
    EXPECT_TRUE(result.load());
}

TEST(WorkerThread, SynchronizeOnGuiThreadRunsInline)
{
    TWorkerThread w([](TWorkerThread &) {});
    int ran = 0;
    w.Synchronize([&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

TEST(WorkerThread, TerminateAndWaitFromOtherThreadLeavesStepToGui)
{
    // A non-GUI stopper never runs steps; the GUI thread serves them meanwhile.
    std::atomic<bool> ranOnGui{false};
    std::atomic<bool> entered{false};
    TWorkerThread w([&](TWorkerThread &self) {
        entered = true;
        self.Synchronize([&] { ranOnGui = QThread::currentThread() == QCoreApplication::instance()->thread(); });
    });
    w.Start();
    while (!entered.load())
        QThread::msleep(1);
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        w.TerminateAndWait();
        stopped = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return stopped.load(); }));
    stopper.join();
    EXPECT_TRUE(ranOnGui.load());
}

TEST(WorkerThread, StopTokenIsTheWorkersOwnAndFollowsStopAndStart)
{
    EXPECT_EQ(CurrentStopToken(), nullptr) << "the GUI thread has no worker stop";
    std::atomic<const TStopToken *> seen{nullptr};
    std::atomic<bool> raisedAtStart{true};
    TWorkerThread w([&](TWorkerThread &self) {
        seen = CurrentStopToken();
        raisedAtStart = CurrentStopToken()->Raised();
        while (!self.Terminated())
            self.WaitSlices(1, 1);
    });
    for (int round = 0; round < 2; ++round) {
        seen = nullptr;
        w.Start();
        ASSERT_TRUE(pumpUntil([&] { return seen.load() != nullptr; }));
        EXPECT_EQ(seen.load(), &w.StopToken());
        EXPECT_FALSE(raisedAtStart.load()) << "round " << round << ": Start resets the stop";
        pollfd p{w.StopToken().WaitFd(), POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0);
        w.TerminateAndWait();
        EXPECT_TRUE(w.StopToken().Raised());
        EXPECT_EQ(::poll(&p, 1, 0), 1) << "the stop wakes a poll on its descriptor";
    }
}
