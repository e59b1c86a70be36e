// JHQS: stochastic positions over five windows, a MACD cross test and three signal rows.
#include "analytics/Kformula.h"
#include "analytics/Seriesops.h"

using namespace vtformula;

TJhqsLines TKFormula::CalcJhqs(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2,
                               int n3, int /*n4: accepted, unused*/) const
{
    TJhqsLines r;
    const size_t n = c.size();
    if (n == 0)
        return r;

    r.Swing = SmaLine(SmaLine(StochPosition(c, h, l, n3), 7, 1), 7, 1);
    r.ShortLine = StochFromHigh(c, h, l, n1);
    r.MidLine = CalcMa(StochFromHigh(c, h, l, 27), 9);
    const TSeries qLong = StochFromHigh(c, h, l, n2);
    r.LongLine = CalcEma(qLong, 9);

    // Fast 21-bar oscillator: CEILING(SMA(SMA(P21,13,8),13,8)).
    const TSeries fast =
        Map(SmaLine(SmaLine(StochPosition(c, h, l, 21), 13, 8), 13, 8), [](double v) { return std::ceil(v); });
    // Slow 21-bar oscillator: SMA((HHV21-C)/(HHV21-LLV21)*100-10, 21, 8).
    const TSeries hh21 = CalcHhv(h, 21);
    const TSeries ll21 = CalcLlv(l, 21);
    TSeries w(n);
    for (size_t i = 0; i < n; ++i) {
        const double range = hh21[i] - ll21[i];
        if (std::isnan(c[i]) || std::isnan(hh21[i]) || std::isnan(ll21[i]))
            w[i] = qLong[i];
        else
            w[i] = range > 0 ? (hh21[i] - c[i]) / range * 100 - 10 : 0.0;
    }
    const TSeries d = Minus(fast, SmaLine(w, 21, 8));

    const TMacdLines macd = CalcMacd(c, 12, 26, 9);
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
