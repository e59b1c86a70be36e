#include "refresh/Xhqstats.h"

#include "analytics/Kformula.h"
#include "analytics/Windowmoments.h"
#include "common/Scopedlock.h"
#include "platform/ErrorLog.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// The columns the indicator stage reads, cut to the newest `n` bars, and the newest bar's time.
struct TBarWindow {
    std::string LastTime;
    TSeries High, Low, Close;
    std::vector<int32_t> Volume;
    size_t size() const { return Close.size(); }
};

// The money columns the divergence lines read: bars [From, From + size) of a series of N.
struct TMoneyTail {
    TSeries SuperLarge, Retail;
    size_t From = 0, N = 0;
};

// Copies into `out`, reusing its storage (the pass runs every few seconds over every code).
template <typename V, typename W>
void tailInto(const V &v, size_t from, W &out)
{
    if (from >= v.size())
        out.clear();
    else
        out.assign(v.begin() + std::ptrdiff_t(from), v.end());
}

// The money columns from the bar `tail` asks for on (all of them without a tail, or when the two
// columns differ in length, which the whole computation takes as it comes).
void copyMoney(const TKSeries &s, const TBlTail *tail, TMoneyTail &money)
{
    const size_t n = s.ExtraLargeMoney.size();
    const bool even = s.RetailMoney.size() == n;
    money.From = tail && even ? tail->FirstNeeded(n) : 0;
    money.N = even ? n : 0;
    tailInto(s.ExtraLargeMoney, money.From, money.SuperLarge);
    tailInto(s.RetailMoney, money.From, money.Retail);
}

// Under lock 0: after a load that may have rewritten older bars, no carried state is used.
void dropStatesAfterLoads(TXhqCarry *carry)
{
    VT_ASSERT_LOCK_HELD(0);
    if (!carry || !carry->WholeChange)
        return;
    const uint64_t whole = carry->WholeChange->load(std::memory_order_acquire);
    if (whole == carry->WholeSeen)
        return;
    for (auto &entry : carry->Codes)
        for (TBlTail &tail : entry.second.Tails)
            tail.Forget();
    carry->WholeSeen = whole;
}

// Copies what one slot needs of series `s` (null: the store lacks the period) while lock 0 is
// held: the window and the money columns. Every output is overwritten.
void copyPeriod(const TKSeries *s, TBarWindow &window, const TBlTail *tail, TMoneyTail &money)
{
    if (!s || s->Time.empty()) {
        window.Close.clear();
        money = {};
        return;
    }
    const size_t n = s->size();
    const size_t from = n > size_t(kXhqWindow) ? n - size_t(kXhqWindow) : 0;
    window.LastTime = s->Time.back();
    tailInto(s->High, from, window.High);
    tailInto(s->Low, from, window.Low);
    tailInto(s->Close, from, window.Close);
    tailInto(s->Volume, from, window.Volume);
    if (window.Close.size() != n - from)
        window.Close.clear(); // a ragged close column: no newest bar to read
    copyMoney(*s, tail, money);
}

// The period keys in slot order, made once: the look-ups of every code of every pass use them.
const std::string &periodKey(int slot)
{
    static const std::string keys[4] = {kXhqPeriods[0], kXhqPeriods[1], kXhqPeriods[2], kXhqPeriods[3]};
    return keys[size_t(slot)];
}

// One lock section and one look-up of the code for its four slots: false, nothing copied, when
// `moved` says none of its series moved (a period the store lacks counts as moved: the pass logs it
// as before). Otherwise the slots are copied up to the first one without bars, whose index is
// `empty` (4: none).
bool copyCode(const TBarStore &bars, const std::string &code, const TSeriesMoved &moved, TXhqCarry *carry,
              TXhqCodeCarry *codeCarry, TBarWindow (&w)[4], TMoneyTail (&money)[4], int &empty)
{
    TScopedLock lock(0);
    const auto periods = bars.find(code);
    const TKSeries *series[4] = {};
    bool any = !moved;
    for (int s = 0; s < 4; ++s) {
        if (periods != bars.end()) {
            const auto it = periods->second.find(periodKey(s));
            if (it != periods->second.end())
                series[s] = &it->second;
        }
        any = any || !series[s] || moved(*series[s]);
    }
    if (!any)
        return false;
    dropStatesAfterLoads(carry);
    empty = 4;
    for (int s = 0; s < 4; ++s) {
        if (codeCarry && series[s] && carry->Rewritten)
            if (const TTimeCode *from = carry->Rewritten(*series[s]); from && *from < codeCarry->Newest[size_t(s)])
                codeCarry->Tails[size_t(s)].Forget();
        copyPeriod(series[s], w[s], codeCarry ? &codeCarry->Tails[size_t(s)] : nullptr, money[s]);
        if (codeCarry)
            codeCarry->Newest[size_t(s)] = w[s].size() == 0 ? std::string() : w[s].LastTime;
        if (w[s].size() == 0) {
            empty = s;
            break;
        }
    }
    return true;
}

// Copies the whole money columns again, for a tail whose carried bars no longer match.
void copyAllMoney(const TBarStore &bars, const std::string &code, const char *period, TMoneyTail &money)
{
    TScopedLock lock(0);
    const TKSeries *s = FindPeriodSeries(bars, code, period);
    if (!s) {
        money = {};
        return;
    }
    copyMoney(*s, nullptr, money);
}

// Bar i's close, high and low are numbers.
bool finiteBar(const TBarWindow &w, size_t i)
{
    return std::isfinite(w.Close[i]) && std::isfinite(w.High[i]) && std::isfinite(w.Low[i]);
}

// The close's place in the range of bar i's window extremes hh and ll (finite), in percent, as
// the stochastic lines form it: 0 for a flat range, NaN where the quotient is none.
double rangePosition(double c, double hh, double ll)
{
    return hh > ll ? (c - ll) / (hh - ll) * 100 : 0.0;
}

// Bar 0's window extremes are its own high and low: its position needs no window pass, and in
// most windows it is the first one other than 0.
double firstBarPosition(const TSeries &c, const TSeries &h, const TSeries &l)
{
    return rangePosition(c[0], h[0], l[0]);
}

// Whether LMSJ at the bar before the newest is fixed by the bars up to it alone. Every LMSJ line
// looks back only, but three rules look at the whole window: a NaN anywhere leaves the window
// extremes as the highs and lows themselves, and a smoothing seeds at its input's first number (an
// SMA at its first number other than 0) and holds that value on every bar before. So every bar of
// the window must be finite (the caller's part), and the SMAs' late seeds must lie before the
// newest bar: the strength indices' at the first rise of the close, K's at the first close off the
// 12-bar low. Over the settled bars alone (their window extremes are those of the whole window).
bool lmsjDecided(const TSettledStates &settled)
{
    const size_t k = settled.Close.size();
    bool rise = false;
    for (size_t i = 1; i < k; ++i)
        rise = rise || settled.Close[i] > settled.Close[i - 1];
    if (!rise)
        return false;
    const double first = firstBarPosition(settled.Close, settled.High, settled.Low);
    if (first != 0 && first == first)
        return true;
    TScratchLine hh(k), ll(k);
    CalcHhvInto(settled.High, 12, hh);
    CalcLlvInto(settled.Low, 12, ll);
    for (size_t i = 0; i < k; ++i) {
        const double rsv = rangePosition(settled.Close[i], hh[i], ll[i]);
        if (rsv != 0 && rsv == rsv)
            return true;
    }
    return false;
}

constexpr int kBlSignalN = 27; // the BL signal's N in the records

// Whether the BL signal at the newest bar is fixed by the bars before it. It reads the BL line at
// the three bars before the newest (EMA(J, 5) of the KDJ of the close's position in the N-bar
// range), and the line looks back only but for the same rules as LMSJ's: the window extremes
// (every bar finite: the caller's part), K seeding at the first position other than 0 and EMA(J)
// at J's first number. So a bar before the newest must have a position other than 0, and J on bar 0
// (3K - 2D with K = D = that position) be a number.
bool blDecided(const TBarWindow &w)
{
    const size_t n = w.size();
    // 3K and 2D finite, so J is a number
    const auto seedsJ = [](double p) { return std::fabs(p) <= std::numeric_limits<double>::max() / 4; };
    const double first = n > 1 ? firstBarPosition(w.Close, w.High, w.Low) : 0.0;
    if (first != 0 && first == first)
        return seedsJ(first);
    TScratchLine hh(n), ll(n), p(n);
    CalcHhvInto(w.High, kBlSignalN, hh);
    CalcLlvInto(w.Low, kBlSignalN, ll);
    StochPositionInto(w.Close, hh, ll, p); // never NaN
    for (size_t i = 0; i + 1 < n; ++i)
        if (p[i] != 0)
            return seedsJ(p[i]);
    return false;
}

// Whether the window's bars but its newest are those the settled states came from, bit for bit,
// and its newest bar finite (a NaN there reaches back through the window extremes).
bool sameSettledBars(const TSettledStates &settled, const TBarWindow &w)
{
    const size_t k = settled.Close.size();
    if (!settled.Known || w.size() != k + 1 || !finiteBar(w, k))
        return false;
    const auto same = [k](const TSeries &a, const TSeries &b) {
        return b.size() >= k && (k == 0 || std::memcmp(a.data(), b.data(), k * sizeof(double)) == 0);
    };
    return same(settled.Close, w.Close) && same(settled.High, w.High) && same(settled.Low, w.Low);
}

// Keeps the window's bars before the newest (`same`: they are those kept) with the states this
// pass took, and whether those bars decide them.
void keepSettledStates(TSettledStates &settled, const TBarWindow &w, bool same, int32_t start, int32_t zone, int32_t bl)
{
    const size_t k = w.size() - 1;
    if (!same) {
        settled.Close.assign(w.Close.begin(), w.Close.begin() + std::ptrdiff_t(k));
        settled.High.assign(w.High.begin(), w.High.begin() + std::ptrdiff_t(k));
        settled.Low.assign(w.Low.begin(), w.Low.begin() + std::ptrdiff_t(k));
        settled.Known = true;
    }
    settled.LmsjStart = start;
    settled.LmsjZone = zone;
    settled.BlState = bl;
    const size_t n = w.size();
    const bool finite = vtwindow::allFinite(w.Close.data(), n) && vtwindow::allFinite(w.High.data(), n) &&
                        vtwindow::allFinite(w.Low.data(), n);
    settled.LmsjDecided = finite && lmsjDecided(settled);
    settled.BlDecided = finite && blDecided(w);
}

// A period the store holds no bars of (its file not loaded): not a fault of the code's data.
struct TNoBars : std::runtime_error {
    explicit TNoBars(const char *period) : std::runtime_error(period) {}
};

template <typename V>
auto lastOf(const V &v)
{
    if (v.empty())
        throw std::runtime_error("empty result");
    return v.back();
}

void checkWindow(const TBarWindow &w)
{
    const size_t n = w.size();
    if (w.High.size() != n || w.Low.size() != n || w.Volume.size() != n)
        throw std::runtime_error("ragged bar columns");
}

// The newest values of the divergence lines: whole, or stepped on from what the tail carries.
TBlNewest newestLines(const TKFormula &kf, const TBarStore &bars, const std::string &code, const char *period,
                      TMoneyTail &money, TBlTail *tail)
{
    if (money.N == 0 || !tail) {
        const TBlLines lines = kf.CalcBlLines(money.SuperLarge, money.Retail);
        return {lastOf(lines.SuperLargeChange), lastOf(lines.RetailChange), lastOf(lines.Divergence)};
    }
    if (auto v = tail->Step(money.SuperLarge.data(), money.Retail.data(), money.From, money.N))
        return *v;
    // The carried bars were rewritten behind the tail's back: over every bar again.
    copyAllMoney(bars, code, period, money);
    if (money.N == 0)
        return newestLines(kf, bars, code, period, money, nullptr);
    return *tail->Step(money.SuperLarge.data(), money.Retail.data(), 0, money.N);
}

// The indicator lines of one window, kept per thread: their storage serves every window of every
// pass.
struct TWindowLines {
    TDkxLines Dkx;
    TXlLines Xl;
    TLbLines Lb;
    THlbdLines Hlbd;
    TLmsjLines Lmsj;
    TBlSignalLines Bl;
};

// LMSJ's run start and state at the window's bar before the newest (fixed for under three bars).
void lmsjSettled(const TKFormula &kf, const TBarWindow &w, TLmsjLines &lmsj, int32_t &start, int32_t &zone)
{
    kf.CalcLmsjInto(w.Close, w.High, w.Low, lmsj);
    const size_t n = lmsj.RunStart.size();
    if (n >= 3) {
        start = lmsj.RunStart.at(n - 2);
        zone = lmsj.RunState.at(n - 2);
    } else {
        start = 0;
        zone = 3;
    }
}

void processCode(const TKFormula &kf, const std::string &code, const TBarStore &bars, TXhqStats &stats,
                 const TSeriesMoved &moved, TXhqCarry *carry)
{
    TXhqCodeCarry *codeCarry = carry ? &carry->Codes[code] : nullptr;
    // Kept per thread: their storage serves every code of every pass.
    thread_local TMoneyTail money[4];
    thread_local TBarWindow windows[4];
    thread_local TWindowLines lines;
    int empty = 4;
    if (!copyCode(bars, code, moved, carry, codeCarry, windows, money, empty))
        return; // the same bars give the same record
    TXhqRecord *rec = nullptr;
    for (int s = 0; s < 4; ++s) {
        if (s == empty)
            throw TNoBars(kXhqPeriods[s]);
        const TBarWindow &w = windows[s];
        checkWindow(w);
        if (!rec)
            rec = &stats[code];
        std::string *lastTime[4] = {&rec->LastTime1, &rec->LastTime3, &rec->LastTime5, &rec->LastTime15};
        double *lastClose[4] = {&rec->LastClose1, &rec->LastClose3, &rec->LastClose5, &rec->LastClose15};
        *lastTime[s] = w.LastTime;
        *lastClose[s] = w.Close.back();

        kf.CalcDkxInto(w.Close, w.Volume, 18, lines.Dkx);
        rec->DkxState[s] = lastOf(lines.Dkx.Turn);
        rec->DkxUp[s] = lastOf(lines.Dkx.Rising);
        kf.CalcXlInto(w.Close, 13, 73, lines.Xl);
        rec->XlState[s] = lastOf(lines.Xl.Turn);
        rec->XlUp[s] = lastOf(lines.Xl.Above);
        kf.CalcLbInto(w.Close, w.High, w.Low, 84, 18, 92, 23, lines.Lb);
        rec->LbState[s] = lastOf(lines.Lb.Turn);
        rec->LbUp[s] = lastOf(lines.Lb.Above);
        kf.CalcHlbdInto(w.Close, 5, 30, lines.Hlbd);
        rec->HlbdState[s] = lastOf(lines.Hlbd.Turn);
        rec->HlbdUp[s] = lastOf(lines.Hlbd.Rising);

        // The states the bars before the newest fix: those of the last pass while they hold.
        TSettledStates *settled = codeCarry ? &codeCarry->Settled[size_t(s)] : nullptr;
        const bool same = settled && sameSettledBars(*settled, w);
        if (same && settled->LmsjDecided) {
            rec->LmsjStart[s] = settled->LmsjStart;
            rec->LmsjZone[s] = settled->LmsjZone;
        } else {
            lmsjSettled(kf, w, lines.Lmsj, rec->LmsjStart[s], rec->LmsjZone[s]);
        }
        if (same && settled->BlDecided) {
            rec->BlState[s] = settled->BlState;
        } else {
            kf.CalcBlSignalInto(w.Close, w.High, w.Low, kBlSignalN, lines.Bl);
            rec->BlState[s] = lastOf(lines.Bl.Signal);
        }
        // Kept again after new bars, or when nothing was decided (a bar that was no number may be one now).
        if (settled && (!same || (!settled->LmsjDecided && !settled->BlDecided)))
            keepSettledStates(*settled, w, same, rec->LmsjStart[s], rec->LmsjZone[s], rec->BlState[s]);
    }
    for (int s = 0; s < 4; ++s) {
        const TBlNewest v = newestLines(kf, bars, code, kXhqPeriods[s], money[s],
                                        codeCarry ? &codeCarry->Tails[size_t(s)] : nullptr);
        rec->BlSuper[s] = v.SuperLarge;
        rec->BlRetail[s] = v.Retail;
        rec->BlDiff[s] = v.Divergence;
    }
}

// Level and the changes over 1, 3, 5 and 10 records of the newest value, in thousands.
void fillChanges(std::array<double, 11> &block, const TSeries &v)
{
    const size_t n = v.size() - 1;
    block[0] = v.at(n) / 1000;
    block[1] = (v.at(n) - v.at(n - 1)) / 1000;
    block[2] = (v.at(n) - v.at(n - 3)) / 1000;
    block[3] = (v.at(n) - v.at(n - 5)) / 1000;
    block[4] = (v.at(n) - v.at(n - 10)) / 1000;
}


} // namespace

void Calculate_XHQ_SS(const std::vector<std::string> &codes, const TBarStore &bars, TXhqStats &stats,
                      const TSeriesMoved &moved, TXhqCarry *carry)
{
    const TKFormula kf;
    size_t missing = 0;
    std::string firstMissing;
    for (const std::string &code : codes) {
        try {
            processCode(kf, code, bars, stats, moved, carry);
        } catch (const TNoBars &e) {
            // Said once for all codes below: a missing file leaves every code without that period.
            if (missing++ == 0)
                firstMissing = code + " " + e.what();
        } catch (...) {
            vt::appendErrorLog("<main - Calculate_XHQ_SS> ");
        }
    }
    if (missing > 0 && (!carry || carry->MissingLogged != missing))
        vt::appendErrorLog("<main - Calculate_XHQ_SS> no bars for " + std::to_string(missing) +
                           " contracts (first: " + firstMissing + ")");
    if (carry)
        carry->MissingLogged = missing;
}

void CalcPositionChanges(const std::vector<std::string> &codes, const TFullsxStore &fullsx, std::mutex &fullsxLock,
                         const TCc10Store &cc10, std::mutex &cc10Lock, TXhqStats &stats)
{
    for (const std::string &code : codes) {
        const std::string key = ProductKeyOf(code);
        vt::logged("<main - Thread keepnew >  12 ", key, [&] {
            TSeries inst, priv;
            size_t records = 0;
            {
                std::lock_guard<std::mutex> lock(fullsxLock);
                const auto it = fullsx.find(key);
                if (it != fullsx.end()) {
                    records = it->second.size();
                    inst = it->second.Institutions;
                    priv = it->second.PrivateFunds;
                }
            }
            if (records <= 11)
                return; // the next code
            if (inst.size() != records || priv.size() != records)
                throw std::runtime_error("ragged trader-class columns");
            TXhqRecord &rec = stats[code];
            fillChanges(rec.InstChange, inst);
            fillChanges(rec.PrivChange, priv);
            for (int i = 0; i < 5; ++i) {
                // Sum first, then scale, as the two figures are added in the store's units.
                const size_t n = records - 1;
                const size_t back[5] = {0, 1, 3, 5, 10};
                const double now = inst[n] + priv[n];
                rec.InstPrivChange[size_t(i)] = i == 0 ? now / 1000 : (now - (inst[n - back[i]] + priv[n - back[i]])) / 1000;
            }

            TSeries top5, top10;
            size_t members = 0;
            {
                std::lock_guard<std::mutex> lock(cc10Lock);
                const auto it = cc10.find(key);
                if (it != cc10.end()) {
                    members = it->second.size();
                    top5 = it->second.Top5Position;
                    top10 = it->second.Top10Position;
                }
            }
            if (members <= 11) {
                for (int i = 0; i < 5; ++i)
                    rec.Top5Change[size_t(i)] = rec.Top10Change[size_t(i)] = 0;
                return;
            }
            if (top5.size() != members || top10.size() != members)
                throw std::runtime_error("ragged member columns");
            fillChanges(rec.Top5Change, top5);
            fillChanges(rec.Top10Change, top10);
        });
    }
}
