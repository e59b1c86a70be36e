#pragma once
// Time codes (yyMMddhhmm[ss]), period keys and trading-day helpers.
#include "common/Commtypes.h"
#include "platform/DateTime.h"

#include <string>
#include <string_view>

// Minutes of a minute period ("min1" 1 ... "min60" 60); 0 for "day" and unknown keys.
int PeriodMinutes(std::string_view periodKey);

// The code's date and minute as a date-time (seconds digits ignored); vt::NoDateTime when the
// text is shorter than 10 characters or is no valid date.
TDateTime TimeCodeToDateTime(std::string_view timeCode);
// "yy/MM/dd"; "" for 5 characters or fewer.
std::string TimeCodeToDateText(std::string_view timeCode);
// "hh:mm"; "" for 9 characters or fewer.
std::string TimeCodeToTimeText(std::string_view timeCode);
// "yy-MM-dd hh:mm:ss" (seconds from characters 11-12 when present, else "00"); "" for 9 or fewer.
std::string TimeCodeToDateTimeText(std::string_view timeCode);
// 1-based number of the bar ending at clock text hhmm within the trading day; at least 1.
int GetBarNoOfDay(std::string_view clockText, std::string_view periodKey);
// Time codes of the bars where trading sessions begin, plus the first bar in view and the last bar.
void FindSessionStarts(TTextList &out, int firstIndex, const TTextList &timeCodes, std::string_view periodKey);
// Seconds on a private calendar of 31-day months and 365-day years from 2010; 0 for short
// texts and years up to 2010. Throws std::invalid_argument for a longer text that does not parse.
double TimeTextToStamp(std::string_view text);
// The text as a date-time; midnight of 2000-01-01 when it does not parse.
TDateTime TextToDateTime(std::string_view text);
// "周一" ... "周日" (GBK) for today's local date.
std::string GetWeekdayName();
std::string WeekdayNameOf(TDateTime value);
