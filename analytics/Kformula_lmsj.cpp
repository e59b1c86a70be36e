// LMSJ: six long-or-short tests per bar, their count and the runs of strong agreement.
#include "analytics/Kformula.h"
#include "analytics/Scratchline.h"
#include "analytics/Seriesops.h"

using namespace vtformula;

namespace {

// X / Y * 100 where Y > 0, else 0 (the RSI of two smoothings and the momentum ratios), into out,
// a line of its own. The quotient on every bar, then the choice in a second loop: a choice in
// the first would keep the division to its bars (it may trap), one bar at a time; apart, both
// loops run in vector lanes.
void ratiosInto(const TSeries &x, const TSeries &y, TSeries &out)
{
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i)
        out[i] = x[i] / y[i] * 100;
    for (size_t i = 0; i < n; ++i)
        out[i] = y[i] > 0 ? out[i] : 0.0;
}

// The flags of A >= B into out, each set flag also counted in count (a second loop, in vector lanes).
void atLeast(const TSeries &a, const TSeries &b, TStates &count, TFlags &out, int times = 1)
{
    int32_t *k = count.data();
    for (size_t i = 0; i < a.size(); ++i)
        k[i] += a[i] >= b[i] ? times : 0;
    FlagsInto(out, a.size(), [&](size_t i) { return a[i] >= b[i]; });
}

} // namespace

TLmsjLines TKFormula::CalcLmsj(const TSeries &c, const TSeries &h, const TSeries &l) const
{
    TLmsjLines r;
    CalcLmsjInto(c, h, l, r);
    return r;
}

void TKFormula::CalcLmsjInto(const TSeries &c, const TSeries &h, const TSeries &l, TLmsjLines &r) const
{
    const size_t n = c.size();
    r.BullCount.assign(n, 0); // the six tests counted as they are made

    TMacdLines macdLocal;
    const TMacdLines &macd = macdOf(c, 12, 26, 9, macdLocal);
    atLeast(macd.Dif, macd.Dea, r.BullCount, r.MacdLong);

    // RSV over 12 bars: a NaN extreme gives 0, a NaN close stays NaN.
    {
        TScratchLine hhLocal(n), llLocal(n), rsv(n);
        const TSeries &hh = hhvOf(h, 12, hhLocal), &ll = llvOf(l, 12, llLocal);
        for (size_t i = 0; i < n; ++i) // the quotient, then the choice: both in vector lanes
            rsv[i] = (c[i] - ll[i]) / (hh[i] - ll[i]) * 100;
        for (size_t i = 0; i < n; ++i)
            rsv[i] = hh[i] > ll[i] ? rsv[i] : 0.0;
        TKdjLines kdj;
        CalcKdjInto(rsv, 3, 3, kdj);
        atLeast(kdj.K, kdj.D, r.BullCount, r.KdjLong, 2);
        r.KdjLong2 = r.KdjLong; // the same test on the same lines (counted twice above)
    }

    // M = C - REF(C,1): its rises feed the strength indices, M and |M| the momentum ratios.
    TScratchLine mom(n), absMom(n), gain(n);
    auto moveOf = [&](size_t i, double prev) {
        const double close = c[i], m = close - prev;
        mom[i] = m;
        absMom[i] = std::fabs(m);
        gain[i] = close >= prev ? m : 0.0;
    };
    if (n > 0)
        moveOf(0, c[0]); // bar 0 against itself
    for (size_t i = 1; i < n; ++i)
        moveOf(i, c[i - 1]);
    {
        // RSI(9) >= RSI(26), both from SMA(rises) / SMA(|M|).
        TScratchLine sg9(n), sa9(n), sg26(n), sa26(n), rsi9(n), rsi26(n);
        SmoothSideBySide({SmaJob(gain, 9, 1, sg9), SmaJob(absMom, 9, 1, sa9), SmaJob(gain, 26, 1, sg26),
                          SmaJob(absMom, 26, 1, sa26)});
        ratiosInto(sg9, sa9, rsi9);
        ratiosInto(sg26, sa26, rsi26);
        atLeast(rsi9, rsi26, r.BullCount, r.RsiLong);
    }
    {
        TScratchLine ma3(n), ma9(n), ma12(n), ma26(n);
        CalcMaInto(c, 3, ma3);
        CalcMaInto(c, 9, ma9);
        CalcMaInto(c, 12, ma12);
        CalcMaInto(c, 26, ma26);
        TScratchLine mean(n);
        for (size_t i = 0; i < n; ++i)
            mean[i] = (ma3[i] + ma9[i] + ma12[i] + ma26[i]) / 4;
        atLeast(c, mean, r.BullCount, r.AvgLong);
    }
    {
        // EMA(EMA(M,9),9) / EMA(EMA(|M|,9),3) against EMA(EMA(M,26),12) / EMA(EMA(|M|,26),12).
        TScratchLine m9(n), a9(n), m26(n), a26(n), m99(n), a93(n), m2612(n), a2612(n);
        SmoothSideBySide({EmaJob(mom, 9, m9), EmaJob(absMom, 9, a9), EmaJob(mom, 26, m26), EmaJob(absMom, 26, a26)});
        SmoothSideBySide({EmaJob(m9, 9, m99), EmaJob(a9, 3, a93), EmaJob(m26, 12, m2612), EmaJob(a26, 12, a2612)});
        // The ratios into the first smoothings' lines, no longer read.
        ratiosInto(m99, a93, m9);
        ratiosInto(m2612, a2612, m26);
        atLeast(m9, m26, r.BullCount, r.MomentumLong);
    }

    // The runs of strong agreement (FlagHighRuns and FlagLowRuns of the count), their states and
    // starts, in one pass.
    r.LongRun.resize(n);
    r.ShortRun.resize(n);
    r.RunState.resize(n);
    r.RunStart.resize(n);
    bool inLong = false, inShort = false;
    for (size_t base = 0; base < n; base += kFlagBlock) {
        TFlagWord longW = 0, shortW = 0;
        for (size_t i = base; i < std::min(n, base + kFlagBlock); ++i) {
            const int s = r.BullCount[i];
            const bool wasLong = inLong, wasShort = inShort;
            inLong = (inLong || s == 6) && !(s < 4);
            inShort = (inShort || s == 0) && !(s >= 3);
            longW |= FlagBit(inLong, i);
            shortW |= FlagBit(inShort, i);
            r.RunState[i] = inLong ? 1 : (inShort ? -1 : 0);
            r.RunStart[i] = i > 0 && inLong && !wasLong ? 1 : (i > 0 && inShort && !wasShort ? -1 : 0);
        }
        PutFlagWord(r.LongRun, base, longW);
        PutFlagWord(r.ShortRun, base, shortW);
    }
}
