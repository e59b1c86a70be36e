#pragma once
// TKFormula: the object whose methods compute the fixed-formula indicators.
// Each method takes plain series and returns a fresh record by value (the ...Into forms write a
// caller's record instead, its storage reused). A default object is
// stateless and serves any number of calls on any thread; one given a TKFormulaShare takes the
// lines several formulas of one window compute alike from it (one thread, one set of bars).
#include "analytics/Klines.h"
#include "analytics/Primitives.h"

#include <map>
#include <string>
#include <tuple>

// The lines several formulas of a K-line window compute from the same close, high and low:
// MACD(C,12,26,9), the window extremes HHV(H,N) and LLV(L,N), the stochastic positions and
// their KDJ lines. Each is computed on the first ask and then handed out as it is, so every
// formula sees exactly the line it would have computed itself. It serves only the three series
// it was made with (the same objects, not equal copies), and keeps lines only for series of a
// chart window's length: longer series get nothing, so their passes hold no more memory.
class TKFormulaShare {
public:
    static constexpr size_t kKeepUpTo = size_t(1) << 17; // bars; 1 MiB a line

    TKFormulaShare(const TSeries &c, const TSeries &h, const TSeries &l) : c_(c), h_(h), l_(l) {}
    TKFormulaShare(const TKFormulaShare &) = delete;
    TKFormulaShare &operator=(const TKFormulaShare &) = delete;

    // Null unless the arguments are the share's own series.
    const TMacdLines *Macd(const TSeries &x, int shortN, int longN, int midN);
    const TSeries *Hhv(const TSeries &h, int n);
    const TSeries *Llv(const TSeries &l, int n);
    // StochPosition(C, H, L, n) and vtformula::StochFromHigh(C, H, L, n).
    const TSeries *Position(const TSeries &c, const TSeries &h, const TSeries &l, int n);
    const TSeries *FromHigh(const TSeries &c, const TSeries &h, const TSeries &l, int n);
    // CalcKdjInto(StochPosition(C, H, L, n), a, b).
    const TKdjLines *Kdj(const TSeries &c, const TSeries &h, const TSeries &l, int n, int a, int b);

private:
    // HHV or LLV of one series for any window from the maxima (minima) of 2, 4, 8 ... bars, each
    // level formed once from the one below: a window's extreme is then the better of two level
    // values. Used only where the order of equal values cannot show (no NaN, no -0), so each
    // extreme is bit for bit the one the window's own pass gives.
    struct TLevels {
        bool checked = false, usable = false;
        std::vector<TSeries> levels; // levels[k][j]: the extreme of the 2^(k+1) bars ending at j (of [0, j] before)
    };
    template <class Better>
    static void extremeInto(const TSeries &x, int n, TLevels &lv, TSeries &out, Better better,
                            void (*ownPass)(const TSeries &, int, TSeries &));

    bool serves(const TSeries &x, const TSeries &own) const { return &x == &own && own.size() <= kKeepUpTo; }
    bool servesAll(const TSeries &c, const TSeries &h, const TSeries &l) const
    {
        return serves(c, c_) && serves(h, h_) && serves(l, l_);
    }
    const TSeries &c_, &h_, &l_;
    std::map<std::tuple<int, int, int>, TMacdLines> macd_;
    std::map<int, TSeries> hhv_, llv_, position_, fromHigh_;
    TLevels highLevels_, lowLevels_;
    std::map<std::tuple<int, int, int>, TKdjLines> kdj_;
};

class TKFormula {
public:
    TKFormula() = default;
    explicit TKFormula(TKFormulaShare *share) : share_(share) {}

    // Moving-average family.
    TMacdLines CalcMacd(const TSeries &x, int shortN, int longN, int midN) const;
    // The same into r's lines (storage reused).
    void CalcMacdInto(const TSeries &x, int shortN, int longN, int midN, TMacdLines &r) const;
    TBollLines CalcBoll(const TSeries &x, int n, double k) const;
    void CalcBollInto(const TSeries &x, int n, double k, TBollLines &r) const;
    TKmaLines CalcKma(const TSeries &x, int n1, int n2, int n3, int n4, int n5, int n6) const;
    void CalcKmaInto(const TSeries &x, int n1, int n2, int n3, int n4, int n5, int n6, TKmaLines &r) const;
    TFundFlowLines CalcFundFlowLines(const TSeries &m1, const TSeries &m2, const TSeries &m3) const;
    void CalcFundFlowLinesInto(const TSeries &m1, const TSeries &m2, const TSeries &m3, TFundFlowLines &r) const;

    // Trend and swing indicators.
    TDkxLines CalcDkx(const TSeries &c, const std::vector<int32_t> &v, int n) const;
    TDkxLines CalcDkx(const TSeries &c, const TSeries &v, int n) const;
    TXlLines CalcXl(const TSeries &c, int n1, int n2) const;
    THlbdLines CalcHlbd(const TSeries &c, int n1, int n2) const;
    TLbLines CalcLb(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2, int n3,
                    int n4) const;
    TExhyLines CalcExhy(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2,
                        int n3) const;

    // Money divergence, turning signals, swing marks, band analysis.
    TBlLines CalcBlLines(const TSeries &m1, const TSeries &m3) const;
    TBlSignalLines CalcBlSignal(const TSeries &c, const TSeries &h, const TSeries &l, int n) const;
    TSignalMarkLines CalcSignalMarks(const TSeries &c, int n1, int n2) const;
    TBdfxLines CalcBdfx(const TSeries &c, const TSeries &o, const TSeries &h, const TSeries &l,
                        int n1, int n2, int n3, int n4) const;

    // House composites.
    TJhqsLines CalcJhqs(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2,
                        int n3, int n4) const;
    TSsccLines CalcSscc(const std::vector<std::string> &times, const TSeries &c, const TSeries &o,
                        const std::vector<int32_t> &openInterest, const std::string &period) const;
    TLmsjLines CalcLmsj(const TSeries &c, const TSeries &h, const TSeries &l) const;

private:
    // The shared line when the share serves these arguments, else the line computed into local.
    const TMacdLines &macdOf(const TSeries &x, int shortN, int longN, int midN, TMacdLines &local) const;
    const TSeries &hhvOf(const TSeries &h, int n, TSeries &local) const;
    const TSeries &llvOf(const TSeries &l, int n, TSeries &local) const;
    const TSeries &positionOf(const TSeries &c, const TSeries &h, const TSeries &l, int n, TSeries &local) const;
    const TSeries &fromHighOf(const TSeries &c, const TSeries &h, const TSeries &l, int n, TSeries &local) const;
    const TKdjLines &kdjOf(const TSeries &c, const TSeries &h, const TSeries &l, int n, int a, int b,
                           TKdjLines &local) const;

    TKFormulaShare *share_ = nullptr;
};

// Turn states of a flag vector: a switch between bars i-2 and i-1 is reported on bar i
// (1 switched on, -1 switched off); bars 0 to 2 are 0.
TStates TurnStates(const TFlags &f);
