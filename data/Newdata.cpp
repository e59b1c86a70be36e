#include "data/Newdata.h"

#include "common/Scopedlock.h"
#include "data/Bulkparsers.h"
#include "data/Datavalidator.h"
#include "common/Inflate.h"
#include "data/MainData.h"
#include "data/Refusals.h"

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

enum class Merged { Changed, Unchanged, DatedAhead };
Merged mergeBarRow(TKSeries &s, const BarRow &row, double weight, const TPlausibleTimes &times);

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
    };
    thread_local std::vector<Parsed> rows;
    rows.clear();
    std::string key;
    TRefusals refused; // logged once for the file, after the lock
    ForEachNewRecord(text, [&](std::string_view period, std::string_view code, std::string_view record) {
        Parsed p{period, code, record, {}, 0};
        if (!parseBarRow(record, p.row)) {
            noteRefusedLine(record, RowKind::Bar, refused);
            return;
        }
        key.assign(code);
        p.weight = WeightByCode(d, key);
        rows.push_back(p);
    });
    if (!rows.empty()) {
        const TPlausibleTimes times;
        // The periods of one contract come together: its period map is looked up once for them.
        std::string period;
        TScopedLock lock(0);
        TPeriodSeriesMap *periods = nullptr;
        std::string_view periodsOf;
        for (const Parsed &p : rows) {
            if (p.code != periodsOf || periodsOf.empty()) {
                key.assign(p.code);
                auto c = d.BarStore.find(key);
                periods = c == d.BarStore.end() ? nullptr : &c->second;
                periodsOf = p.code;
            }
            if (periods == nullptr)
                continue;
            period.assign(p.period);
            auto s = periods->find(period);
            if (s == periods->end())
                continue;
            const Merged m = mergeBarRow(s->second, p.row, p.weight, times);
            if (m == Merged::Changed)
                d.BarSeriesChanged(s->second);
            else if (m == Merged::DatedAhead)
                refused.add(p.record, kDatedAhead);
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
    ApplyNewBarText(d, fetchNewFile(d, "02___userdata___bc___bcnew_all.cps", "/userdata/bc/bcnew_all.cps"));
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
        return Merged::Unchanged;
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

} // namespace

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
    if (!parseOsrRow(line, row))
        return false;
    for (char c : row.time)
        if (c < '0' || c > '9')
            return false;
    return true;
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
