// LMSJ: six long-or-short tests per bar, their count and the runs of strong agreement.
#include "analytics/Kformula.h"
#include "analytics/Seriesops.h"

using namespace vtformula;

namespace {

// X / Y * 100 where Y > 0, else 0.
TSeries ratio100(const TSeries &x, const TSeries &y)
{
    return Zip(x, y, [](double a, double b) { return b > 0 ? a / b * 100 : 0.0; });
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

    const TMacdLines macd = CalcMacd(c, 12, 26, 9);
    r.MacdLong = atLeast(macd.Dif, macd.Dea);

    // RSV over 12 bars: a NaN extreme gives 0, a NaN close stays NaN.
    const TSeries hh = CalcHhv(h, 12), ll = CalcLlv(l, 12);
    TSeries rsv(n);
    for (size_t i = 0; i < n; ++i)
        rsv[i] = hh[i] > ll[i] ? (c[i] - ll[i]) / (hh[i] - ll[i]) * 100 : 0.0;
    const TKdjLines kdj = CalcKdjLines(rsv, 3, 3);
    r.KdjLong = atLeast(kdj.K, kdj.D);
    r.KdjLong2 = r.KdjLong; // the same test on the same lines

    // M = C - REF(C,1): its rises feed the strength indices, M and |M| the momentum ratios.
    const TSeries prev = CalcRef(c, 1);
    const TSeries mom = Minus(c, prev);
    const TSeries absMom = Map(mom, [](double v) { return std::fabs(v); });
    const TSeries gain = Zip(c, prev, [](double close, double p) { return close >= p ? close - p : 0.0; });
    r.RsiLong = atLeast(RsiOfMoves(gain, absMom, 9), RsiOfMoves(gain, absMom, 26));

    const TSeries ma3 = CalcMa(c, 3), ma9 = CalcMa(c, 9), ma12 = CalcMa(c, 12), ma26 = CalcMa(c, 26);
    r.AvgLong = FlagsOf(n, [&](size_t i) { return c[i] >= (ma3[i] + ma9[i] + ma12[i] + ma26[i]) / 4; });

    const TSeries fastRatio = ratio100(CalcEma(CalcEma(mom, 9), 9), CalcEma(CalcEma(absMom, 9), 3));
    const TSeries slowRatio = ratio100(CalcEma(CalcEma(mom, 26), 12), CalcEma(CalcEma(absMom, 26), 12));
    r.MomentumLong = atLeast(fastRatio, slowRatio);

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
