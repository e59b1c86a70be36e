#pragma once
// Building blocks of the demo data: a portable random generator, the trading calendar and
// session minutes, number text, and minute bars with their aggregation into longer periods.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

// Our own generator and normal draw, so the same seed gives the same bytes on every library.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t next();
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double normal();
    int below(int n) { return int(next() % uint64_t(n)); }
};

// FNV-1a: a text hash that is the same on every platform.
uint64_t textHash(std::string_view s);
uint64_t mix(uint64_t a, uint64_t b);

int64_t daysFromCivil(int y, int m, int d);
void civil(int64_t z, int &y, int &m, int &d);
bool weekday(int64_t day);
int64_t prevWeekday(int64_t day);

// Today's calendar day on the local clock, and the trading day before it (the demo market's
// default last day, so that the live market goes on from about now).
int64_t localToday();
int64_t defaultLastDay();
// The `count` trading days up to and including lastDay (a weekday), oldest first.
std::vector<int64_t> tradingDays(int count, int64_t lastDay);

struct Minute {
    int64_t day; // calendar day of the bar's end minute
    int hhmm;
};

void appendTimeCode(std::string &out, const Minute &t);
std::string dateText(int64_t day); // yyyy-mm-dd
// End minutes of a trading day's one-minute bars: the night session on the previous weekday's
// evening (and past midnight), then the three day sessions.
std::vector<Minute> sessionMinutes(int64_t day, const std::string &nightKey);

void num(std::string &out, double v, int decimals);
void integer(std::string &out, int64_t v);
double onTick(double price, double tick);
std::string gbk(const char *utf8);

struct Bar {
    Minute t;
    double open, high, low, close;
    int64_t volume, oi;
    double value7, xl, large, retail;
};

void appendBarLine(std::string &out, const Bar &b, int decimals);
// Bars of p minutes: the bucket of a minute ends at the next multiple of p on its calendar day.
std::vector<Bar> aggregate(const std::vector<Bar> &src, int p);

} // namespace demo
