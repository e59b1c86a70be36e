/*
 * Sorts out why a record line was refused, works out how late a record may be dated, and words the
 * log entry about refused lines. noteRefusedLine adds a line to a TRefusals when its fields hold a
 * non-finite or negative number, and leaves faults of shape unnoted. refusalMessage later turns
 * that tally into one text, and logRefusals writes it. The date part stands apart: TPlausibleTimes
 * fixes today's limit when built, and latestAfter moves it on for data already dated past today.
 */
#include "data/Refusals.h"

#include "common/Commfun.h"
#include "data/Bytes.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <span>

namespace vtdata {

namespace {

struct KindShape {
    int fields;
    std::span<const int> positive; // fields that must be above zero
};

// The arrays are static because the returned span only points at them and is read after the call.
// A kind outside the cases gets zero fields and nothing to test.
KindShape shapeOf(RowKind kind)
{
    static constexpr int bar[] = {1, 2, 3, 4, 5, 6}, osr[] = {1, 7}, fullsx[] = {1, 2, 3, 4, 9}, cc10[] = {1, 2, 3, 4},
                         tick[] = {1, 2}, tick2[] = {1, 2, 3, 4, 5};
    switch (kind) {
    case RowKind::Bar: return {11, bar};
    case RowKind::Osr: return {10, osr};
    case RowKind::Fullsx: return {10, fullsx};
    case RowKind::Cc10: return {37, cc10};
    case RowKind::Tick: return {3, tick};
    case RowKind::Tick2: return {6, tick2};
    }
    return {0, {}};
}

// Field 0 is the time or contract code, so it is never read as a number.
bool isNumberField(RowKind kind, int i)
{
    return i > 0 && !(kind == RowKind::Cc10 && i >= 7 && (i - 7) % 3 == 0); // cc10 seat names
}

// "nan", "inf" or "infinity" in any case, after blanks and a sign.
bool namesNoNumber(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-'))
        s.remove_prefix(1);
    if (s.size() < 3)
        return false;
    char head[3];
    // Setting bit 0x20 lowers a letter's case, and three letters are enough: "-Infinity" loses its
    // sign and matches as "inf".
    for (int i = 0; i < 3; ++i)
        head[i] = char(s[size_t(i)] | 0x20);
    return std::string_view(head, 3) == "nan" || std::string_view(head, 3) == "inf";
}

std::string dateText(std::chrono::year_month_day d)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02u%02u", int(d.year()) % 100, unsigned(d.month()), unsigned(d.day()));
    return text;
}

// yyMMdd of a time code as a day (two-digit years are 2000 to 2099); nothing when it is no date.
bool dayOf(std::string_view code, std::chrono::sys_days &out)
{
    if (code.size() < 6)
        return false;
    int v[3];
    for (int k = 0; k < 3; ++k) {
        const char a = code[size_t(2 * k)], b = code[size_t(2 * k + 1)];
        if (a < '0' || a > '9' || b < '0' || b > '9')
            return false;
        v[k] = (a - '0') * 10 + (b - '0');
    }
    const std::chrono::year_month_day d{std::chrono::year(2000 + v[0]), std::chrono::month(unsigned(v[1])),
                                        std::chrono::day(unsigned(v[2]))};
    // Two digits each are not yet a date: "250230" gets this far and is turned down here.
    if (!d.ok())
        return false;
    out = std::chrono::sys_days(d);
    return true;
}

// How far ahead of the newest data (or today) a record may be dated.
constexpr std::chrono::days kAhead{31};

// The last minute of the day 31 days on: 15 January 2025 gives "2502152359". Codes carry two-digit
// years and compare as text, so a limit in 2100 would begin with "00" and sort before everything;
// the end of 2099 stands in for it.
std::string limitFrom(std::chrono::sys_days day)
{
    const std::chrono::year_month_day limit{day + kAhead};
    if (int(limit.year()) > 2099)
        return "9912312359";
    return dateText(limit) + "2359";
}

std::string localToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return dateText(std::chrono::year_month_day{std::chrono::year(t.tm_year + 1900),
                                                std::chrono::month(unsigned(t.tm_mon + 1)),
                                                std::chrono::day(unsigned(t.tm_mday))});
}

} // namespace

// Adds at most one reason for a line, the first found. A wrong field count or a field that is no
// number returns without a note.
void noteRefusedLine(std::string_view line, RowKind kind, TRefusals &refused)
{
    const KindShape shape = shapeOf(kind);
    Fields f;
    splitFields(line, ',', f);
    if (f.count != shape.fields || f.count > Fields::kMax)
        return; // its shape is at fault
    double v[Fields::kMax] = {};
    bool numbers = true;
    for (int i = 1; i < f.count; ++i) {
        if (!isNumberField(kind, i))
            continue;
        // Asked before parseNumber, so that a written "nan" is noted as not finite whatever
        // parseNumber makes of it.
        if (namesNoNumber(f[i])) {
            refused.add(line, kNotFinite);
            return;
        }
        if (!parseNumber(f[i], v[i])) {
            // The loop goes on, as a later field that is not finite is still noted.
            numbers = false; // not a number at all: its shape
            continue;
        }
        if (!std::isfinite(v[i])) {
            refused.add(line, kNotFinite);
            return;
        }
    }
    if (!numbers)
        return;
    // Only values below zero are noted here; a zero passes without a note.
    for (int i : shape.positive)
        if (v[i] < 0) {
            refused.add(line, kNegative);
            return;
        }
}

TPlausibleTimes::TPlausibleTimes() : TPlausibleTimes(localToday()) {}

// When today cannot be read as a date, the limit becomes the last minute of 2099, so it holds back
// next to nothing.
TPlausibleTimes::TPlausibleTimes(std::string_view today) : today_(today)
{
    std::chrono::sys_days day;
    todayLimit_ = dayOf(today_, day) ? limitFrom(day) : std::string("9912312359");
}

// With today "250115", a newest record of "2501201500" moves the limit from "2502152359" to
// "2502202359". A newest code that sorts after today but is no date falls back to today's limit.
std::string TPlausibleTimes::latestAfter(std::string_view newest) const
{
    // Most data is dated today or before: only a newest record dated after today moves the limit.
    if (newest.size() < 6 || newest.substr(0, 6) <= std::string_view(today_))
        return todayLimit_;
    std::chrono::sys_days day;
    return dayOf(newest, day) ? limitFrom(day) : todayLimit_;
}

namespace {

// " (line N)" of a line inside text, counted as every reader cuts lines; empty when it lies elsewhere.
std::string lineNumberOf(std::string_view line, std::string_view text)
{
    // The number comes from the line's address, so the line must be a view into text itself; a
    // copy of it gets no number.
    const char *at = line.data();
    if (!(at >= text.data() && at <= text.data() + text.size()))
        return {};
    size_t number = 1;
    for (const char *p = text.data(); p < at; ++p)
        if (*p == '\n' || (*p == '\r' && (p + 1 == at || p[1] != '\n')))
            ++number;
    return " (line " + std::to_string(number) + ")";
}

// The server's bytes: printable ones only, and not too many.
void appendShown(std::string &out, std::string_view line)
{
    const std::string_view shown = line.substr(0, 200);
    // Control bytes, tabs and line breaks included, become '?', which keeps the entry on one line;
    // bytes from 0x80 up go through unchanged.
    for (char c : shown)
        out += static_cast<unsigned char>(c) >= 0x20 && c != 0x7f ? c : '?';
    if (line.size() > shown.size())
        out += "...";
}

} // namespace

std::string refusalMessage(std::string_view tag, std::string_view file, const TRefusals &refused, std::string_view text,
                           std::string_view context)
{
    if (refused.count == 0)
        return {};
    std::string out(tag);
    out += ' ';
    out += file;
    out += ": " + std::to_string(refused.count) + (refused.count == 1 ? " line" : " lines") + " at fault, the first";
    out += lineNumberOf(refused.first, text);
    out += std::string(" ") + (refused.reason ? refused.reason : "") + ": ";
    appendShown(out, refused.first);
    for (size_t i = 0; i < refused.causeCount; ++i) {
        const TRefusals::Cause &c = refused.causes[i];
        // The first refusal's reason is already in the message, so only the other causes follow,
        // each with its count and first line.
        if (c.reason == refused.reason)
            continue;
        out += "; " + std::to_string(c.count) + " " + (c.reason ? c.reason : "");
        out += lineNumberOf(c.first, text);
    }
    if (!context.empty()) {
        out += "; ";
        out += context;
    }
    return out;
}

void logRefusals(std::string_view tag, std::string_view file, const TRefusals &refused, std::string_view text,
                 std::string_view context)
{
    if (refused.count > 0)
        WriteErrorLog(refusalMessage(tag, file, refused, text, context));
}

} // namespace vtdata
