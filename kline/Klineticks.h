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
    std::string time;    // hhmmss
    double price = 0;
    int volume = 0;      // the deal's volume (现手)
    int oiChange = 0;    // open-interest change (增仓), negative for a decrease
    std::string nature;  // 多开 .. 双换 (TickNatureText), or empty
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
// snapshot's last-deal volume); when it missed one (its page slept, a pass came late) or does not
// know what its newest row stands for, it takes the deals from the server's tick list. Every list
// then reads one deal alike, and a list that slept lists the deals of its sleep.
struct TQuotePoll {
    std::string quoteStamp = "00";  // prefix sent with the next request
    TQuoteSnapshot quote, prevQuote; // the latest snapshot and the one before
    std::string quoteLine;          // the reply line quote was read from: the same line, the same quote
    TTickRow newTickRow;            // the deal of the last step; empty time when there was none
    std::vector<TTickRow> listTail; // the newest rows of the list, oldest first (a few)
    bool listHasPrev = false;       // the list holds every deal up to prevQuote's
    bool listJustLoaded = false;    // the tick list was read before any snapshot of this start
    bool needsTickList = false;     // the last step found deals it cannot derive: read "TICK__"
    int64_t tickListFor = -1;       // the day volume the tick list was last read for
};

// Whether row is the deal a snapshot reports as its last: same second, price and volume.
bool IsSnapshotDeal(const TTickRow &row, const TQuoteSnapshot &quote);
bool SameDeal(const TTickRow &a, const TTickRow &b);

// The full load of a start is in the list: no snapshot is chained to it yet.
void TickListLoaded(TQuotePoll &poll, const std::vector<TTickRow> &rows);

// One "FB__" step over its reply: a valid snapshot of the requested contract becomes quote, a moved
// day volume makes newTickRow or asks for the tick list (needsTickList), and prevQuote follows.
// Anything else leaves the poll as it was (newTickRow emptied). Throws only when a checked line
// still fails to parse.
void ApplyQuoteReply(TQuotePoll &poll, std::string_view reply, const std::string &code);

// Where a fresh tick list goes on from the rows a list holds: the number of its leading rows the
// list already has (the list's newest rows found in it, at the last place they stand), or -1 when
// they are not in it and the fresh list replaces the list whole. An empty list holds nothing: 0.
std::ptrdiff_t HeldRowsOf(const std::vector<TTickRow> &listTail, const std::vector<TTickRow> &fresh);

// A tick list read for poll.quote: gives HeldRowsOf for the list, and chains the next snapshot to
// this one when the list's newest row is then this snapshot's deal.
std::ptrdiff_t TakeTickList(TQuotePoll &poll, const std::vector<TTickRow> &fresh);

} // namespace kline
