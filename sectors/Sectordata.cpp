/*
 * Turns statistics records, sector tables and bars into the plain rows the sector views draw, and
 * dates into their labels. A daily trend starts in BuildClassTrend, which cuts the columns to one
 * common length, and AppendLiveDays then adds the later days to every column, so one index is
 * valid in them all. The radar, ranking and bar builders each walk the sector table and keep a row
 * for a sector without data. Nothing here keeps state between calls; the inputs are only read.
 */
#include "sectors/Sectordata.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace sectors {

namespace {

// Class index k picks its column here, so this order must match the class order of every view that
// reads position[k] or change[k].
const std::vector<double> TFullsxSeries::*const kClassColumns[kClasses] = {
    &TFullsxSeries::Institutions, &TFullsxSeries::PrivateFunds, &TFullsxSeries::LargeTraders,
    &TFullsxSeries::MediumTraders, &TFullsxSeries::SmallTraders};

// Returns a reference, so an unknown id needs the static empty string to refer to; a local one
// would dangle.
const std::string &nameOf(const TSectorTable &t, const std::string &id)
{
    static const std::string none;
    auto it = t.SectorNameById.find(id);
    return it == t.SectorNameById.end() ? none : it->second;
}

// The pointer leads into the caller's store and is valid only as long as that record stays there;
// null means no record.
const TFullsxSeries *recordOf(const TFullsxStore &stats, const std::string &id)
{
    auto it = stats.find(id);
    return it == stats.end() ? nullptr : &it->second;
}

double lastOf(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : v.back();
}

// Axis ends as whole points; a window that is not a number or endless reads as [0, 0].
int axisPoint(double v)
{
    // Checked before the cast, because converting a NaN or a double outside the int range is
    // undefined; 1e9 still fits a 32-bit int.
    if (!std::isfinite(v) || v > 1e9 || v < -1e9)
        return 0;
    return int(std::trunc(v));
}

QString part(const std::string &s, size_t from, size_t n)
{
    // A text too short for the whole part gives an empty string, not a fragment: "2024-0" has no
    // part(5, 2).
    if (s.size() < from + n)
        return {};
    return QString::fromLatin1(s.data() + from, qsizetype(n));
}

} // namespace

TClassTrend BuildClassTrend(const TFullsxSeries &s, const std::string &code)
{
    TClassTrend t;
    t.code = code;
    // Rows every column holds; a short column ends the record there instead of reading past it.
    size_t n = std::min({s.Time.size(), s.Open.size(), s.High.size(), s.Low.size(), s.Close.size()});
    for (auto col : kClassColumns)
        n = std::min(n, (s.*col).size());
    // The trend returned here has its code but no points, and AppendLiveDay leaves it that way.
    if (n < 2)
        return t;
    t.dates.assign(s.Time.begin(), s.Time.begin() + ptrdiff_t(n));
    t.open.assign(s.Open.begin(), s.Open.begin() + ptrdiff_t(n));
    t.high.assign(s.High.begin(), s.High.begin() + ptrdiff_t(n));
    t.low.assign(s.Low.begin(), s.Low.begin() + ptrdiff_t(n));
    t.close.assign(s.Close.begin(), s.Close.begin() + ptrdiff_t(n));
    for (int k = 0; k < kClasses; ++k) {
        const std::vector<double> &v = s.*kClassColumns[k];
        auto &pos = t.position[size_t(k)];
        auto &chg = t.change[size_t(k)];
        pos.resize(n);
        chg.resize(n);
        for (size_t i = 0; i < n; ++i) {
            // Raw values 120000 and then 150000 give positions 12 and 15 and a second-day change
            // of 3.
            pos[i] = v[i] / kClassScale;
            // The first day has no day before it: its change is 0.
            chg[i] = i == 0 ? 0.0 : (v[i] - v[i - 1]) / kClassScale;
        }
    }
    return t;
}

void AppendLiveDay(TClassTrend &t, const TDayCandle &day)
{
    // Dates in yyyy-mm-dd form sort as text in calendar order. A day equal to the newest one is
    // refused too, so a day already in the statistics keeps their values.
    if (t.empty() || day.date.empty() || day.date <= t.dates.back())
        return;
    t.dates.push_back(day.date);
    t.open.push_back(day.open);
    t.high.push_back(day.high);
    t.low.push_back(day.low);
    t.close.push_back(day.close);
    for (int k = 0; k < kClasses; ++k) {
        // NaN still fills the slot, so the class columns stay as long as dates; a 0 would read as
        // a real position.
        t.position[size_t(k)].push_back(std::nan(""));
        t.change[size_t(k)].push_back(std::nan(""));
    }
}

// Oldest days must come first, since AppendLiveDay refuses a date not past the newest. With
// statistics up to 05-09, settled days 05-09 and 05-10 and a live 05-13, the first is skipped and
// the other two are added; adding 05-13 first would lose 05-10.
void AppendLiveDays(TClassTrend &t, const TLiveDays &days)
{
    for (const TLiveDay &kept : days.settled)
        AppendLiveDay(t, kept.stats);
    AppendLiveDay(t, days.live.stats);
}

std::vector<TSectorRadarEntry> BuildRadarEntries(const TSectorTable &sectors, const TFullsxStore &stats)
{
    std::vector<TSectorRadarEntry> out;
    out.reserve(sectors.SectorDefs.size());
    for (const TSectorDef &def : sectors.SectorDefs) {
        TSectorRadarEntry e;
        e.Id = def.Id;
        e.Name = nameOf(sectors, def.Id);
        if (e.Name.empty())
            e.Name = def.ChineseName;
        if (const TFullsxSeries *r = recordOf(stats, def.Id)) {
            e.Institutions = lastOf(r->Institutions);
            e.PrivateFunds = lastOf(r->PrivateFunds);
            e.SmallTraders = lastOf(r->SmallTraders);
        }
        out.push_back(std::move(e));
    }
    std::stable_sort(out.begin(), out.end(), [](const TSectorRadarEntry &a, const TSectorRadarEntry &b) {
        return a.Institutions > b.Institutions;
    });
    return out;
}

std::vector<TRankingRow> BuildRankingRows(const TSectorTable &sectors, const TFullsxStore &stats, size_t keep)
{
    std::vector<TRankingRow> rows;
    rows.reserve(sectors.SectorIds.size());
    for (const std::string &id : sectors.SectorIds) {
        TRankingRow r;
        r.Id = id;
        r.Name = nameOf(sectors, id);
        if (const TFullsxSeries *s = recordOf(stats, id)) {
            // The newest values of both columns, aligned on the newest row, however short the record.
            const size_t m = std::min(s->Institutions.size(), s->PrivateFunds.size());
            // With 80 and 70 stored values and keep 60, m is 70 and each column gives its own last
            // 60; a record of 12 rows gives 12.
            const size_t take = std::min(m, keep);
            r.Institutions.assign(s->Institutions.end() - ptrdiff_t(take), s->Institutions.end());
            r.PrivateFunds.assign(s->PrivateFunds.end() - ptrdiff_t(take), s->PrivateFunds.end());
        }
        rows.push_back(std::move(r));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TRankingRow &a, const TRankingRow &b) { return a.Name < b.Name; });
    return rows;
}

std::vector<TSectorBarRow> BuildSectorBarRows(const TSectorTable &sectors, const std::map<std::string, TKSeries> &barsById)
{
    std::vector<TSectorBarRow> rows;
    rows.reserve(sectors.SectorIds.size());
    for (const std::string &id : sectors.SectorIds) {
        if (id == "dp")
            continue;
        TSectorBarRow r;
        r.Id = id;
        r.Name = nameOf(sectors, id);
        auto it = barsById.find(id);
        if (it != barsById.end()) {
            const TKSeries &b = it->second;
            const size_t n = std::min({b.size(), b.ExtraLargeMoney.size(), b.RetailMoney.size()});
            // The oldest index read below is n - 21, so this bound also keeps the unsigned
            // subtraction from wrapping.
            if (n >= kSectorBarMinBars) {
                const auto &s = b.ExtraLargeMoney;
                const auto &m = b.RetailMoney;
                // Differences of the stored series, not sums: with n = 23 this is s[22] - s[12],
                // ten three-minute bars or 30 minutes, and Main60 is s[22] - s[2].
                r.Main30 = s[n - 1] - s[n - 11];
                r.Main60 = s[n - 1] - s[n - 21];
                r.Retail30 = m[n - 1] - m[n - 11];
                r.Retail60 = m[n - 1] - m[n - 21];
            }
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

QString DailyAxisLabel(const std::vector<std::string> &dates, int i, double axisMin, double axisMax)
{
    if (i < 2 || size_t(i) >= dates.size())
        return {};
    const std::string &d = dates[size_t(i)];
    // The clamp lets a window that starts left of the data use point 0 as its first; as indices
    // below 2 were turned away above, such a window shows no year label.
    const int lo = std::max(0, axisPoint(axisMin));
    const int hi = axisPoint(axisMax);
    if (i == lo)
        return QStringLiteral("   ") + part(d, 0, 4) + QStringLiteral("年");
    if (i == hi)
        return part(d, 5, 2) + QLatin1Char('/') + part(d, 8, 2);
    // Keeps month labels clear of the one at the right end: with hi = 100 the last point that can
    // get one is 89.
    if (i > 0 && i < hi - 10) {
        const std::string &p = dates[size_t(i - 1)];
        if (d.compare(0, 7, p, 0, 7) == 0)
            return {};
        // From 2023-12-29 to 2024-01-02 the label is "2024/01"; from 2024-01-31 to 2024-02-01 it
        // is "02".
        if (d.compare(0, 4, p, 0, 4) != 0)
            return part(d, 0, 4) + QLatin1Char('/') + part(d, 5, 2);
        return part(d, 5, 2);
    }
    return {};
}

// "2024-05-10" becomes "24/05/10"; characters after the tenth are ignored.
QString DateYyMmDd(const std::string &date)
{
    if (date.size() < 10)
        return {};
    return part(date, 2, 2) + QLatin1Char('/') + part(date, 5, 2) + QLatin1Char('/') + part(date, 8, 2);
}

QString DateMmDd(const std::string &date)
{
    if (date.size() < 10)
        return {};
    return part(date, 5, 2) + QLatin1Char('/') + part(date, 8, 2);
}

} // namespace sectors
