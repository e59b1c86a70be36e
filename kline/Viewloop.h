#pragma once
// The loop every chart view's worker runs: a start step, then passes while the run flag is set,
// each followed by a wait in short slices that is faster while the view is on screen.
#include "platform/WorkerThread.h"

#include <atomic>
#include <functional>

struct TViewLoop {
    std::function<void()> start;            // once per start of the worker
    std::function<bool()> shown;            // whether the view is on the page on screen
    std::function<void(bool shown)> pass;   // one pass: fetch, compute, hand the fill over
    std::function<bool()> wake;             // optional: true ends the wait early (a new target)
    int shownSliceMs = 10;
    int hiddenSliceMs = 100;
    int slices = 100;
};

// Runs the loop on the worker until runFlag drops or the thread is terminated.
inline void RunViewLoop(TWorkerThread &thread, const std::atomic<bool> &runFlag, const TViewLoop &loop)
{
    auto running = [&] { return runFlag.load() && !thread.Terminated(); };
    if (loop.start)
        loop.start();
    while (running()) {
        const bool shown = loop.shown ? loop.shown() : true;
        if (loop.pass)
            loop.pass(shown);
        const int slice = shown ? loop.shownSliceMs : loop.hiddenSliceMs;
        for (int i = 0; i < loop.slices && running() && !(loop.wake && loop.wake()); ++i)
            if (!thread.WaitSlices(slice, 1))
                break;
    }
}
