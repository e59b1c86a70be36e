#pragma once
// TKFormula: the stateless object whose methods compute the fixed-formula indicators.
// Each method takes plain series and returns a fresh record by value; one object serves any
// number of calls on any thread.
#include "analytics/Klines.h"
#include "analytics/Primitives.h"

#include <string>

class TKFormula {
public:
    // Moving-average family.
    TMacdLines CalcMacd(const TSeries &x, int shortN, int longN, int midN) const;
    TBollLines CalcBoll(const TSeries &x, int n, double k) const;
    TKmaLines CalcKma(const TSeries &x, int n1, int n2, int n3, int n4, int n5, int n6) const;
    TFundFlowLines CalcFundFlowLines(const TSeries &m1, const TSeries &m2, const TSeries &m3) const;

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
};

// Turn states of a flag vector: a switch between bars i-2 and i-1 is reported on bar i
// (1 switched on, -1 switched off); bars 0 to 2 are 0.
TStates TurnStates(const TFlags &f);
