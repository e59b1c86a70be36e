// The lines that several formulas of one window take alike, computed once per pass.
#include "analytics/Kformula.h"
#include "analytics/Scratchline.h"
#include "analytics/Seriesops.h"

#include <bit>

namespace {

// The value of key in memo, made by make(line) on the first ask.
template <class Memo, class Key, class Make>
const typename Memo::mapped_type &remember(Memo &memo, const Key &key, Make make)
{
    auto it = memo.find(key);
    if (it == memo.end()) {
        it = memo.emplace(key, typename Memo::mapped_type{}).first;
        make(it->second);
    }
    return it->second;
}

} // namespace

const TMacdLines *TKFormulaShare::Macd(const TSeries &x, int shortN, int longN, int midN)
{
    if (!serves(x, c_))
        return nullptr;
    return &remember(macd_, std::make_tuple(shortN, longN, midN),
                     [&](TMacdLines &r) { r = TKFormula().CalcMacd(x, shortN, longN, midN); });
}

namespace {

// No NaN and no negative zero: then equal values have equal bits and any order of comparing
// them gives the same extreme.
bool orderFree(const TSeries &x)
{
    bool bad = false;
    for (double v : x)
        bad |= (v != v) | (std::bit_cast<uint64_t>(v) == (uint64_t(1) << 63));
    return !bad;
}

} // namespace

template <class Better>
void TKFormulaShare::extremeInto(const TSeries &x, int n, TLevels &lv, TSeries &out, Better better,
                                 void (*ownPass)(const TSeries &, int, TSeries &))
{
    const size_t len = x.size();
    if (!lv.checked) {
        lv.checked = true;
        lv.usable = orderFree(x);
    }
    const size_t w = n == 0 ? len : std::min(size_t(std::max(n, 0)), len);
    if (!lv.usable || n < 0 || w < 2 || w == len) {
        ownPass(x, n, out);
        return;
    }
    // The levels up to the largest span p <= w.
    size_t k = 0, p = 2;
    while (p * 2 <= w) {
        p *= 2;
        ++k;
    }
    while (lv.levels.size() <= k) {
        const size_t span = size_t(1) << lv.levels.size(); // the lower level's span
        const double *below = lv.levels.empty() ? x.data() : lv.levels.back().data();
        TSeries next(len);
        std::copy(below, below + std::min(span, len), next.begin());
        for (size_t j = span; j < len; ++j)
            next[j] = better(below[j - span], below[j]) ? below[j - span] : below[j];
        lv.levels.push_back(std::move(next));
    }
    const double *t = lv.levels[k].data();
    out.resize(len);
    // The first w bars: the extreme so far; then the better of the two spans covering the window.
    double so = x[0];
    for (size_t i = 0; i < w; ++i) {
        if (better(x[i], so))
            so = x[i];
        out[i] = so;
    }
    for (size_t i = w; i < len; ++i) {
        const double a = t[i], b = t[i + p - w];
        out[i] = better(b, a) ? b : a;
    }
}

const TSeries *TKFormulaShare::Hhv(const TSeries &h, int n)
{
    if (!serves(h, h_))
        return nullptr;
    return &remember(hhv_, n, [&](TSeries &r) {
        extremeInto(h, n, highLevels_, r, [](double a, double b) { return a > b; }, CalcHhvInto);
    });
}

const TSeries *TKFormulaShare::Llv(const TSeries &l, int n)
{
    if (!serves(l, l_))
        return nullptr;
    return &remember(llv_, n, [&](TSeries &r) {
        extremeInto(l, n, lowLevels_, r, [](double a, double b) { return a < b; }, CalcLlvInto);
    });
}

const TSeries *TKFormulaShare::Position(const TSeries &c, const TSeries &h, const TSeries &l, int n)
{
    if (!servesAll(c, h, l))
        return nullptr;
    return &remember(position_, n, [&](TSeries &r) { StochPositionInto(c, *Hhv(h, n), *Llv(l, n), r); });
}

const TSeries *TKFormulaShare::FromHigh(const TSeries &c, const TSeries &h, const TSeries &l, int n)
{
    if (!servesAll(c, h, l))
        return nullptr;
    return &remember(fromHigh_, n, [&](TSeries &r) { vtformula::StochFromHighInto(c, *Hhv(h, n), *Llv(l, n), r); });
}

const TKdjLines *TKFormulaShare::Kdj(const TSeries &c, const TSeries &h, const TSeries &l, int n, int a, int b)
{
    if (!servesAll(c, h, l))
        return nullptr;
    return &remember(kdj_, std::make_tuple(n, a, b), [&](TKdjLines &r) { CalcKdjInto(*Position(c, h, l, n), a, b, r); });
}

const TMacdLines &TKFormula::macdOf(const TSeries &x, int shortN, int longN, int midN, TMacdLines &local) const
{
    if (const TMacdLines *shared = share_ ? share_->Macd(x, shortN, longN, midN) : nullptr)
        return *shared;
    local = CalcMacd(x, shortN, longN, midN);
    return local;
}

const TSeries &TKFormula::hhvOf(const TSeries &h, int n, TSeries &local) const
{
    if (const TSeries *shared = share_ ? share_->Hhv(h, n) : nullptr)
        return *shared;
    CalcHhvInto(h, n, local);
    return local;
}

const TSeries &TKFormula::llvOf(const TSeries &l, int n, TSeries &local) const
{
    if (const TSeries *shared = share_ ? share_->Llv(l, n) : nullptr)
        return *shared;
    CalcLlvInto(l, n, local);
    return local;
}

const TSeries &TKFormula::positionOf(const TSeries &c, const TSeries &h, const TSeries &l, int n, TSeries &local) const
{
    if (const TSeries *shared = share_ ? share_->Position(c, h, l, n) : nullptr)
        return *shared;
    TScratchLine hh(c.size()), ll(c.size());
    StochPositionInto(c, hhvOf(h, n, hh), llvOf(l, n, ll), local);
    return local;
}

const TSeries &TKFormula::fromHighOf(const TSeries &c, const TSeries &h, const TSeries &l, int n, TSeries &local) const
{
    if (const TSeries *shared = share_ ? share_->FromHigh(c, h, l, n) : nullptr)
        return *shared;
    TScratchLine hh(c.size()), ll(c.size());
    vtformula::StochFromHighInto(c, hhvOf(h, n, hh), llvOf(l, n, ll), local);
    return local;
}

const TKdjLines &TKFormula::kdjOf(const TSeries &c, const TSeries &h, const TSeries &l, int n, int a, int b,
                                  TKdjLines &local) const
{
    if (const TKdjLines *shared = share_ ? share_->Kdj(c, h, l, n, a, b) : nullptr)
        return *shared;
    TScratchLine p(c.size());
    CalcKdjInto(positionOf(c, h, l, n, p), a, b, local);
    return local;
}
