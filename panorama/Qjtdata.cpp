/*
 * Keeps the worker's own bars level with the main store and turns them into immutable passes of
 * cell data. CopyMainBars fills the map and FollowMainBars later refreshes its tail, both under
 * global lock 0, while MergeNewBarText adds records from a downloaded file straight into the map.
 * ComputePass then builds cells from the map without touching the store, reusing cell objects,
 * labels and session starts of the previous pass where they still hold. That reuse is what lets
 * SameCells compare passes by address.
 */
#include "panorama/Qjtdata.h"

#include "analytics/Kformula.h"
#include "common/Commk.h"
#include "common/Scopedlock.h"
#include "data/Bulkbounds.h"
#include "data/MainData.h"
#include "data/Newdata.h"
#include "data/Refusals.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace qjt {

TQjtBarMap CopyMainBars(const TMainData &d, const std::vector<std::string> &codes, const std::string &period)
{
    TQjtBarMap bars;
    TScopedLock lock(0);
    for (const std::string &code : codes) {
        // A code listed twice is copied once; the count check also saves a second Showing call for
        // it.
        if (code.empty() || bars.count(code))
            continue;
        d.SeriesOnScreen.Showing(code, period); // on screen: its passed bars are settled first
        const TKSeries *s = FindPeriodSeries(d.BarStore, code, period);
        // The series is copied while the lock is held, so the returned map holds no pointer into
        // the store.
        bars.emplace(code, s ? *s : TKSeries());
    }
    return bars;
}

int FollowMainBars(const TMainData &d, TQjtBarMap &bars, const std::string &period, uint64_t &seen)
{
    int changed = 0;
    TScopedLock lock(0);
    // Loaded before the loop and handed to `seen` only after it, so a move counted in between is
    // looked at again by the next call, where the comparison below finds equal bars and reports no
    // change.
    const uint64_t now = d.BarStoreVersion.load(std::memory_order_acquire);
    for (auto &[code, ours] : bars) {
        d.SeriesOnScreen.Showing(code, period); // on screen: its passed bars are settled first
        const TKSeries *stored = FindPeriodSeries(d.BarStore, code, period);
        // A missing or empty stored series leaves the worker's bars as they are instead of
        // clearing them.
        if (!stored || stored->empty() || !d.BarSeriesMovedSince(*stored, seen))
            continue;
        const TKSeries &s = *stored;
        if (ours.empty()) {
            ours = s;
            ++changed;
            continue;
        }
        // With 20 bars this is the time at index 12, the 8th newest; with 5 bars the min makes it
        // index 0, so the whole series is compared.
        const TTimeCode &from = ours.Time[ours.size() - std::min(ours.size(), kTailBars)];
        // The binary search relies on times in ascending order. If the store lacks this exact
        // time, p lands on its next later bar.
        const size_t p = size_t(std::lower_bound(s.Time.begin(), s.Time.end(), from) - s.Time.begin());
        if (p == s.size())
            continue; // the store holds nothing from there on
        // Bars merged from a file ahead of the store stay after the store's.
        TKSeries ahead;
        // Collected before the tail is dropped below, which would otherwise lose these bars.
        for (size_t i = 0; i < ours.size(); ++i)
            if (ours.Time[i] > s.Time.back())
                ahead.appendFrom(ours, i);
        // Counts the worker's bars older than the store's bar p; those stay untouched. For worker
        // times 1 to 20 and a store ending at 22, `from` is 13, keep becomes 12, and bars 13 to 22
        // are appended, giving 22.
        size_t keep = ours.size();
        while (keep > 0 && ours.Time[keep - 1] >= s.Time[p])
            --keep;
        // Unchanged when the worker already holds the store's bars from p on, bit for bit.
        bool same = ours.size() - keep == s.size() - p + ahead.size();
        // Only the store's part needs comparing: the bars after it were taken from the worker's
        // own series, and the size test has already accounted for them.
        for (size_t i = p; same && i < s.size(); ++i)
            same = ours.sameBarAs(keep + (i - p), s, i);
        if (same)
            continue;
        while (ours.size() > keep)
            ours.dropLast();
        for (size_t i = p; i < s.size(); ++i)
            ours.appendFrom(s, i);
        for (size_t i = 0; i < ahead.size(); ++i)
            ours.appendFrom(ahead, i);
        ++changed;
    }
    seen = now;
    return changed;
}

std::string NewBarFileUrl(const std::string &fileHost, const std::string &period)
{
    return "http://" + fileHost + "/userdata/" + period + "/new_k.cps";
}

std::optional<std::string> InflateNewBarFile(const TMainData &d, std::string_view body)
{
    return vt::inflateBounded(body, vtdata::HonestLimits(d, "bcnew"));
}

int MergeNewBarText(TQjtBarMap &bars, std::string_view text, const std::string &period,
                    const std::function<double(const std::string &)> &weightOf, const vtdata::TFeedClock *clock)
{
    int merged = 0;
    // Each series' limit as it stood before this file, as the store measures it.
    const vtdata::TPlausibleTimes times;
    std::unordered_map<std::string_view, std::string> limits;
    ForEachNewRecord(text, [&](std::string_view first, std::string_view code, std::string_view record) {
        if (first != period)
            return;
        auto it = bars.find(code);
        // A held code without bars is skipped too, since the limit below is derived from its
        // newest raw time and back() needs one.
        if (it == bars.end() || it->second.RawTime().empty())
            return;
        // Worked out at a code's first record and then reused, so a bar appended from this file
        // cannot push the limit further out for the records after it.
        const auto [limit, added] = limits.try_emplace(code);
        if (added) {
            limit->second = times.latestAfter(it->second.RawTime().back().view());
            if (clock)
                limit->second = clock->LatestFor(period, limit->second);
        }
        // Without weightOf the weight is 0, and without a clock the period goes in empty.
        if (MergeNewBarInto(it->second, record, weightOf ? weightOf(it->first) : 0.0, limit->second,
                            clock ? std::string_view(period) : std::string_view()))
            ++merged;
    });
    return merged;
}

TQjtCellPtr ComputeCell(const std::string &code, const TKSeries &bars, const TQjtCell *previous)
{
    auto cell = std::make_shared<TQjtCell>();
    cell->code = code;
    cell->times.assign(bars.Time.begin(), bars.Time.end());
    cell->close = bars.Close;
    // The labels of the bars the previous cell already had are its own texts, shared, not made again.
    size_t shared = 0;
    if (previous) {
        // Only the leading run of equal times counts. If the previous cell had 100 bars and one
        // was appended, 100 labels are shared and one is made; if the oldest bar fell away, the
        // first times differ and all labels are made anew.
        const size_t n = std::min({previous->times.size(), previous->labels.size(), cell->times.size()});
        while (shared < n && previous->times[shared] == cell->times[shared])
            ++shared;
    }
    cell->labels.reserve(bars.size());
    if (previous)
        cell->labels.assign(previous->labels.begin(), previous->labels.begin() + std::ptrdiff_t(shared));
    for (size_t i = shared; i < bars.Time.size(); ++i) {
        const TTimeCode &t = bars.Time[i];
        cell->labels.push_back(QString::fromLatin1(t.data(), qsizetype(t.size())));
    }
    if (!bars.empty()) {
        TKFormula f;
        const TScratchLine extraLarge(bars.ExtraLargeMoney), large(bars.LargeMoney), retail(bars.RetailMoney);
        cell->money = f.CalcFundFlowLines(extraLarge, large, retail);
        const TBlLines bl = f.CalcBlLines(extraLarge, retail);
        // back() needs a value in both lines; otherwise hasDivergence stays false and both last
        // values stay 0.
        if (!bl.Divergence.empty() && !bl.SuperLargeChange.empty()) {
            cell->divergenceLast = bl.Divergence.back();
            cell->momentumLast = bl.SuperLargeChange.back();
            cell->hasDivergence = true;
        }
    }
    return cell;
}

size_t SameBars(const TQjtCell &a, const TQjtCell &b)
{
    // The shortest of all ten lists bounds the index, so a money line shorter than the times
    // cannot be overrun.
    const size_t n = std::min({a.times.size(), b.times.size(), a.close.size(), b.close.size(), a.money.Money1.size(),
                               b.money.Money1.size(), a.money.Money2.size(), b.money.Money2.size(),
                               a.money.Money3.size(), b.money.Money3.size()});
    size_t i = 0;
    while (i < n && a.times[i] == b.times[i] && a.close[i] == b.close[i] && a.money.Money1[i] == b.money.Money1[i] &&
           a.money.Money2[i] == b.money.Money2[i] && a.money.Money3[i] == b.money.Money3[i])
        ++i;
    return i;
}

bool SameCell(const TQjtCell &a, const TQjtCell &b)
{
    // Labels are left out because they are made from the times. A NaN in a value or line makes the
    // cells differ, as it is unequal to itself.
    return a.code == b.code && a.hasDivergence == b.hasDivergence && a.divergenceLast == b.divergenceLast &&
           a.momentumLast == b.momentumLast && a.times == b.times && a.close == b.close &&
           a.money.Money1 == b.money.Money1 && a.money.Money2 == b.money.Money2 && a.money.Money3 == b.money.Money3;
}

bool SameCells(const TQjtPass &a, const TQjtPass &b)
{
    // Compares cell pointers, not contents, which works because ComputePass puts the old object
    // back for an unchanged cell.
    return a.period == b.period && a.cells == b.cells;
}

int FirstBarInView(int bars, int visibleBars)
{
    // 100 bars with 30 visible give 69; 20 bars with 30 visible give 0.
    return std::max(0, bars - 1 - visibleBars);
}

TQjtPassPtr ComputePass(const TQjtBarMap &bars, const std::vector<std::string> &cellCodes, int cellCount,
                        const std::string &period, const TQjtCarry &carry)
{
    auto pass = std::make_shared<TQjtPass>();
    pass->period = period;
    // A negative count gives an empty pass, and a count above the number of codes is cut to it.
    const int n = std::max(0, std::min<int>(cellCount, int(cellCodes.size())));
    pass->cells.resize(size_t(n));
    pass->changes.resize(size_t(n));
    pass->sessionStarts.resize(size_t(n));
    // The previous pass's cell of each contract, with its session starts. Its cells are kept only
    // for a pass of the same period over the same bars.
    struct Before {
        TQjtCellPtr cell;
        TQjtSessionStartsPtr starts;
    };
    // The keys view the code strings inside the previous pass's cells, so that pass must stay
    // alive during the call.
    std::map<std::string_view, Before> before;
    if (const TQjtPass *p = carry.previous; p && p->period == period)
        for (size_t k = 0; k < p->cells.size(); ++k)
            if (p->cells[k])
                before.try_emplace(p->cells[k]->code,
                                   Before{p->cells[k], k < p->sessionStarts.size() ? p->sessionStarts[k] : nullptr});
    struct Done {
        TQjtCellPtr cell;
        TQjtCellChange change;
        TQjtSessionStartsPtr starts;
    };
    std::map<std::string_view, Done> done;
    for (int k = 0; k < n; ++k) {
        const std::string &code = cellCodes[size_t(k)];
        if (code.empty())
            continue;
        auto seen = done.find(code);
        if (seen == done.end()) {
            auto it = bars.find(code);
            static const TKSeries none;
            auto was = before.find(code);
            const TQjtCellPtr old = was == before.end() ? nullptr : was->second.cell;
            Done d;
            d.cell = ComputeCell(code, it == bars.end() ? none : it->second, old.get());
            if (old) {
                d.change.before = old;
                if (SameCell(*d.cell, *old)) {
                    // The freshly computed cell is discarded for the old object, so its address
                    // tells the receiver that nothing changed.
                    d.cell = old;
                    d.change.sameBars = old->size();
                } else {
                    d.change.sameBars = SameBars(*d.cell, *old);
                }
            }
            if (carry.visibleBars >= 0 && d.cell->size() > 0) {
                const int first = FirstBarInView(int(d.cell->size()), carry.visibleBars);
                const TQjtSessionStartsPtr kept = was == before.end() ? nullptr : was->second.starts;
                // The starts depend on the cell's times and the first bar in view, so both must be
                // unchanged; another visible count can force a new search even for a kept cell.
                if (d.cell == old && kept && kept->firstIndex == first) {
                    d.starts = kept;
                } else {
                    auto starts = std::make_shared<TQjtSessionStarts>();
                    starts->firstIndex = first;
                    FindSessionStarts(starts->times, first, d.cell->times, period);
                    d.starts = std::move(starts);
                }
            }
            seen = done.emplace(code, std::move(d)).first;
        }
        // Positions showing the same contract point to one cell and one set of session starts.
        pass->cells[size_t(k)] = seen->second.cell;
        pass->changes[size_t(k)] = seen->second.change;
        pass->sessionStarts[size_t(k)] = seen->second.starts;
    }
    return pass;
}

bool AxisLabelAllowed(int valueIndex, int barCount)
{
    // With 100 bars, indexes 0 to 69 may be labelled; with exactly 30, none; with 29, all.
    return barCount < 30 || valueIndex < barCount - 30;
}

double Amplitude(double hi, double lo)
{
    // Written as a negation so that a NaN low is caught as well; a high of 11 over a low of 10
    // gives 10.
    if (!(lo > 0) || !std::isfinite(hi) || !std::isfinite(lo))
        return 0;
    return (hi - lo) / lo * 100.0;
}

} // namespace qjt
