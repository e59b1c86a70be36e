#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/StallMonitor.h"
#include "tests/support/ScratchLog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <thread>
#include <vector>

namespace {

// The class a stall must be traced to.
class SlowQuoteRefresher : public QObject {
    Q_OBJECT
};

class Housekeeper : public QObject {
    Q_OBJECT
};

struct StallLine {
    int ms = 0;
    std::string text;
};

std::vector<StallLine> stallLines(const QString &path)
{
    QFile f(path);
    std::vector<StallLine> lines;
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    const std::string tag = vt::gbk("[界面停顿] ");
    const std::regex number("^(\\d+) ms: ");
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const std::string line = raw.trimmed().toStdString();
        const size_t at = line.find(tag);
        if (at == std::string::npos)
            continue;
        const std::string rest = line.substr(at + tag.size());
        std::smatch m;
        if (std::regex_search(rest, m, number))
            lines.push_back({std::stoi(m[1]), rest});
    }
    return lines;
}

// Runs the event loop until `done` or the deadline.
template <class Done>
void spinUntil(Done done, int deadlineMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < deadlineMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Holds the thread for ms in a timer event on receiver, out of whatever the loop did before.
void holdFromATimer(QObject &receiver, int ms)
{
    bool ran = false;
    QTimer::singleShot(0, &receiver, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ran = true;
    });
    spinUntil([&] { return ran; }, 5000);
}

// Waits in the event loop until another thread, once the monitor sees this one sleep in the
// loop's wait, has done `meanwhile` and woken it without an event.
template <class Meanwhile>
void waitInTheLoop(vt::StallMonitor &monitor, Meanwhile meanwhile)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    std::atomic<bool> woken{false};
    std::thread other([&] {
        for (int i = 0; i < 10000 && !monitor.watchedThreadWaits(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        meanwhile();
        woken = true;
        dispatcher->wakeUp();
    });
    while (!woken.load())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    other.join();
}

struct Case {
    const char *name;
    int blockMs; // how long the slot holds the GUI thread
    bool traced; // a stall line names the slot's receiver
};

class StallLog : public vttest::ErrorLogInTempDir {};

class StallMonitorTest : public StallLog, public ::testing::WithParamInterface<Case> {};

} // namespace

// On a clock moved by hand and with looks made by hand, so the figures are those of the code, not
// of the machine's load: the slot holds the thread blockMs, the monitor looking every tick.
TEST_P(StallMonitorTest, BlockedSlotIsLoggedWithItsReceiver)
{
    const Case c = GetParam();
    constexpr int kTickMs = 50;
    vt::StallMonitor::ManualClock clock;
    vt::StallMonitor monitor(200, kTickMs, clock);
    SlowQuoteRefresher receiver;
    Housekeeper after;
    // A heartbeat on a free loop first: answered at once.
    clock.advanceMs(kTickMs);
    monitor.look();
    QCoreApplication::processEvents();
    ASSERT_EQ(monitor.longestMeasuredMs(), 0);

    bool ran = false;
    QMetaObject::invokeMethod(
        &receiver,
        [&] {
            for (int held = 0; held < c.blockMs; held += kTickMs) {
                clock.advanceMs(std::min(kTickMs, c.blockMs - held));
                monitor.look();
            }
        },
        Qt::QueuedConnection);
    // A short event queued behind the slot, served before the heartbeat, with a look in it: it
    // must not take the blame.
    QMetaObject::invokeMethod(
        &after,
        [&] {
            clock.advanceMs(10);
            monitor.look();
            ran = true;
        },
        Qt::QueuedConnection);
    spinUntil([&] { return ran; }, 20000);
    ASSERT_TRUE(ran) << c.name;
    QCoreApplication::processEvents(); // the heartbeat

    const std::vector<StallLine> lines = stallLines(logPath);
    const StallLine *ours = nullptr;
    for (const StallLine &l : lines)
        if (l.text.find("SlowQuoteRefresher") != std::string::npos)
            ours = &l;
    if (!c.traced) {
        EXPECT_EQ(ours, nullptr) << c.name << ": " << (ours ? ours->text : "");
        EXPECT_EQ(monitor.longestStallMs(), 0) << c.name;
        EXPECT_GE(monitor.longestMeasuredMs(), c.blockMs) << c.name << ": the busy spell is measured all the same";
        return;
    }
    ASSERT_NE(ours, nullptr) << c.name << ": no stall line names the receiver (" << lines.size() << " stall lines)";
    EXPECT_NE(ours->text.find("MetaCall -> SlowQuoteRefresher"), std::string::npos) << ours->text;
    // The heartbeat is posted at the first look a tick into the block and arrives after the short
    // event behind it.
    EXPECT_EQ(ours->ms, c.blockMs - kTickMs + 10) << ours->text;
    EXPECT_EQ(monitor.longestStallMs(), ours->ms) << c.name;
}

// After seconds asleep in the event loop's wait (the monitor then looks at no /proc file), a
// block is still caught, and timed from its own start rather than from the last look.
TEST_F(StallLog, BlockAfterALongIdleWaitIsTimedFromItsStart)
{
    vt::StallMonitor monitor(200, 50);
    SlowQuoteRefresher receiver;
    QEventLoop loop;
    const int idleMs = 2500, blockMs = 400;
    QTimer::singleShot(idleMs, &receiver, [&] {
        QMetaObject::invokeMethod(
            &receiver, [&] { std::this_thread::sleep_for(std::chrono::milliseconds(blockMs)); }, Qt::QueuedConnection);
    });
    QTimer::singleShot(idleMs + blockMs + 400, &loop, &QEventLoop::quit);
    loop.exec();

    const StallLine *ours = nullptr;
    const std::vector<StallLine> lines = stallLines(logPath);
    for (const StallLine &l : lines)
        if (l.text.find("SlowQuoteRefresher") != std::string::npos)
            ours = &l;
    ASSERT_NE(ours, nullptr) << lines.size() << " stall lines" << (lines.empty() ? "" : ", first: " + lines[0].text);
    EXPECT_GE(ours->ms, blockMs - 200) << ours->text;
    EXPECT_LT(ours->ms, idleMs) << "timed from the idle wait before it: " << ours->text;
}

// A long event followed by a shorter one the thread serves before the heartbeat (a timer, another
// queued call): the stall is the long event's, whichever the last look before the heartbeat saw.
TEST_F(StallLog, TheLongestHeldEventNamesTheStall)
{
    vt::StallMonitor monitor(200, 50);
    SlowQuoteRefresher receiver;
    Housekeeper after;
    spinUntil([] { return false; }, 150);
    bool ran = false;
    // Both queued before the heartbeat, which the monitor posts during the first: the second runs
    // between the first and the heartbeat, long enough for the monitor to look in it.
    QMetaObject::invokeMethod(
        &receiver, [] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &after,
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            ran = true;
        },
        Qt::QueuedConnection);
    spinUntil([&] { return ran; }, 5000);
    spinUntil([] { return false; }, 300);
    const std::vector<StallLine> lines = stallLines(logPath);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().text.find("MetaCall -> SlowQuoteRefresher"), std::string::npos) << lines.front().text;
    EXPECT_GE(lines.front().ms, 550) << lines.front().text;
}

// Coming out of an idle wait into a run of short events, with work between them done outside
// any event (as the loop's own reading and flushing is): at the first look the thread is busy
// but never held for more than a few milliseconds, and no stall as long as the idle looks'
// spacing may be measured.
TEST_F(StallLog, ShortEventsAfterAnIdleWaitAreNoStall)
{
    // On a clock moved by hand, the looks made by hand: the figures are the code's, not the load's.
    vt::StallMonitor::ManualClock clock;
    vt::StallMonitor monitor(200, 50, clock);
    Housekeeper idle;
    waitInTheLoop(monitor, [&] { // the monitor sees the thread waiting
        clock.advanceMs(50);
        monitor.look();
        clock.advanceMs(500);
    });
    // 800 ms of short events 3 ms apart, the monitor looking inside one of them every 51 ms.
    for (int k = 0; k < 267; ++k) {
        clock.advanceMs(3); // outside any event
        QMetaObject::invokeMethod(
            &idle,
            [&, k] {
                if (k % 17 == 0)
                    monitor.look();
            },
            Qt::QueuedConnection);
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_LT(monitor.longestMeasuredMs(), 10) << "a thread that answered every few milliseconds read as held";
    EXPECT_EQ(monitor.longestStallMs(), 0);
}

// A hold shorter than the spacing of the monitor's looks while the thread waits, begun out of an
// idle wait, may start and end between two looks: it is still measured, each time, whole.
TEST_F(StallLog, ShortHoldsOutOfAnIdleWaitAreEachMeasured)
{
    vt::StallMonitor monitor(200, 50);
    SlowQuoteRefresher receiver;
    const int blockMs = 40;
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        spinUntil([] { return false; }, 400); // the monitor sees the thread waiting and spaces its looks
        monitor.mark();
        holdFromATimer(receiver, blockMs);
        spinUntil([] { return false; }, 60);
        EXPECT_GE(monitor.longestSinceMarkMs(), blockMs - 2);
    }
    EXPECT_EQ(monitor.longestStallMs(), 0) << "under the threshold: measured, not logged";
}

// Out of an idle wait the monitor looks only now and then, so a stall may begin and end between
// two looks, or meet one: either way each stall is logged once, named by the event that held it.
TEST_F(StallLog, EachStallOutOfAnIdleWaitIsLoggedOnce)
{
    // On a clock moved by hand, the looks made by hand where the case puts them.
    vt::StallMonitor::ManualClock clock;
    vt::StallMonitor monitor(200, 50, clock);
    SlowQuoteRefresher receiver;
    const int blockMs = 300;
    // Where the monitor's looks fall inside the hold (ms from its start); none: it begins and ends
    // between two looks.
    const std::vector<std::vector<int>> looksAt = {{}, {100}, {10, 60, 110, 160, 210, 260}, {290}};
    for (const std::vector<int> &looks : looksAt) {
        waitInTheLoop(monitor, [&] { // the monitor sees the thread waiting
            clock.advanceMs(50);
            monitor.look();
            clock.advanceMs(400);
        });
        bool ran = false;
        QMetaObject::invokeMethod(
            &receiver,
            [&] {
                int at = 0;
                for (int look : looks) {
                    clock.advanceMs(look - at);
                    at = look;
                    monitor.look();
                }
                clock.advanceMs(blockMs - at);
                ran = true;
            },
            Qt::QueuedConnection);
        spinUntil([&] { return ran; }, 20000);
        QCoreApplication::processEvents(); // the heartbeat, when a look sent one
    }
    int ours = 0;
    for (const StallLine &l : stallLines(logPath)) {
        ASSERT_NE(l.text.find("SlowQuoteRefresher"), std::string::npos) << l.text;
        EXPECT_EQ(l.ms, blockMs) << "timed from the hold's start: " << l.text;
        ++ours;
    }
    EXPECT_EQ(ours, int(looksAt.size()));
    EXPECT_EQ(monitor.longestStallMs(), blockMs);
}

// A thread that woke from a long wait without an event (a wake-up from another thread) and is
// between events when the monitor looks: it waited since its last short event, so it was not held
// from that event's start, only for the little it does outside events. The same inside a dialog's
// loop, which runs inside an event of the main loop. On a clock moved by hand, with the looks made
// by hand: the figure is the code's, whatever the machine's load.
TEST_F(StallLog, AWakeBetweenEventsIsTimedFromTheLook)
{
    vt::StallMonitor::ManualClock clock;
    vt::StallMonitor monitor(200, 50, clock);
    Housekeeper receiver;
    ASSERT_NE(QAbstractEventDispatcher::instance(), nullptr);
    const int waitMs = 100, outsideMs = 30;
    auto cycle = [&] {
        // A tick on, the monitor looks and sees the thread waiting.
        waitInTheLoop(monitor, [&] {
            clock.advanceMs(50);
            monitor.look();
            clock.advanceMs(10);
        });
        // One short event, then a wait in the loop that ends with a bare wake-up.
        QMetaObject::invokeMethod(
            &receiver, [&] { clock.advanceMs(1); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        waitInTheLoop(monitor, [&] { clock.advanceMs(waitMs); });
        clock.advanceMs(outsideMs); // outside any event
        monitor.look();             // busy, between events: a heartbeat goes out
        clock.advanceMs(2);
        QCoreApplication::processEvents(); // and is answered
    };
    struct Case {
        const char *name;
        bool insideAnEvent;
    } cases[] = {{"the main loop", false}, {"a dialog's loop inside an event", true}};
    for (const Case &c : cases) {
        monitor.mark();
        if (c.insideAnEvent) {
            bool ran = false;
            QMetaObject::invokeMethod(
                &receiver,
                [&] {
                    cycle();
                    ran = true;
                },
                Qt::QueuedConnection);
            spinUntil([&] { return ran; }, 20000);
            ASSERT_TRUE(ran) << c.name;
        } else {
            cycle();
        }
        // Timed from the look it reads 2 ms; timed from the last short event it would read the
        // wait and the time outside events too.
        EXPECT_LT(monitor.longestSinceMarkMs(), outsideMs)
            << c.name << ": a thread that waited in the loop read as held from its last short event";
        EXPECT_EQ(monitor.longestStallMs(), 0) << c.name;
    }
}

// Holds the GUI thread for blockMs in a queued slot on `receiver` while the loop spins, then
// calls `after` inside the same slot; returns once the slot ran and its heartbeat is in.
template <class After>
bool blockOnce(QObject &receiver, int blockMs, After after)
{
    spinUntil([] { return false; }, 150);
    bool ran = false;
    QMetaObject::invokeMethod(
        &receiver,
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(blockMs));
            after();
            ran = true;
        },
        Qt::QueuedConnection);
    spinUntil([&] { return ran; }, 5000);
    spinUntil([] { return false; }, 300);
    return ran;
}

// A block under the threshold leaves no log line but is still measured; a mark starts the
// since-mark figure afresh and leaves the overall one.
TEST_F(StallLog, ShortBlockIsMeasuredNotLogged)
{
    vt::StallMonitor monitor(200, 50);
    ASSERT_EQ(vt::StallMonitor::active(), &monitor);
    SlowQuoteRefresher receiver;
    ASSERT_TRUE(blockOnce(receiver, 150, [] {}));
    // A heartbeat is posted within a tick of the block's start and waits for its end.
    EXPECT_GE(monitor.longestMeasuredMs(), 50);
    EXPECT_GE(monitor.longestMeasuredMs(), monitor.longestStallMs());
    EXPECT_EQ(monitor.longestSinceMarkMs(), monitor.longestMeasuredMs());
    if (monitor.longestMeasuredMs() <= 200) { // a loaded machine may stretch the block past it
        for (const StallLine &l : stallLines(logPath))
            EXPECT_EQ(l.text.find("SlowQuoteRefresher"), std::string::npos) << l.text;
    }
    const int64_t longest = monitor.longestMeasuredMs();
    monitor.mark();
    EXPECT_EQ(monitor.longestSinceMarkMs(), 0);
    EXPECT_EQ(monitor.longestMeasuredMs(), longest);
}

// The time an instrument excuses (the tour's probe answering) is taken off the stall: a long
// excused block is neither logged nor measured.
TEST_F(StallLog, ExcusedBlockIsLeftOut)
{
    vt::StallMonitor monitor(200, 50);
    SlowQuoteRefresher receiver;
    ASSERT_TRUE(blockOnce(receiver, 600, [] { vt::StallMonitor::excuseCurrentEvent(); }));
    for (const StallLine &l : stallLines(logPath))
        EXPECT_EQ(l.text.find("SlowQuoteRefresher"), std::string::npos) << l.text;
    EXPECT_LT(monitor.longestMeasuredMs(), 300);
    EXPECT_EQ(monitor.longestStallMs(), 0);
    // The same block unexcused is the stall it is.
    ASSERT_TRUE(blockOnce(receiver, 600, [] {}));
    EXPECT_GE(monitor.longestMeasuredMs(), 400);
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallMonitorTest,
                         ::testing::Values(Case{"block_400ms_logged", 400, true}, Case{"block_1200ms_logged", 1200, true},
                                           Case{"block_30ms_below_threshold", 30, false}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

#include "StallMonitorTest.moc"
