/*
 * Runs the slow and the fast refresh loop on worker threads and restarts a loop that stops making
 * progress. A pass asks its schedule which blocks are due, runs their steps one by one through
 * guarded, then waits in pace. Both loops end when the run flag is cleared or the thread is
 * terminated, which is tested between passes, so a pass under way still runs its remaining steps.
 * The heartbeat stamped along the way is what CheckWatchedThread judges; it clears the flag, and
 * sets it again before a new start.
 */
#include "refresh/Refreshloops.h"

#include "platform/ErrorLog.h"

#include <cmath>

namespace {

bool keepRunning(const TWorkerThread &thread, const std::atomic<bool> &running)
{
    return running.load() && !thread.Terminated();
}

// Runs one step in its own guard; a missing step is left out. The heartbeat is stamped after
// every step, so only a single step that outlasts the watchdog's limit ages it.
void guarded(const char *tag, const std::function<void()> &step, THeartbeat &heartbeat)
{
    // A missing step returns without a stamp, since no work was done.
    if (!step)
        return;
    vt::logged(tag, [&] { step(); });
    heartbeat.Stamp();
}

// One wait between passes: a stop ends it at once, so nothing wakes in between (far below the
// watchdog's limits).
void pace(TWorkerThread &thread, const std::atomic<bool> &running, THeartbeat &heartbeat, int sliceMs, int slices)
{
    // The wait is skipped after a stop. The stamp below follows it either way, so the time spent
    // waiting does not age the next step.
    if (keepRunning(thread, running))
        thread.WaitSlices(sliceMs, slices);
    heartbeat.Stamp();
}

int msOfDay(TDateTime now)
{
    const vt::DateTimeParts p = vt::decodeDateTime(now);
    // The largest result, 86,399,999 for the last millisecond of a day, fits an int.
    return ((p.hour * 60 + p.minute) * 60 + p.second) * 1000 + p.msec;
}

} // namespace

TSlowSchedule::Due TSlowSchedule::next()
{
    Due d;
    // Counters are compared before they move on and start at 0, so with a period of 400 the block
    // is first due on call 401, then on 801. A new run starts counting afresh.
    d.Tick = TickCounter >= P.TickPeriod;
    d.Bar = BarCounter >= P.BarPeriod;
    d.Window = WindowCounter >= P.WindowPeriod;
    if (d.Tick)
        TickCounter = 0;
    if (d.Bar)
        BarCounter = 0;
    if (d.Window)
        WindowCounter = 0;
    ++TickCounter;
    ++BarCounter;
    ++WindowCounter;
    return d;
}

bool InEveningWindow(TDateTime now)
{
    const int ms = msOfDay(now);
    return ms >= 20 * 3600 * 1000 && ms <= (20 * 3600 + 40 * 60) * 1000;
}

bool InSeatWindow(TDateTime now)
{
    const int dow = vt::dayOfWeek(now);
    const vt::DateTimeParts p = vt::decodeDateTime(now);
    // Days count from Sunday as 1, so 2 to 6 is Monday to Friday.
    if (dow < 2 || dow > 6)
        return false;
    const bool afterStart = p.hour > 15 || (p.hour == 15 && p.minute >= 40);
    // Seconds are ignored, so 18:30:59 is still inside.
    const bool beforeEnd = p.hour < 18 || (p.hour == 18 && p.minute <= 30);
    return afterStart && beforeEnd;
}

void RunSlowRefresh(TWorkerThread &thread, const std::atomic<bool> &running, THeartbeat &heartbeat,
                    const TSlowRefreshSteps &steps, const TSlowRefreshPacing &pacing)
{
    TSlowSchedule schedule(pacing);
    const auto reload = [&](const char *kind) -> std::function<void()> {
        // An empty function makes guarded leave the reload out, so a table without InitialBC runs
        // through.
        if (!steps.InitialBC)
            return {};
        return [&steps, kind] { steps.InitialBC(kind); };
    };
    while (keepRunning(thread, running)) {
        heartbeat.Stamp();
        const TSlowSchedule::Due due = schedule.next();
        if (due.Tick) {
            guarded("<main - Thread BC >  01", reload("tick"), heartbeat);
            guarded("<main - Thread BC >  02", reload("tick2"), heartbeat);
        }
        if (due.Bar) {
            guarded("<main - Thread BC >  03", reload("min1"), heartbeat);
            guarded("<main - Thread BC >  04", reload("min3"), heartbeat);
            guarded("<main - Thread BC >  05", reload("min5"), heartbeat);
            guarded("<main - Thread BC >  06", reload("min15"), heartbeat);
        }
        if (due.Window) {
            guarded(
                "<main - Thread BC >  07",
                [&] {
                    // The time is read when the step runs, not when the pass began.
                    if (InEveningWindow(steps.Now()) && steps.InitialBC)
                        steps.InitialBC("osr");
                },
                heartbeat);
            // Tested once for the whole block: a block begun at 18:30 runs to its end. The reloads
            // come ahead of the statistics steps, and a failure in one does not hold back the
            // rest.
            if (InSeatWindow(steps.Now())) {
                guarded("<main - Thread BC >  08", reload("fullsx"), heartbeat);
                guarded("<main - Thread BC >  09", reload("sx10"), heartbeat);
                guarded("<main - Thread BC >  10", reload("cc10"), heartbeat);
                guarded("<main - Thread BC >  11", steps.CalcGroupPositionStats, heartbeat);
                guarded("<main - Thread BC >  12", steps.CalcGroupRankStats, heartbeat);
                guarded("<main - Thread BC >  13", steps.CalcCompositeIndexStats, heartbeat);
                guarded("<main - Thread BC >  14", steps.CalcCompositeIndexRank, heartbeat);
            }
        }
        pace(thread, running, heartbeat, pacing.SliceMs, pacing.Slices);
    }
}

TFastSchedule::Due TFastSchedule::next()
{
    // The counters start at or above their limits, so the first pass of a run has all four blocks
    // due. After that Kline comes on passes 5 and 9, Osr on 6 and 11, Stats on 9 and 17, Position
    // on 301.
    Due d;
    d.Kline = Kline >= 4;
    d.Osr = Osr >= 5;
    d.Stats = Stats >= 8;
    d.Position = Position >= 300;
    if (d.Kline)
        Kline = 0;
    if (d.Osr)
        Osr = 0;
    if (d.Stats)
        Stats = 0;
    if (d.Position)
        Position = 0;
    ++Kline;
    ++Osr;
    ++Stats;
    ++Position;
    return d;
}

void RunFastRefresh(TWorkerThread &thread, const std::atomic<bool> &running, THeartbeat &heartbeat,
                    const TFastRefreshSteps &steps, const TFastRefreshPacing &pacing)
{
    TFastSchedule schedule;
    while (keepRunning(thread, running)) {
        heartbeat.Stamp();
        const TFastSchedule::Due due = schedule.next();
        if (due.Kline) {
            guarded("<main - Thread keepnew >  01", steps.BC_New_Data, heartbeat);
            // Short pauses spread the bar work out; the steps keep their order around them.
            thread.WaitSlices(pacing.KlineSleepMs, 1);
            guarded("<main - Thread keepnew >  02", steps.BuildMergedPeriodSeries, heartbeat);
            thread.WaitSlices(pacing.KlineSleepMs, 1);
            guarded("<main - Thread keepnew >  03", steps.CalcProductIndexSeries, heartbeat);
            guarded("<main - Thread keepnew >  04", steps.CalcCompositeIndexKLines, heartbeat);
        }
        if (due.Osr)
            guarded("<main - Thread keepnew >  05", steps.BC_NewK_Data, heartbeat);
        guarded("<main - Thread keepnew >  06", steps.BC_Tick_Data, heartbeat);
        guarded("<main - Thread keepnew >  07", steps.BC_Tick_Data2, heartbeat);
        guarded("<main - Thread keepnew >  08", steps.CalcProductIndexTicks, heartbeat);
        guarded("<main - Thread keepnew >  09", steps.CalcCompositeIndexTick, heartbeat);
        // Asked after this pass's index tick step. Without a test function the quote is handed
        // over on each pass.
        if (steps.ShowIndexQuote && (!steps.IndexQuoteMoved || steps.IndexQuoteMoved()))
            guarded(
                "<main - Thread keepnew >  10",
                [&] {
                    thread.Synchronize([&] {
                        // Nothing is shown while the thread is being stopped.
                        if (!thread.Terminated())
                            steps.ShowIndexQuote();
                    });
                },
                heartbeat);
        if (due.Stats)
            guarded("<main - Thread keepnew >  11", steps.Calculate_XHQ_SS, heartbeat);
        if (due.Position)
            guarded("<main - Thread keepnew >  12", steps.CalcPositionChanges, heartbeat);
        pace(thread, running, heartbeat, pacing.SliceMs, pacing.Slices);
    }
}

bool CheckWatchedThread(TWatchedThread &w)
{
    // An entry that is not fully wired is passed over and reports nothing pending.
    if (!w.Thread || !w.Running || !w.Heartbeat)
        return false;
    const auto start = [&w] {
        // The flag must be set before the start: the loop tests it on entry and would end at once
        // if it were still false.
        w.Running->store(true);
        w.Thread->Start();
        // The new run is judged from its own start, not by the stale stamp of the old one.
        w.Heartbeat->Stamp();
        w.RestartPending = false;
        ++w.Restarts;
    };
    // While a stop is pending the age is not judged again; the check just looks whether the old
    // run has ended, and starts the new one then.
    if (w.RestartPending) {
        if (!w.Thread->Running())
            start();
        return w.RestartPending;
    }
    // A thread that has not stamped yet has no age to judge.
    if (!w.Heartbeat->Stamped())
        return false;
    // Whole seconds are compared: with a limit of 5, an age of 5999 ms counts as 5 and passes,
    // while 6000 ms triggers the restart.
    const int64_t ageSeconds = w.Heartbeat->AgeMs() / 1000;
    if (ageSeconds <= w.LimitSeconds)
        return false;
    w.Running->store(false);
    w.Thread->Terminate();
    // A thread that has already ended is started again in this same check; a busy one is left to
    // finish its pass, so two runs never overlap.
    if (!w.Thread->Running())
        start();
    else
        w.RestartPending = true;
    return w.RestartPending;
}
