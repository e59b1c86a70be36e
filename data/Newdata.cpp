#include "data/Newdata.h"

#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "data/Bulkparsers.h"
#include "data/Datavalidator.h"
#include "common/Inflate.h"
#include "data/MainData.h"
#include "data/Refusals.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

using namespace vtdata;

namespace {

std::string fetchNewFile(TMainData &d, const char *tcpRequest, const char *httpPath)
{
    std::optional<std::string> body;
    // The refresh asks this every few seconds: a server that leaves it unanswered is stalled.
    if (d.NewDataProtocol == "TCP") {
        if (d.NewDataTcpClient) {
            d.FeedHealth.Asking();
            body = d.NewDataTcpClient->TcpGetStream(tcpRequest);
        }
    } else if (d.DataHttpClient) {
        d.FeedHealth.Asking();
        body = d.DataHttpClient->HttpGetStream("http://" + d.FileHost + httpPath);
    }
    if (!body)
        return {};
    if (!body->empty())
        d.FeedHealth.Answered();
    auto text = vt::inflateBounded(*body, d.Inflate);
    return text ? std::move(*text) : std::string();
}

// "head__record" with a head of exactly two comma parts; false for any other line.
bool splitNewLine(std::string_view line, std::string_view &first, std::string_view &code, std::string_view &record)
{
    if (line.size() <= 20)
        return false;
    size_t sep = line.find("__");
    if (sep == std::string_view::npos)
        return false;
    std::string_view head = line.substr(0, sep);
    record = line.substr(sep + 2);
    Fields f;
    splitFields(head, ',', f);
    // a head ending in "," would give two parts to the splitter of the validators but three here
    if (f.count != 2 || head.back() == ',')
        return false;
    first = f[0];
    code = f[1];
    return true;
}

} // namespace

void ForEachNewRecord(std::string_view text,
                      const std::function<void(std::string_view first, std::string_view code, std::string_view record)> &fn)
{
    forEachLine(text, [&](std::string_view line) {
        std::string_view first, code, record;
        if (splitNewLine(line, first, code, record))
            fn(first, code, record);
    });
}

namespace {

// Same: the record is the newest bar as stored. Unchanged: refused (older, a jump) or no bars.
enum class Merged { Changed, Same, Unchanged, DatedAhead };
Merged mergeBarRow(TKSeries &s, const BarRow &row, double weight, const TPlausibleTimes &times);

// Asks the data server for the bars of the series the last file passed unsettled (at most until
// `deadline`), and writes what its replies change.
void settlePassedBars(TMainData &d, std::chrono::steady_clock::time_point deadline);

} // namespace

void ApplyNewBarText(TMainData &d, std::string_view text)
{
    // Parse outside the lock and write under one lock section: the file carries every contract's
    // newest bars of every period. The rows point into the text; their buffer is kept per thread,
    // so a pass allocates nothing once warm.
    struct Parsed {
        std::string_view period, code, record;
        BarRow row;
        double weight;
        size_t line; // its place in the file
    };
    thread_local std::vector<Parsed> rows;
    rows.clear();
    std::string key;
    TRefusals refused; // logged once for the file, after the lock
    ForEachNewRecord(text, [&](std::string_view period, std::string_view code, std::string_view record) {
        Parsed p{period, code, record, {}, 0, rows.size()};
        if (!parseBarRow(record, p.row)) {
            noteRefusedLine(record, RowKind::Bar, refused);
            return;
        }
        key.assign(code);
        p.weight = WeightByCode(d, key);
        rows.push_back(p);
    });
    // Each series' records together, in the file's order: a series merges as its lines would one
    // by one (the panorama's copy takes them so), and its stored newest bar is told settled or
    // passed once all of them are in.
    std::sort(rows.begin(), rows.end(), [](const Parsed &a, const Parsed &b) {
        if (a.code != b.code)
            return a.code < b.code;
        return a.period != b.period ? a.period < b.period : a.line < b.line;
    });
    if (!rows.empty()) {
        const TPlausibleTimes times;
        // The periods of one contract come together: its period map is looked up once for them.
        std::string period;
        TScopedLock lock(0);
        TPeriodSeriesMap *periods = nullptr;
        std::string_view periodsOf;
        for (size_t i = 0, next = 0; i < rows.size(); i = next) {
            next = i + 1;
            while (next < rows.size() && rows[next].code == rows[i].code && rows[next].period == rows[i].period)
                ++next;
            const Parsed &first = rows[i];
            if (first.code != periodsOf || periodsOf.empty()) {
                key.assign(first.code);
                auto c = d.BarStore.find(key);
                periods = c == d.BarStore.end() ? nullptr : &c->second;
                periodsOf = first.code;
            }
            if (periods == nullptr)
                continue;
            period.assign(first.period);
            auto found = periods->find(period);
            if (found == periods->end() || found->second.RawTime.empty())
                continue; // a series is not started here
            TKSeries &s = found->second;
            const TTimeCode was = s.RawTime.back();
            bool carried = false; // the file holds the stored newest bar as it now stands
            std::string_view oldestChange;
            for (size_t k = i; k < next; ++k) {
                const Merged m = mergeBarRow(s, rows[k].row, rows[k].weight, times);
                if (m == Merged::DatedAhead)
                    refused.add(rows[k].record, kDatedAhead);
                if ((m == Merged::Changed || m == Merged::Same) && rows[k].row.time == was.view())
                    carried = true;
                if (m == Merged::Changed && oldestChange.empty())
                    oldestChange = rows[k].row.time;
            }
            if (!oldestChange.empty()) {
                // A bar replaced and a newer one after it: the readers that took the replaced one
                // as it stood hear that bars before the newest moved.
                if (s.RawTime.back().view() > oldestChange)
                    d.BarSeriesRewritten(s, TTimeCode(oldestChange));
                else
                    d.BarSeriesChanged(s);
            }
            if (s.RawTime.back() != was && !carried) {
                // A newer bar passed the stored newest before the file settled it: its last trades
                // (and any bar between) are asked of the server, from that bar on.
                auto [pending, added] = d.NewBarSettling.Pending.try_emplace({key, period}, TMainData::TPendingSettle{was});
                if (!added && was < pending->second.From)
                    pending->second.From = was;
            }
        }
    }
    logRefusals("<main - BC_New_Data>", "bcnew_all.cps", refused, text);
}

void ApplyNewOsrText(TMainData &d, std::string_view text)
{
    const TPlausibleTimes times;
    TRefusals refused;
    std::string key;
    // Each series' limit as it stood before this file, taken at its first record.
    std::unordered_map<std::string, std::string> limits;
    ForEachNewRecord(text, [&](std::string_view, std::string_view code, std::string_view record) {
        OsrRow row;
        if (!parseOsrRecord(record, row)) {
            noteRefusedLine(record, RowKind::Osr, refused);
            return;
        }
        key.assign(code);
        const double weight = WeightByCode(d, key);
        TScopedLock lock(1);
        auto it = d.OsrStore.find(key);
        if (it == d.OsrStore.end() || it->second.RawTime.empty())
            return;
        const auto [limit, first] = limits.try_emplace(key);
        if (first)
            limit->second = times.latestAfter(it->second.RawTime.back());
        if (row.time > limit->second)
            refused.add(record, kDatedAhead);
        else
            MergeOsrRow(it->second, row, weight, limit->second);
    });
    logRefusals("<main - BC_NewK_Data>", "new_k.cps", refused, text);
}

void BC_New_Data(TMainData &d)
{
    const auto start = std::chrono::steady_clock::now();
    ApplyNewBarText(d, fetchNewFile(d, "02___userdata___bc___bcnew_all.cps", "/userdata/bc/bcnew_all.cps"));
    SettleNewBars(d, start + kSettleBudget);
}

void SettleNewBars(TMainData &d, std::chrono::steady_clock::time_point deadline)
{
    settlePassedBars(d, deadline);
}

void BC_NewK_Data(TMainData &d)
{
    ApplyNewOsrText(d, fetchNewFile(d, "02___userdata___osr___new_k.cps", "/userdata/osr/new_k.cps"));
}

namespace {

// The newest bar is replaced by a record of its own time code, a later record is appended, an
// older one, one that jumps or one dated implausibly far ahead is dropped; a series without bars
// is not started here.
Merged mergeBarRow(TKSeries &s, const BarRow &row, double weight, const TPlausibleTimes &times)
{
    if (s.RawTime.empty())
        return Merged::Unchanged;
    const std::string_view newest = s.RawTime.back();
    // The feed repeats a quiet contract's running bar unchanged: that is no change, so readers
    // that skip unmoved series skip it (it would pass the jump check and rewrite the same values).
    if (row.time == newest && newestBarEquals(s, row, weight))
        return Merged::Same;
    if (row.time > times.latestAfter(newest))
        return Merged::DatedAhead;
    if (!BarJumpCheck(row.time, row.v[4], row.v[7], row.v[8], newest, s.Close.back(), s.Value7.back(),
                      s.ExtraLargeMoney.back()))
        return Merged::Unchanged;
    if (row.time != newest) {
        appendBarRow(s, row, weight);
        return Merged::Changed;
    }
    // the running bar of that minute: replaced in place
    replaceNewestBar(s, row, weight);
    return Merged::Changed;
}

int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The bar request of the K-line views for a contract's bars of a period from a minute on.
std::string barRequest(const std::string &code, std::string_view from, const std::string &period)
{
    std::string r = "KCODE_MIN__";
    r.append(code).append("__").append(from.substr(0, 6)).append("__1000__").append(from.substr(6, 4));
    r.append("__userdata//").append(period).append("//").append(code).append(".min__other");
    return r;
}

void settlePassedBars(TMainData &d, std::chrono::steady_clock::time_point deadline)
{
    TMainData::TNewBarSettling &settling = d.NewBarSettling;
    if (!d.NewBarUdpClient || steadyMs() < settling.QuietUntilMs)
        return;
    struct Work {
        std::string code, period;
        TTimeCode from;
    };
    thread_local std::vector<Work> work;
    work.clear();
    {
        TScopedLock lock(0);
        for (const auto &[key, pending] : settling.Pending)
            work.push_back({key.first, key.second, pending.From});
    }
    for (const Work &w : work) {
        if (std::chrono::steady_clock::now() >= deadline)
            break; // the rest waits for the next pass
        settling.Requests.fetch_add(1, std::memory_order_relaxed);
        const std::string reply = d.NewBarUdpClient->UdpGetText(barRequest(w.code, w.from.view(), w.period));
        if (reply.empty()) {
            // The server does not answer: none of the others is asked now, and a bar left
            // waiting through a few such passes is left to the next bulk reload.
            TScopedLock lock(0);
            for (auto it = settling.Pending.begin(); it != settling.Pending.end();)
                it = ++it->second.Misses >= TNewBarSettle::kMisses ? settling.Pending.erase(it) : std::next(it);
            settling.QuietUntilMs = steadyMs() + TNewBarSettle::kQuietMs;
            return;
        }
        {
            TScopedLock lock(0);
            settling.Pending.erase({w.code, w.period});
        }
        if (SettleBarsFromReply(d, w.code, w.period, w.from, replaceAll(reply, "_" + w.code, "")))
            settling.Settled.fetch_add(1, std::memory_order_relaxed);
    }
}

// SettleBarsFromReply's step on the series (under lock 0): true, with `changed` the oldest bar
// that changed, when a bar did.
bool settleSeries(TKSeries &s, std::string_view reply, const TTimeCode &from, double weight, TTimeCode &changed)
{
    if (s.RawTime.empty())
        return false;
    // The reply's bars from `from` on, oldest first; a line dated implausibly far ahead is no bar.
    const std::string latest = TPlausibleTimes().latestAfter(s.RawTime.back().view());
    thread_local std::vector<BarRow> got;
    got.clear();
    forEachLine(reply, [&](std::string_view line) {
        BarRow row;
        if (!parseBarRow(line, row) || row.time < from.view() || row.time > latest)
            return;
        if (got.empty() || row.time > got.back().time)
            got.push_back(row);
    });
    // The stored bar of that minute; the reply must start there and continue it.
    size_t at = s.size();
    while (at > 0 && s.RawTime[at - 1] >= from)
        --at;
    if (got.empty() || at == s.size() || s.RawTime[at] != from || got.front().time != from.view())
        return false;
    const BarRow &anchor = got.front();
    if (!BarJumpCheck(anchor.time, anchor.v[4], anchor.v[7], anchor.v[8], s.RawTime[at].view(), s.Close[at],
                      s.Value7[at], s.ExtraLargeMoney[at]))
        return false;
    // The stored bars from that minute on and the reply's, by time; the reply's where both hold one.
    thread_local TKSeries tail;
    tail.clear();
    for (size_t a = at, b = 0; a < s.size() || b < got.size();) {
        if (b < got.size() && (a == s.size() || got[b].time <= s.RawTime[a].view())) {
            if (a < s.size() && got[b].time == s.RawTime[a].view())
                ++a;
            appendBarRow(tail, got[b++], weight);
        } else {
            tail.appendFrom(s, a++);
        }
    }
    size_t same = 0;
    while (same < tail.size() && at + same < s.size() && s.sameBarAs(at + same, tail, same))
        ++same;
    if (same == tail.size() && at + same == s.size())
        return false; // the server's bars are those stored
    changed = tail.RawTime[same];
    while (s.size() > at + same)
        s.dropLast();
    for (size_t k = same; k < tail.size(); ++k)
        s.appendFrom(tail, k);
    return true;
}

} // namespace

bool SettleBarsFromReply(TMainData &d, const std::string &code, const std::string &period, const TTimeCode &from,
                         std::string_view reply)
{
    const double weight = WeightByCode(d, code);
    TScopedLock lock(0);
    auto c = d.BarStore.find(code);
    if (c == d.BarStore.end())
        return false;
    auto p = c->second.find(period);
    if (p == c->second.end())
        return false;
    TKSeries &s = p->second;
    TTimeCode changed;
    if (!settleSeries(s, reply, from, weight, changed))
        return false;
    if (s.RawTime.back() > changed)
        d.BarSeriesRewritten(s, changed);
    else
        d.BarSeriesChanged(s);
    return true;
}

bool MergeNewBarInto(TKSeries &s, std::string_view record, double weight)
{
    BarRow row;
    return parseBarRow(record, row) && mergeBarRow(s, row, weight, TPlausibleTimes()) == Merged::Changed;
}

void MergeNewBar(TMainData &d, std::string_view record, const std::string &code, const std::string &period)
{
    BarRow row;
    if (!parseBarRow(record, row))
        return;
    double weight = WeightByCode(d, code);
    // One lock section from the look at the newest bar to the write, so a bulk reload of the
    // same series can never be overwritten by a stale copy.
    TScopedLock lock(0);
    auto c = d.BarStore.find(code);
    if (c == d.BarStore.end())
        return;
    auto p = c->second.find(period);
    if (p == c->second.end())
        return;
    if (mergeBarRow(p->second, row, weight, TPlausibleTimes()) == Merged::Changed)
        d.BarSeriesChanged(p->second);
}

bool parseOsrRecord(std::string_view line, OsrRow &row)
{
    return parseOsrRow(line, row) && IsTimeCode(row.time);
}

bool MergeOsrRow(TOsrSeries &s, const OsrRow &row, double weight, std::string_view latest)
{
    if (row.time > latest)
        return false;
    if (!s.RawTime.empty()) {
        const std::string_view newest = s.RawTime.back();
        if (!OsrJumpCheck(row.time, row.v[1], row.v[2], row.v[7], row.v[9], newest, s.Value1.back(), s.Value2.back(),
                          s.Value7.back(), s.Value9.back()))
            return false;
        if (row.time == newest)
            s.dropLast();
    }
    appendOsrRow(s, row, weight);
    return true;
}

bool MergeOsrRow(TOsrSeries &s, const OsrRow &row, double weight)
{
    const std::string latest =
        TPlausibleTimes().latestAfter(s.RawTime.empty() ? std::string_view() : std::string_view(s.RawTime.back()));
    return MergeOsrRow(s, row, weight, latest);
}

void MergeNewOsrRecord(TMainData &d, std::string_view record, const std::string &code)
{
    OsrRow row;
    if (!parseOsrRecord(record, row))
        return;
    double weight = WeightByCode(d, code);
    TScopedLock lock(1);
    auto it = d.OsrStore.find(code);
    if (it == d.OsrStore.end() || it->second.RawTime.empty())
        return;
    MergeOsrRow(it->second, row, weight);
}
