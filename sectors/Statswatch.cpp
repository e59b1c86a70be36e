#include "sectors/Statswatch.h"

#include "analytics/EngineData.h"
#include "common/Commfun.h"
#include "viewkit/Viewloop.h"

TStatsWatch::TStatsWatch(TEngineData *data, std::function<bool()> shown, Compute compute, const char *logTag)
    : data_(data), shown_(std::move(shown)), compute_(std::move(compute)), logTag_(logTag),
      thread_(std::make_unique<TWorkerThread>([this](TWorkerThread &t) { run(t); }))
{
}

TStatsWatch::~TStatsWatch()
{
    Stop();
}

void TStatsWatch::Start()
{
    reload_ = true;
    runFlag_ = true;
    thread_->Start();
    // The live day moves in the refresh pass that moves the status bar's index: computed then,
    // not at this worker's own pace after it.
    if (data_ && liveStamp && !wakeToken_)
        wakeToken_ = data_->LiveDays.Subscribe([t = thread_.get()] { t->Wake(); });
}

void TStatsWatch::Stop()
{
    if (data_ && wakeToken_) {
        data_->LiveDays.Unsubscribe(wakeToken_);
        wakeToken_ = 0;
    }
    runFlag_ = false;
    thread_->TerminateAndWait();
}

void TStatsWatch::Reload()
{
    reload_ = true;
    thread_->Wake();
}

void TStatsWatch::FollowOnScreen(QWidget *view)
{
    thread_->FollowOnScreen(view);
}

void TStatsWatch::run(TWorkerThread &t)
{
    std::shared_ptr<const TFullsxStore> last;
    uint64_t lastStamp = 0;
    TViewLoop loop;
    loop.shown = shown_;
    loop.slices = slices;
    loop.pass = [&](bool) {
        // One failed pass is logged and the next pass tries again; the worker never ends silently.
        try {
            if (!data_)
                return;
            auto snap = data_->GroupPositionStats.snapshot();
            // Read before the compute: a move during it brings the next pass.
            const uint64_t stamp = liveStamp ? liveStamp() : 0;
            if (snap == last && stamp == lastStamp && !reload_.exchange(false))
                return;
            reload_ = false;
            std::function<void()> show = compute_(*snap);
            last = snap;
            lastStamp = stamp;
            if (show)
                t.Synchronize(std::move(show));
            ++passes_;
        } catch (const std::exception &e) {
            WriteErrorLog(logTag_, e);
        } catch (...) {
            WriteErrorLog(logTag_);
        }
    };
    RunViewLoop(t, runFlag_, loop);
}
