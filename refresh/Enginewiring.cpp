// The refresh steps that the indicator and statistics engine provides.
#include "refresh/Refreshthreads.h"

#include "shell/Main.h"

void BindEngineSteps(TForm1 &form, TRefreshServices &svc)
{
    TForm1 *f = &form;
    svc.SlowSteps.CalcGroupPositionStats = [f] { f->CalcGroupPositionStats(); };
    svc.SlowSteps.CalcGroupRankStats = [f] { f->CalcGroupRankStats(); };
    svc.SlowSteps.CalcCompositeIndexStats = [f] { f->CalcCompositeIndexStats(); };
    svc.SlowSteps.CalcCompositeIndexRank = [f] { f->CalcCompositeIndexRank(); };
    svc.FastSteps.BuildMergedPeriodSeries = [f] { f->BuildMergedPeriodSeries(); };
    svc.FastSteps.CalcProductIndexSeries = [f] { f->CalcProductIndexSeries(); };
    svc.FastSteps.CalcCompositeIndexKLines = [f] { f->CalcCompositeIndexKLines(); };
    svc.FastSteps.CalcProductIndexTicks = [f] { f->CalcProductIndexTicks(); };
    // The index quotes are whole: every index's live day is taken from them in the same pass.
    svc.FastSteps.CalcCompositeIndexTick = [f] {
        f->CalcCompositeIndexTick();
        KeepLiveDays(*f);
    };
}
