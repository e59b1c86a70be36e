#pragma once
// Lines of a data file at fault for what their values say rather than for their shape: a number
// that is no finite number or a negative one where the record needs a positive, a time code
// implausibly far ahead (all refused), or a time code before the record above it (kept: rows stay
// in file order). A reader gathers them while it reads one file and logs them once for that file
// and download: which file, how many, and the first of them.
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

struct TRefusals {
    size_t count = 0;
    std::string_view first;       // the first refused line (it points into the file's text)
    const char *reason = nullptr; // why the first was refused
    void add(std::string_view line, const char *why)
    {
        if (count++ == 0) {
            first = line;
            reason = why;
        }
    }
    // The refusals of a later stretch of the same file.
    void add(const TRefusals &later)
    {
        if (later.count == 0)
            return;
        if (count == 0) {
            first = later.first;
            reason = later.reason;
        }
        count += later.count;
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
// and the first line with its number in text (counted as every reader cuts lines: at CR LF, CR or LF).
std::string refusalMessage(std::string_view tag, std::string_view file, const TRefusals &refused, std::string_view text);
// Writes it to the error log when there is one.
void logRefusals(std::string_view tag, std::string_view file, const TRefusals &refused, std::string_view text);

} // namespace vtdata
