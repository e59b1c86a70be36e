#pragma once
// Incremental data: "bcnew_all.cps" (new bars of many contracts and periods) into BarStore and
// "osr/new_k.cps" (new Ostrel records) into OsrStore.
#include "data/Datatypes.h"
#include "data/Recordlines.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

struct TMainData;

// The market's minute (yyMMddhhmm), the one clock what a server sends is held to: the feed's
// (TMainData::FeedClock); while no incremental file has moved it, the minute the store's 1-minute
// bars would start it at (each contract's newest, as the loads left them; the first file's merge
// starts it there). Empty while neither shows one. Takes lock 0 for the store.
std::string FeedMinute(const TMainData &d);

// Fetches the incremental bar file and merges it. Its records first move the feed's clock on
// (TMainData::FeedClock); a record off its period's grid or dated more than one bar of its period
// past the feed's minute is refused, and logged once for the file. A series whose stored newest bar a newer record
// passes while the file does not carry that bar as it ended (and one left so by an earlier file)
// is asked of the data server, with the K-line views' bar request over NewBarUdpClient, from that
// bar on; its reply's bars are written in the same lock section as the file's records, so no
// reader sees the newer bar beside the passed one as it stood. Asking ends at kSettleBudget from
// the call's start, or at the first unanswered request (then none for TNewBarSettle::kQuietMs);
// what is not answered is asked on a later pass, and a bar left waiting through kMisses such
// passes is left to the next bulk reload.
void BC_New_Data(TMainData &d);
void BC_NewK_Data(TMainData &d);

// How long BC_New_Data may go on asking for unsettled bars, from its start (its download
// included): a pass of the fast refresh stays well within the watchdog's limit, one unanswered
// request (the bar client's time-out) after it included.
inline constexpr std::chrono::milliseconds kSettleBudget{1500};
struct TNewBarSettle {
    static constexpr int kMisses = 3;          // passes a bar waits through an unanswered server
    static constexpr int64_t kQuietMs = 30000; // no request for so long after an unanswered one
    // Requests a pass makes for series no view shows (every series on screen is asked first):
    // the rest of the store trickles, and what a reload of its period brings waits for it.
    static constexpr int kUnshownPerPass = 2;
    static constexpr int64_t kLeastWaitMs = 200; // a request is not begun with less of the budget left
    static constexpr int64_t kSilentMs = 1000;   // a request unanswered so long: the server is silent
};

// The reply to that request (its "_" + code marks removed) written into the stored series of the
// code and period: the reply's bars of what was asked, the passed bar of `from` and the minutes the
// store lacks up to the stored bar after it (the stored bar of `from` must be the reply's first
// bar and pass the jump check against it), replace the stored bar and fill those minutes in; the
// stored bars after them are the files' and stay, as do the reply's bars beyond. A line off its
// period's grid or dated past the feed's bound is refused and logged once for the reply. True when a bar changed; the series is then stamped as rewritten from the
// oldest that did (or as changed, when only its newest did).
bool SettleBarsFromReply(TMainData &d, const std::string &code, const std::string &period, const TTimeCode &from,
                         std::string_view reply);
// The same for bars passed unsettled from `from` to `through` (a series pending over several
// files): those bars, and the minutes the store lacks up to the stored bar after `through`.
bool SettleBarsFromReply(TMainData &d, const std::string &code, const std::string &period, const TTimeCode &from,
                         const TTimeCode &through, std::string_view reply);

// Walks the lines of an inflated incremental file that hold a head of exactly two comma parts
// and a record ("first,code__record"); every other line is skipped.
void ForEachNewRecord(std::string_view text,
                      const std::function<void(std::string_view first, std::string_view code, std::string_view record)> &fn);

// Applies the lines of an inflated incremental file ("period,code__record" or "x,code__record").
// A series takes its records in the file's order. When a newer record passes the stored newest
// bar and no record of that bar came before it, the bar is left pending for BC_New_Data to ask
// for; a write that changes bars before the series' newest stamps it as rewritten
// (TMainData::BarSeriesRewritten).
void ApplyNewBarText(TMainData &d, std::string_view text);
void ApplyNewOsrText(TMainData &d, std::string_view text);

// Appends the record after the stored series' newest entry, or replaces that entry when the
// record carries its time code; a record failing its line or jump check changes nothing, and a
// code or period without stored records is not started here. The series' change stamp moves only
// when its bars did: a record equal to the newest bar leaves it.
void MergeNewBar(TMainData &d, std::string_view record, const std::string &code, const std::string &period);
void MergeNewOsrRecord(TMainData &d, std::string_view record, const std::string &code);

// A bar or Ostrel record of an incremental file or a reply: the record's line check, and a time
// code of ten digits (yyMMddhhmm), as every comparison of the merge reads it.
bool parseBarRecord(std::string_view line, vtdata::BarRow &row);
bool parseOsrRecord(std::string_view line, vtdata::OsrRow &row);

// The step both the store and a view's own copy use: appends a parsed Ostrel row after the
// series' newest record, or replaces that record when the row carries its time code. A row older
// than the newest, dated after latest or failing the jump check changes nothing (false). An empty
// series takes it. latest is the limit (TPlausibleTimes) of the series as it stood before the file
// or reply the row came in, so that the rows merged before it move no limit: else each record of
// one file could walk the series a month further ahead.
bool MergeOsrRow(TOsrSeries &s, const vtdata::OsrRow &row, double weight, std::string_view latest);
// One row alone: the limit of the series' newest record.
bool MergeOsrRow(TOsrSeries &s, const vtdata::OsrRow &row, double weight);

// MergeNewBar's step on a bar series the caller owns (no lock taken): true when the record was
// appended or replaced the newest bar with other values; a series without bars is not started.
// latest is the limit of the series as it stood before the file (the feed clock's LatestFor the
// period, within the calendar's TPlausibleTimes); without it, the calendar's limit of its newest
// bar. With a period, a record off that period's grid (OnPeriodGrid) is refused too.
bool MergeNewBarInto(TKSeries &s, std::string_view record, double weight, std::string_view latest, std::string_view period);
bool MergeNewBarInto(TKSeries &s, std::string_view record, double weight, std::string_view latest);
bool MergeNewBarInto(TKSeries &s, std::string_view record, double weight);
