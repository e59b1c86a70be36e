#include "kline/Klineticks.h"

#include "data/Bytes.h"
#include "data/Datavalidator.h"
#include "data/Feedclock.h"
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
    return a.time == b.time && a.price == b.price && a.volume == b.volume && a.oiChange == b.oiChange && a.nature == b.nature;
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
    poll.listDay = -1;
    poll.listJustLoaded = true;
    poll.needsTickList = false;
    poll.failedAsks = 0;
    poll.askWait = 0;
    poll.prevQuote.TotalVolume = 0;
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

int64_t TradingDayOf(std::string_view stamp)
{
    if (stamp.size() < 19 || stamp[4] != '-' || stamp[7] != '-' || stamp[10] != ' ')
        return -1;
    auto number = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (stamp[i] < '0' || stamp[i] > '9')
                return -1;
            v = v * 10 + (stamp[i] - '0');
        }
        return v;
    };
    const int y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2);
    if (y < 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23)
        return -1;
    // Days from the civil date (proleptic Gregorian).
    const int yy = mo <= 2 ? y - 1 : y;
    const int era = yy / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return int64_t(era) * 146097 + doe - 719468 + (h >= 18 ? 1 : 0);
}

std::string SnapshotRefusal(std::string_view line)
{
    if (ValidateSnapshotLine(line))
        return {};
    const std::vector<std::string_view> f = SplitFields(line);
    if (f.size() != 36)
        return std::to_string(f.size()) + " fields, not 36";
    if (f[0].size() != 2 || f[1].size() < 5 || f[1].size() > 6 || f[2].size() != 23)
        return "an exchange, contract or time field of another length";
    static const char *const keyFields[8] = {"field 3",    "open",          "high",       "low",
                                             "last price", "open interest", "day volume", "turnover"};
    std::string zero;
    for (size_t i = 3; i <= 10; ++i) {
        double v = 0;
        if (vtdata::parseNumber(f[i], v) && !(v > 0))
            zero += (zero.empty() ? "" : ", ") + std::string(keyFields[i - 3]);
    }
    if (!zero.empty())
        return "no " + zero + " above 0";
    return "a field that is no number";
}

namespace {

// Logs why an answer was dropped, once for a run of drops (logged holds the run's first cause).
void noteDrop(std::string &logged, const std::string &tag, const std::string &cause)
{
    if (!logged.empty())
        return;
    logged = cause;
    WriteErrorLog(tag + cause);
}

} // namespace

void ApplyQuoteReply(TQuotePoll &poll, std::string_view reply, const std::string &code, std::string_view feedMinute)
{
    poll.newTickRow.time.clear();
    poll.needsTickList = false;
    std::string stamp, line;
    const bool split = SplitQuoteReply(reply, stamp, line);
    const std::string tag = "<kline - quote reply> " + code + " reply dropped: ";
    if (!split || !ValidateSnapshotLine(line)) {
        // A time-out says nothing; an answer that is no snapshot says why, once a run.
        if (!reply.empty())
            noteDrop(poll.snapshotDrop, tag, split ? SnapshotRefusal(line) : "no quote line");
        return;
    }
    TQuoteSnapshot q = ParseQuoteLine(line);
    // Another contract's snapshot (a stale or misdirected reply) is not this window's quote.
    if (q.Code != code) {
        noteDrop(poll.snapshotDrop, tag, "the snapshot of another contract");
        return;
    }
    if (!feedMinute.empty() && q.TimeStamp.size() >= 16) {
        // yyyy-mm-dd hh:mm as the feed's yyMMddhhmm
        const std::string minute = q.TimeStamp.substr(2, 2) + q.TimeStamp.substr(5, 2) + q.TimeStamp.substr(8, 2) +
                                   q.TimeStamp.substr(11, 2) + q.TimeStamp.substr(14, 2);
        const int64_t at = vtdata::MinuteOfTimeCode(minute), feed = vtdata::MinuteOfTimeCode(feedMinute);
        if (at >= 0 && feed >= 0 && at - feed > kSnapshotAheadMinutes) {
            noteDrop(poll.snapshotDrop, tag, "dated " + q.TimeStamp + ", past the feed's minute " + std::string(feedMinute));
            return;
        }
    }
    poll.snapshotDrop.clear();
    poll.quote = std::move(q);
    poll.quoteLine = line;
    const TQuoteSnapshot &now = poll.quote;
    const TQuoteSnapshot &before = poll.prevQuote;
    const bool timed = now.TimeStamp.size() >= 19;
    const int64_t day = TradingDayOf(now.TimeStamp);
    const bool moved = now.TotalVolume != before.TotalVolume;
    // The list holds every deal up to the snapshot before this one, of this trading day.
    const bool chained = poll.listVolume >= 1 && poll.listVolume == int64_t(before.TotalVolume) && poll.listDay == day;
    // The stamp is only echoed back; an overlong or odd one is not.
    const bool echo = AcceptableQuoteStamp(stamp);
    const bool justLoaded = poll.listJustLoaded;
    poll.listJustLoaded = false;
    if (justLoaded && !poll.listTail.empty() && timed && IsSnapshotDeal(poll.listTail.back(), now)) {
        // The full load ends on this snapshot's deal: the next one chains to it.
        poll.listVolume = now.TotalVolume;
        poll.listDay = day;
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
    } else if (int64_t(now.TotalVolume) != poll.listVolume || day != poll.listDay) {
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

// The first row of the run in time order that ends with fresh[end - 1] (end when that row has
// no time of day).
size_t runStart(const std::vector<TTickRow> &fresh, size_t end)
{
    size_t day = end;
    while (day > 0 && TradingSecondOf(fresh[day - 1].time) >= 0 &&
           (day == end || TradingSecondOf(fresh[day - 1].time) <= TradingSecondOf(fresh[day].time)))
        --day;
    return day;
}

// How the rows up to end join a list of known place: the rows that make up the day volume the
// list is behind by (back from end) must follow the list's newest rows.
enum class Join { Fits, Short, Misfit };
Join joinAt(const TQuotePoll &poll, const std::vector<TTickRow> &fresh, size_t end, int64_t behind, size_t tailRows,
            size_t &first)
{
    int64_t sum = 0;
    first = end;
    while (first > 0 && sum < behind)
        sum += fresh[--first].volume;
    if (sum < behind)
        return Join::Short; // more deals than the answer holds
    if (sum > behind)
        return Join::Misfit; // the deals do not add up to the day volume
    const std::vector<TTickRow> &tail = poll.listTail;
    if (first == 0)
        // An answer that begins with the new deals does not go back before the list's newest.
        return TradingSecondOf(fresh[0].time) >= TradingSecondOf(tail.back().time) ? Join::Fits : Join::Misfit;
    // The rows before them are the list's newest, as far as both go.
    for (size_t k = 1; k <= tail.size() && k <= tailRows && k <= first; ++k)
        if (!sameTrade(fresh[first - k], tail[tail.size() - k]))
            return Join::Misfit;
    return Join::Fits;
}

// Where the day's deals that end at end begin, back from it in time order as far as the day
// volume holds them; exact when they make up the day volume.
size_t dayStart(const std::vector<TTickRow> &fresh, size_t end, int64_t volume, bool &exact)
{
    const size_t run = runStart(fresh, end);
    int64_t sum = 0;
    size_t from = end;
    while (from > run && sum + fresh[from - 1].volume <= volume)
        sum += fresh[--from].volume;
    exact = sum == volume;
    return from;
}

// Which of the rows that read as the snapshot's deal is its own, for a list that starts again
// from the day's deals: the first whose day's deals make up the day volume or that the answer
// cannot tell (it does not reach back to the day's first deal). One whose day's deals reach back
// through the day volume without making it up exactly is not the snapshot's row. A day that
// begins at a break in time order is whole in the answer, and so must make up the day volume.
// Nothing of that kind: the first.
size_t snapshotEnd(const std::vector<TTickRow> &fresh, const std::vector<size_t> &ends, int64_t volume)
{
    for (size_t e : ends) {
        const size_t run = runStart(fresh, e);
        bool exact = false;
        const size_t from = dayStart(fresh, e, volume, exact);
        if (exact)
            return e;
        const bool reachesBack = from > run; // a deal before them is beyond the day volume
        if (run == 0 && !reachesBack)
            return e; // the answer may begin after the day's first deal: it cannot tell
    }
    return ends.front();
}

// After each tick list the list could not be joined to, the next ask waits twice as many passes.
void backOff(TQuotePoll &poll)
{
    poll.failedAsks = std::min(poll.failedAsks + 1, 5);
    poll.askWait = (1 << poll.failedAsks) - 1;
}

TTickCatchUp dropped(TQuotePoll &poll, TTickCatchUp out, const std::string &cause, bool refused)
{
    noteDrop(poll.listDrop, "<kline - take tick list> " + poll.quote.Code + (refused ? " refused: " : " not joined: "), cause);
    if (refused)
        out.refusal = cause;
    backOff(poll);
    return out;
}

} // namespace

TTickCatchUp TakeTickList(TQuotePoll &poll, const std::vector<TTickRow> &fresh)
{
    TTickCatchUp out;
    poll.needsTickList = false;
    const TQuoteSnapshot &q = poll.quote;
    const int64_t volume = q.TotalVolume;
    const int64_t day = TradingDayOf(q.TimeStamp);
    if (fresh.empty()) {
        backOff(poll); // no answer (a time-out): nothing to say, the ask comes again later
        return out;
    }
    // The rows that read as the snapshot's deal; the snapshot's own is one of them, any later are
    // deals after it, identical to it.
    std::vector<size_t> ends;
    for (size_t i = 0; i < fresh.size(); ++i)
        if (IsSnapshotDeal(fresh[i], q))
            ends.push_back(i + 1);
    if (ends.empty()) {
        const std::string refusal = refusalOf(fresh.data() + runStart(fresh, fresh.size()), fresh.data() + fresh.size(), q);
        if (!refusal.empty())
            return dropped(poll, std::move(out), refusal, true);
        return dropped(poll, std::move(out), "no deal of the snapshot's (the server's list is behind it)", false);
    }
    size_t end = 0, from = 0;
    bool append = false;
    const bool placed = poll.listVolume >= 0 && poll.listDay == day && volume >= poll.listVolume && !poll.listTail.empty();
    std::vector<size_t> candidates = ends;
    if (placed) {
        // The row whose deals back to the list's newest make up the day volume the list is behind
        // by. Where the list's newest rows read alike at several places (runs of identical deals),
        // the latest place is theirs: the rows after it are the deals the list has not shown. A list
        // whose rows before its newest the server does not list alike (it took a deal for another
        // identical one, or a doubled answer) is known again by its newest row alone.
        const int64_t behind = volume - poll.listVolume;
        std::vector<size_t> shortOnes;
        for (size_t tailRows : {kTailRows, size_t(1)}) {
            shortOnes.clear();
            for (auto it = ends.rbegin(); it != ends.rend() && !append; ++it) {
                size_t first = *it;
                const Join j = joinAt(poll, fresh, *it, behind, tailRows, first);
                if (j == Join::Fits) {
                    end = *it;
                    from = first;
                    append = true;
                } else if (j == Join::Short) {
                    shortOnes.insert(shortOnes.begin(), *it);
                }
            }
            if (append || !shortOnes.empty())
                break;
        }
        if (!append) {
            if (shortOnes.empty())
                return dropped(poll, std::move(out), "the deals do not add up to the day volume", false);
            candidates = shortOnes;
        }
        // New deals out of time order (the list's newest among them), or an answer that holds the
        // trading day whole (it goes back past a break in time order) and still does not reach
        // back to the list.
        const size_t at = append ? end : candidates.front();
        const size_t run = runStart(fresh, at);
        if (append ? from < run || (from > 0 && from - 1 < run) : run > 0)
            return dropped(poll, std::move(out), "deals out of time order", true);
    }
    if (!append) {
        end = snapshotEnd(fresh, candidates, volume);
        bool exact = false;
        from = dayStart(fresh, end, volume, exact);
        if (from == end)
            return dropped(poll, std::move(out),
                           TradingSecondOf(fresh[end - 1].time) < 0 ? "a deal without a time of day"
                                                                    : "a deal beyond the day volume",
                           true);
    }
    if (const std::string refusal = refusalOf(fresh.data() + from, fresh.data() + end, q); !refusal.empty())
        return dropped(poll, std::move(out), refusal, true);
    poll.listDrop.clear();
    out.replace = !append; // where the list stands is unknown, or the answer does not reach back to it
    out.rows.assign(fresh.begin() + std::ptrdiff_t(from), fresh.begin() + std::ptrdiff_t(end));
    if (out.replace)
        poll.listTail.clear();
    poll.listTail.insert(poll.listTail.end(), out.rows.begin(), out.rows.end());
    keepTail(poll.listTail);
    poll.listVolume = volume;
    poll.listDay = day;
    poll.failedAsks = 0;
    poll.askWait = 0;
    out.joined = true;
    return out;
}

} // namespace kline
