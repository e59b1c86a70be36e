#pragma once
// The live trading day of an index. The index's day bars come from its members' day bars at
// sign-in, and the feed's increments carry minutes only, so a day chart would stand on the day of
// sign-in while the session runs on. The feed tells the trading day by its newest minute, and the
// index's quote (its last price, the day's open, high and low) is what its quote block, the sector
// table and the status bar show: the day candle of every index chart is made of these two.
#include "data/Datatypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct TEngineData;

// The trading day ("yyMMdd") a bar's time code ("yyMMddhhmm") belongs to: a night session from
// 21:00 opens the next weekday's; past midnight it is still the evening's. Empty for a text that
// is no time code of a real date.
std::string TradingDayOf(std::string_view minute);

// The live trading day of an index as a candle: its quote's open, high, low and last price, dated
// by the trading day of the index's newest minute.
struct TDayCandle {
    std::string date; // yyyy-mm-dd
    double open = 0, high = 0, low = 0, close = 0;
    bool operator==(const TDayCandle &) const = default;
};
// False without a time code of that form or a last price above 0; an open, high or low not above
// 0 (a quote without its day's fields) reads as the last price.
bool LiveDayCandle(std::string_view newestMinute, const TTickRecord &quote, TDayCandle &out);
// A number that moves with the candle, for a worker that redraws when the live day moves.
uint64_t DayCandleStamp(const TDayCandle &day);

// What an index shows live: its newest minute (the feed's time) with that minute's money levels,
// and its quote.
struct TIndexLive {
    std::string minute; // time code of the index's newest minute bar; empty without one
    double value7 = 0, extraLargeMoney = 0, largeMoney = 0, retailMoney = 0;
    TTickRecord quote;
    // The index's newest day bar as the store holds it (the server's day, moved on by the feed's
    // day bars): its time code and its volume; no time without one.
    std::string dayBarTime;
    int32_t dayBarVolume = 0;
    bool operator==(const TIndexLive &) const = default;
};
// Read from the index store (lock 3) and the index quotes (lock 2), one lock at a time; never inserts.
TIndexLive ReadIndexLive(const TEngineData &d, const std::string &code);
// The live day candle of the trader-class statistics of a sector id or "dp", on their own basis:
// each member product of the statistics moves its newest statistics row on to the live day at its
// main contract's quote, and the statistics' own rule composes the day from those rows, so it
// continues the days before it (the index's quote may count products the statistics leave out,
// and would open the day with a move no market made). Dated by the index's newest minute. An
// empty candle (no date) without that minute, or while a member with statistics has no price.
// Reads the index store (lock 3), the product statistics (their lock) and the quotes (lock 2), one
// at a time; never inserts.
TDayCandle ReadStatsLiveDay(const TEngineData &d, const std::string &id);

// An index's day bars read as of the live trading day (by default the day of the newest minute):
// its bar closes at the quote's last price, with the quote's open, high, low, volume and open
// interest and the newest minute's money levels; a day the bars do not hold yet is appended after
// them, at the clock of their own newest bar. Bars already past that day, bars without a whole
// newest bar, and no minute or no price change nothing. True when the newest bar is now the live
// day's.
bool FollowLiveDay(TKSeries &days, const TIndexLive &live, const std::string &tradingDay = {});

// The next weekday's trading day after a trading day ("yyMMdd"); empty for another text.
std::string NextTradingDay(std::string_view tradingDay);

// One trading day of an index as the terminal showed it live: its index quote and newest minute
// (its day bar) and its candle on the statistics' basis, both of that day.
struct TLiveDay {
    std::string day; // yyMMdd; empty: none
    TIndexLive index;
    TDayCandle stats; // dated day; no date when the statistics' basis had no candle
};
// An index's live day and the days it showed live before it, oldest first: kept as settled days
// until the server's statistics and day bars hold them (a consumer shows one only past its own
// newest day). version moves with every change.
struct TLiveDays {
    std::vector<TLiveDay> settled;
    TLiveDay live;
    uint64_t version = 0;
    bool empty() const { return live.day.empty(); }
};

// The live days of every index, taken after each quote pass of the fast refresh and read by the
// day charts, so every chart shows one live day of an index and keeps the days it showed.
// The day is the trading day of the index's newest minute, except at a day's close: quotes open
// the next trading day a pass or more before the minutes do (the refresh takes quotes every pass,
// bars every fourth), and a quote that has turned over there (another previous settlement, or a day
// volume that went down) is the next trading day's, so the day that closed keeps its last quote
// and the new day starts with the quotes that start it (the status bar's index among them). A
// first look after a close (a sign-in, a restarted refresh) has no quote of the day before to
// compare: there the server's day bar of the closed day tells a quote of the next day, whose day
// volume starts again far below it; the closed day then keeps the server's bar.
class TLiveDayKeeper {
public:
    static constexpr size_t kKeptDays = 20;
    // Takes what an index shows live now (stats dated or not; its date is the day's); true when
    // that changed what the index shows.
    bool Observe(const std::string &id, const TIndexLive &live, const TDayCandle &stats);
    TLiveDays Of(const std::string &id) const; // empty for an id never observed

    // The views that show index figures beside the status bar's are woken when the indexes
    // moved, so they show the new figures in the refresh pass that brings them, not a pace of
    // their own later. wake must not block (a worker's Wake); Unsubscribe returns once no call
    // of it runs or will run.
    using Token = uint64_t;
    Token Subscribe(std::function<void()> wake);
    void Unsubscribe(Token token);
    void NotifyMoved() const;

private:
    mutable std::mutex lock_;
    std::map<std::string, TLiveDays> byId_;
    mutable std::mutex wakeLock_; // held while the wakes are called
    std::map<Token, std::function<void()>> wakes_;
    Token nextToken_ = 1;
};

// Every index's live state (the sectors and "dp") read and kept (fast refresh thread); the
// subscribers are woken when it moved.
void KeepLiveDays(TEngineData &d);
// An index's live days: the kept ones, or, before the fast refresh has kept any, the live day
// read now (no settled days).
TLiveDays LiveDaysOf(const TEngineData &d, const std::string &id);
