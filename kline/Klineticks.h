#pragma once
// The tick pane's data steps, free of widgets: the "TICK__" list and the "FB__" quote polling
// with the deal each new snapshot makes.
#include "analytics/Quotesnapshot.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One deal of the tick list.
struct TTickRow {
    std::string time; // hhmmss
    double price = 0;
    int volume = 0;     // the deal's volume (现手)
    int oiChange = 0;   // open-interest change (增仓), negative for a decrease
    std::string nature; // 多开 .. 双换 (TickNatureText), or empty
};

namespace kline {

// The nature of a deal: open interest up / down / unchanged against a price up (+1), down (-1) or
// equal (0), as the nature code's text (TickNatureText).
std::string TickNatureOf(int oiChange, int direction);

// Rows of a "TICK__" reply, lines at CR, LF or CR LF; lines that fail the tick-list check are dropped.
std::vector<TTickRow> ParseTickList(std::string_view reply);

// A reply prefix that may be sent back: 1 to 32 letters, digits, '.', '-' or ':'.
bool AcceptableQuoteStamp(std::string_view stamp);

// Whether row is the deal a snapshot reports as its last: same second, price and volume.
bool IsSnapshotDeal(const TTickRow &row, const TQuoteSnapshot &quote);

// What the tick worker keeps between "FB__" passes. A snapshot is the feed's state after a deal;
// the feed's own consecutive snapshots make a deal's 现手 and 增仓. So a list takes a deal from a
// snapshot only when it holds the feed's snapshot just before (the day volume moved by exactly the
// snapshot's last-deal volume, on the same trading day); when it missed one (its page slept, a pass
// came late, the feed made several deals between two snapshots) or does not know what its newest
// row stands for, it takes the deals from the server's tick list, joined by the day volume. Every
// list then reads one deal alike, and a list that slept lists the deals of its sleep.
struct TQuotePoll {
    std::string quoteStamp = "00";   // prefix sent with the next request
    TQuoteSnapshot quote, prevQuote; // the latest snapshot and the one before
    std::string quoteLine;           // the reply line quote was read from: the same line, the same quote
    TTickRow newTickRow;             // the deal of the last step; empty time when there was none
    std::vector<TTickRow> listTail;  // the newest rows of the list, oldest first (a few)
    int64_t listVolume = -1;         // the day volume the list's newest row stands for; -1 unknown
    int64_t listDay = -1;            // the trading day of listVolume (TradingDayOf)
    bool listJustLoaded = false;     // the tick list was read before any snapshot of this start
    bool needsTickList = false;      // the last step found deals it cannot derive: read "TICK__"
    int failedAsks = 0;              // tick lists in a row the list could not be joined to
    int askWait = 0;                 // passes still to let go by before the next tick list
    std::string listDrop;            // why the last tick list was dropped, as logged; empty once one joins
    std::string snapshotDrop;        // why the last reply was dropped, as logged; empty once one is taken
};

// Whether two rows read alike in every column.
bool SameDeal(const TTickRow &a, const TTickRow &b);

// The full load of a start is in the list: no snapshot is chained to it yet.
void TickListLoaded(TQuotePoll &poll, const std::vector<TTickRow> &rows);

// One "FB__" step over its reply: a valid snapshot of the requested contract becomes quote, a moved
// day volume makes newTickRow or asks for the tick list (needsTickList), and prevQuote follows.
// Anything else leaves the poll as it was (newTickRow emptied). With the feed's minute (yyMMddhhmm),
// a snapshot dated more than kSnapshotAheadMinutes past it is dropped too: the feed's clock moves
// with the incremental file, fetched every few seconds, the snapshot every half second, so an
// honest one runs ahead of it by a minute or two at most (at the demo market's minute every 3 s),
// and one dated a day ahead would open the next trading day's list. Throws only when a checked
// line still fails to parse.
inline constexpr int64_t kSnapshotAheadMinutes = 5;
void ApplyQuoteReply(TQuotePoll &poll, std::string_view reply, const std::string &code, std::string_view feedMinute = {});

// What a tick list read for poll.quote brings to the list.
struct TTickCatchUp {
    std::vector<TTickRow> rows; // the deals to add, oldest first
    bool replace = false;       // rows stand for the whole list: where the list stands in them is unknown
    bool joined = false;        // the list now ends on the snapshot's deal
    std::string refusal;        // why the answer cannot be this contract's deals; empty when it can
};

// Second of the trading day of an hhmmss time, the night session (from 18:00) first; -1 when the
// text is no time of day.
int TradingSecondOf(std::string_view hhmmss);

// The trading day of a snapshot's date-time text ("yyyy-mm-dd hh:mm:ss..."), as days since
// 1970-01-01: its date, the next calendar day from 18:00 on (the night session opens the next
// trading day). A night before a weekend or a holiday reads as another day than the day session
// that follows it: a list then starts again from the day's deals, which costs a refill, never a
// deal. -1 when the text holds no date and time.
int64_t TradingDayOf(std::string_view stamp);

// Why a reply's quote line is no snapshot (the quote-line check's first failing part), empty
// when it passes.
std::string SnapshotRefusal(std::string_view line);

// A tick list read for poll.quote. Its deals up to the snapshot's own join the list where the day
// volume says. The snapshot's own row is told from later deals identical to it (same second,
// price and volume) by the day volume up to each: as many deals back from it as the list is behind
// by must end on the list's newest rows; where the list's place is unknown (after a start, on a
// new trading day) or the answer does not reach back to it, the list starts again from the day's
// deals: those back from the snapshot's row, in time order, that the day volume holds (an earlier
// day's deals go before a break in time order or beyond the day volume). Where nothing tells two
// identical rows apart, the earlier one is taken: the list then never shows a deal after the
// snapshot's, nor one twice. An answer whose deals cannot be the contract's (out of time order,
// after the snapshot, priced beyond the day's range by more than two price steps) is refused; one
// that does not hold the snapshot's deal or does not add up to the day volume joins nothing. Each
// run of dropped answers writes one line to the error log naming its cause (again when the cause
// changes; an empty answer says nothing), and after each the next ask waits twice as many passes
// as the one before (up to 31).
TTickCatchUp TakeTickList(TQuotePoll &poll, const std::vector<TTickRow> &fresh);

} // namespace kline
