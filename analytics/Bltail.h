#pragma once
// The newest values of the money-divergence lines (TKFormula::CalcBlLines) of one series that
// grows at its end, carried from one pass to the next. CalcBlLines smooths the whole series,
// re-bases it on its first bar and scales it by its whole range, so its newest values look back
// to bar 0; but the smoothing is a running value, the range a running minimum and maximum, and
// the closing 5-bar average restarts its sums every 257 bars. So a pass resumes the smoothing
// where the settled bars end and averages again only the newest block, with the same
// operations in the same order as the whole computation: the values are the same bits.
// While the range keeps its bits (the newest bars set no new extreme, as on most passes), the
// settled bars' changes are those of the last pass too, and so are the average's sums over them:
// a pass then steps the sums on over the bars past the settled ones instead of the whole block.
#include "common/Commseries.h"

#include <cstddef>
#include <optional>

// The last elements of CalcBlLines' three lines.
struct TBlNewest {
    double SuperLarge = 0; // SuperLargeChange
    double Retail = 0;     // RetailChange
    double Divergence = 0; // Divergence
    bool operator==(const TBlNewest &) const = default;
};

class TBlTail {
public:
    // The first bar whose money values Step needs of a series of n bars (0: the whole series).
    size_t FirstNeeded(size_t n) const;
    // The newest values for the money columns of a series of n bars, given from bar `from`
    // (FirstNeeded(n)) on: m1[k] and m3[k] are bars from + k. The bars before the settled ones
    // must be those of the last step: a series reloaded since is Forget()-ten first. Empty when the
    // carried bars do not match what is given (a series the caller did not know to be rewritten):
    // forgotten, the caller steps again over the whole series.
    std::optional<TBlNewest> Step(const double *m1, const double *m3, size_t from, size_t n);
    // Starts over with the next step.
    void Forget() { Settled = 0; }

    static constexpr size_t kAverage = 5; // MA(., 5)

    // MA(., 5)'s sums over a block of bars as CalcMaInto forms them: the block's restart window
    // summed against its first value, then one bar in and one out per bar.
    struct TRun {
        double First = 0; // the restart window's first value, which the sums are shifted by
        double Sum = 0;
    };

private:
    // One money line's smoothing at the end of the settled bars.
    struct TLine {
        double Origin = 0;        // the smoothed line's bar 0, which re-bases it
        double Last = 0;          // its value at the last settled bar
        double Low = 0, High = 0; // the re-based line's extremes over the settled bars
        TSeries Kept;             // the smoothed line from KeptFrom to the settled end
        double Check[2] = {0, 0}; // the money values of the last two settled bars
    };
    // What the last step's averages leave the next, at the scales it used: the changes of the last
    // settled bars and the sums of the newest block up to the last settled bar.
    struct TAverages {
        bool Valid = false;            // false: the newest bar opened its block, or nothing carried
        double Scale[2] = {0, 0};      // each line's range, as it divides the re-based line
        double Changes[2][kAverage]{}; // each line's changes at bars Settled - 5 ... Settled - 1
        TRun Runs[3];                  // SuperLarge, Retail, Divergence
    };
    size_t Settled = 0; // bars [0, Settled) no longer change; 0: nothing carried
    size_t KeptFrom = 0;
    TLine Lines[2];
    TAverages Averages;
};
