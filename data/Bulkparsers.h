#pragma once
// Bulk data files: the block cutter and the four block parsers (bars of every period, Ostrel,
// trader classes "fullsx", member positions "cc10") that put one record into its store.
#include "data/Datatypes.h"
#include "data/Recordlines.h"
#include "data/Refusals.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TMainData;

namespace vtdata {

using LineList = std::vector<std::string_view>;

// Cuts an inflated bulk file into blocks: data lines (longer than 10 bytes) followed by a line
// holding "{{}}" whose rest, 5 or 6 bytes long, is the block's code. Lines after the last
// closing line, and blocks under a code of another length, are dropped.
void cutBlocks(std::string_view text, const std::function<void(const std::string &code, const LineList &lines)> &onBlock);

// The lines of a text cut at CR LF, CR or LF.
void splitLines(std::string_view text, LineList &out);

// What a block's reader checks beside each line's shape: a record dated after `latest` is refused
// too, and the lines at fault for their values (not their shape; also a record dated before the
// one above it, which is kept) are noted in `refused` when it is set. The statistics kinds
// (fullsx, cc10) hold one row a trading day: a row dated after `lastStatsDay` (yyyymmdd; 0: the
// day of `latest`), one not after the row above it, and one whose close breaks the bars' jump rule
// against the row above it are refused.
struct TRowChecks {
    std::string_view latest;
    TRefusals *refused = nullptr;
    int lastStatsDay = 0;
};

// Why a statistics row is refused (beside the reasons of every kind, Refusals.h).
inline constexpr const char *kNoStatsDay = "dated by no day";
inline constexpr const char *kAfterClosedDay = "dated after the trading day the market's clock has closed";
inline constexpr const char *kRepeatedDay = "a day already given above it";
inline constexpr const char *kDayBackwards = "dated before the day above it";
inline constexpr const char *kDayJump = "a close out of line with the day above it (the bars' jump rule)";

// Records built from the lines that pass their line test and the row checks (without checks given:
// today's limit, nothing noted); the other lines are skipped.
TKSeries parseBarLines(const LineList &lines, double weight, const TRowChecks *checks = nullptr);
TOsrSeries parseOsrLines(const LineList &lines, double weight, const TRowChecks *checks = nullptr);
TFullsxSeries parseFullsxLines(const LineList &lines, double weight, const TRowChecks *checks = nullptr);
TCc10Series parseCc10Lines(const LineList &lines, double weight, const TRowChecks *checks = nullptr);

void appendBarRow(TKSeries &s, const BarRow &row, double weight);
// The newest bar of a series that holds one, against what appendBarRow would write for the row:
// equal when every column holds the same value (numbers bit for bit), so a rewrite changes nothing.
bool newestBarEquals(const TKSeries &s, const BarRow &row, double weight);
// Writes the row over the newest bar of a series that holds one, as dropping it and appending the
// row would, without touching the columns' sizes.
void replaceNewestBar(TKSeries &s, const BarRow &row, double weight);
void appendOsrRow(TOsrSeries &s, const OsrRow &row, double weight);

// Product key of a fullsx or cc10 block code: "code" removed, every "1" made "2".
std::string productKeyOfBlockCode(std::string_view code);

// Store a parsed block (the store's lock taken only for the assignment). A block none of whose
// lines passed leaves the stored record as it was: a garbled block never wipes good data. The
// statistics rows are held to the day the market's clock has closed (StatsDayLimit).
void storeBarBlock(TMainData &d, const LineList &lines, const std::string &code, const std::string &period);
void storeOsrBlock(TMainData &d, const LineList &lines, const std::string &code);
void storeFullsxBlock(TMainData &d, const LineList &lines, const std::string &blockCode);
void storeCc10Block(TMainData &d, const LineList &lines, const std::string &blockCode);

} // namespace vtdata

// The block parsers by their block text (data lines joined by line breaks).
void ParseBarBlock(TMainData &d, std::string_view blockText, const std::string &code, const std::string &period);
void ParseOsrBlock(TMainData &d, std::string_view blockText, const std::string &code);
void ParseFullsxBlock(TMainData &d, std::string_view blockText, const std::string &blockCode);
void ParseCc10Block(TMainData &d, std::string_view blockText, const std::string &blockCode);

// Read-only weight lookups in the code table: a code the table lacks gives 0 and adds nothing.
double WeightByCode(const TMainData &d, const std::string &code);
double WeightByProduct(const TMainData &d, const std::string &productKey);
