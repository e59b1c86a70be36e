#include "side/Sidepass.h"

namespace side {

TSidePasses::TSidePasses(TSideSnapshotPtr shown)
{
    snaps_.last = std::move(shown);
}

bool TSidePasses::Due(const TMainData &data, const TSidePassInputs &in) const
{
    return !snaps_.last || data.BarStoreVersion.load(std::memory_order_acquire) != barsSeen_ ||
           !(in.options == optionsSeen_) || data.TickStoreVersion.load(std::memory_order_acquire) != quotesSeen_ ||
           in.tab != tabSeen_ || in.watch != watchSeen_;
}

bool TSidePasses::Pass(const TMainData &data, const TSidePassInputs &in, TSideHandOver &out, const TFailed &failed)
{
    out = {};
    // Read before the stores: a write during the pass raises them again, and the next pass sees it.
    const uint64_t quotes = data.TickStoreVersion.load(std::memory_order_acquire);
    const uint64_t bars = data.BarStoreVersion.load(std::memory_order_acquire);
    const TSidePassOptions &o = in.options;
    const TSideSnapshotPtr last = snaps_.last;
    const bool barsMoved = !last || bars != barsSeen_ || !(o == optionsSeen_);
    TSideSnapshotPtr snap;
    vt::GridTablePtr contracts;
    try {
        // Over the same options, only the contracts whose bars moved since the last pass are
        // computed again.
        const uint64_t since = last && o == optionsSeen_ ? barsSeen_ : TMainData::kNeverSeen;
        // Only the tab or the watch lists moved: the stores stand, and so does the last snapshot.
        const bool storesStand = last && !barsMoved && quotes == quotesSeen_;
        snap = storesStand ? last : BuildSideSnapshot(data, o, snaps_, barsMoved, since);
        if (in.tab == 0)
            contracts = BuildContractTable(data, snap, tables_);
    } catch (const std::exception &e) {
        failed(e);
        if (!snap)
            return false;
    }
    // A pass that found what is shown current (the feed's second quote file moves volumes and
    // open interest, which the panel does not show) hands nothing over: the GUI thread would
    // change nothing.
    const bool current = last && in.tab == tabSeen_ && in.watch == watchSeen_ &&
                         (in.tab != 0 || (contracts && contracts == handedTable_)) && ShowsTheSame(*snap, *last);
    quotesSeen_ = quotes;
    barsSeen_ = bars;
    optionsSeen_ = o;
    tabSeen_ = in.tab;
    watchSeen_ = in.watch;
    if (!current)
        out = {std::move(snap), std::move(contracts)};
    return true;
}

void TSidePasses::Handed(const TSideHandOver &handed)
{
    handedTable_ = handed.contracts;
}

} // namespace side
