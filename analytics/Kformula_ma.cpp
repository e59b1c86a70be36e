// The moving-average family: MACD, BOLL, KMA and the money-class lines.
#include "analytics/Kformula.h"
#include "analytics/Seriesops.h"

using namespace vtformula;

TMacdLines TKFormula::CalcMacd(const TSeries &x, int shortN, int longN, int midN) const
{
    TMacdLines r;
    r.Dif = Minus(CalcEma(x, shortN), CalcEma(x, longN));            // DIF:EMA(X,S)-EMA(X,L)
    r.Dea = CalcEma(r.Dif, midN);                                    // DEA:EMA(DIF,M)
    r.Macd = Zip(r.Dif, r.Dea, [](double d, double e) { return 2 * (d - e); }); // (DIF-DEA)*2
    return r;
}

TBollLines TKFormula::CalcBoll(const TSeries &x, int n, double k) const
{
    TBollLines r;
    r.Mid = CalcMa(x, n);                                                        // MID:MA(X,N)
    const TSeries s = CalcStd(x, n);
    r.Upper = Zip(r.Mid, s, [k](double a, double d) { return a + k * d; });     // MID+K*STD
    r.Lower = Zip(r.Mid, s, [k](double a, double d) { return a - k * d; });     // MID-K*STD
    return r;
}

TKmaLines TKFormula::CalcKma(const TSeries &x, int n1, int n2, int n3, int n4, int n5, int n6) const
{
    return {CalcEma(x, n1), CalcEma(x, n2), CalcEma(x, n3),
            CalcEma(x, n4), CalcEma(x, n5), CalcEma(x, n6)};
}

TFundFlowLines TKFormula::CalcFundFlowLines(const TSeries &m1, const TSeries &m2,
                                            const TSeries &m3) const
{
    // Each class's smoothed money as its change since the first loaded bar.
    return {Rebased(CalcEma(m1, 7)), Rebased(CalcEma(m2, 7)), Rebased(CalcEma(m3, 7))};
}
