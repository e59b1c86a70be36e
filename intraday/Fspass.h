#pragma once
// The data road of the intraday windows: merging a "N_OSR__" reply into the held records, taking
// out the shown trading day, and one immutable pass of derived lines that the worker builds and
// hands to the GUI thread whole. Drawing, cursors and value labels read only a published pass.
#include "analytics/Klines.h"
#include "data/Datatypes.h"
#include "data/Feedclock.h"
#include "intraday/Fssessions.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs {

// The request for the records of code from the newest held minute on ("160101", "0000" with none).
std::string MakeIntradayRequest(const std::string &code, const TOsrSeries &held);

struct TMergeResult {
    int merged = 0;                       // lines appended or put in place of the newest record
    std::vector<std::string> mergedLines; // those lines, for the store's own merge
};

// Merges the reply's valid lines in order, each through the stores' step (MergeOsrRow): a line of the
// newest held minute replaces it, older lines, lines failing the jump check and lines dated further
// ahead than a month past what was held before the reply (or, with the feed's clock, than a minute
// past the feed's minute) are dropped, a line that fails validation (its time code ten digits)
// changes nothing. weight fills the per-contract column.
TMergeResult MergeOsrReply(TOsrSeries &held, std::string_view reply, double weight, const vtdata::TFeedClock *clock = nullptr);

// The first minute that may open the shown day lies below "1400" or above startAbove ("2100" in the
// intraday window, "1600" in the compact one); earlier records belong to the previous afternoon.
inline constexpr std::string_view kFullDayStartAbove = "2100";
inline constexpr std::string_view kCompactDayStartAbove = "1600";

// The records of the shown trading day (the newest one held) that lie on a slot, in order, with the
// slot of each. A record older than its neighbour before it in held is skipped.
TOsrSeries ExtractShownDay(const TOsrSeries &held, const TSessionSlots &daySlots, std::string_view startAbove,
                           std::vector<double> *slotOfRecord = nullptr);

// What differs between the two windows' lines.
struct TFsLineSettings {
    double superLargeScale = 1300; // the money lines are the 7-minute EMA divided by these,
    double largeScale = 150;       // minus their value at the first shown minute
    double retailScale = 150;
    bool changes = false; // compact window: minute-to-minute changes of those lines
    bool macd = true;     // a pane shows MACD
    std::string_view startAbove = kFullDayStartAbove;
};
TFsLineSettings FullWindowLines();
TFsLineSettings CompactWindowLines();

struct TFsPass {
    std::string code, sessionKey;
    TSessionSlotsPtr sessionSlots;
    TOsrSeries shown;                   // the shown day's records on the slots
    std::vector<double> x;              // slot of each shown record
    std::vector<QString> labels;        // x as point labels
    TSeries price;                      // record field 1
    TSeries avg;                        // running mean of the price
    TSeries superLarge, large, retail;  // money lines of the trader classes (levels, or changes)
    TSeries minuteVolume;               // volume of each minute, 0 at the first
    TMacdLines macd;                    // of the price, 12/26/9; empty unless a pane shows it
    double priceLow = 0, priceHigh = 0; // extremes of the price line (0 without records)
    // The contract's previous settlement as the quotes gave it when the pass was made (0 without a
    // quote): the zero line and the per-cent scale of the day shown move with the market's day.
    double refPrice = 0;

    int ShownCount() const { return int(x.size()); }
};
using TFsPassPtr = std::shared_ptr<const TFsPass>;

// One pass from the held records (worker thread).
std::shared_ptr<TFsPass> ComputeFsPass(const TOsrSeries &held, const TSessionSlotsPtr &sessionSlots, const std::string &code,
                                       const std::string &sessionKey, const TFsLineSettings &settings);

struct TAxisRange {
    double lo = 0, hi = 0, increment = 0;
};
// The price scale of the main chart: symmetric around the reference price, widened to 1 % of its
// lower end when narrower, else padded by 1 % of its span; n divisions (4 when n < 1). Without a
// reference (0 or less) the scale spans the prices themselves. Nothing when the range stays empty.
std::optional<TAxisRange> MainAxisRange(double priceLow, double priceHigh, double reference, int divisions);

// "+0.00%"-style amplitude of the price line: (high - low) * 100 / low, 0 when low is not above 0.
double AmplitudePercent(double low, double high);

} // namespace fs
