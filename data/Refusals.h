#pragma once
// Lines of a data file at fault for what their values say rather than for their shape: a number
// that is no finite number or a negative one where the record needs a positive, a time code
// implausibly far ahead of the calendar or past the feed's own minute, a bar off its period's grid
// (all refused), or a time code before the record above it (kept: rows stay in file order). A
// reader gathers them while it reads one file and logs them once for that file and download:
// which file, how many, and the first of them, with each further cause and where it first came.
#include <cstddef>
#include <string>
#include <string_view>

namespace vtdata {

// The record kinds, for telling a line's values from its shape.
enum class RowKind { Bar, Osr, Fullsx, Cc10, Tick, Tick2 };

inline constexpr const char *kNotFinite = "a value that is no finite number";
inline constexpr const char *kNegative = "a negative value";
inline constexpr const char *kOutOfOrder = "dated before the record above it (kept in file order)";
inline constexpr const char *kDatedAhead = "dated implausibly far ahead";
inline constexpr const char *kPastFeed = "dated after the feed's minute by more than one bar of its period";
inline constexpr const char *kOffGrid = "off its period's grid";

struct TRefusals {
    size_t count = 0;
    std::string_view first;       // the first refused line (it points into the file's text)
    const char *reason = nullptr; // why the first was refused
    // Each cause apart, in the order they first came: how many and the first line of each.
    struct Cause {
        const char *reason = nullptr;
        size_t count = 0;
        std::string_view first;
    };
    static constexpr size_t kCauses = 6;
    Cause causes[kCauses];
    size_t causeCount = 0;

    void add(std::string_view line, const char *why) { add(line, why, 1); }
    // The refusals of a later stretch of the same file.
    void add(const TRefusals &later)
    {
        for (size_t i = 0; i < later.causeCount; ++i)
            add(later.causes[i].first, later.causes[i].reason, later.causes[i].count);
    }

private:
    void add(std::string_view line, const char *why, size_t n)
    {
        if (n == 0)
            return;
        if (count == 0) {
            first = line;
            reason = why;
        }
        count += n;
        for (size_t i = 0; i < causeCount; ++i)
            if (causes[i].reason == why) {
                causes[i].count += n;
                return;
            }
        if (causeCount < kCauses)
            causes[causeCount++] = {why, n, line};
        else
            causes[kCauses - 1].count += n; // more causes than kept: counted with the last
    }
};

// A line the kind's row reader refused: noted when one of its values is at fault (no finite
// number, or negative where the kind needs a positive), not when its shape is.
void noteRefusedLine(std::string_view line, RowKind kind, TRefusals &refused);

// The latest time code (yyMMddhhmm) a record may carry to join data: 31 days after the later of
// today and the newest time code already held. Exchanges close for two weeks at the most, so a
// record dated further ahead is a damaged date (a year "70" read as 2070), not news.
class TPlausibleTimes {
public:
    TPlausibleTimes();                                // today from the local clock
    explicit TPlausibleTimes(std::string_view today); // yyMMdd, for tests
    // The limit for data whose newest time code is newest ("" or no date: today's limit).
    std::string latestAfter(std::string_view newest) const;
    const std::string &latest() const { return todayLimit_; }

private:
    std::string today_;      // yyMMdd
    std::string todayLimit_; // today's limit
};

// The log line of one file's refusals (empty when there are none): the tag, the file, how many,
// and the first line with its number in text (counted as every reader cuts lines: at CR LF, CR or
// LF); then each other cause with its count and the number of its first line; then `context` (what the refusal was
// measured against, such as the feed's minute) when given.
std::string refusalMessage(std::string_view tag, std::string_view file, const TRefusals &refused, std::string_view text,
                           std::string_view context = {});
// Writes it to the error log when there is one.
void logRefusals(std::string_view tag, std::string_view file, const TRefusals &refused, std::string_view text,
                 std::string_view context = {});

} // namespace vtdata
