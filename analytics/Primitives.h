#pragma once
// The alphabet of the indicator formulas: EMA, SMA, MA, STD, HHV, LLV, REF and their kin.
// Each reads its input, leaves it untouched and returns a new series of the same length
// (unless its rule says empty). No state is kept between calls.
// The ...Into forms write the same series into a caller's series instead (resized to the result,
// its storage reused, so a caller that keeps its series across calls allocates and clears
// nothing); the output is never the input itself. The returning forms call them.
#include "common/Commseries.h"

#include <initializer_list>

// EMA(X, N): exponential average, alpha 2/(N+1), seeded with the first value that is a number.
TSeries CalcEma(const TSeries &x, int n);
void CalcEmaInto(const TSeries &x, int n, TSeries &out);
// SMA(X, N, M): running smoothing with weight M out of N, seeded past leading zeros; empty when M >= N.
TSeries CalcSma(const TSeries &x, int n, double m);
void CalcSmaInto(const TSeries &x, int n, double m, TSeries &out);
// MA(X, N): mean of the last N values from index N on; earlier bars keep their own values.
TSeries CalcMa(const TSeries &x, int n);
void CalcMaInto(const TSeries &x, int n, TSeries &out);
// STD(X, N): population deviation of the last N values from index N - 1 on; 0 before.
TSeries CalcStd(const TSeries &x, int n);
void CalcStdInto(const TSeries &x, int n, TSeries &out);
// MA(X,N) and MA(X,N) +/- K * STD(X,N) in one pass.
void CalcBollInto(const TSeries &x, int n, double k, TSeries &mid, TSeries &upper, TSeries &lower);
// MA, STD and BOLL write their lines past the caches where the pass's lines (its input and its
// outputs) outgrow half the last-level cache (half a million bars at the least).
// SetStreamedFrom(bars) makes them do so from that many bars on instead (tests reach the streamed
// stores with shorter lines, the bench times both ways); 0 goes back to the cache's figure.
void SetStreamedFrom(size_t bars);
// HHV(X, N): highest value of the last N bars (of all bars so far when N is 0).
TSeries CalcHhv(const TSeries &x, int n);
// LLV(X, N): lowest value of the last N bars (of all bars so far when N is 0).
TSeries CalcLlv(const TSeries &x, int n);
// REF(X, N): the value N bars earlier; the first N bars keep their own values.
TSeries CalcRef(const TSeries &x, int n);
void CalcRefInto(const TSeries &x, int n, TSeries &out);
// SUM of the N values ending at index (index clamped into the series).
double SumWindowAt(const TSeries &x, int n, int index);
// Mean of the finite values so far; 0 before the first one.
TSeries CalcRunningAverage(const TSeries &x);
// n values all equal to v.
TSeries MakeFilledSeries(int n, double v);

inline bool IsNanValue(double v)
{
    return std::isnan(v);
}
inline bool IsFiniteValue(double v)
{
    return std::isfinite(v);
}
// Element i without a bounds check; callers keep i in range.
// clang-format off
inline double &SeriesAt(TSeries &x, int i) { return x[size_t(i)]; }
inline const double &SeriesAt(const TSeries &x, int i) { return x[size_t(i)]; }
inline void MoveSeries(TSeries &target, TSeries &source) { target = std::move(source); }
// clang-format on
// The smaller of a and b; a when they are equal.
// clang-format off
inline const double &MinRef(const double &a, const double &b) { return b < a ? b : a; }
inline int FlagSeriesSize(const TFlags &f) { return int(f.size()); }
inline bool FlagAt(const TFlags &f, int i) { return f[size_t(i)]; }
// clang-format on

void CalcHhvInto(const TSeries &x, int n, TSeries &out);
void CalcLlvInto(const TSeries &x, int n, TSeries &out);

// One smoothing of a batch: EMA(X, N) (ema set) or SMA(X, N, M) as SmaLine gives it, into out.
struct TSmoothJob {
    const TSeries &x;
    int n;
    double m;
    TSeries &out;
    bool ema;
};
inline TSmoothJob EmaJob(const TSeries &x, int n, TSeries &out)
{
    return {x, n, 0.0, out, true};
}
inline TSmoothJob SmaJob(const TSeries &x, int n, double m, TSeries &out)
{
    return {x, n, m, out, false};
}
// Runs the smoothings of a batch side by side in one pass, so their running values do not wait
// on each other; each output equals CalcEma / SmaLine of its own input bit for bit. No job's
// output may be any job's input.
void SmoothSideBySide(std::initializer_list<TSmoothJob> jobs);

// The close's place in the range of the last n bars, in percent; 0 for a flat range or a NaN.
TSeries StochPosition(const TSeries &c, const TSeries &h, const TSeries &l, int n);
// The same from the window's HHV(H) and LLV(L) that a caller already holds (out is neither).
void StochPositionInto(const TSeries &c, const TSeries &hh, const TSeries &ll, TSeries &out);

// The stochastic K, D and J lines of a position series.
struct TKdjLines {
    TSeries K, D, J;
};
// K = SMA(P, a, 1), D = SMA(K, b, 1), J = 3K - 2D.
TKdjLines CalcKdjLines(const TSeries &p, int a, int b);
// The same into r's lines (storage reused), K, D and J stepped in one pass where K has a seed.
void CalcKdjInto(const TSeries &p, int a, int b, TKdjLines &r);
// KDJ of the stochastic position: CalcKdjLines(StochPosition(C, H, L, n), a, b), bit for bit, into
// r's lines, in one pass whose only other storage is a window of scratch.
void CalcStochKdjInto(const TSeries &c, const TSeries &h, const TSeries &l, int n, int a, int b, TKdjLines &r);
// The same as a new result: a first call allocates the three lines and nothing else of the bars' length.
TKdjLines CalcStochKdj(const TSeries &c, const TSeries &h, const TSeries &l, int n, int a, int b);

// SMA that a formula can always index: the smoothing, or NaN on every bar where the
// parameters give SMA no series at all (M >= N and the like).
TSeries SmaLine(const TSeries &x, int n, double m);
// RSI by the Chinese SMA: SMA(MAX(C - REF(C,1), 0), m, 1) / SMA(ABS(C - REF(C,1)), m, 1) * 100.
TSeries CalcRsi(const TSeries &c, int m);
// The same from the rises MAX(C - REF(C,1), 0) and moves ABS(C - REF(C,1)), for callers that
// take several lengths of one close.
TSeries RsiOfMoves(const TSeries &gain, const TSeries &move, int m);
