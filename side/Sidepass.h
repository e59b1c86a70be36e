#pragma once
// The side panel's worker from one pass to the next: what the last pass was built from (a pass
// whose inputs all stand is left out, one whose bars stand reads only the quotes), the contract
// table and the snapshot it was built from, and what the GUI thread was last handed (a pass that
// finds that current hands nothing over). The panel's worker and the bench run the same passes.
#include "side/Siderows.h"

#include <exception>
#include <functional>

namespace side {

// What a pass reads besides the stores.
struct TSidePassInputs {
    int tab = 0;   // the selected tab: 0 the contracts, 2 the watch list; no other is built
    int watch = 0; // WatchListGeneration()
    TSidePassOptions options;
};

// What a pass hands to the GUI thread; nothing when snap is null.
struct TSideHandOver {
    TSideSnapshotPtr snap;
    vt::GridTablePtr contracts; // the contract grid's table (the contract tab only)
};

class TSidePasses {
public:
    // shown: what the panel shows as the worker starts (a hidden column's data carry over from it).
    explicit TSidePasses(TSideSnapshotPtr shown);

    // Whether a pass would see anything new: a store's count, the options, the tab or the lists moved.
    bool Due(const TMainData &data, const TSidePassInputs &in) const;
    // One pass over the stores; false when its snapshot could not be built (failed was told, and
    // nothing of the pass is kept). A contract table that could not be built is told too and left
    // out of the hand-over. `out` gets what to hand over, its snap null when the panel would
    // change nothing.
    using TFailed = std::function<void(const std::exception &e)>;
    bool Pass(const TMainData &data, const TSidePassInputs &in, TSideHandOver &out, const TFailed &failed);
    // The GUI thread took what the last pass gave.
    void Handed(const TSideHandOver &handed);

private:
    static constexpr uint64_t kNever = ~uint64_t(0);
    TSideSnapshots snaps_; // snaps_.last: the last pass's snapshot
    uint64_t quotesSeen_ = kNever, barsSeen_ = kNever;
    int tabSeen_ = -1, watchSeen_ = -1;
    TSidePassOptions optionsSeen_;
    TContractTables tables_;
    vt::GridTablePtr handedTable_; // the contract table the GUI thread was last handed
};

} // namespace side
