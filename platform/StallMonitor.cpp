#include "platform/StallMonitor.h"

#include "platform/ErrorLog.h"
#include "platform/Trace.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vt {

namespace {

std::atomic<StallMonitor *> activeMonitor{nullptr};

const QEvent::Type beatType = static_cast<QEvent::Type>(QEvent::registerEventType());

// A stall that still goes on after this long is logged before it ends.
constexpr int64_t longStallNs = 10'000'000'000;

struct BeatEvent : QEvent {
    explicit BeatEvent(int64_t posted) : QEvent(beatType), postedNs(posted) {}
    int64_t postedNs;
};

std::string eventTypeName(int type)
{
    if (type < 0)
        return "outside any event";
    const char *key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return key ? std::string(key) : "Event" + std::to_string(type);
}

std::string describe(int type, const char *cls, const char *parent)
{
    std::string text = eventTypeName(type);
    if (cls) {
        text += " -> ";
        text += cls;
    }
    if (parent) {
        text += " (in ";
        text += parent;
        text += ')';
    }
    return text;
}

} // namespace

// Lives on the watched thread and receives the heartbeats.
class StallMonitor::Beat : public QObject {
public:
    explicit Beat(StallMonitor &m) : monitor_(m) {}
    bool event(QEvent *e) override
    {
        if (e->type() != beatType)
            return QObject::event(e);
        monitor_.delivered(static_cast<BeatEvent *>(e)->postedNs);
        return true;
    }

private:
    StallMonitor &monitor_;
};

int64_t StallMonitor::nowNs() const
{
    if (clock_)
        return clock_->ns.load();
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

StallMonitor::StallMonitor(int thresholdMs, int tickMs, ManualClock &clock) : StallMonitor(thresholdMs, tickMs, &clock)
{
}

StallMonitor::StallMonitor(int thresholdMs, int tickMs) : StallMonitor(thresholdMs, tickMs, nullptr) {}

StallMonitor::StallMonitor(int thresholdMs, int tickMs, ManualClock *clock)
    : clock_(clock), thresholdNs_(int64_t(thresholdMs) * 1'000'000), tickNs_(int64_t(tickMs) * 1'000'000),
      guiThread_(pthread_self())
{
    beat_ = new Beat(*this);
    // The depth of the loop the thread runs: a dialog's loop inside an event is one deeper. An
    // event begun at that depth is what may hold the thread; between such events it answers.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, beat_, [this] {
            loopDepth_.store(depth_.load(std::memory_order_relaxed), std::memory_order_relaxed);
            loopAnswers();
        });
        // Each pass of an event loop (a dialog's, or one run inside an event, too) begins by
        // serving the posted events, a heartbeat among them.
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, beat_, [this] { loopAnswers(); });
    }
    const std::string syscallFile = "/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/syscall";
    guiSyscallFd_ = ::open(syscallFile.c_str(), O_RDONLY | O_CLOEXEC);
    deliveredNs_.store(nowNs());
    activeMonitor.store(this);
    if (!clock_)
        thread_ = std::thread([this] { run(); });
}

StallMonitor::~StallMonitor()
{
    {
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopCv_.notify_all();
    if (thread_.joinable())
        thread_.join();
    activeMonitor.store(nullptr);
    // Deleting the receiver drops a heartbeat still queued for it.
    delete beat_;
    if (guiSyscallFd_ >= 0)
        ::close(guiSyscallFd_);
}

// Whether the GUI thread sleeps in its event loop's poll, waiting for events (not in a lock or
// any other blocking call, which would be a stall).
bool StallMonitor::guiWaitsForEvents() const
{
    if (guiSyscallFd_ < 0)
        return false;
    char text[32];
    const ssize_t n = ::pread(guiSyscallFd_, text, sizeof text - 1, 0);
    if (n <= 0)
        return false;
    text[n] = '\0';
    // The first field is the number of the system call it sleeps in ("running" when it runs).
    if (text[0] < '0' || text[0] > '9')
        return false;
    const long number = std::strtol(text, nullptr, 10);
#ifdef SYS_poll
    if (number == SYS_poll)
        return true;
#endif
    return number == SYS_ppoll;
}

void StallMonitor::run()
{
    // Named apart from the GUI thread, whose name it would otherwise share, so that what each
    // costs is told apart (the tour's idle figures go by thread name).
    pthread_setname_np(pthread_self(), "StallMonitor");
    std::unique_lock lock(stopMutex_);
    // While the thread waits for events the looks are ten ticks apart: each look costs a wake, and
    // a stall begun between two looks is timed and logged by the watched thread itself when it
    // ends (a later look, for a freeze, still times it from its event's start).
    const auto nextWait = [this] {
        return std::chrono::nanoseconds(idleSeenNs_ > 0 && !outstanding_.load() ? 10 * tickNs_ : tickNs_);
    };
    while (!stopCv_.wait_for(lock, nextWait(), [this] { return stop_; }))
        look();
}

void StallMonitor::look()
{
    const int64_t now = nowNs();
    if (!outstanding_.load()) {
        if (now - deliveredNs_.load() < tickNs_)
            return;
        const uint64_t dispatched = dispatched_.load(std::memory_order_relaxed);
        if (idleSeenNs_ > 0 && dispatched == dispatchedWhenIdle_) {
            idleSeenNs_ = now; // no event since it was seen waiting: it waits still
            return;
        }
        if (guiWaitsForEvents()) {
            idleSeenNs_ = now; // nothing to time: the loop would answer at once
            dispatchedWhenIdle_ = dispatched;
            return;
        }
        // Waiting at the last look: an event that holds the thread now began after that look,
        // and is timed from its own start (an event of the loop it runs, a dialog's loop
        // included). Between that loop's events (it woke and has not begun the next one) it
        // is timed from this look: nothing held it before, and timing it from its last short
        // event would count the wait since then, up to the whole spacing of the looks.
        int64_t since = now;
        if (idleSeenNs_ > 0 && depth_.load(std::memory_order_relaxed) > loopDepth_.load(std::memory_order_relaxed))
            since = std::max(idleSeenNs_, eventStartNs_.load(std::memory_order_relaxed));
        idleSeenNs_ = 0;
        {
            // The event the thread is in now is the first guess at what holds it: a hold that ends
            // before the next look is still named by it.
            const Sample s = currentSample(now);
            std::lock_guard sampleLock(sampleMutex_);
            sample_ = s;
        }
        reportedLong_ = false;
        postedNs_.store(since);
        outstanding_.store(true);
        QCoreApplication::postEvent(beat_, new BeatEvent(since));
        return;
    }
    const int64_t late = now - postedNs_.load();
    if (late < tickNs_)
        return;
    // Overdue: the innermost event the watched thread is in now is what holds it up. Of the
    // looks before the heartbeat arrives, the one in the event that had run longest names the
    // stall: a short event the thread passes through after the long one ends (a timer, say,
    // served before the heartbeat) is not what held it.
    Sample s = currentSample(now);
    {
        std::lock_guard sampleLock(sampleMutex_);
        if (s.heldNs >= sample_.heldNs)
            sample_ = s;
        else
            s = sample_;
    }
    if (late > longStallNs && !reportedLong_) {
        reportedLong_ = true;
        appendErrorLog(QStringLiteral("[界面停顿] still blocked after %1 ms: %2")
                           .arg(late / 1'000'000)
                           .arg(QString::fromStdString(describe(s.type, s.cls, s.parent))));
    }
}

StallMonitor::Sample StallMonitor::currentSample(int64_t now) const
{
    Sample s;
    s.cls = curClass_.load(std::memory_order_relaxed);
    s.parent = s.cls ? curParent_.load(std::memory_order_relaxed) : nullptr;
    s.type = s.cls ? curType_.load(std::memory_order_relaxed) : -1;
    s.heldNs = s.cls ? now - eventStartNs_.load(std::memory_order_relaxed) : 0;
    return s;
}

void StallMonitor::delivered(int64_t postedNs)
{
    const int64_t now = nowNs();
    // An excused span inside the heartbeat's wait is not the program's stall.
    const int64_t excused = std::max<int64_t>(0, std::min(now, excusedToNs_) - std::max(postedNs, excusedFromNs_));
    const int64_t late = now - postedNs - excused;
    const int64_t measuredMs = late / 1'000'000;
    measured(measuredMs);
    if (measuredMs >= 60 && traceEnabled()) {
        char line[200];
        std::snprintf(line, sizeof line, "heartbeat %lld ms late", (long long)measuredMs);
        traceMark(line);
    }
    // A stall the watched thread logged itself, as it ended, is not logged again.
    if (late > thresholdNs_ && postedNs >= loggedSpellEndNs_) {
        if (measuredMs > longest_.load(std::memory_order_relaxed))
            longest_.store(measuredMs, std::memory_order_relaxed); // only this thread writes it
        Sample s;
        {
            std::lock_guard sampleLock(sampleMutex_);
            s = sample_;
        }
        appendErrorLog(
            QStringLiteral("[界面停顿] %1 ms: %2").arg(measuredMs).arg(QString::fromStdString(describe(s.type, s.cls, s.parent))));
    }
    deliveredNs_.store(now);
    outstanding_.store(false);
}

void StallMonitor::measured(int64_t ms)
{
    // Only the watched thread writes these; others read them.
    for (std::atomic<int64_t> *longest : {&longestMeasured_, &longestSinceMark_})
        if (ms > longest->load(std::memory_order_relaxed))
            longest->store(ms, std::memory_order_relaxed);
}

void StallMonitor::loopAnswers()
{
    if (busySinceNs_ == 0)
        return;
    const int64_t now = nowNs();
    const int64_t excused = std::max<int64_t>(0, std::min(now, excusedToNs_) - std::max(busySinceNs_, excusedFromNs_));
    const int64_t heldNs = now - busySinceNs_ - excused;
    const int64_t heldMs = heldNs / 1'000'000;
    busySinceNs_ = 0;
    measured(heldMs);
    // Over the threshold and no heartbeat in flight: no look met this spell, so it is logged here.
    // (One in flight arrives next, and its delivery logs what it met.)
    if (heldNs > thresholdNs_ && !outstanding_.load()) {
        if (heldMs > longest_.load(std::memory_order_relaxed))
            longest_.store(heldMs, std::memory_order_relaxed);
        appendErrorLog(
            QStringLiteral("[界面停顿] %1 ms: %2")
                .arg(heldMs)
                .arg(QString::fromStdString(describe(spellLongest_.type, spellLongest_.cls, spellLongest_.parent))));
        loggedSpellEndNs_ = now;
    }
    spellLongest_ = Sample{};
}

StallMonitor *StallMonitor::active()
{
    return activeMonitor.load(std::memory_order_relaxed);
}

void StallMonitor::excuseCurrentEvent()
{
    StallMonitor *m = activeMonitor.load(std::memory_order_relaxed);
    if (!m || !pthread_equal(m->guiThread_, pthread_self()) || m->depth_.load(std::memory_order_relaxed) == 0)
        return;
    m->excusedFromNs_ = m->eventStartNs_.load(std::memory_order_relaxed);
    m->excusedToNs_ = m->nowNs();
}

StallMonitor::Dispatch::Dispatch(QObject *receiver, QEvent *event)
{
    StallMonitor *m = activeMonitor.load(std::memory_order_relaxed);
    if (!m || !pthread_equal(m->guiThread_, pthread_self()))
        return;
    monitor_ = m;
    const bool outermost = m->depth_.fetch_add(1, std::memory_order_relaxed) <= m->loopDepth_.load(std::memory_order_relaxed);
    outermost_ = outermost;
    if (outermost || m->busySinceNs_ == 0) {
        const int64_t now = m->nowNs();
        if (outermost)
            m->eventStartNs_.store(now, std::memory_order_relaxed);
        if (m->busySinceNs_ == 0)
            m->busySinceNs_ = now; // the first event since the loop last answered
    }
    m->dispatched_.fetch_add(1, std::memory_order_relaxed);
    prevClass_ = m->curClass_.load(std::memory_order_relaxed);
    prevParent_ = m->curParent_.load(std::memory_order_relaxed);
    prevType_ = m->curType_.load(std::memory_order_relaxed);
    // Class names are static texts, safe to read from the monitor thread at any time.
    const QObject *parent = receiver ? receiver->parent() : nullptr;
    m->curType_.store(event ? int(event->type()) : 0, std::memory_order_relaxed);
    m->curParent_.store(parent ? parent->metaObject()->className() : nullptr, std::memory_order_relaxed);
    m->curClass_.store(receiver ? receiver->metaObject()->className() : "null", std::memory_order_relaxed);
}

StallMonitor::Dispatch::~Dispatch()
{
    if (!monitor_)
        return;
    if (outermost_) {
        // How long this event held the thread, less an excused span inside it: the longest of the
        // spell names a stall the watched thread logs itself.
        StallMonitor &m = *monitor_;
        const int64_t now = m.nowNs();
        const int64_t start = m.eventStartNs_.load(std::memory_order_relaxed);
        const int64_t excused = std::max<int64_t>(0, std::min(now, m.excusedToNs_) - std::max(start, m.excusedFromNs_));
        const int64_t held = now - start - excused;
        if (held > m.spellLongest_.heldNs)
            m.spellLongest_ = {m.curClass_.load(std::memory_order_relaxed), m.curParent_.load(std::memory_order_relaxed),
                               m.curType_.load(std::memory_order_relaxed), held};
    }
    // Back at a depth below the loop last waited in: that loop has ended.
    const int depth = monitor_->depth_.fetch_sub(1, std::memory_order_relaxed) - 1;
    if (depth < monitor_->loopDepth_.load(std::memory_order_relaxed))
        monitor_->loopDepth_.store(depth, std::memory_order_relaxed);
    monitor_->curClass_.store(prevClass_, std::memory_order_relaxed);
    monitor_->curParent_.store(prevParent_, std::memory_order_relaxed);
    monitor_->curType_.store(prevType_, std::memory_order_relaxed);
}

} // namespace vt
