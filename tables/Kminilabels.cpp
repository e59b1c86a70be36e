/*
 * Picks the text under one bar from fixed-position yyMMddhhmm codes. BarLabel turns away bars it
 * cannot judge, then tries a change of date, the period's rule and last the newest bar.
 * PeriodLabelRule only says whether a time qualifies; BarLabel may still drop that label for a
 * coming break or for lack of room.
 */
#include "tables/Kminilabels.h"

#include <cstdlib>

namespace kmini {

namespace {

// Two digits at pos as a number; -1 when the text is too short or not digits there.
int twoDigits(std::string_view s, size_t pos)
{
    if (s.size() < pos + 2)
        return -1;
    const char a = s[pos], b = s[pos + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

// clang-format off
int dateOf(std::string_view t) { return twoDigits(t, 0) * 10000 + twoDigits(t, 2) * 100 + twoDigits(t, 4); }
int yearMonthOf(std::string_view t) { return twoDigits(t, 0) * 100 + twoDigits(t, 2); }
int hourOf(std::string_view t) { return twoDigits(t, 6); }
int minuteOf(std::string_view t) { return twoDigits(t, 8); }
std::string_view clockOf(std::string_view t) { return t.size() >= 10 ? t.substr(6, 4) : std::string_view(); }
// clang-format on

bool wellFormed(std::string_view t)
{
    // Exactly ten digits keep the offsets of dateLabel and timeLabel inside the text; substr
    // throws when its start lies past the end.
    if (t.size() != 10)
        return false;
    for (char c : t)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string dateLabel(std::string_view t)
{
    return std::string(t.substr(2, 2)) + "/" + std::string(t.substr(4, 2));
}
std::string timeLabel(std::string_view t)
{
    return std::string(t.substr(4, 2)) + "/" + std::string(t.substr(6, 2)) + ":" + std::string(t.substr(8, 2));
}

} // namespace

bool PeriodLabelRule(std::string_view period, std::string_view cur, std::string_view prev)
{
    const int mi = minuteOf(cur);
    const std::string_view clock = clockOf(cur);
    if (period == "min1")
        return mi >= 0 && mi % 15 == 0;
    if (period == "min1_5")
        return mi >= 0 && mi % 30 == 0;
    // The 2103 bar after 1500 has minute 3, so the full-hour test alone would miss it.
    if (period == "min3")
        return mi == 0 || (clockOf(prev) == "1500" && clock == "2103");
    if (period == "min5")
        return mi == 0;
    if (period == "min9")
        return clock == "1500" || clock == "0909";
    if (period == "min13")
        return clock == "1500" || clock == "0913";
    if (period == "min15")
        return clock == "1500" || clock == "0915";
    if (period == "min30" || period == "min60")
        return dateOf(prev) < dateOf(cur);
    // Year and month together: the first bar of January follows December's.
    if (period == "day")
        return yearMonthOf(prev) < yearMonthOf(cur);
    return false;
}

std::string BarLabel(const std::vector<std::string> &times, int i, std::string_view period)
{
    const int n = static_cast<int>(times.size());
    if (i < 2 || i >= n)
        return {};
    const std::string_view cur = times[static_cast<size_t>(i)];
    const std::string_view prev = times[static_cast<size_t>(i - 1)];
    if (!wellFormed(cur) || !wellFormed(prev))
        return {};
    const bool longPeriod = period == "min30" || period == "min60" || period == "day";
    // Tested before the gap and the crowding, so a new day keeps its date even among the last ten
    // bars.
    if (!longPeriod && dateOf(prev) < dateOf(cur))
        return dateLabel(cur);

    // A break of six hours or more within the next eight bars (the night session ends): no label.
    bool gap = false;
    for (int k = 1; k <= 8 && i + k < n; ++k) {
        const int h = hourOf(times[static_cast<size_t>(i + k)]);
        // Hours are compared without their date: 2103 after 1500 differs by 6 and drops the 15:00
        // label, and 23 followed by 00 counts as 23. An unreadable hour is -1 and is skipped.
        if (h >= 0 && std::abs(h - hourOf(cur)) >= 6) {
            gap = true;
            break;
        }
    }
    const bool rule = PeriodLabelRule(period, cur, prev);
    // With 80 bars, 70 to 78 are crowded and 79 is not.
    const bool crowded = n >= 10 && i >= n - 10 && i < n - 1; // the newest bar's label needs the room
    if (rule && !gap && !longPeriod)
        return crowded ? std::string() : timeLabel(cur);
    if (rule && longPeriod)
        return crowded ? std::string() : dateLabel(cur);
    // A rule barred by a gap also lands here and stays empty, since a gap needs a later bar.
    return i == n - 1 ? timeLabel(cur) : std::string();
}

} // namespace kmini
