#pragma once
// One pass of a K-line window's worker: the bars of the pass and every indicator result computed
// from them. The worker builds a new pass and hands it to the GUI thread whole; nothing in a pass
// changes after that, so drawing, overlays and legends read it without a lock.
#include "analytics/Klines.h"
#include "data/Datatypes.h"
#include "kline/Indicatorgroups.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

struct TKlinePass {
    std::string code, period, groupKey;
    TKSeries bars;                     // bars of the pass (derived bars for min2, min10, min30)
    std::vector<std::string> barTimes; // RawTime of every bar
    std::vector<QString> labels;       // barTimes as point labels, made once per pass
    double range = 0;                  // highest high minus lowest low, 0 for fewer than two bars

    TFundFlowLines fundFlowLines;
    TBlLines blLines;
    TKmaLines kmaLines;
    TDkxLines dkxLines;
    TXlLines xlLines;
    THlbdLines hlbdLines;
    TLbLines lbLines;
    TMacdLines macdLines;
    TSsccLines ssccLines;
    TLmsjLines lmsjLines;
    TJhqsLines jhqsLines;
    TBdfxLines bdfxLines;
    TBollLines bollLines;
    TExhyLines exhyLines;
    TSignalMarkLines signalMarkLines;

    // Which indicator ids this pass computed, and whether it carries its top and bottom marks.
    bool computed[itNone] = {};
    bool signalMarks = false;
};
using TKlinePassPtr = std::shared_ptr<const TKlinePass>;

// The indicator ids in the order loading, computing and drawing walk them.
inline constexpr int kAllIndicatorIds[itNone] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 17, 13, 14, 15, 16, 9};
// Each id once: an id added before itNone and left out here would leave a second 0 in its place.
static_assert(
    [] {
        bool seen[itNone] = {};
        for (int id : kAllIndicatorIds) {
            if (id < 0 || id >= itNone || seen[id])
                return false;
            seen[id] = true;
        }
        return true;
    }(),
    "kAllIndicatorIds must hold every indicator id once");

struct TKlinePassInput {
    std::string code, period, groupKey;
    const TIndicatorGroupMap *groups = nullptr; // read only (never inserts)
    bool signalMarks = false;                   // the golden-line option is checked
    TKlinePassPtr previous;                     // results of indicators not shown are carried over
};

// Folds base-period bars into the derived period (min2 from min1, min10 from min5, min30 from
// min15); already derived bars keep their label and later base bars of the same label merge in.
TKSeries FoldDerivedPeriod(const TKSeries &bars, const std::string &period);

// Computes one pass from the bars (already folded for derived periods). Throws only on allocation
// failure; indicators of ids the group does not show are carried over from input.previous.
// A recycled pass (one no other thread holds any more, see TKlinePassRecycler) is written again in
// place, its lines' storage reused; the result is the same as a new pass's.
std::shared_ptr<TKlinePass> ComputeKlinePass(TKSeries bars, const TKlinePassInput &input,
                                             std::shared_ptr<TKlinePass> recycled = nullptr);

// The worker's side of its passes (worker thread only): the pass it published last, carried over
// into the next, and the one before it, whose storage the next pass is written into once no other
// thread holds it (the GUI thread drops a pass when the next one goes on screen).
class TKlinePassRecycler {
public:
    // The pass published before the last one when this is its only holder, else null (a pass the
    // GUI thread still holds is left to it and freed by its last holder).
    std::shared_ptr<TKlinePass> TakeSpare();
    // A new pass was published: it becomes the last, the last becomes the spare.
    void Published(std::shared_ptr<TKlinePass> pass);
    TKlinePassPtr Last() const { return last_; }
    // Whether the last pass was computed from the same bars (bit for bit) with the same inputs: a
    // pass over them would give that pass again, so the worker skips it and its drawing.
    bool LastMatches(const TKSeries &bars, const TKlinePassInput &input) const;
    // Whether the last pass was computed with the same code, period, group, shown indicators and
    // gold-line option (its bars aside).
    bool LastMatchesInputs(const TKlinePassInput &input) const;
    // The worker's next pass over bars (the last pass carried over into it and published), or
    // null when LastMatches: nothing new to draw.
    TKlinePassPtr Next(TKSeries bars, TKlinePassInput input);
    void Reset();

private:
    std::shared_ptr<TKlinePass> last_, spare_;
};

// Whether two bar series hold the same bars, numbers compared as stored (the same NaN is no change).
bool SameBars(const TKSeries &a, const TKSeries &b);

// A copy of a pass with its top and bottom marks computed (the gold lines switched on between passes).
TKlinePassPtr WithSignalMarks(const TKlinePass &pass);
