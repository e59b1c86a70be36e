#pragma once
// What an honest file of each kind can hold at the market's size, the bound a compressed file's
// text may not pass beside its ratio to the compressed bytes: a zip bomb of any kind then costs no
// more than the largest honest file of that kind, however many bytes its body has.
//
// One rule for every kind: the series the file holds (one per contract of the code table, or per
// product for the statistics kinds) x the most rows one series of the kind holds x the longest
// row an honest server writes for it, plus each block's code line. The rows are the market's own:
// a trading day holds at most 555 minutes (the day session's 225 and a night session to 02:30),
// so a period of p minutes at most 555 / p bars a day (rounded up) and one more for each of the
// day's four sessions; a row's numbers are at most 17 bytes each (a sign, the 15 digits a double
// carries and the point).
#include "common/Inflate.h"

#include <cstddef>
#include <string>
#include <string_view>

struct TMainData;

namespace vtdata {

// The shape of an honest file of a kind.
struct THonestShape {
    bool byProduct = false; // one series per product (else per contract)
    size_t rows = 0;        // the most rows one series holds
    size_t longestRow = 0;  // bytes of the longest honest row, its line break included
    size_t codeLine = 0;    // bytes of a block's code line ("{{}}" and the code), 0: no blocks
};

// Minutes of the longest trading day and its sessions, and the history an honest server keeps:
// minute bars for a month of trading days (the largest demo market keeps 12), the Ostrel records
// of two (the day under way and the one before it), daily rows for ten years (2,430 trading days;
// the largest demo market keeps 972).
inline constexpr size_t kMostMinutesADay = 555, kSessionsADay = 4;
inline constexpr size_t kMostMinuteDays = 20, kMostOsrDays = 2, kMostDailyRows = 2500;
// The longest number, time code, code and seat name an honest row holds.
inline constexpr size_t kLongestNumber = 17, kLongestName = 32;

// The shape of the kind's file: the bulk kinds ("min1" .. "min60", "day", "qjm3", "qjm9",
// "qjm15", "osr", "fullsx", "sx10", "cc10"), the tick files ("tick", "tick2") and the
// incremental files ("bcnew": bcnew_all.cps, "new_k": the Ostrel folder's new_k.cps). A kind it
// does not know has no rows.
THonestShape HonestShape(std::string_view kind);

// The series an honest file of the kind holds at the market's size: the code table's contracts
// (or its products); where no code table is loaded, the most contracts one may hold.
size_t HonestSeries(const TMainData &d, bool byProduct);

// The most text an honest file of the kind holds at the market's size; SIZE_MAX for a kind it does
// not know (the other bounds then hold alone).
size_t MostHonestText(const TMainData &d, std::string_view kind);

// d.Inflate with its cap lowered to MostHonestText: the bounds a body of the kind is inflated within.
vt::InflateLimits HonestLimits(const TMainData &d, std::string_view kind);

// A byte count for a log line: "512 bytes", "12.5 KB", "24.0 MB".
std::string ByteCountText(size_t bytes);

} // namespace vtdata
