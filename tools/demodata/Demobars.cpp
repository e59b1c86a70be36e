/*
 * Supplies the pieces the demo market is put together from: seeded random numbers, calendar
 * arithmetic, session minutes, number text and bars. A day travels as a count from 1970-01-01 and
 * is split into year, month and day when text is needed. tradingDays picks the days,
 * sessionMinutes expands one of them into bar end minutes, aggregate joins finished minute bars
 * into longer periods, and appendBarLine turns a bar into text. The random state lives inside each
 * Rng, so equal seeds give equal numbers as long as the draws come in the same order.
 */
#include "tools/demodata/Demobars.h"

#include <QString>
#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace demo {

// ------------------------------------------------------------------ random numbers
uint64_t Rng::next()
{
    // SplitMix64: the state moves by a fixed odd step and the lines below scramble a copy of it.
    // One call is one step, so an added or dropped draw shifts the later ones.
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Rng::normal()
{
    // Box-Muller, using two uniform draws per call. The lower limit keeps log away from zero,
    // which uniform can return, and bounds the result to about 7.4 either way.
    double u1 = std::max(uniform(), 1e-12), u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// FNV-1a: a text hash that is the same on every platform.
uint64_t textHash(std::string_view s)
{
    // The loop takes bytes as unsigned; a sign-extended char above 127 would give another hash
    // where char is signed.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Joins two values into one seed. Multiplying b first makes the order of the arguments matter.
uint64_t mix(uint64_t a, uint64_t b)
{
    Rng r(a ^ (b * 0xD6E8FEB86659FD93ull));
    return r.next();
}

// ------------------------------------------------------------------ calendar
int64_t daysFromCivil(int y, int m, int d)
{
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before. 1970-01-01 becomes year 1969, day 306 of it, and the result is 0.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return int64_t(era) * 146097 + int64_t(doe) - 719468;
}

void civil(int64_t z, int &y, int &m, int &d)
{
    z += 719468;
    // Subtracting 146096 first makes the division round down for negative days too. 146097 is the
    // number of days in 400 years.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March as 0, so 10 is January; the year below then gets its one back.
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

bool weekday(int64_t day)
{
    // The remainder can be as low as -6, and adding 10 keeps it positive. Day 2, a Saturday, gives
    // 12 % 7 = 5 and is no weekday.
    int w = int(((day % 7) + 10) % 7); // 1970-01-01 was a Thursday (3 with Monday 0)
    return w < 5;
}

int64_t prevWeekday(int64_t day)
{
    // Steps back at least once, so a Monday gives the Friday before and not itself.
    do
        --day;
    while (!weekday(day));
    return day;
}

int64_t localToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int64_t defaultLastDay()
{
    return prevWeekday(localToday());
}

std::vector<int64_t> tradingDays(int count, int64_t lastDay)
{
    std::vector<int64_t> out;
    // A weekend lastDay moves back to its Friday. Days are collected newest first and then
    // reversed; a count of zero or less gives an empty list. Holidays count as trading days.
    for (int64_t d = weekday(lastDay) ? lastDay : prevWeekday(lastDay); int(out.size()) < count; d = prevWeekday(d))
        out.push_back(d);
    std::reverse(out.begin(), out.end());
    return out;
}


void appendTimeCode(std::string &out, const Minute &t)
{
    int y, m, d;
    civil(t.day, y, m, d);
    char buf[16];
    // Ten digits, yymmddhhmm: 9:01 on 2024-03-05 is 2403050901.
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%04d", y % 100, m, d, t.hhmm);
    out.append(buf, 10);
}

std::string dateText(int64_t day)
{
    int y, m, d;
    civil(day, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

static void addRange(std::vector<Minute> &out, int64_t day, int from, int to)
{
    for (int t = from; t <= to;) {
        out.push_back({day, t});
        // hhmm is a decimal reading of the clock, so after 1059 must come 1100, not 1060.
        int h = t / 100, m = t % 100 + 1;
        if (m == 60) {
            m = 0;
            ++h;
        }
        t = h * 100 + m;
    }
}

// End minutes of a trading day's one-minute bars: the night session on the previous weekday's
// evening (and past midnight), then the three day sessions.
std::vector<Minute> sessionMinutes(int64_t day, const std::string &key)
{
    std::vector<Minute> out;
    if (key != "1500") {
        // Monday's night session belongs to Friday evening, and its minutes past midnight to
        // Saturday, hence evening + 1 and not day. Key "1500" has no night session and gives 225
        // minutes; "2300" gives 345. A key not named here runs to 2:30.
        int64_t evening = prevWeekday(day);
        if (key == "2300") {
            addRange(out, evening, 2101, 2300);
        } else {
            addRange(out, evening, 2101, 2359);
            addRange(out, evening + 1, 0, key == "0100" ? 100 : 230);
        }
    }
    addRange(out, day, 901, 1015);
    addRange(out, day, 1031, 1130);
    addRange(out, day, 1331, 1500);
    return out;
}

// ------------------------------------------------------------------ number text
void num(std::string &out, double v, int decimals)
{
    char buf[64];
    // to_chars ignores the locale, so the decimal mark is a point everywhere.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

void integer(std::string &out, int64_t v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

double onTick(double price, double tick)
{
    // The tick must be above zero. 3712.3 at a tick of 5 gives 3710, and a price that would round
    // to zero becomes one tick.
    return std::max(tick, std::round(price / tick) * tick);
}

std::string gbk(const char *utf8)
{
    QStringEncoder enc("GBK");
    QByteArray b = enc.encode(QString::fromUtf8(utf8));
    return std::string(b.constData(), size_t(b.size()));
}

// ------------------------------------------------------------------ bars

void appendBarLine(std::string &out, const Bar &b, int dec)
{
    // Adds no line end; the callers put their own prefix before and newline after.
    appendTimeCode(out, b.t);
    out += ',';
    num(out, b.open, dec);
    out += ',';
    num(out, b.high, dec);
    out += ',';
    num(out, b.low, dec);
    out += ',';
    num(out, b.close, dec);
    out += ',';
    integer(out, b.volume);
    out += ',';
    integer(out, b.oi);
    out += ',';
    num(out, b.value7, 2);
    out += ',';
    num(out, b.xl, 2);
    out += ',';
    num(out, b.large, 2);
    out += ',';
    num(out, b.retail, 2);
}

// Bars of P minutes from one-minute bars: the bucket of a minute ends at the next multiple of P
// on its calendar day.
std::vector<Bar> aggregate(const std::vector<Bar> &src, int p)
{
    std::vector<Bar> out;
    for (const Bar &b : src) {
        int minutes = b.t.hhmm / 100 * 60 + b.t.hhmm % 100;
        // Rounds up: with p = 5, 9:01 is minute 541 and goes to 545, or 905, while 10:15 stays
        // put.
        int end = (minutes + p - 1) / p * p;
        // Midnight would be 2400 on this day, so the last bucket ends at 2359 instead.
        if (end >= 24 * 60)
            end = 24 * 60 - 1;
        Minute key{b.t.day, end / 60 * 100 + end % 60};
        // Compares with the newest bucket alone, so src must be in time order.
        if (!out.empty() && out.back().t.day == key.day && out.back().t.hhmm == key.hhmm) {
            Bar &o = out.back();
            o.high = std::max(o.high, b.high);
            o.low = std::min(o.low, b.low);
            o.close = b.close;
            // Volume adds up over the bucket; open interest and the fields after it are levels, so
            // the latest value stands.
            o.volume += b.volume;
            o.oi = b.oi;
            o.value7 = b.value7;
            o.xl = b.xl;
            o.large = b.large;
            o.retail = b.retail;
        } else {
            Bar o = b;
            o.t = key;
            out.push_back(o);
        }
    }
    return out;
}

} // namespace demo
