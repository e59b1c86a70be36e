// Trend and swing indicators: DKX, XL, HLBD, LB and EXHY.
#include "analytics/Kformula.h"
#include "analytics/Runningsmooth.h"
#include "analytics/Scratchline.h"
#include "analytics/Seriesops.h"

using namespace vtformula;

namespace {

// Turn states written as the flags are made: bar i's from the flags of bars i-1 and i-2 (1 when
// i-1 is set and i-2 not, -1 the other way round, 0 when they agree; 0 on bars 0 to 2).
class TurnWriter {
public:
    explicit TurnWriter(TStates &s, size_t n) : s_((s.resize(n), s.data())) {}
    void Put(size_t i, bool flag)
    {
        s_[i] = i >= 3 ? int32_t(last_) - int32_t(before_) : 0;
        before_ = last_;
        last_ = flag;
    }

private:
    int32_t *s_;
    bool last_ = false, before_ = false;
};

// The flags of barFlag(i) and their turn states in one pass; barFlag is called for the bars in
// order, once each, so it may write the bar's own lines on the way.
template <class BarFlag>
void flagsAndTurns(size_t n, TFlags &flags, TStates &turns, BarFlag barFlag)
{
    flags.resize(n);
    TurnWriter turn(turns, n);
    for (size_t base = 0; base < n; base += kFlagBlock) {
        TFlagWord word = 0;
        for (size_t i = base; i < std::min(n, base + kFlagBlock); ++i) {
            const bool f = barFlag(i);
            word |= FlagBit(f, i);
            turn.Put(i, f);
        }
        PutFlagWord(flags, base, word);
    }
}

} // namespace

TStates TurnStates(const TFlags &f)
{
    TStates s;
    TurnWriter turn(s, f.size());
    for (size_t i = 0; i < f.size(); ++i)
        turn.Put(i, f[i]);
    return s;
}

namespace {

template <class Volume>
void dkx(const TSeries &c, const Volume &v, int n, TDkxLines &r)
{
    const size_t len = c.size();
    // P: the mean of the volume-weighted average prices EMA(V*C, k) / EMA(V, k) over k = 3, 6,
    // 12 and 24, the eight averages carried in one pass (the amounts' with the seed rule of
    // CalcEma, the volumes' from bar 0).
    TScratchLine pLocal(len);
    TSeries &p = pLocal;
    if (len > 0) {
        size_t seed = 0; // the first bar whose amount V*C is a number
        while (seed < len && std::isnan(double(v[seed]) * c[seed]))
            ++seed;
        const bool noAmount = seed == len; // then each average is the amount itself (NaN)
        const int spans[4] = {3, 6, 12, 24};
        double alpha[4], keep[4], amount[4], volume[4];
        for (int k = 0; k < 4; ++k) {
            alpha[k] = 2.0 / (spans[k] + 1);
            keep[k] = 1 - alpha[k];
            amount[k] = noAmount ? 0.0 : double(v[seed]) * c[seed]; // every bar up to the seed holds it
            volume[k] = double(v[0]);
        }
        for (size_t i = 0; i < len; ++i) {
            const double w = double(v[i]), a = w * c[i];
            if (i > seed && a == a)
                for (int k = 0; k < 4; ++k)
                    amount[k] = alpha[k] * a + keep[k] * amount[k];
            if (i > 0 && w == w)
                for (int k = 0; k < 4; ++k)
                    volume[k] = alpha[k] * w + keep[k] * volume[k];
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += (noAmount ? a : amount[k]) / (std::fabs(volume[k]) <= 0.0001 ? 10000.0 : volume[k]);
            p[i] = sum / 4;
        }
    }
    // DKX: EMA(P,N); RISING: DKX >= REF(DKX,1), in one pass with the turns.
    TRunningSmooth line = TRunningSmooth::Ema(n, len, ValuesOf(p.data()));
    r.Line.resize(len);
    double before = 0;
    flagsAndTurns(len, r.Rising, r.Turn, [&](size_t i) {
        const double y = line.Step(i, p[i]);
        r.Line[i] = y;
        const bool rising = i == 0 || y >= before;
        before = y;
        return rising;
    });
}

} // namespace

TDkxLines TKFormula::CalcDkx(const TSeries &c, const std::vector<int32_t> &v, int n) const
{
    TDkxLines r;
    dkx(c, v, n, r);
    return r;
}

TDkxLines TKFormula::CalcDkx(const TSeries &c, const TSeries &v, int n) const
{
    TDkxLines r;
    dkx(c, v, n, r);
    return r;
}

void TKFormula::CalcDkxInto(const TSeries &c, const std::vector<int32_t> &v, int n, TDkxLines &r) const
{
    dkx(c, v, n, r);
}

TXlLines TKFormula::CalcXl(const TSeries &c, int n1, int n2) const
{
    TXlLines r;
    CalcXlInto(c, n1, n2, r);
    return r;
}

void TKFormula::CalcXlInto(const TSeries &c, int n1, int n2, TXlLines &r) const
{
    // FAST: EMA(C,N1); SLOW: EMA(C+SLOPE(C,21)*20,N2), side by side.
    const TSeries projected = CalcSlopeLine(c, 21);
    SmoothSideBySide({EmaJob(c, n1, r.Fast), EmaJob(projected, n2, r.Slow)});
    // SPREAD: FAST - SLOW; ABOVE: SPREAD >= 0.
    r.Spread.resize(c.size());
    flagsAndTurns(c.size(), r.Above, r.Turn, [&](size_t i) { return (r.Spread[i] = r.Fast[i] - r.Slow[i]) >= 0; });
}

THlbdLines TKFormula::CalcHlbd(const TSeries &c, int n1, int n2) const
{
    THlbdLines r;
    CalcHlbdInto(c, n1, n2, r);
    return r;
}

void TKFormula::CalcHlbdInto(const TSeries &c, int n1, int n2, THlbdLines &r) const
{
    SmoothSideBySide({EmaJob(c, n2, r.Trend), EmaJob(c, n1, r.Fast)}); // EMA(C,N2), EMA(C,N1)
    // PREV: REF(TREND,1); LOWER and UPPER: the nearer and farther of the two, moved out by their
    // distance; RISING: TREND >= PREV.
    const size_t n = c.size();
    for (TSeries *line : {&r.TrendPrev, &r.Lower, &r.Upper})
        line->resize(n);
    flagsAndTurns(n, r.Rising, r.Turn, [&](size_t i) {
        const double t = r.Trend[i], p = r.Trend[i > 0 ? i - 1 : 0];
        r.TrendPrev[i] = p;
        r.Lower[i] = (t == p ? t : std::min(t, p)) - std::fabs(t - p);
        r.Upper[i] = (t == p ? t : std::max(t, p)) + std::fabs(t - p);
        return t >= p;
    });
}

TLbLines TKFormula::CalcLb(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2, int n3, int n4) const
{
    TLbLines r;
    CalcLbInto(c, h, l, n1, n2, n3, n4, r);
    return r;
}

void TKFormula::CalcLbInto(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2, int n3, int n4,
                           TLbLines &r) const
{
    const size_t n = c.size();
    // FAST: EMA(Q(N1),N2); SLOW: SMA(SMA(P(N3),N4,1),N4,1); ABOVE: FAST >= SLOW. The three running
    // lines, the flags and their turns in one pass.
    TScratchLine qLocal(n), pLocal(n);
    const double *q = fromHighOf(c, h, l, n1, qLocal).data(), *p = positionOf(c, h, l, n3, pLocal).data();
    TRunningSmooth fast = TRunningSmooth::Ema(n2, n, ValuesOf(q)), slow1 = TRunningSmooth::Sma(n4, 1, n, ValuesOf(p)),
                   slow = TRunningSmooth::Sma(n4, 1, n, Replayed(slow1, ValuesOf(p)));
    r.Fast.resize(n);
    r.Slow.resize(n);
    flagsAndTurns(n, r.Above, r.Turn, [&](size_t i) {
        const double f = fast.Step(i, q[i]), s = slow.Step(i, slow1.Step(i, p[i]));
        r.Fast[i] = f;
        r.Slow[i] = s;
        return f >= s;
    });
}

TExhyLines TKFormula::CalcExhy(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2, int n3) const
{
    TExhyLines r;
    const size_t n = c.size();
    // Three KDJs of their own stochastic positions: KDJ(P(N1),3,4), KDJ(P(N2),3,3), KDJ(P(N3),5,3);
    // LINE: D1-10, MIRROR: 10-D1, JSHORT: J2, JLONG: J3. The six running lines in one pass, so no
    // K, D or J line is written but the two J kept.
    TScratchLine p1(n), p2(n), p3(n);
    const double *a = positionOf(c, h, l, n1, p1).data(), *b = positionOf(c, h, l, n2, p2).data(),
                 *e = positionOf(c, h, l, n3, p3).data();
    TRunningSmooth k1 = TRunningSmooth::Sma(3, 1, n, ValuesOf(a)), k2 = TRunningSmooth::Sma(3, 1, n, ValuesOf(b)),
                   k3 = TRunningSmooth::Sma(5, 1, n, ValuesOf(e));
    TRunningSmooth d1 = TRunningSmooth::Sma(4, 1, n, Replayed(k1, ValuesOf(a))),
                   d2 = TRunningSmooth::Sma(3, 1, n, Replayed(k2, ValuesOf(b))),
                   d3 = TRunningSmooth::Sma(3, 1, n, Replayed(k3, ValuesOf(e)));
    for (TSeries *line : {&r.Line, &r.Mirror, &r.JShort, &r.JLong})
        line->resize(n);
    double *line = r.Line.data(), *mirror = r.Mirror.data(), *jShort = r.JShort.data(), *jLong = r.JLong.data();
    for (size_t i = 0; i < n; ++i) {
        const double d = d1.Step(i, k1.Step(i, a[i]));
        line[i] = d - 10;
        mirror[i] = 10 - d;
        const double k = k2.Step(i, b[i]), kl = k3.Step(i, e[i]);
        jShort[i] = 3 * k - 2 * d2.Step(i, k);
        jLong[i] = 3 * kl - 2 * d3.Step(i, kl);
    }
    return r;
}
