// Money divergence (BL lines), the BL turning signal, swing marks and band analysis (BDFX).
#include "analytics/Kformula.h"
#include "analytics/Scratchline.h"
#include "analytics/Seriesops.h"

using namespace vtformula;

namespace {

// The range that scales a re-based money line to span 100.
double scaleOf(const TSeries &rebased)
{
    const TSeriesRange r = SeriesMinMax(rebased);
    const double range = r.Max - r.Min;
    return range < 0.01 ? 10.0 : range;
}

} // namespace

TBlLines TKFormula::CalcBlLines(const TSeries &m1, const TSeries &m3) const
{
    if (m1.empty() || m3.empty())
        return {};
    // EMA(M1,7) and EMA(M3,7), side by side, each re-based on its first bar and scaled so that
    // its range spans 100; then the bar-to-bar changes (0 on bar 0) and their difference, each
    // MA(.,5). The intermediate lines are scratch lines; the changes are formed in the averages'
    // own storage, each bar scaled as it is read.
    const size_t both = std::min(m1.size(), m3.size()); // the bars both lines have
    TScratchLine e1(m1.size()), e3(m3.size()), gap(both);
    SmoothSideBySide({EmaJob(m1, 7, e1), EmaJob(m3, 7, e3)});
    auto toChanges = [](TSeries &e) {
        RebaseInPlace(e);
        const double range = scaleOf(e);
        for (double &v : e) // a pass of its own: the divisions in vector lanes
            v = v / range * 100;
        double before = e[0];
        e[0] = 0.0;
        for (size_t i = 1; i < e.size(); ++i) {
            const double scaled = e[i];
            e[i] = scaled - before;
            before = scaled;
        }
    };
    toChanges(e1);
    toChanges(e3);
    for (size_t i = 0; i < both; ++i)
        gap[i] = e1[i] - e3[i];
    TBlLines r;
    CalcMaInto(e1, 5, r.SuperLargeChange);
    CalcMaInto(e3, 5, r.RetailChange);
    CalcMaInto(gap, 5, r.Divergence);
    return r;
}

TBlSignalLines TKFormula::CalcBlSignal(const TSeries &c, const TSeries &h, const TSeries &l, int n) const
{
    TBlSignalLines r;
    CalcBlSignalInto(c, h, l, n, r);
    return r;
}

void TKFormula::CalcBlSignalInto(const TSeries &c, const TSeries &h, const TSeries &l, int n, TBlSignalLines &r) const
{
    const size_t len = c.size();
    TKdjLines kdjLocal;
    CalcEmaInto(kdjOf(c, h, l, n, 5, 3, kdjLocal).J, 5, r.Line); // EMA(J,5)
    CalcRefInto(r.Line, 1, r.LinePrev);
    const TSeries &line = r.Line, &prev = r.LinePrev;
    // A trough below 15 (a peak above 85) of the line at bar i-2, reported on bar i.
    FlagsInto(r.Buy, len, [&](size_t i) {
        return i >= 3 && line[i - 1] >= prev[i - 1] && prev[i - 2] > line[i - 2] && prev[i - 1] < 15;
    });
    FlagsInto(r.Sell, len, [&](size_t i) {
        return i >= 3 && prev[i - 1] > line[i - 1] && line[i - 2] >= prev[i - 2] && prev[i - 1] > 85;
    });
    r.Signal.assign(len, 0);
    for (size_t i = 0; i < len; ++i)
        r.Signal[i] = r.Sell[i] ? -1 : (r.Buy[i] ? 1 : 0);
}

TSignalMarkLines TKFormula::CalcSignalMarks(const TSeries &c, int n1, int n2) const
{
    // G:REF(C,N1); A:G=HHV(C,N2); B:G=LLV(C,N2), with A and B (1 or 0) formed in the extremes'
    // scratch lines.
    const size_t len = c.size();
    TScratchLine g(len), a(len), b(len);
    CalcRefInto(c, n1, g);
    CalcHhvInto(c, n2, a);
    CalcLlvInto(c, n2, b);
    for (size_t i = 0; i < len; ++i) {
        a[i] = g[i] == a[i] ? 1.0 : 0.0;
        b[i] = g[i] == b[i] ? 1.0 : 0.0;
    }
    // FILTER keeps the first detection, BACKSET spreads it back N1 bars, FILTER lands on the swing
    // bar: the first two steps in the scratch line's own storage, the last into the mark line.
    auto mark = [&](TSeries &raw) {
        FilterSeriesInto(raw, n1, raw);
        BackSetSeriesInto(raw, n1 + 1, raw);
        TSeries marks;
        FilterSeriesInto(raw, n1, marks);
        return marks;
    };
    return {mark(a), mark(b)};
}

TBdfxLines TKFormula::CalcBdfx(const TSeries &c, const TSeries &o, const TSeries &h, const TSeries &l, int n1, int n2,
                               int n3, int n4) const
{
    TBdfxLines r;
    {
        TMacdLines m;
        CalcMacdInto(c, n1, n2, n3, m); // the shared lines copied, or computed here and moved
        r.Dif = std::move(m.Dif);
        r.Dea = std::move(m.Dea);
        r.Macd = std::move(m.Macd);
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
    if (len > 0 && q[0] == q[0]) {
        // POSITION:EMA(Q,13), FAST:EMA(0.667*REF(POSITION,1)+0.333*POSITION,2), SLOW:EMA(FAST,N4)-50
        // in one pass: each average waits on its own bar before, so the three overlap instead of
        // taking three passes. With Q's first bar a number, each average seeds on bar 0 (the blend
        // of a number or an infinity with itself is no NaN), and every step is CalcEma's.
        r.Position.resize(len);
        r.Fast.resize(len);
        r.Slow.resize(len);
        const double a1 = 2.0 / (13 + 1), b1 = 1 - a1, a2 = 2.0 / (2 + 1), b2 = 1 - a2;
        const bool slowAverages = n4 > 0; // EMA(X, N) of N <= 0 is X itself
        const double a3 = slowAverages ? 2.0 / (n4 + 1) : 0.0, b3 = 1 - a3;
        double *position = r.Position.data(), *fastOut = r.Fast.data(), *slowOut = r.Slow.data();
        double pos = q[0], before = pos;
        double fast = 0.667 * before + 0.333 * pos, slow = fast;
        position[0] = pos;
        fastOut[0] = fast;
        slowOut[0] = slow - 50;
        for (size_t i = 1; i < len; ++i) {
            const double v = q[i];
            if (v == v)
                pos = a1 * v + b1 * pos;
            const double blend = 0.667 * before + 0.333 * pos;
            if (blend == blend)
                fast = a2 * blend + b2 * fast;
            if (!slowAverages)
                slow = fast;
            else if (fast == fast)
                slow = a3 * fast + b3 * slow;
            position[i] = pos;
            fastOut[i] = fast;
            slowOut[i] = slow - 50;
            before = pos;
        }
    } else {
        // No number on bar 0: the averages as the formula writes them.
        r.Position = CalcEma(q, 13);
        // 0.667 * REF(POSITION,1) + 0.333 * POSITION, into q's storage.
        TSeries &blend = q;
        for (size_t i = 0; i < len; ++i)
            blend[i] = 0.667 * r.Position[i > 0 ? i - 1 : 0] + 0.333 * r.Position[i];
        r.Fast = CalcEma(blend, 2);
        r.Slow = CalcEma(r.Fast, n4);
        for (double &v : r.Slow)
            v -= 50;
    }
    // Only J is kept: K and D are stepped in scratch lines.
    TKdjLines kdj;
    TScratchLine kLine(len), dLine(len);
    std::swap(kdj.K, static_cast<TSeries &>(kLine));
    std::swap(kdj.D, static_cast<TSeries &>(dLine));
    kdjOf(c, h, l, 27, 5, 3, kdj);
    std::swap(kdj.K, static_cast<TSeries &>(kLine));
    std::swap(kdj.D, static_cast<TSeries &>(dLine));
    r.Stoch = std::move(kdj.J);
    return r;
}
