#include "analytics/Liveday.h"

#include "analytics/Composite.h"
#include "analytics/EngineData.h"
#include "common/Codetable.h"
#include "common/Scopedlock.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

namespace {

// The calendar day of the trading day a time code belongs to; invalid for a malformed code.
QDate tradingDate(std::string_view t)
{
    if (t.size() != 10 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    const auto number = [&](size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
    QDate day(2000 + number(0), number(2), number(4));
    const int hour = number(6), minute = number(8);
    if (!day.isValid() || hour > 23 || minute > 59)
        return {};
    const int hhmm = hour * 100 + minute;
    if (hhmm >= 2100 || hhmm < 900) {
        // The night session opens the next weekday's trading day; past midnight it is still the
        // evening's.
        if (hhmm < 900)
            day = day.addDays(-1);
        do
            day = day.addDays(1);
        while (day.dayOfWeek() > 5);
    }
    return day;
}

// Every column the bar columns of a series hold for its newest bar (an index leaves its weight
// column empty).
bool wholeNewestBar(const TKSeries &s)
{
    const size_t n = s.Time.size();
    return n > 0 && s.RawTime().size() == n && s.Open.size() == n && s.High.size() == n && s.Low.size() == n &&
           s.Close.size() == n && s.Volume.size() == n && s.OpenInterest.size() == n && s.Value7.size() == n &&
           s.ExtraLargeMoney.size() == n && s.LargeMoney.size() == n && s.RetailMoney.size() == n &&
           (s.Weight.empty() || s.Weight.size() == n);
}

// The newest row every column of a product's statistics holds, as a record of that row alone;
// an empty record when they hold none.
TFullsxSeries newestRow(const TFullsxSeries &s)
{
    static std::vector<double> TFullsxSeries::*const kColumns[] = {
        &TFullsxSeries::Open,         &TFullsxSeries::High,         &TFullsxSeries::Low,
        &TFullsxSeries::Close,        &TFullsxSeries::Weight,       &TFullsxSeries::Institutions,
        &TFullsxSeries::PrivateFunds, &TFullsxSeries::LargeTraders, &TFullsxSeries::MediumTraders,
        &TFullsxSeries::SmallTraders, &TFullsxSeries::Value9};
    size_t rows = s.Time.size();
    for (auto col : kColumns)
        rows = std::min(rows, (s.*col).size());
    TFullsxSeries row;
    if (rows == 0)
        return row;
    row.Time = row.RawTime = {s.Time[rows - 1]};
    for (auto col : kColumns)
        row.*col = {(s.*col)[rows - 1]};
    return row;
}

} // namespace

std::string TradingDayOf(std::string_view minute)
{
    const QDate day = tradingDate(minute);
    return day.isValid() ? day.toString(QStringLiteral("yyMMdd")).toStdString() : std::string();
}

bool LiveDayCandle(std::string_view t, const TTickRecord &quote, TDayCandle &out)
{
    const QDate day = tradingDate(t);
    if (!day.isValid() || !std::isfinite(quote.Last) || quote.Last <= 0)
        return false;
    out.date = day.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const auto orLast = [&](double v) { return std::isfinite(v) && v > 0 ? v : quote.Last; };
    out.open = orLast(quote.Open);
    out.high = std::max(orLast(quote.High), quote.Last);
    out.low = std::min(orLast(quote.Low), quote.Last);
    out.close = quote.Last;
    return true;
}

uint64_t DayCandleStamp(const TDayCandle &day)
{
    uint64_t h = std::hash<std::string>()(day.date);
    for (double v : {day.open, day.high, day.low, day.close})
        h = h * 1099511628211ull ^ std::hash<double>()(v);
    return h;
}

TIndexLive ReadIndexLive(const TEngineData &d, const std::string &code)
{
    TIndexLive live;
    {
        TScopedLock lock(3);
        const TKSeries *s = FindPeriodSeries(d.IndexBarStore, code, "min1");
        if (s && !s->Time.empty()) {
            const size_t k = s->Time.size() - 1;
            live.minute = s->Time[k];
            const auto at = [k](const TCentsColumn &col) { return k < col.size() ? col[k] : 0.0; };
            live.value7 = at(s->Value7);
            live.extraLargeMoney = at(s->ExtraLargeMoney);
            live.largeMoney = at(s->LargeMoney);
            live.retailMoney = at(s->RetailMoney);
        }
        const TKSeries *days = FindPeriodSeries(d.IndexBarStore, code, "day");
        if (days && !days->Time.empty() && days->Volume.size() == days->Time.size()) {
            live.dayBarTime = days->Time.back();
            live.dayBarVolume = days->Volume.back();
        }
    }
    TScopedLock lock(2);
    if (auto it = d.ProductTickStore.find(code); it != d.ProductTickStore.end())
        live.quote = it->second;
    return live;
}

TDayCandle ReadStatsLiveDay(const TEngineData &d, const std::string &id)
{
    std::string minute;
    {
        TScopedLock lock(3);
        const TKSeries *s = FindPeriodSeries(d.IndexBarStore, id, "min1");
        if (s && !s->Time.empty())
            minute = s->Time.back();
    }
    // Each member with statistics starts from its newest row (its weight and counts), which its
    // quote then moves on to the live day.
    TFullsxStore live;
    {
        std::lock_guard<std::mutex> hold(d.FullsxStoreLock);
        for (const std::string &key : d.PositionStatsMembers(id))
            if (auto it = d.FullsxStore.find(key); it != d.FullsxStore.end())
                live[key] = newestRow(it->second);
    }
    {
        TScopedLock lock(2);
        for (auto &[key, row] : live) {
            if (row.empty())
                continue; // no row to move on: it adds to no day of the statistics either
            const auto quote = d.TickStore.find(LookupText(d.MainCodeByProduct, key));
            TDayCandle day;
            // A member's share of the day unknown: a candle without it would move by its absence.
            if (quote == d.TickStore.end() || !LiveDayCandle(minute, quote->second, day))
                return {};
            row.Time = row.RawTime = {day.date};
            row.Open = {day.open};
            row.High = {day.high};
            row.Low = {day.low};
            row.Close = {day.close};
        }
    }
    const TFullsxSeries day = d.PositionStatsOf(id, live);
    if (day.size() != 1)
        return {};
    return {day.Time[0], day.Open[0], day.High[0], day.Low[0], day.Close[0]};
}

bool FollowLiveDay(TKSeries &days, const TIndexLive &live, const std::string &tradingDay)
{
    TDayCandle candle;
    if (!wholeNewestBar(days) || !LiveDayCandle(live.minute, live.quote, candle))
        return false;
    const std::string day = tradingDay.empty() ? TradingDayOf(live.minute) : tradingDay;
    const std::string_view newest = days.Time.back();
    const std::string_view newestDay = newest.substr(0, 6);
    if (newest.size() != 10 || newestDay > day)
        return false;
    if (newestDay < day) {
        // The session's first look at a day the bars do not hold: a bar of that day at the clock
        // of the day bars' own labels, its values set below.
        const std::string label = day + std::string(newest.substr(6));
        const size_t k = days.size() - 1;
        days.Time.push_back(label);
        for (auto *col : {&days.Open, &days.High, &days.Low, &days.Close})
            col->push_back(0);
        for (auto *col : {&days.Value7, &days.ExtraLargeMoney, &days.LargeMoney, &days.RetailMoney})
            col->push_back(0);
        if (!days.Weight.empty())
            days.Weight.push_back(days.Weight[k]);
        days.Volume.push_back(0);
        days.OpenInterest.push_back(0);
    }
    const size_t k = days.size() - 1;
    days.Open[k] = candle.open;
    days.High[k] = candle.high;
    days.Low[k] = candle.low;
    days.Close[k] = candle.close;
    days.Volume[k] = live.quote.Volume;
    days.OpenInterest[k] = SaturatedInt(live.quote.OpenInterest);
    // The money columns are levels: the day stands where its newest minute leaves them.
    days.Value7.set(k, live.value7);
    days.ExtraLargeMoney.set(k, live.extraLargeMoney);
    days.LargeMoney.set(k, live.largeMoney);
    days.RetailMoney.set(k, live.retailMoney);
    return true;
}

std::string NextTradingDay(std::string_view tradingDay)
{
    if (tradingDay.size() != 6 ||
        !std::all_of(tradingDay.begin(), tradingDay.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    const auto number = [&](size_t at) { return (tradingDay[at] - '0') * 10 + (tradingDay[at + 1] - '0'); };
    QDate day(2000 + number(0), number(2), number(4));
    if (!day.isValid())
        return {};
    do
        day = day.addDays(1);
    while (day.dayOfWeek() > 5);
    return day.toString(QStringLiteral("yyMMdd")).toStdString();
}

namespace {

// The day session has closed and the night session not begun: the next quotes open a new day.
bool afterTheClose(std::string_view minute)
{
    if (minute.size() != 10)
        return false;
    const std::string_view hhmm = minute.substr(6);
    return hhmm >= "1500" && hhmm < "2100";
}

// A quote of a later trading day than the one before it: the day's previous settlement is
// another, or its day volume started again.
bool turnedOver(const TTickRecord &before, const TTickRecord &now)
{
    return now.PrevSettle != before.PrevSettle || now.Volume < before.Volume;
}

// A quote seen after day's close with no quote of that day to compare: the next trading day's
// when its day volume is far below the server's bar of the day that closed (the two are summed
// from different files, the quotes and the day bars, so they need not agree to the lot; a day's
// volume starts again near nothing).
bool opensTheNextDay(const TIndexLive &live, const std::string &day)
{
    return live.dayBarTime.size() == 10 && std::string_view(live.dayBarTime).substr(0, 6) == day &&
           double(live.quote.Volume) * 2 < double(live.dayBarVolume);
}

// The trading day a quote after day's close belongs to, given the quote of that day last seen
// (none: the keeper never saw that day).
std::string dayAfterTheClose(const std::string &day, const TLiveDay *closed, const TIndexLive &live)
{
    const bool next = closed ? turnedOver(closed->index.quote, live.quote) : opensTheNextDay(live, day);
    return next ? NextTradingDay(day) : day;
}

std::string dashedDate(const std::string &day)
{
    return day.size() == 6 ? "20" + day.substr(0, 2) + "-" + day.substr(2, 2) + "-" + day.substr(4, 2) : std::string();
}

} // namespace

bool TLiveDayKeeper::Observe(const std::string &id, const TIndexLive &live, const TDayCandle &stats)
{
    TDayCandle priced;
    if (!LiveDayCandle(live.minute, live.quote, priced))
        return false; // no minute to date it or no price to show
    std::string day = TradingDayOf(live.minute);
    std::lock_guard<std::mutex> hold(lock_);
    TLiveDays &k = byId_[id];
    if (afterTheClose(live.minute)) {
        // The last quote of the minute's day: the live one, or the settled day a turned quote left.
        const TLiveDay *closed = k.live.day == day                                   ? &k.live
                                 : !k.settled.empty() && k.settled.back().day == day ? &k.settled.back()
                                                                                     : nullptr;
        day = dayAfterTheClose(day, closed, live);
    }
    if (!k.live.day.empty() && day < k.live.day)
        return false; // a minute behind the day the quotes opened
    if (!k.live.day.empty() && day > k.live.day) {
        k.settled.push_back(std::move(k.live));
        if (k.settled.size() > kKeptDays)
            k.settled.erase(k.settled.begin());
    }
    TLiveDay next{day, live, stats};
    if (!next.stats.date.empty())
        next.stats.date = dashedDate(day);
    if (k.live.day == next.day && k.live.index == next.index && k.live.stats == next.stats)
        return false;
    k.live = std::move(next);
    ++k.version;
    return true;
}

TLiveDayKeeper::Token TLiveDayKeeper::Subscribe(std::function<void()> wake)
{
    std::lock_guard<std::mutex> hold(wakeLock_);
    const Token t = nextToken_++;
    wakes_.emplace(t, std::move(wake));
    return t;
}

void TLiveDayKeeper::Unsubscribe(Token token)
{
    std::lock_guard<std::mutex> hold(wakeLock_);
    wakes_.erase(token);
}

void TLiveDayKeeper::NotifyMoved() const
{
    std::lock_guard<std::mutex> hold(wakeLock_);
    for (const auto &[token, wake] : wakes_)
        wake();
}

TLiveDays TLiveDayKeeper::Of(const std::string &id) const
{
    std::lock_guard<std::mutex> hold(lock_);
    auto it = byId_.find(id);
    return it == byId_.end() ? TLiveDays() : it->second;
}

void KeepLiveDays(TEngineData &d)
{
    bool moved = false;
    for (const std::string &id : d.SectorIds)
        moved |= d.LiveDays.Observe(id, ReadIndexLive(d, id), ReadStatsLiveDay(d, id));
    if (moved)
        d.LiveDays.NotifyMoved();
}

TLiveDays LiveDaysOf(const TEngineData &d, const std::string &id)
{
    TLiveDays days = d.LiveDays.Of(id);
    if (!days.empty())
        return days;
    // Nothing kept yet (the fast refresh has not run): the day as it reads now.
    const TIndexLive live = ReadIndexLive(d, id);
    std::string day = TradingDayOf(live.minute);
    if (afterTheClose(live.minute))
        day = dayAfterTheClose(day, nullptr, live);
    days.live = {day, live, ReadStatsLiveDay(d, id)};
    if (!days.live.stats.date.empty())
        days.live.stats.date = dashedDate(day);
    if (days.live.day.empty() || !std::isfinite(live.quote.Last) || live.quote.Last <= 0)
        return {};
    uint64_t h = DayCandleStamp(days.live.stats) ^ std::hash<std::string>()(live.minute);
    for (double v : {live.quote.Open, live.quote.High, live.quote.Low, live.quote.Last, live.quote.OpenInterest,
                     double(live.quote.Volume)})
        h = h * 1099511628211ull ^ std::hash<double>()(v);
    days.version = h;
    return days;
}
