#pragma once
// The main window's statistics and composite-index members, and the steps of the engine that
// fill them (members here, so the main window that derives from this struct has them).
#include "analytics/Composite.h"
#include "analytics/Liveday.h"
#include "data/MainData.h"

#include <string>

struct TEngineData : TMainData {
    // Composites by sector id or "dp". GroupOsrStats is built at sign-in only and read by no
    // view. GroupPositionStats and GroupRankStats are rebuilt by the slow refresh thread while
    // views read them: they are published whole; readers take snapshot() and look up with the
    // const IndexStatsAt / PositionStatsAt.
    TOsrStore GroupOsrStats;
    TSnapshotMap<TFullsxStore> GroupPositionStats;
    TSnapshotMap<TCc10Store> GroupRankStats;
    // Every index's live trading day and the days it showed live before (analytics/Liveday.h).
    TLiveDayKeeper LiveDays;

    // ---- statistics steps (sign-in; the position ones again on the slow refresh thread) ----
    void CalcGroupOsrStats();
    void CalcGroupPositionStats();
    void CalcGroupRankStats();
    void CalcCompositeIndexSeries(const std::string &period);
    void CalcCompositeIndexOsrStats();
    void CalcCompositeIndexStats();
    void CalcCompositeIndexRank();
    // The sectors' bars of one period, built whole.
    void CalcGroupIndexSeries(const std::string &period);
    // Runs the step of one data-kind name ("min1" ... "dpcc10"); other names do nothing.
    void BuildIndexDataSets(const std::string &kind);

    // ---- fast refresh steps ----
    // min2, min10 and min30 of every contract from the newest six base bars.
    void BuildMergedPeriodSeries();
    // The newest bar of every sector index, then of "dp", from the members' newest bars, at the
    // newest time any member has reached; a member not trading in that bar stands at its close.
    void CalcProductIndexSeries();
    void CalcCompositeIndexKLines();
    // The latest quote of every sector index, then of "dp", from the members' quotes.
    void CalcProductIndexTicks();
    void CalcCompositeIndexTick();

    // Member lists: a sector's product keys mapped to contract codes, and the same for "dp".
    TTextList ContractsOfProducts(const TTextList &productKeys) const;
    // The products whose trader-class records make the statistics of a sector id or "dp" (a
    // sector's products but "sc"; the 34 of "dp"), and the statistics they give over a store of
    // product records by the sector's rule: over FullsxStore the settled days, over the products'
    // live day that day. One rule for both, so the live day continues the days before it.
    TTextList PositionStatsMembers(const std::string &id) const;
    TFullsxSeries PositionStatsOf(const std::string &id, const TFullsxStore &products) const;

    // The store counts (BarStoreVersion, TickStoreVersion) each fast refresh step last worked
    // from: a step whose input has not moved since makes no pass. Fast refresh thread only.
    struct TStepInputs {
        static constexpr uint64_t kNever = ~uint64_t(0);
        uint64_t mergedPeriods = kNever, indexBars = kNever, compositeBars = kNever, indexTicks = kNever,
                 compositeTick = kNever;
    } StepInputs;
};
