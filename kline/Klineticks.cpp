#include "kline/Klineticks.h"

#include "data/Bytes.h"
#include "data/Datavalidator.h"
#include "common/Commfun.h"
#include "kline/Klinerequest.h"

#include <algorithm>
#include <cmath>

namespace kline {

std::string TickNatureOf(int oiChange, int direction)
{
    const int row = oiChange > 0 ? 0 : oiChange < 0 ? 3 : 6;
    const int col = direction > 0 ? 0 : direction < 0 ? 1 : 2;
    const char code = char('0' + row + col);
    return TickNatureText(std::string_view(&code, 1));
}

std::vector<TTickRow> ParseTickList(std::string_view reply)
{
    std::vector<TTickRow> rows;
    for (std::string_view line : SplitReplyLines(reply)) {
        if (line.empty() || !ValidateTickListLine(line))
            continue;
        const std::vector<std::string_view> f = SplitFields(line);
        TTickRow r;
        r.time = std::string(f[0]);
        // read by the converter the line check used, so a passed line never reads as 0
        double price = 0, volume = 0, oi = 0;
        vtdata::parseNumber(f[1], price);
        vtdata::parseNumber(f[2], volume);
        vtdata::parseNumber(f[3], oi);
        r.price = price;
        // saturated: a volume beyond the integer range is no reason to read a wrapped one
        r.volume = vtdata::truncToInt(volume);
        r.oiChange = vtdata::truncToInt(oi);
        r.nature = TickNatureText(f[4]);
        rows.push_back(std::move(r));
    }
    return rows;
}

bool AcceptableQuoteStamp(std::string_view stamp)
{
    if (stamp.empty() || stamp.size() > 32)
        return false;
    for (char c : stamp)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
              c == ':' || c == '_'))
            return false;
    return true;
}

namespace {

constexpr size_t kTailRows = 4; // enough to find a list's place in a fresh tick list

std::string snapshotTime(const TQuoteSnapshot &q)
{
    return q.TimeStamp.substr(11, 2) + q.TimeStamp.substr(14, 2) + q.TimeStamp.substr(17, 2);
}

void keepTail(std::vector<TTickRow> &tail)
{
    if (tail.size() > kTailRows)
        tail.erase(tail.begin(), tail.end() - std::ptrdiff_t(kTailRows));
}

} // namespace

bool SameDeal(const TTickRow &a, const TTickRow &b)
{
    return a.time == b.time && a.price == b.price && a.volume == b.volume && a.oiChange == b.oiChange &&
           a.nature == b.nature;
}

bool IsSnapshotDeal(const TTickRow &row, const TQuoteSnapshot &quote)
{
    return quote.TimeStamp.size() >= 19 && row.time == snapshotTime(quote) && row.price == quote.Last &&
           row.volume == quote.LastVolume;
}

void TickListLoaded(TQuotePoll &poll, const std::vector<TTickRow> &rows)
{
    poll.listTail.assign(rows.size() > kTailRows ? rows.end() - std::ptrdiff_t(kTailRows) : rows.begin(), rows.end());
    poll.listVolume = -1;
    poll.listJustLoaded = true;
    poll.needsTickList = false;
    poll.failedAsks = 0;
    poll.askWait = 0;
    poll.prevQuote.TotalVolume = 0;
}

void ApplyQuoteReply(TQuotePoll &poll, std::string_view reply, const std::string &code)
{
    poll.newTickRow.time.clear();
    poll.needsTickList = false;
    std::string stamp, line;
    if (!SplitQuoteReply(reply, stamp, line) || !ValidateSnapshotLine(line))
        return;
    TQuoteSnapshot q = ParseQuoteLine(line);
    // Another contract's snapshot (a stale or misdirected reply) is not this window's quote.
    if (q.Code != code)
        return;
    poll.quote = std::move(q);
    poll.quoteLine = line;
    const TQuoteSnapshot &now = poll.quote;
    const TQuoteSnapshot &before = poll.prevQuote;
    const bool timed = now.TimeStamp.size() >= 19;
    const bool moved = now.TotalVolume != before.TotalVolume;
    // The list holds every deal up to the snapshot before this one.
    const bool chained = poll.listVolume >= 1 && poll.listVolume == int64_t(before.TotalVolume);
    // The stamp is only echoed back; an overlong or odd one is not.
    const bool echo = AcceptableQuoteStamp(stamp);
    const bool justLoaded = poll.listJustLoaded;
    poll.listJustLoaded = false;
    if (justLoaded && !poll.listTail.empty() && timed && IsSnapshotDeal(poll.listTail.back(), now)) {
        // The full load ends on this snapshot's deal: the next one chains to it.
        poll.listVolume = now.TotalVolume;
    } else if (moved && chained && timed && now.LastVolume > 0 &&
               int64_t(now.TotalVolume) - int64_t(before.TotalVolume) == int64_t(now.LastVolume)) {
        // The deal right after the list's newest: its volume and open-interest change are the
        // feed's own, whichever list reads it.
        TTickRow r;
        r.time = snapshotTime(now);
        r.price = now.Last;
        r.volume = now.LastVolume;
        const double diff = now.OpenInterest - before.OpenInterest;
        r.oiChange = std::fabs(diff) > 10000 ? 0 : int(std::trunc(diff));
        if (echo)
            poll.quoteStamp = stamp;
        const int direction = now.Last > before.Last ? 1 : now.Last < before.Last ? -1 : 0;
        r.nature = TickNatureOf(r.oiChange, direction);
        poll.listTail.push_back(r);
        keepTail(poll.listTail);
        poll.listVolume = now.TotalVolume;
        poll.newTickRow = std::move(r);
    } else if (int64_t(now.TotalVolume) != poll.listVolume) {
        // Deals the list did not see one by one: the server's list has them (a market standing
        // still asks no more once the list is joined; one the list cannot be joined to is asked
        // for less and less often).
        if (echo && moved)
            poll.quoteStamp = stamp;
        if (poll.askWait > 0)
            --poll.askWait;
        else
            poll.needsTickList = true;
    }
    poll.prevQuote = poll.quote;
}

int TradingSecondOf(std::string_view t)
{
    if (t.size() != 6 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    const int h = (t[0] - '0') * 10 + (t[1] - '0'), m = (t[2] - '0') * 10 + (t[3] - '0'),
              s = (t[4] - '0') * 10 + (t[5] - '0');
    if (h > 23 || m > 59 || s > 59)
        return -1;
    // The trading day opens with the night session of the evening before.
    return (h * 3600 + m * 60 + s + 6 * 3600) % 86400;
}

namespace {

// The price step the snapshot shows: the smallest gap between its day prices and its book.
double priceStepOf(const TQuoteSnapshot &q)
{
    std::vector<double> p = {q.Open, q.High, q.Low, q.Last};
    p.insert(p.end(), std::begin(q.BidPrice), std::end(q.BidPrice));
    p.insert(p.end(), std::begin(q.AskPrice), std::end(q.AskPrice));
    p.erase(std::remove_if(p.begin(), p.end(), [](double v) { return !(v > 0); }), p.end());
    std::sort(p.begin(), p.end());
    double step = 0;
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i] > p[i - 1] && (step == 0 || p[i] - p[i - 1] < step))
            step = p[i] - p[i - 1];
    return step;
}

// Why deals cannot be the snapshot's contract's: empty when they can. They are the deals of the
// snapshot's trading day up to its deal, so none is later than it or priced beyond the day's range.
std::string refusalOf(const TTickRow *first, const TTickRow *last, const TQuoteSnapshot &q)
{
    const int until = q.TimeStamp.size() >= 19 ? TradingSecondOf(snapshotTime(q)) : -1;
    const double margin = 2 * priceStepOf(q);
    const bool ranged = q.Low > 0 && q.High >= q.Low;
    for (const TTickRow *r = first; r != last; ++r) {
        const int at = TradingSecondOf(r->time);
        if (at < 0)
            return "a deal without a time of day";
        if (until >= 0 && at > until)
            return "a deal after the snapshot's";
        if (ranged && (r->price < q.Low - margin || r->price > q.High + margin))
            return "a price outside the day's range";
    }
    return {};
}

bool sameTrade(const TTickRow &a, const TTickRow &b)
{
    return a.time == b.time && a.price == b.price && a.volume == b.volume;
}

TTickCatchUp notJoined(TQuotePoll &poll, TTickCatchUp out)
{
    poll.failedAsks = std::min(poll.failedAsks + 1, 5);
    poll.askWait = (1 << poll.failedAsks) - 1;
    return out;
}

} // namespace

TTickCatchUp TakeTickList(TQuotePoll &poll, const std::vector<TTickRow> &fresh)
{
    TTickCatchUp out;
    poll.needsTickList = false;
    const TQuoteSnapshot &q = poll.quote;
    // The deals up to the snapshot's own (the last row that is it; later rows came after it and are
    // the next snapshot's); every row when none is.
    size_t end = fresh.size();
    while (end > 0 && !IsSnapshotDeal(fresh[end - 1], q))
        --end;
    const bool endsOnDeal = end > 0;
    if (!endsOnDeal)
        end = fresh.size();
    // The deals of the snapshot's trading day: the run in time order that ends there (the list goes
    // back in the trading day's time where an earlier day's deals end).
    size_t day = end;
    while (day > 0 && TradingSecondOf(fresh[day - 1].time) >= 0 &&
           (day == end || TradingSecondOf(fresh[day - 1].time) <= TradingSecondOf(fresh[day].time)))
        --day;
    size_t from = day;
    bool append = false;
    const int64_t volume = q.TotalVolume;
    if (endsOnDeal && poll.listVolume >= 0 && volume >= poll.listVolume && !poll.listTail.empty()) {
        // The newest deals that make up the day volume the list is behind by; identical deals are
        // each a deal of their own.
        const int64_t behind = volume - poll.listVolume;
        int64_t sum = 0;
        size_t first = end;
        while (first > 0 && sum < behind)
            sum += fresh[--first].volume;
        if (first < day || (sum < behind && day > 0)) {
            // Deals out of time order among the new ones, or before the day's deals when those do
            // not reach back to the list (an earlier day's would mean the answer holds all of this one).
            out.refusal = "deals out of time order";
        } else if (sum > behind) {
            return notJoined(poll, std::move(out)); // the deals do not add up to the day volume
        } else if (sum == behind) {
            append = true;
            from = first;
        } // else more deals than the answer holds: the list starts again from them
    }
    if (out.refusal.empty())
        out.refusal = refusalOf(fresh.data() + std::max(from, day), fresh.data() + end, q);
    if (out.refusal.empty() && end > 0 && from == end && !append)
        out.refusal = "a deal without a time of day"; // the newest deal has none
    if (!out.refusal.empty()) {
        if (!poll.refusing)
            WriteErrorLog("<kline - take tick list> " + q.Code + " refused: " + out.refusal);
        poll.refusing = true;
        return notJoined(poll, std::move(out));
    }
    poll.refusing = false;
    if (!endsOnDeal)
        return notJoined(poll, std::move(out)); // the server's list is behind the snapshot, or empty
    if (append) {
        const TTickRow &newest = poll.listTail.back();
        // The deal before them is the list's newest; an answer that begins with the new deals does
        // not go back before it.
        const bool fits = from > 0 ? sameTrade(fresh[from - 1], newest)
                                   : TradingSecondOf(fresh[0].time) >= TradingSecondOf(newest.time);
        if (!fits)
            return notJoined(poll, std::move(out));
    }
    out.replace = !append; // where the list stands is unknown, or the answer does not reach back to it
    out.rows.assign(fresh.begin() + std::ptrdiff_t(from), fresh.begin() + std::ptrdiff_t(end));
    if (out.replace)
        poll.listTail.clear();
    poll.listTail.insert(poll.listTail.end(), out.rows.begin(), out.rows.end());
    keepTail(poll.listTail);
    poll.listVolume = volume;
    poll.failedAsks = 0;
    poll.askWait = 0;
    out.joined = true;
    return out;
}

} // namespace kline
