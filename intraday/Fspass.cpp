#include "intraday/Fspass.h"

#include "analytics/Kformula.h"
#include "common/Commfun.h"
#include "data/Newdata.h"
#include "data/Recordlines.h"
#include "data/Refusals.h"

#include <cmath>

namespace fs {

std::string MakeIntradayRequest(const std::string &code, const TOsrSeries &held)
{
    std::string date = "160101", time = "0000";
    if (!held.RawTime().empty() && held.RawTime().back().size() >= 10) {
        date = held.RawTime().back().substr(0, 6);
        time = held.RawTime().back().substr(6, 4);
    }
    return "N_OSR__" + code + "__" + date + "__1000__" + time + "__userdata//osr//" + code + ".min__other";
}

TMergeResult MergeOsrReply(TOsrSeries &held, std::string_view reply, double weight, const vtdata::TFeedClock *clock)
{
    TMergeResult r;
    std::vector<std::string_view> lines;
    SplitLines(reply, lines);
    // The limit of what was held before the reply: the lines merged from it move no limit.
    // A record of a minute is no more than a minute past the feed's.
    std::string latest = vtdata::TPlausibleTimes().latestAfter(
        held.RawTime().empty() ? std::string_view() : std::string_view(held.RawTime().back()));
    if (clock)
        latest = clock->LatestFor("min1", latest);
    vtdata::OsrRow row;
    for (std::string_view line : lines) {
        if (!parseOsrRecord(line, row))
            continue;
        if (MergeOsrRow(held, row, weight, latest)) {
            ++r.merged;
            r.mergedLines.emplace_back(line);
        }
    }
    return r;
}

TOsrSeries ExtractShownDay(const TOsrSeries &held, const TSessionSlots &daySlots, std::string_view startAbove,
                           std::vector<double> *slotOfRecord)
{
    TOsrSeries out;
    if (slotOfRecord)
        slotOfRecord->clear();
    const size_t n = held.RawTime().size();
    auto hhmmOf = [&](size_t e) { return std::string_view(held.RawTime()[e]).substr(6, 4); };
    auto usable = [&](size_t e) {
        return held.RawTime()[e].size() >= 10 && (e == 0 || held.RawTime()[e] >= held.RawTime()[e - 1]);
    };
    // A minute below "1400" or above startAbove may open a trading day; 1400 .. startAbove is the
    // afternoon before it.
    auto opens = [&](size_t e) { return hhmmOf(e) < "1400" || hhmmOf(e) > startAbove; };
    // The shown day is the newest one: it begins at the last opening minute that follows an
    // afternoon minute. Without such a change of day, at the first opening minute.
    size_t first = n;
    for (size_t e = n; e-- > 1;)
        if (usable(e) && usable(e - 1) && opens(e) && !opens(e - 1)) {
            first = e;
            break;
        }
    if (first == n)
        for (size_t e = 0; e < n; ++e)
            if (usable(e) && opens(e)) {
                first = e;
                break;
            }
    for (size_t e = first; e < n; ++e) {
        if (!usable(e))
            continue;
        const int slot = daySlots.IndexOf(hhmmOf(e));
        if (slot < 0)
            continue;
        // Both time codes the received one (so RawTime holds nothing of its own); every value but
        // the weight, which no line draws.
        TOsrSeries::eachColumn([&](auto column) {
            using Column = decltype(out.*column);
            if constexpr (kIsTimeColumn<Column>)
                (out.*column).push_back(held.RawTime()[e]);
            else if constexpr (!kIsRawTimeColumn<Column> && !kIsUniformColumn<Column>)
                (out.*column).push_back((held.*column)[e]);
        });
        if (slotOfRecord)
            slotOfRecord->push_back(double(slot));
    }
    return out;
}

TFsLineSettings FullWindowLines()
{
    return {};
}

TFsLineSettings CompactWindowLines()
{
    TFsLineSettings s;
    s.superLargeScale = 130;
    s.retailScale = 15;
    s.changes = true;
    s.macd = false;
    s.startAbove = kCompactDayStartAbove;
    return s;
}

namespace {

// EMA(X, 7) / scale minus its first value / scale: 0 at the first shown minute.
TSeries moneyLine(const TSeries &x, double scale)
{
    TSeries e = CalcEma(x, 7);
    if (e.empty())
        return e;
    const double first = e[0] / -scale;
    for (double &v : e)
        v = v / scale + first;
    return e;
}

// Element i minus element i - 1; 0 at the first.
void toChanges(TSeries &x)
{
    for (size_t i = x.size(); i-- > 1;)
        x[i] -= x[i - 1];
    if (!x.empty())
        x[0] = 0;
}

} // namespace

std::shared_ptr<TFsPass> ComputeFsPass(const TOsrSeries &held, const TSessionSlotsPtr &sessionSlots, const std::string &code,
                                       const std::string &sessionKey, const TFsLineSettings &settings)
{
    auto p = std::make_shared<TFsPass>();
    p->code = code;
    p->sessionKey = sessionKey;
    p->sessionSlots = sessionSlots ? sessionSlots : SessionSlotsFor(std::string());
    p->shown = ExtractShownDay(held, *p->sessionSlots, settings.startAbove, &p->x);
    const size_t n = p->x.size();
    p->labels.reserve(n);
    for (double x : p->x)
        p->labels.push_back(QString::number(int(x)));
    if (n == 0)
        return p;

    p->price = p->shown.Value1;
    p->avg = CalcRunningAverage(p->price);
    p->superLarge = moneyLine(p->shown.Value2, settings.superLargeScale);
    if (!settings.changes)
        p->large = moneyLine(p->shown.Value3, settings.largeScale);
    p->retail = moneyLine(p->shown.Value4, settings.retailScale);
    // cumulative volume v: c[i] = v[i] - v[0], volume of minute i = c[i] - c[i-1]
    p->minuteVolume = p->shown.Value7;
    toChanges(p->minuteVolume);
    if (settings.changes) {
        toChanges(p->superLarge);
        toChanges(p->retail);
    }
    if (settings.macd)
        p->macd = TKFormula().CalcMacd(p->price, 12, 26, 9);
    p->priceLow = p->priceHigh = p->price[0];
    for (double v : p->price) {
        p->priceLow = std::min(p->priceLow, v);
        p->priceHigh = std::max(p->priceHigh, v);
    }
    return p;
}

std::optional<TAxisRange> MainAxisRange(double priceLow, double priceHigh, double reference, int divisions)
{
    if (!std::isfinite(priceLow) || !std::isfinite(priceHigh) || priceHigh < priceLow)
        return std::nullopt;
    const int n = divisions < 1 ? 4 : divisions;
    double lo = priceLow, hi = priceHigh;
    if (reference > 0 && std::isfinite(reference)) {
        const double m = std::max(std::fabs(priceLow - reference), std::fabs(priceHigh - reference));
        lo = reference - m;
        hi = reference + m;
    }
    const double span = hi - lo;
    const double least = lo * 0.01;
    if (least > span) {
        const double grow = (least - span) / 2;
        lo -= grow;
        hi += grow;
    } else {
        lo -= span * 0.01;
        hi += span * 0.01;
    }
    if (!(hi > lo))
        return std::nullopt;
    return TAxisRange{lo, hi, (hi - lo) / n};
}

double AmplitudePercent(double low, double high)
{
    return low > 0 ? (high - low) * 100 / low : 0;
}

} // namespace fs
