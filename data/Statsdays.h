#pragma once
// The days of the statistics files (fullsx, sx10, cc10). Each row is one trading day's, which the
// data server publishes once that day has closed: a row is never dated after the trading day the
// market's own clock (the feed's newest minute) has closed, whatever the machine's calendar says.
#include <string>
#include <string_view>

struct TMainData;

namespace vtdata {

// The day of a statistics row's date, "yyyy-mm-dd" or a time code "yyMMdd..." (a year of two
// digits is 2000 to 2099), as yyyymmdd; 0 when it names no real day.
int StatsDayOf(std::string_view date);

// The last trading day (yyyymmdd) whose day session (to 15:00) has closed at the minute of a time
// code yyMMddhhmm: that weekday itself from 15:00 on, else the weekday before; 0 for no time code.
int ClosedTradingDay(std::string_view minute);

// The latest day (yyyymmdd) a statistics row of a file loaded now may carry: the trading day the
// market's clock (FeedMinute: the feed's, or the store's bars' before any file moved it) has
// closed. Without a minute (no bars came) the rows are held only to the plausible dates of every
// file (TPlausibleTimes).
int StatsDayLimit(const TMainData &d);

} // namespace vtdata
