#include "kline/Klinehandover.h"

#include "common/Commfun.h"
#include "platform/ErrorLog.h"


void HandOverKlinePass(TWorkerThread &t, TKlineCore &core, TDivergenceChart &divergence, TKlinePassPtr pass,
                       const TKlineStepTags &tags, const std::function<void(TKlinePassPtr &)> &ready)
{
    // The three steps in one hand-over, each failing on its own: between separate hand-overs the
    // window painted the new series on the old axes, then every pane again once fitted.
    t.Synchronize([&core, &divergence, &pass, &tags, &ready] {
        vt::logged(tags.draw, [&] {
            if (pass && ready)
                ready(pass);
            if (pass)
                core.SetPass(pass);
            core.DrawSeries();
        });
        vt::logged(tags.adapt, [&] { core.AdaptChart(); });
        vt::logged(tags.divergence, [&] {
            // The divergence chart keeps the pass for its own buttons.
            divergence.DrawBlt(core.Pass());
        });
    });
}
