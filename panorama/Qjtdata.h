#pragma once
// The panorama worker's data: its own bars of the page's contracts, the merge of the per-period
// incremental bar file, and the immutable pass of cell data it hands to the GUI thread whole.
#include "analytics/Klines.h"
#include "common/Commtypes.h"
#include "data/Datatypes.h"
#include "data/Feedclock.h"

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TDataFetcher;
struct TMainData;

namespace qjt {

// The worker's bars of one period: contract code -> bars. Only the page's contracts are held.
using TQjtBarMap = std::map<std::string, TKSeries, std::less<>>;

// Copies the main window's bars of the codes and period under global lock 0 (never inserts);
// a code without stored bars gets an empty series.
TQjtBarMap CopyMainBars(const TMainData &d, const std::vector<std::string> &codes, const std::string &period);

// Brings the worker's bars level with the main window's store, which the refresh keeps current
// whether the panorama is on screen or not, for every held code whose stored series moved since
// the store's count `seen` (then the count now): from the stored bar at the time of the worker's
// kTailBars-th newest bar on, the store's bars replace the worker's (a bar merged from a file
// that changed again before the next fetch, the bars of a time the worker slept through), and the
// worker's bars newer than the store's newest stay after them. A code held without bars takes the
// store's whole series. Returns the codes whose bars changed.
inline constexpr size_t kTailBars = 8;
int FollowMainBars(const TMainData &d, TQjtBarMap &bars, const std::string &period, uint64_t &seen);

// "http://" + fileHost + "/userdata/" + period + "/new_k.cps".
std::string NewBarFileUrl(const std::string &fileHost, const std::string &period);

// A per-period incremental file's text, inflated within the incremental bar file's bounds (it holds
// what that file holds of one period): a zip bomb then costs no more than the largest honest file.
// Nothing for a body that is not zlib or passes a bound.
std::optional<std::string> InflateNewBarFile(const TMainData &d, std::string_view body);

// Merges the records of an inflated per-period incremental file into bars through the stores'
// own merge: a record of the newest bar's time code replaces it, a later one is appended, an
// older or implausible one is dropped, and only codes already held with bars of that period are
// touched. weightOf gives a contract's index weight. With the feed's clock, a record off the
// period's grid or dated more than one bar past the feed's minute is dropped too, as the store
// drops it. Returns the records merged.
int MergeNewBarText(TQjtBarMap &bars, std::string_view text, const std::string &period,
                    const std::function<double(const std::string &)> &weightOf, const vtdata::TFeedClock *clock = nullptr);

// One cell of a pass. A contract whose cell data did not change since the worker's previous pass
// keeps that pass's cell object, so the GUI thread tells an unchanged cell by its address.
struct TQjtCell {
    std::string code;
    TTextList times;             // bar time codes (yyMMddhhmm), oldest first
    std::vector<QString> labels; // the same as point labels
    std::vector<double> close;
    TFundFlowLines money;       // Money1 super-large, Money2 large, Money3 retail: EMA(7) minus its first value
    bool hasDivergence = false; // false without bars
    double divergenceLast = 0;  // last value of the divergence line (super-large against retail)
    double momentumLast = 0;    // last value of the super-large change line
    size_t size() const { return close.size(); }
};
using TQjtCellPtr = std::shared_ptr<const TQjtCell>;

using TQjtCellWatch = std::weak_ptr<const TQjtCell>;

// True when `watch` watches `cell`: compared by owner, so a cell freed since and another made at
// its address are never taken for each other.
inline bool Watches(const TQjtCellWatch &watch, const TQjtCellPtr &cell)
{
    return cell && !watch.owner_before(cell) && !cell.owner_before(watch);
}

// How a cell follows the worker's previous pass: the cell of the same contract there (watched,
// not kept alive) and how many of its first bars both share unchanged (time, price and the three
// money lines), so a chart that shows `before` keeps those points and adds only the rest.
struct TQjtCellChange {
    TQjtCellWatch before;
    size_t sameBars = 0;
    bool follows(const TQjtCellPtr &drawn) const { return Watches(before, drawn); }
};

// A cell's bottom-axis session starts (FindSessionStarts) for one first bar in view.
struct TQjtSessionStarts {
    int firstIndex = 0;
    TTextList times;
};
using TQjtSessionStartsPtr = std::shared_ptr<const TQjtSessionStarts>;

// What one worker pass built; nothing in it changes after the hand-over.
struct TQjtPass {
    std::string period;
    std::vector<TQjtCellPtr> cells;      // entry k for cell k (< cell count); null for a cell without a contract
    std::vector<TQjtCellChange> changes; // entry k: how cell k follows the previous pass
    // Entry k: cell k's session starts for the bars in view the worker was told; null when not known.
    std::vector<TQjtSessionStartsPtr> sessionStarts;
    const TQjtCell *cell(int k) const { return sharedCell(k).get(); }
    const TQjtCellPtr &sharedCell(int k) const
    {
        static const TQjtCellPtr none;
        return k >= 0 && size_t(k) < cells.size() ? cells[size_t(k)] : none;
    }
    const TQjtCellChange *change(int k) const
    {
        return k >= 0 && size_t(k) < changes.size() ? &changes[size_t(k)] : nullptr;
    }
    const TQjtSessionStarts *sessionStartsOf(int k) const
    {
        return k >= 0 && size_t(k) < sessionStarts.size() ? sessionStarts[size_t(k)].get() : nullptr;
    }
};
using TQjtPassPtr = std::shared_ptr<const TQjtPass>;

// What a pass takes over from the worker's previous pass over the same bars.
struct TQjtCarry {
    const TQjtPass *previous = nullptr; // its equal cells are kept, its labels shared
    // The bars in view on the GUI thread: each cell's session starts are found for the first bar
    // in view they give (none when negative).
    int visibleBars = -1;
};

// Computes the cells 0 .. cellCount - 1 from bars; a contract shown twice is computed once.
TQjtPassPtr ComputePass(const TQjtBarMap &bars, const std::vector<std::string> &cellCodes, int cellCount,
                        const std::string &period, const TQjtCarry &carry = {});
// The same for one series; the labels of the first bars whose times `previous` shares are its own.
TQjtCellPtr ComputeCell(const std::string &code, const TKSeries &bars, const TQjtCell *previous = nullptr);

// The number of first bars two cells share unchanged: time, price and the three money lines.
size_t SameBars(const TQjtCell &a, const TQjtCell &b);
// True when two cells show the same: code, every bar, and the divergence values.
bool SameCell(const TQjtCell &a, const TQjtCell &b);
// True when both passes hold the same cell objects for the same period.
bool SameCells(const TQjtPass &a, const TQjtPass &b);

// The first bar in view of a cell of `bars` bars showing `visibleBars` (the left end of its
// bottom axis).
int FirstBarInView(int bars, int visibleBars);

// The bottom axis of a cell labels a session start only away from the newest 30 bars; a cell
// of fewer than 30 bars labels every session start.
bool AxisLabelAllowed(int valueIndex, int barCount);

// Amplitude in percent of the visible price range: (hi - lo) / lo x 100, 0 when lo is not
// above 0 or the range is not finite.
double Amplitude(double hi, double lo);

} // namespace qjt
