#include "data/Newdata.h"

#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "data/Bulkbounds.h"
#include "data/Bulkparsers.h"
#include "data/Datavalidator.h"
#include "common/Inflate.h"
#include "data/MainData.h"
#include "data/Refusals.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <unordered_map>

using namespace vtdata;

namespace {

// kind: the file's for its bounds (Bulkbounds.h: "bcnew" or "new_k").
std::string fetchNewFile(TMainData &d, const char *kind, const char *tcpRequest, const char *httpPath)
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
    auto text = vt::inflateBounded(*body, vtdata::HonestLimits(d, kind));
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
Merged mergeBarRow(TKSeries &s, const BarRow &row, double weight, std::string_view latest);
// What a reply did to a series: changed bars, found them the server's already, or did not fit it
// (no bar of the minute it was asked from, a jump away from it).
enum class Settled { Changed, Same, Unfit };
Settled settleSeries(TKSeries &s, std::string_view reply, const TTimeCode &from, double weight, TTimeCode &changed);

// One record of the file that parsed.
struct ParsedBar {
    std::string_view period, code, record; // into the file's text
    BarRow row;
    double weight;
};

// A series' bars asked of the server from a minute on, and the server's reply (its code marks
// removed; empty while not asked or not answered).
struct SettleWork {
    std::string code, period;
    TTimeCode from;
    std::string reply;
    bool answered = false;
    bool missed = false; // the server left a request of this pass unanswered
};

// The file's records that parse, each series' together in the file's order: a series merges as
// its lines would one by one (the panorama's copy takes them so), and its stored newest bar is
// told settled or passed once all of them are in. The buffers are kept per thread, so a pass
// allocates nothing once warm.
std::vector<ParsedBar> &parseNewBars(TMainData &d, std::string_view text, TRefusals &refused)
{
    thread_local std::vector<ParsedBar> rows;
    rows.clear();
    std::string key;
    ForEachNewRecord(text, [&](std::string_view period, std::string_view code, std::string_view record) {
        ParsedBar p{period, code, record, {}, 0};
        if (!parseBarRecord(record, p.row)) {
            noteRefusedLine(record, RowKind::Bar, refused);
            return;
        }
        key.assign(code);
        p.weight = WeightByCode(d, key);
        rows.push_back(p);
    });
    // A file lists each series' records together (the servers write contract by contract): told
    // by the runs' keys, which must all differ. Else the rows are put together, each series' in
    // the file's order.
    thread_local std::vector<uint64_t> runs;
    runs.clear();
    const std::hash<std::string_view> hash;
    for (size_t i = 0; i < rows.size(); ++i)
        if (i == 0 || rows[i].code != rows[i - 1].code || rows[i].period != rows[i - 1].period)
            runs.push_back(hash(rows[i].code) * 0x9E3779B97F4A7C15ull ^ hash(rows[i].period));
    std::sort(runs.begin(), runs.end());
    if (std::adjacent_find(runs.begin(), runs.end()) != runs.end())
        std::stable_sort(rows.begin(), rows.end(), [](const ParsedBar &a, const ParsedBar &b) {
            return a.code != b.code ? a.code < b.code : a.period < b.period;
        });
    return rows;
}

// Walks the rows a series at a time: fn(first, end, series or null) with [first, end) the rows of
// one code and period, under lock 0 (the caller's). The periods of one contract come together: its
// period map is looked up once for them (a series is never split: parseNewBars).
template <class Store, class Fn>
void forEachSeriesOf(Store &store, const std::vector<ParsedBar> &rows, Fn &&fn)
{
    VT_ASSERT_LOCK_HELD(0);
    std::string key, period;
    decltype(&store.begin()->second) periods = nullptr;
    std::string_view periodsOf;
    for (size_t i = 0, next = 0; i < rows.size(); i = next) {
        next = i + 1;
        while (next < rows.size() && rows[next].code == rows[i].code && rows[next].period == rows[i].period)
            ++next;
        if (rows[i].code != periodsOf || periodsOf.empty()) {
            key.assign(rows[i].code);
            auto c = store.find(key);
            periods = c == store.end() ? nullptr : &c->second;
            periodsOf = rows[i].code;
        }
        decltype(&periods->begin()->second) series = nullptr;
        if (periods) {
            period.assign(rows[i].period);
            if (auto found = periods->find(period); found != periods->end() && !found->second.RawTime.empty())
                series = &found->second; // a series without bars is not started here
        }
        fn(i, next, series);
    }
}

// Under lock 0, reading only: the series to ask the server for, each from its oldest bar that a
// newer one passed unsettled: those left pending by earlier files, and those whose stored newest
// bar a newer record of this file passes while no record of its minute comes before that one
// (the file cannot settle it).
void passedSeries(const TMainData &d, const std::vector<ParsedBar> &rows, std::vector<SettleWork> &work)
{
    VT_ASSERT_LOCK_HELD(0);
    std::map<std::pair<std::string_view, std::string_view>, TTimeCode> from;
    for (const auto &[key, pending] : d.NewBarSettling.Pending)
        from[{key.first, key.second}] = pending.From;
    const TPlausibleTimes times;
    forEachSeriesOf(d.BarStore, rows, [&](size_t first, size_t end, const TKSeries *s) {
        if (!s)
            return;
        const std::string_view newest = s->RawTime.back().view();
        for (size_t k = first; k < end; ++k) {
            const std::string_view t = rows[k].row.time;
            if (t == newest)
                return; // the file brings it before any newer bar
            if (t > newest && !(t > times.latestAfter(newest))) {
                auto [at, added] = from.try_emplace({rows[k].code, rows[k].period}, TTimeCode(newest));
                if (!added && TTimeCode(newest) < at->second)
                    at->second = TTimeCode(newest);
                return;
            }
        }
    });
    work.clear();
    for (const auto &[key, minute] : from)
        work.push_back({std::string(key.first), std::string(key.second), minute, {}, false});
}

// Asks the server for each series of the work until the deadline, over NewBarUdpClient. The first
// request that goes unanswered ends the asking: the bars left waiting age, and none is asked for
// a while.
void askServer(TMainData &d, std::vector<SettleWork> &work, std::chrono::steady_clock::time_point deadline);

// Under one lock-0 section: the file's records merged series by series, and each answered reply's
// bars written into its series in the same section, so no reader sees a newer bar beside the one
// it passed as it stood. A series the file passed and no reply settled is left pending.
void writeNewBars(TMainData &d, const std::vector<ParsedBar> &rows, std::vector<SettleWork> &work, TRefusals &refused);

} // namespace

void ApplyNewBarText(TMainData &d, std::string_view text)
{
    TRefusals refused; // logged once for the file, after the lock
    std::vector<ParsedBar> &rows = parseNewBars(d, text, refused);
    std::vector<SettleWork> none;
    writeNewBars(d, rows, none, refused);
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
    const std::string text = fetchNewFile(d, "bcnew", "02___userdata___bc___bcnew_all.cps", "/userdata/bc/bcnew_all.cps");
    TRefusals refused;
    std::vector<ParsedBar> &rows = parseNewBars(d, text, refused);
    // Parsed and asked outside the lock: the store is read to see what the file passes, the
    // server is asked for it, and then both are written in one section.
    thread_local std::vector<SettleWork> work;
    {
        TScopedLock lock(0);
        passedSeries(d, rows, work);
    }
    askServer(d, work, start + kSettleBudget);
    writeNewBars(d, rows, work, refused);
    logRefusals("<main - BC_New_Data>", "bcnew_all.cps", refused, text);
}

void BC_NewK_Data(TMainData &d)
{
    ApplyNewOsrText(d, fetchNewFile(d, "new_k", "02___userdata___osr___new_k.cps", "/userdata/osr/new_k.cps"));
}

namespace {

// The newest bar is replaced by a record of its own time code, a later record is appended, an
// older one, one that jumps or one dated implausibly far ahead is dropped; a series without bars
// is not started here.
Merged mergeBarRow(TKSeries &s, const BarRow &row, double weight, std::string_view latest)
{
    if (s.RawTime.empty())
        return Merged::Unchanged;
    const std::string_view newest = s.RawTime.back();
    // The feed repeats a quiet contract's running bar unchanged: that is no change, so readers
    // that skip unmoved series skip it (it would pass the jump check and rewrite the same values).
    if (row.time == newest && newestBarEquals(s, row, weight))
        return Merged::Same;
    if (row.time > latest)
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
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The bar request of the K-line views for a contract's bars of a period from a minute on.
std::string barRequest(const std::string &code, std::string_view from, const std::string &period)
{
    std::string r = "KCODE_MIN__";
    r.append(code).append("__").append(from.substr(0, 6)).append("__1000__").append(from.substr(6, 4));
    r.append("__userdata//").append(period).append("//").append(code).append(".min__other");
    return r;
}

void askServer(TMainData &d, std::vector<SettleWork> &work, std::chrono::steady_clock::time_point deadline)
{
    TMainData::TNewBarSettling &settling = d.NewBarSettling;
    if (work.empty() || !d.NewBarUdpClient || steadyMs() < settling.QuietUntilMs)
        return;
    for (SettleWork &w : work) {
        if (std::chrono::steady_clock::now() >= deadline)
            return; // the rest waits for the next pass
        settling.Requests.fetch_add(1, std::memory_order_relaxed);
        std::string reply = d.NewBarUdpClient->UdpGetText(barRequest(w.code, w.from.view(), w.period));
        if (reply.empty()) {
            // The server does not answer: none of the others is asked now (and a bar left
            // waiting through a few such passes is left to the next bulk reload).
            for (SettleWork &other : work)
                other.missed = !other.answered;
            settling.QuietUntilMs = steadyMs() + TNewBarSettle::kQuietMs;
            return;
        }
        w.reply = replaceAll(reply, "_" + w.code, "");
        w.answered = true;
    }
}

// Writes an answered reply into its series (under lock 0); when bars changed, `oldest` is then the
// oldest that did unless an older change came before.
Settled writeReply(TMainData &d, TKSeries &s, const SettleWork &w, TTimeCode &oldest)
{
    TTimeCode changed;
    const Settled done = settleSeries(s, w.reply, w.from, WeightByCode(d, w.code), changed);
    if (done != Settled::Changed)
        return done;
    d.NewBarSettling.Settled.fetch_add(1, std::memory_order_relaxed);
    if (oldest.empty() || changed < oldest)
        oldest = changed;
    return done;
}

// A series' writes of one pass told to its readers at once: as rewritten from its oldest changed
// bar when that is not its newest.
void stampWrites(TMainData &d, TKSeries &s, const TTimeCode &oldest)
{
    if (oldest.empty())
        return;
    if (s.RawTime.back() > oldest)
        d.BarSeriesRewritten(s, oldest);
    else
        d.BarSeriesChanged(s);
}

void writeNewBars(TMainData &d, const std::vector<ParsedBar> &rows, std::vector<SettleWork> &work, TRefusals &refused)
{
    if (rows.empty() && work.empty())
        return;
    const TPlausibleTimes times;
    TMainData::TNewBarSettling &settling = d.NewBarSettling;
    // The work is in (code, period) order.
    const auto replyFor = [&](std::string_view code, std::string_view period) -> SettleWork * {
        using Key = std::pair<std::string_view, std::string_view>;
        const auto at = std::lower_bound(work.begin(), work.end(), Key(code, period),
                                         [](const SettleWork &w, const Key &k) { return Key(w.code, w.period) < k; });
        return at != work.end() && at->code == code && at->period == period ? &*at : nullptr;
    };
    // A bar that waits: kept pending from its oldest minute, one miss more when the server left
    // this pass's asking unanswered.
    const auto keepPending = [&](const std::pair<std::string, std::string> &key, const TTimeCode &from, bool missed) {
        auto [pending, added] = settling.Pending.try_emplace(key, TMainData::TPendingSettle{from});
        if (!added && from < pending->second.From)
            pending->second.From = from;
        pending->second.Misses += missed;
    };
    TScopedLock lock(0);
    std::vector<bool> handled(work.size(), false);
    forEachSeriesOf(d.BarStore, rows, [&](size_t first, size_t end, TKSeries *s) {
        if (!s)
            return;
        const TTimeCode was = s->RawTime.back();
        // Every record is measured against the series as it stood before the file: records a few
        // weeks apart each would otherwise walk it months ahead.
        const std::string latest = times.latestAfter(was.view());
        bool carried = false; // the file holds the stored newest bar as it now stands
        TTimeCode oldest;
        for (size_t k = first; k < end; ++k) {
            const Merged m = mergeBarRow(*s, rows[k].row, rows[k].weight, latest);
            if (m == Merged::DatedAhead)
                refused.add(rows[k].record, kDatedAhead);
            if ((m == Merged::Changed || m == Merged::Same) && rows[k].row.time == was.view())
                carried = true;
            if (m == Merged::Changed && oldest.empty())
                oldest = TTimeCode(rows[k].row.time);
        }
        SettleWork *w = work.empty() ? nullptr : replyFor(rows[first].code, rows[first].period);
        if (w)
            handled[size_t(w - work.data())] = true;
        const bool passed = s->RawTime.back() != was && !carried;
        std::pair<std::string, std::string> key;
        if (w || passed)
            key = {std::string(rows[first].code), std::string(rows[first].period)};
        if (w && w->answered) {
            settling.Pending.erase(key);
            // A reply that no longer fits (a bulk reload replaced the series while the server was
            // asked) leaves the bar this file passed to a later pass.
            if (writeReply(d, *s, *w, oldest) == Settled::Unfit && passed)
                keepPending(key, was, false);
        } else if (passed) {
            // A newer bar passed the stored newest before the file settled it, and the server was
            // not asked or did not answer: it is asked on a later pass, from that bar on.
            keepPending(key, was, w && w->missed);
        } else if (w) {
            keepPending(key, w->from, w->missed); // a bar an earlier file passed still waits
        }
        // A bar replaced and a newer one after it: the readers that took the replaced one as it
        // stood hear that bars before the newest moved.
        stampWrites(d, *s, oldest);
    });
    // The series the file did not bring (left pending by an earlier file).
    for (size_t i = 0; i < work.size(); ++i) {
        if (handled[i])
            continue;
        if (!work[i].answered) {
            keepPending({work[i].code, work[i].period}, work[i].from, work[i].missed);
            continue;
        }
        settling.Pending.erase({work[i].code, work[i].period});
        auto c = d.BarStore.find(work[i].code);
        if (c == d.BarStore.end())
            continue;
        auto p = c->second.find(work[i].period);
        if (p == c->second.end())
            continue;
        TTimeCode oldest;
        if (writeReply(d, p->second, work[i], oldest) == Settled::Changed)
            stampWrites(d, p->second, oldest);
    }
    for (auto it = settling.Pending.begin(); it != settling.Pending.end();)
        it = it->second.Misses >= TNewBarSettle::kMisses ? settling.Pending.erase(it) : std::next(it);
}

// SettleBarsFromReply's step on the series (under lock 0): `changed` takes the oldest bar that
// changed, when one did.
Settled settleSeries(TKSeries &s, std::string_view reply, const TTimeCode &from, double weight, TTimeCode &changed)
{
    VT_ASSERT_LOCK_HELD(0);
    if (s.RawTime.empty())
        return Settled::Unfit;
    // The reply's bars from `from` on, oldest first; a line dated implausibly far ahead is no bar.
    const std::string latest = TPlausibleTimes().latestAfter(s.RawTime.back().view());
    thread_local std::vector<BarRow> got;
    got.clear();
    forEachLine(reply, [&](std::string_view line) {
        BarRow row;
        if (!parseBarRecord(line, row) || row.time < from.view() || row.time > latest)
            return;
        if (got.empty() || row.time > got.back().time)
            got.push_back(row);
    });
    // The stored bar of that minute; the reply must start there and continue it.
    size_t at = s.size();
    while (at > 0 && s.RawTime[at - 1] >= from)
        --at;
    if (got.empty() || at == s.size() || s.RawTime[at] != from || got.front().time != from.view())
        return Settled::Unfit;
    const BarRow &anchor = got.front();
    if (!BarJumpCheck(anchor.time, anchor.v[4], anchor.v[7], anchor.v[8], s.RawTime[at].view(), s.Close[at],
                      s.Value7[at], s.ExtraLargeMoney[at]))
        return Settled::Unfit;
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
        return Settled::Same; // the server's bars are those stored
    changed = tail.RawTime[same];
    while (s.size() > at + same)
        s.dropLast();
    for (size_t k = same; k < tail.size(); ++k)
        s.appendFrom(tail, k);
    return Settled::Changed;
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
    TTimeCode changed;
    if (settleSeries(p->second, reply, from, weight, changed) != Settled::Changed)
        return false;
    stampWrites(d, p->second, changed);
    return true;
}

bool MergeNewBarInto(TKSeries &s, std::string_view record, double weight, std::string_view latest)
{
    BarRow row;
    return parseBarRecord(record, row) && mergeBarRow(s, row, weight, latest) == Merged::Changed;
}

bool MergeNewBarInto(TKSeries &s, std::string_view record, double weight)
{
    if (s.RawTime.empty())
        return false;
    return MergeNewBarInto(s, record, weight, TPlausibleTimes().latestAfter(s.RawTime.back().view()));
}

void MergeNewBar(TMainData &d, std::string_view record, const std::string &code, const std::string &period)
{
    BarRow row;
    if (!parseBarRecord(record, row))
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
    if (p->second.RawTime.empty())
        return;
    const std::string latest = TPlausibleTimes().latestAfter(p->second.RawTime.back().view());
    if (mergeBarRow(p->second, row, weight, latest) == Merged::Changed)
        d.BarSeriesChanged(p->second);
}

bool parseBarRecord(std::string_view line, BarRow &row)
{
    return parseBarRow(line, row) && IsTimeCode(row.time);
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
    const std::string latest = TPlausibleTimes().latestAfter(s.RawTime.empty() ? std::string_view()
                                                                               : std::string_view(s.RawTime.back()));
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
