#pragma once
// Merging a "KCODE_MIN__" reply into a window's bars: anchor, continuity test, replace the newest bar, append.
#include "common/Fixedtext.h"
#include "data/Datatypes.h"
#include "data/Feedclock.h"
#include "kline/Klinerequest.h"

#include <string>
#include <string_view>
#include <vector>

namespace kline {

// One bar line of a reply, converted strictly.
struct TBarLine {
    std::string time;
    double open = 0, high = 0, low = 0, close = 0;
    int volume = 0;
    int openInterest = 0;
    double value7 = 0, extraLargeMoney = 0, largeMoney = 0, retailMoney = 0;
};

// The bar-line check (no exponent letter, 11 fields, a 10-character time code, fields 1..10 numbers,
// fields 1..6 above 0) plus a strict conversion: an empty or out-of-range field fails, so the line is
// dropped instead of ending the whole merge, and a time code is ten digits (yyMMddhhmm), as every
// comparison of the merge reads it.
bool ParseBarLineStrict(std::string_view line, TBarLine &out);

// Relative jump in percent between two closes; 100 when the smaller is not above 0.
double CloseJumpPercent(double heldClose, double replyClose);

// Field 4 of the reply's first line, 0 when missing or not a number ("nan" and "inf" are none).
double FirstLineClose(const std::vector<std::string_view> &lines);

enum class MergeOutcome {
    NoBars,        // nothing held: no time code to anchor on
    NoAnchor,      // empty reply, another contract's reply, or no line of the newest held bar
    Discontinuous, // first close 33 % or more away from the held close
    Merged,
};

inline constexpr double kMaxCloseJumpPercent = 33.0;

// Appends one converted line to bars; weight fills the contract-number column.
void AppendBarLine(TKSeries &bars, const TBarLine &b, double weight);

// Merges an already code-checked reply into bars (base-period bars appended behind base or derived bars).
// The anchor is the reply's first valid line whose own time is the newest held bar's (its RawTime
// names the first base minute it covers; the same ten digits inside another field are no anchor):
// it replaces that bar, so a merge never loses a bar it was given, and the lines after it that are
// newer than the bar before them are appended. Lines older than the anchor were folded already and
// are never appended a second time.
// A line dated implausibly far ahead (a year "70" read as 2070, or 2099) is refused as the bulk
// readers refuse it: taken, it would stand as the newest bar and every real bar after it would
// be dropped as older. With the feed's clock and the bars' period, a line more than one bar of the
// period past the feed's minute, or off the period's grid, is refused too, as the store refuses it.
MergeOutcome MergeBarReply(TKSeries &bars, std::string_view reply, double weight,
                           const vtdata::TFeedClock *clock = nullptr, std::string_view period = {});

// Fills empty bars from a reply: every valid line newer than the last one taken, in reply order
// (repeats and lines that go back in time are skipped, and lines dated implausibly far ahead, as
// in MergeBarReply). Returns the number of bars taken.
size_t AppendBarReply(TKSeries &bars, std::string_view reply, double weight);

// The time code a bar request sends to ask for a contract's whole history.
inline constexpr std::string_view kHistoryStart = "1601010000";

// Loads the whole history of a contract into empty bars: the first request asks from the start,
// each following one from the newest bar received (the server answers a bounded number of bars
// per reply), until a reply brings nothing newer. send(timeCode) sends one request and gives its
// reply (already code-checked); more() is asked before every request so a stopping worker leaves
// at once. At most maxRequests requests.
template <class Send, class More>
void FetchFullHistory(TKSeries &bars, Send &&send, More &&more, double weight, int maxRequests = 500)
{
    for (int i = 0; i < maxRequests && more(); ++i) {
        if (bars.RawTime().empty()) {
            if (AppendBarReply(bars, send(std::string(kHistoryStart)), weight) == 0)
                return;
            continue;
        }
        const std::string newest = bars.RawTime().back().str();
        if (MergeBarReply(bars, send(newest), weight) != MergeOutcome::Merged || bars.RawTime().empty() ||
            bars.RawTime().back().str() == newest)
            return;
    }
}

} // namespace kline
