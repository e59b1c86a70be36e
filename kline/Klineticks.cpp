#include "kline/Klineticks.h"

#include "data/Bytes.h"
#include "data/Datavalidator.h"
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
    poll.listHasPrev = false;
    poll.listJustLoaded = true;
    poll.needsTickList = false;
    poll.tickListFor = -1;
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
    // The stamp is only echoed back; an overlong or odd one is not.
    const bool echo = AcceptableQuoteStamp(stamp);
    if (poll.listJustLoaded && !poll.listTail.empty() && timed && IsSnapshotDeal(poll.listTail.back(), now)) {
        // The full load ends on this snapshot's deal: the next one chains to it.
        poll.listHasPrev = true;
    } else if (moved && poll.listHasPrev && before.TotalVolume >= 1 && timed && now.LastVolume > 0 &&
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
        poll.newTickRow = std::move(r);
    } else if (moved || !poll.listHasPrev) {
        // Deals the list did not see one by one: the server's list has them, read once for this
        // day volume (a market standing still asks no more).
        poll.listHasPrev = false;
        if (int64_t(now.TotalVolume) != poll.tickListFor) {
            poll.needsTickList = true;
            if (echo && moved)
                poll.quoteStamp = stamp;
        }
    }
    poll.listJustLoaded = false;
    poll.prevQuote = poll.quote;
}

std::ptrdiff_t HeldRowsOf(const std::vector<TTickRow> &tail, const std::vector<TTickRow> &fresh)
{
    if (tail.empty())
        return 0;
    const std::ptrdiff_t t = std::ptrdiff_t(tail.size());
    for (std::ptrdiff_t j = std::ptrdiff_t(fresh.size()) - 1; j >= 0; --j) {
        bool same = true;
        // The fresh list may begin inside the tail: the rows before its start are not compared.
        for (std::ptrdiff_t i = 0; i < t && i <= j && same; ++i)
            same = SameDeal(fresh[size_t(j - i)], tail[size_t(t - 1 - i)]);
        if (same)
            return j + 1;
    }
    return -1;
}

std::ptrdiff_t TakeTickList(TQuotePoll &poll, const std::vector<TTickRow> &fresh)
{
    const std::ptrdiff_t held = HeldRowsOf(poll.listTail, fresh);
    if (held < 0)
        poll.listTail.clear();
    poll.listTail.insert(poll.listTail.end(), fresh.begin() + std::max<std::ptrdiff_t>(held, 0), fresh.end());
    keepTail(poll.listTail);
    poll.needsTickList = false;
    poll.tickListFor = poll.quote.TotalVolume;
    poll.listHasPrev = !poll.listTail.empty() && IsSnapshotDeal(poll.listTail.back(), poll.quote);
    return held;
}

} // namespace kline
