#include "analytics/Primitives.h"
#include "analytics/Scratchline.h"
#include "analytics/Windowmoments.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <immintrin.h>
#include <limits>
#include <string>
#include <type_traits>
#include <unistd.h>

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

// The deviations of M bars from their window sums, in any build (see vtwindow::wideLanes).
[[gnu::always_inline]] inline void deviationsOf(const double *__restrict s0, const double *__restrict s1, size_t m,
                                                Deviation dev, double *__restrict out)
{
    for (size_t j = 0; j < m; ++j)
        out[j] = dev(dev.spread(s0[j], s1[j]));
}

// The means of M bars from their window sums.
[[gnu::always_inline]] inline void meansOf(const double *__restrict s0, size_t m, double c, double inv, double *__restrict out)
{
    for (size_t j = 0; j < m; ++j)
        out[j] = c + s0[j] * inv;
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

// The loops over a run of bars in one build, with its copy of whole 64-byte lines past the caches
// (non-temporal stores) to a line-aligned place.
struct RunLoops {
    void (*deviations)(const double *, const double *, size_t, Deviation, double *);
    void (*means)(const double *, size_t, double, double, double *);
    void (*bands)(const double *, const double *, size_t, double, double, double, Deviation, double *, double *, double *);
    void (*streamLines)(const double *from, double *to, size_t lines);
};

// The three loops of one build, named NAME, with the attributes that follow.
#define VT_RUN_LOOPS(NAME, ...)                                                                                        \
    __VA_ARGS__ void deviations##NAME(const double *s0, const double *s1, size_t m, Deviation dev, double *out)        \
    {                                                                                                                  \
        deviationsOf(s0, s1, m, dev, out);                                                                             \
    }                                                                                                                  \
    __VA_ARGS__ void means##NAME(const double *s0, size_t m, double c, double inv, double *out)                        \
    {                                                                                                                  \
        meansOf(s0, m, c, inv, out);                                                                                   \
    }                                                                                                                  \
    __VA_ARGS__ void bands##NAME(const double *s0, const double *s1, size_t m, double c, double inv, double k,         \
                                 Deviation dev, double *mid, double *upper, double *lower)                             \
    {                                                                                                                  \
        bollBandsOf(s0, s1, m, c, inv, k, dev, mid, upper, lower);                                                     \
    }
VT_RUN_LOOPS(Narrow, [[gnu::hot]])
VT_RUN_LOOPS(Wide, [[gnu::hot, VT_WIDE_LANES]])
VT_RUN_LOOPS(Widest, [[gnu::hot, VT_WIDEST_LANES]])
#undef VT_RUN_LOOPS

[[gnu::hot]] void streamLinesNarrow(const double *from, double *to, size_t lines)
{
    for (size_t q = 0; q < lines; ++q, from += 8, to += 8)
        for (int h = 0; h < 8; h += 2)
            _mm_stream_pd(to + h, _mm_loadu_pd(from + h));
}
[[gnu::hot, VT_WIDE_LANES]] void streamLinesWide(const double *from, double *to, size_t lines)
{
    for (size_t q = 0; q < lines; ++q, from += 8, to += 8) {
        _mm256_stream_pd(to, _mm256_loadu_pd(from));
        _mm256_stream_pd(to + 4, _mm256_loadu_pd(from + 4));
    }
}
[[gnu::hot, VT_WIDEST_LANES]] void streamLinesWidest(const double *from, double *to, size_t lines)
{
    for (size_t q = 0; q < lines; ++q, from += 8, to += 8)
        _mm512_stream_pd(to, _mm512_loadu_pd(from)); // the whole line in one store
}

// The loops of the build the processor takes (see vtwindow::wideLanes and widestLanes).
RunLoops runLoops()
{
    if (vtwindow::widestLanes())
        return {deviationsWidest, meansWidest, bandsWidest, streamLinesWidest};
    if (vtwindow::wideLanes())
        return {deviationsWide, meansWide, bandsWide, streamLinesWide};
    return {deviationsNarrow, meansNarrow, bandsNarrow, streamLinesNarrow};
}

// A line of results written past the caches: for lines far larger than the caches, whose cache
// lines would only be read for ownership and evicted again, this halves the traffic to memory.
// The values of each run are staged in the cache and stored a whole 64-byte line at a time once
// all its values are in: a line written past the caches in part is merged in memory, far slower,
// and so is one that also takes an ordinary store. Runs come in order; the values of a line left
// over at the end of one wait in the stage for the next. The lines the result shares with other
// memory, at its ends, take ordinary stores.
class StreamedLine {
public:
    StreamedLine(double *out, size_t bars, double *stage, const RunLoops &loops)
        : out_(out), bars_(bars), stage_(stage), lines_(loops.streamLines)
    {
        head_ = std::min(bars, (64 - reinterpret_cast<uintptr_t>(out) % 64) % 64 / sizeof(double));
    }
    // Where the values of bars from FROM on are put: in the stage, after the ones left over.
    double *at(size_t from) const { return stage_ + (from - done_); }
    // Stores what the stage holds up to bar TO, every whole line of it; keeps the rest.
    void store(size_t to)
    {
        size_t i = done_;
        if (i < head_) {
            const size_t m = std::min(head_, to) - i;
            std::copy(stage_, stage_ + m, out_ + i);
            i += m;
        }
        const size_t lines = to > i ? (to - i) / 8 : 0;
        lines_(stage_ + (i - done_), out_ + i, lines);
        i += 8 * lines;
        std::copy(stage_ + (i - done_), stage_ + (to - done_), stage_);
        done_ = i;
    }
    // The values left over at the end, with ordinary stores.
    void finish() { std::copy(stage_, stage_ + (bars_ - done_), out_ + done_); }

    // The stage of a line whose runs are at most RUN bars: a run and a line's values left over.
    static constexpr size_t stageSize(size_t run) { return run + 8; }

private:
    double *out_;
    size_t bars_, done_ = 0, head_;
    double *stage_;
    void (*lines_)(const double *, double *, size_t);
};

// A line written where it lies, with ordinary stores.
class PlainLine {
public:
    explicit PlainLine(double *out) : out_(out) {}
    double *at(size_t from) const { return out_ + from; }
    void store(size_t) {}
    void finish() {}

private:
    double *out_;
};

// Lines of fewer bars than this (4 MiB a line) are never written past the caches.
constexpr size_t kStreamFrom = size_t(1) << 19;

// The size in bytes of the last-level cache of cpu 0 as the kernel lists it, else as sysconf
// tells it; 0 when neither knows. (On the virtual machines here sysconf tells the host's sum over
// all its dies, 384 MiB, where a core's own is 32 MiB.)
size_t lastLevelCache()
{
    size_t best = 0;
    int bestLevel = 0;
    for (int index = 0; index < 8; ++index) {
        const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        int level = 0;
        size_t size = 0;
        char unit = 0;
        if (FILE *f = std::fopen((dir + "level").c_str(), "r")) {
            if (std::fscanf(f, "%d", &level) != 1)
                level = 0;
            std::fclose(f);
        }
        if (FILE *f = std::fopen((dir + "size").c_str(), "r")) {
            if (std::fscanf(f, "%zu%c", &size, &unit) < 1)
                size = 0;
            std::fclose(f);
        }
        size <<= unit == 'K' ? 10 : unit == 'M' ? 20 : 0;
        if (level > bestLevel && size > 0) {
            bestLevel = level;
            best = size;
        }
    }
    if (best > 0)
        return best;
    const long l3 = sysconf(_SC_LEVEL3_CACHE_SIZE), l2 = sysconf(_SC_LEVEL2_CACHE_SIZE);
    return size_t(std::max(l3 > 0 ? l3 : l2, 0L));
}

std::atomic<size_t> streamedFrom{0};

// Whether a pass over LEN bars writes its lines past the caches: where its lines (LINES of them,
// input and outputs, 8 bytes a bar each) take more than a quarter of the last-level cache. A pass
// shares that cache with the passes before and after it and with other work: lines that take more
// are evicted before the next pass reads them, and their ordinary stores read each cache line for
// ownership first. (Measured beside the textbook loops with 32 MiB, MA and BOLL written past the
// caches were ahead from half a million bars on and STD, bound by its square roots, about even; at
// 128 k bars, which the cache holds, BOLL's streamed bands were behind.) Below the lower bound the cache is not asked (its first answer
// costs some microseconds, a sixth of a first call over 10,000 bars); a processor that tells no
// size keeps to the lower bound.
bool streamsLines(size_t len, size_t lines)
{
    const size_t set = streamedFrom.load(std::memory_order_relaxed);
    if (set > 0)
        return len >= set;
    if (len < kStreamFrom)
        return false;
    static const size_t llc = lastLevelCache();
    return len * lines * sizeof(double) > llc / 4;
}

// The stages of up to three streamed lines of a thread (the passes of a thread do not nest).
double *streamStages(size_t stage)
{
    thread_local std::vector<double> stages;
    if (stages.size() < 3 * stage)
        stages.resize(3 * stage);
    return stages.data();
}

// The stage of a streamed line of a window pass of window N.
size_t windowStage(int n)
{
    return StreamedLine::stageSize(std::max<size_t>(256, size_t(n)) + 1);
}

// MA's pass over a line of more than N bars into its writer (PlainLine or StreamedLine).
template <class Line>
[[gnu::hot]] void maPass(const TSeries &x, int n, Line o, const RunLoops &loops, bool wide)
{
    const double inv = 1.0 / n;
    const size_t firstMean = size_t(n);
    const double *xs = x.data();
    const auto means = loops.means;
    vtwindow::forEachWindowMoment<1>(
        xs, x.size(), size_t(n),
        [&o, xs, inv, firstMean, means](size_t from, size_t to, const double *s0, const double *, double c) {
            double *m = o.at(from);
            means(s0, to - from, c, inv, m);
            // The first mean stands at index N: the bars before it keep their own values.
            for (size_t i = from; i < to && i < firstMean; ++i)
                m[i - from] = xs[i];
            o.store(to);
        },
        wide);
    o.finish();
}

// STD's pass over a line of at least N bars into its writer.
template <class Line>
[[gnu::hot]] void stdPass(const TSeries &x, int n, Line o, const RunLoops &loops, bool wide)
{
    const Deviation dev(n);
    const size_t firstDev = size_t(n) - 1;
    const auto deviations = loops.deviations;
    vtwindow::forEachWindowMoment<2>(
        x.data(), x.size(), size_t(n),
        [&o, dev, firstDev, deviations](size_t from, size_t to, const double *s0, const double *s1, double) {
            double *d = o.at(from);
            deviations(s0, s1, to - from, dev, d);
            // The first deviation stands at index N - 1: 0 before.
            for (size_t i = from; i < to && i < firstDev; ++i)
                d[i - from] = 0.0;
            o.store(to);
        },
        wide);
    o.finish();
}

} // namespace

[[gnu::hot]] TSeries CalcMa(const TSeries &x, int n)
{
    TSeries out;
    CalcMaInto(x, n, out);
    return out;
}

[[gnu::hot]] void CalcMaInto(const TSeries &x, int n, TSeries &out)
{
    const size_t len = x.size();
    if (n < 2 || len <= size_t(n)) {
        out = x;
        return;
    }
    out.resize(len);
    const bool wide = vtwindow::wideLanes();
    const RunLoops loops = runLoops();
    if (!streamsLines(len, 2)) {
        maPass(x, n, PlainLine(out.data()), loops, wide);
        return;
    }
    maPass(x, n, StreamedLine(out.data(), len, streamStages(windowStage(n)), loops), loops, wide);
    _mm_sfence(); // the streamed stores are seen before the line is handed on
}

[[gnu::hot]] TSeries CalcStd(const TSeries &x, int n)
{
    TSeries out;
    CalcStdInto(x, n, out);
    return out;
}

[[gnu::hot]] void CalcStdInto(const TSeries &x, int n, TSeries &out)
{
    const size_t len = x.size();
    if (n < 1 || size_t(n) > len) {
        out.assign(len, 0.0);
        return;
    }
    out.resize(len);
    const bool wide = vtwindow::wideLanes();
    const RunLoops loops = runLoops();
    if (!streamsLines(len, 2)) {
        stdPass(x, n, PlainLine(out.data()), loops, wide);
        return;
    }
    stdPass(x, n, StreamedLine(out.data(), len, streamStages(windowStage(n)), loops), loops, wide);
    _mm_sfence();
}

namespace {

// BOLL's pass over a line of more than N bars into the three lines' writers (PlainLine or
// StreamedLine), which take each run's values in order.
template <class Line>
[[gnu::hot]] void bollPass(const TSeries &x, int n, double k, Line mo, Line uo, Line lo, const RunLoops &loops, bool wide)
{
    const size_t len = x.size();
    const double inv = 1.0 / n;
    const Deviation dev(n);
    const size_t firstMean = size_t(n), firstDev = size_t(n) - 1;
    const double *xs = x.data();
    const auto bands = loops.bands;
    vtwindow::forEachWindowMoment<2>(
        xs, len, size_t(n),
        [&](size_t from, size_t to, const double *s0, const double *s1, double c) {
            double *m = mo.at(from), *u = uo.at(from), *l = lo.at(from);
            size_t i = from;
            // The first window has no mean: the bands open around the close, with a deviation from N - 1.
            for (; i < to && i < firstMean; ++i) {
                const double d = i < firstDev ? 0.0 : dev(dev.spread(s0[i - from], s1[i - from]));
                m[i - from] = xs[i];
                u[i - from] = xs[i] + k * d;
                l[i - from] = xs[i] - k * d;
            }
            if (i < to)
                bands(s0 + (i - from), s1 + (i - from), to - i, c, inv, k, dev, m + (i - from), u + (i - from),
                      l + (i - from));
            mo.store(to);
            uo.store(to);
            lo.store(to);
        },
        wide);
    mo.finish();
    uo.finish();
    lo.finish();
}

} // namespace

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
    const bool wide = vtwindow::wideLanes();
    const RunLoops loops = runLoops();
    if (!streamsLines(len, 4)) {
        bollPass(x, n, k, PlainLine(mid.data()), PlainLine(upper.data()), PlainLine(lower.data()), loops, wide);
        return;
    }
    const size_t stage = windowStage(n);
    double *st = streamStages(stage);
    bollPass(x, n, k, StreamedLine(mid.data(), len, st, loops), StreamedLine(upper.data(), len, st + stage, loops),
             StreamedLine(lower.data(), len, st + 2 * stage, loops), loops, wide);
    _mm_sfence(); // the streamed stores are seen before the lines are handed on
}

void SetStreamedFrom(size_t bars)
{
    streamedFrom.store(bars, std::memory_order_relaxed);
}

[[gnu::hot]] void CalcHhvInto(const TSeries &x, int n, TSeries &out)
{
    windowExtremeInto(x, n, out, isHigher);
}

[[gnu::hot]] void CalcLlvInto(const TSeries &x, int n, TSeries &out)
{
    windowExtremeInto(x, n, out, isLower);
}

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

[[gnu::hot]] TSeries MakeFilledSeries(int n, double v)
{
    return TSeries(size_t(std::max(n, 0)), v);
}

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

namespace {

// The composition step by step: HHV(H) in K, LLV(L) in D, the position in J; then K and D are
// written from the position, and J from K and D after each bar's position was read.
void stochKdjByLines(const TSeries &c, const TSeries &h, const TSeries &l, int n, int a, int b, TKdjLines &r)
{
    CalcHhvInto(h, n, r.K);
    CalcLlvInto(l, n, r.D);
    StochPositionInto(c, r.K, r.D, r.J);
    CalcKdjInto(r.J, a, b, r);
}

// The same in one pass over the bars, bit for bit: the window extremes by the block cut of
// windowExtremes (w bars of suffix scratch per side, the only storage besides the lines), the
// position as StochPositionInto forms it and K, D, J as CalcKdjInto steps them. False (lines
// unspecified) when H or L holds a NaN, whose extremes are the series itself.
[[gnu::hot]] bool stochKdjOnePass(const double *c, const double *h, const double *l, size_t len, size_t w, int a, int b,
                                  double *suffixH, double *suffixL, double *ko, double *dout, double *jo)
{
    const double ka = 1.0 / a, kb = (a - 1.0) / a, da = 1.0 / b, db = (b - 1.0) / b;
    double k = 0, d = 0;
    bool seeded = false; // K's seed: the first position that is a number and not 0
    for (size_t base = 0; base < len; base += w) {
        const size_t end = std::min(len, base + w);
        if (base > 0) {
            double accH = h[base - 1], accL = l[base - 1];
            for (size_t j = base; j-- > base - w;) {
                if (h[j] > accH)
                    accH = h[j];
                if (l[j] < accL)
                    accL = l[j];
                suffixH[j - (base - w)] = accH;
                suffixL[j - (base - w)] = accL;
            }
        }
        double preH = h[base], preL = l[base];
        bool nan = false;
        for (size_t i = base; i < end; ++i) {
            const double hi = h[i], lo = l[i];
            nan |= hi != hi || lo != lo;
            if (hi > preH)
                preH = hi;
            if (lo < preL)
                preL = lo;
            double hh = preH, ll = preL;
            if (base > 0 && i != base + w - 1) {
                const double sh = suffixH[i + 1 - base], sl = suffixL[i + 1 - base];
                hh = sh > preH ? sh : preH;
                ll = sl < preL ? sl : preL;
            }
            // P = (C - LL) / (HH - LL) * 100, 0 for a flat range or a NaN.
            const double q = (c[i] - ll) / (hh - ll) * 100;
            const double chosen = hh - ll > 0 ? q : 0.0;
            const double v = chosen == chosen ? chosen : 0.0;
            if (seeded) {
                // K = SMA(P, a, 1), D = SMA(K, b, 1), J = 3K - 2D.
                if (v == v)
                    k = ka * v + kb * k;
                if (k == k)
                    d = da * k + db * d;
                ko[i] = k;
                dout[i] = d;
                jo[i] = 3 * k - 2 * d;
            } else if (v == 0) {
                jo[i] = v; // the position, for the lines without a seed
            } else {
                // K holds its seed from bar 0 on; D starts there and follows K.
                seeded = true;
                k = d = v;
                for (size_t j = 0; j <= i; ++j) {
                    if (j > 0)
                        d = da * k + db * d;
                    ko[j] = k;
                    dout[j] = d;
                    jo[j] = 3 * k - 2 * d;
                }
            }
        }
        if (nan)
            return false;
    }
    if (!seeded) {
        // No running K (the positions are all 0): the lines as the formula writes them, from J.
        TKdjLines lines;
        CalcKdjInto(TSeries(jo, jo + len), a, b, lines);
        std::copy(lines.K.begin(), lines.K.end(), ko);
        std::copy(lines.D.begin(), lines.D.end(), dout);
        std::copy(lines.J.begin(), lines.J.end(), jo);
    }
    return true;
}

} // namespace

[[gnu::hot]] void CalcStochKdjInto(const TSeries &c, const TSeries &h, const TSeries &l, int n, int a, int b, TKdjLines &r)
{
    const size_t len = c.size();
    if (len == 0 || n < 1 || a < 2 || b < 2 || h.size() != len || l.size() != len) {
        stochKdjByLines(c, h, l, n, a, b, r);
        return;
    }
    const size_t w = std::min(size_t(n), len);
    r.K.resize(len);
    r.D.resize(len);
    r.J.resize(len);
    // The suffix scratch of a usual window on the stack; a longer one allocated for this call.
    constexpr size_t kOnStack = 256;
    double stackH[kOnStack], stackL[kOnStack];
    std::vector<double> heapScratch;
    double *suffixH = stackH, *suffixL = stackL;
    if (w > kOnStack) {
        heapScratch.resize(2 * w);
        suffixH = heapScratch.data();
        suffixL = suffixH + w;
    }
    if (!stochKdjOnePass(c.data(), h.data(), l.data(), len, w, a, b, suffixH, suffixL, r.K.data(), r.D.data(), r.J.data()))
        stochKdjByLines(c, h, l, n, a, b, r);
}

[[gnu::hot]] TKdjLines CalcStochKdj(const TSeries &c, const TSeries &h, const TSeries &l, int n, int a, int b)
{
    TKdjLines r;
    CalcStochKdjInto(c, h, l, n, a, b, r);
    return r;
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
