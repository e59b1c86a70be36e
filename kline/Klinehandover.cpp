#include "kline/Klinehandover.h"

#include "common/Commfun.h"


void HandOverKlinePass(TWorkerThread &t, TKlineCore &core, TDivergenceChart &divergence, TKlinePassPtr pass,
                       const TKlineStepTags &tags)
{
    try {
        t.Synchronize([&core, pass] {
            if (pass)
                core.SetPass(pass);
            core.DrawSeries();
        });
    } catch (...) {
        WriteErrorLog(tags.draw);
    }
    try {
        t.Synchronize([&core] { core.AdaptChart(); });
    } catch (...) {
        WriteErrorLog(tags.adapt);
    }
    try {
        // The divergence chart keeps the pass for its own buttons.
        t.Synchronize([&core, &divergence] { divergence.DrawBlt(core.Pass()); });
    } catch (...) {
        WriteErrorLog(tags.divergence);
    }
}
