#pragma once
// The worker of the views that show the group statistics (the sector trend and the market-index
// trend): each pass takes the published statistics snapshot and, when a refresh has published a
// new one, its live input moved (or a reload was asked), computes the view's data on the worker
// and hands the fill to the GUI thread. An unchanged snapshot costs one pointer compare.
#include "analytics/Composite.h"
#include "data/Datatypes.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct TEngineData;

class TStatsWatch {
public:
    // Builds the view's data from a snapshot (worker thread) and returns the step that shows it
    // (run on the GUI thread); an empty step shows nothing.
    using Compute = std::function<std::function<void()>(const TFullsxStore &stats)>;

    TStatsWatch(TEngineData *data, std::function<bool()> shown, Compute compute, const char *logTag);
    ~TStatsWatch();

    void Start();
    void Stop();                        // waits for the worker; never for a network reply (it sends none)
    void Reload();                      // the next pass recomputes even when the snapshot is the same
    void FollowOnScreen(QWidget *view); // no passes while the view is off screen
    bool Running() const { return runFlag_.load(); }
    int Passes() const { return passes_.load(); }
    int slices = 100;
    // Optional: a stamp of further live input the view shows beside the statistics (the index's
    // newest day bar); a pass whose stamp moved computes again with the same snapshot.
    std::function<uint64_t()> liveStamp;

private:
    void run(TWorkerThread &t);

    TEngineData *data_;
    std::function<bool()> shown_;
    Compute compute_;
    const char *logTag_;
    std::atomic<bool> runFlag_{false};
    std::atomic<bool> reload_{true};
    std::atomic<int> passes_{0};
    std::unique_ptr<TWorkerThread> thread_;
    uint64_t wakeToken_ = 0; // woken when the indexes' live days move (while started)
};
