#include "kline/Klinehandover.h"

#include "common/Commfun.h"


void HandOverKlinePass(TWorkerThread &t, TKlineCore &core, TDivergenceChart &divergence, TKlinePassPtr pass,
                       const TKlineStepTags &tags, const std::function<void(TKlinePassPtr &)> &ready)
{
    // The three steps in one hand-over, each failing on its own: between separate hand-overs the
    // window painted the new series on the old axes, then every pane again once fitted.
    t.Synchronize([&core, &divergence, &pass, &tags, &ready] {
        try {
            if (pass && ready)
                ready(pass);
            if (pass)
                core.SetPass(pass);
            core.DrawSeries();
        } catch (...) {
            WriteErrorLog(tags.draw);
        }
        try {
            core.AdaptChart();
        } catch (...) {
            WriteErrorLog(tags.adapt);
        }
        try {
            // The divergence chart keeps the pass for its own buttons.
            divergence.DrawBlt(core.Pass());
        } catch (...) {
            WriteErrorLog(tags.divergence);
        }
    });
}
