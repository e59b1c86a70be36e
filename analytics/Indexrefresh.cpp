// Fast refresh steps: derived periods of every contract, the newest bar of every index, and
// the latest quote of every index.
#include "analytics/EngineData.h"
#include "common/Codetable.h"
#include "common/Commbk.h"
#include "common/Scopedlock.h"
#include "data/Barperiods.h"

#include <algorithm>
#include <vector>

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

// Adds a member's bar k to an index bar. A member that did not trade in the index bar's minute
// (its bar k is older) stands at its close through it, adds no volume, and its open interest and
// money lines stand as they are.
void addMember(IndexBar &bar, const TKSeries &s, size_t k, bool traded, double w, double divisor)
{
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
// `rewrittenFrom` takes the oldest member bar rewritten since `seen` behind its newest (empty:
// none was), whose index bars are built again.
bool readIndexBar(const TEngineData &d, const TTextList &members, const std::string &period, uint64_t seen,
                  IndexBar &bar, TTimeCode &rewrittenFrom)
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
        if (const TTimeCode *from = TMainData::BarsRewrittenSince(*s, seen))
            if (rewrittenFrom.empty() || *from < rewrittenFrom)
                rewrittenFrom = *from;
    }
    if (!any || !moved)
        return false;
    for (const std::string &code : members) {
        const TKSeries *found = FindPeriodSeries(d.BarStore, code, period);
        if (!found || found->Time.empty())
            continue;
        const size_t k = found->Time.size() - 1;
        addMember(bar, *found, k, found->Time[k] == bar.time, LookupNumber(d.IndexWeightByCode, code), divisor);
    }
    return true;
}

double round2(double v)
{
    return std::round(v * 100) / 100;
}

// Under lock 3: the index series of the key and period with its bars, or null (none was built at
// sign-in, or it holds none). Looked up without inserting.
TKSeries *storedIndexSeries(TEngineData &d, const std::string &key, const std::string &period)
{
    VT_ASSERT_LOCK_HELD(3);
    auto index = d.IndexBarStore.find(key);
    if (index == d.IndexBarStore.end())
        return nullptr;
    auto found = index->second.find(period);
    return found == index->second.end() || found->second.Time.empty() ? nullptr : &found->second;
}

// One bar of an index series as its columns hold it (an index series leaves Weight empty).
struct IndexRow {
    TTimeCode time;
    double price[4] = {}, plain[4] = {};
    int32_t ints[2] = {};
    bool operator==(const IndexRow &) const = default;
};

IndexRow rowOf(const IndexBar &bar)
{
    IndexRow r;
    r.time = bar.time;
    for (int p = 0; p < 4; ++p) {
        r.price[p] = round2(bar.price[p]);
        r.plain[p] = bar.sum[p];
    }
    r.ints[0] = SaturatedInt(bar.intSum[0]);
    r.ints[1] = SaturatedInt(bar.intSum[1]);
    return r;
}

IndexRow readRow(const TKSeries &s, size_t k)
{
    IndexRow r;
    r.time = s.Time[k];
    double const *p[4] = {&s.Open[k], &s.High[k], &s.Low[k], &s.Close[k]};
    const TCentsColumn *q[4] = {&s.Value7, &s.ExtraLargeMoney, &s.LargeMoney, &s.RetailMoney};
    for (int i = 0; i < 4; ++i) {
        r.price[i] = *p[i];
        r.plain[i] = (*q[i])[k];
    }
    r.ints[0] = s.Volume[k];
    r.ints[1] = s.OpenInterest[k];
    return r;
}

void pushRow(TKSeries &s, const IndexRow &r)
{
    s.Time.push_back(r.time);
    std::vector<double> *p[4] = {&s.Open, &s.High, &s.Low, &s.Close};
    TCentsColumn *q[4] = {&s.Value7, &s.ExtraLargeMoney, &s.LargeMoney, &s.RetailMoney};
    for (int i = 0; i < 4; ++i) {
        p[i]->push_back(r.price[i]);
        q[i]->push_back(r.plain[i]);
    }
    s.Volume.push_back(r.ints[0]);
    s.OpenInterest.push_back(r.ints[1]);
}

// The index bars of the minutes from `from` up to (not with) the newest any member has reached,
// built again from the members' bars as they stand: member bars before the newest were rewritten
// (a bar settled after a newer one came, bars filled in). A minute is one at least one member has a
// bar of, each member as it stood then (at its bar of that minute, or standing at its bar before).
void rebuildIndexBars(TEngineData &d, const std::string &key, const TTextList &members, const std::string &period,
                      const TTimeCode &from)
{
    const double divisor = double(5u * unsigned(members.size()));
    struct Member {
        TKSeries bars; // from the bar before `from` on
        double weight = 0;
    };
    std::vector<Member> got;
    std::vector<TTimeCode> minutes;
    TTimeCode newest;
    {
        TScopedLock hold(0);
        for (const std::string &code : members) {
            const TKSeries *s = FindPeriodSeries(d.BarStore, code, period);
            if (!s || s->Time.empty())
                continue;
            if (!hasNewestBar(s))
                return;
            size_t at = s->size();
            while (at > 0 && s->Time[at - 1] >= from)
                --at;
            Member m;
            m.weight = LookupNumber(d.IndexWeightByCode, code);
            for (size_t k = at > 0 ? at - 1 : 0; k < s->size(); ++k) {
                m.bars.Time.push_back(s->Time[k]);
                m.bars.Open.push_back(s->Open[k]);
                m.bars.High.push_back(s->High[k]);
                m.bars.Low.push_back(s->Low[k]);
                m.bars.Close.push_back(s->Close[k]);
                m.bars.Volume.push_back(s->Volume[k]);
                m.bars.OpenInterest.push_back(s->OpenInterest[k]);
                m.bars.Value7.push_back(s->Value7[k]);
                m.bars.ExtraLargeMoney.push_back(s->ExtraLargeMoney[k]);
                m.bars.LargeMoney.push_back(s->LargeMoney[k]);
                m.bars.RetailMoney.push_back(s->RetailMoney[k]);
            }
            for (size_t k = at; k < s->size(); ++k)
                minutes.push_back(s->Time[k]);
            if (newest.empty() || s->Time.back() > newest)
                newest = s->Time.back();
            got.push_back(std::move(m));
        }
    }
    std::sort(minutes.begin(), minutes.end());
    minutes.erase(std::unique(minutes.begin(), minutes.end()), minutes.end());
    std::vector<IndexRow> rows;
    std::vector<size_t> at(got.size(), 0); // each member's bar at or before the minute
    for (const TTimeCode &minute : minutes) {
        if (minute >= newest)
            break; // the newest bar is the live refresh's
        IndexBar bar;
        bar.time = minute.str();
        for (size_t m = 0; m < got.size(); ++m) {
            const TKSeries &b = got[m].bars;
            while (at[m] + 1 < b.size() && b.Time[at[m] + 1] <= minute)
                ++at[m];
            if (b.Time[at[m]] > minute)
                continue; // no bar of this member yet
            addMember(bar, b, at[m], b.Time[at[m]] == minute, got[m].weight, divisor);
        }
        rows.push_back(rowOf(bar));
    }
    TScopedLock hold(3);
    TKSeries *index = storedIndexSeries(d, key, period);
    if (!index)
        return;
    TKSeries &s = *index;
    size_t first = s.size();
    while (first > 0 && s.Time[first - 1] >= from)
        --first;
    size_t last = first; // the index's own bars from the members' newest minute on stay
    while (last < s.size() && s.Time[last] < newest)
        ++last;
    for (size_t k = first; k < s.size(); ++k)
        if (s.Open.size() <= k || s.Volume.size() <= k || s.RetailMoney.size() <= k)
            return; // a damaged index series: left to the next build
    bool same = last - first == rows.size();
    for (size_t k = 0; same && k < rows.size(); ++k)
        same = readRow(s, first + k) == rows[k];
    if (same)
        return;
    std::vector<IndexRow> kept;
    for (size_t k = last; k < s.size(); ++k)
        kept.push_back(readRow(s, k));
    s.truncate(first);
    for (const IndexRow &r : rows)
        pushRow(s, r);
    for (const IndexRow &r : kept)
        pushRow(s, r);
}

// Under lock 3: overwrite the running index bar, or append a newer one.
void writeIndexBar(TEngineData &d, const std::string &key, const std::string &period, const IndexBar &bar)
{
    TScopedLock hold(3);
    TKSeries *index = storedIndexSeries(d, key, period);
    if (!index)
        return; // no series built at sign-in: nothing to keep current
    TKSeries &s = *index;
    const std::string &last = s.Time.back();
    double *prices[4];
    int32_t *ints[2];
    TCentsColumn *plain[4] = {&s.Value7, &s.ExtraLargeMoney, &s.LargeMoney, &s.RetailMoney};
    if (bar.time == last) {
        const size_t k = s.Time.size() - 1;
        if (!hasNewestBar(&s))
            return;
        double *p[4] = {&s.Open[k], &s.High[k], &s.Low[k], &s.Close[k]};
        std::copy(p, p + 4, prices);
        ints[0] = &s.Volume[k];
        ints[1] = &s.OpenInterest[k];
    } else if (bar.time > last) {
        s.Time.push_back(bar.time);
        for (auto *col : {&s.Open, &s.High, &s.Low, &s.Close})
            col->push_back(0);
        for (TCentsColumn *col : plain)
            col->push_back(0);
        s.Volume.push_back(0);
        s.OpenInterest.push_back(0);
        double *p[4] = {&s.Open.back(), &s.High.back(), &s.Low.back(), &s.Close.back()};
        std::copy(p, p + 4, prices);
        ints[0] = &s.Volume.back();
        ints[1] = &s.OpenInterest.back();
    } else {
        return; // the index is ahead of its members
    }
    for (int p = 0; p < 4; ++p) {
        *prices[p] = round2(bar.price[p]);
        plain[p]->set(s.size() - 1, bar.sum[p]);
    }
    *ints[0] = SaturatedInt(bar.intSum[0]);
    *ints[1] = SaturatedInt(bar.intSum[1]);
}

void refreshIndexBars(TEngineData &d, const std::vector<std::pair<std::string, TTextList>> &indexes, uint64_t seen)
{
    for (const char *period : kIndexPeriods) {
        for (const auto &[key, members] : indexes) {
            IndexBar bar;
            TTimeCode rewritten;
            if (!readIndexBar(d, members, period, seen, bar, rewritten))
                continue;
            if (!rewritten.empty())
                rebuildIndexBars(d, key, members, period, rewritten);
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
            const TKSeries &source = base->second;
            if (!BarSeriesMovedSince(source, seen))
                continue; // the same six bars merged into the same derived series change nothing
            // Base bars rewritten behind the newest (settled after a newer bar came, filled in):
            // their buckets are built again, from the base bar before the oldest of them on.
            size_t from = source.size();
            if (const TTimeCode *rewritten = BarsRewrittenSince(source, seen))
                while (from > 0 && source.RawTime()[from - 1] >= *rewritten)
                    --from;
            const bool rewritten = from < source.size();
            const size_t n = rewritten ? std::max<size_t>(6, source.size() - (from > 0 ? from - 1 : 0)) : 6;
            AggregateNewestInto(source, n, pass.minutes, pass.shiftSeconds, fresh);
            // Merged in place: the stored history is not copied on every pass.
            TKSeries &derived = periods->second[pass.derived];
            bool changed = MergeDerivedTailInto(derived, fresh);
            if (rewritten)
                changed = ReplaceDerivedFrom(derived, fresh, source.Time[from]) || changed;
            if (changed)
                BarSeriesChanged(derived);
        }
    }
    // Our own writes stamp only derived series, which no pass here reads.
    seen = before;
    BarsReadUpTo(kDerivedReader, seen);
}

void TEngineData::CalcProductIndexSeries()
{
    whenMoved(BarStoreVersion, StepInputs.indexBars, [this](uint64_t seen) {
        std::vector<std::pair<std::string, TTextList>> indexes;
        for (const TSectorDef &sector : SectorDefs)
            indexes.emplace_back(sector.Id, ContractsOfProducts(sector.Codes));
        refreshIndexBars(*this, indexes, seen);
    });
    BarsReadUpTo(kSectorReader, StepInputs.indexBars);
}

void TEngineData::CalcCompositeIndexKLines()
{
    whenMoved(BarStoreVersion, StepInputs.compositeBars, [this](uint64_t seen) {
        refreshIndexBars(*this, {{std::string(CompositeIndexCode), ContractsOfProducts(IndexProductKeys)}}, seen);
    });
    BarsReadUpTo(kCompositeReader, StepInputs.compositeBars);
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
    whenMoved(TickStoreVersion, StepInputs.compositeTick, [this](uint64_t) {
        refreshIndexTick(*this, std::string(CompositeIndexCode), ContractsOfProducts(IndexProductKeys));
    });
}
