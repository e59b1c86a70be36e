// What several formulas of one window compute alike, computed once per pass.
#include "analytics/Kformula.h"
#include "analytics/Scratchline.h"
#include "analytics/Seriesops.h"

#include <bit>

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

TKFormulaShare::TKFormulaShare(const TSeries &c, const TSeries &h, const TSeries &l) : c_(c), h_(h), l_(l) {}

TKFormulaShare::~TKFormulaShare() = default;

const TMacdLines *TKFormulaShare::Macd(const TSeries &x, int shortN, int longN, int midN)
{
    if (!serves(x, c_))
        return nullptr;
    const auto key = std::make_tuple(shortN, longN, midN);
    auto it = macd_.find(key);
    if (it == macd_.end())
        it = macd_.emplace(key, TKFormula().CalcMacd(x, shortN, longN, midN)).first;
    return &it->second;
}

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
    // Windows under 8 bars take their own pass: the levels of spans 2 and 4 are formed in the
    // line of span 8 on the way and not kept, two lines less of fresh memory on a first pass.
    constexpr size_t kFirstKept = 2;
    if (!lv.usable || n < 0 || w < (size_t(2) << kFirstKept) || w == len) {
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
        const size_t level = lv.levels.size();
        if (level < kFirstKept) {
            lv.levels.push_back(nullptr);
            continue;
        }
        auto next = std::make_unique<TScratchLine>(len);
        double *t = static_cast<TSeries &>(*next).data();
        if (level == kFirstKept) {
            // Level 0 from X, then each level up in place, downward, so that every bar still
            // reads the lower level span bars back.
            t[0] = x[0];
            for (size_t j = 1; j < len; ++j)
                t[j] = better(x[j - 1], x[j]) ? x[j - 1] : x[j];
            for (size_t span = 2; span < (size_t(1) << kFirstKept) * 2; span *= 2)
                for (size_t j = len; j-- > span;)
                    t[j] = better(t[j - span], t[j]) ? t[j - span] : t[j];
        } else {
            const size_t span = size_t(1) << level; // the lower level's span
            const double *below = static_cast<const TSeries &>(*lv.levels.back()).data();
            std::copy(below, below + std::min(span, len), t);
            for (size_t j = span; j < len; ++j)
                t[j] = better(below[j - span], below[j]) ? below[j - span] : below[j];
        }
        lv.levels.push_back(std::move(next));
    }
    const double *t = static_cast<const TSeries &>(*lv.levels[k]).data();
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

bool TKFormulaShare::HhvInto(const TSeries &h, int n, TSeries &out)
{
    if (!serves(h, h_))
        return false;
    extremeInto(
        h, n, highLevels_, out, [](double a, double b) { return a > b; }, CalcHhvInto);
    return true;
}

bool TKFormulaShare::LlvInto(const TSeries &l, int n, TSeries &out)
{
    if (!serves(l, l_))
        return false;
    extremeInto(
        l, n, lowLevels_, out, [](double a, double b) { return a < b; }, CalcLlvInto);
    return true;
}

const TMacdLines &TKFormula::macdOf(const TSeries &x, int shortN, int longN, int midN, TMacdLines &local) const
{
    if (const TMacdLines *shared = share_ ? share_->Macd(x, shortN, longN, midN) : nullptr)
        return *shared;
    CalcMacdInto(x, shortN, longN, midN, local);
    return local;
}

const TSeries &TKFormula::hhvOf(const TSeries &h, int n, TSeries &local) const
{
    if (!share_ || !share_->HhvInto(h, n, local))
        CalcHhvInto(h, n, local);
    return local;
}

const TSeries &TKFormula::llvOf(const TSeries &l, int n, TSeries &local) const
{
    if (!share_ || !share_->LlvInto(l, n, local))
        CalcLlvInto(l, n, local);
    return local;
}

const TSeries &TKFormula::positionOf(const TSeries &c, const TSeries &h, const TSeries &l, int n, TSeries &local) const
{
    TScratchLine hh(c.size()), ll(c.size());
    StochPositionInto(c, hhvOf(h, n, hh), llvOf(l, n, ll), local);
    return local;
}

const TSeries &TKFormula::fromHighOf(const TSeries &c, const TSeries &h, const TSeries &l, int n, TSeries &local) const
{
    TScratchLine hh(c.size()), ll(c.size());
    vtformula::StochFromHighInto(c, hhvOf(h, n, hh), llvOf(l, n, ll), local);
    return local;
}

const TKdjLines &TKFormula::kdjOf(const TSeries &c, const TSeries &h, const TSeries &l, int n, int a, int b,
                                  TKdjLines &local) const
{
    TScratchLine p(c.size());
    CalcKdjInto(positionOf(c, h, l, n, p), a, b, local);
    return local;
}
