#pragma once
// The loop every chart view's worker runs: a start step, then passes while the run flag is set,
// each followed by a wait in short slices that is faster while the view is on screen.
#include "platform/WorkerThread.h"

#include <QEvent>
#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

struct TViewLoop {
    std::function<void()> start;          // once per start of the worker
    std::function<bool()> shown;          // whether the view is on the page on screen
    std::function<void(bool shown)> pass; // one pass: fetch, compute, hand the fill over
    // Optional: true skips the wait (a new target). The view calls Wake() on its worker when it
    // sets what this reads, which also ends a wait already begun.
    std::function<bool()> wake;
    std::function<void()> afterSlice; // after each wait (a heartbeat stamp)
    int shownSliceMs = 10;
    int hiddenSliceMs = 100;
    int slices = 100;
};

// Runs the loop on the worker until runFlag drops or the thread is terminated. A worker whose
// view follows the on-screen gate (TWorkerThread::FollowOnScreen) does no pass while the view is
// off screen and runs one at once when it is shown again. The wait between passes is one nap
// that a stop, a Wake() or the view coming back on screen ends; nothing polls meanwhile.
inline void RunViewLoop(TWorkerThread &thread, const std::atomic<bool> &runFlag, const TViewLoop &loop)
{
    auto running = [&] { return runFlag.load() && !thread.Terminated(); };
    if (loop.start)
        loop.start();
    while (running()) {
        if (!thread.OnScreen()) {
            if (!thread.WaitOnScreen())
                break;
            continue;
        }
        const bool shown = loop.shown ? loop.shown() : true;
        if (loop.pass)
            loop.pass(shown);
        if (!running())
            break;
        if (!(loop.wake && loop.wake()))
            thread.Nap((shown ? loop.shownSliceMs : loop.hiddenSliceMs) * loop.slices);
        if (loop.afterSlice)
            loop.afterSlice();
    }
}

// A view's caption as its worker reads it to choose its pace (a widget's title is for the GUI
// thread only): the view calls Follow from its changeEvent.
class TWorkerCaption {
public:
    explicit TWorkerCaption(std::string caption) : caption_(std::move(caption)) {}
    void Follow(const QWidget &view, const QEvent &event)
    {
        if (event.type() != QEvent::WindowTitleChange)
            return;
        std::lock_guard<std::mutex> g(lock_);
        caption_ = view.windowTitle().toStdString();
    }
    std::string Get() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return caption_;
    }

private:
    mutable std::mutex lock_;
    std::string caption_;
};
