#pragma once
// The day-count date-time: whole days since 1899-12-30 plus the time of day as the fraction.
// Texts are read and written in the fixed forms "yyyy-MM-dd" and "HH:mm:ss", whatever the locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using TDateTime = double;

namespace vt {

// 0100-01-01 00:00:00, the smallest value; stands for "no time".
constexpr TDateTime NoDateTime = -657434.0;

struct DateTimeParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
};

bool isValidDate(int year, int month, int day);
int daysInMonth(int year, int month);
// Empty when the date or time is out of range.
std::optional<TDateTime> encodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                        int msec = 0);
DateTimeParts decodeDateTime(TDateTime value);
// 1 = Sunday ... 7 = Saturday, as the original day-of-week numbering.
int dayOfWeek(TDateTime value);
TDateTime nowDateTime();
// The local date-time of an epoch time in milliseconds, in the zone `nowDateTime` reads. Unlike
// Qt's local-time conversions it does not look the zone file up again on every call, so a clock
// can ask it every second for free.
TDateTime localDateTimeOfEpochMs(int64_t epochMs);

// Reads "yyyy-M-d", optionally followed by a blank and "H:m" or "H:m:s" (also "/" as the date
// separator, and a bare time "H:m[:s]" for today's date 1899-12-30). Empty when it does not parse.
std::optional<TDateTime> parseDateTime(std::string_view text);
// Formats with the pattern letters y, m, d, h, n, s, z ("mm" right after an "h" means minutes);
// text in double or single quotes is copied as is.
std::string formatDateTime(std::string_view pattern, TDateTime value);
// "yyyy-mm-dd hh:nn:ss", the time left out at exactly midnight (the platform's default text).
std::string dateTimeToText(TDateTime value);

} // namespace vt
