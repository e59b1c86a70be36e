#include "data/Bulkparsers.h"

#include "common/Scopedlock.h"
#include "data/Datavalidator.h"
#include "data/MainData.h"
#include "data/Statsdays.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace vtdata {

void splitLines(std::string_view text, LineList &out)
{
    out.clear();
    forEachLine(text, [&](std::string_view line) { out.push_back(line); });
}

void cutBlocks(std::string_view text, const std::function<void(const std::string &code, const LineList &lines)> &onBlock)
{
    LineList pending;
    std::string code;
    // Code lines are rare (one in a thousand): the next mark is looked for once, not in every line.
    size_t mark = text.find("{{}}");
    forEachLine(text, [&](std::string_view line) {
        if (mark < size_t(line.data() + line.size() - text.data())) {
            mark = text.find("{{}}", size_t(line.data() + line.size() - text.data()));
            code = removeAll(line, "{{}}");
            if ((code.size() == 5 || code.size() == 6) && !pending.empty())
                onBlock(code, pending);
            pending.clear();
        } else if (line.size() > 10) {
            pending.push_back(line);
        }
    });
}

namespace {

// A row's numbers go to their columns by index: a block's columns are grown for all its lines at
// once and cut to the rows kept afterwards, so the hot loop checks no capacity per value (eleven
// push_backs a bar cost more than the row's conversion). The times are appended: a validated
// time code is always 10 bytes, a constant length that lets the copy inline.
template <class T>
T *lastOf(std::vector<T> &column, size_t n)
{
    return column.data() + column.size() - n;
}

// Calls fn on every number column of s (a TKSeries or a TOsrSeries) that holds an entry a row,
// in the series' own list: the weight, one value for the whole block, is written apart.
template <class Series, class Fn>
void eachNumberColumn(Series &s, Fn &&fn)
{
    Series::eachColumn([&](auto column, auto...) {
        using Column = decltype(s.*column);
        if constexpr (!kIsTimeColumn<Column> && !kIsRawTimeColumn<Column> && !kIsUniformColumn<Column>)
            fn(s.*column);
    });
}

struct BarColumns {
    // The last n entries of every number column (the money figures' from `first` on: each is
    // held in hundredths while it has them, written with set()).
    BarColumns(TKSeries &s, size_t n)
        : s(s), open(lastOf(s.Open, n)), high(lastOf(s.High, n)), low(lastOf(s.Low, n)), close(lastOf(s.Close, n)),
          volume(lastOf(s.Volume, n)), openInterest(lastOf(s.OpenInterest, n)), first(s.Value7.size() - n)
    {
    }
    void put(size_t k, const BarRow &row)
    {
        s.Time.emplace_back(row.time.data(), size_t(10)); // RawTime the same: not held
        open[k] = row.v[1];
        high[k] = row.v[2];
        low[k] = row.v[3];
        close[k] = row.v[4];
        volume[k] = truncToInt(row.v[5]);
        openInterest[k] = truncToInt(row.v[6]);
        s.Value7.set(first + k, row.v[7]);
        s.ExtraLargeMoney.set(first + k, row.v[8]);
        s.LargeMoney.set(first + k, row.v[9]);
        s.RetailMoney.set(first + k, row.v[10]);
    }
    TKSeries &s;
    double *open, *high, *low, *close;
    int32_t *volume, *openInterest;
    size_t first;
};

struct OsrColumns {
    OsrColumns(TOsrSeries &s, size_t n)
        : s(s), value{nullptr,
                      lastOf(s.Value1, n),
                      lastOf(s.Value2, n),
                      lastOf(s.Value3, n),
                      lastOf(s.Value4, n),
                      lastOf(s.Value5, n),
                      lastOf(s.Value6, n),
                      lastOf(s.Value7, n),
                      lastOf(s.Value8, n),
                      lastOf(s.Value9, n)}
    {
    }
    void put(size_t k, const OsrRow &row)
    {
        s.Time.emplace_back(row.time.data(), size_t(10)); // RawTime the same: not held
        for (int i = 1; i <= 9; ++i)
            value[i][k] = row.v[i];
    }
    TOsrSeries &s;
    double *value[10];
};

// One row at the end of a series (the incremental files' merge).
template <class Columns, class Series, class Row>
void appendRow(Series &s, const Row &row, double weight)
{
    RoomForOneMore(s.Time);
    eachNumberColumn(s, [](auto &col) {
        RoomForOneMore(col);
        col.resize(col.size() + 1);
    });
    Columns(s, 1).put(0, row);
    RoomForOneMore(s.Weight);
    s.Weight.push_back(weight);
}

// The row checks of a block: a record dated after the latest time code is refused, one dated
// before the record above it noted; a line its reader refused is noted when a value is at fault.
class RowGate {
public:
    RowGate(const TRowChecks *checks, RowKind kind) : kind_(kind)
    {
        if (checks) {
            latest_ = checks->latest;
            refused_ = checks->refused;
            lastStatsDay_ = checks->lastStatsDay;
        } else {
            own_ = TPlausibleTimes().latest();
            latest_ = own_;
        }
    }
    void unread(std::string_view line)
    {
        if (refused_)
            noteRefusedLine(line, kind_, *refused_);
    }
    // Whether a read record with this time code may join the block: not when it is dated
    // implausibly far ahead. One dated before the record above it is kept (rows stay in the
    // file's order) and noted.
    bool admits(std::string_view line, std::string_view time)
    {
        if (time > latest_) {
            if (refused_)
                refused_->add(line, kDatedAhead);
            return false;
        }
        if (time < previous_ && refused_)
            refused_->add(line, kOutOfOrder);
        previous_ = time;
        return true;
    }

    // Whether a statistics row (one trading day) may join the block: dated by a real day, not
    // after the last day the market has closed, after the day above it, and with a close the
    // bars' jump rule takes after that day's.
    bool admitsDay(std::string_view line, std::string_view date, double close)
    {
        const char *why = nullptr;
        const int day = StatsDayOf(date);
        if (day == 0)
            why = kNoStatsDay;
        else if (day > lastDay())
            why = kAfterClosedDay;
        else if (day == previousDay_)
            why = kRepeatedDay;
        else if (day < previousDay_)
            why = kDayBackwards;
        else if (previousDay_ != 0 && !dayJumpPasses(day, close))
            why = kDayJump;
        if (why) {
            if (refused_)
                refused_->add(line, why);
            return false;
        }
        previousDay_ = day;
        previousClose_ = close;
        return true;
    }

private:
    int lastDay()
    {
        if (lastStatsDay_ == 0)
            lastStatsDay_ = StatsDayOf(latest_);
        return lastStatsDay_;
    }
    // A day bar's rule: the two days as bars at their close, the new one a session's first.
    bool dayJumpPasses(int day, double close) const
    {
        char now[16], before[16];
        std::snprintf(now, sizeof now, "%06d1500", day % 1000000);
        std::snprintf(before, sizeof before, "%06d1500", previousDay_ % 1000000);
        return BarJumpCheck(now, close, 0, 0, before, previousClose_, 0, 0);
    }

    RowKind kind_;
    std::string own_;
    std::string_view latest_, previous_;
    TRefusals *refused_ = nullptr;
    int lastStatsDay_ = 0;
    int previousDay_ = 0;
    double previousClose_ = 0;
};

// The lines of a block that pass the row parser and the row checks, in one pass; the others are
// skipped.
template <class Columns, class Series, class Row, bool (*Parse)(std::string_view, Row &)>
Series parseRowLines(const LineList &lines, double weight, const TRowChecks *checks, RowKind kind)
{
    const size_t n = lines.size();
    Series s;
    // With the room the live bars take (RoomToGrow): the first of them then finds it.
    const size_t room = n + RoomToGrow(n);
    s.Time.reserve(room);
    eachNumberColumn(s, [n, room](auto &col) {
        col.reserve(room);
        col.resize(n);
    });
    Columns columns(s, n);
    RowGate gate(checks, kind);
    Row row;
    size_t kept = 0;
    for (std::string_view line : lines) {
        if (!Parse(line, row))
            gate.unread(line);
        else if (gate.admits(line, row.time))
            columns.put(kept++, row);
    }
    if (kept < n)
        eachNumberColumn(s, [kept](auto &col) { col.resize(kept); });
    s.Weight.assign(kept, weight);
    s.Weight.reserve(room);
    return s;
}

} // namespace

void appendBarRow(TKSeries &s, const BarRow &row, double weight)
{
    appendRow<BarColumns>(s, row, weight);
}

namespace {

// A row's value for each number column of its bar, the assignment BarColumns::put makes.
template <class Fn>
void forEachBarValue(const BarRow &row, double w, Fn &&fn)
{
    fn(&TKSeries::Open, row.v[1]);
    fn(&TKSeries::High, row.v[2]);
    fn(&TKSeries::Low, row.v[3]);
    fn(&TKSeries::Close, row.v[4]);
    fn(&TKSeries::Weight, w);
    fn(&TKSeries::Volume, truncToInt(row.v[5]));
    fn(&TKSeries::OpenInterest, truncToInt(row.v[6]));
    fn(&TKSeries::Value7, row.v[7]);
    fn(&TKSeries::ExtraLargeMoney, row.v[8]);
    fn(&TKSeries::LargeMoney, row.v[9]);
    fn(&TKSeries::RetailMoney, row.v[10]);
}

} // namespace

bool newestBarEquals(const TKSeries &s, const BarRow &row, double weight)
{
    if (s.Time.back() != row.time || s.RawTime().back() != row.time)
        return false;
    // bit for bit, as the tick store compares: -0 against 0 or a changed NaN is a change
    bool same = true;
    forEachBarValue(row, weight, [&](auto column, auto value) {
        const auto stored = (s.*column).back();
        if constexpr (std::is_same_v<decltype(value), double>)
            same &= std::bit_cast<uint64_t>(stored) == std::bit_cast<uint64_t>(value);
        else
            same &= stored == value;
    });
    return same;
}

void replaceNewestBar(TKSeries &s, const BarRow &row, double weight)
{
    const TTimeCode time(row.time.data(), size_t(10));
    s.Time.back() = time;
    s.setRawTime(s.size() - 1, time);
    forEachBarValue(row, weight, [&](auto column, auto value) { SetEntry(s.*column, s.size() - 1, value); });
}

void appendOsrRow(TOsrSeries &s, const OsrRow &row, double weight)
{
    appendRow<OsrColumns>(s, row, weight);
}

TKSeries parseBarLines(const LineList &lines, double weight, const TRowChecks *checks)
{
    return parseRowLines<BarColumns, TKSeries, BarRow, parseBarRow>(lines, weight, checks, RowKind::Bar);
}

TOsrSeries parseOsrLines(const LineList &lines, double weight, const TRowChecks *checks)
{
    return parseRowLines<OsrColumns, TOsrSeries, OsrRow, parseOsrRow>(lines, weight, checks, RowKind::Osr);
}

TFullsxSeries parseFullsxLines(const LineList &lines, double weight, const TRowChecks *checks)
{
    TFullsxSeries s;
    s.reserve(lines.size());
    RowGate gate(checks, RowKind::Fullsx);
    FullsxRow row;
    for (std::string_view line : lines) {
        if (!parseFullsxRow(line, row)) {
            gate.unread(line);
            continue;
        }
        if (!gate.admitsDay(line, row.time, row.v[1]))
            continue;
        const double *v = row.v;
        s.Time.emplace_back(row.time);
        s.RawTime.emplace_back(row.time);
        s.Close.push_back(v[1]);
        s.Open.push_back(v[2]);
        s.High.push_back(v[3]);
        s.Low.push_back(v[4]);
        s.Weight.push_back(weight);
        s.Institutions.push_back(v[5]);
        s.PrivateFunds.push_back(v[6]);
        s.LargeTraders.push_back(v[7]);
        s.SmallTraders.push_back(v[8]);
        s.MediumTraders.push_back(0 - v[5] - v[6] - v[7] - v[8]);
        s.Value9.push_back(v[9]);
    }
    return s;
}

TCc10Series parseCc10Lines(const LineList &lines, double weight, const TRowChecks *checks)
{
    TCc10Series s;
    s.reserve(lines.size());
    RowGate gate(checks, RowKind::Cc10);
    Cc10Row row;
    for (std::string_view line : lines) {
        if (!parseCc10Row(line, row)) {
            gate.unread(line);
            continue;
        }
        if (!gate.admitsDay(line, row.fields[0], row.v[1]))
            continue;
        const double *v = row.v;
        double top10p = 0, top10c = 0, top5p = 0, top5c = 0;
        for (int k = 0; k < 10; ++k) {
            int name = 7 + 3 * k;
            top10p += v[name + 1];
            top10c += v[name + 2];
            if (k < 5) {
                top5p += v[name + 1];
                top5c += v[name + 2];
            }
            s.SeatName[k].emplace_back(row.fields[name]);
            s.SeatPosition[k].push_back(v[name + 1]);
            s.SeatChange[k].push_back(v[name + 2]);
        }
        s.Time.emplace_back(row.fields[0]);
        s.RawTime.emplace_back(row.fields[0]);
        s.Close.push_back(v[1]);
        s.High.push_back(v[2]);
        s.Low.push_back(v[3]);
        s.Open.push_back(v[4]);
        s.Weight.push_back(weight);
        s.Top10Position.push_back(top10p);
        s.Top10Change.push_back(top10c);
        s.Top5Position.push_back(top5p);
        s.Top5Change.push_back(top5c);
    }
    return s;
}

std::string productKeyOfBlockCode(std::string_view code)
{
    return replaceAll(removeAll(code, "code"), "1", "2");
}

void storeBarBlock(TMainData &d, const LineList &lines, const std::string &code, const std::string &period)
{
    TKSeries s = parseBarLines(lines, WeightByCode(d, code));
    if (s.empty())
        return;
    TScopedLock lock(0);
    PeriodSeriesAt(d.BarStore, code, period) = std::move(s);
    d.BarStoreChanged();
}

void storeOsrBlock(TMainData &d, const LineList &lines, const std::string &code)
{
    TOsrSeries s = parseOsrLines(lines, WeightByCode(d, code));
    if (s.empty())
        return;
    TScopedLock lock(1);
    d.OsrStore[code] = std::move(s);
}

void storeFullsxBlock(TMainData &d, const LineList &lines, const std::string &blockCode)
{
    std::string key = productKeyOfBlockCode(blockCode);
    const std::string latest = TPlausibleTimes().latest();
    const TRowChecks checks{latest, nullptr, StatsDayLimit(d)};
    TFullsxSeries s = parseFullsxLines(lines, WeightByProduct(d, key), &checks);
    if (s.empty())
        return;
    std::lock_guard<std::mutex> lock(d.FullsxStoreLock);
    d.FullsxStore[key] = std::move(s);
}

void storeCc10Block(TMainData &d, const LineList &lines, const std::string &blockCode)
{
    std::string key = productKeyOfBlockCode(blockCode);
    const std::string latest = TPlausibleTimes().latest();
    const TRowChecks checks{latest, nullptr, StatsDayLimit(d)};
    TCc10Series s = parseCc10Lines(lines, WeightByProduct(d, key), &checks);
    if (s.empty())
        return;
    std::lock_guard<std::mutex> lock(d.Cc10StoreLock);
    d.Cc10Store[key] = std::move(s);
}

} // namespace vtdata

using namespace vtdata;

void ParseBarBlock(TMainData &d, std::string_view blockText, const std::string &code, const std::string &period)
{
    LineList lines;
    splitLines(blockText, lines);
    storeBarBlock(d, lines, code, period);
}

void ParseOsrBlock(TMainData &d, std::string_view blockText, const std::string &code)
{
    LineList lines;
    splitLines(blockText, lines);
    storeOsrBlock(d, lines, code);
}

void ParseFullsxBlock(TMainData &d, std::string_view blockText, const std::string &blockCode)
{
    LineList lines;
    splitLines(blockText, lines);
    storeFullsxBlock(d, lines, blockCode);
}

void ParseCc10Block(TMainData &d, std::string_view blockText, const std::string &blockCode)
{
    LineList lines;
    splitLines(blockText, lines);
    storeCc10Block(d, lines, blockCode);
}

double WeightByCode(const TMainData &d, const std::string &code)
{
    return LookupNumber(d.IndexWeightByCode, code);
}

double WeightByProduct(const TMainData &d, const std::string &productKey)
{
    return LookupNumber(d.IndexWeightByProduct, productKey);
}
