/*
 * Turns calendar dates and clock times into a day-count double and back, and reads and writes such
 * values as text. Encoding and decoding both go through two integer conversions between a civil
 * date and a day number counted from 1970-01-01, shifted by a fixed offset to the 1899-12-30 base.
 * Parsing only collects numbers and leaves the range checks to the encoder; formatting decodes
 * once and then walks the pattern. The clock functions split an epoch time with the system's local
 * zone and encode the parts.
 */
#include "platform/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace vt {

namespace {
// Days from 0001-01-01 (proleptic Gregorian) to the given date, 1-based day count.
long long daysFromCivil(int y, int m, int d)
{
    // Years are counted from March here, so a leap day is the last day of its year and shifts no
    // later month. January and February therefore belong to the year before.
    y -= m <= 2;
    // An era is 400 years, always 146097 days. The negative branch makes the division round down,
    // which keeps yoe within 0..399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // For 2024-02-29 the shifted year is 2023 and the month index 11, so doy is 337 + 29 - 1 =
    // 365; with era 5 and yoe 23 the function returns 19782.
    const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468; // days since 1970-01-01
}
// Inverse of daysFromCivil, with the same March-based year. Day 0 gives era 4, yoe 369, doy 306
// and mp 10, which come out as 1970-01-01.
void civilFromDays(long long z, int &y, int &m, int &d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes the leap days out of doe before dividing by 365; without these terms the last days of
    // a year late in the era would fall into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}
// This is -25569: subtracting it moves a 1970-based day number to the 1899 base, adding it moves
// back.
const long long epochOffset = daysFromCivil(1899, 12, 30); // relative to 1970-01-01

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads 1..maxDigits digits at pos.
bool readNumber(std::string_view s, size_t &pos, int maxDigits, int &out)
{
    // Stops at maxDigits even when more digits follow, so an overlong number fails at the caller's
    // separator check: "123:00" reads 12 and then meets "3" where ":" must be. The small limits
    // also keep v from overflowing.
    int n = 0, v = 0;
    while (pos < s.size() && isDigit(s[pos]) && n < maxDigits) {
        v = v * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    out = v;
    return n > 0;
}
} // namespace

bool isValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Keeps the table index in range. isValidDate tests the month before it calls here, so it
    // doesn't depend on the 0.
    if (month < 1 || month > 12)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::optional<TDateTime> encodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    if (!isValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59 || msec < 0 || msec > 999)
        return std::nullopt;
    const double days = double(daysFromCivil(year, month, day) - epochOffset);
    // The time as a share of the day's 86400000 ms: 06:00 is 21600000 / 86400000 = 0.25. One day
    // before the base at 06:00 is thus stored as -1.25.
    const double frac = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
    // Before the epoch the fraction still counts forward from midnight (the sign carries the day).
    return days >= 0 ? days + frac : days - frac;
}

DateTimeParts decodeDateTime(TDateTime value)
{
    DateTimeParts p;
    // Truncation towards zero matches the encoder's sign rule: -1.25 splits into day -1 and
    // fraction 0.25. Rounding down would give day -2 and 0.75.
    double days = std::trunc(value);
    double frac = std::fabs(value - days);
    // Most times have no exact binary fraction, so the nearest millisecond is taken; cutting off
    // could show a time one millisecond early.
    long long ms = llround(frac * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        days += value >= 0 ? 1 : -1;
    }
    civilFromDays((long long)days + epochOffset, p.year, p.month, p.day);
    p.hour = int(ms / 3600000);
    p.minute = int(ms / 60000 % 60);
    p.second = int(ms / 1000 % 60);
    p.msec = int(ms % 1000);
    return p;
}

int dayOfWeek(TDateTime value)
{
    // Truncated for the same reason as in decodeDateTime, so a time of day on a negative day
    // doesn't change the weekday.
    const long long days = (long long)std::trunc(value);
    // 1899-12-30 was a Saturday (7).
    long long r = (days % 7 + 7) % 7; // 0 = Saturday
    // The remainder is made non-negative first: day -1 gives 6, a Friday, and day 1 gives 1, a
    // Sunday.
    return int(r == 0 ? 7 : r);
}

TDateTime nowDateTime()
{
    using namespace std::chrono;
    return localDateTimeOfEpochMs(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

TDateTime localDateTimeOfEpochMs(int64_t epochMs)
{
    // A remainder that is never negative, so times before 1970 split correctly: -1 ms becomes
    // second -1 plus 999 ms.
    const int64_t ms = ((epochMs % 1000) + 1000) % 1000;
    const std::time_t t = std::time_t((epochMs - ms) / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The local year must lie in 1..9999, as the result is used unchecked. A leap second, reported
    // as 60, is held at 59 because encodeDateTime refuses it.
    return *encodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                           tm.tm_sec > 59 ? 59 : tm.tm_sec, int(ms));
}

std::optional<TDateTime> parseDateTime(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (s.empty())
        return std::nullopt;
    size_t pos = 0;
    // These defaults are day 0, so a bare time encodes to its fraction alone: "6:00" gives 0.25.
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, sec = 0, ms = 0;
    auto readTime = [&]() -> bool {
        if (!readNumber(s, pos, 2, h) || pos >= s.size() || s[pos] != ':')
            return false;
        ++pos;
        if (!readNumber(s, pos, 2, mi))
            return false;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!readNumber(s, pos, 2, sec))
                return false;
            if (pos < s.size() && s[pos] == '.') {
                ++pos;
                if (!readNumber(s, pos, 3, ms))
                    return false;
            }
        }
        // Text left over after the time makes the whole parse fail.
        return pos == s.size();
    };
    const bool timeOnly = s.find('-') == std::string_view::npos && s.find('/') == std::string_view::npos;
    if (timeOnly) {
        if (!readTime())
            return std::nullopt;
    } else {
        if (!readNumber(s, pos, 4, y) || pos >= s.size() || (s[pos] != '-' && s[pos] != '/'))
            return std::nullopt;
        // The second separator must equal the first, so "2024-1/5" is refused.
        const char sep = s[pos++];
        if (!readNumber(s, pos, 2, mo) || pos >= s.size() || s[pos] != sep)
            return std::nullopt;
        ++pos;
        if (!readNumber(s, pos, 2, d))
            return std::nullopt;
        if (pos < s.size()) {
            if (s[pos] != ' ' && s[pos] != 'T')
                return std::nullopt;
            while (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T'))
                ++pos;
            if (!readTime())
                return std::nullopt;
        }
    }
    // Impossible dates and times that read well, such as "2024-2-30" or "25:00", are turned away
    // here.
    return encodeDateTime(y, mo, d, h, mi, sec, ms);
}

std::string formatDateTime(std::string_view pattern, TDateTime value)
{
    const DateTimeParts p = decodeDateTime(value);
    std::string out;
    auto pad = [&](int v, int width) {
        std::string t = std::to_string(v);
        while (int(t.size()) < width)
            t.insert(t.begin(), '0');
        out += t;
    };
    bool lastWasHour = false;
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        const char lc = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        size_t n = 1;
        // A run is counted on the exact character, so "Mm" is two runs of one although letters
        // match in either case.
        while (i + n < pattern.size() && pattern[i + n] == c)
            ++n;
        if (c == '"' || c == '\'') {
            const size_t end = pattern.find(c, i + 1);
            // A quote that is never closed copies the rest of the pattern.
            const size_t stop = end == std::string_view::npos ? pattern.size() : end;
            out.append(pattern.substr(i + 1, stop - i - 1));
            i = stop == pattern.size() ? stop : stop + 1;
            continue;
        }
        switch (lc) {
        case 'y':
            if (n <= 2)
                pad(p.year % 100, 2);
            else
                pad(p.year, 4);
            break;
        case 'm':
            // In "hh:mm" the colon leaves lastWasHour set, so "mm" prints minutes; in "yyyy-mm" no
            // hour came before and it prints the month.
            if (lastWasHour)
                pad(p.minute, n >= 2 ? 2 : 1);
            else
                pad(p.month, n >= 2 ? 2 : 1);
            break;
        case 'd': pad(p.day, n >= 2 ? 2 : 1); break;
        case 'h': pad(p.hour, n >= 2 ? 2 : 1); break;
        case 'n': pad(p.minute, n >= 2 ? 2 : 1); break;
        case 's': pad(p.second, n >= 2 ? 2 : 1); break;
        case 'z': pad(p.msec, n >= 3 ? 3 : 1); break;
        default: out.append(pattern.substr(i, n)); break;
        }
        // Only another pattern letter clears the flag. Separators and quoted text between the hour
        // and "mm" leave it alone.
        if (lc == 'h')
            lastWasHour = true;
        else if (lc != ' ' && lc != ':' && std::string_view("ymdnsz").find(lc) != std::string_view::npos)
            lastWasHour = false;
        i += n;
    }
    return out;
}

std::string dateTimeToText(TDateTime value)
{
    const DateTimeParts p = decodeDateTime(value);
    // Milliseconds count too: half a second after midnight still prints "00:00:00".
    if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.msec == 0)
        return formatDateTime("yyyy-mm-dd", value);
    return formatDateTime("yyyy-mm-dd hh:nn:ss", value);
}

} // namespace vt
