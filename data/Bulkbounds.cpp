#include "data/Bulkbounds.h"

#include "data/MainData.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace vtdata {

namespace {

// The most bars of a period of p minutes one trading day holds: each session may end on a bar of
// its own.
constexpr size_t barsADay(size_t minutes)
{
    return (kMostMinutesADay + minutes - 1) / minutes + kSessionsADay;
}

// A row of a time code and n numbers, its line break included.
constexpr size_t timedRow(size_t numbers)
{
    return 10 + numbers * (1 + kLongestNumber) + 2;
}

constexpr size_t kCodeLine = 4 + 6 + 2;            // "{{}}", a contract's code, CR LF
constexpr size_t kProductCodeLine = 4 + 4 + 2 + 2; // "{{}}code", a product's root, CR LF
constexpr size_t kBarRow = timedRow(10), kOsrRow = timedRow(9), kFullsxRow = timedRow(9);
// The time code, four prices and two numbers, then ten seats of a name and two numbers.
constexpr size_t kCc10Row = timedRow(6) + 10 * (2 + kLongestName + 2 * kLongestNumber);
// An incremental line's head: a period key (or the Ostrel file's first field) of up to six bytes,
// ",", the code and "__".
constexpr size_t kNewHead = 6 + 1 + 6 + 2;

// The minute length of a bar kind ("min15": 15, "qjm9": 9), 0 for another kind.
size_t periodMinutes(std::string_view kind)
{
    std::string_view digits;
    if (kind.substr(0, 3) == "min" || kind.substr(0, 3) == "qjm")
        digits = kind.substr(3);
    size_t minutes = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || minutes > 1440)
            return 0;
        minutes = minutes * 10 + size_t(c - '0');
    }
    return minutes <= 1440 ? minutes : 0;
}

size_t times(size_t a, size_t b)
{
    return b != 0 && a > SIZE_MAX / b ? SIZE_MAX : a * b;
}

} // namespace

THonestShape HonestShape(std::string_view kind)
{
    if (const size_t minutes = periodMinutes(kind))
        return {false, barsADay(minutes) * kMostMinuteDays, kBarRow, kCodeLine};
    if (kind == "day")
        return {false, kMostDailyRows, kBarRow, kCodeLine};
    if (kind == "osr")
        return {false, barsADay(1) * kMostOsrDays, kOsrRow, kCodeLine};
    if (kind == "fullsx")
        return {true, kMostDailyRows, kFullsxRow, kProductCodeLine};
    if (kind == "cc10")
        return {true, kMostDailyRows, kCc10Row, kProductCodeLine};
    if (kind == "sx10") // no reader takes its rows: a day's figures, held to the statistics' row of nine
        return {true, kMostDailyRows, kFullsxRow, kProductCodeLine};
    // One line for each contract: its code and the numbers of the file.
    if (kind == "tick")
        return {false, 1, 6 + 2 * (1 + kLongestNumber) + 2, 0};
    if (kind == "tick2")
        return {false, 1, 6 + 5 * (1 + kLongestNumber) + 2, 0};
    // The newest bars of every period a contract is kept in, at most a trading day of each (a
    // server that sends the whole day with every file is still honest), and a day's bar.
    if (kind == "bcnew") {
        size_t rows = 1;
        for (size_t minutes : {1, 2, 3, 5, 10, 15, 30, 60})
            rows += barsADay(minutes);
        return {false, rows, kNewHead + kBarRow, 0};
    }
    if (kind == "new_k")
        return {false, barsADay(1), kNewHead + kOsrRow, 0};
    return {};
}

size_t HonestSeries(const TMainData &d, bool byProduct)
{
    const size_t series = byProduct ? d.MainCodeByProduct.size() : size_t(std::max(d.ContractCount, 0));
    return series > 0 ? series : size_t(CodeTableCeiling());
}

size_t MostHonestText(const TMainData &d, std::string_view kind)
{
    const THonestShape shape = HonestShape(kind);
    if (shape.rows == 0)
        return SIZE_MAX;
    const size_t perSeries = times(shape.rows, shape.longestRow);
    return times(HonestSeries(d, shape.byProduct),
                 perSeries > SIZE_MAX - shape.codeLine ? SIZE_MAX : perSeries + shape.codeLine);
}

vt::InflateLimits HonestLimits(const TMainData &d, std::string_view kind)
{
    vt::InflateLimits limits = d.Inflate;
    limits.cap = std::min(limits.cap, MostHonestText(d, kind));
    return limits;
}

std::string ByteCountText(size_t bytes)
{
    char text[48];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%zu bytes", bytes);
    else if (bytes < (size_t(1) << 20))
        std::snprintf(text, sizeof text, "%.1f KB", double(bytes) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1048576.0);
    return text;
}

} // namespace vtdata
