#include "analytics/Primitives.h"
#include "analytics/Scratchline.h"
#include "analytics/Windowmoments.h"

#include <cstdint>
#include <immintrin.h>
#include <limits>
#include <type_traits>

// Every loop here is marked hot: the compiler groups it with the program's other hot code, so a
// first call in a fresh process finds its code mapped beside code already run, rather than
// faulting in a page of code of its own (tens of microseconds a fault here, more than a 10,000-bar
// indicator takes).
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

[[gnu::hot]] bool holdsNan(const TSeries &x)
{
    // Settled by the vectorised finiteness scan in the common case; an infinity is no NaN.
    if (vtwindow::allFinite(x.data(), x.size()))
        return false;
    return std::any_of(x.begin(), x.end(), [](double v) { return v != v; });
}

// One pass of y = wx * x + wy * y from the seed index on; NaN inputs leave y unchanged.
[[gnu::hot]] void smoothFrom(const TSeries &x, size_t seed, double wx, double wy, TSeries &out)
{
    const size_t n = x.size();
    out.resize(n);
    double y = x[seed];
    std::fill(out.begin(), out.begin() + ptrdiff_t(seed) + 1, y);
    const double *in = x.data();
    double *o = out.data();
    for (size_t i = seed + 1; i < n; ++i) {
        const double v = in[i];
        if (v == v)
            y = wx * v + wy * y;
        o[i] = y;
    }
}

template <class Better>
[[gnu::hot]] void windowExtremeInto(const TSeries &x, int n, TSeries &out, Better better)
{
    if (x.empty() || n < 0 || holdsNan(x)) {
        out = x;
        return;
    }
    const size_t w = n == 0 ? x.size() : std::min(size_t(n), x.size());
    out.resize(x.size());
    std::vector<double> scratch;
    vtseries::windowExtremes(x.data(), x.size(), w, scratch, out.data(), better);
}

const auto isHigher = [](double a, double b) { return a > b; };
const auto isLower = [](double a, double b) { return a < b; };

} // namespace

[[gnu::hot]] TSeries CalcEma(const TSeries &x, int n)
{
    TSeries out;
    CalcEmaInto(x, n, out);
    return out;
}

[[gnu::hot]] void CalcEmaInto(const TSeries &x, int n, TSeries &out)
{
    size_t s = 0;
    while (s < x.size() && std::isnan(x[s]))
        ++s;
    if (n <= 0 || s == x.size()) {
        out = x;
        return;
    }
    const double alpha = 2.0 / (n + 1);
    smoothFrom(x, s, alpha, 1 - alpha, out);
}

[[gnu::hot]] TSeries CalcSma(const TSeries &x, int n, double m)
{
    TSeries out;
    CalcSmaInto(x, n, m, out);
    return out;
}

[[gnu::hot]] void CalcSmaInto(const TSeries &x, int n, double m, TSeries &out)
{
    if (x.empty() || n <= 0 || m < 0 || !(m < double(n))) {
        out.clear();
        return;
    }
    size_t h = 0;
    while (h < x.size() && (std::isnan(x[h]) || x[h] == 0))
        ++h;
    if (h == x.size()) {
        out = x;
        return;
    }
    smoothFrom(x, h, m / n, (n - m) / n, out);
}

namespace {

// The deviation from the window sums: the spread, then its square root, over a run of bars in
// vector lanes (a square root takes as long for two values as for one). What a flat window keeps
// of the moving sums' rounding (a few ulps of the sum of squares per step since the last restart)
// reads as 0; a real spread of even one tick is many orders of magnitude above it.
struct Deviation {
    double inv, floorPerSquares;
    explicit Deviation(int n) : inv(1.0 / n), floorPerSquares(double(n) * 1e-13) {}
    double spread(double s0, double s1) const
    {
        const double spread = s1 - s0 * s0 * inv;
        return spread < s1 * floorPerSquares ? 0.0 : spread;
    }
    double operator()(double spread) const { return std::sqrt(spread * inv); }
};

// The deviations of M bars from their window sums, in either build (see vtwindow::wideLanes).
[[gnu::always_inline]] inline void deviationsOf(const double *__restrict s0, const double *__restrict s1, size_t m,
                                                Deviation dev, double *__restrict out)
{
    for (size_t j = 0; j < m; ++j)
        out[j] = dev(dev.spread(s0[j], s1[j]));
}
[[gnu::hot]] void deviationsNarrow(const double *s0, const double *s1, size_t m, Deviation dev, double *out)
{
    deviationsOf(s0, s1, m, dev, out);
}
[[gnu::hot, VT_WIDE_LANES]] void deviationsWide(const double *s0, const double *s1, size_t m, Deviation dev, double *out)
{
    deviationsOf(s0, s1, m, dev, out);
}

// The bands of M bars from their window sums. The outputs are distinct lines (restrict), which
// lets the loop run in vector lanes.
[[gnu::always_inline]] inline void bollBandsOf(const double *__restrict s0, const double *__restrict s1, size_t m,
                                               double c, double inv, double k, Deviation dev, double *__restrict mid,
                                               double *__restrict upper, double *__restrict lower)
{
    for (size_t j = 0; j < m; ++j) {
        const double mean = c + s0[j] * inv, d = dev(dev.spread(s0[j], s1[j]));
        mid[j] = mean;
        upper[j] = mean + k * d;
        lower[j] = mean - k * d;
    }
}
[[gnu::hot]] void bollBands(const double *s0, const double *s1, size_t m, double c, double inv, double k,
                            Deviation dev, double *mid, double *upper, double *lower)
{
    bollBandsOf(s0, s1, m, c, inv, k, dev, mid, upper, lower);
}
[[gnu::hot, VT_WIDE_LANES]] void bollBandsWide(const double *s0, const double *s1, size_t m, double c, double inv,
                                               double k, Deviation dev, double *mid, double *upper, double *lower)
{
    bollBandsOf(s0, s1, m, c, inv, k, dev, mid, upper, lower);
}

// The same, the bands written past the caches (non-temporal stores): for lines far larger than
// the caches, whose lines would only be read for ownership and evicted again, this halves the
// traffic to memory. The same operations in the same order as bollBands, two bars at a time.
[[gnu::hot]] void bollBandsStreamed(const double *s0, const double *s1, size_t m, double c, double inv, double k,
                                    Deviation dev, double *mid, double *upper, double *lower)
{
    size_t j = 0;
    // The three lines are equally aligned (16-byte blocks, the same index): one bar alone first
    // where needed.
    if (m > 0 && reinterpret_cast<uintptr_t>(mid) % 16 != 0) {
        bollBands(s0, s1, 1, c, inv, k, dev, mid, upper, lower);
        j = 1;
    }
    const __m128d vc = _mm_set1_pd(c), vinv = _mm_set1_pd(inv), vk = _mm_set1_pd(k), vdinv = _mm_set1_pd(dev.inv),
                  vfloor = _mm_set1_pd(dev.floorPerSquares);
    for (; j + 2 <= m; j += 2) {
        const __m128d a = _mm_loadu_pd(s0 + j), b = _mm_loadu_pd(s1 + j);
        const __m128d mean = _mm_add_pd(vc, _mm_mul_pd(a, vinv));
        const __m128d spread = _mm_sub_pd(b, _mm_mul_pd(_mm_mul_pd(a, a), vdinv));
        const __m128d flat = _mm_cmplt_pd(spread, _mm_mul_pd(b, vfloor));
        const __m128d d = _mm_sqrt_pd(_mm_mul_pd(_mm_andnot_pd(flat, spread), vdinv));
        const __m128d kd = _mm_mul_pd(vk, d);
        _mm_stream_pd(mid + j, mean);
        _mm_stream_pd(upper + j, _mm_add_pd(mean, kd));
        _mm_stream_pd(lower + j, _mm_sub_pd(mean, kd));
    }
    if (j < m)
        bollBands(s0 + j, s1 + j, m - j, c, inv, k, dev, mid + j, upper + j, lower + j);
}

// Four values written past the caches to a 16-byte aligned place, a half at a time.
[[gnu::always_inline, VT_WIDE_LANES]] inline void stream(double *to, __m256d v)
{
    _mm_stream_pd(to, _mm256_castpd256_pd128(v));
    _mm_stream_pd(to + 2, _mm256_extractf128_pd(v, 1));
}

// The same four bars at a time in AVX2 lanes, each half of a lane streamed as above (the lines are
// 16-byte aligned alike, not 32-byte).
[[gnu::hot, VT_WIDE_LANES]] void bollBandsStreamedWide(const double *s0, const double *s1, size_t m, double c,
                                                       double inv, double k, Deviation dev, double *mid,
                                                       double *upper, double *lower)
{
    size_t j = 0;
    if (m > 0 && reinterpret_cast<uintptr_t>(mid) % 16 != 0) {
        bollBandsWide(s0, s1, 1, c, inv, k, dev, mid, upper, lower);
        j = 1;
    }
    const __m256d vc = _mm256_set1_pd(c), vinv = _mm256_set1_pd(inv), vk = _mm256_set1_pd(k),
                  vdinv = _mm256_set1_pd(dev.inv), vfloor = _mm256_set1_pd(dev.floorPerSquares);
    for (; j + 4 <= m; j += 4) {
        const __m256d a = _mm256_loadu_pd(s0 + j), b = _mm256_loadu_pd(s1 + j);
        const __m256d mean = _mm256_add_pd(vc, _mm256_mul_pd(a, vinv));
        const __m256d spread = _mm256_sub_pd(b, _mm256_mul_pd(_mm256_mul_pd(a, a), vdinv));
        const __m256d flat = _mm256_cmp_pd(spread, _mm256_mul_pd(b, vfloor), _CMP_LT_OQ);
        const __m256d d = _mm256_sqrt_pd(_mm256_mul_pd(_mm256_andnot_pd(flat, spread), vdinv));
        const __m256d kd = _mm256_mul_pd(vk, d);
        stream(mid + j, mean);
        stream(upper + j, _mm256_add_pd(mean, kd));
        stream(lower + j, _mm256_sub_pd(mean, kd));
    }
    if (j < m)
        bollBandsWide(s0 + j, s1 + j, m - j, c, inv, k, dev, mid + j, upper + j, lower + j);
}

// Bands of at least this many bars (12 MiB of bands) are written past the caches: more than the
// last-level cache keeps of them beside the input once another process streams memory, and a
// first pass writes them to lines no cache holds yet.
constexpr size_t kStreamBandsFrom = size_t(1) << 19;

} // namespace

[[gnu::hot]] TSeries CalcMa(const TSeries &x, int n)
{
    TSeries out;
    CalcMaInto(x, n, out);
    return out;
}

[[gnu::hot]] void CalcMaInto(const TSeries &x, int n, TSeries &out)
{
    if (n < 2 || x.size() <= size_t(n)) {
        out = x;
        return;
    }
    out.resize(x.size());
    const double inv = 1.0 / n;
    double *o = out.data();
    // The bars before the first mean are written after the pass, which then needs no select.
    vtwindow::forEachWindowMoment<1>(x.data(), x.size(), size_t(n),
                                     [o, inv](size_t from, size_t to, const double *s0, const double *, double c) {
                                         for (size_t i = from; i < to; ++i)
                                             o[i] = c + s0[i - from] * inv;
                                     });
    std::copy(x.begin(), x.begin() + n, out.begin()); // the first mean stands at index N
}

[[gnu::hot]] TSeries CalcStd(const TSeries &x, int n)
{
    TSeries out;
    CalcStdInto(x, n, out);
    return out;
}

[[gnu::hot]] void CalcStdInto(const TSeries &x, int n, TSeries &out)
{
    if (n < 1 || size_t(n) > x.size()) {
        out.assign(x.size(), 0.0);
        return;
    }
    out.resize(x.size());
    const Deviation dev(n);
    double *o = out.data();
    const bool wide = vtwindow::wideLanes();
    const auto deviations = wide ? deviationsWide : deviationsNarrow;
    vtwindow::forEachWindowMoment<2>(
        x.data(), x.size(), size_t(n),
        [o, dev, deviations](size_t from, size_t to, const double *s0, const double *s1, double) {
            deviations(s0, s1, to - from, dev, o + from);
        },
        wide);
    std::fill(out.begin(), out.begin() + (n - 1), 0.0); // the first deviation stands at index N - 1
}

[[gnu::hot]] void CalcBollInto(const TSeries &x, int n, double k, TSeries &mid, TSeries &upper, TSeries &lower)
{
    const size_t len = x.size();
    if (n < 2 || len <= size_t(n)) {
        // No mean anywhere: the bands open around the close itself where a deviation exists.
        TSeries s;
        CalcStdInto(x, n, s);
        mid = x;
        upper.resize(len);
        lower.resize(len);
        for (size_t i = 0; i < len; ++i) {
            upper[i] = x[i] + k * s[i];
            lower[i] = x[i] - k * s[i];
        }
        return;
    }
    for (TSeries *t : {&mid, &upper, &lower})
        t->resize(len);
    double *mo = mid.data(), *uo = upper.data(), *lo = lower.data();
    const double inv = 1.0 / n;
    const Deviation dev(n);
    const size_t firstMean = size_t(n), firstDev = size_t(n) - 1;
    const double *xs = x.data();
    const bool streamed = len >= kStreamBandsFrom, wide = vtwindow::wideLanes();
    const auto bands = streamed ? (wide ? bollBandsStreamedWide : bollBandsStreamed) : (wide ? bollBandsWide : bollBands);
    vtwindow::forEachWindowMoment<2>(
        xs, len, size_t(n), [=](size_t from, size_t to, const double *s0, const double *s1, double c) {
            size_t i = from;
            // The first window has no mean: the bands open around the close, with a deviation from N - 1.
            for (; i < to && i < firstMean; ++i) {
                const double d = i < firstDev ? 0.0 : dev(dev.spread(s0[i - from], s1[i - from]));
                mo[i] = xs[i];
                uo[i] = xs[i] + k * d;
                lo[i] = xs[i] - k * d;
            }
            if (i < to)
                bands(s0 + (i - from), s1 + (i - from), to - i, c, inv, k, dev, mo + i, uo + i, lo + i);
        },
        wide);
    if (streamed)
        _mm_sfence(); // the streamed stores are seen before the lines are handed on
}

[[gnu::hot]] void CalcHhvInto(const TSeries &x, int n, TSeries &out) { windowExtremeInto(x, n, out, isHigher); }

[[gnu::hot]] void CalcLlvInto(const TSeries &x, int n, TSeries &out) { windowExtremeInto(x, n, out, isLower); }

[[gnu::hot]] TSeries CalcHhv(const TSeries &x, int n)
{
    TSeries out;
    CalcHhvInto(x, n, out);
    return out;
}

[[gnu::hot]] TSeries CalcLlv(const TSeries &x, int n)
{
    TSeries out;
    CalcLlvInto(x, n, out);
    return out;
}

[[gnu::hot]] TSeries CalcRef(const TSeries &x, int n)
{
    TSeries out;
    CalcRefInto(x, n, out);
    return out;
}

[[gnu::hot]] void CalcRefInto(const TSeries &x, int n, TSeries &out)
{
    const size_t shift = size_t(std::max(n, 0));
    if (x.empty() || shift == 0 || shift >= x.size()) {
        out = x;
        return;
    }
    // The first N bars keep their own values; then X from its start, N bars later.
    out.resize(x.size());
    std::copy(x.begin(), x.begin() + ptrdiff_t(shift), out.begin());
    std::copy(x.begin(), x.end() - ptrdiff_t(shift), out.begin() + ptrdiff_t(shift));
}

[[gnu::hot]] double SumWindowAt(const TSeries &x, int n, int index)
{
    if (x.empty() || n < 1)
        return 0;
    const ptrdiff_t last = ptrdiff_t(x.size()) - 1;
    const ptrdiff_t i = std::clamp<ptrdiff_t>(index, 0, last);
    const ptrdiff_t from = std::max<ptrdiff_t>(i - n + 1, 0);
    double sum = 0;
    for (ptrdiff_t k = from; k <= i; ++k)
        sum += x[size_t(k)];
    return sum;
}

[[gnu::hot]] TSeries CalcRunningAverage(const TSeries &x)
{
    TSeries out(x.size());
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::isfinite(x[i])) {
            sum += x[i];
            ++count;
        }
        out[i] = count ? sum / double(count) : 0.0;
    }
    return out;
}

[[gnu::hot]] TSeries MakeFilledSeries(int n, double v) { return TSeries(size_t(std::max(n, 0)), v); }

[[gnu::hot]] TSeries StochPosition(const TSeries &c, const TSeries &h, const TSeries &l, int n)
{
    TScratchLine hh(c.size()), ll(c.size());
    TSeries p;
    CalcHhvInto(h, n, hh);
    CalcLlvInto(l, n, ll);
    StochPositionInto(c, hh, ll, p);
    return p;
}

[[gnu::hot]] void StochPositionInto(const TSeries &c, const TSeries &hh, const TSeries &ll, TSeries &p)
{
    const size_t n = c.size();
    // A NaN in C, HH or LL makes the range test or the result NaN; both give 0.
    p.resize(n);
    // The quotient on every bar, then the choice in a second loop: a choice beside the division
    // keeps it to one bar at a time (the division may trap); apart, both run in vector lanes.
    for (size_t i = 0; i < n; ++i)
        p[i] = (c[i] - ll[i]) / (hh[i] - ll[i]) * 100;
    for (size_t i = 0; i < n; ++i) {
        const double v = hh[i] - ll[i] > 0 ? p[i] : 0.0;
        p[i] = v == v ? v : 0.0;
    }
}

[[gnu::hot]] void CalcStochKdjInto(const TSeries &c, const TSeries &h, const TSeries &l, int n, int a, int b, TKdjLines &r)
{
    // HHV(H) in K, LLV(L) in D, the position in J; then K and D are written from the position,
    // and J from K and D after each bar's position was read.
    CalcHhvInto(h, n, r.K);
    CalcLlvInto(l, n, r.D);
    StochPositionInto(c, r.K, r.D, r.J);
    CalcKdjInto(r.J, a, b, r);
}

[[gnu::hot]] TKdjLines CalcKdjLines(const TSeries &p, int a, int b)
{
    TKdjLines r;
    CalcKdjInto(p, a, b, r);
    return r;
}

[[gnu::hot]] void CalcKdjInto(const TSeries &p, int a, int b, TKdjLines &r)
{
    const size_t n = p.size();
    size_t h = 0; // K's seed: the first value that is a number and not 0
    while (h < n && (std::isnan(p[h]) || p[h] == 0))
        ++h;
    r.J.resize(n);
    if (a < 2 || b < 2 || h == n) {
        // No running K: the lines as the formula writes them.
        r.K = SmaLine(p, a, 1);
        r.D = SmaLine(r.K, b, 1);
        for (size_t i = 0; i < n; ++i)
            r.J[i] = 3 * r.K[i] - 2 * r.D[i];
        return;
    }
    // K holds P[h] up to its seed, a number other than 0, so D's seed is bar 0 and D can follow
    // K bar by bar: the weights and steps of SMA(P, a, 1) and SMA(K, b, 1) exactly.
    r.K.resize(n);
    r.D.resize(n);
    const double ka = 1.0 / a, kb = (a - 1.0) / a, da = 1.0 / b, db = (b - 1.0) / b;
    double k = p[h], d = k;
    double *ko = r.K.data(), *dout = r.D.data(), *jo = r.J.data();
    for (size_t i = 0; i < n; ++i) {
        const double v = p[i];
        if (i > h && v == v)
            k = ka * v + kb * k;
        if (i > 0 && k == k)
            d = da * k + db * d;
        ko[i] = k;
        dout[i] = d;
        jo[i] = 3 * k - 2 * d;
    }
}

[[gnu::hot]] TSeries SmaLine(const TSeries &x, int n, double m)
{
    TSeries r = CalcSma(x, n, m);
    if (r.size() != x.size())
        r.assign(x.size(), kNaN);
    return r;
}

[[gnu::hot]] TSeries RsiOfMoves(const TSeries &gain, const TSeries &move, int m)
{
    const TSeries sg = SmaLine(gain, m, 1);
    const TSeries sa = SmaLine(move, m, 1);
    TSeries rsi(gain.size());
    for (size_t i = 0; i < rsi.size(); ++i)
        rsi[i] = sa[i] > 0 ? sg[i] / sa[i] * 100 : 0.0;
    return rsi;
}

[[gnu::hot]] TSeries CalcRsi(const TSeries &c, int m)
{
    const size_t n = c.size();
    const TSeries prev = CalcRef(c, 1);
    TSeries gain(n), move(n);
    for (size_t i = 0; i < n; ++i) {
        const double d = c[i] - prev[i];
        gain[i] = c[i] >= prev[i] ? d : 0.0;
        move[i] = std::fabs(d);
    }
    return RsiOfMoves(gain, move, m);
}
