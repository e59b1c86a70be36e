// The moving-average family: MACD, BOLL, KMA and the money-class lines.
#include "analytics/Kformula.h"
#include "analytics/Seriesops.h"

using namespace vtformula;

TMacdLines TKFormula::CalcMacd(const TSeries &x, int shortN, int longN, int midN) const
{
    TMacdLines r;
    CalcMacdInto(x, shortN, longN, midN, r);
    return r;
}

void TKFormula::CalcMacdInto(const TSeries &x, int shortN, int longN, int midN, TMacdLines &r) const
{
    if (const TMacdLines *shared = share_ ? share_->Macd(x, shortN, longN, midN) : nullptr) {
        r = *shared;
        return;
    }
    size_t seed = 0;
    while (seed < x.size() && std::isnan(x[seed]))
        ++seed;
    if (shortN <= 0 || longN <= 0 || midN <= 0 || seed == x.size() || !std::isfinite(x[seed])) {
        // Degenerate lengths, no number at all, or an infinite first close (DIF has no number to
        // seed DEA on there): the formula as written.
        r.Dif = Minus(CalcEma(x, shortN), CalcEma(x, longN));                       // DIF:EMA(X,S)-EMA(X,L)
        r.Dea = CalcEma(r.Dif, midN);                                               // DEA:EMA(DIF,M)
        r.Macd = Zip(r.Dif, r.Dea, [](double d, double e) { return 2 * (d - e); }); // (DIF-DEA)*2
        return;
    }
    // The same three averages in one pass. Both averages of X hold X[seed] up to the seed, so
    // DIF is 0 there and DEA seeds on DIF[0] = 0. After an infinite close DIF is NaN (infinity
    // less infinity), and DEA holds its value over a NaN as EMA does.
    const size_t n = x.size();
    r.Dif.resize(n);
    r.Dea.resize(n);
    r.Macd.resize(n);
    const double a1 = 2.0 / (shortN + 1), b1 = 1 - a1;
    const double a2 = 2.0 / (longN + 1), b2 = 1 - a2;
    const double a3 = 2.0 / (midN + 1), b3 = 1 - a3;
    double e1 = x[seed], e2 = x[seed], dea = 0;
    const double *in = x.data();
    double *dif = r.Dif.data(), *de = r.Dea.data(), *m = r.Macd.data();
    for (size_t i = 0; i < n; ++i) {
        const double v = in[i];
        if (i > seed && v == v) {
            e1 = a1 * v + b1 * e1;
            e2 = a2 * v + b2 * e2;
        }
        const double d = e1 - e2;
        if (i == 0)
            dea = d;
        else if (d == d)
            dea = a3 * d + b3 * dea; // DEA:EMA(DIF,M)
        dif[i] = d;
        de[i] = dea;
        m[i] = 2 * (d - dea);
    }
}

TBollLines TKFormula::CalcBoll(const TSeries &x, int n, double k) const
{
    TBollLines r;
    CalcBollInto(x, n, k, r);
    return r;
}

void TKFormula::CalcBollInto(const TSeries &x, int n, double k, TBollLines &r) const
{
    // MID:MA(X,N); UPPER:MID+K*STD(X,N); LOWER:MID-K*STD(X,N), in one pass over X.
    ::CalcBollInto(x, n, k, r.Mid, r.Upper, r.Lower);
}

TKmaLines TKFormula::CalcKma(const TSeries &x, int n1, int n2, int n3, int n4, int n5, int n6) const
{
    TKmaLines r;
    CalcKmaInto(x, n1, n2, n3, n4, n5, n6, r);
    return r;
}

void TKFormula::CalcKmaInto(const TSeries &x, int n1, int n2, int n3, int n4, int n5, int n6, TKmaLines &r) const
{
    SmoothSideBySide({EmaJob(x, n1, r.Ema1), EmaJob(x, n2, r.Ema2), EmaJob(x, n3, r.Ema3), EmaJob(x, n4, r.Ema4),
                      EmaJob(x, n5, r.Ema5), EmaJob(x, n6, r.Ema6)});
}

TFundFlowLines TKFormula::CalcFundFlowLines(const TSeries &m1, const TSeries &m2, const TSeries &m3) const
{
    TFundFlowLines r;
    CalcFundFlowLinesInto(m1, m2, m3, r);
    return r;
}

void TKFormula::CalcFundFlowLinesInto(const TSeries &m1, const TSeries &m2, const TSeries &m3, TFundFlowLines &r) const
{
    // Each class's smoothed money as its change since the first loaded bar.
    SmoothSideBySide({EmaJob(m1, 7, r.Money1), EmaJob(m2, 7, r.Money2), EmaJob(m3, 7, r.Money3)});
    for (TSeries *line : {&r.Money1, &r.Money2, &r.Money3})
        RebaseInPlace(*line);
}
