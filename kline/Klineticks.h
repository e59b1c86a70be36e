#pragma once
// The tick pane's data steps, free of widgets: the "TICK__" list and the "FB__" quote polling
// with the deal each new snapshot makes.
#include "analytics/Quotesnapshot.h"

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

// What the tick worker keeps between "FB__" passes.
struct TQuotePoll {
    std::string quoteStamp = "00";  // prefix sent with the next request
    TQuoteSnapshot quote, prevQuote; // the latest snapshot and the one before
    std::string quoteLine;          // the reply line quote was read from: the same line, the same quote
    TTickRow newTickRow;            // the deal of the last step; empty time when there was none
};

// One "FB__" step over its reply: a valid snapshot of the requested contract becomes quote, a moved
// day volume makes newTickRow, and prevQuote follows. Anything else leaves the poll as it was
// (newTickRow emptied). Throws only when a checked line still fails to parse.
void ApplyQuoteReply(TQuotePoll &poll, std::string_view reply, const std::string &code);

} // namespace kline
