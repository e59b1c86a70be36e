#pragma once
// The market's own clock as the feed shows it. The exchanges run one clock for every contract, and
// the feed brings it in every file of the whole market (the incremental bar and Ostrel files): a
// contract's newest record of a period tells that the market has reached at least the first minute
// of that bar. The clock is the newest minute at least two products have reached, so that no
// single series, however far ahead its records are dated, moves it; one product alone (the only
// one that trades at that hour) moves it by less than a day: across the breaks of a trading day,
// never to the same minute a day later.
// What a server sends is held to this clock: a bar is never later than the feed's minute by more
// than one bar of its period, and lies on its period's grid.
#include "common/Fixedtext.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vtdata {

// Minutes since 2000-01-01 00:00 of a time code yyMMddhhmm (seconds after it ignored); -1 for a
// text that is no time code of a real date and time.
int64_t MinuteOfTimeCode(std::string_view timeCode);
// The time code yyMMddhhmm of such minutes.
std::string TimeCodeOfMinute(int64_t minute);
// The trading day (yyMMdd) a minute belongs to: a night session from 21:00 opens the next
// weekday's, and past midnight it is still the evening's. Empty for a text that is no time code.
std::string TradingDayOfMinute(std::string_view timeCode);

// Whether a bar of the period (a store key: "min1", "min3", ..., "day") ends on its period's grid.
// Bars end on the clock's multiples of their length (the sessions open and close on them: 09:00,
// 10:15, 10:30, 11:30, 13:30, 15:00, 21:00, 23:00, 01:00, 02:30); a calendar day's last bar of a
// stored period ends at 23:59 (the servers' files close a day there), and a derived period's
// bucket of that bar one source period after it (00:04 of "min10", 00:14 of "min30"), as the
// derived periods are built. "day", "min60" and other keys have no grid here.
bool OnPeriodGrid(std::string_view timeCode, std::string_view period);

class TFeedClock;

// The minutes the records of one file show, gathered per product key (a contract code's first two
// characters) while the file is read, measured against the clock as it stood when the file came.
class TFeedMinutes {
public:
    explicit TFeedMinutes(const TFeedClock &clock);
    // A record of the period at that time code (yyMMddhhmm) of the contract.
    void Add(std::string_view code, std::string_view period, std::string_view timeCode);
    bool empty() const { return products_.empty(); }

private:
    friend class TFeedClock;
    struct Product {
        char key[2];
        int64_t newest; // the newest minute its records show the market at
        int64_t near;   // the newest of them a lone product may take the clock to (-1: none)
    };
    int64_t base_; // the clock's minute (-1: none yet)
    std::vector<Product> products_;
};

class TFeedClock {
public:
    // The feed's minute, yyMMddhhmm; empty while the feed has shown none.
    std::string Minute() const;
    bool Known() const { return minute_.load(std::memory_order_acquire) >= 0; }
    // Moves the clock on by a file's minutes (never back); true when it moved.
    bool Observe(const TFeedMinutes &file);
    // Sets the clock on to that minute, never back.
    void AtLeast(std::string_view timeCode);
    // Forgets the minute: a feed started anew (the fuzz targets' fresh store for each input).
    void Restart() { minute_.store(-1, std::memory_order_release); }

    // The latest time code a record of the period may carry now: one bar of the period past the
    // feed's minute (a day bar: the next trading day's), or calendarLimit while no minute is known
    // or when that comes first.
    std::string LatestFor(std::string_view period, std::string_view calendarLimit) const;

    // The farthest a lone product may take the clock at once: past every break between two
    // sessions of a weekday (the day close at 15:00 to the next morning's 09:01 is the longest),
    // short of the same minute a day later. A longer gap (a weekend, a holiday) is crossed when
    // two products trade again, or by the next bulk load.
    static constexpr int64_t kLoneMoveMinutes = 20 * 60;

private:
    friend class TFeedMinutes;
    std::atomic<int64_t> minute_{-1};
};

} // namespace vtdata
