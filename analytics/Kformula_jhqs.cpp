// JHQS: stochastic positions over five windows, a MACD cross test and three signal rows.
#include "analytics/Kformula.h"
#include "analytics/Scratchline.h"
#include "analytics/Seriesops.h"

using namespace vtformula;

TJhqsLines TKFormula::CalcJhqs(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2,
                               int n3, int /*n4: accepted, unused*/) const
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

    // Slow 21-bar oscillator: SMA((HHV21-C)/(HHV21-LLV21)*100-10, 21, 8).
    TScratchLine w(n);
    for (size_t i = 0; i < n; ++i) {
        const double range = hh21[i] - ll21[i];
        if (std::isnan(c[i]) || std::isnan(hh21[i]) || std::isnan(ll21[i]))
            w[i] = qLong[i];
        else
            w[i] = range > 0 ? (hh21[i] - c[i]) / range * 100 - 10 : 0.0;
    }

    // Swing: SMA(SMA(P,7,1),7,1); long line: EMA(Q,9); fast 21-bar oscillator:
    // CEILING(SMA(SMA(P21,13,8),13,8)); the smoothings of one depth run side by side.
    TScratchLine swing1(n), fast1(n), slow(n), d(n);
    SmoothSideBySide({SmaJob(pLong, 7, 1, swing1), SmaJob(p21, 13, 8, fast1), SmaJob(w, 21, 8, slow),
                      EmaJob(qLong, 9, r.LongLine)});
    TScratchLine fast(n);
    SmoothSideBySide({SmaJob(swing1, 7, 1, r.Swing), SmaJob(fast1, 13, 8, fast)});
    r.MidLine = CalcMa(q27, 9);
    for (size_t i = 0; i < n; ++i)
        d[i] = std::ceil(fast[i]) - slow[i];

    TMacdLines macdLocal;
    const TMacdLines &macd = macdOf(c, 12, 26, 9, macdLocal);
    const TSeries &dif = macd.Dif, &dea = macd.Dea, &swing = r.Swing;
    r.CrossUp.assign(n, 0.0);
    r.CrossDown.assign(n, 0.0);
    for (size_t i = 1; i < n; ++i) {
        if (swing[i] >= swing[i - 1] && dea[i] > dif[i] && dif[i - 1] >= dea[i - 1])
            r.CrossDown[i] = 1.0;
        if (swing[i - 1] > swing[i] && dif[i] >= dea[i] && dea[i - 1] > dif[i - 1])
            r.CrossUp[i] = 1.0;
    }
    r.TopZone = FlagsOf(n, [&](size_t i) { return d[i] > 85; });
    r.LowZone = FlagsOf(n, [&](size_t i) { return d[i] < -65; });

    const TSeries &k = r.ShortLine, &m = r.MidLine, &e = r.LongLine;
    r.BottomSignal = FlagsOf(n, [&](size_t i) {
        if (i == 0)
            return false;
        const bool a = e[i] < 12 && m[i] < 8 && (k[i] < 7.2 || k[i - 1] < 5) && (m[i] > m[i - 1] || k[i] > k[i - 1]);
        const bool b = e[i] < 8 && m[i] < 7 && k[i] < 15 && k[i] > k[i - 1];
        const bool cc = e[i] < 10 && m[i] < 7 && k[i] < 1;
        return a || b || cc;
    });
    return r;
}
