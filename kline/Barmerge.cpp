/*
 * Turns the text lines of a bar reply into bars and joins them to a series already held. Both
 * entry points pass each line through the strict parser and append what survives; they differ in
 * the start, since the merge needs a line matching the newest held bar while the fill takes
 * whatever is newer. Times are compared as strings, which orders them correctly because each is
 * ten digits of fixed width.
 */
#include "kline/Barmerge.h"

#include "common/Commfun.h"
#include "data/Recordlines.h"
#include "data/Refusals.h"

#include <cmath>
#include <limits>

namespace kline {

namespace {

// Range is tested before the cast because converting an out-of-range double to int is undefined.
// The negated test also refuses NaN, and truncating first lets 2147483647.5 pass as 2147483647.
bool toInt(double d, int &out)
{
    double t = std::trunc(d);
    if (!(t >= double(std::numeric_limits<int>::min()) && t <= double(std::numeric_limits<int>::max())))
        return false;
    out = int(t);
    return true;
}

} // namespace

bool ParseBarLineStrict(std::string_view line, TBarLine &out)
{
    vtdata::BarRow row;
    if (!vtdata::parseBarRow(line, row))
        return false;
    // The check lets an empty field pass as 0; the strict conversion refuses it.
    if (line.find(",,") != std::string_view::npos || line.back() == ',')
        return false;
    if (!IsTimeCode(row.time))
        return false;
    // Filled aside and moved to out at the end, so a refused line leaves the caller's value
    // untouched.
    TBarLine b;
    if (!toInt(row.v[5], b.volume) || !toInt(row.v[6], b.openInterest))
        return false;
    for (int i = 1; i <= 10; ++i)
        if (!std::isfinite(row.v[i]))
            return false;
    b.time.assign(row.time);
    b.open = row.v[1];
    b.high = row.v[2];
    b.low = row.v[3];
    b.close = row.v[4];
    b.value7 = row.v[7];
    b.extraLargeMoney = row.v[8];
    b.largeMoney = row.v[9];
    b.retailMoney = row.v[10];
    out = std::move(b);
    return true;
}

double CloseJumpPercent(double heldClose, double replyClose)
{
    // Dividing by the smaller close makes the result independent of direction: 100 against 133
    // gives 33 either way, which already reaches the merge's limit.
    double hi = std::max(heldClose, replyClose);
    double lo = std::min(heldClose, replyClose);
    if (!(lo > 0) || !std::isfinite(hi))
        return 100.0;
    return (hi - lo) * 100.0 / lo;
}

double FirstLineClose(const std::vector<std::string_view> &lines)
{
    if (lines.empty())
        return 0;
    auto f = SplitFields(lines.front());
    // The 0 returned for a short line becomes a 100 % jump in CloseJumpPercent, so the merge stops
    // there.
    if (f.size() < 5)
        return 0;
    return TextToDouble(f[4]);
}

void AppendBarLine(TKSeries &bars, const TBarLine &b, double weight)
{
    const TTimeCode time(b.time);
    bars.push_back({.Time = time,
                    .RawTime = time,
                    .Open = b.open,
                    .High = b.high,
                    .Low = b.low,
                    .Close = b.close,
                    .Weight = weight,
                    .Volume = b.volume,
                    .OpenInterest = b.openInterest,
                    .Value7 = b.value7,
                    .ExtraLargeMoney = b.extraLargeMoney,
                    .LargeMoney = b.largeMoney,
                    .RetailMoney = b.retailMoney});
}

MergeOutcome MergeBarReply(TKSeries &bars, std::string_view reply, double weight, const vtdata::TFeedClock *clock,
                           std::string_view period)
{
    if (bars.RawTime().empty() || bars.Close.empty())
        return MergeOutcome::NoBars;
    const std::string newest = bars.RawTime().back().str();
    const auto lines = SplitReplyLines(reply);

    size_t anchor = 0;
    TBarLine line;
    // When this loop stops on a match, line still holds the parsed anchor, which is appended below
    // without a second parse.
    while (anchor < lines.size() && !(ParseBarLineStrict(lines[anchor], line) && line.time == newest))
        ++anchor;
    if (anchor == lines.size())
        return MergeOutcome::NoAnchor;
    if (CloseJumpPercent(bars.Close.back(), FirstLineClose(lines)) >= kMaxCloseJumpPercent)
        return MergeOutcome::Discontinuous;

    // Every refusal has returned by now, so bars change only when the outcome is Merged.
    bars.dropLast();
    AppendBarLine(bars, line, weight);
    std::string latest = vtdata::TPlausibleTimes().latestAfter(newest);
    if (clock)
        latest = clock->LatestFor(period, latest);
    std::string last = newest;
    for (size_t i = anchor + 1; i < lines.size(); ++i) {
        if (!ParseBarLineStrict(lines[i], line) || line.time <= last || line.time > latest ||
            (!period.empty() && !vtdata::OnPeriodGrid(line.time, period)))
            continue;
        AppendBarLine(bars, line, weight);
        last = line.time;
    }
    return MergeOutcome::Merged;
}

size_t AppendBarReply(TKSeries &bars, std::string_view reply, double weight)
{
    size_t taken = 0;
    std::string last = bars.RawTime().empty() ? std::string() : bars.RawTime().back().str();
    // The limit is fixed before the loop, so accepted lines cannot push it further ahead.
    const std::string latest = vtdata::TPlausibleTimes().latestAfter(last);
    TBarLine line;
    for (std::string_view l : SplitReplyLines(reply)) {
        if (!ParseBarLineStrict(l, line) || line.time > latest || (!last.empty() && line.time <= last))
            continue;
        AppendBarLine(bars, line, weight);
        last = line.time;
        ++taken;
    }
    return taken;
}

} // namespace kline
