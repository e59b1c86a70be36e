#pragma once
// The main window's two refresh loops and their watchdog, written against step tables so the
// same loops run on the real stores and on test steps. The loops run on TWorkerThread; every
// step stands in its own guard that logs the step's tag and goes on.
#include "platform/DateTime.h"
#include "platform/Heartbeat.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <functional>
#include <string>

// ---- Slow refresh ------------------------------------------------------------------------

struct TSlowRefreshSteps {
    std::function<void(const std::string &kind)> InitialBC;
    std::function<void()> CalcGroupPositionStats, CalcGroupRankStats, CalcCompositeIndexStats, CalcCompositeIndexRank;
    std::function<TDateTime()> Now = [] { return vt::nowDateTime(); }; // local date and time
};

struct TSlowRefreshPacing {
    int SliceMs = 16;
    int Slices = 50;
    int TickPeriod = 3600;  // passes between quote reloads
    int BarPeriod = 5400;   // passes between bar reloads
    int WindowPeriod = 400; // passes between time-window checks
};

// Which blocks a pass runs, from the run's pass counters.
class TSlowSchedule {
public:
    explicit TSlowSchedule(const TSlowRefreshPacing &p) : P(p) {}
    struct Due {
        bool Tick = false, Bar = false, Window = false;
    };
    Due next(); // the blocks of the coming pass; counters move on as after that pass
private:
    TSlowRefreshPacing P;
    int TickCounter = 0, BarCounter = 0, WindowCounter = 0;
};

// 20:00:00.000 to 20:40:00.000 local time, both included, on every day.
bool InEveningWindow(TDateTime now);
// Monday to Friday, 15:40 to 18:30 by hour and minute, both included.
bool InSeatWindow(TDateTime now);

// IdThread_BCRun: loops while `running` is set.
void RunSlowRefresh(TWorkerThread &thread, const std::atomic<bool> &running, THeartbeat &heartbeat,
                    const TSlowRefreshSteps &steps, const TSlowRefreshPacing &pacing = {});

// ---- Fast refresh ------------------------------------------------------------------------

struct TFastRefreshSteps {
    std::function<void()> BC_New_Data, BuildMergedPeriodSeries, CalcProductIndexSeries, CalcCompositeIndexKLines,
        BC_NewK_Data, BC_Tick_Data, BC_Tick_Data2, CalcProductIndexTicks, CalcCompositeIndexTick,
        ShowIndexQuote, // run on the GUI thread through the hand-over
        Calculate_XHQ_SS, CalcPositionChanges;
    // False when the index quote on show would not change: the hand-over is then left out, so
    // the GUI thread is not woken for nothing. Unset: handed over every pass.
    std::function<bool()> IndexQuoteMoved;
};

struct TFastRefreshPacing {
    int SliceMs = 20;
    int Slices = 50;
    int KlineSleepMs = 20;
};

class TFastSchedule {
public:
    struct Due {
        bool Kline = false, Osr = false, Stats = false, Position = false;
    };
    Due next();

private:
    int Kline = 4, Stats = 11, Osr = 5, Position = 500;
};

// IdThread_KeepNewRun: loops while `running` is set.
void RunFastRefresh(TWorkerThread &thread, const std::atomic<bool> &running, THeartbeat &heartbeat,
                    const TFastRefreshSteps &steps, const TFastRefreshPacing &pacing = {});

// ---- Watchdog ------------------------------------------------------------------------------

// One watched thread: its worker, run flag, heartbeat and the age limit in whole seconds.
struct TWatchedThread {
    TWorkerThread *Thread = nullptr;
    std::atomic<bool> *Running = nullptr;
    THeartbeat *Heartbeat = nullptr;
    int LimitSeconds = 5;
    bool RestartPending = false; // told to stop, waiting for its pass to end
    int Restarts = 0;
};

// Timer_JKTimer: restarts a thread whose heartbeat (monotonic age) is more than its limit in
// whole seconds. It never waits for a busy step: the thread is told to stop and is started
// again at a later check once its pass has ended (`poll` serves that from a short timer).
// Returns true while a restart is still pending.
bool CheckWatchedThread(TWatchedThread &w);
