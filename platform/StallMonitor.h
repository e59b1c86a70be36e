#pragma once
// Watches the GUI thread's event loop: a monitor thread posts a heartbeat to the GUI thread every
// tick and times its delivery on the monotonic clock. A heartbeat held up longer than the threshold
// is a stall; it goes to the error log as "[界面停顿] N ms: EventType -> ReceiverClass (in ParentClass)",
// naming the event the GUI thread was handling when the stall passed the threshold. A stall still
// going after ten seconds is logged at once, so a freeze leaves a trace even if the program is
// killed. While the GUI thread sleeps in its event loop's wait no heartbeat is posted (nothing can
// stall there, and waking an idle terminal twenty times a second costs), so idle costs only the
// monitor's own looks, ten ticks apart while the thread waits; the application's event dispatch
// does a few relaxed stores and a clock read or two per event. Every heartbeat's delay is
// measured, so the longest one is known whatever its length, below the threshold too.
// A hold shorter than the looks' spacing may begin and end between two looks and never meet a
// heartbeat: the watched thread also times its own busy spells, from the first event it begins
// after a pass of its event loop starts (or after it went to wait) to the next such point, where
// a heartbeat would have been answered. The longest measured is the longer of the two, and a
// spell over the threshold that no heartbeat met is logged there, named by its longest event.
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <thread>

class QEvent;

namespace vt {

class StallMonitor {
public:
    // Watches the thread that runs this constructor (the GUI thread); one monitor at a time.
    explicit StallMonitor(int thresholdMs = 200, int tickMs = 50);
    // A clock its owner moves by hand (nanoseconds). A monitor on one starts no thread of its own:
    // its owner makes each look with look(), so what it logs depends on the steps taken, not on
    // how fast the machine runs them.
    struct ManualClock {
        std::atomic<int64_t> ns{1'000'000'000};
        void advanceMs(int64_t ms) { ns.fetch_add(ms * 1'000'000); }
    };
    StallMonitor(int thresholdMs, int tickMs, ManualClock &clock);
    ~StallMonitor();
    StallMonitor(const StallMonitor &) = delete;
    StallMonitor &operator=(const StallMonitor &) = delete;

    // The longest stall seen so far (0 when none passed the threshold).
    int64_t longestStallMs() const { return longest_.load(std::memory_order_relaxed); }
    // The longest delay any heartbeat met, logged or not; and the longest since the last mark.
    int64_t longestMeasuredMs() const { return longestMeasured_.load(std::memory_order_relaxed); }
    int64_t longestSinceMarkMs() const { return longestSinceMark_.load(std::memory_order_relaxed); }
    void mark() { longestSinceMark_.store(0, std::memory_order_relaxed); }

    // One look of the monitor thread: post a heartbeat when one is due, or sample what holds the
    // watched thread while it is overdue. Made by the monitor's own thread; by hand on a manual clock.
    void look();
    // Whether the watched thread sleeps in its event loop's wait now.
    bool watchedThreadWaits() const { return guiWaitsForEvents(); }

    // The monitor watching the program, or none.
    static StallMonitor *active();
    // Called on the watched thread inside an event: the time from that event's start to now is
    // an instrument's own (the scripted tour's probe answering), not the program's, and is taken
    // off the stall that spans it.
    static void excuseCurrentEvent();

    // The application object's event dispatch marks each event it delivers on the watched thread,
    // so that a stall can name what was running. Costs a load and a compare with no monitor.
    class Dispatch {
    public:
        Dispatch(QObject *receiver, QEvent *event);
        ~Dispatch();
        Dispatch(const Dispatch &) = delete;
        Dispatch &operator=(const Dispatch &) = delete;

    private:
        StallMonitor *monitor_ = nullptr;
        bool outermost_ = false; // the outermost event of the loop the thread last waited in
        const char *prevClass_ = nullptr;
        const char *prevParent_ = nullptr;
        int prevType_ = 0;
    };

private:
    class Beat;
    StallMonitor(int thresholdMs, int tickMs, ManualClock *clock);
    void run();
    void delivered(int64_t postedNs);
    // Watched thread: its event loop starts a pass or is about to wait; a busy spell ends here.
    void loopAnswers();
    // Watched thread: a hold of ms into the longest measured figures.
    void measured(int64_t ms);
    bool guiWaitsForEvents() const;
    int64_t nowNs() const;

    ManualClock *clock_ = nullptr; // none: the monotonic clock
    const int64_t thresholdNs_;
    const int64_t tickNs_;
    const pthread_t guiThread_;
    int guiSyscallFd_ = -1; // /proc file naming the system call the GUI thread is in
    Beat *beat_ = nullptr;

    // What the watched thread is handling now (innermost event); read by the monitor thread.
    std::atomic<const char *> curClass_{nullptr};
    std::atomic<const char *> curParent_{nullptr};
    std::atomic<int> curType_{0};
    // Events the watched thread has begun: unchanged since a look that saw it waiting, it still
    // waits (whatever wakes it delivers an event), and the look needs no read of /proc.
    std::atomic<uint64_t> dispatched_{0};
    std::atomic<int> depth_{0};            // events the watched thread is inside now
    std::atomic<int> loopDepth_{0};        // the depth of the event loop it last waited in
    std::atomic<int64_t> eventStartNs_{0}; // when the outermost of them inside that loop began
    uint64_t dispatchedWhenIdle_ = 0;      // monitor thread only: the count at that look

    // One heartbeat is in flight at a time.
    std::atomic<bool> outstanding_{false};
    std::atomic<int64_t> postedNs_{0};
    std::atomic<int64_t> deliveredNs_{0};
    // Taken by the monitor thread each tick the heartbeat is overdue; type -1: not in any event.
    struct Sample {
        const char *cls = nullptr;
        const char *parent = nullptr;
        int type = -1;
        int64_t heldNs = -1; // how long the outermost event had run at the look
    };
    // What the watched thread is in at a look.
    Sample currentSample(int64_t now) const;
    std::mutex sampleMutex_;
    Sample sample_;
    bool reportedLong_ = false; // monitor thread only
    int64_t idleSeenNs_ = 0;    // monitor thread only: the last look saw the GUI thread waiting then

    std::atomic<int64_t> longest_{0};
    std::atomic<int64_t> longestMeasured_{0};
    std::atomic<int64_t> longestSinceMark_{0};
    // When the watched thread's current busy spell began; 0 between spells (watched thread only).
    int64_t busySinceNs_ = 0;
    // The spell's longest outermost event, which names a stall no look met (watched thread only).
    Sample spellLongest_;
    // The end of the last stall the watched thread logged itself: a heartbeat posted before it,
    // arriving after it, met the same stall (watched thread only).
    int64_t loggedSpellEndNs_ = 0;
    // The latest excused span (watched thread only: set and read there).
    int64_t excusedFromNs_ = 0;
    int64_t excusedToNs_ = 0;

    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace vt
