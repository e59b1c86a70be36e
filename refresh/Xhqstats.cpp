#include "refresh/Xhqstats.h"

#include "analytics/Kformula.h"
#include "common/Scopedlock.h"
#include "platform/ErrorLog.h"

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
    if (!carry || !carry->WholeChange)
        return;
    const uint64_t whole = carry->WholeChange->load(std::memory_order_acquire);
    if (whole == carry->WholeSeen)
        return;
    for (auto &entry : carry->Tails)
        for (TBlTail &tail : entry.second)
            tail.Forget();
    carry->WholeSeen = whole;
}

// Copies what one code needs of one period while lock 0 is held: the window and the money
// columns. Every output is overwritten.
void copyPeriod(const TBarStore &bars, const std::string &code, const char *period, TBarWindow &window,
                TXhqCarry *carry, const TBlTail *tail, TMoneyTail &money)
{
    TScopedLock lock(0);
    dropStatesAfterLoads(carry);
    const TKSeries *s = FindPeriodSeries(bars, code, period);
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

void processCode(const TKFormula &kf, const std::string &code, const TBarStore &bars, TXhqStats &stats,
                 TXhqCarry *carry)
{
    std::array<TBlTail, 4> *tails = carry ? &carry->Tails[code] : nullptr;
    // Kept per thread: their storage serves every code of every pass.
    thread_local TMoneyTail money[4];
    thread_local TBarWindow w;
    TXhqRecord *rec = nullptr;
    for (int s = 0; s < 4; ++s) {
        TBlTail *tail = tails ? &(*tails)[size_t(s)] : nullptr;
        copyPeriod(bars, code, kXhqPeriods[s], w, carry, tail, money[s]);
        if (w.size() == 0)
            throw TNoBars(kXhqPeriods[s]);
        checkWindow(w);
        if (!rec)
            rec = &stats[code];
        std::string *lastTime[4] = {&rec->LastTime1, &rec->LastTime3, &rec->LastTime5, &rec->LastTime15};
        double *lastClose[4] = {&rec->LastClose1, &rec->LastClose3, &rec->LastClose5, &rec->LastClose15};
        *lastTime[s] = w.LastTime;
        *lastClose[s] = w.Close.back();

        const TDkxLines dkx = kf.CalcDkx(w.Close, w.Volume, 18);
        rec->DkxState[s] = lastOf(dkx.Turn);
        rec->DkxUp[s] = lastOf(dkx.Rising);
        const TXlLines xl = kf.CalcXl(w.Close, 13, 73);
        rec->XlState[s] = lastOf(xl.Turn);
        rec->XlUp[s] = lastOf(xl.Above);
        const TLbLines lb = kf.CalcLb(w.Close, w.High, w.Low, 84, 18, 92, 23);
        rec->LbState[s] = lastOf(lb.Turn);
        rec->LbUp[s] = lastOf(lb.Above);
        const THlbdLines hlbd = kf.CalcHlbd(w.Close, 5, 30);
        rec->HlbdState[s] = lastOf(hlbd.Turn);
        rec->HlbdUp[s] = lastOf(hlbd.Rising);

        const TLmsjLines lmsj = kf.CalcLmsj(w.Close, w.High, w.Low);
        const size_t n = lmsj.RunStart.size();
        if (n >= 3) {
            rec->LmsjStart[s] = lmsj.RunStart.at(n - 2);
            rec->LmsjZone[s] = lmsj.RunState.at(n - 2);
        } else {
            rec->LmsjStart[s] = 0;
            rec->LmsjZone[s] = 3;
        }
        const TBlSignalLines bl = kf.CalcBlSignal(w.Close, w.High, w.Low, 27);
        rec->BlState[s] = lastOf(bl.Signal);
    }
    for (int s = 0; s < 4; ++s) {
        const TBlNewest v = newestLines(kf, bars, code, kXhqPeriods[s], money[s], tails ? &(*tails)[size_t(s)] : nullptr);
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


// Whether any of the code's four series moved (a period the store lacks counts as moved: the
// pass logs it as before).
bool anyPeriodMoved(const TBarStore &bars, const std::string &code, const TSeriesMoved &moved)
{
    TScopedLock lock(0);
    for (const char *period : kXhqPeriods) {
        const TKSeries *s = FindPeriodSeries(bars, code, period);
        if (!s || moved(*s))
            return true;
    }
    return false;
}

} // namespace

void Calculate_XHQ_SS(const std::vector<std::string> &codes, const TBarStore &bars, TXhqStats &stats,
                      const TSeriesMoved &moved, TXhqCarry *carry)
{
    const TKFormula kf;
    size_t missing = 0;
    std::string firstMissing;
    for (const std::string &code : codes) {
        if (moved && !anyPeriodMoved(bars, code, moved))
            continue;
        try {
            processCode(kf, code, bars, stats, carry);
        } catch (const TNoBars &e) {
            // Said once for all codes below: a missing file leaves every code without that period.
            if (missing++ == 0)
                firstMissing = code + " " + e.what();
        } catch (...) {
            vt::appendErrorLog("<main - Calculate_XHQ_SS> ");
        }
    }
    if (missing > 0 && (!carry || carry->MissingLogged != missing))
        vt::appendErrorLog("<main - Calculate_XHQ_SS> no bars for " + std::to_string(missing) + " contracts (first: " +
                           firstMissing + ")");
    if (carry)
        carry->MissingLogged = missing;
}

void CalcPositionChanges(const std::vector<std::string> &codes, const TFullsxStore &fullsx,
                         std::mutex &fullsxLock, const TCc10Store &cc10, std::mutex &cc10Lock, TXhqStats &stats)
{
    for (const std::string &code : codes) {
        const std::string key = ProductKeyOf(code);
        try {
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
                continue;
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
                rec.InstPrivChange[size_t(i)] =
                    i == 0 ? now / 1000 : (now - (inst[n - back[i]] + priv[n - back[i]])) / 1000;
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
                continue;
            }
            if (top5.size() != members || top10.size() != members)
                throw std::runtime_error("ragged member columns");
            fillChanges(rec.Top5Change, top5);
            fillChanges(rec.Top10Change, top10);
        } catch (...) {
            vt::appendErrorLog("<main - Thread keepnew >  12 " + key);
        }
    }
}
