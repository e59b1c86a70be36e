#include "data/Newdata.h"

#include "common/Commfun.h"
#include "common/Scopedlock.h"
#include "data/Bulkbounds.h"
#include "data/Bulkparsers.h"
#include "data/Datavalidator.h"
#include "common/Inflate.h"
#include "data/Feedclock.h"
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

// What a bar of a series may be: on its period's grid (no grid without a period), within the
// calendar's limit, and dated no later than `latest`: one bar of its period past the feed's
// minute (the calendar's limit while the feed has shown no minute).
struct BarBound {
    std::string_view period;
    std::string calendar, latest;
};

BarBound barBound(const TMainData &d, std::string_view period, std::string_view newest, const TPlausibleTimes &times)
{
    BarBound b{period, times.latestAfter(newest), {}};
    b.latest = d.FeedClock.LatestFor(period, b.calendar);
    return b;
}

// Why a bar of that time may not join a series (null: it may).
const char *barFault(const BarBound &b, std::string_view time)
{
    if (!b.period.empty() && !OnPeriodGrid(time, b.period))
        return kOffGrid;
    if (time > b.calendar)
        return kDatedAhead;
    if (time > b.latest)
        return kPastFeed;
    return nullptr;
}

// What the log line of a file's or a reply's refusals adds: the feed's minute, when a line was
// measured against it.
std::string feedNote(const TMainData &d, const TRefusals &refused)
{
    for (size_t i = 0; i < refused.causeCount; ++i)
        if (refused.causes[i].reason == kPastFeed)
            return "the feed's minute " + d.FeedClock.Minute();
    return {};
}

// Same: the record is the newest bar as stored. Unchanged: older, a jump, or no bars. Refused:
// off its period's grid or dated too far ahead (why says which).
enum class Merged { Changed, Same, Unchanged, Refused };
Merged mergeBarRow(TKSeries &s, const BarRow &row, double weight, const BarBound &bound, const char *&why);
// What a reply did to a series: changed bars, found them the server's already, or did not fit it
// (no bar of the minute it was asked from, a jump away from it).
enum class Settled { Changed, Same, Unfit };
Settled settleSeries(TKSeries &s, std::string_view reply, const TTimeCode &from, const TTimeCode &through,
                     double weight, const BarBound &bound, TTimeCode &changed, TRefusals &refused);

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
    TTimeCode from, through; // the oldest and the newest bar passed unsettled
    bool shown = false;      // a view shows the series
    std::string reply;
    bool answered = false;
    bool missed = false; // the server left a request of this pass unanswered
    TRefusals refused;   // the reply's lines refused, logged once the lock is let go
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
            if (auto found = periods->find(period); found != periods->end() && !found->second.RawTime().empty())
                series = &found->second; // a series without bars is not started here
        }
        fn(i, next, series);
    }
}

// Under lock 0: each contract's newest 1-minute bar in the store, the minutes the feed's clock
// starts from while no file has moved it.
void addStoreMinutes(const TMainData &d, TFeedMinutes &minutes)
{
    VT_ASSERT_LOCK_HELD(0);
    static const std::string kMin1 = "min1";
    for (const auto &[code, periods] : d.BarStore)
        if (const auto p = periods.find(kMin1); p != periods.end() && !p->second.RawTime().empty())
            minutes.Add(code, kMin1, p->second.RawTime().back().view());
}

// Under lock 0: the feed's clock moved on by the minutes the file's records show the market at
// (those on their grids, within the calendar); while it knows none yet, first by the store's
// (each contract's newest minute bar, as the loads left them).
void observeFeed(TMainData &d, const std::vector<ParsedBar> &rows)
{
    VT_ASSERT_LOCK_HELD(0);
    if (!d.FeedClock.Known()) {
        TFeedMinutes stored(d.FeedClock);
        addStoreMinutes(d, stored);
        d.FeedClock.Observe(stored);
    }
    const std::string calendar = TPlausibleTimes().latestAfter(d.FeedClock.Minute());
    TFeedMinutes file(d.FeedClock);
    for (const ParsedBar &p : rows)
        if (p.row.time <= std::string_view(calendar) && OnPeriodGrid(p.row.time, p.period))
            file.Add(p.code, p.period, p.row.time);
    d.FeedClock.Observe(file);
}

// Under lock 0, reading only: the series to ask the server for, each from its oldest bar that a
// newer one passed unsettled to its newest such bar: those left pending by earlier files, and
// those whose stored newest bar a newer record of this file passes while no record of its minute
// comes before that one (the file cannot settle it).
void passedSeries(const TMainData &d, const std::vector<ParsedBar> &rows, std::vector<SettleWork> &work)
{
    VT_ASSERT_LOCK_HELD(0);
    std::map<std::pair<std::string_view, std::string_view>, std::pair<TTimeCode, TTimeCode>> passed;
    for (const auto &[key, pending] : d.NewBarSettling.Pending)
        passed[{key.first, key.second}] = {pending.From, pending.Through};
    const TPlausibleTimes times;
    forEachSeriesOf(d.BarStore, rows, [&](size_t first, size_t end, const TKSeries *s) {
        if (!s)
            return;
        const std::string_view newest = s->RawTime().back().view();
        const BarBound bound = barBound(d, rows[first].period, newest, times);
        for (size_t k = first; k < end; ++k) {
            const std::string_view t = rows[k].row.time;
            if (t == newest)
                return; // the file brings it before any newer bar
            if (t > newest && !barFault(bound, t)) {
                const TTimeCode bar(newest);
                auto [at, added] = passed.try_emplace({rows[k].code, rows[k].period}, bar, bar);
                if (!added) {
                    at->second.first = std::min(at->second.first, bar);
                    at->second.second = std::max(at->second.second, bar);
                }
                return;
            }
        }
    });
    work.clear();
    for (const auto &[key, bars] : passed) {
        SettleWork &w = work.emplace_back();
        w.code = key.first;
        w.period = key.second;
        w.from = bars.first;
        w.through = bars.second;
    }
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

std::string FeedMinute(const TMainData &d)
{
    if (d.FeedClock.Known())
        return d.FeedClock.Minute();
    // Where the first file would start the clock, read on a clock of its own: this one moves only
    // by what the feed brings.
    TFeedClock fromStore;
    TFeedMinutes stored(fromStore);
    {
        TScopedLock lock(0);
        addStoreMinutes(d, stored);
    }
    fromStore.Observe(stored);
    return fromStore.Minute();
}

void ApplyNewBarText(TMainData &d, std::string_view text)
{
    TRefusals refused; // logged once for the file, after the lock
    std::vector<ParsedBar> &rows = parseNewBars(d, text, refused);
    {
        TScopedLock lock(0);
        observeFeed(d, rows);
    }
    std::vector<SettleWork> none;
    writeNewBars(d, rows, none, refused);
    logRefusals("<main - BC_New_Data>", "bcnew_all.cps", refused, text, feedNote(d, refused));
}

void ApplyNewOsrText(TMainData &d, std::string_view text)
{
    const TPlausibleTimes times;
    TRefusals refused;
    // The file's records that parse, and the minutes they show the market at (within the
    // calendar): the feed's clock moves on by them before any is merged.
    struct ParsedOsr {
        std::string_view code, record;
        OsrRow row;
    };
    thread_local std::vector<ParsedOsr> rows;
    rows.clear();
    TFeedMinutes minutes(d.FeedClock);
    const std::string calendar = times.latestAfter(d.FeedClock.Minute());
    ForEachNewRecord(text, [&](std::string_view, std::string_view code, std::string_view record) {
        ParsedOsr p{code, record, {}};
        if (!parseOsrRecord(record, p.row)) {
            noteRefusedLine(record, RowKind::Osr, refused);
            return;
        }
        if (p.row.time <= std::string_view(calendar))
            minutes.Add(code, "min1", p.row.time);
        rows.push_back(p);
    });
    d.FeedClock.Observe(minutes);
    std::string key;
    // Each series' limit as it stood before this file, taken at its first record.
    std::unordered_map<std::string, std::string> limits;
    for (const ParsedOsr &p : rows) {
        key.assign(p.code);
        const double weight = WeightByCode(d, key);
        TScopedLock lock(1);
        auto it = d.OsrStore.find(key);
        if (it == d.OsrStore.end() || it->second.RawTime().empty())
            continue;
        const auto [limit, first] = limits.try_emplace(key);
        if (first)
            limit->second = times.latestAfter(it->second.RawTime().back());
        // A record of a minute is the minute's bar of the Ostrel series: one minute past the feed's.
        const std::string latest = d.FeedClock.LatestFor("min1", limit->second);
        if (p.row.time > std::string_view(latest))
            refused.add(p.record, p.row.time > std::string_view(limit->second) ? kDatedAhead : kPastFeed);
        else
            MergeOsrRow(it->second, p.row, weight, latest);
    }
    logRefusals("<main - BC_NewK_Data>", "new_k.cps", refused, text, feedNote(d, refused));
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
        observeFeed(d, rows);
        passedSeries(d, rows, work);
    }
    askServer(d, work, start + kSettleBudget);
    writeNewBars(d, rows, work, refused);
    logRefusals("<main - BC_New_Data>", "bcnew_all.cps", refused, text, feedNote(d, refused));
    for (const SettleWork &w : work)
        logRefusals("<main - BC_New_Data>", "KCODE_MIN__ " + w.code + " " + w.period, w.refused, w.reply,
                    feedNote(d, w.refused));
}

void BC_NewK_Data(TMainData &d)
{
    ApplyNewOsrText(d, fetchNewFile(d, "new_k", "02___userdata___osr___new_k.cps", "/userdata/osr/new_k.cps"));
}

namespace {

// The newest bar is replaced by a record of its own time code, a later record is appended, an
// older one or one that jumps is dropped, and one off its period's grid or dated past its bound is
// refused; a series without bars is not started here.
Merged mergeBarRow(TKSeries &s, const BarRow &row, double weight, const BarBound &bound, const char *&why)
{
    if (s.RawTime().empty())
        return Merged::Unchanged;
    const std::string_view newest = s.RawTime().back();
    // The feed repeats a quiet contract's running bar unchanged: that is no change, so readers
    // that skip unmoved series skip it (it would pass the jump check and rewrite the same values).
    if (row.time == newest && newestBarEquals(s, row, weight))
        return Merged::Same;
    if ((why = barFault(bound, row.time)))
        return Merged::Refused;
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
    // The series on screen first; then, a few a pass, the rest of the store, those waiting longest
    // first. The work stays in (code, period) order for the write.
    thread_local std::vector<size_t> order;
    order.clear();
    for (size_t i = 0; i < work.size(); ++i) {
        work[i].shown = d.SeriesOnScreen.Shown(work[i].code, work[i].period);
        order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (work[a].shown != work[b].shown)
            return work[a].shown;
        return !work[a].shown && work[a].from < work[b].from;
    });
    int unshown = 0;
    for (const size_t i : order) {
        SettleWork &w = work[i];
        if (!w.shown && ++unshown > TNewBarSettle::kUnshownPerPass)
            return; // the rest waits for a later pass, or for the next reload of its period
        // Every wait ends within the pass's budget; too little of it left waits for the next pass.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left < TNewBarSettle::kLeastWaitMs)
            return;
        const bool cut = left < std::min<int64_t>(d.NewBarUdpClient->TimeoutMs, TNewBarSettle::kSilentMs);
        settling.Requests.fetch_add(1, std::memory_order_relaxed);
        std::string reply = d.NewBarUdpClient->UdpGetText(barRequest(w.code, w.from.view(), w.period), int(left));
        if (reply.empty()) {
            if (cut)
                return; // the budget ended a short wait, not the server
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
Settled writeReply(TMainData &d, TKSeries &s, SettleWork &w, TTimeCode &oldest)
{
    TTimeCode changed;
    const BarBound bound = barBound(d, w.period, s.RawTime().empty() ? std::string_view() : s.RawTime().back().view(),
                                    TPlausibleTimes());
    const Settled done = settleSeries(s, w.reply, w.from, w.through, WeightByCode(d, w.code), bound, changed, w.refused);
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
    if (s.RawTime().back() > oldest)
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
    // Bars that wait: kept pending from the oldest to the newest passed, one miss more when the
    // server left this pass's asking unanswered.
    const auto keepPending = [&](const std::pair<std::string, std::string> &key, const TTimeCode &from,
                                 const TTimeCode &through, bool missed) {
        auto [pending, added] = settling.Pending.try_emplace(key, TMainData::TPendingSettle{from, through});
        if (!added) {
            pending->second.From = std::min(pending->second.From, from);
            pending->second.Through = std::max(pending->second.Through, through);
        }
        pending->second.Misses += missed;
    };
    TScopedLock lock(0);
    std::vector<bool> handled(work.size(), false);
    forEachSeriesOf(d.BarStore, rows, [&](size_t first, size_t end, TKSeries *s) {
        if (!s)
            return;
        const TTimeCode was = s->RawTime().back();
        // Every record is measured against the series as it stood before the file: records a few
        // weeks apart each would otherwise walk it months ahead.
        const BarBound bound = barBound(d, rows[first].period, was.view(), times);
        bool carried = false; // the file holds the stored newest bar as it now stands
        TTimeCode oldest;
        for (size_t k = first; k < end; ++k) {
            const char *why = nullptr;
            const Merged m = mergeBarRow(*s, rows[k].row, rows[k].weight, bound, why);
            if (m == Merged::Refused)
                refused.add(rows[k].record, why);
            if ((m == Merged::Changed || m == Merged::Same) && rows[k].row.time == was.view())
                carried = true;
            if (m == Merged::Changed && oldest.empty())
                oldest = TTimeCode(rows[k].row.time);
        }
        SettleWork *w = work.empty() ? nullptr : replyFor(rows[first].code, rows[first].period);
        if (w)
            handled[size_t(w - work.data())] = true;
        const bool passed = s->RawTime().back() != was && !carried;
        std::pair<std::string, std::string> key;
        if (w || passed)
            key = {std::string(rows[first].code), std::string(rows[first].period)};
        if (w && w->answered) {
            settling.Pending.erase(key);
            // A reply that no longer fits (a bulk reload replaced the series while the server was
            // asked) leaves the bar this file passed to a later pass.
            if (writeReply(d, *s, *w, oldest) == Settled::Unfit && passed)
                keepPending(key, was, was, false);
        } else if (passed) {
            // A newer bar passed the stored newest before the file settled it, and the server was
            // not asked or did not answer: it is asked on a later pass, from that bar on.
            if (w)
                keepPending(key, w->from, w->through, w->missed);
            keepPending(key, was, was, false);
        } else if (w) {
            keepPending(key, w->from, w->through, w->missed); // bars an earlier file passed still wait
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
            keepPending({work[i].code, work[i].period}, work[i].from, work[i].through, work[i].missed);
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
Settled settleSeries(TKSeries &s, std::string_view reply, const TTimeCode &from, const TTimeCode &through,
                     double weight, const BarBound &bound, TTimeCode &changed, TRefusals &refused)
{
    VT_ASSERT_LOCK_HELD(0);
    if (s.RawTime().empty())
        return Settled::Unfit;
    // What was asked: the bars passed unsettled, from `from` to `through`, and the minutes the
    // store lacks up to the bar after them (the stored bars from there on are the files'). A line
    // off its period's grid or dated past the bound is refused.
    const auto after = std::upper_bound(s.RawTime().begin(), s.RawTime().end(), through);
    const std::string end = after == s.RawTime().end() ? std::string() : after->str();
    const std::string newest = s.RawTime().back().str();
    thread_local std::vector<BarRow> got;
    got.clear();
    forEachLine(reply, [&](std::string_view line) {
        BarRow row;
        if (!parseBarRecord(line, row)) {
            noteRefusedLine(line, RowKind::Bar, refused);
            return;
        }
        if (row.time < from.view())
            return;
        if (const char *why = barFault(bound, row.time)) {
            refused.add(line, why);
            return;
        }
        if (end.empty() ? row.time > std::string_view(newest) : row.time >= std::string_view(end))
            return; // not asked: the files bring it
        if (got.empty() || row.time > got.back().time)
            got.push_back(row);
    });
    // The stored bar of that minute; the reply must start there and continue it.
    size_t at = s.size();
    while (at > 0 && s.RawTime()[at - 1] >= from)
        --at;
    if (got.empty() || at == s.size() || s.RawTime()[at] != from || got.front().time != from.view())
        return Settled::Unfit;
    const BarRow &anchor = got.front();
    if (!BarJumpCheck(anchor.time, anchor.v[4], anchor.v[7], anchor.v[8], s.RawTime()[at].view(), s.Close[at],
                      s.Value7[at], s.ExtraLargeMoney[at]))
        return Settled::Unfit;
    // The stored bars from that minute on and the reply's, by time; the reply's where both hold one.
    thread_local TKSeries tail;
    tail.clear();
    for (size_t a = at, b = 0; a < s.size() || b < got.size();) {
        if (b < got.size() && (a == s.size() || got[b].time <= s.RawTime()[a].view())) {
            if (a < s.size() && got[b].time == s.RawTime()[a].view())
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
    changed = tail.RawTime()[same];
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
    return SettleBarsFromReply(d, code, period, from, from, reply);
}

bool SettleBarsFromReply(TMainData &d, const std::string &code, const std::string &period, const TTimeCode &from,
                         const TTimeCode &through, std::string_view reply)
{
    const double weight = WeightByCode(d, code);
    TRefusals refused;
    bool done = false;
    {
        TScopedLock lock(0);
        TKSeries *s = nullptr;
        if (auto c = d.BarStore.find(code); c != d.BarStore.end())
            if (auto p = c->second.find(period); p != c->second.end() && !p->second.RawTime().empty())
                s = &p->second;
        TTimeCode changed;
        if (s && settleSeries(*s, reply, from, through, weight,
                              barBound(d, period, s->RawTime().back().view(), TPlausibleTimes()), changed,
                              refused) == Settled::Changed) {
            stampWrites(d, *s, changed);
            done = true;
        }
    }
    logRefusals("<main - BC_New_Data>", "KCODE_MIN__ " + code + " " + period, refused, reply, feedNote(d, refused));
    return done;
}

bool MergeNewBarInto(TKSeries &s, std::string_view record, double weight, std::string_view latest, std::string_view period)
{
    BarRow row;
    const char *why = nullptr;
    return parseBarRecord(record, row) &&
           mergeBarRow(s, row, weight, BarBound{period, std::string(latest), std::string(latest)}, why) == Merged::Changed;
}

bool MergeNewBarInto(TKSeries &s, std::string_view record, double weight, std::string_view latest)
{
    return MergeNewBarInto(s, record, weight, latest, {});
}

bool MergeNewBarInto(TKSeries &s, std::string_view record, double weight)
{
    if (s.RawTime().empty())
        return false;
    return MergeNewBarInto(s, record, weight, TPlausibleTimes().latestAfter(s.RawTime().back().view()));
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
    if (p->second.RawTime().empty())
        return;
    const BarBound bound = barBound(d, period, p->second.RawTime().back().view(), TPlausibleTimes());
    const char *why = nullptr;
    if (mergeBarRow(p->second, row, weight, bound, why) == Merged::Changed)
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
    if (!s.RawTime().empty()) {
        const std::string_view newest = s.RawTime().back();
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
    const std::string latest = TPlausibleTimes().latestAfter(s.RawTime().empty() ? std::string_view()
                                                                                 : std::string_view(s.RawTime().back()));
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
    if (it == d.OsrStore.end() || it->second.RawTime().empty())
        return;
    MergeOsrRow(it->second, row, weight,
                d.FeedClock.LatestFor("min1", TPlausibleTimes().latestAfter(it->second.RawTime().back().view())));
}

void TMainData::TSeriesOnScreen::Showing(const std::string &code, const std::string &period) const
{
    const int64_t now = TFeedHealth::SteadyMs();
    std::lock_guard<std::mutex> guard(lock_);
    marks_[{code, period}] = now;
    // Marks no view renews go: the map holds what is on screen, not every series ever shown.
    if (marks_.size() > 256)
        std::erase_if(marks_, [now](const auto &m) { return now - m.second > kShownMs; });
}

bool TMainData::TSeriesOnScreen::Shown(const std::string &code, const std::string &period) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = marks_.find({code, period});
    return it != marks_.end() && TFeedHealth::SteadyMs() - it->second <= kShownMs;
}
