/*
 * Reads dates written as text into yyyymmdd numbers, with 0 for no real day, and works out the
 * newest day a statistics row may carry. Digits are checked before they are read and the calendar
 * before a number is returned, so the day arithmetic gets only real dates. The limit comes from
 * the feed's minute, else from the plausible-date limit.
 */
#include "data/Statsdays.h"

#include "data/MainData.h"
#include "data/Newdata.h"
#include "data/Refusals.h"

#include <chrono>

namespace vtdata {

namespace {

bool digitsAt(std::string_view s, size_t from, size_t n)
{
    if (s.size() < from + n)
        return false;
    for (size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// Checks neither length nor characters, so digitsAt must have passed the same range first.
int numberAt(std::string_view s, size_t from, size_t n)
{
    int v = 0;
    for (size_t i = from; i < from + n; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

int dayNumber(int year, int month, int day)
{
    const std::chrono::year_month_day d{std::chrono::year(year), std::chrono::month(unsigned(month)),
                                        std::chrono::day(unsigned(day))};
    // A day the month does not have, such as 30 February, gives 0 instead of rolling into March.
    return d.ok() ? year * 10000 + month * 100 + day : 0;
}

std::chrono::sys_days asDays(int yyyymmdd)
{
    return std::chrono::sys_days(std::chrono::year_month_day{std::chrono::year(yyyymmdd / 10000),
                                                             std::chrono::month(unsigned(yyyymmdd / 100 % 100)),
                                                             std::chrono::day(unsigned(yyyymmdd % 100))});
}

int fromDays(std::chrono::sys_days day)
{
    const std::chrono::year_month_day d{day};
    return int(d.year()) * 10000 + int(unsigned(d.month())) * 100 + int(unsigned(d.day()));
}

} // namespace

int StatsDayOf(std::string_view date)
{
    if (date.size() == 10 && date[4] == '-' && date[7] == '-' && digitsAt(date, 0, 4) && digitsAt(date, 5, 2) &&
        digitsAt(date, 8, 2))
        return dayNumber(numberAt(date, 0, 4), numberAt(date, 5, 2), numberAt(date, 8, 2));
    if (date.size() >= 6 && digitsAt(date, 0, 6))
        return dayNumber(2000 + numberAt(date, 0, 2), numberAt(date, 2, 2), numberAt(date, 4, 2));
    return 0;
}

int ClosedTradingDay(std::string_view minute)
{
    if (minute.size() < 10 || !digitsAt(minute, 0, 10))
        return 0;
    const int day = StatsDayOf(minute);
    const int hhmm = numberAt(minute, 6, 4);
    if (day == 0 || hhmm / 100 > 23 || hhmm % 100 > 59)
        return 0;
    std::chrono::sys_days d = asDays(day);
    if (hhmm < 1500)
        d -= std::chrono::days(1); // the day session of this day is still open (or not yet begun)
    // Monday 2503030900 has stepped back to Sunday above, then passes Saturday here and ends at
    // 20250228, the Friday.
    while (std::chrono::weekday(d).iso_encoding() > 5)
        d -= std::chrono::days(1);
    return fromDays(d);
}

int StatsDayLimit(const TMainData &d)
{
    if (const int closed = ClosedTradingDay(FeedMinute(d)))
        return closed;
    // The limit is a time code yyMMddhhmm, of which StatsDayOf reads the first six digits.
    return StatsDayOf(TPlausibleTimes().latest());
}

} // namespace vtdata
