// Trend and swing indicators: DKX, XL, HLBD, LB and EXHY.
#include "analytics/Kformula.h"
#include "analytics/Seriesops.h"

using namespace vtformula;

TStates TurnStates(const TFlags &f)
{
    TStates s(f.size(), 0);
    for (size_t i = 3; i < f.size(); ++i) {
        if (f[i - 1] && !f[i - 2])
            s[i] = 1;
        else if (!f[i - 1] && f[i - 2])
            s[i] = -1;
    }
    return s;
}

namespace {

template <class Volume>
TDkxLines dkx(const TSeries &c, const Volume &v, int n)
{
    const size_t len = c.size();
    TSeries amount(len), volume(len);
    for (size_t i = 0; i < len; ++i) {
        volume[i] = double(v[i]);
        amount[i] = volume[i] * c[i];
    }
    // P: the mean of the volume-weighted average prices over 3, 6, 12 and 24 bars.
    TSeries p(len, 0.0);
    for (int span : {3, 6, 12, 24}) {
        const TSeries ea = CalcEma(amount, span);
        const TSeries ew = CalcEma(volume, span);
        for (size_t i = 0; i < len; ++i)
            p[i] += ea[i] / (std::fabs(ew[i]) <= 0.0001 ? 10000.0 : ew[i]);
    }
    for (double &x : p)
        x /= 4;
    TDkxLines r;
    r.Line = CalcEma(p, n);
    r.Rising = FlagsOf(len, [&](size_t i) { return i == 0 || r.Line[i] >= r.Line[i - 1]; });
    r.Turn = TurnStates(r.Rising);
    return r;
}

} // namespace

TDkxLines TKFormula::CalcDkx(const TSeries &c, const std::vector<int32_t> &v, int n) const
{
    return dkx(c, v, n);
}

TDkxLines TKFormula::CalcDkx(const TSeries &c, const TSeries &v, int n) const { return dkx(c, v, n); }

TXlLines TKFormula::CalcXl(const TSeries &c, int n1, int n2) const
{
    TXlLines r;
    r.Fast = CalcEma(c, n1);                          // EMA(C,N1)
    r.Slow = CalcEma(CalcSlopeLine(c, 21), n2);       // EMA(C+SLOPE(C,21)*20,N2)
    r.Spread = Minus(r.Fast, r.Slow);
    r.Above = FlagsOf(c.size(), [&](size_t i) { return r.Spread[i] >= 0; });
    r.Turn = TurnStates(r.Above);
    return r;
}

THlbdLines TKFormula::CalcHlbd(const TSeries &c, int n1, int n2) const
{
    THlbdLines r;
    r.Trend = CalcEma(c, n2);
    r.TrendPrev = CalcRef(r.Trend, 1);
    r.Fast = CalcEma(c, n1);
    r.Lower = Zip(r.Trend, r.TrendPrev, [](double t, double p) {
        return (t == p ? t : std::min(t, p)) - std::fabs(t - p);
    });
    r.Upper = Zip(r.Trend, r.TrendPrev, [](double t, double p) {
        return (t == p ? t : std::max(t, p)) + std::fabs(t - p);
    });
    r.Rising = FlagsOf(c.size(), [&](size_t i) { return r.Trend[i] >= r.TrendPrev[i]; });
    r.Turn = TurnStates(r.Rising);
    return r;
}

TLbLines TKFormula::CalcLb(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2,
                           int n3, int n4) const
{
    TLbLines r;
    r.Fast = CalcEma(StochFromHigh(c, h, l, n1), n2);
    r.Slow = SmaLine(SmaLine(StochPosition(c, h, l, n3), n4, 1), n4, 1);
    r.Above = FlagsOf(c.size(), [&](size_t i) { return r.Fast[i] >= r.Slow[i]; });
    r.Turn = TurnStates(r.Above);
    return r;
}

TExhyLines TKFormula::CalcExhy(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2,
                               int n3) const
{
    TExhyLines r;
    const TSeries d1 = CalcKdjLines(StochPosition(c, h, l, n1), 3, 4).D;
    r.Line = Map(d1, [](double d) { return d - 10; });
    r.Mirror = Map(d1, [](double d) { return 10 - d; });
    r.JShort = CalcKdjLines(StochPosition(c, h, l, n2), 3, 3).J;
    r.JLong = CalcKdjLines(StochPosition(c, h, l, n3), 5, 3).J;
    return r;
}
