// LMSJ: six long-or-short tests per bar, their count and the runs of strong agreement.
#include "analytics/Kformula.h"
#include "analytics/Scratchline.h"
#include "analytics/Seriesops.h"

using namespace vtformula;

namespace {

// X / Y * 100 where Y > 0, else 0 (the RSI of two smoothings and the momentum ratios), into out,
// a line of its own: the quotient is formed on every bar and then chosen, so the loop runs in
// vector lanes (an output that is an input would keep it to one bar at a time).
void ratiosInto(const TSeries &x, const TSeries &y, TSeries &out)
{
    for (size_t i = 0; i < x.size(); ++i) {
        const double q = x[i] / y[i] * 100;
        out[i] = y[i] > 0 ? q : 0.0;
    }
}

// The flags of A >= B, each set flag also counted in count (a second loop, in vector lanes).
TFlags atLeast(const TSeries &a, const TSeries &b, TStates &count, int times = 1)
{
    int32_t *k = count.data();
    for (size_t i = 0; i < a.size(); ++i)
        k[i] += times * int32_t(a[i] >= b[i]);
    return FlagsOf(a.size(), [&](size_t i) { return a[i] >= b[i]; });
}

} // namespace

TLmsjLines TKFormula::CalcLmsj(const TSeries &c, const TSeries &h, const TSeries &l) const
{
    TLmsjLines r;
    const size_t n = c.size();
    r.BullCount.assign(n, 0); // the six tests counted as they are made

    TMacdLines macdLocal;
    const TMacdLines &macd = macdOf(c, 12, 26, 9, macdLocal);
    r.MacdLong = atLeast(macd.Dif, macd.Dea, r.BullCount);

    // RSV over 12 bars: a NaN extreme gives 0, a NaN close stays NaN.
    {
        TScratchLine hhLocal(n), llLocal(n), rsv(n);
        const TSeries &hh = hhvOf(h, 12, hhLocal), &ll = llvOf(l, 12, llLocal);
        for (size_t i = 0; i < n; ++i) {
            const double q = (c[i] - ll[i]) / (hh[i] - ll[i]) * 100;
            rsv[i] = hh[i] > ll[i] ? q : 0.0;
        }
        TKdjLines kdj;
        CalcKdjInto(rsv, 3, 3, kdj);
        r.KdjLong = atLeast(kdj.K, kdj.D, r.BullCount, 2);
        r.KdjLong2 = r.KdjLong; // the same test on the same lines (counted twice above)
    }

    // M = C - REF(C,1): its rises feed the strength indices, M and |M| the momentum ratios.
    TScratchLine mom(n), absMom(n), gain(n);
    for (size_t i = 0; i < n; ++i) {
        const double close = c[i], prev = c[i > 0 ? i - 1 : 0];
        mom[i] = close - prev;
        absMom[i] = std::fabs(mom[i]);
        gain[i] = close >= prev ? close - prev : 0.0;
    }
    {
        // RSI(9) >= RSI(26), both from SMA(rises) / SMA(|M|).
        TScratchLine sg9(n), sa9(n), sg26(n), sa26(n), rsi9(n), rsi26(n);
        SmoothSideBySide({SmaJob(gain, 9, 1, sg9), SmaJob(absMom, 9, 1, sa9), SmaJob(gain, 26, 1, sg26),
                          SmaJob(absMom, 26, 1, sa26)});
        ratiosInto(sg9, sa9, rsi9);
        ratiosInto(sg26, sa26, rsi26);
        r.RsiLong = atLeast(rsi9, rsi26, r.BullCount);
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
        r.AvgLong = atLeast(c, mean, r.BullCount);
    }
    {
        // EMA(EMA(M,9),9) / EMA(EMA(|M|,9),3) against EMA(EMA(M,26),12) / EMA(EMA(|M|,26),12).
        TScratchLine m9(n), a9(n), m26(n), a26(n), m99(n), a93(n), m2612(n), a2612(n);
        SmoothSideBySide({EmaJob(mom, 9, m9), EmaJob(absMom, 9, a9), EmaJob(mom, 26, m26), EmaJob(absMom, 26, a26)});
        SmoothSideBySide({EmaJob(m9, 9, m99), EmaJob(a9, 3, a93), EmaJob(m26, 12, m2612), EmaJob(a26, 12, a2612)});
        // The ratios into the first smoothings' lines, no longer read.
        ratiosInto(m99, a93, m9);
        ratiosInto(m2612, a2612, m26);
        r.MomentumLong = atLeast(m9, m26, r.BullCount);
    }

    // The runs of strong agreement (FlagHighRuns and FlagLowRuns of the count), their states and
    // starts, in one pass.
    std::vector<uint8_t> longRun(n), shortRun(n);
    r.RunState.assign(n, 0);
    r.RunStart.assign(n, 0);
    bool inLong = false, inShort = false;
    for (size_t i = 0; i < n; ++i) {
        const int s = r.BullCount[i];
        const bool wasLong = inLong, wasShort = inShort;
        inLong = (inLong || s == 6) && !(s < 4);
        inShort = (inShort || s == 0) && !(s >= 3);
        longRun[i] = inLong;
        shortRun[i] = inShort;
        r.RunState[i] = inLong ? 1 : (inShort ? -1 : 0);
        if (i > 0)
            r.RunStart[i] = inLong && !wasLong ? 1 : (inShort && !wasShort ? -1 : 0);
    }
    r.LongRun = FlagsOf(n, [&](size_t i) { return longRun[i] != 0; });
    r.ShortRun = FlagsOf(n, [&](size_t i) { return shortRun[i] != 0; });
    return r;
}
