#pragma once
// The GUI-thread steps of a K-line window's pass, shared by the contract and the sector windows:
// the pass goes on screen and is drawn, the panes are fitted, the divergence chart draws the same
// pass. Each step is handed over on its own; a failing step is logged with its tag and the next runs.
#include "kline/Divergencechart.h"
#include "kline/Klinecore.h"
#include "platform/WorkerThread.h"

#include <functional>

struct TKlineStepTags {
    const char *draw, *adapt, *divergence;
};

// ready, when given, runs on the GUI thread in the same step, just before the pass goes on screen
// (what the window changed since the worker computed it, e.g. the gold lines switched on).
void HandOverKlinePass(TWorkerThread &t, TKlineCore &core, TDivergenceChart &divergence, TKlinePassPtr pass,
                       const TKlineStepTags &tags, const std::function<void(TKlinePassPtr &)> &ready = {});
