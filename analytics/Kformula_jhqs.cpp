// JHQS: stochastic positions over five windows, a MACD cross test and three signal rows.
#include "analytics/Kformula.h"
#include "analytics/Scratchline.h"
#include "analytics/Seriesops.h"

using namespace vtformula;

TJhqsLines TKFormula::CalcJhqs(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2, int n3,
                               int /*n4: accepted, unused*/) const
{
    TJhqsLines r;
    const size_t n = c.size();
    if (n == 0)
        return r;

    // P and Q of each window from its HHV(H) and LLV(L), the 21-bar pair kept for two lines.
    TScratchLine hhLocal(n), llLocal(n), pLongLocal(n), p21Local(n), qLongLocal(n), q27Local(n);
    const TSeries &pLong = positionOf(c, h, l, n3, pLongLocal);
    const TSeries &qLong = fromHighOf(c, h, l, n2, qLongLocal);
    const TSeries &q27 = fromHighOf(c, h, l, 27, q27Local);
    fromHighOf(c, h, l, n1, r.ShortLine);
    const TSeries &hh21 = hhvOf(h, 21, hhLocal), &ll21 = llvOf(l, 21, llLocal);
    TSeries &p21 = p21Local;
    StochPositionInto(c, hh21, ll21, p21);

    // Slow 21-bar oscillator: SMA((HHV21-C)/(HHV21-LLV21)*100-10, 21, 8), Q(N2) on a bar with a NaN.
    // The quotient on every bar, then the choice (a division under a choice runs one bar at a time).
    TScratchLine w(n);
    for (size_t i = 0; i < n; ++i)
        w[i] = (hh21[i] - c[i]) / (hh21[i] - ll21[i]) * 100 - 10;
    for (size_t i = 0; i < n; ++i) {
        const bool gap = (c[i] != c[i]) | (hh21[i] != hh21[i]) | (ll21[i] != ll21[i]);
        const double v = hh21[i] - ll21[i] > 0 ? w[i] : 0.0, q = qLong[i];
        w[i] = gap ? q : v;
    }

    // Swing: SMA(SMA(P,7,1),7,1); long line: EMA(Q,9); fast 21-bar oscillator:
    // CEILING(SMA(SMA(P21,13,8),13,8)); the smoothings of one depth run side by side.
    TScratchLine swing1(n), fast1(n), slow(n);
    SmoothSideBySide(
        {SmaJob(pLong, 7, 1, swing1), SmaJob(p21, 13, 8, fast1), SmaJob(w, 21, 8, slow), EmaJob(qLong, 9, r.LongLine)});
    TScratchLine fast(n);
    SmoothSideBySide({SmaJob(swing1, 7, 1, r.Swing), SmaJob(fast1, 13, 8, fast)});
    CalcMaInto(q27, 9, r.MidLine);

    // The MACD crosses against the swing's turns: the tests of a bar joined without a branch, so
    // the loop runs in vector lanes.
    TMacdLines macdLocal;
    const TMacdLines &macd = macdOf(c, 12, 26, 9, macdLocal);
    const double *dif = macd.Dif.data(), *dea = macd.Dea.data(), *swing = r.Swing.data();
    for (TSeries *line : {&r.CrossUp, &r.CrossDown})
        line->resize(n);
    double *up = r.CrossUp.data(), *down = r.CrossDown.data();
    up[0] = down[0] = 0.0;
    for (size_t i = 1; i < n; ++i) {
        down[i] = (swing[i] >= swing[i - 1]) & (dea[i] > dif[i]) & (dif[i - 1] >= dea[i - 1]) ? 1.0 : 0.0;
        up[i] = (swing[i - 1] > swing[i]) & (dif[i] >= dea[i]) & (dea[i - 1] > dif[i - 1]) ? 1.0 : 0.0;
    }

    // The zones of D = CEILING(FAST) - SLOW and the bottom signals, in one pass.
    const TSeries &k = r.ShortLine, &m = r.MidLine, &e = r.LongLine;
    for (TFlags *f : {&r.TopZone, &r.LowZone, &r.BottomSignal})
        f->resize(n);
    for (size_t base = 0; base < n; base += kFlagBlock) {
        TFlagWord top = 0, low = 0, bottom = 0;
        for (size_t i = base; i < std::min(n, base + kFlagBlock); ++i) {
            const double d = std::ceil(fast[i]) - slow[i];
            top |= FlagBit(d > 85, i);
            low |= FlagBit(d < -65, i);
            if (i == 0)
                continue;
            const bool a = e[i] < 12 && m[i] < 8 && (k[i] < 7.2 || k[i - 1] < 5) && (m[i] > m[i - 1] || k[i] > k[i - 1]);
            const bool b = e[i] < 8 && m[i] < 7 && k[i] < 15 && k[i] > k[i - 1];
            const bool cc = e[i] < 10 && m[i] < 7 && k[i] < 1;
            bottom |= FlagBit(a || b || cc, i);
        }
        PutFlagWord(r.TopZone, base, top);
        PutFlagWord(r.LowZone, base, low);
        PutFlagWord(r.BottomSignal, base, bottom);
    }
    return r;
}
