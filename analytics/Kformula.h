#pragma once
// TKFormula: the object whose methods compute the fixed-formula indicators.
// Each method takes plain series and returns a fresh record by value (the ...Into forms write a
// caller's record instead, its storage reused). A default object is
// stateless and serves any number of calls on any thread; one given a TKFormulaShare takes the
// lines several formulas of one window compute alike from it (one thread, one set of bars).
#include "analytics/Klines.h"
#include "analytics/Primitives.h"
#include "analytics/Scratchline.h"
#include "data/Datatypes.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>

class TScratchLine;

// What several formulas of a K-line window compute from the same close, high and low, computed
// once: MACD(C,12,26,9) is kept and handed out as it is; the window extremes HHV(H,N) and
// LLV(L,N) of any N come from the maxima and minima of 2, 4, 8 ... bars, formed once, as the
// better of two of their values (one step per window instead of a window pass). Every line is
// exactly the one the formula would compute itself. It serves only the three series it was made
// with (the same objects, not equal copies), and only series of a chart window's length: longer
// ones are left to the formulas, so a pass over millions of bars holds no more memory than before.
// The levels are lines of the thread's scratch pool; nothing else is kept, since every line kept
// beside the results is memory a first pass must fault in.
// Windows under 8 bars take their own pass: the levels of 2 and 4 bars are only steps to the
// level of 8 and are not kept (their entries in TLevels::levels stay empty).
class TKFormulaShare {
public:
    static constexpr size_t kKeepUpTo = TScratchLine::kKeepUpTo; // its levels are scratch lines

    TKFormulaShare(const TSeries &c, const TSeries &h, const TSeries &l);
    ~TKFormulaShare();
    TKFormulaShare(const TKFormulaShare &) = delete;
    TKFormulaShare &operator=(const TKFormulaShare &) = delete;

    // Null unless x is the share's close.
    const TMacdLines *Macd(const TSeries &x, int shortN, int longN, int midN);
    // HHV(H, n) (LLV(L, n)) into out; false, out untouched, unless h (l) is the share's high (low).
    bool HhvInto(const TSeries &h, int n, TSeries &out);
    bool LlvInto(const TSeries &l, int n, TSeries &out);

private:
    // levels[k][j]: the extreme of the 2^(k+1) bars ending at j (of [0, j] before). Used only where
    // the order of equal values cannot show (no NaN, no -0), so each extreme is bit for bit the
    // one the window's own pass gives.
    struct TLevels {
        bool checked = false, usable = false;
        std::vector<std::unique_ptr<TScratchLine>> levels;
    };
    template <class Better>
    static void extremeInto(const TSeries &x, int n, TLevels &lv, TSeries &out, Better better,
                            void (*ownPass)(const TSeries &, int, TSeries &));

    bool serves(const TSeries &x, const TSeries &own) const { return &x == &own && own.size() <= kKeepUpTo; }
    const TSeries &c_, &h_, &l_;
    std::map<std::tuple<int, int, int>, TMacdLines> macd_;
    TLevels highLevels_, lowLevels_;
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
    void CalcDkxInto(const TSeries &c, const std::vector<int32_t> &v, int n, TDkxLines &r) const;
    TXlLines CalcXl(const TSeries &c, int n1, int n2) const;
    void CalcXlInto(const TSeries &c, int n1, int n2, TXlLines &r) const;
    THlbdLines CalcHlbd(const TSeries &c, int n1, int n2) const;
    void CalcHlbdInto(const TSeries &c, int n1, int n2, THlbdLines &r) const;
    TLbLines CalcLb(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2, int n3, int n4) const;
    void CalcLbInto(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2, int n3, int n4, TLbLines &r) const;
    TExhyLines CalcExhy(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2, int n3) const;

    // Money divergence, turning signals, swing marks, band analysis.
    TBlLines CalcBlLines(const TSeries &m1, const TSeries &m3) const;
    TBlSignalLines CalcBlSignal(const TSeries &c, const TSeries &h, const TSeries &l, int n) const;
    void CalcBlSignalInto(const TSeries &c, const TSeries &h, const TSeries &l, int n, TBlSignalLines &r) const;
    TSignalMarkLines CalcSignalMarks(const TSeries &c, int n1, int n2) const;
    TBdfxLines CalcBdfx(const TSeries &c, const TSeries &o, const TSeries &h, const TSeries &l, int n1, int n2, int n3,
                        int n4) const;

    // House composites.
    TJhqsLines CalcJhqs(const TSeries &c, const TSeries &h, const TSeries &l, int n1, int n2, int n3, int n4) const;
    TSsccLines CalcSscc(const TTimeColumn &times, const TSeries &c, const TSeries &o,
                        const std::vector<int32_t> &openInterest, const std::string &period) const;
    TLmsjLines CalcLmsj(const TSeries &c, const TSeries &h, const TSeries &l) const;
    void CalcLmsjInto(const TSeries &c, const TSeries &h, const TSeries &l, TLmsjLines &r) const;

private:
    // The shared MACD when the share serves x, else the lines computed into local.
    const TMacdLines &macdOf(const TSeries &x, int shortN, int longN, int midN, TMacdLines &local) const;
    // The lines below into local, the window extremes from the share where it serves.
    const TSeries &hhvOf(const TSeries &h, int n, TSeries &local) const;
    const TSeries &llvOf(const TSeries &l, int n, TSeries &local) const;
    const TSeries &positionOf(const TSeries &c, const TSeries &h, const TSeries &l, int n, TSeries &local) const;
    const TSeries &fromHighOf(const TSeries &c, const TSeries &h, const TSeries &l, int n, TSeries &local) const;
    const TKdjLines &kdjOf(const TSeries &c, const TSeries &h, const TSeries &l, int n, int a, int b, TKdjLines &local) const;

    TKFormulaShare *share_ = nullptr;
};

// Turn states of a flag vector: a switch between bars i-2 and i-1 is reported on bar i
// (1 switched on, -1 switched off); bars 0 to 2 are 0.
TStates TurnStates(const TFlags &f);
