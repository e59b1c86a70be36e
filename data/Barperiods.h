#pragma once
// Derived periods: min2, min10 and min30 bars joined from min1, min5 and min15 bars, the bar
// windows and the tail merge that keeps a stored derived series current, and the sign-in build.
#include "data/Datatypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TMainData;

// Seconds of the calendar time a time code yyMMddhhmm names (a year below 70 is 20yy), on a
// clock without daylight saving; -1 when the code does not yield five numbers.
int64_t TimeCodeToTime(std::string_view timeCode);
// The time code yyMMddhhmm of such seconds; the seconds are dropped.
std::string TimeToTimeCode(int64_t seconds);

TKSeries BuildMin2FromMin1(const TKSeries &source);
TKSeries BuildMin10FromMin5(const TKSeries &source);
TKSeries BuildMin30FromMin15(const TKSeries &source);
// The rule behind the three: a bar whose minute is off the P-minute grid joins the bucket one
// source period (shiftSeconds) later. Bars whose time code does not read are skipped.
TKSeries AggregateBars(const TKSeries &source, int periodMinutes, int shiftSeconds);
// The same into `out`, whose columns keep their storage: the fast refresh aggregates a six-bar
// tail of every contract on every pass.
void AggregateBarsInto(const TKSeries &source, int periodMinutes, int shiftSeconds, TKSeries &out);
// AggregateBarsInto(TakeMergeTail(source, n), ...) read in place: false, with `out` emptied, when
// the source has fewer than n bars.
bool AggregateNewestInto(const TKSeries &source, size_t n, int periodMinutes, int shiftSeconds, TKSeries &out);

// Windows over the newest n bars (n < 0 counts as larger than every series).
TKSeries TakeMergeTail(const TKSeries &source, int n);                // empty when the source has fewer than n
void TakeMergeTailInto(const TKSeries &source, int n, TKSeries &out); // the same into `out`
TKSeries TakeLastBars(const TKSeries &source, int n);
TKSeries CopyBarsFrom(const TKSeries &source, int n);
TKSeries CopyBarsRange(const TKSeries &source, int n); // time codes, prices and volume only

void ReplaceLastBar(TKSeries &target, const TKSeries &source);
void DropLastBar(TKSeries &target);
void AppendLastBars(TKSeries &target, const TKSeries &source, int n);
// The stored derived series updated from a freshly aggregated tail.
TKSeries MergeDerivedTail(const TKSeries &stored, const TKSeries &tail);
// The same, on the stored series itself (no copy of its history); true when it changed: a newest
// bucket that the tail holds bit for bit as stored is left alone.
bool MergeDerivedTailInto(TKSeries &stored, const TKSeries &tail);
// For source bars rewritten behind the newest (bars settled, bars filled in): the stored derived
// series' buckets from the one holding the source bar of `sourceTime` on replaced by the tail's,
// which holds that bucket whole (it was aggregated from the source bar before it on). True when
// it changed.
bool ReplaceDerivedFrom(TKSeries &stored, const TKSeries &tail, const TTimeCode &sourceTime);

// The sign-in's derived periods by their pair name ("m1m2", "m5m10", "m15m30"); null for another.
struct TDerivedPeriod {
    const char *Pair, *Source, *Target;
    TKSeries (*Build)(const TKSeries &);
};
const TDerivedPeriod *DerivedPeriodOf(std::string_view pair);
const TDerivedPeriod *DerivedPeriodFrom(std::string_view sourcePeriod);

// Sign-in: "m1m2", "m5m10" or "m15m30" rebuilds that derived period of every contract of the
// code table from the stored source period, but for the contracts in builtAlong, whose derived
// series was built beside the source's load and stored with it; any other text does nothing.
void BuildMergedPeriods(TMainData &d, const std::string &pair, std::vector<std::string> builtAlong = {});
