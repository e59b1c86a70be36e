#include "platform/WorkerThread.h"
#include "tests/support/Spin.h"

#include <QCoreApplication>
#include <QStackedWidget>
#include <QThread>
#include <QWidget>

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

TEST(WorkerThread, WaitSlicesIsOneWaitTheStopStillEnds)
{
    // The slices are one wait; a stop in the middle of it ends it at once.
    std::atomic<bool> waiting{false};
    std::atomic<bool> result{true};
    TWorkerThread w([&](TWorkerThread &self) {
        waiting = true;
        result = self.WaitSlices(20, 30000);
    });
    w.Start();
    while (!waiting.load())
        QThread::msleep(1);
    w.TerminateAndWait();
    EXPECT_FALSE(result.load());
}

TEST(WorkerThread, WakeEndsANapAndIsKeptUntilTheNextOne)
{
    std::atomic<int> naps{0};
    std::atomic<bool> go{false};
    TWorkerThread w([&](TWorkerThread &self) {
        while (!go.load())
            QThread::msleep(1);
        // Woken before it began: the nap returns at once (else this test would hang for an hour).
        if (self.Nap(3600000))
            ++naps;
        // Woken while napping.
        if (self.Nap(3600000))
            ++naps;
        self.Nap(3600000); // ended by the stop
    });
    w.Start();
    w.Wake();
    go = true;
    ASSERT_TRUE(pumpUntil([&] { return naps.load() == 1; }));
    QThread::msleep(20);
    w.Wake();
    ASSERT_TRUE(pumpUntil([&] { return naps.load() == 2; }));
    w.TerminateAndWait();
    EXPECT_FALSE(w.Running());
}

// A worker gated on a widget on one page of a page viewer: it makes passes only while that page
// is the one shown, and a page shown again makes its pass at once, not after the worker's nap.
TEST(WorkerThread, OnScreenGateSleepsOffScreenAndPassesAtOnceWhenShown)
{
    QStackedWidget pages;
    auto *other = new QWidget;
    auto *page = new QWidget;
    auto *view = new QWidget(page);
    pages.addWidget(other);
    pages.addWidget(page);
    std::atomic<int> passes{0};
    TWorkerThread w([&](TWorkerThread &self) {
        while (self.WaitOnScreen()) {
            ++passes;
            self.Nap(3600000); // an hour: only a show, a wake or the stop ends it
        }
    });
    w.FollowOnScreen(view);
    EXPECT_FALSE(w.OnScreen()) << "the page viewer is not shown yet";
    w.Start();
    pages.resize(400, 300);
    pages.show();
    pages.setCurrentWidget(other);
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(passes.load(), 0) << "a page behind another does no passes";

    pages.setCurrentWidget(page);
    EXPECT_TRUE(w.OnScreen());
    ASSERT_TRUE(pumpUntil([&] { return passes.load() == 1; }));

    pages.setCurrentWidget(other);
    EXPECT_FALSE(w.OnScreen());
    pages.setCurrentWidget(page);
    ASSERT_TRUE(pumpUntil([&] { return passes.load() == 2; })) << "shown again: a pass at once, not after the nap";

    pages.setCurrentWidget(other);
    w.Wake(); // the nap ends while off screen: the worker goes back to sleep, no pass
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(passes.load(), 2);

    view->hide(); // the view itself hidden on the shown page counts as off screen too
    pages.setCurrentWidget(page);
    EXPECT_FALSE(w.OnScreen());
    w.TerminateAndWait(); // a sleeping gated worker stops at once
    EXPECT_FALSE(w.Running());
}

TEST(WorkerThread, OnScreenGateFollowsTheNewestViewAndNothingWhenNeverSet)
{
    TWorkerThread plain([](TWorkerThread &) {});
    EXPECT_TRUE(plain.OnScreen()) << "a worker without a gate is always on screen";

    QWidget shown, hidden;
    shown.show();
    TWorkerThread w([](TWorkerThread &) {});
    w.FollowOnScreen(&hidden);
    EXPECT_FALSE(w.OnScreen());
    w.FollowOnScreen(&shown);
    EXPECT_TRUE(w.OnScreen());
    hidden.show();
    hidden.hide(); // the old view no longer moves the gate
    EXPECT_TRUE(w.OnScreen());
    shown.hide();
    EXPECT_FALSE(w.OnScreen());
}
