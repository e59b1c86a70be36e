/*
 * Turns a series of bars into a finished pass and decides when a new one is needed. Base bars are
 * folded into the derived period first; Next then compares them and the inputs with the last pass,
 * and on a difference computes a new pass, carrying over the lines of indicators not shown. The
 * recycler holds the last two passes, so the older one's storage can be written again once nobody
 * else holds it.
 */
#include "kline/Klinepass.h"

#include "analytics/Kformula.h"
#include "kline/Indicatorlines.h"
#include "kline/Klineperiods.h"
#include "platform/Spare.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// End minute of a bar moved onto the derived period's grid: an end minute off the step moves on by
// shiftSeconds (over hour, day and month ends).
std::string derivedLabel(const std::string &time, int step, int shiftSeconds)
{
    if (time.size() < 10)
        return time;
    int d[10];
    for (int i = 0; i < 10; ++i) {
        if (time[size_t(i)] < '0' || time[size_t(i)] > '9')
            return time;
        d[i] = time[size_t(i)] - '0';
    }
    // Labels already on the grid stay as they are, which is what lets folded bars be folded again.
    // For min10, 2312312355 moves on by 300 seconds to 2401010000.
    if ((d[8] * 10 + d[9]) % step == 0)
        return time;
    const QDate date(2000 + d[0] * 10 + d[1], d[2] * 10 + d[3], d[4] * 10 + d[5]);
    const QTime clock(d[6] * 10 + d[7], d[8] * 10 + d[9]);
    if (!date.isValid() || !clock.isValid())
        return time;
    // UTC has no daylight-saving jumps, so the shift is the same on every date.
    const QDateTime t = QDateTime(date, clock, Qt::UTC).addSecs(shiftSeconds);
    return t.toString(QStringLiteral("yyMMddHHmm")).toStdString() + time.substr(10);
}

} // namespace

TKSeries FoldDerivedPeriod(const TKSeries &bars, const std::string &period)
{
    int step = 0, shift = 0;
    if (period == "min2") {
        step = 2;
        shift = 60;
    } else if (period == "min10") {
        step = 10;
        shift = 300;
    } else if (period == "min30") {
        step = 30;
        shift = 900;
    } else {
        return bars;
    }
    TKSeries out;
    out.reserve(bars.size());
    const size_t n = bars.size();
    for (size_t i = 0; i < n; ++i) {
        std::string label = derivedLabel(bars.Time[i], step, shift);
        // Only neighbouring bars are merged, so the input has to be in time order. For min10 the
        // bars ending 0935 and 0940 both get 0940 and become one.
        if (!out.empty() && out.Time.back() == label) {
            out.foldIn(out.size() - 1, bars, i);
        } else {
            out.appendFrom(bars, i);
            out.setTime(out.size() - 1, label); // RawTime stays the first bar's
        }
    }
    return out;
}

std::shared_ptr<TKlinePass> ComputeKlinePass(TKSeries bars, const TKlinePassInput &in, std::shared_ptr<TKlinePass> recycled)
{
    std::shared_ptr<TKlinePass> p = recycled ? std::move(recycled) : std::make_shared<TKlinePass>();
    p->code = in.code;
    p->period = in.period;
    p->groupKey = in.groupKey;
    p->bars = std::move(bars);
    // From here on the bars are read through the pass, as the parameter has been moved from. The
    // formula share below is built on these columns too, so they must not change while it is in
    // use.
    const TKSeries &b = p->bars;
    const TRawTimes raw = b.RawTime();
    p->barTimes.assign(raw.begin(), raw.end());
    p->labels.resize(p->barTimes.size());
    for (size_t i = 0; i < p->barTimes.size(); ++i)
        p->labels[i] = QString::fromLatin1(p->barTimes[i].data(), qsizetype(p->barTimes[i].size()));
    // A recycled pass still holds its old range, so it is cleared before the test that may skip
    // the calculation.
    p->range = 0;
    if (b.Close.size() > 1 && !b.High.empty() && !b.Low.empty())
        p->range = *std::max_element(b.High.begin(), b.High.end()) - *std::min_element(b.Low.begin(), b.Low.end());

    // Several indicators take the same MACD, window extremes and stochastic lines: computed once.
    TKFormulaShare share(b.Close, b.High, b.Low);
    const TKFormula f(&share);
    {
        const TScratchLine extraLarge(b.ExtraLargeMoney), large(b.LargeMoney), retail(b.RetailMoney);
        f.CalcFundFlowLinesInto(extraLarge, large, retail, p->fundFlowLines);
        p->blLines = f.CalcBlLines(extraLarge, retail);
    }

    static const TIndicatorGroupMap none;
    const TIndicatorGroupMap &groups = in.groups ? *in.groups : none;
    // Null on the first pass. It must be a different pass from the recycled one, which is being
    // overwritten here.
    const TKlinePass *prev = in.previous.get();
    for (int id : kAllIndicatorIds) {
        const bool shown = FindIndicatorPane(groups, in.groupKey, id) >= 0;
        p->computed[id] = shown;
        if (const kline::TIndicatorLines *lines = kline::LinesOf(id)) {
            if (shown)
                lines->compute(f, b, in, *p);
            else
                lines->carry(prev, *p);
        }
    }
    // Marks of an earlier pass would sit on other bars: without the option the pass has none.
    if (in.signalMarks)
        p->signalMarkLines = f.CalcSignalMarks(b.Close, 10, 21);
    else
        p->signalMarkLines = {};
    p->signalMarks = in.signalMarks;
    return p;
}

namespace {
template <class T>
bool sameBits(const std::vector<T> &a, const std::vector<T> &b)
{
    // Comparing bytes makes an identical NaN equal, where == would report a change on every pass;
    // in turn 0.0 and -0.0 count as different.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}
} // namespace

bool SameBars(const TKSeries &a, const TKSeries &b)
{
    // Once one column differs, the short-circuit skips the comparisons of the remaining ones.
    bool same = true;
    TKSeries::eachColumn([&](auto column, auto) {
        if constexpr (kIsRawTimeColumn<decltype(a.*column)>)
            same = same && a.RawTime() == b.RawTime();
        else if constexpr (kIsTimeColumn<decltype(a.*column)> || kIsUniformColumn<decltype(a.*column)> ||
                           kIsCentsColumn<decltype(a.*column)>)
            same = same && a.*column == b.*column; // a uniform or a money column compares bits
        else
            same = same && sameBits(a.*column, b.*column);
    });
    return same;
}

bool TKlinePassRecycler::LastMatchesInputs(const TKlinePassInput &in) const
{
    const TKlinePass *last = last_.get();
    if (!last || last->code != in.code || last->period != in.period || last->groupKey != in.groupKey ||
        last->signalMarks != in.signalMarks)
        return false;
    static const TIndicatorGroupMap none;
    const TIndicatorGroupMap &groups = in.groups ? *in.groups : none;
    // The flags are compared rather than the group itself, so moving an indicator to another pane
    // of the group still counts as a match.
    for (int id : kAllIndicatorIds)
        if (last->computed[id] != (FindIndicatorPane(groups, in.groupKey, id) >= 0))
            return false;
    return true;
}

bool TKlinePassRecycler::LastMatches(const TKSeries &bars, const TKlinePassInput &in) const
{
    // The order matters: the inputs test is false when there is no last pass, which keeps last_
    // from being dereferenced while null.
    return LastMatchesInputs(in) && SameBars(last_->bars, bars);
}

TKlinePassPtr TKlinePassRecycler::Next(TKSeries bars, TKlinePassInput input)
{
    if (LastMatches(bars, input))
        return nullptr;
    // Replaces whatever the caller put there. The spare is taken before Published refills that
    // slot: with passes A and B behind it, the third is written into A if it is free, and B
    // becomes the spare.
    input.previous = last_;
    std::shared_ptr<TKlinePass> pass = ComputeKlinePass(std::move(bars), input, TakeSpare());
    Published(pass);
    return pass;
}

std::shared_ptr<TKlinePass> TKlinePassRecycler::TakeSpare()
{
    // Still drawn or read elsewhere: its last holder frees it.
    return vt::takeSpare(spare_);
}

void TKlinePassRecycler::Published(std::shared_ptr<TKlinePass> pass)
{
    // The last pass has to move to the spare slot before it is replaced, or its storage would be
    // lost for reuse.
    spare_ = std::move(last_);
    last_ = std::move(pass);
}

void TKlinePassRecycler::Reset()
{
    last_.reset();
    spare_.reset();
}

TKlinePassPtr WithSignalMarks(const TKlinePass &pass)
{
    // The pass on screen may be read at the same moment, so the marks go into a copy. The
    // recycler's last pass stays unmarked, and its next comparison with the option on therefore
    // finds a difference.
    auto p = std::make_shared<TKlinePass>(pass);
    // The same arguments as in ComputeKlinePass, so the marks stay put when the next computed pass
    // replaces this copy.
    p->signalMarkLines = TKFormula().CalcSignalMarks(p->bars.Close, 10, 21);
    p->signalMarks = true;
    return p;
}
