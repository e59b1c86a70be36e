#include "data/Feedclock.h"

#include "common/Commk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace vtdata {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

const sys_days kEpoch{std::chrono::year(2000) / 1 / 1};

bool twoDigits(std::string_view t, size_t at, int &out)
{
    const char a = t[at], b = t[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return false;
    out = (a - '0') * 10 + (b - '0');
    return true;
}

// The calendar day of a minute.
sys_days dayOfMinute(int64_t minute)
{
    return kEpoch + days(minute / 1440);
}

std::string dayText(sys_days day)
{
    const year_month_day d{day};
    char text[16];
    std::snprintf(text, sizeof text, "%02u%02u%02u", unsigned(int(d.year()) % 100 + 100) % 100, unsigned(d.month()),
                  unsigned(d.day()));
    return text;
}

sys_days nextWeekday(sys_days day)
{
    do
        day += days(1);
    while (std::chrono::weekday(day).iso_encoding() > 5);
    return day;
}

sys_days tradingDay(int64_t minute)
{
    sys_days day = dayOfMinute(minute);
    const int64_t hhmm = minute % 1440 / 60 * 100 + minute % 60;
    if (hhmm >= 2100)
        return nextWeekday(day);
    if (hhmm < 900)
        return nextWeekday(day - days(1));
    return day;
}

} // namespace

int64_t MinuteOfTimeCode(std::string_view t)
{
    if (t.size() < 10)
        return -1;
    int yy, mo, dd, hh, mi;
    if (!twoDigits(t, 0, yy) || !twoDigits(t, 2, mo) || !twoDigits(t, 4, dd) || !twoDigits(t, 6, hh) ||
        !twoDigits(t, 8, mi) || hh > 23 || mi > 59)
        return -1;
    const year_month_day d{std::chrono::year(2000 + yy), std::chrono::month(unsigned(mo)), std::chrono::day(unsigned(dd))};
    if (!d.ok())
        return -1;
    return (sys_days(d) - kEpoch).count() * 1440 + hh * 60 + mi;
}

std::string TimeCodeOfMinute(int64_t minute)
{
    if (minute < 0)
        return {};
    char text[8];
    std::snprintf(text, sizeof text, "%02d%02d", int(minute % 1440 / 60), int(minute % 60));
    return dayText(dayOfMinute(minute)) + text;
}

std::string TradingDayOfMinute(std::string_view timeCode)
{
    const int64_t m = MinuteOfTimeCode(timeCode);
    return m < 0 ? std::string() : dayText(tradingDay(m));
}

bool OnPeriodGrid(std::string_view timeCode, std::string_view period)
{
    const int64_t m = MinuteOfTimeCode(timeCode);
    if (m < 0)
        return false;
    const int length = PeriodMinutes(period);
    if (length <= 1 || length >= 60)
        return true; // every minute, or no grid kept here
    const int ofDay = int(m % 1440);
    if (ofDay % length == 0)
        return true;
    // A stored period's day closes on 23:59; a derived period's bucket of that bar lies one source
    // period after it.
    const int source = period == "min2" ? 1 : period == "min10" ? 5 : period == "min30" ? 15 : 0;
    return source == 0 ? ofDay == 1439 : ofDay == source - 1;
}

TFeedMinutes::TFeedMinutes(const TFeedClock &clock) : base_(clock.minute_.load(std::memory_order_acquire)) {}

void TFeedMinutes::Add(std::string_view code, std::string_view period, std::string_view timeCode)
{
    if (code.size() < 2)
        return;
    const int64_t end = MinuteOfTimeCode(timeCode);
    const int length = PeriodMinutes(period);
    if (end < 0 || length < 1)
        return; // a day bar tells no minute
    // The bar that ends at `end` runs from the minute after the one before its start.
    const int64_t reached = end - (length - 1);
    const int64_t near = base_ >= 0 && reached - base_ <= TFeedClock::kLoneMoveMinutes ? reached : -1;
    for (Product &p : products_)
        if (p.key[0] == code[0] && p.key[1] == code[1]) {
            p.newest = std::max(p.newest, reached);
            p.near = std::max(p.near, near);
            return;
        }
    products_.push_back({{code[0], code[1]}, reached, near});
}

std::string TFeedClock::Minute() const
{
    return TimeCodeOfMinute(minute_.load(std::memory_order_acquire));
}

bool TFeedClock::Observe(const TFeedMinutes &file)
{
    int64_t first = -1, second = -1; // the newest minute of any product, and of another
    int64_t near = -1;               // the newest a lone product may move the clock to
    for (const TFeedMinutes::Product &p : file.products_) {
        if (p.newest > first) {
            second = first;
            first = p.newest;
        } else if (p.newest > second) {
            second = p.newest;
        }
        near = std::max(near, p.near);
    }
    const int64_t was = minute_.load(std::memory_order_acquire);
    // Where two products have come, the market has; one product ahead of all the others (the
    // only one trading at that hour) moves the clock on by no more than a break between sessions,
    // whatever else its records say. With no minute known yet, a lone product is all there is.
    if (file.base_ < 0 && file.products_.size() == 1)
        near = first;
    const int64_t now = std::max({was, second, near});
    if (now <= was)
        return false;
    minute_.store(now, std::memory_order_release);
    return true;
}

void TFeedClock::AtLeast(std::string_view timeCode)
{
    const int64_t m = MinuteOfTimeCode(timeCode);
    int64_t was = minute_.load(std::memory_order_acquire);
    while (m > was && !minute_.compare_exchange_weak(was, m, std::memory_order_acq_rel))
        ;
}

std::string TFeedClock::LatestFor(std::string_view period, std::string_view calendarLimit) const
{
    const int64_t now = minute_.load(std::memory_order_acquire);
    if (now < 0)
        return std::string(calendarLimit);
    std::string latest;
    if (period == "day") {
        latest = dayText(nextWeekday(tradingDay(now))) + "2359";
    } else {
        const int length = PeriodMinutes(period);
        if (length < 1)
            return std::string(calendarLimit);
        latest = TimeCodeOfMinute(now + length);
    }
    return calendarLimit.empty() || latest < calendarLimit ? latest : std::string(calendarLimit);
}

} // namespace vtdata
