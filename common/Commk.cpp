/*
 * Turns fixed-position time codes into date-times and display texts, and works out where bars fall
 * in a trading day. The date-time conversion and the bar number read digits through one checked
 * reader that reports failure by a flag, while the display texts copy characters by position and
 * check only the length. The session search decodes through the same conversion and passes over
 * codes it refuses. Nothing is kept between calls.
 */
#include "common/Commk.h"

#include "platform/Gbk.h"

#include <algorithm>
#include <stdexcept>

namespace {
// Only ever clears ok, so a caller sets it to true once and tests it after several reads. The
// length test stands first because the others index s.
int twoDigits(std::string_view s, size_t pos, bool &ok)
{
    if (pos + 2 > s.size() || s[pos] < '0' || s[pos] > '9' || s[pos + 1] < '0' || s[pos + 1] > '9') {
        ok = false;
        return 0;
    }
    return (s[pos] - '0') * 10 + (s[pos + 1] - '0');
}
} // namespace

int PeriodMinutes(std::string_view periodKey)
{
    // A constant table: safe to read from any thread without set-up.
    static constexpr struct {
        std::string_view key;
        int minutes;
    } table[] = {{"min1", 1},   {"min2", 2},   {"min3", 3},   {"min5", 5},
                 {"min10", 10}, {"min15", 15}, {"min30", 30}, {"min60", 60}};
    for (const auto &row : table)
        if (row.key == periodKey)
            return row.minutes;
    return 0;
}

TDateTime TimeCodeToDateTime(std::string_view timeCode)
{
    if (timeCode.size() < 10)
        return vt::NoDateTime;
    bool ok = true;
    const int y = twoDigits(timeCode, 0, ok), mo = twoDigits(timeCode, 2, ok), d = twoDigits(timeCode, 4, ok),
              h = twoDigits(timeCode, 6, ok), mi = twoDigits(timeCode, 8, ok);
    if (!ok)
        return vt::NoDateTime;
    // Two-digit years mean 2000 to 2099: "2403151430" becomes 2024-03-15 14:30.
    return vt::encodeDateTime(2000 + y, mo, d, h, mi, 0).value_or(vt::NoDateTime);
}

std::string TimeCodeToDateText(std::string_view c)
{
    if (c.size() <= 5)
        return {};
    std::string out;
    out.append(c.substr(0, 2)).append("/").append(c.substr(2, 2)).append("/").append(c.substr(4, 2));
    return out;
}

std::string TimeCodeToTimeText(std::string_view c)
{
    if (c.size() <= 9)
        return {};
    std::string out;
    out.append(c.substr(6, 2)).append(":").append(c.substr(8, 2));
    return out;
}

std::string TimeCodeToDateTimeText(std::string_view c)
{
    if (c.size() <= 9)
        return {};
    std::string out;
    out.append(c.substr(0, 2)).append("-").append(c.substr(2, 2)).append("-").append(c.substr(4, 2));
    out.append(" ").append(c.substr(6, 2)).append(":").append(c.substr(8, 2)).append(":");
    out.append(c.size() >= 12 ? c.substr(10, 2) : std::string_view("00"));
    return out;
}

int GetBarNoOfDay(std::string_view clockText, std::string_view periodKey)
{
    if (clockText.size() < 4)
        return 1;
    const int minutes = PeriodMinutes(periodKey);
    if (minutes < 1)
        return 1;
    bool ok = true;
    int h = twoDigits(clockText, 0, ok);
    const int m = twoDigits(clockText, 2, ok);
    if (!ok)
        return 1;
    // Puts the sessions on one running clock with the night after the day: 21:00 becomes 15:00,
    // 23:59 becomes 17:59 and 00:00 follows as 18:00, while 11:30 meets 13:30.
    if (h >= 21)
        h -= 6;
    else if (h < 8)
        h += 18;
    else if (h < 13)
        h += 2;
    // 675 is 11:15 on the shifted clock. "2100" with "min5" gives 15 * 60 + 0 - 675 = 225, and 225
    // / 5 is bar 45.
    const int index = 60 * h + m - 675;
    if (index < 0)
        return 1;
    const int no = index / minutes;
    return no == 0 ? 1 : no;
}

void FindSessionStarts(TTextList &out, int firstIndex, const TTextList &timeCodes, std::string_view periodKey)
{
    const int count = int(timeCodes.size());
    // firstIndex is used as a subscript below, so it must lie inside the list.
    if (count == 0 || firstIndex < 0 || firstIndex >= count) {
        out.clear();
        return;
    }
    std::vector<TSessionMark> marks;
    bool nightMarked = false, dayMarked = false;
    bool havePrev = false;
    vt::DateTimeParts prev;
    const bool minutePeriod = periodKey.find("min") != std::string_view::npos;
    // A substring test, so "min10" and "min15" count here as well as "min1".
    const bool min1Family = periodKey.find("min1") != std::string_view::npos;
    for (int i = 0; i < count; ++i) {
        const std::string &code = timeCodes[size_t(i)];
        if (code.size() < 10)
            continue;
        const TDateTime dt = TimeCodeToDateTime(code);
        if (dt == vt::NoDateTime)
            continue;
        const vt::DateTimeParts p = vt::decodeDateTime(dt);
        // A new calendar date re-arms both marks. prev holds the last code that decoded, so a
        // skipped code does not hide a date change.
        if (havePrev && (prev.year != p.year || prev.month != p.month || prev.day != p.day)) {
            nightMarked = false;
            dayMarked = false;
        }
        const int hhmm = p.hour * 100 + p.minute;
        bool mark = false;
        if (minutePeriod) {
            if (!nightMarked && hhmm > 2000) {
                mark = true;
                nightMarked = true;
            } else if (dayMarked || hhmm <= 800) {
                // Bars up to 08:00 get no mark, so a night running past midnight is not marked
                // again on the new date. The 11:30 bar gets an extra mark once the day mark is
                // set.
                mark = min1Family && hhmm == 1130;
            } else {
                mark = true;
                dayMarked = true;
            }
        } else if (periodKey == "day") {
            mark = p.day == 1;
        }
        if (mark)
            marks.push_back({code, i});
        prev = p;
        havePrev = true;
    }
    auto addUnique = [&](int index) {
        for (const auto &m : marks)
            if (m.Index == index)
                return;
        marks.push_back({timeCodes[size_t(index)], index});
    };
    addUnique(count - 1);
    addUnique(firstIndex);
    // Drops marks 1 to 7 bars either side of the first bar in view, which keeps its own: with
    // firstIndex 100, 107 goes and 108 stays. Running after both additions, it also drops the last
    // bar's mark when that is so close.
    std::erase_if(marks, [&](const TSessionMark &m) {
        const int d = std::abs(m.Index - firstIndex);
        return d >= 1 && d <= 7;
    });
    std::stable_sort(marks.begin(), marks.end(),
                     [](const TSessionMark &a, const TSessionMark &b) { return a.Index < b.Index; });
    marks.erase(std::unique(marks.begin(), marks.end(),
                            [](const TSessionMark &a, const TSessionMark &b) { return a.Index == b.Index; }),
                marks.end());
    out.clear();
    for (const auto &m : marks)
        out.push_back(m.Code);
}

double TimeTextToStamp(std::string_view text)
{
    if (text.size() < 10)
        return 0;
    const auto dt = vt::parseDateTime(text);
    if (!dt)
        throw std::invalid_argument("'" + std::string(text) + "' is not a valid date and time");
    const vt::DateTimeParts p = vt::decodeDateTime(*dt);
    if (p.year <= 2010)
        return 0;
    // Month and day count from 1, not 0: 2011-01-01 00:00:00 gives 31536000 + 2678400 + 86400 =
    // 34300800.
    const long long sum = (long long)(p.year - 2010) * 31536000LL + p.month * 2678400LL + p.day * 86400LL +
                          p.hour * 3600LL + p.minute * 60LL + p.second;
    return double(sum);
}

TDateTime TextToDateTime(std::string_view text)
{
    // The fallback is a real date, so the result alone does not tell a failed parse from a text
    // for 2000-01-01.
    return vt::parseDateTime(text).value_or(*vt::encodeDateTime(2000, 1, 1));
}

std::string WeekdayNameOf(TDateTime value)
{
    static const char *names[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    const int dow = vt::dayOfWeek(value); // 1 = Sunday
    if (dow < 1 || dow > 7)
        return vt::gbk("未知");
    return vt::gbk(names[dow - 1]);
}

std::string GetWeekdayName()
{
    return WeekdayNameOf(vt::nowDateTime());
}
