// Money divergence (BL lines), the BL turning signal, swing marks and band analysis (BDFX).
#include "analytics/Kformula.h"
#include "analytics/Scratchline.h"
#include "analytics/Seriesops.h"

using namespace vtformula;

namespace {

// A money line EMA(money, 7) re-based on its first bar and scaled so that its range spans 100,
// in place.
void scaleToRange(TSeries &smoothed)
{
    RebaseInPlace(smoothed);
    double range = SeriesMax(smoothed) - SeriesMin(smoothed);
    if (range < 0.01)
        range = 10.0;
    for (double &v : smoothed)
        v = v / range * 100;
}

// Bar-to-bar change, 0 on bar 0.
TSeries changes(const TSeries &s)
{
    TSeries d(s.size(), 0.0);
    for (size_t i = 1; i < s.size(); ++i)
        d[i] = s[i] - s[i - 1];
    return d;
}

} // namespace

TBlLines TKFormula::CalcBlLines(const TSeries &m1, const TSeries &m3) const
{
    if (m1.empty() || m3.empty())
        return {};
    TSeries e1, e3; // EMA(M1,7) and EMA(M3,7), side by side
    SmoothSideBySide({EmaJob(m1, 7, e1), EmaJob(m3, 7, e3)});
    scaleToRange(e1);
    scaleToRange(e3);
    const TSeries d1 = changes(e1), d3 = changes(e3);
    return {CalcMa(d1, 5), CalcMa(d3, 5), CalcMa(Minus(d1, d3), 5)};
}

TBlSignalLines TKFormula::CalcBlSignal(const TSeries &c, const TSeries &h, const TSeries &l,
                                       int n) const
{
    TBlSignalLines r;
    const size_t len = c.size();
    TKdjLines kdjLocal;
    r.Line = CalcEma(kdjOf(c, h, l, n, 5, 3, kdjLocal).J, 5); // EMA(J,5)
    r.LinePrev = CalcRef(r.Line, 1);
    const TSeries &line = r.Line, &prev = r.LinePrev;
    // A trough below 15 (a peak above 85) of the line at bar i-2, reported on bar i.
    r.Buy = FlagsOf(len, [&](size_t i) {
        return i >= 3 && line[i - 1] >= prev[i - 1] && prev[i - 2] > line[i - 2] && prev[i - 1] < 15;
    });
    r.Sell = FlagsOf(len, [&](size_t i) {
        return i >= 3 && prev[i - 1] > line[i - 1] && line[i - 2] >= prev[i - 2] && prev[i - 1] > 85;
    });
    r.Signal.assign(len, 0);
    for (size_t i = 0; i < len; ++i)
        r.Signal[i] = r.Sell[i] ? -1 : (r.Buy[i] ? 1 : 0);
    return r;
}

TSignalMarkLines TKFormula::CalcSignalMarks(const TSeries &c, int n1, int n2) const
{
    const TSeries g = CalcRef(c, n1);
    const TSeries hh = CalcHhv(c, n2);
    const TSeries ll = CalcLlv(c, n2);
    const TSeries a = Zip(g, hh, [](double x, double y) { return x == y ? 1.0 : 0.0; });
    const TSeries b = Zip(g, ll, [](double x, double y) { return x == y ? 1.0 : 0.0; });
    // FILTER keeps the first detection, BACKSET spreads it back N1 bars, FILTER lands on the swing bar.
    auto mark = [&](const TSeries &raw) {
        return FilterSeries(BackSetSeries(FilterSeries(raw, n1), n1 + 1), n1);
    };
    return {mark(a), mark(b)};
}

TBdfxLines TKFormula::CalcBdfx(const TSeries &c, const TSeries &o, const TSeries &h,
                               const TSeries &l, int n1, int n2, int n3, int n4) const
{
    TBdfxLines r;
    {
        TMacdLines local;
        const TMacdLines &m = macdOf(c, n1, n2, n3, local);
        r.Dif = m.Dif;
        r.Dea = m.Dea;
        r.Macd = m.Macd;
    }

    const size_t len = c.size();
    TScratchLine hhLocal(len), llLocal(len), q(len);
    const TSeries &hh = hhvOf(h, 34, hhLocal), &ll = llvOf(l, 34, llLocal);
    for (size_t i = 0; i < len; ++i) {
        const double t = (c[i] + o[i] + h[i] + l[i]) / 4;
        const double range = hh[i] - ll[i];
        const double place = (t - ll[i]) / range * 100; // formed on every bar: vector lanes
        q[i] = std::fabs(range) > 0.001 ? place : 0.0;
    }
    r.Position = CalcEma(q, 13);
    // 0.667 * REF(POSITION,1) + 0.333 * POSITION, into q's storage.
    TSeries &blend = q;
    for (size_t i = 0; i < len; ++i)
        blend[i] = 0.667 * r.Position[i > 0 ? i - 1 : 0] + 0.333 * r.Position[i];
    r.Fast = CalcEma(blend, 2);
    r.Slow = CalcEma(r.Fast, n4);
    for (double &v : r.Slow)
        v -= 50;
    TKdjLines kdjLocal;
    kdjOf(c, h, l, 27, 5, 3, kdjLocal);
    r.Stoch = std::move(kdjLocal.J);
    return r;
}
