#include "kline/Klineticks.h"

#include "data/Bytes.h"
#include "data/Datavalidator.h"
#include "kline/Klinerequest.h"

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

void ApplyQuoteReply(TQuotePoll &poll, std::string_view reply, const std::string &code)
{
    poll.newTickRow.time.clear();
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
    if (now.TotalVolume != before.TotalVolume && before.TotalVolume >= 1 && now.TimeStamp.size() >= 19) {
        TTickRow r;
        r.time = now.TimeStamp.substr(11, 2) + now.TimeStamp.substr(14, 2) + now.TimeStamp.substr(17, 2);
        r.price = now.Last;
        r.volume = now.LastVolume;
        const double diff = now.OpenInterest - before.OpenInterest;
        r.oiChange = poll.quoteStamp == "00" || std::fabs(diff) > 10000 ? 0 : int(std::trunc(diff));
        // The stamp is only echoed back; an overlong or odd one is not.
        if (AcceptableQuoteStamp(stamp))
            poll.quoteStamp = stamp;
        const int direction = now.Last > before.Last ? 1 : now.Last < before.Last ? -1 : 0;
        r.nature = TickNatureOf(r.oiChange, direction);
        poll.newTickRow = std::move(r);
    }
    poll.prevQuote = poll.quote;
}

} // namespace kline
