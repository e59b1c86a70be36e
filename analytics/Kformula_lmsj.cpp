// LMSJ: six long-or-short tests per bar, their count and the runs of strong agreement.
#include "analytics/Kformula.h"
#include "analytics/Scratchline.h"
#include "analytics/Seriesops.h"

using namespace vtformula;

namespace {

// X / Y * 100 where Y > 0, else 0 (the RSI of two smoothings and the momentum ratios), into out,
// which may be X. The quotient is formed on every bar and then chosen, so the loop runs in
// vector lanes.
void ratiosInto(const TSeries &x, const TSeries &y, TSeries &out)
{
    for (size_t i = 0; i < x.size(); ++i) {
        const double q = x[i] / y[i] * 100;
        out[i] = y[i] > 0 ? q : 0.0;
    }
}

TFlags atLeast(const TSeries &a, const TSeries &b)
{
    return FlagsOf(a.size(), [&](size_t i) { return a[i] >= b[i]; });
}

} // namespace

TLmsjLines TKFormula::CalcLmsj(const TSeries &c, const TSeries &h, const TSeries &l) const
{
    TLmsjLines r;
    const size_t n = c.size();

    TMacdLines macdLocal;
    const TMacdLines &macd = macdOf(c, 12, 26, 9, macdLocal);
    r.MacdLong = atLeast(macd.Dif, macd.Dea);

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
        r.KdjLong = atLeast(kdj.K, kdj.D);
        r.KdjLong2 = r.KdjLong; // the same test on the same lines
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
        TScratchLine sg9(n), sa9(n), sg26(n), sa26(n);
        SmoothSideBySide({SmaJob(gain, 9, 1, sg9), SmaJob(absMom, 9, 1, sa9), SmaJob(gain, 26, 1, sg26),
                          SmaJob(absMom, 26, 1, sa26)});
        ratiosInto(sg9, sa9, sg9);
        ratiosInto(sg26, sa26, sg26);
        r.RsiLong = atLeast(sg9, sg26);
    }
    {
        TScratchLine ma3(n), ma9(n), ma12(n), ma26(n);
        CalcMaInto(c, 3, ma3);
        CalcMaInto(c, 9, ma9);
        CalcMaInto(c, 12, ma12);
        CalcMaInto(c, 26, ma26);
        r.AvgLong = FlagsOf(n, [&](size_t i) { return c[i] >= (ma3[i] + ma9[i] + ma12[i] + ma26[i]) / 4; });
    }
    {
        // EMA(EMA(M,9),9) / EMA(EMA(|M|,9),3) against EMA(EMA(M,26),12) / EMA(EMA(|M|,26),12).
        TScratchLine m9(n), a9(n), m26(n), a26(n), m99(n), a93(n), m2612(n), a2612(n);
        SmoothSideBySide({EmaJob(mom, 9, m9), EmaJob(absMom, 9, a9), EmaJob(mom, 26, m26), EmaJob(absMom, 26, a26)});
        SmoothSideBySide({EmaJob(m9, 9, m99), EmaJob(a9, 3, a93), EmaJob(m26, 12, m2612), EmaJob(a26, 12, a2612)});
        ratiosInto(m99, a93, m99);
        ratiosInto(m2612, a2612, m2612);
        r.MomentumLong = atLeast(m99, m2612);
    }

    r.BullCount.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        r.BullCount[i] = int(r.MacdLong[i]) + int(r.KdjLong[i]) + int(r.RsiLong[i]) +
                         int(r.KdjLong2[i]) + int(r.AvgLong[i]) + int(r.MomentumLong[i]);

    r.LongRun = FlagHighRuns(r.BullCount);
    r.ShortRun = FlagLowRuns(r.BullCount);
    r.RunState.assign(n, 0);
    r.RunStart.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        r.RunState[i] = r.LongRun[i] ? 1 : (r.ShortRun[i] ? -1 : 0);
        if (i > 0)
            r.RunStart[i] = r.LongRun[i] && !r.LongRun[i - 1] ? 1 : (r.ShortRun[i] && !r.ShortRun[i - 1] ? -1 : 0);
    }
    return r;
}
