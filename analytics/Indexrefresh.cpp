// Fast refresh steps: derived periods of every contract, the newest bar of every index, and
// the latest quote of every index.
#include "analytics/EngineData.h"
#include "common/Codetable.h"
#include "common/Commbk.h"
#include "common/Scopedlock.h"
#include "data/Barperiods.h"

namespace {

// The aggregations of BuildMin2FromMin1, BuildMin10FromMin5 and BuildMin30FromMin15.
struct DerivedPass {
    const char *base, *derived;
    int minutes, shiftSeconds;
};
const DerivedPass kDerivedPasses[] = {
    {"min1", "min2", 2, 60},
    {"min5", "min10", 10, 300},
    {"min15", "min30", 30, 900},
};

const char *const kIndexPeriods[] = {"min1", "min3", "min5", "min15", "day"};

// Every column of the newest bar is there to read.
bool hasNewestBar(const TKSeries *s)
{
    if (!s || s->Time.empty())
        return false;
    const size_t n = s->Time.size();
    return s->Open.size() == n && s->High.size() == n && s->Low.size() == n && s->Close.size() == n &&
           s->Volume.size() == n && s->OpenInterest.size() == n && s->Value7.size() == n &&
           s->ExtraLargeMoney.size() == n && s->LargeMoney.size() == n && s->RetailMoney.size() == n;
}

// The newest index bar formed from the members' newest bars; prices already divided by D.
struct IndexBar {
    std::string time;
    double price[4] = {};
    double intSum[2] = {};
    double sum[4] = {};
};

// Reads the members' newest bars under lock 0 into the index bar at the newest time any member
// has reached: the live session's minute (or day). A member whose newest bar is older did not
// trade in that bar (a product without a night session at night, one whose night ends sooner):
// its price stands at its close through the bar, it adds no volume, and its open interest and
// money lines stand as they are, just as its standing quote goes into the index quote. Waiting
// for every member to reach the same time instead held a sector or "dp" at the last bar they
// shared for a whole night while its quote moved on.
// A member with no bars of the period at all (a product the code table lacks, a contract never
// loaded) adds nothing, as in the whole-series build, and still counts in the divisor.
// False when no member has bars of the period or a member's newest bar is damaged; and, with no
// member series moved since the count `seen`, when the bar is the one already written.
bool readIndexBar(const TEngineData &d, const TTextList &members, const std::string &period, uint64_t seen,
                  IndexBar &bar)
{
    if (members.empty())
        return false;
    const double divisor = double(5u * unsigned(members.size()));
    TScopedLock hold(0);
    bool any = false, moved = false;
    for (const std::string &code : members) {
        const TKSeries *s = FindPeriodSeries(d.BarStore, code, period);
        if (!s || s->Time.empty())
            continue;
        if (!hasNewestBar(s))
            return false; // a damaged newest bar: wait for a whole one
        if (!any || s->Time.back() > bar.time)
            bar.time = s->Time.back();
        any = true;
        moved = moved || d.BarSeriesMovedSince(*s, seen);
    }
    if (!any || !moved)
        return false;
    for (const std::string &code : members) {
        const TKSeries *found = FindPeriodSeries(d.BarStore, code, period);
        if (!found || found->Time.empty())
            continue;
        const TKSeries &s = *found;
        const size_t k = s.Time.size() - 1;
        const bool traded = s.Time[k] == bar.time;
        const double w = LookupNumber(d.IndexWeightByCode, code);
        const double prices[4] = {traded ? s.Open[k] : s.Close[k], traded ? s.High[k] : s.Close[k],
                                  traded ? s.Low[k] : s.Close[k], s.Close[k]};
        for (int p = 0; p < 4; ++p)
            bar.price[p] += prices[p] * w / divisor;
        if (traded)
            bar.intSum[0] += double(s.Volume[k]);
        bar.intSum[1] += double(s.OpenInterest[k]);
        const double plain[4] = {s.Value7[k], s.ExtraLargeMoney[k], s.LargeMoney[k], s.RetailMoney[k]};
        for (int p = 0; p < 4; ++p)
            bar.sum[p] += plain[p];
    }
    return true;
}

double round2(double v) { return std::round(v * 100) / 100; }

// Under lock 3: overwrite the running index bar, or append a newer one.
void writeIndexBar(TEngineData &d, const std::string &key, const std::string &period, const IndexBar &bar)
{
    TScopedLock hold(3);
    auto index = d.IndexBarStore.find(key);
    if (index == d.IndexBarStore.end())
        return;
    auto found = index->second.find(period);
    if (found == index->second.end() || found->second.Time.empty())
        return; // no series built at sign-in: nothing to keep current
    TKSeries &s = found->second;
    const std::string &last = s.Time.back();
    double *prices[4], *plain[4];
    int32_t *ints[2];
    if (bar.time == last) {
        const size_t k = s.Time.size() - 1;
        if (!hasNewestBar(&s))
            return;
        double *p[4] = {&s.Open[k], &s.High[k], &s.Low[k], &s.Close[k]};
        double *q[4] = {&s.Value7[k], &s.ExtraLargeMoney[k], &s.LargeMoney[k], &s.RetailMoney[k]};
        std::copy(p, p + 4, prices);
        std::copy(q, q + 4, plain);
        ints[0] = &s.Volume[k];
        ints[1] = &s.OpenInterest[k];
    } else if (bar.time > last) {
        s.Time.push_back(bar.time);
        s.RawTime.push_back(bar.time);
        for (auto *col : {&s.Open, &s.High, &s.Low, &s.Close, &s.Value7, &s.ExtraLargeMoney, &s.LargeMoney, &s.RetailMoney})
            col->push_back(0);
        s.Volume.push_back(0);
        s.OpenInterest.push_back(0);
        double *p[4] = {&s.Open.back(), &s.High.back(), &s.Low.back(), &s.Close.back()};
        double *q[4] = {&s.Value7.back(), &s.ExtraLargeMoney.back(), &s.LargeMoney.back(), &s.RetailMoney.back()};
        std::copy(p, p + 4, prices);
        std::copy(q, q + 4, plain);
        ints[0] = &s.Volume.back();
        ints[1] = &s.OpenInterest.back();
    } else {
        return; // the index is ahead of its members
    }
    for (int p = 0; p < 4; ++p) {
        *prices[p] = round2(bar.price[p]);
        *plain[p] = bar.sum[p];
    }
    *ints[0] = SaturatedInt(bar.intSum[0]);
    *ints[1] = SaturatedInt(bar.intSum[1]);
}

void refreshIndexBars(TEngineData &d, const std::vector<std::pair<std::string, TTextList>> &indexes, uint64_t seen)
{
    for (const char *period : kIndexPeriods) {
        for (const auto &[key, members] : indexes) {
            IndexBar bar;
            if (readIndexBar(d, members, period, seen, bar))
                writeIndexBar(d, key, period, bar);
        }
    }
}

void refreshIndexTick(TEngineData &d, const std::string &key, const TTextList &members)
{
    const double divisor = double(5u * unsigned(members.size()));
    double open = 0, high = 0, low = 0, last = 0, prevSettle = 0, volume = 0, interest = 0;
    TScopedLock hold(2);
    for (const std::string &code : members) {
        auto it = d.TickStore.find(code);
        if (it == d.TickStore.end())
            continue; // never quoted: adds zeros
        const TTickRecord &r = it->second;
        const double w = LookupNumber(d.IndexWeightByCode, code);
        open += r.Open * w / divisor;
        high += r.High * w / divisor;
        low += r.Low * w / divisor;
        last += r.Last * w / divisor;
        prevSettle += r.PrevSettle * w / divisor;
        volume += double(r.Volume);
        interest += r.OpenInterest;
    }
    TTickRecord &index = TickRecordAt(d.ProductTickStore, key);
    index.Open = round2(open);
    index.High = round2(high);
    index.Low = round2(low);
    index.Last = round2(last);
    index.PrevSettle = round2(prevSettle);
    index.Volume = SaturatedInt(volume);
    index.OpenInterest = interest;
}

// Runs `step` with the count of its last pass when `version` has moved since `seen`; `seen` then
// takes the count the step started from, so a write during the step (or the step's own) brings
// the next pass.
template <class Step>
void whenMoved(const std::atomic<uint64_t> &version, uint64_t &seen, Step &&step)
{
    const uint64_t now = version.load(std::memory_order_acquire);
    if (now == seen)
        return;
    step(seen);
    seen = now;
}

} // namespace

void TEngineData::BuildMergedPeriodSeries()
{
    uint64_t &seen = StepInputs.mergedPeriods;
    const uint64_t before = BarStoreVersion.load(std::memory_order_acquire);
    if (before == seen)
        return; // no bar arrived since the last pass
    // The buckets of the newest six base bars are built in storage kept for the thread's later passes.
    thread_local TKSeries fresh;
    for (const auto &entry : ContractCodeSet) {
        const std::string &code = entry.first;
        // One look-up of the code serves its three derived periods.
        TScopedLock hold(0);
        const auto periods = BarStore.find(code);
        if (periods == BarStore.end())
            continue;
        for (const DerivedPass &pass : kDerivedPasses) {
            const auto base = periods->second.find(pass.base);
            if (base == periods->second.end() || base->second.size() < 6)
                continue; // fewer than six base bars: the derived series stays as it is
            if (!BarSeriesMovedSince(base->second, seen))
                continue; // the same six bars merged into the same derived series change nothing
            AggregateNewestInto(base->second, 6, pass.minutes, pass.shiftSeconds, fresh);
            // Merged in place: the stored history is not copied on every pass.
            TKSeries &derived = periods->second[pass.derived];
            if (MergeDerivedTailInto(derived, fresh))
                BarSeriesChanged(derived);
        }
    }
    // Our own writes stamp only derived series, which no pass here reads.
    seen = before;
}

void TEngineData::CalcProductIndexSeries()
{
    whenMoved(BarStoreVersion, StepInputs.indexBars, [this](uint64_t seen) {
        std::vector<std::pair<std::string, TTextList>> indexes;
        for (const TSectorDef &sector : SectorDefs)
            indexes.emplace_back(sector.Id, ContractsOfProducts(sector.Codes));
        refreshIndexBars(*this, indexes, seen);
    });
}

void TEngineData::CalcCompositeIndexKLines()
{
    whenMoved(BarStoreVersion, StepInputs.compositeBars, [this](uint64_t seen) {
        refreshIndexBars(*this, {{std::string(CompositeIndexCode), ContractsOfProducts(IndexProductKeys)}}, seen);
    });
}

void TEngineData::CalcProductIndexTicks()
{
    whenMoved(TickStoreVersion, StepInputs.indexTicks, [this](uint64_t) {
        for (const TSectorDef &sector : SectorDefs)
            refreshIndexTick(*this, sector.Id, ContractsOfProducts(sector.Codes));
    });
}

void TEngineData::CalcCompositeIndexTick()
{
    whenMoved(TickStoreVersion, StepInputs.compositeTick,
              [this](uint64_t) { refreshIndexTick(*this, std::string(CompositeIndexCode), ContractsOfProducts(IndexProductKeys)); });
}
