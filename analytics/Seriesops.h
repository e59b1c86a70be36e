#pragma once
// Bar-by-bar arithmetic for the formula files, so a formula reads as its formula-language
// line: Zip(a, b, f) is f applied to the bars of a and b, Map(a, f) to the bars of a.
#include "analytics/Primitives.h"
#include "analytics/Scratchline.h"

namespace vtformula {

template <class F>
TSeries Map(const TSeries &a, F f)
{
    TSeries r(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        r[i] = f(a[i]);
    return r;
}

template <class F>
TSeries Zip(const TSeries &a, const TSeries &b, F f)
{
    TSeries r(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        r[i] = f(a[i], b[i]);
    return r;
}

template <class F>
TSeries Zip3(const TSeries &a, const TSeries &b, const TSeries &c, F f)
{
    TSeries r(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        r[i] = f(a[i], b[i], c[i]);
    return r;
}

// Flags made a block of 64 bars at a time: a block's flags gathered in a register word and
// stored once (setting the bits one by one makes every bar wait on the store of the bar before).
constexpr size_t kFlagBlock = 64;
using TFlagWord = uint64_t;

// Bar i's bit in its block's word.
inline TFlagWord FlagBit(bool set, size_t i)
{
    return TFlagWord(set) << (i % kFlagBlock);
}

// The word of the block from bar base into f (sized already); bits past f's end are 0.
inline void PutFlagWord(TFlags &f, size_t base, TFlagWord w)
{
#if defined(__GLIBCXX__)
    static_assert(sizeof(std::_Bit_type) * 8 == kFlagBlock);
    f.begin()._M_p[base / kFlagBlock] = w;
#else
    for (size_t i = base; i < std::min(f.size(), base + kFlagBlock); ++i)
        f[i] = (w >> (i - base)) & 1;
#endif
}

// One flag per bar from a predicate of the bar index (asked for the bars in order, once each),
// into r (its storage reused; every flag is written).
template <class P>
void FlagsInto(TFlags &r, size_t n, P pred)
{
    r.resize(n);
    for (size_t base = 0; base < n; base += kFlagBlock) {
        TFlagWord w = 0;
        for (size_t i = base; i < std::min(n, base + kFlagBlock); ++i)
            w |= FlagBit(pred(i), i);
        PutFlagWord(r, base, w);
    }
}

template <class P>
TFlags FlagsOf(size_t n, P pred)
{
    TFlags r;
    FlagsInto(r, n, pred);
    return r;
}

inline TSeries Minus(const TSeries &a, const TSeries &b)
{
    return Zip(a, b, [](double x, double y) { return x - y; });
}

// Each value minus the first: the line starts at 0 on bar 0.
inline TSeries Rebased(const TSeries &a)
{
    if (a.empty())
        return a;
    const double first = a[0];
    return Map(a, [first](double x) { return x - first; });
}

// Rebased, on the series itself.
inline void RebaseInPlace(TSeries &a)
{
    if (a.empty())
        return;
    const double first = a[0];
    for (double &x : a)
        x -= first;
}

// The close's distance below the window's high, as 100 minus a percentage of the range:
// 100 - (HHV(H,w) - C) / (HHV(H,w) - LLV(L,w)) * 100; 0 for a flat range or a NaN.
// StochFromHighInto takes the window's HHV(H) and LLV(L) that a caller already holds.
inline void StochFromHighInto(const TSeries &c, const TSeries &hh, const TSeries &ll, TSeries &q)
{
    const size_t n = c.size();
    q.resize(n);
    // The quotient on every bar, then the choice in a second loop: a choice in the first would
    // keep the division to its bars (it may trap), one bar at a time; apart, both run in vector lanes.
    for (size_t i = 0; i < n; ++i)
        q[i] = 100 - (hh[i] - c[i]) / (hh[i] - ll[i]) * 100;
    for (size_t i = 0; i < n; ++i) {
        const double v = hh[i] - ll[i] > 0 ? q[i] : 0.0;
        q[i] = v == v ? v : 0.0;
    }
}

inline TSeries StochFromHigh(const TSeries &c, const TSeries &h, const TSeries &l, int w)
{
    TScratchLine hh(c.size()), ll(c.size());
    TSeries q;
    CalcHhvInto(h, w, hh);
    CalcLlvInto(l, w, ll);
    StochFromHighInto(c, hh, ll, q);
    return q;
}

} // namespace vtformula
