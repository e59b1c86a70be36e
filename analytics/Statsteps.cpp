// Statistics steps and the index data sets built at sign-in.
#include "analytics/EngineData.h"
#include "common/Codetable.h"
#include "common/Commbk.h"
#include "common/Commfun.h"
#include "common/Scopedlock.h"

namespace {

// The index bar periods that the sign-in builds and the fast refresh keeps current; the dispatch
// also serves the derived ones.
const char *const kBarKinds[] = {"min1", "min2", "min3", "min5", "min10", "min15", "min30", "day"};

bool isBarKind(const std::string &kind)
{
    for (const char *k : kBarKinds)
        if (kind == k)
            return true;
    return false;
}

// The composite of a member list, built against a copy of the published map and published whole.
template <class Map, class Build>
void republish(TSnapshotMap<Map> &target, Build buildInto)
{
    Map next = *target.snapshot();
    buildInto(next);
    target.publish(std::move(next));
}

} // namespace

TTextList TEngineData::ContractsOfProducts(const TTextList &productKeys) const
{
    TTextList codes;
    codes.reserve(productKeys.size());
    // A key without a contract maps to "", which no store holds (it still counts in the divisor).
    for (const std::string &key : productKeys)
        codes.push_back(LookupText(MainCodeByProduct, key));
    return codes;
}

TTextList TEngineData::PositionStatsMembers(const std::string &id) const
{
    if (id == CompositeIndexCode)
        return IndexProductKeys;
    for (const TSectorDef &sector : SectorDefs)
        if (sector.Id == id)
            return RemoveFromList(sector.Codes, "sc"); // the stores of these kinds have no "sc"
    return {};
}

TFullsxSeries TEngineData::PositionStatsOf(const std::string &id, const TFullsxStore &products) const
{
    // "dp" keeps every date of any member; a sector follows its first member's dates.
    if (id == CompositeIndexCode)
        return BuildIndexFullSxSeries(products, PositionStatsMembers(id), 0);
    return BuildCompositeFullSxSeries(products, PositionStatsMembers(id), 0);
}

void TEngineData::CalcGroupOsrStats()
{
    TScopedLock hold(1); // the Ostrel store's lock, for the reads of the whole pass
    for (const TSectorDef &sector : SectorDefs)
        OsrStatsAt(GroupOsrStats, sector.Id) = BuildCompositeOsrSeries(OsrStore, ContractsOfProducts(sector.Codes), 0);
}

void TEngineData::CalcGroupPositionStats()
{
    republish(GroupPositionStats, [&](TFullsxStore &next) {
        std::lock_guard<std::mutex> hold(FullsxStoreLock);
        for (const TSectorDef &sector : SectorDefs)
            IndexStatsAt(next, sector.Id) = PositionStatsOf(sector.Id, FullsxStore);
    });
}

void TEngineData::CalcGroupRankStats()
{
    republish(GroupRankStats, [&](TCc10Store &next) {
        std::lock_guard<std::mutex> hold(Cc10StoreLock);
        for (const TSectorDef &sector : SectorDefs)
            PositionStatsAt(next, sector.Id) = BuildCompositeCc10Series(Cc10Store, PositionStatsMembers(sector.Id), 0);
    });
}

void TEngineData::CalcCompositeIndexSeries(const std::string &period)
{
    TKSeries series;
    {
        TScopedLock bars(0); // read the bar store under its own lock; never two locks at once
        series = BuildCompositeKSeries(BarStore, ContractsOfProducts(IndexProductKeys), period, 0);
    }
    TScopedLock index(3);
    PeriodSeriesAt(IndexBarStore, std::string(CompositeIndexCode), period) = std::move(series);
}

void TEngineData::CalcGroupIndexSeries(const std::string &period)
{
    for (const TSectorDef &sector : SectorDefs) {
        TKSeries series;
        {
            TScopedLock bars(0);
            series = BuildCompositeKSeries(BarStore, ContractsOfProducts(sector.Codes), period, 0);
        }
        TScopedLock index(3);
        PeriodSeriesAt(IndexBarStore, sector.Id, period) = std::move(series);
    }
}

void TEngineData::CalcCompositeIndexOsrStats()
{
    TScopedLock hold(1);
    OsrStatsAt(GroupOsrStats, std::string(CompositeIndexCode)) =
        BuildCompositeOsrSeries(OsrStore, ContractsOfProducts(IndexProductKeys), 0);
}

void TEngineData::CalcCompositeIndexStats()
{
    republish(GroupPositionStats, [&](TFullsxStore &next) {
        std::lock_guard<std::mutex> hold(FullsxStoreLock);
        const std::string dp(CompositeIndexCode);
        IndexStatsAt(next, dp) = PositionStatsOf(dp, FullsxStore);
    });
}

void TEngineData::CalcCompositeIndexRank()
{
    republish(GroupRankStats, [&](TCc10Store &next) {
        std::lock_guard<std::mutex> hold(Cc10StoreLock);
        PositionStatsAt(next, std::string(CompositeIndexCode)) = BuildCompositeCc10Series(Cc10Store, IndexProductKeys, 0);
    });
}

void TEngineData::BuildIndexDataSets(const std::string &kind)
{
    if (isBarKind(kind)) {
        CalcGroupIndexSeries(kind);
    } else if (kind == "osr") {
        CalcGroupOsrStats();
    } else if (kind == "fullsx") {
        CalcGroupPositionStats();
    } else if (kind == "cc10") {
        CalcGroupRankStats();
    } else if (kind.rfind("dp", 0) == 0 && isBarKind(kind.substr(2))) {
        CalcCompositeIndexSeries(kind.substr(2));
    } else if (kind == "dposr") {
        CalcCompositeIndexOsrStats();
    } else if (kind == "dpfullsx") {
        CalcCompositeIndexStats();
    } else if (kind == "dpcc10") {
        CalcCompositeIndexRank();
    }
}
