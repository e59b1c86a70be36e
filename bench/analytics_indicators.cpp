// Speed of the indicator engine: each primitive and formula, and the whole indicator set of one
// K-line window, over 10,000, 1,000,000 and 10,000,000 bars, with the terminal's allocator
// settings. "Mbar/s" is million input bars per second. The textbook loops below are timed in the
// same run as the yardstick: compare ratios to them, not raw figures, on a shared machine.
// NAME/first_run figures time the first computation of a fresh process, on bars loaded as the
// terminal loads them: a bulk text parsed into the bar store by the store's own loader, and the
// window's copy of the stored series (never input grown in the timed process, whose freed growth
// blocks would hand the computation warm pages the terminal does not have). At 10 M bars they run
// on the three columns the cells read, once on fresh pages (the kernel clears each page the
// outputs first touch) and once on pages faulted in beforehand (.../prefaulted).
// --vt-streaming-neighbour runs a process beside the benchmarks that streams memory all the time.
// --vt-narrow-lanes keeps the window passes to their SSE2 build where the processor has AVX2 (the
// figures of a processor without it; the fresh processes inherit it), --vt-avx2-lanes to their
// AVX2 build where it has AVX-512.
#include "analytics/Kformula.h"
#include "analytics/Windowmoments.h"
#include "bench/benchmain.h"
#include "data/Bulkload.h"
#include "data/MainData.h"

#include <charconv>

#include <chrono>
#include <cstdio>
#include <map>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

struct Bars {
    TSeries open, high, low, close, m1, m2, m3;
    std::vector<int32_t> volume, openInterest;
    TTimeColumn times;
};

// A random walk with sessions of 1-minute bars, built once per size.
const Bars &barsOf(size_t n)
{
    static std::map<size_t, Bars> cache;
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    Bars b;
    std::mt19937_64 rng(20261214);
    std::normal_distribution<double> step(0, 3), spread(0, 2), money(0, 1e6);
    std::uniform_int_distribution<int32_t> vol(1, 5000), oi(-300, 300);
    double p = 3500;
    int32_t interest = 200000;
    int day = 0, minute = 0;
    for (size_t i = 0; i < n; ++i) {
        const double o = p;
        p += step(rng);
        b.open.push_back(o);
        b.close.push_back(p);
        b.high.push_back(std::max(o, p) + std::fabs(spread(rng)));
        b.low.push_back(std::min(o, p) - std::fabs(spread(rng)));
        b.m1.push_back(money(rng));
        b.m2.push_back(money(rng));
        b.m3.push_back(money(rng));
        b.volume.push_back(vol(rng));
        interest += oi(rng);
        b.openInterest.push_back(interest);
        if (++minute == 360) {
            minute = 0;
            ++day;
        }
        char code[40];
        const int clock = 9 * 60 + 1 + minute;
        std::snprintf(code, sizeof code, "24%02d%02d%02d%02d", 1 + day / 28 % 12, 1 + day % 28, clock / 60, clock % 60);
        b.times.push_back(code);
    }
    return cache.emplace(n, std::move(b)).first->second;
}

void report(benchmark::State &state, size_t n)
{
    state.counters["Mbar/s"] = benchmark::Counter(double(n) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

template <class F>
void run(benchmark::State &state, F compute)
{
    const size_t n = size_t(state.range(0));
    const Bars &b = barsOf(n);
    benchmark::DoNotOptimize(compute(b)); // untimed: the heap is warm from here on
    for (auto _ : state)
        benchmark::DoNotOptimize(compute(b));
    report(state, n);
}

const TKFormula formula;

// The into forms with the caller's outputs kept across calls, as the textbook loops below get
// theirs: after the first call nothing is allocated or cleared.
template <class Out, class F>
void runInto(benchmark::State &state, F compute)
{
    const size_t n = size_t(state.range(0));
    const Bars &b = barsOf(n);
    Out out{};
    compute(b, out); // untimed: the outputs exist from here on
    for (auto _ : state) {
        compute(b, out);
        benchmark::DoNotOptimize(&out);
    }
    report(state, n);
}

// ---- primitives and the standard indicators, into kept outputs ----
// clang-format off
void EMA(benchmark::State &s) { runInto<TSeries>(s, [](const Bars &b, TSeries &o) { CalcEmaInto(b.close, 12, o); }); }
void SMA(benchmark::State &s) { runInto<TSeries>(s, [](const Bars &b, TSeries &o) { CalcSmaInto(b.close, 13, 8, o); }); }
void MA(benchmark::State &s) { runInto<TSeries>(s, [](const Bars &b, TSeries &o) { CalcMaInto(b.close, 20, o); }); }
void STD(benchmark::State &s) { runInto<TSeries>(s, [](const Bars &b, TSeries &o) { CalcStdInto(b.close, 20, o); }); }
void HHV(benchmark::State &s) { runInto<TSeries>(s, [](const Bars &b, TSeries &o) { CalcHhvInto(b.high, 20, o); }); }
void LLV(benchmark::State &s) { runInto<TSeries>(s, [](const Bars &b, TSeries &o) { CalcLlvInto(b.low, 20, o); }); }
void REF(benchmark::State &s) { runInto<TSeries>(s, [](const Bars &b, TSeries &o) { CalcRefInto(b.close, 1, o); }); }
// clang-format on
void MACD(benchmark::State &s)
{
    runInto<TMacdLines>(s, [](const Bars &b, TMacdLines &o) { formula.CalcMacdInto(b.close, 12, 26, 9, o); });
}
void BOLL(benchmark::State &s)
{
    runInto<TBollLines>(s, [](const Bars &b, TBollLines &o) { CalcBollInto(b.close, 20, 2.0, o.Mid, o.Upper, o.Lower); });
}
void KDJ(benchmark::State &s)
{
    runInto<TKdjLines>(s, [](const Bars &b, TKdjLines &o) { CalcStochKdjInto(b.close, b.high, b.low, 9, 3, 3, o); });
}

// The returning forms: a fresh result per call (allocated and cleared, then freed by the caller).
// clang-format off
void EMA_returning(benchmark::State &s) { run(s, [](const Bars &b) { return CalcEma(b.close, 12); }); }
void MA_returning(benchmark::State &s) { run(s, [](const Bars &b) { return CalcMa(b.close, 20); }); }
void STD_returning(benchmark::State &s) { run(s, [](const Bars &b) { return CalcStd(b.close, 20); }); }
void MACD_returning(benchmark::State &s) { run(s, [](const Bars &b) { return formula.CalcMacd(b.close, 12, 26, 9); }); }
void BOLL_returning(benchmark::State &s) { run(s, [](const Bars &b) { return formula.CalcBoll(b.close, 20, 2.0); }); }
// clang-format on
void KDJ_returning(benchmark::State &s)
{
    run(s, [](const Bars &b) { return CalcStochKdj(b.close, b.high, b.low, 9, 3, 3); });
}
// The composition the one pass replaces: the position line, then the three lines from it.
void KDJ_composed(benchmark::State &s)
{
    run(s, [](const Bars &b) { return CalcKdjLines(StochPosition(b.close, b.high, b.low, 9), 3, 3); });
}

// ---- the formulas of a K-line window ----
// clang-format off
void KMA(benchmark::State &s) { run(s, [](const Bars &b) { return formula.CalcKma(b.close, 5, 10, 20, 30, 60, 120); }); }
void DKX(benchmark::State &s) { run(s, [](const Bars &b) { return formula.CalcDkx(b.close, b.volume, 18); }); }
void XL(benchmark::State &s) { run(s, [](const Bars &b) { return formula.CalcXl(b.close, 13, 73); }); }
void HLBD(benchmark::State &s) { run(s, [](const Bars &b) { return formula.CalcHlbd(b.close, 5, 30); }); }
void LB(benchmark::State &s) { run(s, [](const Bars &b) { return formula.CalcLb(b.close, b.high, b.low, 84, 18, 92, 23); }); }
// clang-format on
void SSCC(benchmark::State &s)
{
    run(s, [](const Bars &b) { return formula.CalcSscc(b.times, b.close, b.open, b.openInterest, "min1"); });
}
void LMSJ(benchmark::State &s)
{
    run(s, [](const Bars &b) { return formula.CalcLmsj(b.close, b.high, b.low); });
}
void JHQS(benchmark::State &s)
{
    run(s, [](const Bars &b) { return formula.CalcJhqs(b.close, b.high, b.low, 84, 18, 91, 23); });
}
void BDFX(benchmark::State &s)
{
    run(s, [](const Bars &b) { return formula.CalcBdfx(b.close, b.open, b.high, b.low, 12, 26, 9, 10); });
}
// clang-format off
void EXHY(benchmark::State &s) { run(s, [](const Bars &b) { return formula.CalcExhy(b.close, b.high, b.low, 60, 9, 27); }); }
void MoneyLines(benchmark::State &s) { run(s, [](const Bars &b) { return formula.CalcFundFlowLines(b.m1, b.m2, b.m3); }); }
void BLLines(benchmark::State &s) { run(s, [](const Bars &b) { return formula.CalcBlLines(b.m1, b.m3); }); }
void SignalMarks(benchmark::State &s) { run(s, [](const Bars &b) { return formula.CalcSignalMarks(b.close, 10, 21); }); }
// clang-format on

// The whole indicator set one K-line window computes on a refresh, sharing lines as its pass does.
size_t kLineWindowSet(const Bars &b)
{
    TKFormulaShare share(b.close, b.high, b.low);
    const TKFormula formula(&share);
    size_t sink = 0;
    sink += formula.CalcKma(b.close, 5, 10, 20, 30, 60, 120).Ema6.size();
    sink += formula.CalcDkx(b.close, b.volume, 18).Turn.size();
    sink += formula.CalcXl(b.close, 13, 73).Turn.size();
    sink += formula.CalcHlbd(b.close, 5, 30).Turn.size();
    sink += formula.CalcLb(b.close, b.high, b.low, 84, 18, 92, 23).Turn.size();
    sink += formula.CalcMacd(b.close, 12, 26, 9).Macd.size();
    sink += formula.CalcSscc(b.times, b.close, b.open, b.openInterest, "min1").Net.size();
    sink += formula.CalcLmsj(b.close, b.high, b.low).RunStart.size();
    sink += formula.CalcJhqs(b.close, b.high, b.low, 84, 18, 91, 23).BottomSignal.size();
    sink += formula.CalcBdfx(b.close, b.open, b.high, b.low, 12, 26, 9, 10).Stoch.size();
    sink += formula.CalcBoll(b.close, 20, 2.0).Lower.size();
    sink += formula.CalcExhy(b.close, b.high, b.low, 60, 9, 27).JLong.size();
    sink += formula.CalcFundFlowLines(b.m1, b.m2, b.m3).Money3.size();
    sink += formula.CalcBlLines(b.m1, b.m3).Divergence.size();
    sink += formula.CalcSignalMarks(b.close, 10, 21).LowMarks.size();
    return sink;
}
void KLineWindowSet(benchmark::State &state)
{
    run(state, kLineWindowSet);
}

// The engine's share of the fast refresh's quote-statistics pass: for every demo contract (309)
// and each of min1, min3, min5 and min15, the indicators of the newest 80 bars.
void QuoteStatsPass(benchmark::State &state)
{
    const size_t contracts = 309, periods = 4, window = 80;
    const Bars &all = barsOf(contracts * periods * window);
    std::vector<Bars> windows(contracts * periods);
    for (size_t w = 0; w < windows.size(); ++w) {
        const size_t from = w * window;
        auto cut = [&](const auto &col) {
            return std::decay_t<decltype(col)>(col.begin() + ptrdiff_t(from), col.begin() + ptrdiff_t(from + window));
        };
        windows[w] = {cut(all.open), cut(all.high), cut(all.low),    cut(all.close),        cut(all.m1),
                      cut(all.m2),   cut(all.m3),   cut(all.volume), cut(all.openInterest), cut(all.times)};
    }
    for (auto _ : state) {
        int sink = 0;
        for (const Bars &b : windows) {
            sink += formula.CalcDkx(b.close, b.volume, 18).Turn.back();
            sink += formula.CalcXl(b.close, 13, 73).Turn.back();
            sink += formula.CalcLb(b.close, b.high, b.low, 84, 18, 92, 23).Turn.back();
            sink += formula.CalcHlbd(b.close, 5, 30).Turn.back();
            sink += formula.CalcLmsj(b.close, b.high, b.low).RunStart.back();
            sink += formula.CalcBlSignal(b.close, b.high, b.low, 27).Signal.back();
            sink += int(formula.CalcBlLines(b.m2, b.m3).Divergence.size());
        }
        benchmark::DoNotOptimize(sink);
    }
    report(state, contracts * periods * window);
}
BENCHMARK(QuoteStatsPass)->Unit(benchmark::kMillisecond);

// ---- reference loops: the textbook C indicator loops (as a C indicator library writes them,
// into caller-provided buffers, no edge rules), measured beside ours under the same load ----
// Each loop starts a 64 KiB window of code of its own (the span one code fault maps), so that in a
// fresh process its first call meets cold code as a library's first call does, and not pages the
// bench's own set-up happened to fault in beside it.
#define VT_ANCHOR_CODE __attribute__((noinline, aligned(65536), section(".text.vt_anchor")))
using Outputs = std::vector<std::vector<double>>;
using RefLoop = void (*)(const Bars &, Outputs &);
void runRef(benchmark::State &state, size_t outputs, RefLoop loop)
{
    const size_t n = size_t(state.range(0));
    const Bars &b = barsOf(n);
    Outputs out(outputs, std::vector<double>(n));
    for (auto _ : state) {
        loop(b, out);
        benchmark::DoNotOptimize(out[0].data());
    }
    report(state, n);
}
VT_ANCHOR_CODE void refEma(const Bars &b, Outputs &o)
{
    const double a = 2.0 / 13;
    double y = b.close[0];
    for (size_t i = 0; i < b.close.size(); ++i)
        o[0][i] = y = (b.close[i] - y) * a + y;
}
VT_ANCHOR_CODE void refSma(const Bars &b, Outputs &o)
{
    const size_t p = 20;
    const double scale = 1.0 / p;
    double sum = 0;
    for (size_t i = 0; i < p; ++i)
        sum += b.close[i];
    for (size_t i = p; i < b.close.size(); ++i) {
        sum += b.close[i];
        sum -= b.close[i - p];
        o[0][i] = sum * scale;
    }
}
VT_ANCHOR_CODE void refStd(const Bars &b, Outputs &o)
{
    const size_t p = 20;
    const double scale = 1.0 / p;
    double sum = 0, sum2 = 0;
    for (size_t i = 0; i < p; ++i) {
        sum += b.close[i];
        sum2 += b.close[i] * b.close[i];
    }
    for (size_t i = p; i < b.close.size(); ++i) {
        sum += b.close[i] - b.close[i - p];
        sum2 += b.close[i] * b.close[i] - b.close[i - p] * b.close[i - p];
        const double var = sum2 * scale - (sum * scale) * (sum * scale);
        o[0][i] = var > 0 ? std::sqrt(var) : var;
    }
}
VT_ANCHOR_CODE void refMax(const Bars &b, Outputs &o)
{
    const size_t p = 20;
    const std::vector<double> &h = b.high;
    size_t maxi = 0;
    double mx = h[0];
    for (size_t i = p - 1, trail = 0; i < h.size(); ++i, ++trail) {
        const double bar = h[i];
        if (maxi < trail) {
            maxi = trail;
            mx = h[maxi];
            for (size_t j = trail + 1; j <= i; ++j)
                if (h[j] >= mx) {
                    mx = h[j];
                    maxi = j;
                }
        } else if (bar >= mx) {
            maxi = i;
            mx = bar;
        }
        o[0][i] = mx;
    }
}
VT_ANCHOR_CODE void refMacd(const Bars &b, Outputs &o)
{
    const double a1 = 2.0 / 13, a2 = 2.0 / 27, a3 = 2.0 / 10;
    double e1 = b.close[0], e2 = b.close[0], sig = 0;
    for (size_t i = 0; i < b.close.size(); ++i) {
        e1 = (b.close[i] - e1) * a1 + e1;
        e2 = (b.close[i] - e2) * a2 + e2;
        const double m = e1 - e2;
        sig = (m - sig) * a3 + sig;
        o[0][i] = m;
        o[1][i] = sig;
        o[2][i] = m - sig;
    }
}
VT_ANCHOR_CODE void refBoll(const Bars &b, Outputs &o)
{
    const size_t p = 20;
    const double scale = 1.0 / p, k = 2.0;
    const std::vector<double> &c = b.close;
    double sum = 0, sum2 = 0;
    for (size_t i = 0; i < p - 1; ++i) {
        sum += c[i];
        sum2 += c[i] * c[i];
    }
    for (size_t i = p - 1; i < c.size(); ++i) {
        sum += c[i];
        sum2 += c[i] * c[i];
        const double mid = sum * scale, sd = std::sqrt(sum2 * scale - mid * mid);
        o[0][i] = mid - k * sd;
        o[1][i] = mid;
        o[2][i] = mid + k * sd;
        sum -= c[i - p + 1];
        sum2 -= c[i - p + 1] * c[i - p + 1];
    }
}
// KDJ(9,3,3): the raw stochastic value from the highest high and lowest low of 9 bars (both kept
// with their index and searched again when they leave the window), K and D smoothed by 1/3.
VT_ANCHOR_CODE void refKdj(const Bars &b, Outputs &o)
{
    const size_t p = 9;
    const std::vector<double> &h = b.high, &l = b.low, &c = b.close;
    size_t maxi = 0, mini = 0;
    double mx = h[0], mn = l[0], k = 50, d = 50;
    for (size_t i = 0; i < c.size(); ++i) {
        const size_t trail = i + 1 >= p ? i + 1 - p : 0;
        if (maxi < trail) {
            maxi = trail;
            for (size_t j = trail + 1; j <= i; ++j)
                if (h[j] >= h[maxi])
                    maxi = j;
            mx = h[maxi];
        } else if (h[i] >= mx) {
            maxi = i;
            mx = h[i];
        }
        if (mini < trail) {
            mini = trail;
            for (size_t j = trail + 1; j <= i; ++j)
                if (l[j] <= l[mini])
                    mini = j;
            mn = l[mini];
        } else if (l[i] <= mn) {
            mini = i;
            mn = l[i];
        }
        const double range = mx - mn;
        const double rsv = range > 0 ? (c[i] - mn) / range * 100 : 0;
        k = (2 * k + rsv) / 3;
        d = (2 * d + k) / 3;
        o[0][i] = k;
        o[1][i] = d;
        o[2][i] = 3 * k - 2 * d;
    }
}
// Ends the last loop's window: the code after it is in the next one.
VT_ANCHOR_CODE __attribute__((used)) void anchorCodeEnd() {}
// clang-format off
void RefEMA(benchmark::State &s) { runRef(s, 1, refEma); }
void RefSMA(benchmark::State &s) { runRef(s, 1, refSma); }
void RefSTD(benchmark::State &s) { runRef(s, 1, refStd); }
void RefMAX(benchmark::State &s) { runRef(s, 1, refMax); }
void RefMACD(benchmark::State &s) { runRef(s, 3, refMacd); }
void RefBOLL(benchmark::State &s) { runRef(s, 3, refBoll); }
void RefKDJ(benchmark::State &s) { runRef(s, 3, refKdj); }
// clang-format on

// Each primitive beside its textbook loop, by turns in one loop (medians; x_anchor >= 1 is at or
// above the loop). With --vt-streaming-neighbour, beside a process streaming memory.
template <class Out, class F>
void versus(benchmark::State &state, size_t outputs, RefLoop loop, F compute)
{
    const size_t n = size_t(state.range(0));
    const Bars &b = barsOf(n);
    Out out{};
    Outputs ref(outputs, std::vector<double>(n));
    vtbench::runVersus(
        state,
        [&] {
            compute(b, out);
            benchmark::DoNotOptimize(&out);
        },
        [&] {
            loop(b, ref);
            benchmark::DoNotOptimize(ref[0].data());
        });
    report(state, n);
}
// clang-format off
void EMA_vs_RefEMA(benchmark::State &s) { versus<TSeries>(s, 1, refEma, [](const Bars &b, TSeries &o) { CalcEmaInto(b.close, 12, o); }); }
void MA_vs_RefSMA(benchmark::State &s) { versus<TSeries>(s, 1, refSma, [](const Bars &b, TSeries &o) { CalcMaInto(b.close, 20, o); }); }
void STD_vs_RefSTD(benchmark::State &s) { versus<TSeries>(s, 1, refStd, [](const Bars &b, TSeries &o) { CalcStdInto(b.close, 20, o); }); }
void HHV_vs_RefMAX(benchmark::State &s) { versus<TSeries>(s, 1, refMax, [](const Bars &b, TSeries &o) { CalcHhvInto(b.high, 20, o); }); }
// clang-format on
void MACD_vs_RefMACD(benchmark::State &s)
{
    versus<TMacdLines>(s, 3, refMacd, [](const Bars &b, TMacdLines &o) { formula.CalcMacdInto(b.close, 12, 26, 9, o); });
}
void BOLL_vs_RefBOLL(benchmark::State &s)
{
    versus<TBollLines>(s, 3, refBoll,
                       [](const Bars &b, TBollLines &o) { CalcBollInto(b.close, 20, 2.0, o.Mid, o.Upper, o.Lower); });
}
// K, D and J: three lines, as the textbook loop writes them (a stochastic's K and D are two).
void KDJ_vs_RefKDJ(benchmark::State &s)
{
    versus<TKdjLines>(s, 3, refKdj,
                      [](const Bars &b, TKdjLines &o) { CalcStochKdjInto(b.close, b.high, b.low, 9, 3, 3, o); });
}
#define VT_VERSUS(fn)                                                                                                  \
    BENCHMARK(fn)->Arg(10000)->Arg(1000000)->Arg(10000000)->UseManualTime()->Unit(benchmark::kMicrosecond)
VT_VERSUS(EMA_vs_RefEMA);
VT_VERSUS(MA_vs_RefSMA);
VT_VERSUS(STD_vs_RefSTD);
VT_VERSUS(HHV_vs_RefMAX);
VT_VERSUS(MACD_vs_RefMACD);
VT_VERSUS(BOLL_vs_RefBOLL);
// MA, STD and BOLL with their lines written past the caches at every length, and through them at
// every length, beside the same loops in the same run as the cells above (which take the path the
// size of the last-level cache chooses): the figures that choice is made by.
const bool pathCellsAdded = [] {
    const struct {
        const char *name, *anchor;
        void (*cell)(benchmark::State &);
    } cells[] = {{"MA", "RefSMA", MA_vs_RefSMA}, {"STD", "RefSTD", STD_vs_RefSTD}, {"BOLL", "RefBOLL", BOLL_vs_RefBOLL}};
    for (const auto &c : cells)
        for (const auto &[path, from] : {std::pair{"streamed", size_t(1)}, {"cached", std::numeric_limits<size_t>::max()}})
            benchmark::RegisterBenchmark((std::string(c.name) + "_" + path + "_vs_" + c.anchor).c_str(),
                                         [cell = c.cell, from = from](benchmark::State &s) {
                                             SetStreamedFrom(from);
                                             cell(s);
                                             SetStreamedFrom(0);
                                         })
                ->Arg(1 << 17)
                ->Arg(1 << 19)
                ->Arg(1000000)
                ->Arg(10000000)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
    return true;
}();
VT_VERSUS(KDJ_vs_RefKDJ);

#define VT_BARS(fn) BENCHMARK(fn)->Arg(10000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond)
VT_BARS(EMA);
VT_BARS(SMA);
VT_BARS(MA);
VT_BARS(STD);
VT_BARS(HHV);
VT_BARS(LLV);
VT_BARS(REF);
VT_BARS(MACD);
VT_BARS(BOLL);
VT_BARS(KDJ);
VT_BARS(RefEMA);
VT_BARS(RefSMA);
VT_BARS(RefSTD);
VT_BARS(RefMAX);
VT_BARS(RefMACD);
VT_BARS(RefBOLL);
VT_BARS(RefKDJ);
VT_BARS(EMA_returning);
VT_BARS(MA_returning);
VT_BARS(STD_returning);
VT_BARS(MACD_returning);
VT_BARS(BOLL_returning);
VT_BARS(KDJ_returning);
VT_BARS(KDJ_composed);
#define VT_FORMULA(fn) BENCHMARK(fn)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond)
VT_FORMULA(KMA);
VT_FORMULA(DKX);
VT_FORMULA(XL);
VT_FORMULA(HLBD);
VT_FORMULA(LB);
VT_FORMULA(SSCC);
VT_FORMULA(LMSJ);
VT_FORMULA(JHQS);
VT_FORMULA(BDFX);
VT_FORMULA(EXHY);
VT_FORMULA(MoneyLines);
VT_FORMULA(BLLines);
VT_FORMULA(SignalMarks);
VT_BARS(KLineWindowSet);

// ---- first runs: one computation in a fresh process, its input loaded untimed ----

// The bulk min1 text of one contract with n bars (the server's line format), built in one block.
std::string bulkTextOf(size_t n)
{
    std::string text;
    text.reserve(n * 96 + 64);
    std::mt19937_64 rng(20261214);
    std::normal_distribution<double> step(0, 3), spread(0, 2), money(0, 1e6);
    std::uniform_int_distribution<int32_t> vol(1, 5000), oi(-300, 300);
    double p = 3500;
    int32_t interest = 200000;
    int day = 0, minute = 0;
    char buf[64];
    const auto put = [&](double v, int decimals) {
        text.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals).ptr);
        text += ',';
    };
    for (size_t i = 0; i < n; ++i) {
        const double o = p;
        p += step(rng);
        const int clock = 9 * 60 + 1 + minute;
        std::snprintf(buf, sizeof buf, "24%02d%02d%02d%02d,", 1 + day / 28 % 12, 1 + day % 28, clock / 60, clock % 60);
        text += buf;
        put(o, 2);
        put(std::max(o, p) + std::fabs(spread(rng)), 2);
        put(std::min(o, p) - std::fabs(spread(rng)), 2);
        put(p, 2);
        interest += oi(rng);
        text += std::to_string(vol(rng)) + ',' + std::to_string(interest) + ',';
        put(p, 2);
        put(money(rng), 2);
        put(money(rng), 2);
        put(money(rng), 2);
        text.back() = '\r';
        text += '\n';
        if (++minute == 360) {
            minute = 0;
            ++day;
        }
    }
    text += "{{}}rb2405\r\n";
    return text;
}

// The bars of a fresh process as a K-line window holds them: loaded into the store by its loader
// (the store stays, as the terminal's does), the window's copy taken as it takes it, and the
// copy's columns moved (not copied) into the computation's input.
const Bars &loadedBarsOf(size_t n)
{
    static TMainData data;
    static Bars b;
    {
        const std::string text = bulkTextOf(n);
        LoadBulkText(data, text, "min1");
    }
    const TKSeries *stored = FindPeriodSeries(data.BarStore, "rb2405", "min1");
    if (!stored || stored->size() != n)
        std::exit(1);
    TKSeries copy = *stored;
    b.open = std::move(copy.Open);
    b.high = std::move(copy.High);
    b.low = std::move(copy.Low);
    b.close = std::move(copy.Close);
    b.m1.assign(copy.ExtraLargeMoney.begin(), copy.ExtraLargeMoney.end());
    b.m2.assign(copy.LargeMoney.begin(), copy.LargeMoney.end());
    b.m3.assign(copy.RetailMoney.begin(), copy.RetailMoney.end());
    b.volume = std::move(copy.Volume);
    b.openInterest = std::move(copy.OpenInterest);
    b.times = std::move(copy.Time);
    return b;
}

// The same walk as barsOf, lean: only the three columns the cells read (close, high, low), each
// taken once at its size and written through, as the window's copy writes them (10 M bars through
// the store's loader, its bulk text beside the store and the copy, need 2.5 GB).
const Bars &leanBarsOf(size_t n)
{
    static Bars b;
    b.high.resize(n);
    b.low.resize(n);
    b.close.resize(n);
    std::mt19937_64 rng(20261214);
    std::normal_distribution<double> step(0, 3), spread(0, 2);
    double p = 3500;
    for (size_t i = 0; i < n; ++i) {
        const double o = p;
        p += step(rng);
        b.close[i] = p;
        b.high[i] = std::max(o, p) + std::fabs(spread(rng));
        b.low[i] = std::min(o, p) - std::fabs(spread(rng));
    }
    return b;
}

using BarsOf = const Bars &(*)(size_t);

// How a first run meets the heap: on fresh pages (the kernel faults in and clears each page its
// outputs first touch, as on a terminal's first pass over a large market), or with the heap's next
// bytes faulted in beforehand by vt::HeapPrefault (what the sign-in's prefault, or a warm process's
// earlier passes, leave resident: no fault and no clearing inside the timing).
enum class Pages { Fresh, Prefaulted };

template <class F>
vtbench::FirstRun once(size_t n, F compute, BarsOf bars = loadedBarsOf, Pages pages = Pages::Fresh, size_t outputs = 0)
{
    return [n, compute, bars, pages, outputs] {
        const Bars &b = bars(n);
        // Room for the outputs and one line more (the textbook loop's caller builds its outputs
        // from a line of zeros it copies), both sides alike.
        if (pages == Pages::Prefaulted)
            vt::HeapPrefault(((outputs + 1) * n + (size_t(1) << 20)) * sizeof(double)).wait();
        return vtbench::timeOnce([&] { benchmark::DoNotOptimize(compute(b)); });
    };
}
// The textbook loop with its outputs allocated by the caller inside the timing, as a C library's
// caller does on a first call.
vtbench::FirstRun onceRef(size_t n, size_t outputs, RefLoop loop, BarsOf bars = loadedBarsOf, Pages pages = Pages::Fresh)
{
    return once(
        n,
        [outputs, loop](const Bars &b) {
            Outputs out(outputs, std::vector<double>(b.close.size()));
            loop(b, out);
            return out[0][b.close.size() / 2];
        },
        bars, pages, outputs);
}

// Each cell of the warm versus figures, as a first call: the returning form (its result allocated,
// cleared and freed inside the timing) beside the textbook loop with its outputs.
struct FirstCell {
    const char *name, *anchor;
    size_t outputs;
    RefLoop loop;
    double (*compute)(const Bars &);
};
// clang-format off
const FirstCell kFirstCells[] = {
    {"EMA", "RefEMA", 1, refEma, [](const Bars &b) { return CalcEma(b.close, 12).back(); }},
    {"MA", "RefSMA", 1, refSma, [](const Bars &b) { return CalcMa(b.close, 20).back(); }},
    {"STD", "RefSTD", 1, refStd, [](const Bars &b) { return CalcStd(b.close, 20).back(); }},
    {"HHV", "RefMAX", 1, refMax, [](const Bars &b) { return CalcHhv(b.high, 20).back(); }},
    {"MACD", "RefMACD", 3, refMacd, [](const Bars &b) { return formula.CalcMacd(b.close, 12, 26, 9).Macd.back(); }},
    {"BOLL", "RefBOLL", 3, refBoll, [](const Bars &b) { return formula.CalcBoll(b.close, 20, 2.0).Lower.back(); }},
    // K, D and J: three lines, as the textbook loop writes them.
    {"KDJ", "RefKDJ", 3, refKdj, [](const Bars &b) { return CalcStochKdj(b.close, b.high, b.low, 9, 3, 3).J.back(); }},
};
// clang-format on

// Each figure beside its textbook loop, registered one after the other so that both meet the same
// load.
const bool firstRunsAdded = [] {
    for (size_t n : {size_t(10000), size_t(1000000)}) {
        const std::string size = "/" + std::to_string(n);
        vtbench::addFirstRun("KLineWindowSet" + size, once(n, kLineWindowSet));
        for (const FirstCell &c : kFirstCells)
            vtbench::addFirstRunVersus(c.name + size, once(n, c.compute), c.anchor + size, onceRef(n, c.outputs, c.loop));
    }
    // 10 M bars on the lean input, on fresh pages and on prefaulted ones.
    const size_t big = 10000000;
    for (const FirstCell &c : kFirstCells)
        for (const Pages pages : {Pages::Fresh, Pages::Prefaulted}) {
            const std::string size = pages == Pages::Fresh ? "/10000000" : "/10000000/prefaulted";
            vtbench::addFirstRunVersus(c.name + size, once(big, c.compute, leanBarsOf, pages, c.outputs),
                                       c.anchor + size, onceRef(big, c.outputs, c.loop, leanBarsOf, pages), {}, 9);
        }
    return true;
}();

} // namespace

int main(int argc, char **argv)
{
    vt::tuneHeap(); // the terminal's allocator settings, nothing more
    constexpr const char *kNarrowVar = "VT_BENCH_NARROW_LANES";
    if (vtbench::takeFlag(argc, argv, "--vt-narrow-lanes"))
        setenv(kNarrowVar, "1", 1);
    constexpr const char *kAvx2Var = "VT_BENCH_AVX2_LANES";
    if (vtbench::takeFlag(argc, argv, "--vt-avx2-lanes"))
        setenv(kAvx2Var, "1", 1);
    if (std::getenv(kNarrowVar)) {
        vtwindow::wideLanesAllowed = false;
        benchmark::AddCustomContext("lanes", "SSE2 only");
    } else if (std::getenv(kAvx2Var)) {
        vtwindow::widestLanesAllowed = false;
        benchmark::AddCustomContext("lanes", "up to AVX2");
    }
    return vtbench::runBenchmarks(argc, argv);
}
