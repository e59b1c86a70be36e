#pragma once
// The one worker-thread class of the terminal: a run flag, start/terminate, and the
// synchronous hand-over of a step to the GUI thread.
#include "platform/ThreadChecks.h" // IsGuiThread

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QWidget;

// A stop request that blocking waits can poll beside their own sockets: once raised, its
// descriptor stays readable (and Raised() true) until Reset.
class TStopToken {
public:
    TStopToken();
    ~TStopToken();
    TStopToken(const TStopToken &) = delete;
    TStopToken &operator=(const TStopToken &) = delete;

    void Raise();
    void Reset();
    bool Raised() const { return raised_.load(std::memory_order_acquire); }
    // Readable while raised; -1 when the system gave no descriptor (then only Raised() tells).
    int WaitFd() const { return fd_; }

private:
    std::atomic<bool> raised_{false};
    int fd_ = -1;
};

// The stop token of the worker whose body runs on the calling thread, or nullptr off a worker.
// Network waits on a worker poll it, so a worker's stop ends its pending request at once.
const TStopToken *CurrentStopToken();

class TWorkerThread {
public:
    using Body = std::function<void(TWorkerThread &)>;

    explicit TWorkerThread(Body body);
    ~TWorkerThread(); // terminates and waits
    TWorkerThread(const TWorkerThread &) = delete;
    TWorkerThread &operator=(const TWorkerThread &) = delete;

    // Runs the body on a new thread; also after a stop. No effect while the body still runs.
    void Start();
    // Drops the run flag and raises the stop token: the body leaves at its next check, and a
    // network request it is waiting in ends at once.
    void Terminate();
    // Drops the run flag and waits for the body to end. On the GUI thread it keeps serving
    // this worker's pending hand-overs (and nothing else) meanwhile, so it never deadlocks.
    void TerminateAndWait();
    bool Terminated() const;
    bool Running() const;
    const TStopToken &StopToken() const;

    // Runs step on the GUI thread and blocks until it is done; an exception thrown by the
    // step is raised again here. Called on the GUI thread it runs inline. A step must not
    // destroy this worker's owner directly (the worker waits for the step): use deleteLater.
    void Synchronize(std::function<void()> step);
    // Sleeps count slices of sliceMs; false at once when the run flag drops, true after all slices.
    // The slices are one wait: the stop wakes it, so nothing polls in between.
    bool WaitSlices(int sliceMs, int count);

    // Ends the worker's current or next Nap early (any thread). Wakes that come while the body
    // is busy are kept, so a wake is never lost between a check and the nap.
    void Wake();
    // Sleeps up to ms, shorter when woken; false at once when the run flag drops.
    bool Nap(int ms);

    // The on-screen gate: from this call on, the worker counts as on screen only while `view` is
    // visible (it and every parent shown: a page behind another, a tab not chosen or a closed
    // window is not). Becoming visible wakes the worker. GUI thread; call again for another view.
    void FollowOnScreen(QWidget *view);
    bool OnScreen() const;
    // Sleeps while the gate says off screen; returns at once when on screen (or never gated),
    // false when the run flag drops. A view loop calls it before every pass, so a hidden view
    // does no work and a view shown again runs its pass at once.
    bool WaitOnScreen();

    struct Shared; // state shared with queued hand-overs, which may outlive this object

private:
    Body body_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
