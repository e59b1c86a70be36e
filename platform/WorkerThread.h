#pragma once
// The one worker-thread class of the terminal: a run flag, start/terminate, and the
// synchronous hand-over of a step to the GUI thread.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class TWorkerThread {
public:
    using Body = std::function<void(TWorkerThread &)>;

    explicit TWorkerThread(Body body);
    ~TWorkerThread(); // terminates and waits
    TWorkerThread(const TWorkerThread &) = delete;
    TWorkerThread &operator=(const TWorkerThread &) = delete;

    // Runs the body on a new thread; also after a stop. No effect while the body still runs.
    void Start();
    // Drops the run flag; the body leaves at its next check.
    void Terminate();
    // Drops the run flag and waits for the body to end. On the GUI thread it keeps serving
    // this worker's pending hand-overs (and nothing else) meanwhile, so it never deadlocks.
    void TerminateAndWait();
    bool Terminated() const;
    bool Running() const;

    // Runs step on the GUI thread and blocks until it is done; an exception thrown by the
    // step is raised again here. Called on the GUI thread it runs inline. A step must not
    // destroy this worker's owner directly (the worker waits for the step): use deleteLater.
    void Synchronize(std::function<void()> step);
    // Sleeps count slices of sliceMs; false at once when the run flag drops, true after all slices.
    bool WaitSlices(int sliceMs, int count);

    struct Shared; // state shared with queued hand-overs, which may outlive this object

private:
    Body body_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// True on the thread of the application object (or when there is none yet: then every thread counts).
bool IsGuiThread();
