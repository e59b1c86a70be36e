#pragma once
// Plugs the refresh layer into the main window: the slow and fast refresh threads that the
// start-up starts, the watchdog timer Timer_JK, the status-bar index quote and the quote
// statistics table. Call once, after InstallAccountHooks.
#include "refresh/Refreshloops.h"
#include "refresh/Xhqstats.h"

#include <array>
#include <cmath>

class TForm1;

struct TRefreshServices {
    TXhqStats XhqStats;          // written by the fast refresh thread only
    TSlowRefreshSteps SlowSteps; // bound to the stores by default; tests may replace steps
    TFastRefreshSteps FastSteps;
    TSlowRefreshPacing SlowPacing;
    TFastRefreshPacing FastPacing;
    TWatchedThread FastWatch, SlowWatch;
    // The index quote last handed to the status bar (last, reference), fast refresh thread only.
    std::array<double, 2> ShownIndexQuote{std::nan(""), std::nan("")};
    uint64_t XhqInput = ~uint64_t(0); // BarStoreVersion the quote statistics were last computed from
    TXhqCarry XhqCarry;               // the divergence lines' state between passes
};

TRefreshServices &RefreshServices(TForm1 &form);
// The engine's steps (index series and quotes, group statistics) bound into the step tables.
void BindEngineSteps(TForm1 &form, TRefreshServices &svc);
void InstallRefreshHooks(TForm1 &form);
// The program's wiring of both layers: the user database from DefaultUserDbIniPath() (a
// refused password file is logged), the login step, the news timer and dialog, the update-log
// window, the refresh threads and the watchdog.
void InstallSignInAndRefresh(TForm1 &form);

void StartSlowRefresh(TForm1 &form);
void StartFastRefresh(TForm1 &form);
// Timer_JKTimer: fast thread first (5 s), then the slow one (30 s).
void Timer_JKTimer(TForm1 &form);
// The composite index's quote into the status bar (GUI thread).
void ShowIndexQuote(TForm1 &form);
