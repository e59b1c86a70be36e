#pragma once
// What the sector views show, computed from copies of the main window's data off the GUI
// thread: the daily trader-class trend of a sector or "dp", the radar entries and ranking rows
// of the sector trend window, the money-change rows of the sector bars, and the bottom-axis
// label rules of the daily and the divergence charts. Plain functions over plain records.
#include "analytics/Liveday.h"
#include "common/Sectortable.h"
#include "data/Datatypes.h"

#include <QString>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sectors {

// The trader classes in the order every sector view lists them: 机构, 私募, 大户, 中户, 散户.
inline constexpr int kClasses = 5;
// Class values are shown in units of 10000.
inline constexpr double kClassScale = 10000.0;

// Daily trend of one sector or of "dp": one point per trading date, oldest first.
struct TClassTrend {
    std::string code;               // sector id or "dp"
    std::vector<std::string> dates; // yyyy-mm-dd; the index is the point's X
    std::vector<double> open, high, low, close;
    std::array<std::vector<double>, kClasses> position; // class k's net position / 10000
    std::array<std::vector<double>, kClasses> change;   // change against the day before / 10000; 0 on the first day
    // The statistics leave out a product the index's quote counts ("sc"): the trend's closes are
    // an index of their own, not the quote the sector table shows.
    bool fewerMembersThanQuote = false;
    size_t size() const { return dates.size(); }
    bool empty() const { return dates.empty(); }
};
using TClassTrendPtr = std::shared_ptr<const TClassTrend>;

// The trend of a statistics record; fewer than two rows give an empty trend.
TClassTrend BuildClassTrend(const TFullsxSeries &stats, const std::string &code);

// The live trading day of an index as a candle (analytics/Liveday.h), dated by the feed's newest
// minute.
using ::LiveDayCandle;
using ::TDayCandle;
// The statistics come once a day, after the close; the index moves with the session.
// A candle of a date past the trend's newest is appended as the live day, its classes' values
// NaN (no point, no bar) until that day's statistics come. An empty trend stays empty.
void AppendLiveDay(TClassTrend &trend, const TDayCandle &day);
// The days an index showed live that the statistics do not hold yet, each as such a day, then
// its live day (analytics/Liveday.h).
void AppendLiveDays(TClassTrend &trend, const TLiveDays &days);

// One spoke of the sector radar: the newest stored values (unscaled) of three classes.
struct TSectorRadarEntry {
    std::string Id, Name;
    double Institutions = 0, PrivateFunds = 0, SmallTraders = 0;
};
// Every sector of the file ("dp" not among them), largest Institutions first, ties in file
// order; a sector without statistics rows holds zeros.
std::vector<TSectorRadarEntry> BuildRadarEntries(const TSectorTable &sectors, const TFullsxStore &stats);

// One row of the ranking grid: a sector (or "dp") and its newest institution and private-fund
// positions for the two mini charts, oldest first.
struct TRankingRow {
    std::string Id, Name;
    std::vector<double> Institutions, PrivateFunds;
};
inline constexpr size_t kMiniChartValues = 60;
// One row per id of SectorIds ("dp" last in the file order), ordered by name bytes (GBK,
// unsigned, a prefix first), ties in file order. Rows are never merged: two sectors of one
// name keep two rows, each with its own id.
std::vector<TRankingRow> BuildRankingRows(const TSectorTable &sectors, const TFullsxStore &stats,
                                          size_t keep = kMiniChartValues);

// One row of the sector bar chart: the money changes of the super-large (main force) and the
// retail traders over the last 10 and 20 three-minute bars.
struct TSectorBarRow {
    std::string Id, Name;
    double Main30 = 0, Retail30 = 0, Main60 = 0, Retail60 = 0;
};
inline constexpr size_t kSectorBarMinBars = 23;
// One row per sector of SectorIds, "dp" left out; a sector with fewer than 23 bars shows zeros.
// barsById holds the "min3" bars of each id (missing ids count as no bars).
std::vector<TSectorBarRow> BuildSectorBarRows(const TSectorTable &sectors, const std::map<std::string, TKSeries> &barsById);

// Whether a bar's mark is written: values within +-0.01 (zero included) get none.
inline bool BarMarkShown(double value)
{
    return value > 0.01 || value < -0.01;
}

// Bottom-axis label of point i of a daily chart over yyyy-mm-dd dates, with the axis window
// [lo, hi] (truncated; a negative lo counts as 0): the year under the first point of the
// window, month/day under the last, the month at each change of month (year/month at a change
// of year) up to 10 points before the last, nothing elsewhere. Indices below 2 and indices
// outside the dates get no label.
QString DailyAxisLabel(const std::vector<std::string> &dates, int i, double axisMin, double axisMax);

// A date text's parts, "" when the text is too short: yy/mm/dd and mm/dd.
QString DateYyMmDd(const std::string &date);
QString DateMmDd(const std::string &date);

} // namespace sectors
